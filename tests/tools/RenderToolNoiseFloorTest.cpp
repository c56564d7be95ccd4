// Tails that end where only the setting's own noise is left. Every factory preset fully wet, and
// settings near the feedback at which the loop sustains itself, rendered after a short burst
// through the tool; where a tail ended on the noise, the same settings' render of the burst
// followed by a long silence shows what the output did there: it had stopped falling and lay at
// the noise those settings keep up on silence.
#include "ToolTestSupport.h"

#include <YPlug_KestranePresets.h>

using namespace kestrane::test;

namespace
{
constexpr double rate = 48000.0;

struct FloorCase
{
    std::string name;
    std::vector<std::string> settings; // not the framework's strings: the cases outlive its leak check
    bool endsOnNoise = false; // its noise reaches -90 dBFS every second: silence cannot end it
};

void PrintTo (const FloorCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<FloorCase> floorCases()
{
    std::vector<FloorCase> cases;
    for (const auto& preset : YPlug_KestranePresets::presets)
    {
        const juce::String name (preset.name);
        cases.push_back ({ name.removeCharacters (" ").toStdString(),
                           { "--preset", preset.name, "--set", "wetDry=100%" },
                           name == "Rising Wash" });
    }
    // Just below two thirds of feedback, 5 Hz a repeat: about 40 s of decay into the noise.
    cases.push_back (
        { "SlowDecayJustBelowTwoThirds",
          { "--set", "wetDry=100%", "--set", "feedback=66%", "--set", "delay=180ms", "--set", "shift=5Hz" },
          true });
    // Above two thirds the spiral's own noise, 30 Hz higher each repeat, builds up to a steady wash
    // 3 dB above the rising wash's before it leaves through the high cut.
    cases.push_back (
        { "OwnNoiseBuiltUpAtSeventyPercent",
          { "--set", "wetDry=100%", "--set", "feedback=70%", "--set", "delay=180ms", "--set", "shift=30Hz" },
          true });
    return cases;
}

// A channel's RMS level over a stretch of the file, in dBFS.
double levelDb (const Audio& audio, int channel, double fromSeconds, double toSeconds)
{
    const auto x = channelSection (audio, channel, fromSeconds, toSeconds);
    double sum = 0.0;
    for (const float v : x)
        sum += (double) v * v;
    return 10.0 * std::log10 (std::max (sum / (double) std::max<size_t> (1, x.size()), 1.0e-30));
}

float peakDb (const Audio& audio, double fromSeconds, double toSeconds)
{
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (const float v : channelSection (audio, ch, fromSeconds, toSeconds))
            peak = std::max (peak, std::abs (v));
    return juce::Decibels::gainToDecibels (peak, -200.0f);
}

// One render in the folder, with float samples, so that the test sees the levels the tool saw.
ToolRun renderAsFloat (const ScratchFolder& folder, const char* input, const char* output, const char* tail,
                       const std::vector<std::string>& settings)
{
    juce::StringArray arguments{
        folder.path (input), folder.path (output), "--tail", tail, "--format", "float"
    };
    for (const auto& setting : settings)
        arguments.add (setting);
    return runTool (arguments);
}

class RenderToolNoiseFloor : public testing::TestWithParam<FloorCase>
{
};
} // namespace

// Fully wet, every tail ends before a 60 s limit: on silence where the setting's noise stays
// below -90 dBFS (exactly one second after the last sample at or above it, as always), else on
// that noise, once a second of it has passed. There the burst-and-silence render's level over
// that last second is at most 1.5 dB above its level 2 to 12 s later, where only the noise is
// left, in each channel: the tail did not end while the echoes were still falling.
TEST_P (RenderToolNoiseFloor, EndsOnceOnlyTheSettingsOwnNoiseIsLeft)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    const auto burst = sine (1, 0.3, rate, 500.0, 0.5f);
    writeWav (folder.file ("burst.wav"), burst, rate);

    const auto run = renderAsFloat (folder, "burst.wav", "tail.wav", "60", c.settings);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("fade out")) << run.output;

    const auto tail = readAudio (folder.file ("tail.wav"));
    const int length = tail.samples.getNumSamples();
    const double endSeconds = length / rate;
    ASSERT_LT (endSeconds, 0.3 + 60.0) << run.output;

    if (run.output.contains ("(ended on silence)"))
    {
        EXPECT_FALSE (c.endsOnNoise) << run.output;
        const float threshold = std::pow (10.0f, -90.0f / 20.0f);
        int lastLoud = -1;
        for (int i = 0; i < length; ++i)
            if (std::max (std::abs (tail.samples.getSample (0, i)),
                          std::abs (tail.samples.getSample (1, i))) >= threshold)
                lastLoud = i;
        EXPECT_EQ (length, lastLoud + 1 + (int) rate);
        return;
    }
    ASSERT_TRUE (run.output.contains ("(ended on the setting's own noise)")) << run.output;

    juce::AudioBuffer<float> longInput (1, (int) std::lround ((endSeconds + 12.0) * rate));
    longInput.clear();
    longInput.copyFrom (0, 0, burst, 0, 0, burst.getNumSamples());
    writeWav (folder.file ("long.wav"), longInput, rate);
    const auto longRun = renderAsFloat (folder, "long.wav", "long-out.wav", "0", c.settings);
    ASSERT_EQ (longRun.exitCode, 0) << longRun.output;
    const auto whole = readAudio (folder.file ("long-out.wav"));

    // The noise it ended on is one that keeps the old rule from ending it: it reaches -90 dBFS.
    EXPECT_GE (peakDb (whole, endSeconds + 2.0, endSeconds + 12.0), -90.5f);
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        const double atTheEnd = levelDb (whole, ch, endSeconds - 1.0, endSeconds);
        const double noise = levelDb (whole, ch, endSeconds + 2.0, endSeconds + 12.0);
        EXPECT_LE (atTheEnd, noise + 1.5) << "ended at " << endSeconds << " s\n" << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P (FullyWet, RenderToolNoiseFloor, testing::ValuesIn (floorCases()), CaseName());

