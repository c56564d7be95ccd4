// The mapping between the LV2 control ports' values and the parameters' normalised values: the
// values the processor shows, the lists' items as the editor selects them, the ends, values out
// of range and not-a-number, and round trips that land on the same setting.
#include "YPlug_Kestrane.h"
#include "YPlug_KestranePorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace ports = YPlug_KestranePorts;

namespace
{
struct KnownValue
{
    int index;
    float portValue, normalised;
};

// Port values in the parameters' units and the normalised values they are (the typed-value
// readings of the processor's texts).
const KnownValue knownValues[] = {
    { 0, 25.0f, 0.25f },            { 0, 100.0f, 1.0f },           { 1, 100.0f, 0.8154822f },
    { 1, -100.0f, 0.1845178f },       { 1, 0.0f, 0.5f },             { 1, 1000.0f, 1.0f },
    { 1, -1000.0f, 0.0f },          { 2, 100.0f, 0.5f },           { 2, 0.01f, 0.0f },
    { 2, 1000.0f, 1.0f },           { 4, 50.0f, 0.5f },            { 5, 200.0f, 0.060402684f },
    { 6, 5000.0f, 0.33110368f },    { 6, 15000.0f, 1.0f },
};
} // namespace

TEST (Lv2PortMapping, PortValuesAreTheParametersInTheirUnits)
{
    for (const auto& known : knownValues)
    {
        SCOPED_TRACE (YPlug_Kestrane::parameterNames[known.index] + std::string (" ") + std::to_string (known.portValue));
        EXPECT_NEAR (ports::NormalisedFromPortValue (known.index, known.portValue), known.normalised, 1e-5f);
        // The normalised values above have seven digits, which the fifth-power curve of the shift
        // spreads to a few thousandths of a hertz.
        EXPECT_NEAR (ports::PortValueFromNormalised (known.index, known.normalised), known.portValue,
                     1e-4f * std::max (1.0f, std::abs (known.portValue)));
    }
}

TEST (Lv2PortMapping, EveryNormalisedValueComesBackAsTheSameSetting)
{
    for (int index = 0; index < ports::numPorts; ++index)
        for (int step = 0; step <= 1000; ++step)
        {
            const float x = (float) step / 1000.0f;
            const float portValue = ports::PortValueFromNormalised (index, x);
            const float back = ports::NormalisedFromPortValue (index, portValue);
            EXPECT_TRUE (ports::PortValuesAgree (index, ports::PortValueFromNormalised (index, back), portValue))
                << YPlug_Kestrane::parameterNames[index] << " at " << x;
        }
}

TEST (Lv2PortMapping, SyncItemsSelectTheEditorsItems)
{
    // Port item n is the note value n: the engine's sync index n, free time for 0.
    for (int item = 0; item < ports::numSyncItems; ++item)
    {
        const float normalised = ports::NormalisedFromPortValue (YPlug_Kestrane::paramSync, (float) item);
        EXPECT_EQ (std::max (0, YPlug_Kestrane::SyncIndexFromNormalised (normalised)), item);
    }

    EXPECT_EQ (ports::NormalisedFromPortValue (YPlug_Kestrane::paramSync, 0.0f), 0.0f); // the default

    // The editor's list item k (value k / 23) is the port's item k - 1; 0 and 1 / 23 are both free.
    for (int k = 0; k <= 23; ++k)
        EXPECT_EQ (ports::PortValueFromNormalised (YPlug_Kestrane::paramSync, (float) k / 23.0f), (float) std::max (0, k - 1))
            << "list item " << k;

    // Between items a host's value goes to the nearest.
    EXPECT_EQ (ports::NormalisedFromPortValue (YPlug_Kestrane::paramSync, 4.4f),
               ports::NormalisedFromPortValue (YPlug_Kestrane::paramSync, 4.0f));
}

TEST (Lv2PortMapping, OutputModeIsMonoUpToAHalf)
{
    const int stereo = YPlug_Kestrane::paramStereo;
    EXPECT_EQ (ports::PortValueFromNormalised (stereo, 0.5f), 0.0f);
    EXPECT_EQ (ports::PortValueFromNormalised (stereo, 0.5000001f), 1.0f);
    EXPECT_EQ (ports::NormalisedFromPortValue (stereo, 0.5f), 0.0f);
    EXPECT_EQ (ports::NormalisedFromPortValue (stereo, 0.6f), 1.0f);
}

TEST (Lv2PortMapping, ValuesOutOfRangeClampAndNotANumberIsTheDefault)
{
    EXPECT_EQ (ports::NormalisedFromPortValue (1, 5000.0f), 1.0f);
    EXPECT_EQ (ports::NormalisedFromPortValue (1, -5000.0f), 0.0f);
    EXPECT_EQ (ports::NormalisedFromPortValue (2, 0.0f), 0.0f);
    EXPECT_EQ (ports::NormalisedFromPortValue (YPlug_Kestrane::paramSync, 99.0f),
               ports::NormalisedFromPortValue (YPlug_Kestrane::paramSync, 22.0f));
    EXPECT_EQ (ports::NormalisedFromPortValue (YPlug_Kestrane::paramSync, -3.0f), 0.0f);
    EXPECT_EQ (ports::PortValueFromNormalised (0, 1.5f), 100.0f);

    for (int index = 0; index < ports::numPorts; ++index)
        EXPECT_EQ (ports::NormalisedFromPortValue (index, std::nanf ("")), YPlug_Kestrane::GetParameterDefaultValue (index));

    // The default shift, 7.6e-17 Hz, is the port value 0.
    EXPECT_EQ (ports::PortValueFromNormalised (1, YPlug_Kestrane::GetParameterDefaultValue (1)), 0.0f);
}
