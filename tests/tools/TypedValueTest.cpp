// The render tool's reading of --set values, held against the plug-in processor itself: the
// tool cannot reach the plug-in's typed-value reading through a VST3 host, so it reads values
// on its own, and these tests keep the two from drifting apart.
#include <gtest/gtest.h>

#include "TypedValue.h"
#include "YsmerKestrane2016.h"

#include <cmath>
#include <string>

using namespace kestrane;

namespace
{
const int numericIndexes[] = { YPlug_Kestrane::paramWetDry, YPlug_Kestrane::paramShift,
                               YPlug_Kestrane::paramDelay,  YPlug_Kestrane::paramFeedback,
                               YPlug_Kestrane::paramLowCut, YPlug_Kestrane::paramHighCut };

struct ToolRecords
{
    YPlug_Kestrane engine;
    ToolRecords() { engine.SetDefaults(); }
};

const YPlug_Kestrane& records()
{
    static const ToolRecords instance;
    return instance.engine;
}
} // namespace

// Every way a text can be written, garbled ones included: the tool's plug-in-style reading
// gives exactly the plug-in's normalised value for every numeric parameter.
TEST (TypedValue, ReadsEveryTextExactlyAsThePluginDoes)
{
    const char* const texts[] = { "100 Hz",
                                  "100Hz",
                                  "+100",
                                  "  + 100Hz",
                                  "-100",
                                  "100 ms",
                                  "250ms",
                                  "50 %",
                                  "60%",
                                  "150",
                                  "-5",
                                  "abc",
                                  "",
                                  "1,5",
                                  "0.5",
                                  ".5",
                                  "5.",
                                  "-0",
                                  "1.2.3",
                                  "12-3",
                                  "++7",
                                  "+ -3",
                                  "-.25",
                                  "1e3",
                                  "  42  ",
                                  "3000 Hz",
                                  "15000",
                                  "1000.0001",
                                  "0.01 ms",
                                  "0.009",
                                  "-1000",
                                  "-1001 Hz",
                                  "999.99",
                                  "20",
                                  "19.5",
                                  "99999999999999999999999",
                                  "-99999999999",
                                  "7 Hz Hz",
                                  "\t12\n" };

    YsmerKestrane processor;

    for (const int index : numericIndexes)
    {
        for (const char* text : texts)
        {
            SCOPED_TRACE (std::string ("index ") + std::to_string (index) + ", text \"" + text + "\"");
            EXPECT_EQ (ReadLikeThePlugin (records().parameters[index], index, text),
                       processor.getParameterValueFromTextNormalized (index, juce::String (text)));
        }
    }
}

struct AcceptedCase
{
    int index;
    const char* text;
    const char* asThePluginShowsIt; // the same value typed the way the plug-in prints units
    bool clamped;
};

void PrintTo (const AcceptedCase& c, std::ostream* out)
{
    *out << c.index << " \"" << c.text << "\"";
}

class TypedValueAccepted : public testing::TestWithParam<AcceptedCase>
{
};

// What a user writes on the command line means what the same number typed into the plug-in
// means; values beyond the range are taken at the limit, and said to be.
TEST_P (TypedValueAccepted, MeansWhatThePluginReads)
{
    const auto& c = GetParam();
    YsmerKestrane processor;

    const auto reading = ReadSetting (records(), c.index, c.text);
    ASSERT_TRUE (reading.ok) << reading.error;
    EXPECT_EQ (reading.normalised,
               processor.getParameterValueFromTextNormalized (c.index, c.asThePluginShowsIt));
    EXPECT_EQ (reading.clamped, c.clamped);
}

