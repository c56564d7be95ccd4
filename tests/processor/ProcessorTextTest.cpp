// What the host and the editor show of the parameters: names, value texts with their
// rounding, and the reading of a typed value back into a normalised value.
#include <gtest/gtest.h>

#include <cmath>

#include "YsmerKestrane2016.h"

namespace
{
// The normalised value whose warp lands exactly on `wantedValue`: the inverse warp, then
// a few single-precision steps either way. Rounding rules are about exact values (25 Hz is
// a half), so the tests must hold the very value the case names, not one an ulp off.
float normalisedGiving (const YMod_Parameter& record, float wantedValue)
{
    float x = record.NormalisedFromValue (wantedValue);

    for (int step = 0; step < 256; ++step)
    {
        const float v =
            YMod_Parameter::Warp (record.warpKind, x, record.minValue, record.maxValue, record.warpExponent);

        if (v == wantedValue)
            break;

        x = std::nextafter (x, v < wantedValue ? 2.0f : -1.0f);
    }

    return x;
}

struct NameCase
{
    int index;
    const char* name;
};

struct TextCase
{
    int index;
    float normalised;
    const char* text;
};

struct RoundingCase
{
    int index;
    float valueHz;
    const char* text;
};

struct ReadingCase
{
    int index;
    const char* typed;
    double expected;
};

// 0.5 + 0.5 * (h / 1000)^0.2 for h = 100 Hz on the bipolar shift map.
const double shiftOf100Hz = 0.5 + 0.5 * std::pow (0.1, 0.2);
} // namespace

