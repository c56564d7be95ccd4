// What a VST3 host shows for any value of a parameter and what it makes of a typed value, through
// the framework's VST3 host (which asks the module's edit controller, as every host does): the
// texts of 0, 0.25, 0.5, 0.75 and 1 whatever the parameter holds, the same texts the parameter
// shows once it holds those values, typed texts with and without their units, values out of
// range; the parameters' IDs, names and steps as they were.
#include "HostedFixture.h"
#include "YPlug_Kestrane.h"

#include <cmath>

using namespace ysmer;
using namespace ysmer::test;

namespace
{
void setAndSettle (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.setValueNotifyingHost (normalised);
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    processHosted (plugin, buffer);
}

const float quarterValues[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

// Each parameter's texts at 0, 0.25, 0.5, 0.75 and 1.
const char* const quarterTexts[YPlug_Kestrane::numParameters][5] = {
    { "0.0 %", "25.0 %", "50.0 %", "75.0 %", "100.0 %" },
    { "-1000.00 Hz", "-31.25 Hz", "0.00 Hz", "31.25 Hz", "1000.00 Hz" },
    { "0.01 ms", "10.01 ms", "100.00 ms", "384.55 ms", "1000.00 ms" },
    { "0.00", "5.75", "11.50", "17.25", "23.00" },
    { "0.00 %", "25.00 %", "50.00 %", "75.00 %", "100.00 %" },
    { "20 Hz", "760 Hz", "1510 Hz", "2260 Hz", "3000 Hz" },
    { "50 Hz", "3790 Hz", "7520 Hz", "11260 Hz", "15000 Hz" },
    { "mono", "mono", "mono", "stereo", "stereo" },
};
} // namespace

TEST (HostedText, TheTextOfAnyValueWhateverTheParameterHolds)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    auto& plugin = *hosted.instance;
    const auto parameters = pluginParameters (plugin);
    ASSERT_EQ (parameters.size(), 8);

    for (int index = 0; index < 8; ++index)
    {
        auto& parameter = *parameters[index];
        SCOPED_TRACE (parameter.getName (128));

        for (const float held : { 0.1f, 0.9f })
        {
            setAndSettle (plugin, parameter, held);

            for (int q = 0; q < 5; ++q)
                EXPECT_EQ (parameter.getText (quarterValues[q], 128), quarterTexts[index][q])
                    << "at " << quarterValues[q] << ", holding " << held;
        }

        // Holding a value, the parameter shows the very text asked for it.
        for (int q = 0; q < 5; ++q)
        {
            setAndSettle (plugin, parameter, quarterValues[q]);
            EXPECT_EQ (parameter.getCurrentValueAsText(), quarterTexts[index][q]);
        }

        // Values out of range show as the nearest end.
        EXPECT_EQ (parameter.getText (-0.5f, 128), quarterTexts[index][0]);
        EXPECT_EQ (parameter.getText (1.5f, 128), quarterTexts[index][4]);
    }
}

TEST (HostedText, TypedTextsWithAndWithoutTheirUnits)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    const auto parameters = pluginParameters (*hosted.instance);

    struct Typed
    {
        int index;
        const char* text;
        float normalised;
    };

    // The framework alone would read a bare number as a normalised value, "25 %" as 25.
    const Typed cases[] = {
        { 0, "25 %", 0.25f },         { 0, "25", 0.25f },          { 0, "150 %", 1.0f },
        { 0, "-5", 0.0f },            { 1, "100 Hz", 0.8154822f }, { 1, "+100", 0.8154822f },
        { 1, "-40", 0.2373472f },     { 1, "-100 Hz", 0.1845178f }, { 1, "5000 Hz", 1.0f },
        { 1, "abc", 0.5f },           { 2, "100 ms", 0.5f },       { 2, "250 ms", 0.6588174f },
        { 2, "250", 0.6588174f },        { 2, "0 ms", 0.0f },         { 2, "99999", 1.0f },
        { 3, "5.75", 0.25f },         { 3, "23", 1.0f },           { 3, "30", 1.0f },
        { 4, "75 %", 0.75f },         { 4, "75", 0.75f },          { 5, "200 Hz", 0.060402684f },
        { 5, "200", 0.060402684f },   { 5, "1,5", 0.0f },          { 6, "5000 Hz", 0.33110368f },
        { 6, "99000", 1.0f },         { 7, "mono", 0.0f },         { 7, "stereo", 1.0f },
        { 7, "1", 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (parameters[c.index]->getValueForText (c.text), c.normalised, 2e-4f)
            << parameters[c.index]->getName (128) << " \"" << c.text << "\"";

    // A typed value read back is the text that shows for it.
    EXPECT_EQ (parameters[1]->getText (parameters[1]->getValueForText ("100 Hz"), 128), "100.00 Hz");
    EXPECT_EQ (parameters[2]->getText (parameters[2]->getValueForText ("250 ms"), 128), "250.00 ms");
    EXPECT_EQ (parameters[0]->getText (parameters[0]->getValueForText ("25 %"), 128), "25.0 %");
}

TEST (HostedText, TheBypassKeepsTheFrameworksTexts)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    auto* bypass = hosted.instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (128), "Bypass");
    EXPECT_EQ (bypass->getText (0.0f, 128), "Off");
    EXPECT_EQ (bypass->getText (1.0f, 128), "On");
}