INSTANTIATE_TEST_SUITE_P (
    CommandLineForms, TypedValueAccepted,
    testing::Values (AcceptedCase{ YPlug_Kestrane::paramShift, "100Hz", "100 Hz", false },
                     AcceptedCase{ YPlug_Kestrane::paramShift, "100 hz", "100 Hz", false },
                     AcceptedCase{ YPlug_Kestrane::paramShift, "+100", "100 Hz", false },
                     AcceptedCase{ YPlug_Kestrane::paramShift, "-31.25Hz", "-31.25 Hz", false },
                     AcceptedCase{ YPlug_Kestrane::paramShift, "5000Hz", "1000 Hz", true },
                     AcceptedCase{ YPlug_Kestrane::paramDelay, "250ms", "250 ms", false },
                     AcceptedCase{ YPlug_Kestrane::paramDelay, " 100 MS ", "100 ms", false },
                     AcceptedCase{ YPlug_Kestrane::paramDelay, "0.005", "0.01 ms", true },
                     AcceptedCase{ YPlug_Kestrane::paramWetDry, "60%", "60 %", false },
                     AcceptedCase{ YPlug_Kestrane::paramWetDry, "150 %", "100 %", true },
                     AcceptedCase{ YPlug_Kestrane::paramFeedback, "0", "0 %", false },
                     AcceptedCase{ YPlug_Kestrane::paramLowCut, "5", "20 Hz", true },
                     AcceptedCase{ YPlug_Kestrane::paramHighCut, "15000 Hz", "15000 Hz", false },
                     AcceptedCase{ YPlug_Kestrane::paramHighCut, "2kHz", "2000 Hz", false },
                     AcceptedCase{ YPlug_Kestrane::paramShift, "0.1 kHz", "100 Hz", false },
                     AcceptedCase{ YPlug_Kestrane::paramShift, "-1e2", "-100 Hz", false },
                     AcceptedCase{ YPlug_Kestrane::paramShift, "2kHz", "1000 Hz", true },
                     AcceptedCase{ YPlug_Kestrane::paramDelay, "0.25s", "250 ms", false },
                     AcceptedCase{ YPlug_Kestrane::paramDelay, "2.5E2 ms", "250 ms", false },
                     AcceptedCase{ YPlug_Kestrane::paramLowCut, "1.5e3Hz", "1500 Hz", false }));

struct RefusedCase
{
    int index;
    const char* text;
    const char* because;
};

void PrintTo (const RefusedCase& c, std::ostream* out)
{
    *out << c.index << " \"" << c.text << "\"";
}

class TypedValueRefused : public testing::TestWithParam<RefusedCase>
{
};

// Where the plug-in would quietly read 0 (or stop at a comma), the tool refuses and says why:
// a typo must not turn into a render with the parameter at its minimum.
TEST_P (TypedValueRefused, SaysWhatIsWrong)
{
    const auto& c = GetParam();
    const auto reading = ReadSetting (records(), c.index, c.text);
    EXPECT_FALSE (reading.ok);
    EXPECT_NE (reading.error.find (c.because), std::string::npos) << reading.error;
}

INSTANTIATE_TEST_SUITE_P (
    CommandLineMistakes, TypedValueRefused,
    testing::Values (RefusedCase{ YPlug_Kestrane::paramShift, "abc", "is not a number" },
                     RefusedCase{ YPlug_Kestrane::paramShift, "", "is not a number" },
                     RefusedCase{ YPlug_Kestrane::paramShift, "-", "is not a number" },
                     RefusedCase{ YPlug_Kestrane::paramShift, "100ms", "the unit here is Hz" },
                     RefusedCase{ YPlug_Kestrane::paramDelay, "1.5Hz", "the unit here is ms, or s" },
                     RefusedCase{ YPlug_Kestrane::paramShift, "2 MHz", "the unit here is Hz, or kHz" },
                     RefusedCase{ YPlug_Kestrane::paramShift, "1e", "after the number" },
                     RefusedCase{ YPlug_Kestrane::paramLowCut, "1,5", "after the number" },
                     RefusedCase{ YPlug_Kestrane::paramWetDry, "50 percent", "after the number" },
                     RefusedCase{ YPlug_Kestrane::paramFeedback, "1.2.3", "after the number" },
                     RefusedCase{ YPlug_Kestrane::paramSync, "1/7", "is not a sync value" },
                     RefusedCase{ YPlug_Kestrane::paramSync, "12", "is not a sync value" },
                     RefusedCase{ YPlug_Kestrane::paramStereo, "wide", "mono or stereo" },
                     RefusedCase{ YPlug_Kestrane::paramStereo, "1", "mono or stereo" }));

