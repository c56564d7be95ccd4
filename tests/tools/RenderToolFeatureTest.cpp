// The render tool as a sound designer uses it: renders that start settled, inputs recognised by
// their content, damaged input named, parameter moves over time, other output formats, batches,
// and what it says. Each through the real tool as a child process, on generated files.
#include "ToolTestSupport.h"

#include "support/ToneAnalysis.h"

#include <sys/stat.h>

using namespace kestrane::test;

namespace
{
constexpr double rate = 48000.0;

juce::StringArray withArguments (juce::StringArray arguments, const std::vector<const char*>& more)
{
    for (const char* argument : more)
        arguments.add (argument);
    return arguments;
}

juce::AudioBuffer<float> clicksAt (std::initializer_list<double> seconds, double lengthSeconds)
{
    juce::AudioBuffer<float> input (1, (int) std::lround (lengthSeconds * rate));
    input.clear();
    for (const double t : seconds)
        input.setSample (0, (int) std::lround (t * rate), 0.9f);
    return input;
}

// The sample of the loudest output within a window, on the left.
int loudestIn (const Audio& out, double fromSeconds, double toSeconds)
{
    const float* left = out.samples.getReadPointer (0);
    const int from = (int) std::lround (fromSeconds * rate);
    const int to = std::min (out.samples.getNumSamples(), (int) std::lround (toSeconds * rate));
    int loudest = from;
    for (int i = from; i < to; ++i)
        if (std::abs (left[i]) > std::abs (left[loudest]))
            loudest = i;
    return loudest;
}

// The frequency of the strongest component near `aroundHz` in a short section, by scanning.
double strongestFrequency (const std::vector<float>& x, double fromHz, double toHz)
{
    double best = fromHz, bestLevel = -1.0e9;
    for (double hz = fromHz; hz <= toHz; hz += 1.0)
    {
        const double level = ToneAnalysis::LevelDb (x, hz, rate);
        if (level > bestLevel)
        {
            bestLevel = level;
            best = hz;
        }
    }
    return best;
}

//==============================================================================
struct SettleCase
{
    const char* name;
    bool throughState;
};

void PrintTo (const SettleCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenderToolSettle : public testing::TestWithParam<SettleCase>
{
};

// A fresh instance's delay glides up from 0; the tool lets it come to rest before the file, so
// clicks at 0, 0.5 and 1 s echo 100 ms later, each within a sample, whether the delay comes from
// --set or from a saved state.
TEST_P (RenderToolSettle, EchoesOnTimeFromTheFirstSample)
{
    ScratchFolder folder;
    writeWav (folder.file ("clicks.wav"), clicksAt ({ 0.0, 0.5, 1.0 }, 1.3), rate);

    juce::StringArray settings{ "--set", "delay=100ms", "--set", "wetDry=100%", "--set", "feedback=0%" };
    juce::StringArray arguments{ folder.path ("clicks.wav"), folder.path ("out.wav"), "--format", "float" };
    if (GetParam().throughState)
    {
        auto save = settings;
        save.add ("--save-state");
        save.add (folder.path ("s.vstpreset"));
        const auto saved = runTool (save);
        ASSERT_EQ (saved.exitCode, 0) << saved.output;
        arguments.addArray (juce::StringArray{ "--state", folder.path ("s.vstpreset") });
    }
    else
        arguments.addArray (settings);

    const auto run = runTool (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto out = readAudio (folder.file ("out.wav"));

    for (const double click : { 0.0, 0.5, 1.0 })
    {
        SCOPED_TRACE (click);
        const int echo = loudestIn (out, click + 0.002, click + 0.25);
        EXPECT_LE (std::abs (echo - (int) std::lround ((click + 0.1) * rate)), 1) << echo;
    }
}

INSTANTIATE_TEST_SUITE_P (Sources, RenderToolSettle,
                          testing::Values (SettleCase{ "Set", false }, SettleCase{ "SavedState", true }),
                          CaseName());

//==============================================================================
// Every file the framework reads is read whatever its name: AIFF named .wav, WAV named .flac,
// FLAC without an extension.
TEST (RenderToolInput, IsRecognisedByItsContent)
{
    juce::AiffAudioFormat aiff;
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    const struct
    {
        juce::AudioFormat* format;
        const char* name;
    } cases[] = { { &aiff, "aiff.wav" }, { &wav, "wav.flac" }, { &flac, "flac-without-extension" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder folder;
        writeAudio (*c.format, folder.file (c.name), sine (1, 0.4, rate, 1000.0, 0.5f), rate, 24);

        const auto run = runTool ({ folder.path (c.name), folder.path ("out.wav"), "--tail", "0", "--set",
                                    "shift=100Hz", "--set", "wetDry=100%", "--set", "feedback=0%" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto out = readAudio (folder.file ("out.wav"));
        EXPECT_EQ (out.samples.getNumSamples(), (int) std::lround (0.4 * rate));
        const auto left = channelSection (out, 0, 0.1, 0.4);
        EXPECT_GT (ToneAnalysis::LevelDb (left, 1100.0, rate) - ToneAnalysis::LevelDb (left, 1000.0, rate),
                   30.0);
    }
}

// A file cut short (its header promises more than it holds) is named in one warning with its
// real length, and what is there is rendered.
TEST (RenderToolInput, TruncatedFileIsNamedAndRenderedAsFarAsItGoes)
{
    ScratchFolder folder;
    juce::WavAudioFormat wav;
    writeAudio (wav, folder.file ("cut.wav"), sine (1, 1.0, rate, 440.0, 0.5f), rate, 16);
    // Half of the second's 16-bit samples cut off the end.
    const auto file = folder.file ("cut.wav");
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), file.getSize() - 2 * 24000), 0);

    const auto run = runTool ({ folder.path ("cut.wav"), folder.path ("out.wav"), "--tail", "0" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("warning: input " + folder.path ("cut.wav") +
                                      ": truncated: its header announces 1.00 s, the file holds 0.50 s"))
        << run.output;
    EXPECT_EQ (readAudio (folder.file ("out.wav")).samples.getNumSamples(), 24000);
}

// Samples that are not numbers are counted and said, and rendered as silence, so they do not
// take over the delay line.
TEST (RenderToolInput, SamplesThatAreNotNumbersAreCountedAndSilenced)
{
    ScratchFolder folder;
    auto input = sine (2, 0.3, rate, 440.0, 0.5f);
    input.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 2000, std::numeric_limits<float>::infinity());
    input.setSample (0, 9000, -std::numeric_limits<float>::infinity());
    writeWav (folder.file ("nan.wav"), input, rate);

    const auto run = runTool ({ folder.path ("nan.wav"), folder.path ("out.wav"), "--format", "float" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("3 samples are not numbers (NaN or infinite); rendered as silence"))
        << run.output;

    const auto out = readAudio (folder.file ("out.wav"));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.samples.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.samples.getSample (ch, i))) << ch << " " << i;
}

// A file far longer than the tool holds in memory at once (it reads ahead and writes behind in
// pieces of 65536 frames, a few at a time) comes back through the dry mix sample for sample, in
// blocks that straddle the pieces, with the samples that are not numbers silenced and counted
// exactly, those on the pieces' edges too.
TEST (RenderToolInput, LongFileComesBackSampleForSampleAcrossThePiecesItIsReadIn)
{
    constexpr int piece = 65536;
    constexpr int length = 9 * piece + 777;
    constexpr int blockSize = 1000;
    ScratchFolder folder;
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            input.setSample (ch, i, random.nextFloat() - 0.5f);

    // The first and last frames of pieces, a block's first and last frames inside a piece.
    const int edges[] = { piece - 1, piece, 131000, 131999, 4 * piece - 1, 4 * piece, 8 * piece, length - 1 };
    for (const int at : edges)
    {
        input.setSample (0, at, std::numeric_limits<float>::quiet_NaN());
        input.setSample (1, at, -std::numeric_limits<float>::infinity());
    }
    writeWav (folder.file ("long.wav"), input, rate);

    const auto run =
        runTool ({ folder.path ("long.wav"), folder.path ("out.wav"), "--tail", "0", "--set", "wetDry=0%",
                   "--format", "float", "--block", juce::String (blockSize), "--verbose" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("16 samples are not numbers (NaN or infinite); rendered as silence"))
        << run.output;
    // The blocks go on for the second after the input in which --tail 0 finds no echo.
    const int rendered = length + (int) rate;
    EXPECT_TRUE (run.output.contains (juce::String ((rendered + blockSize - 1) / blockSize) +
                                      " blocks to the plug-in, " + juce::String (rendered / blockSize) +
                                      " of them of " + juce::String (blockSize) + " samples"))
        << run.output;

    for (const int at : edges)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, at, 0.0f);

    const auto out = readAudio (folder.file ("out.wav"));
    ASSERT_EQ (out.samples.getNumSamples(), length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (out.samples.getSample (ch, i), input.getSample (ch, i))
                << "channel " << ch << ", sample " << i;
}

// The automation's grid counts from the file's first sample, whatever --block is: a lane that
// holds still and then moves off the grid, and a stepped lane, land their changes on the same
// samples for blocks of 37, 100 and 1000 samples as for blocks of 32, which meet the grid
// everywhere. Until the mix lane moves, the dry mix returns the input exactly; its first change
// lands on the first grid point after the lane starts to move.
TEST (RenderToolAutomation, GridCountsFromTheFilesStartWhateverTheBlockSize)
{
    ScratchFolder folder;
    const auto input = sine (1, 1.2, rate, 1000.0, 0.5f);
    writeWav (folder.file ("tone.wav"), input, rate);

    const double moveSeconds = 0.50003; // sample 24001.44: the next grid point is 24032
    const auto mixLane = "wetDry=0:0%," + juce::String (moveSeconds, 5) + ":0%,0.7:100%";

    const int blockSizes[] = { 32, 37, 100, 1000 };
    std::vector<Audio> outs;
    for (const int blockSize : blockSizes)
    {
        const auto name = "out" + juce::String (blockSize) + ".wav";
        const auto run =
            runTool ({ folder.path ("tone.wav"), folder.path (name), "--tail", "0", "--format", "float",
                       "--block", juce::String (blockSize), "--set", "shift=100Hz", "--set", "feedback=0%",
                       "--automate", mixLane, "--automate", "stereo=0:stereo,0.80011:mono" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        outs.push_back (readAudio (folder.file (name)));
    }

    const int length = input.getNumSamples();
    for (size_t b = 0; b < outs.size(); ++b)
    {
        SCOPED_TRACE (blockSizes[b]);
        ASSERT_EQ (outs[b].samples.getNumSamples(), length);

        int firstChange = length;
        for (int i = 0; i < length && firstChange == length; ++i)
            if (outs[b].samples.getSample (0, i) != input.getSample (0, i))
                firstChange = i;
        EXPECT_GE (firstChange, 24032);
        EXPECT_LT (firstChange, 24032 + 32);

        float difference = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                difference = std::max (difference, std::abs (outs[b].samples.getSample (ch, i) -
                                                             outs[0].samples.getSample (ch, i)));
        EXPECT_LT (20.0f * std::log10 (difference + 1.0e-12f), -80.0f);
    }

    // The step to mono is there: the two outputs, apart before it, agree after it.
    const auto& out = outs[0].samples;
    float apartBefore = 0.0f, apartAfter = 0.0f;
    for (int i = (int) (0.75 * rate); i < (int) (0.8 * rate); ++i)
        apartBefore = std::max (apartBefore, std::abs (out.getSample (0, i) - out.getSample (1, i)));
    for (int i = (int) (0.85 * rate); i < (int) (0.9 * rate); ++i)
        apartAfter = std::max (apartAfter, std::abs (out.getSample (0, i) - out.getSample (1, i)));
    EXPECT_GT (apartBefore, 0.1f);
    EXPECT_LT (apartAfter, 0.01f);
}

//==============================================================================
// The summary names the bundle and its version; an installed bundle older than this build is
// warned about when the tool picks it by default.
TEST (RenderToolBundle, SummaryNamesItAndAnOlderInstallIsWarnedAbout)
{
    ScratchFolder folder;
    writeWav (folder.file ("tone.wav"), sine (1, 0.1, rate, 440.0, 0.5f), rate);

    const auto named = runTool ({ folder.path ("tone.wav"), folder.path ("out.wav") });
    ASSERT_EQ (named.exitCode, 0) << named.output;
    EXPECT_TRUE (
        named.output.contains ("by YsmerKestrane 1.2.8 (" + bundleUnderTest().getFullPathName() + ")"))
        << named.output;

    // A home whose ~/.vst3 holds a copy of this build, dated a day earlier.
    const auto installed = folder.file ("home/.vst3/YsmerKestrane.vst3");
    ASSERT_TRUE (installed.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (YSMER_VST3_BUNDLE).copyDirectoryTo (installed));
    const auto dayBefore = juce::Time::getCurrentTime() - juce::RelativeTime::days (1);
    for (const auto& file : installed.findChildFiles (juce::File::findFiles, true))
        file.setLastModificationTime (dayBefore);

    const auto old = runToolWithoutPlugin ({ "/usr/bin/env", "HOME=" + folder.path ("home"),
                                             toolExecutable().getFullPathName(), folder.path ("tone.wav"),
                                             folder.path ("out.wav") },
                                           false);
    ASSERT_EQ (old.exitCode, 0) << old.output;
    EXPECT_TRUE (old.output.contains ("warning: " + installed.getFullPathName() + " (built ")) << old.output;
    EXPECT_TRUE (old.output.contains ("is older than the build in")) << old.output;
    EXPECT_TRUE (old.output.contains ("by YsmerKestrane 1.2.8 (" + installed.getFullPathName() + ")"))
        << old.output;
}

// An existing read-only output is refused, saying that --force replaces it; with --force it is,
// and the new file stays read-only (a replaced file keeps its permissions), so the next render
// over it asks again.
TEST (RenderToolOutput, ReadOnlyFileIsReplacedOnlyWithForce)
{
    ScratchFolder folder;
    writeWav (folder.file ("tone.wav"), sine (1, 0.1, rate, 440.0, 0.5f), rate);
    const auto target = folder.file ("out.wav");
    target.replaceWithText ("keep me\n");
    ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), 0444), 0);

    const auto refused = runTool ({ folder.path ("tone.wav"), folder.path ("out.wav") });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_TRUE (refused.output.contains ("the file exists and is read-only; --force replaces it"))
        << refused.output;
    EXPECT_EQ (target.loadFileAsString().trim(), "keep me");

    const auto forced =
        runTool ({ folder.path ("tone.wav"), folder.path ("out.wav"), "--force", "--tail", "0" });
    ASSERT_EQ (forced.exitCode, 0) << forced.output;
    EXPECT_EQ (readAudio (target).samples.getNumSamples(), 4800);
    struct stat info;
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0444u);
    EXPECT_EQ (runTool ({ folder.path ("tone.wav"), folder.path ("out.wav") }).exitCode, 1);

    // Any replaced file keeps its mode; a new one gets the usual one.
    ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
    ASSERT_EQ (runTool ({ folder.path ("tone.wav"), folder.path ("out.wav"), "--tail", "0" }).exitCode, 0);
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0640u);
}