// A tail still falling at its limit is faded there, never ended on the noise, and the note says
// what would let it end; one whose loop keeps a sound of its own going says so instead.
TEST (RenderToolNoiseFloorLimit, ATailStillFallingRunsToTheLimitAndSaysWhatEndsIt)
{
    struct Case
    {
        const char* name;
        juce::StringArray settings;
        const char* says;
    };
    const Case cases[] = {
        // 40 s of decay (above), cut at 20 s, where it is still some 20 dB above its noise.
        { "SlowDecay",
          { "--set", "wetDry=100%", "--set", "feedback=66%", "--set", "delay=180ms", "--set", "shift=5Hz" },
          "still above -90 dBFS and the setting's own noise (" },
        { "SelfSustaining",
          { "--set", "wetDry=100%", "--set", "feedback=100%", "--set", "delay=180ms", "--set", "shift=30Hz" },
          "the loop sustains a sound of its own" },
    };

    ScratchFolder folder;
    writeWav (folder.file ("burst.wav"), sine (1, 0.3, rate, 500.0, 0.5f), rate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray arguments{ folder.path ("burst.wav"), folder.path ("out.wav"), "--tail", "20" };
        arguments.addArray (c.settings);
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("(faded out at the limit)")) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_EQ (readAudio (folder.file ("out.wav")).samples.getNumSamples(),
                   (int) std::lround (20.3 * rate));
        if (juce::String (c.name) == "SlowDecay")
            EXPECT_TRUE (run.output.contains ("(a longer --tail lets it decay)")) << run.output;
        else
            EXPECT_TRUE (run.output.contains ("a longer --tail would not let it die away")) << run.output;
    }
}

// A batch measures the noise once for each sample rate among its files, which share their
// settings: files at two rates both end on their noise, long before the limit.
TEST (RenderToolNoiseFloorBatch, EveryFileOfABatchEndsOnItsNoise)
{
    ScratchFolder folder;
    juce::StringArray arguments{ "--out-dir", folder.path ("out"), "--tail",      "60",    "--jobs",
                                 "2",         "--preset",          "Rising Wash", "--set", "wetDry=100%" };
    for (const double fileRate : { 48000.0, 44100.0, 48000.0 })
    {
        const auto name =
            "burst" + juce::String (arguments.size()) + "-" + juce::String ((int) fileRate) + ".wav";
        writeWav (folder.file (name), sine (1, 0.3, fileRate, 500.0, 0.5f), fileRate);
        arguments.add (folder.path (name));
    }
    const auto run = runTool (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    int endedOnNoise = 0;
    for (const auto& line : juce::StringArray::fromLines (run.output))
        endedOnNoise += line.contains ("(ended on the setting's own noise)") ? 1 : 0;
    EXPECT_EQ (endedOnNoise, 3) << run.output;
    for (const auto& file : folder.file ("out").findChildFiles (juce::File::findFiles, false))
    {
        const auto out = readAudio (file);
        EXPECT_LT (out.samples.getNumSamples() / out.sampleRateHz, 40.0) << file.getFileName();
    }
}

// With --tail 0, the setting's own noise past the input is no echo: silence through a noisy
// setting keeps its length without the note or the fade that echoes get.
TEST (RenderToolNoiseFloorLimit, TheSettingsNoiseAloneIsNoEchoAtTheInputsEnd)
{
    ScratchFolder folder;
    juce::AudioBuffer<float> silence (1, (int) (3 * rate));
    silence.clear();
    writeWav (folder.file ("silence.wav"), silence, rate);
    const auto run = renderAsFloat (folder, "silence.wav", "out.wav", "0",
                                    { "--preset", "Rising Wash", "--set", "wetDry=100%" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("echoes")) << run.output;
    const auto out = readAudio (folder.file ("out.wav"));
    ASSERT_EQ (out.samples.getNumSamples(), 3 * (int) rate);
    // Not faded: the noise goes on to the last sample (a fade would end on silence).
    EXPECT_GT (peakDb (out, 2.99, 3.0), -100.0f);
}