// Beats of a sync item, worked out from its text alone: "a/b" of a whole note (4 beats),
// dotted ("."): one and a half times that, triplet ("T"): two thirds.
double beatsOf (const std::string& item)
{
    const auto slash = item.find ('/');
    double beats = 4.0 * std::stod (item.substr (0, slash)) / std::stod (item.substr (slash + 1));
    if (item.back() == '.')
        beats *= 1.5;
    if (item.back() == 'T')
        beats *= 2.0 / 3.0;
    return beats;
}

// Each sync item text selects the note value it names: at 120 BPM and 48000 Hz the plug-in's
// delay target is the item's beats times 24000 samples, and "Free" leaves the delay in time.
TEST (TypedValue, SyncItemsSelectTheNoteValuesTheyName)
{
    for (int item = 1; item <= numSyncItems; ++item)
    {
        const std::string text = syncItemTexts[item - 1];
        SCOPED_TRACE (text);

        YsmerKestrane processor;
        processor.setParameter (YPlug_Kestrane::paramDelay, 0.5f); // about 100 ms of free time

        const auto reading = ReadSetting (records(), YPlug_Kestrane::paramSync, text);
        ASSERT_TRUE (reading.ok) << reading.error;
        processor.setParameter (YPlug_Kestrane::paramSync, reading.normalised);

        const float target = processor.engine.delayTarget.load();

        if (item == 1)
        {
            EXPECT_EQ (processor.engine.syncIndex.load(), 0);
            EXPECT_NEAR (target, 4800.0f, 5.0f);
        }
        else
        {
            EXPECT_EQ (processor.engine.syncIndex.load(), item - 1);
            const double expected = std::min (384000.0, 24000.0 * beatsOf (text));
            EXPECT_NEAR (target, expected, expected * 1.0e-5);
        }
    }
}

// Words are read in any letter case, the way people type them.
TEST (TypedValue, WordsAreReadInAnyCase)
{
    const struct
    {
        int index;
        const char* typed;
        const char* canonical;
    } cases[] = {
        { YPlug_Kestrane::paramSync, "free", "Free" },       { YPlug_Kestrane::paramSync, "1/8t", "1/8T" },
        { YPlug_Kestrane::paramSync, " 1/4. ", "1/4." },     { YPlug_Kestrane::paramStereo, "MONO", "mono" },
        { YPlug_Kestrane::paramStereo, "Stereo", "stereo" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto typed = ReadSetting (records(), c.index, c.typed);
        const auto canonical = ReadSetting (records(), c.index, c.canonical);
        ASSERT_TRUE (typed.ok && canonical.ok);
        EXPECT_EQ (typed.normalised, canonical.normalised);
    }

    // The output mode means what the plug-in means by the same word.
    YsmerKestrane processor;
    EXPECT_EQ (ReadSetting (records(), YPlug_Kestrane::paramStereo, "mono").normalised,
               processor.getParameterValueFromTextNormalized (YPlug_Kestrane::paramStereo, "mono"));
    EXPECT_EQ (ReadSetting (records(), YPlug_Kestrane::paramStereo, "stereo").normalised,
               processor.getParameterValueFromTextNormalized (YPlug_Kestrane::paramStereo, "stereo"));
}

// The tool reads the settings before it loads the plug-in, by the parameters' names as the
// plug-in gives them to its host, in any letter case.
TEST (TypedValue, ParameterNamesAreThePluginsOwn)
{
    YsmerKestrane processor;
    for (int index = 0; index < YPlug_Kestrane::numParameters; ++index)
    {
        const auto name = processor.getParameterName (index);
        EXPECT_EQ (juce::String (parameterNames[index]), name);
        EXPECT_EQ (ParameterIndex (name.toStdString()), index);
        EXPECT_EQ (ParameterIndex (name.toUpperCase().toStdString()), index);
    }
    EXPECT_EQ (ParameterIndex ("pitch"), -1);
    EXPECT_EQ (ParameterIndex (""), -1);
}