//==============================================================================
// A shift ramp from 0 to +200 Hz over 2 s on a 1 kHz tone moves the left output from 1000 to
// 1200 Hz, as measured at several moments; the render is the same for blocks of 32 and 4096 up
// to the plug-in's noise trace.
TEST (RenderToolAutomation, ShiftRampMovesTheToneTheSameForEveryBlockSize)
{
    ScratchFolder folder;
    writeWav (folder.file ("tone.wav"), sine (1, 2.5, rate, 1000.0, 0.5f), rate);

    Audio outs[2];
    const int blocks[2] = { 32, 4096 };
    for (int b = 0; b < 2; ++b)
    {
        const auto name = "out" + juce::String (blocks[b]) + ".wav";
        const auto run = runTool ({ folder.path ("tone.wav"), folder.path (name), "--tail", "0", "--format",
                                    "float", "--block", juce::String (blocks[b]), "--automate",
                                    "shift=0:0Hz,2:200Hz", "--set", "wetDry=100%", "--set", "feedback=0%",
                                    "--set", "highCut=15kHz", "--set", "lowCut=20Hz" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        outs[b] = readAudio (folder.file (name));
    }

    for (const double t : { 0.5, 1.0, 1.5, 2.25 })
    {
        SCOPED_TRACE (t);
        // 4800 samples around t: the ramp moves 10 Hz within them.
        const auto section = channelSection (outs[0], 0, t - 0.05, t + 0.05);
        EXPECT_NEAR (strongestFrequency (section, 950.0, 1250.0), 1000.0 + 100.0 * std::min (t, 2.0), 2.0);
    }

    ASSERT_EQ (outs[0].samples.getNumSamples(), outs[1].samples.getNumSamples());
    float difference = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < outs[0].samples.getNumSamples(); ++i)
            difference = std::max (
                difference, std::abs (outs[0].samples.getSample (ch, i) - outs[1].samples.getSample (ch, i)));
    EXPECT_LT (20.0f * std::log10 (difference + 1.0e-12f), -80.0f);
}

struct NoteCase
{
    const char* name;
    std::vector<const char*> arguments;
    const char* note;          // expected in the output; empty: no note at all
    const char* listName;      // a parameter line of --list ...
    const char* listedCurrent; // ... and its current text
};

void PrintTo (const NoteCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenderToolUnits : public testing::TestWithParam<NoteCase>
{
};

// The units and number forms a user types mean what they say, shown by the plug-in's own texts;
// an ambiguous percent and a delay that sync overrides get a note.
TEST_P (RenderToolUnits, AreReadAsMeantAndAmbiguityIsNoted)
{
    const auto& c = GetParam();
    const auto run = runTool (withArguments ({ "--list" }, c.arguments));
    ASSERT_EQ (run.exitCode, 0) << run.output;

    if (juce::String (c.note).isEmpty())
        EXPECT_FALSE (run.output.contains ("note:")) << run.output;
    else
        EXPECT_TRUE (run.output.contains (c.note)) << run.output;

    const auto lines = juce::StringArray::fromLines (run.output);
    const auto line =
        std::find_if (lines.begin(), lines.end(),
                      [&] (const juce::String& l) { return l.startsWith (juce::String (c.listName) + " "); });
    ASSERT_NE (line, lines.end()) << run.output;
    EXPECT_TRUE (line->trimEnd().endsWith (c.listedCurrent)) << *line;
}

INSTANTIATE_TEST_SUITE_P (
    Forms, RenderToolUnits,
    testing::Values (
        NoteCase{ "KiloHertz", { "--set", "highCut=2kHz" }, "", "highCut", "2000 Hz" },
        NoteCase{ "KiloHertzWithSpace", { "--set", "shift=0.1 kHz" }, "", "shift", "100.00 Hz" },
        NoteCase{ "Seconds", { "--set", "delay=0.5s" }, "", "delay", "500.00 ms" },
        NoteCase{ "Scientific", { "--set", "delay=2.5e2" }, "", "delay", "250.00 ms" },
        NoteCase{ "ScientificWithUnit", { "--set", "shift=-1E2Hz" }, "", "shift", "-100.00 Hz" },
        NoteCase{ "PercentAsFraction",
                  { "--set", "feedback=0.6" },
                  "--set feedback=0.6: read as 0.6 % (percent, not a fraction: 60 % is written 60%)",
                  "feedback",
                  "0.60 %" },
        NoteCase{ "PercentWithSign", { "--set", "wetDry=0.6%" }, "", "wetDry", "0.6 %" },
        // Legal, and rendered as set, but the filters then leave almost nothing.
        NoteCase{ "CrossedCuts",
                  { "--set", "lowCut=2500Hz", "--set", "highCut=300Hz" },
                  "lowCut 2500 Hz lies at or above highCut 300 Hz: the filters pass almost "
                  "nothing, so the wet signal is close to silent (rendered as set)",
                  "lowCut",
                  "2500 Hz" },
        // Beyond the range, set or automated alike: the plug-in takes its limit.
        NoteCase{ "OutOfRange",
                  { "--set", "shift=2kHz" },
                  "--set shift=2kHz lies outside -1000 to 1000 Hz; the plug-in takes its limit",
                  "shift",
                  "1000.00 Hz" },
        NoteCase{ "AutomatedOutOfRange",
                  { "--automate", "shift=0:0Hz,4:2000Hz" },
                  "--automate shift=0:0Hz,4:2000Hz: \"2000Hz\" lies outside -1000 to 1000 Hz; the "
                  "plug-in takes its limit",
                  "shift",
                  "0.00 Hz" },
        NoteCase{ "DelayUnderSync",
                  { "--set", "sync=1/8", "--set", "delay=200ms" },
                  "delay is set, but sync is 1/8, which sets the delay instead",
                  "sync",
                  "1/8" }),
    CaseName());

//==============================================================================
struct FormatCase
{
    const char* name;
    const char* file;
    const char* format;
    int bits;
    bool floatingPoint;
};

void PrintTo (const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenderToolFormats : public testing::TestWithParam<FormatCase>
{
};

// The output's format follows its extension, with the sample format asked for; the dry mix comes
// back as the input within the format's resolution.
TEST_P (RenderToolFormats, RoundTripTheDrySignal)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    const auto input = sine (2, 0.2, rate, 440.0, 0.5f);
    writeWav (folder.file ("in.wav"), input, rate);

    const auto run = runTool ({ folder.path ("in.wav"), folder.path (c.file), "--tail", "0", "--set",
                                "wetDry=0%", "--format", c.format });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = readAudio (folder.file (c.file));
    EXPECT_EQ (out.bitsPerSample, c.bits);
    EXPECT_EQ (out.floatingPoint, c.floatingPoint);
    ASSERT_EQ (out.samples.getNumSamples(), input.getNumSamples());
    const double step = c.floatingPoint ? 0.0 : std::ldexp (1.0, 1 - c.bits);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (out.samples.getSample (ch, i), input.getSample (ch, i), step) << ch << " " << i;
}

INSTANTIATE_TEST_SUITE_P (Containers, RenderToolFormats,
                          testing::Values (FormatCase{ "Flac24", "out.flac", "24", 24, false },
                                           FormatCase{ "Flac16", "out.flac", "16", 16, false },
                                           FormatCase{ "Aiff24", "out.aiff", "24", 24, false },
                                           FormatCase{ "Aif16", "out.aif", "16", 16, false },
                                           FormatCase{ "Wav16", "out.wav", "16", 16, false },
                                           FormatCase{ "WavFloat", "out.wav", "float", 32, true }),
                          CaseName());

// A format that cannot hold the samples asked for is refused before anything is written: options
// that conflict, so exit status 2.
TEST (RenderToolFormats, FloatOnlyInWav)
{
    ScratchFolder folder;
    writeWav (folder.file ("in.wav"), sine (1, 0.1, rate, 440.0, 0.5f), rate);
    for (const char* name : { "out.flac", "out.aiff" })
    {
        const auto run = runTool ({ folder.path ("in.wav"), folder.path (name), "--format", "float" });
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.output.contains ("32-bit float needs a .wav file")) << run.output;
    }
    EXPECT_EQ (folder.names(), (std::set<juce::String>{ "in.wav" }));
}

//==============================================================================
// A batch renders every input into the folder under its own name, each with its summary line; a
// damaged input fails alone (exit status 1) and the others are still written.
TEST (RenderToolBatch, RendersEveryFileAndReportsTheOneThatFailed)
{
    ScratchFolder folder;
    const auto out = folder.file ("out"); // made by the tool: its parent is there
    const double tones[] = { 500.0, 1000.0, 2000.0 };
    juce::StringArray arguments{ "--out-dir", out.getFullPathName(), "--jobs", "2",
                                 "--set",     "shift=100Hz",         "--set",  "wetDry=100%",
                                 "--set",     "feedback=0%" };
    for (const double hz : tones)
    {
        const auto name = "tone" + juce::String ((int) hz) + ".wav";
        writeWav (folder.file (name), sine (1, 0.3, rate, hz, 0.5f), rate);
        arguments.add (folder.path (name));
    }
    folder.file ("broken.wav").replaceWithText ("not audio\n");
    arguments.add (folder.path ("broken.wav"));

    const auto run = runTool (arguments);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains (folder.path ("broken.wav") + ": not a readable audio file"))
        << run.output;

    for (const double hz : tones)
    {
        const auto name = "tone" + juce::String ((int) hz) + ".wav";
        SCOPED_TRACE (name);
        EXPECT_TRUE (run.output.contains (name + " -> " + name + ": 0.30 s mono")) << run.output;
        const auto left = channelSection (readAudio (out.getChildFile (name)), 0, 0.1, 0.3);
        EXPECT_GT (ToneAnalysis::LevelDb (left, hz + 100.0, rate) - ToneAnalysis::LevelDb (left, hz, rate),
                   30.0);
    }
    EXPECT_FALSE (out.getChildFile ("broken.wav").exists());
    EXPECT_TRUE (run.output.contains ("note: created the folder " + out.getFullPathName())) << run.output;
    // The batch ends with its count, once every file has had its line.
    EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()).strings.getLast(), "3 written, 1 failed")
        << run.output;

    // Into the folder that is there now: nothing to say about it.
    const auto again = runTool ({ "--out-dir", out.getFullPathName() + "/", folder.path ("tone500.wav") });
    EXPECT_EQ (again.exitCode, 0) << again.output;
    EXPECT_FALSE (again.output.contains ("created the folder")) << again.output;
    EXPECT_TRUE (again.output.trimEnd().endsWith ("\n1 written")) << again.output;
}

