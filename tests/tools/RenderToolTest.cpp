// The render tool end to end: a child process rendering generated files through the built
// bundle, checked by measuring what it wrote.
#include "ToolTestSupport.h"

#include "support/ToneAnalysis.h"

#include <juce_graphics/juce_graphics.h>

#include <string_view>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace kestrane::test;

namespace
{
double levelDb (const std::vector<float>& x, double hz, double rateHz)
{
    return ToneAnalysis::LevelDb (x, hz, rateHz);
}

struct ShiftCase
{
    const char* name;
    int inputChannels;
    double sampleRateHz;
    int blockSize;
};

// Test names in CTest's list instead of the bytes of the case.
void PrintTo (const ShiftCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenderToolShift : public testing::TestWithParam<ShiftCase>
{
};

// The frequency shifter heard through the tool: 1 kHz in, 1100 Hz out on the left (upper
// sideband) and 900 Hz on the right (lower sideband), the other components 40 dB down. A mono
// file comes out as a stereo file of the same length and rate.
TEST_P (RenderToolShift, MovesA1kHzToneUpLeftAndDownRight)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    writeWav (folder.file ("tone.wav"), sine (c.inputChannels, 1.5, c.sampleRateHz, 1000.0, 0.5f),
              c.sampleRateHz);

    const auto run = runTool ({ folder.path ("tone.wav"), folder.path ("out.wav"), "--tail", "0", "--block",
                                juce::String (c.blockSize), "--set", "shift=100Hz", "--set", "wetDry=100%",
                                "--set", "feedback=0%" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = readAudio (folder.file ("out.wav"));
    ASSERT_EQ (out.samples.getNumChannels(), 2);
    EXPECT_EQ (out.sampleRateHz, c.sampleRateHz);
    EXPECT_EQ (out.samples.getNumSamples(), (int) std::lround (1.5 * c.sampleRateHz));
    EXPECT_EQ (out.bitsPerSample, 24);

    const auto left = channelSection (out, 0, 0.5, 1.5);
    const auto right = channelSection (out, 1, 0.5, 1.5);
    const double rate = c.sampleRateHz;

    // A half-scale tone through unit-gain sidebands, less the cut filters' fraction of a dB.
    EXPECT_GT (levelDb (left, 1100.0, rate), -8.0);
    EXPECT_GT (levelDb (right, 900.0, rate), -8.0);

    for (const double other : { 900.0, 1000.0 })
        EXPECT_GT (levelDb (left, 1100.0, rate) - levelDb (left, other, rate), 40.0)
            << other << " Hz on the left";
    for (const double other : { 1100.0, 1000.0 })
        EXPECT_GT (levelDb (right, 900.0, rate) - levelDb (right, other, rate), 40.0)
            << other << " Hz on the right";
}

INSTANTIATE_TEST_SUITE_P (InputsAndRates, RenderToolShift,
                          testing::Values (ShiftCase{ "MonoAt48k", 1, 48000.0, 512 },
                                           ShiftCase{ "StereoAt44k1", 2, 44100.0, 256 },
                                           ShiftCase{ "MonoAt96kSmallBlocks", 1, 96000.0, 37 }),
                          CaseName());

// Every input format the tool reads (beyond WAV, above) gives the same shifted tone and keeps
// the file's length and rate.
TEST (RenderTool, ReadsAiffFlacAndOggVorbis)
{
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const struct
    {
        juce::AudioFormat* format;
        const char* fileName;
        int bitsPerSample;
        int quality;
    } formats[] = {
        { &aiff, "tone.aiff", 24, 0 },
        { &flac, "tone.flac", 24, 0 },
        { &ogg, "tone.ogg", 16, 8 },
    };

    const double rate = 44100.0;
    for (const auto& f : formats)
    {
        SCOPED_TRACE (f.fileName);
        ScratchFolder folder;
        writeAudio (*f.format, folder.file (f.fileName), sine (2, 1.0, rate, 1000.0, 0.5f), rate,
                    f.bitsPerSample, f.quality);
        const auto input = readAudio (folder.file (f.fileName));

        const auto run = runTool ({ folder.path (f.fileName), folder.path ("out.wav"), "--tail", "0", "--set",
                                    "shift=100Hz", "--set", "wetDry=100%", "--set", "feedback=0%" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto out = readAudio (folder.file ("out.wav"));
        EXPECT_EQ (out.sampleRateHz, rate);
        EXPECT_EQ (out.samples.getNumSamples(), input.samples.getNumSamples());
        const auto left = channelSection (out, 0, 0.3, 0.9);
        EXPECT_GT (levelDb (left, 1100.0, rate) - levelDb (left, 1000.0, rate), 30.0);
    }
}

// With the mix fully dry the plug-in returns its input: a stereo file keeps its two channels
// apart, a mono file feeds both outputs, and 32-bit float output carries them bit for bit.
TEST (RenderTool, DryMixReturnsEachInputChannelExactly)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        ScratchFolder folder;
        juce::AudioBuffer<float> input (channels, 4800);
        juce::Random random (channels);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, random.nextFloat() - 0.5f);
        writeWav (folder.file ("in.wav"), input, 48000.0);

        const auto run = runTool ({ folder.path ("in.wav"), folder.path ("out.wav"), "--tail", "0", "--set",
                                    "wetDry=0%", "--format", "float32" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto out = readAudio (folder.file ("out.wav"));
        ASSERT_EQ (out.samples.getNumChannels(), 2);
        ASSERT_EQ (out.samples.getNumSamples(), input.getNumSamples());
        EXPECT_TRUE (out.floatingPoint);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (out.samples.getSample (ch, i), input.getSample (std::min (ch, channels - 1), i))
                    << "channel " << ch << ", sample " << i;
    }
}

struct EchoCase
{
    const char* name;
    std::vector<const char*> arguments;
    double delaySeconds;
};

// Test names in CTest's list instead of the bytes of the case.
void PrintTo (const EchoCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenderToolEcho : public testing::TestWithParam<EchoCase>
{
};

// The echo of a click lands at the delay set: in milliseconds, or as a note value at the tempo
// given with --bpm, which reaches the plug-in through the host's play head.
TEST_P (RenderToolEcho, LandsAtTheDelaySet)
{
    const auto& c = GetParam();
    const double rate = 48000.0;
    const double clickSeconds = 2.0; // the delay has long finished gliding to its target by then

    ScratchFolder folder;
    juce::AudioBuffer<float> input (1, (int) (3.0 * rate));
    input.clear();
    input.setSample (0, (int) (clickSeconds * rate), 0.9f);
    writeWav (folder.file ("click.wav"), input, rate);

    juce::StringArray arguments{ folder.path ("click.wav"),
                                 folder.path ("out.wav"),
                                 "--set",
                                 "wetDry=100%",
                                 "--set",
                                 "feedback=0%",
                                 "--set",
                                 "shift=0Hz" };
    for (const char* argument : c.arguments)
        arguments.add (argument);

    const auto run = runTool (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = readAudio (folder.file ("out.wav"));
    const float* left = out.samples.getReadPointer (0);
    int loudest = 0;
    for (int i = 1; i < out.samples.getNumSamples(); ++i)
        if (std::abs (left[i]) > std::abs (left[loudest]))
            loudest = i;

    EXPECT_NEAR (loudest / rate - clickSeconds, c.delaySeconds, 0.003);
}

INSTANTIATE_TEST_SUITE_P (
    FreeAndSynced, RenderToolEcho,
    testing::Values (
        EchoCase{ "Free250ms", { "--set", "delay=250ms" }, 0.25 },
        EchoCase{ "DottedEighthAt120", { "--set", "sync=1/8.", "--bpm", "120" }, 0.375 },
        EchoCase{ "QuarterAt90", { "--set", "sync=1/4", "--bpm", "90" }, 60.0 / 90.0 },
        EchoCase{ "SixteenthTripletAt140", { "--set", "sync=1/16T", "--bpm=140" }, 60.0 / 140.0 / 6.0 }),
    CaseName());

struct TailCase
{
    const char* name;
    std::vector<const char*> arguments;
    double minExtraSeconds, maxExtraSeconds;
    const char* ending; // "(ended on silence)", or the words of a fade at the limit or the input's end
};

// Test names in CTest's list instead of the bytes of the case.
void PrintTo (const TailCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenderToolTail : public testing::TestWithParam<TailCase>
{
};

// The tail, by default or with --tail, renders on after the input: an echo that dies away ends
// the file exactly one second after the last sample at or above -90 dBFS; one that keeps ringing
// fills the whole tail and fades out over its last 50 ms; --tail 0 keeps the input's length and
// fades out its last 50 ms when echoes still sound there.
TEST_P (RenderToolTail, ExtendsTheFileUntilTheEchoesHaveDied)
{
    const auto& c = GetParam();
    const double rate = 48000.0;
    ScratchFolder folder;
    writeWav (folder.file ("burst.wav"), sine (1, 0.5, rate, 440.0, 0.5f), rate);

    // Float output: the test sees the levels the tool saw.
    juce::StringArray arguments{ folder.path ("burst.wav"), folder.path ("out.wav"), "--format", "float" };
    for (const char* argument : c.arguments)
        arguments.add (argument);

    const auto run = runTool (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = readAudio (folder.file ("out.wav"));
    const int length = out.samples.getNumSamples();
    const double extraSeconds = length / rate - 0.5;
    EXPECT_GE (extraSeconds, c.minExtraSeconds - 1.0e-9);
    EXPECT_LE (extraSeconds, c.maxExtraSeconds + 1.0e-9);

    const float threshold = std::pow (10.0f, -90.0f / 20.0f);
    int lastLoud = -1;
    for (int i = 0; i < length; ++i)
        if (std::max (std::abs (out.samples.getSample (0, i)), std::abs (out.samples.getSample (1, i))) >=
            threshold)
            lastLoud = i;

    EXPECT_TRUE (run.output.contains (c.ending)) << run.output;
    if (juce::String (c.ending) == "(ended on silence)")
        EXPECT_EQ (length, lastLoud + 1 + (int) rate);
    else
    {
        // Loud up to the fade, which brings the last sample to silence.
        const auto fadeStart = channelSection (out, 0, length / rate - 0.06, length / rate - 0.05);
        EXPECT_GT (*std::max_element (fadeStart.begin(), fadeStart.end()), 0.01f);
        EXPECT_LT (std::abs (out.samples.getSample (0, length - 1)), 1.0e-6f);
        EXPECT_TRUE (run.output.contains ("its last 50 ms fade out")) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Tails, RenderToolTail,
    testing::Values (TailCase{ "ZeroKeepsTheLengthAndFadesTheEchoes",
                               { "--tail", "0", "--set", "feedback=0%", "--set", "delay=300ms" },
                               0.0,
                               0.0,
                               "(echoes faded out at its end)" },
                     // One echo 300 ms after the burst, then a second of silence: about 1.3 s.
                     TailCase{ "StopsOnSilence",
                               { "--tail", "20", "--set", "feedback=0%", "--set", "delay=300ms" },
                               1.2,
                               1.8,
                               "(ended on silence)" },
                     // Without --tail, the same rule up to 30 s: the echoes are never cut off.
                     TailCase{ "ByDefault",
                               { "--set", "feedback=60%", "--set", "delay=250ms", "--set", "shift=100Hz" },
                               1.5,
                               29.0,
                               "(ended on silence)" },
                     // A few repeats dying away through the feedback path.
                     TailCase{ "StopsAfterRepeats",
                               { "--tail", "20", "--set", "feedback=30%", "--set", "delay=50ms" },
                               1.0,
                               4.0,
                               "(ended on silence)" },
                     // Full feedback keeps the repeats going: the tail runs its whole length.
                     TailCase{ "RingsToTheEnd",
                               { "--tail", "2", "--set", "feedback=100%", "--set", "delay=100ms" },
                               2.0,
                               2.0,
                               "(faded out at the limit)" },
                     TailCase{ "RingsToTheDefaultLimit",
                               { "--set", "feedback=100%", "--set", "delay=100ms" },
                               30.0,
                               30.0,
                               "(faded out at the limit)" }),
    CaseName());

// A saved state (.vstpreset) brings the settings back in a later run; --list shows the
// plug-in's texts for them, with the defaults beside.
TEST (RenderTool, SavedStateCarriesTheSettingsToALaterRender)
{
    ScratchFolder folder;
    const auto save = runTool ({ "--set", "shift=100Hz", "--set", "wetDry=100%", "--set", "feedback=0%",
                                 "--set", "sync=1/8.", "--save-state", folder.path ("settings.vstpreset") });
    ASSERT_EQ (save.exitCode, 0) << save.output;
    ASSERT_TRUE (folder.file ("settings.vstpreset").existsAsFile());

    const auto list =
        runTool ({ "--state", folder.path ("settings.vstpreset"), "--set", "sync=Free", "--list" });
    ASSERT_EQ (list.exitCode, 0) << list.output;

    const struct
    {
        const char* name;
        const char* defaultText;
        const char* currentText;
    } expected[] = {
        { "wetDry", "50.0 %", "100.0 %" },   { "shift", "0.00 Hz", "100.00 Hz" },
        { "delay", "0.01 ms", "0.01 ms" },   { "sync", "Free", "Free" },
        { "feedback", "50.00 %", "0.00 %" }, { "lowCut", "200 Hz", "200 Hz" },
        { "highCut", "5000 Hz", "5000 Hz" }, { "stereo", "stereo", "stereo" },
    };

    auto lines = juce::StringArray::fromLines (list.output);
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        const auto line =
            std::find_if (lines.begin(), lines.end(),
                          [&] (const juce::String& l) { return l.startsWith (juce::String (e.name) + " "); });
        ASSERT_NE (line, lines.end()) << list.output;
        EXPECT_TRUE (line->contains (juce::String ("  ") + e.defaultText + "  ")) << *line;
        EXPECT_TRUE (line->trimEnd().endsWith (e.currentText)) << *line;
    }

    const double rate = 48000.0;
    writeWav (folder.file ("tone.wav"), sine (1, 1.0, rate, 1000.0, 0.5f), rate);
    const auto render = runTool ({ folder.path ("tone.wav"), folder.path ("out.wav"), "--state",
                                   folder.path ("settings.vstpreset"), "--set", "sync=Free" });
    ASSERT_EQ (render.exitCode, 0) << render.output;

    const auto out = readAudio (folder.file ("out.wav"));
    const auto left = channelSection (out, 0, 0.5, 1.0);
    EXPECT_GT (levelDb (left, 1100.0, rate) - levelDb (left, 1000.0, rate), 40.0);
}

struct ErrorCase
{
    const char* name;
    std::vector<const char*> arguments; // "@" stands for the scratch folder
    const char* message;
    int exitCode;
};

// Test names in CTest's list instead of the bytes of the case.
void PrintTo (const ErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenderToolError : public testing::TestWithParam<ErrorCase>
{
};

// A state the tool saved, with its settings document's root renamed: a well-formed VST3 preset
// whose state the plug-in would ignore without a word.
void writeGarbledState (const juce::File& file)
{
    const auto save = runTool ({ "--save-state", file.getFullPathName() });
    ASSERT_EQ (save.exitCode, 0) << save.output;
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    const auto tag = std::string_view (static_cast<const char*> (data.getData()), data.getSize())
                         .find ("MYPLUGINSETTINGS");
    ASSERT_NE (tag, std::string_view::npos);
    static_cast<char*> (data.getData())[tag] = 'X';
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}

// Bad input gets one line naming the problem and the argument, a non-zero exit, and no file:
// neither the output nor a temporary left beside it.
TEST_P (RenderToolError, ExplainsAndWritesNothing)
{
    const auto& c = GetParam();
    ScratchFolder folder;

    writeWav (folder.file ("tone.wav"), sine (1, 0.2, 48000.0, 440.0, 0.5f), 48000.0);
    writeWav (folder.file ("three.wav"), sine (3, 0.1, 48000.0, 440.0, 0.5f), 48000.0);
    folder.file ("text.wav").replaceWithText ("not audio at all\n");
    folder.file ("junk.vstpreset").replaceWithText ("<settings/>\n");
    const auto fakeLibrary = folder.file ("Fake.vst3").getChildFile ("Contents/x86_64-linux/Fake.so");
    fakeLibrary.create();
    fakeLibrary.replaceWithText ("not a shared library\n");
    folder.file ("folder.wav").createDirectory();
    folder.file ("Empty.vst3").createDirectory();
    folder.file ("empty.wav").create();
    folder.file ("empty.vstpreset").create();
    if (std::any_of (c.arguments.begin(), c.arguments.end(),
                     [] (const char* a) { return std::string_view (a) == "@/garbled.vstpreset"; }))
        writeGarbledState (folder.file ("garbled.vstpreset"));
    const auto before = folder.names();

    const auto inFolder = [&] (const char* text)
    { return juce::String (text).replace ("@", folder.directory().getFullPathName()); };

    juce::StringArray arguments;
    for (const char* argument : c.arguments)
        arguments.add (inFolder (argument));

    const auto run = runTool (arguments);

    EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
    EXPECT_TRUE (run.output.contains (inFolder (c.message))) << run.output;
    // One line of the tool's own. Debug builds of the framework (the sanitizer runs) also log
    // its assertions, some of them from inside the plug-in's VST3 wrapper; those are not ours.
    const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
    EXPECT_EQ (std::count_if (lines.begin(), lines.end(),
                              [] (const juce::String& line)
                              { return !line.startsWith ("JUCE Assertion failure"); }),
               1)
        << run.output;
    EXPECT_EQ (folder.names(), before);
}

INSTANTIATE_TEST_SUITE_P (
    Mistakes, RenderToolError,
    testing::Values (
        ErrorCase{ "MissingInput", { "@/missing.wav", "@/out.wav" }, "@/missing.wav: file not found", 1 },
        ErrorCase{ "InputIsAFolder", { "@", "@/out.wav" }, "is a folder", 1 },
        ErrorCase{ "NotAudio", { "@/text.wav", "@/out.wav" }, "not a readable audio file", 1 },
        ErrorCase{ "ThreeChannels",
                   { "@/three.wav", "@/out.wav" },
                   "@/three.wav: has 3 channels, and the plug-in takes mono or stereo: make a stereo copy of "
                   "it first, e.g. from its first two channels: sox '@/three.wav' stereo.wav remix 1 2",
                   1 },
        ErrorCase{ "BundleMissing",
                   { "@/tone.wav", "@/out.wav", "--plugin", "@/None.vst3" },
                   "bundle not found",
                   1 },
        ErrorCase{ "BundleDoesNotLoad",
                   { "@/tone.wav", "@/out.wav", "--plugin", "@/Fake.vst3" },
                   "not a loadable VST3 bundle",
                   1 },
        ErrorCase{ "UnknownParameter",
                   { "@/tone.wav", "@/out.wav", "--set", "pitch=3" },
                   "--set pitch=3: unknown parameter \"pitch\"",
                   2 },
        ErrorCase{ "UnreadableValue",
                   { "@/tone.wav", "@/out.wav", "--set", "shift=fast" },
                   "--set shift=fast: \"fast\" is not a number",
                   2 },
        ErrorCase{
            "WrongUnit", { "@/tone.wav", "@/out.wav", "--set", "shift=100ms" }, "the unit here is Hz", 2 },
        ErrorCase{ "UnknownSyncValue",
                   { "@/tone.wav", "@/out.wav", "--set", "sync=1/7" },
                   "is not a sync value",
                   2 },
        ErrorCase{
            "UnknownOutputMode", { "@/tone.wav", "@/out.wav", "--set", "stereo=wide" }, "mono or stereo", 2 },
        ErrorCase{ "OutputFolderMissing", { "@/tone.wav", "@/no/out.wav" }, "does not exist", 1 },
        ErrorCase{ "OutputIsAFolder", { "@/tone.wav", "@/folder.wav" }, "is a folder", 1 },
        ErrorCase{ "OutputNotWritable", { "@/tone.wav", "/proc/kestrane-out.wav" }, "cannot write here", 1 },
        ErrorCase{ "OutputNotAudio", { "@/tone.wav", "@/out.mp3" }, "writes WAV, AIFF or FLAC files", 2 },
        ErrorCase{ "OutputIsTheInput", { "@/tone.wav", "@/tone.wav" }, "is the input file", 2 },
        ErrorCase{ "SpectrogramNotPng",
                   { "@/tone.wav", "@/out.wav", "--spectrogram", "@/out.jpg" },
                   "writes PNG files",
                   2 },
        ErrorCase{ "EmptyInput", { "@/empty.wav", "@/out.wav" }, "@/empty.wav: the file is empty", 1 },
        ErrorCase{ "EmptyState",
                   { "@/tone.wav", "@/out.wav", "--state", "@/empty.vstpreset" },
                   "--state @/empty.vstpreset: the file is empty",
                   1 },
        ErrorCase{ "BundleIsAPlainFolder",
                   { "@/tone.wav", "@/out.wav", "--plugin", "@" },
                   "--plugin: not a VST3 bundle (a folder named NAME.vst3): @",
                   1 },
        ErrorCase{
            "BundleIsTheRoot", { "@/tone.wav", "@/out.wav", "--plugin", "/" }, "not a VST3 bundle", 1 },
        ErrorCase{ "BundleWithoutContents",
                   { "@/tone.wav", "@/out.wav", "--plugin", "@/Empty.vst3" },
                   "it holds no Contents folder",
                   1 },
        ErrorCase{ "ListWithAPlainFolder", { "--list", "--plugin", "/proc" }, "not a VST3 bundle", 1 },
        ErrorCase{ "StateMissing",
                   { "@/tone.wav", "@/out.wav", "--state", "@/none.vstpreset" },
                   "file not found",
                   1 },
        ErrorCase{ "StateGarbled",
                   { "@/tone.wav", "@/out.wav", "--state", "@/garbled.vstpreset" },
                   "--state @/garbled.vstpreset: damaged (it holds no settings of this plug-in)",
                   1 },
        ErrorCase{ "StateGarbledWhenListing",
                   { "--list", "--state", "@/garbled.vstpreset" },
                   "damaged (it holds no settings of this plug-in)",
                   1 },
        ErrorCase{ "StateNotAState",
                   { "@/tone.wav", "@/out.wav", "--state", "@/junk.vstpreset" },
                   "not a state",
                   1 },
        ErrorCase{
            "BadFormat", { "@/tone.wav", "@/out.wav", "--format", "mp3" }, "expected 16, 24 or float", 2 },
        ErrorCase{ "BadBlockSize",
                   { "@/tone.wav", "@/out.wav", "--block", "0" },
                   "--block 0: expected a number",
                   2 },
        ErrorCase{
            "BadTempo", { "@/tone.wav", "@/out.wav", "--bpm", "fast" }, "--bpm fast: expected a number", 2 },
        ErrorCase{ "MissingValue", { "@/tone.wav", "@/out.wav", "--tail" }, "--tail: needs a value", 2 },
        ErrorCase{ "UnknownOption", { "@/tone.wav", "@/out.wav", "--loud" }, "unknown option --loud", 2 },
        ErrorCase{ "NoFiles", {}, "no INPUT and OUTPUT", 2 },
        // Every mistake in what was typed exits 2, before any file is looked at.
        ErrorCase{ "UnknownParameterWithoutFiles", { "--list", "--set", "bogus=3" }, "unknown parameter", 2 },
        ErrorCase{ "NotAPercentage",
                   { "@/tone.wav", "@/out.wav", "--set", "feedback=abc" },
                   "--set feedback=abc: \"abc\" is not a number",
                   2 },
        ErrorCase{ "SyncThatIsNoNoteValue",
                   { "@/missing.wav", "@/out.wav", "--set", "sync=1/3" },
                   "--set sync=1/3: \"1/3\" is not a sync value",
                   2 },
        ErrorCase{ "AutomationValueUnreadable",
                   { "@/missing.wav", "@/out.wav", "--automate", "shift=x:1" },
                   "--automate shift=x:1: ",
                   2 },
        ErrorCase{ "AutomationOfUnknownParameter",
                   { "@/tone.wav", "@/out.wav", "--automate", "pitch=0:1" },
                   "--automate pitch=0:1: unknown parameter \"pitch\"",
                   2 },
        ErrorCase{ "AutomatedTwice",
                   { "@/tone.wav", "@/out.wav", "--automate", "shift=0:1Hz", "--automate", "shift=1:2Hz" },
                   "shift is automated twice",
                   2 },
        ErrorCase{
            "SettingWithoutName", { "@/tone.wav", "@/out.wav", "--set", "=3" }, "expected NAME=VALUE", 2 },
        ErrorCase{ "NoJobs", { "@/tone.wav", "--out-dir", "@/wet", "--jobs", "0" }, "--jobs 0: expected", 2 },
        ErrorCase{ "FractionOfAJob",
                   { "@/tone.wav", "--out-dir", "@/wet", "--jobs", "1.5" },
                   "expected a whole number",
                   2 },
        ErrorCase{ "BadOutputType",
                   { "@/tone.wav", "--out-dir", "@/wet", "--out-ext", "mp3" },
                   "expected wav, aiff or flac",
                   2 },
        // Understood, but the folder is not there to write into: 1, as for a missing output folder.
        ErrorCase{ "OutDirParentMissing",
                   { "@/tone.wav", "--out-dir", "@/no/wet" },
                   "@/no/wet: its folder @/no does not exist",
                   1 },
        ErrorCase{
            "OutDirIsAFile", { "@/tone.wav", "--out-dir", "@/tone.wav" }, "is a file, not a folder", 1 },
        ErrorCase{
            "DemoParentMissing", { "--demo", "@/no/demo" }, "@/no/demo: its folder @/no does not exist", 1 },
        ErrorCase{ "OutExtWithoutOutDir",
                   { "@/tone.wav", "@/out.wav", "--out-ext", "flac" },
                   "--out-ext flac: goes with --out-dir",
                   2 },
        ErrorCase{ "TwoInputsOneOutput",
                   { "@/tone.wav", "@/tone.flac", "--out-dir", "@", "--out-ext", "wav" },
                   "two inputs would both be written to",
                   2 },
        ErrorCase{ "SpectrogramOfABatch",
                   { "@/tone.wav", "@/three.wav", "--out-dir", "@/folder.wav", "--spectrogram", "@/x.png" },
                   "--spectrogram draws one render",
                   2 },
        ErrorCase{ "ThreeFilesWithoutOutDir",
                   { "@/tone.wav", "@/three.wav", "@/out.wav" },
                   "expected INPUT and OUTPUT, got 3 file names",
                   2 },
        ErrorCase{ "OneFileName", { "@/tone.wav" }, "expected INPUT and OUTPUT, got 1 file name (", 2 },
        ErrorCase{ "ListWithFiles", { "--list", "@/tone.wav" }, "--list takes no file names", 2 },
        ErrorCase{ "QuietAndVerbose",
                   { "@/tone.wav", "@/out.wav", "--quiet", "--verbose" },
                   "--quiet and --verbose: give one of them",
                   2 },
        ErrorCase{ "SetAndAutomated",
                   { "@/tone.wav", "@/out.wav", "--set", "shift=3Hz", "--automate", "shift=0:0Hz,1:5Hz" },
                   "shift is both set (--set) and automated",
                   2 },
        ErrorCase{ "ThreePointsAtOneTime",
                   { "@/tone.wav", "@/out.wav", "--automate", "shift=0:0Hz,1:5Hz,1:9Hz,1:2Hz" },
                   "three points at one time (1:2Hz)",
                   2 },
        ErrorCase{ "AutomationTimeFalls",
                   { "@/tone.wav", "@/out.wav", "--automate", "shift=1:0Hz,0.5:5Hz" },
                   "the times must not fall",
                   2 },
        ErrorCase{ "TailWithoutFiles", { "--list", "--tail", "3" }, "need files to render", 2 },
        ErrorCase{ "DemoWithFiles", { "--demo", "@/demo", "@/tone.wav" }, "give no INPUT or OUTPUT", 2 },
        ErrorCase{ "NegativeTail", { "@/tone.wav", "@/out.wav", "--tail", "-1" }, "--tail -1: expected", 2 },
        ErrorCase{ "BpmOutOfRange", { "@/tone.wav", "@/out.wav", "--bpm", "0" }, "--bpm 0: expected", 2 }),
    CaseName());

class RenderToolInterrupted : public testing::TestWithParam<int>
{
};

// A render stopped from outside (Ctrl-C, a killed job) leaves no file under the output's name,
// and cleans up what it had written so far.
TEST_P (RenderToolInterrupted, LeavesNoFile)
{
    const int signalNumber = GetParam();
    ScratchFolder folder;
    writeWav (folder.file ("tone.wav"), sine (1, 0.2, 8000.0, 440.0, 0.5f), 8000.0);

    // Full feedback rings for ever, so this hour-long tail is still running when stopped.
    const std::vector<std::string> command{ toolExecutable().getFullPathName().toStdString(),
                                            "--plugin",
                                            bundleUnderTest().getFullPathName().toStdString(),
                                            folder.path ("tone.wav").toStdString(),
                                            folder.path ("out.wav").toStdString(),
                                            "--tail",
                                            "3600",
                                            "--set",
                                            "feedback=100%" };
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);

    // Wait until the render is writing its temporary file, then stop it. A render that ends by
    // itself first fails the test at once.
    bool writing = false;
    int status = 0;
    for (int attempt = 0; attempt < 6000 && !writing; ++attempt)
    {
        for (const auto& name : folder.names())
            writing = writing || (name.startsWith (".out") && folder.file (name).getSize() > 0);
        if (writing)
            break;

        const pid_t ended = waitpid (pid, &status, WNOHANG);
        ASSERT_NE (ended, pid) << "the render ended by itself (exit status "
                               << (WIFEXITED (status) ? WEXITSTATUS (status) : -1)
                               << ") before it was stopped: the tail did not keep it running";
        juce::Thread::sleep (10);
    }
    kill (pid, signalNumber);

    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (writing) << "the render never started writing";
    ASSERT_TRUE (WIFEXITED (status));
    // 128 + the signal's number, the shell's convention: 143 for SIGTERM, 130 for Ctrl-C.
    EXPECT_EQ (WEXITSTATUS (status), 128 + signalNumber);
    EXPECT_EQ (folder.names(), (std::set<juce::String>{ "tone.wav" }));
}

INSTANTIATE_TEST_SUITE_P (Signals, RenderToolInterrupted, testing::Values (SIGTERM, SIGINT),
                          [] (const testing::TestParamInfo<int>& signal) {
                              return signal.param == SIGTERM ? std::string ("Term")
                                                             : std::string ("Interrupt");
                          });

// The demo needs no files: it makes its own signal and writes a WAV and a picture per setting.
TEST (RenderTool, DemoWritesEveryRenderWithItsPicture)
{
    ScratchFolder folder;
    const auto run = runTool ({ "--demo", folder.path ("demo") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto demo = folder.file ("demo");
    const auto input = readAudio (demo.getChildFile ("input.wav"));
    EXPECT_EQ (input.samples.getNumChannels(), 1);
    EXPECT_GT (input.samples.getMagnitude (0, 0, input.samples.getNumSamples()), 0.25f);

    for (const char* name : { "rising-spiral", "stereo-widening", "synced-echo" })
    {
        SCOPED_TRACE (name);
        const auto wav = demo.getChildFile (juce::String (name) + ".wav");
        const auto png = demo.getChildFile (juce::String (name) + ".png");
        EXPECT_TRUE (run.output.contains (wav.getFullPathName())) << run.output;
        EXPECT_TRUE (run.output.contains (png.getFullPathName())) << run.output;

        const auto out = readAudio (wav);
        EXPECT_EQ (out.samples.getNumChannels(), 2);
        EXPECT_GE (out.samples.getNumSamples(), input.samples.getNumSamples());
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (png).isValid());

        // Every tail decays: the render ends on its quiet second, not at its limit.
        const auto lines = juce::StringArray::fromLines (run.output);
        const auto summary = std::find_if (lines.begin(), lines.end(),
                                           [&] (const juce::String& line)
                                           { return line.contains (juce::String (name) + ".wav: "); });
        ASSERT_NE (summary, lines.end()) << run.output;
        EXPECT_TRUE (summary->contains ("(ended on silence)")) << *summary;
    }
}
} // namespace