TEST (ProcessorText, NamesAreTheFixedShortTexts)
{
    YsmerKestrane processor;

    const NameCase cases[] = {
        { 0, "wetDry" }, { 1, "shift" },   { 2, "delay" },  { 3, "sync" }, { 4, "feedback" },
        { 5, "lowCut" }, { 6, "highCut" }, { 7, "stereo" }, { 8, "" },     { -1, "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (processor.getParameterName (c.index), c.name) << c.index;
        // The host's short title is cut to 8 characters, which leaves every name whole.
        EXPECT_LE (processor.getParameterName (c.index).length(), 8) << c.index;
    }
}

TEST (ProcessorText, ValueTextsFollowTheCurrentValue)
{
    const TextCase cases[] = {
        { 0, 0.0f, "0.0 %" },
        { 0, 0.5f, "50.0 %" },
        { 0, 1.0f, "100.0 %" },
        { 0, 0.123f, "12.3 %" },
        { 4, 0.5f, "50.00 %" },
        { 4, 0.0f, "0.00 %" },
        { 4, 1.0f, "100.00 %" },
        { 1, 0.5f, "0.00 Hz" },
        { 1, 0.500075f, "0.00 Hz" }, // the default: a shift of about 1e-16 Hz
        { 1, 0.46f, "-0.00 Hz" },    // -0.0033 Hz keeps its sign
        { 1, 0.4999f, "-0.00 Hz" },  // -3.2e-16 Hz
        { 1, 0.75f, "31.25 Hz" },
        { 1, 0.25f, "-31.25 Hz" },
        { 1, 1.0f, "1000.00 Hz" },
        { 1, 0.0f, "-1000.00 Hz" },
        { 2, 0.0f, "0.01 ms" },
        { 2, 1.0f, "1000.00 ms" },
        { 2, 0.0009900099f, "0.01 ms" },
        { 3, 0.0f, "0.00" },
        { 3, 0.5f, "11.50" },
        { 3, 1.0f, "23.00" },
        { 5, 0.060402684f, "200 Hz" },
        { 5, 1.0f, "3000 Hz" },
        { 6, 0.33110368f, "5000 Hz" },
        { 6, 0.0f, "50 Hz" },
        { 6, 1.0f, "15000 Hz" },
        { 7, 0.5f, "mono" },
        { 7, 0.0f, "mono" },
        { 7, 0.5000001f, "stereo" },
        { 7, 1.0f, "stereo" },
        { 7, 1.5f, "stereo" }, // shown from the value as given, before clamping
    };

    for (const auto& c : cases)
    {
        YsmerKestrane processor;
        processor.setParameter (c.index, c.normalised);
        EXPECT_EQ (processor.getParameterText (c.index), c.text) << c.index << " at " << c.normalised;
    }
}

TEST (ProcessorText, ShiftJustBelowZeroShowsItsSign)
{
    YsmerKestrane processor;

    for (const float x : { 0.46f, 0.4999f })
    {
        processor.setParameter (1, x);
        const float shiftHz = processor.engine.parameters[1].value.load();
        ASSERT_LT (shiftHz, 0.0f);
        ASSERT_GT (shiftHz, -0.005f);
        EXPECT_EQ (processor.getParameterText (1), "-0.00 Hz") << shiftHz;
    }
}

TEST (ProcessorText, CutOffsRoundToTensWithHalvesToEven)
{
    const RoundingCase cases[] = {
        { 5, 20.0f, "20 Hz" },       { 5, 25.0f, "20 Hz" },       { 5, 35.0f, "40 Hz" },
        { 5, 45.0f, "40 Hz" },       { 5, 55.0f, "60 Hz" },       { 5, 26.0f, "30 Hz" },
        { 5, 203.0f, "200 Hz" },     { 5, 2995.0f, "3000 Hz" },   { 6, 996.0f, "1000 Hz" },
        { 6, 14985.0f, "14980 Hz" }, { 6, 14995.0f, "15000 Hz" }, { 6, 15000.0f, "15000 Hz" },
        { 6, 50.0f, "50 Hz" },       { 6, 65.0f, "60 Hz" },
    };

    for (const auto& c : cases)
    {
        YsmerKestrane processor;
        const auto& record = processor.engine.parameters[c.index];
        processor.setParameter (c.index, normalisedGiving (record, c.valueHz));
        // Halves must be hit exactly; elsewhere the linear map's step of about 1e-4 Hz is close enough.
        if (std::fmod (c.valueHz, 10.0f) == 5.0f)
            ASSERT_EQ (record.value.load(), c.valueHz) << "could not reach the value exactly";
        else
            ASSERT_NEAR (record.value.load(), c.valueHz, 1.0e-3f);

        EXPECT_EQ (processor.getParameterText (c.index), c.text) << c.index << " at " << c.valueHz << " Hz";
    }
}

TEST (ProcessorText, TypedValuesReadBackIntoNormalisedValues)
{
    const ReadingCase cases[] = {
        { 1, "100 Hz", shiftOf100Hz },
        { 1, "+100", shiftOf100Hz },
        { 1, "  + 100Hz", shiftOf100Hz },
        { 1, "++ +100 Hz", shiftOf100Hz },
        { 1, "100 Hz and more", shiftOf100Hz },
        { 1, "-100", 1.0 - shiftOf100Hz },
        { 1, "-100 Hz", 1.0 - shiftOf100Hz },
        { 1, "0", 0.5 },
        { 1, "abc", 0.5 },   // no number reads as 0, the centre of the shift range
        { 1, "--100", 0.5 }, // a second minus sign ends the number before any digit
        { 1, "5000", 1.0 },
        { 1, "-1000", 0.0 },
        { 2, "100 ms", 0.5 }, // the delay map's midpoint
        { 2, "1000 ms", 1.0 },
        { 2, "0", 0.0 },
        { 0, "150", 1.0 },
        { 0, "-5", 0.0 },
        { 0, "abc", 0.0 },
        { 0, "", 0.0 },
        { 0, "   ", 0.0 },
        { 0, "50 %", 0.5 },
        { 0, "50%", 0.5 },
        { 0, " 12.5", 0.125 },
        { 0, "1e2", 0.01 },     // no exponents: the number ends at the "e"
        { 0, "25.5.5", 0.255 }, // a second point ends the number
        { 4, "25 %", 0.25 },
        { 4, "75,5", 0.75 }, // a comma ends the number
        { 5, "1,5", 0.0 },   // reads 1, below the range
        { 5, "200 Hz", 180.0 / 2980.0 },
        { 5, "3000", 1.0 },
        { 6, "15000 Hz", 1.0 },
        { 6, "50", 0.0 },
        { 6, "999999999999999999999999999999999999999999", 1.0 },
        { 6, "-999999999999999999999999999999999999999999", 0.0 },
        { 3, "11.5", 0.5 }, // sync reads the shown scale: the normalised value times 23
        { 3, "23", 1.0 },
        { 3, "-1", 0.0 },
        { 7, "stereo", 1.0 },
        { 7, "mono", 0.0 },
        { 7, "0.25", 0.25 },
    };

    YsmerKestrane processor;

    for (const auto& c : cases)
    {
        const float normalised = processor.getParameterValueFromTextNormalized (c.index, c.typed);
        EXPECT_NEAR (normalised, c.expected, 2.0e-6) << c.index << " \"" << c.typed << "\"";
    }

    // Reading is a question, not a change.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (processor.getParameter (i), processor.getParameterDefaultValue (i)) << i;
}

TEST (ProcessorText, TypedValueOfEveryTextShownReadsBackToItsValue)
{
    // What the value boxes show can be typed back in: the reading inverts each warp.
    YsmerKestrane processor;

    for (const int index : { 0, 1, 2, 4, 5, 6 })
    {
        for (const float x : { 0.0f, 0.1f, 0.3f, 0.5f, 0.8f, 1.0f })
        {
            processor.setParameter (index, x);
            const float shown = processor.engine.parameters[index].value.load();
            const auto text = juce::String ((double) shown, 6) + " unit";
            EXPECT_NEAR (processor.getParameterValueFromTextNormalized (index, text), x, 1.0e-4)
                << index << " " << text;
        }
    }
}

namespace
{
// A parameter's value for a normalised value, by its documented warp, in double.
double documentedValue (int index, double x)
{
    switch (index)
    {
    case 0:
    case 4:
        return 100.0 * x;
    case 1:
        return x >= 0.5 ? 1000.0 * std::pow (2.0 * x - 1.0, 5.0) : -1000.0 * std::pow (1.0 - 2.0 * x, 5.0);
    case 2:
        return 0.01 + std::pow (x, 1.0 / 0.30101824) * (1000.0 - 0.01);
    case 3:
        return 23.0 * x;
    case 5:
        return 20.0 + x * 2980.0;
    case 6:
        return 50.0 + x * 14950.0;
    default:
        return x;
    }
}

// Half the step the value text shows, in the parameter's unit.
double halfDisplayStep (int index)
{
    switch (index)
    {
    case 0:
        return 0.05; // one decimal
    case 5:
    case 6:
        return 5.0; // tens of Hz
    default:
        return 0.005; // two decimals
    }
}
} // namespace

TEST (ProcessorText, HostTextOfEveryParameterReadsBackWithinItsResolution)
{
    // What the host shows for a parameter, typed back in, gives the value it showed: the
    // processor's own text, read by the processor's own reading.
    const float spread[] = { 0.0f,    0.0137f, 0.1f,  0.25f, 0.3333f, 0.4999f, 0.5f,
                             0.5003f, 0.61f,   0.75f, 0.9f,  0.999f,  1.0f };

    for (int index = 0; index < 8; ++index)
    {
        for (const float x : spread)
        {
            YsmerKestrane processor;
            processor.setParameter (index, x);
            const auto text = processor.getParameterText (index);
            const float readBack = processor.getParameterValueFromTextNormalized (index, text);

            if (index == 7)
            {
                EXPECT_EQ (readBack > 0.5f, x > 0.5f) << "\"" << text << "\"";
                continue;
            }

            const double shown = documentedValue (index, x);
            const double read = documentedValue (index, readBack);
            EXPECT_NEAR (read, shown, halfDisplayStep (index) * 1.001 + std::fabs (shown) * 1.0e-6)
                << index << " at " << x << ": \"" << text << "\"";
        }
    }
}