// --quiet leaves out results and notes everywhere: one render (with a note to give), a batch
// into a folder it creates, and the demo.
TEST (RenderToolBatch, QuietPrintsNothingButWarnings)
{
    ScratchFolder folder;
    writeWav (folder.file ("tone.wav"), sine (1, 0.1, rate, 440.0, 0.5f), rate);
    const std::vector<juce::StringArray> commands = {
        { folder.path ("tone.wav"), folder.path ("out.wav"), "--quiet", "--set", "feedback=0.5" },
        { "--out-dir", folder.path ("batch"), folder.path ("tone.wav"), "--quiet" },
        { "--demo", folder.path ("demo"), "--quiet" },
    };
    for (const auto& command : commands)
    {
        SCOPED_TRACE (command.joinIntoString (" "));
        const auto quiet = runTool (command);
        ASSERT_EQ (quiet.exitCode, 0) << quiet.output;
        // Debug builds of the framework (the sanitizer runs) also log assertions from inside the
        // plug-in's VST3 wrapper; those are not the tool's.
        juce::StringArray lines = juce::StringArray::fromLines (quiet.output.trimEnd());
        lines.removeEmptyStrings();
        for (const auto& line : lines)
            EXPECT_TRUE (line.startsWith ("JUCE Assertion failure")) << quiet.output;
    }
    EXPECT_TRUE (folder.file ("out.wav").existsAsFile());
    EXPECT_TRUE (folder.file ("batch/tone.wav").existsAsFile());
    EXPECT_TRUE (folder.file ("demo/rising-spiral.wav").existsAsFile());
}

//==============================================================================
struct BlockCase
{
    const char* name;
    int blockSize;
};

void PrintTo (const BlockCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenderToolBlock : public testing::TestWithParam<BlockCase>
{
};

// --block reaches the host: the plug-in is handed blocks of that size (the last one shorter),
// and the host reads the transport once for each of them. With --tail 0 and the dry mix, the
// render goes on for the second after the input that finds no echo there.
TEST_P (RenderToolBlock, ReachesTheHost)
{
    const int n = GetParam().blockSize;
    ScratchFolder folder;
    const int length = 10000;
    writeWav (folder.file ("tone.wav"), sine (1, length / rate, rate, 440.0, 0.5f), rate);

    const auto run = runTool ({ folder.path ("tone.wav"), folder.path ("out.wav"), "--block",
                                juce::String (n), "--verbose", "--tail", "0", "--set", "wetDry=0%" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const int rendered = length + (int) rate;
    const int blocks = (rendered + n - 1) / n;
    const int full = rendered / n;
    EXPECT_TRUE (run.output.contains (
        juce::String (blocks) + " blocks to the plug-in, " + juce::String (full) + " of them of " +
        juce::String (n) + " samples; the host read the transport " + juce::String (blocks) + " times"))
        << run.output;
}

INSTANTIATE_TEST_SUITE_P (Sizes, RenderToolBlock,
                          testing::Values (BlockCase{ "Odd37", 37 }, BlockCase{ "Default512", 512 },
                                           BlockCase{ "Large4096", 4096 }),
                          CaseName());
} // namespace
