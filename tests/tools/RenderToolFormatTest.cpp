// The render tool's inputs from other encoders and its outputs read by other programs: MP3 and
// Opus made by Debian's lame and opusenc, W64 and CAF by libsndfile's converter, damaged and
// cut-short compressed files, and float WAV headers that sox and libsndfile take without a word.
#include "ToolTestSupport.h"

#include "support/ToneAnalysis.h"

using namespace kestrane::test;

namespace
{
constexpr double rate = 44100.0;

// Runs one of Debian's programs; "@" in an argument stands for the folder.
ToolRun runProgram (const ScratchFolder& folder, const std::vector<const char*>& command)
{
    juce::StringArray arguments;
    for (const char* argument : command)
        arguments.add (juce::String (argument).replace ("@", folder.directory().getFullPathName()));
    return runToolWithoutPlugin (arguments, false);
}

// A noisy tone, so that a compressed file of it has data to cut: 1 kHz at half scale plus a
// little noise, stereo.
juce::AudioBuffer<float> material (double seconds)
{
    auto buffer = sine (2, seconds, rate, 1000.0, 0.4f);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.addSample (ch, i, 0.05f * (random.nextFloat() - 0.5f));
    return buffer;
}

void writeSource (const ScratchFolder& folder, double seconds)
{
    juce::WavAudioFormat wav;
    writeAudio (wav, folder.file ("source.wav"), material (seconds), rate, 16);
}

struct EncodedCase
{
    const char* name;
    const char* file;
    std::vector<const char*> encode; // makes `file` from @/source.wav
    double outputRateHz;             // Opus decodes at 48 kHz whatever went in
};

void PrintTo (const EncodedCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<EncodedCase> encodedCases = {
    { "Mp3ByLame", "tone.mp3", { "lame", "--quiet", "-b", "192", "@/source.wav", "@/tone.mp3" }, rate },
    { "OpusByOpusenc", "tone.opus", { "opusenc", "--quiet", "@/source.wav", "@/tone.opus" }, 48000.0 },
    { "FlacBySndfile", "tone.flac", { "sndfile-convert", "@/source.wav", "@/tone.flac" }, rate },
    { "OggBySndfile", "tone.ogg", { "sndfile-convert", "-vorbis", "@/source.wav", "@/tone.ogg" }, rate },
    { "W64BySndfile", "tone.w64", { "sndfile-convert", "@/source.wav", "@/tone.w64" }, rate },
    { "CafBySndfile", "tone.caf", { "sndfile-convert", "@/source.wav", "@/tone.caf" }, rate },
};

class RenderToolEncodedInput : public testing::TestWithParam<EncodedCase>
{
};

// Each encoder's file renders like the WAV it was made from: the shifted tone on the left, the
// length the decoder gives back (the encoders' gapless headers trim their padding), the rate it
// decodes at. Named with another extension, it is still recognised by its content.
TEST_P (RenderToolEncodedInput, RendersLikeTheWavItWasMadeFrom)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    writeSource (folder, 1.0);
    const auto encoded = runProgram (folder, c.encode);
    ASSERT_EQ (encoded.exitCode, 0) << encoded.output;
    ASSERT_TRUE (folder.file (c.file).moveFileTo (folder.file ("misnamed.wav")));

    const auto run = runTool ({ folder.path ("misnamed.wav"), folder.path ("out.wav"), "--tail", "0", "--set",
                                "shift=100Hz", "--set", "wetDry=100%", "--set", "feedback=0%" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("warning")) << run.output;

    const auto out = readAudio (folder.file ("out.wav"));
    EXPECT_EQ (out.sampleRateHz, c.outputRateHz);
    EXPECT_EQ (out.samples.getNumSamples(), (int) std::lround (c.outputRateHz));
    const auto left = channelSection (out, 0, 0.3, 0.9);
    EXPECT_GT (ToneAnalysis::LevelDb (left, 1100.0, c.outputRateHz) -
                   ToneAnalysis::LevelDb (left, 1000.0, c.outputRateHz),
               25.0);
}

INSTANTIATE_TEST_SUITE_P (Encoders, RenderToolEncodedInput, testing::ValuesIn (encodedCases), CaseName());

struct DamageCase
{
    const char* name;
    const char* file;
    std::vector<const char*> encode;
    double keepFraction;  // of the file's bytes, from its start
    const char* message;  // the warning, after "warning: input PATH: "
    bool rendered = true; // else an error, exit 1, no output
};

void PrintTo (const DamageCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenderToolDamagedInput : public testing::TestWithParam<DamageCase>
{
};

// A compressed file cut short gets the warning a cut WAV gets, with what it really holds, and
// renders that far; one that cannot be opened or holds no audio is refused with a clear error.
// The framework's own FLAC and Ogg readers would render such a file as a whole one, padded with
// silence.
TEST_P (RenderToolDamagedInput, IsNamedAndRenderedAsFarAsItGoes)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    writeSource (folder, 2.0);
    const auto encoded = runProgram (folder, c.encode);
    ASSERT_EQ (encoded.exitCode, 0) << encoded.output;

    const auto file = folder.file (c.file);
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t) (file.getSize() * c.keepFraction)), 0);

    const auto run = runTool ({ folder.path (c.file), folder.path ("out.wav"), "--tail", "0" });
    if (!c.rendered)
    {
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("input " + file.getFullPathName() + ": " + c.message))
            << run.output;
        EXPECT_FALSE (folder.file ("out.wav").exists());
        return;
    }

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("warning: input " + file.getFullPathName() + ": " + c.message))
        << run.output;
    // The tool's own lines only: the decoder's remarks ("Warning: Xing stream size off ...") are
    // not printed beside them. (Debug builds of the framework log their assertions too.)
    for (const auto& line : juce::StringArray::fromLines (run.output.trimEnd()))
        EXPECT_TRUE (line.startsWith ("kestrane-render: ") || line.contains (" -> ") ||
                     line.startsWith ("JUCE Assertion failure"))
            << line;

    // As long as what the warning says the file holds: "the file holds 0.97 s" or "after 0.97 s".
    const auto held = run.output.fromFirstOccurrenceOf ("holds ", false, false)
                          .upToFirstOccurrenceOf (" s", false, false)
                          .getDoubleValue() +
                      run.output.fromFirstOccurrenceOf ("end, after ", false, false)
                          .upToFirstOccurrenceOf (" s", false, false)
                          .getDoubleValue();
    const auto out = readAudio (folder.file ("out.wav"));
    EXPECT_NEAR (out.samples.getNumSamples() / out.sampleRateHz, held, 0.006);
    EXPECT_GT (held, 0.3);
    EXPECT_LT (held, 1.9);
}

INSTANTIATE_TEST_SUITE_P (
    CutShort, RenderToolDamagedInput,
    testing::Values (DamageCase{ "Mp3",
                                 "tone.mp3",
                                 { "lame", "--quiet", "-b", "192", "@/source.wav", "@/tone.mp3" },
                                 0.5,
                                 "truncated: its header announces 2.00 s, the file holds" },
                     // Cut inside a frame, which libsndfile finds while opening the file.
                     DamageCase{ "Flac",
                                 "tone.flac",
                                 { "sndfile-convert", "@/source.wav", "@/tone.flac" },
                                 0.5,
                                 "damaged or cut short: it cannot be opened",
                                 false },
                     // libsndfile looks for the last page of an Opus stream when it opens it.
                     DamageCase{ "Opus",
                                 "tone.opus",
                                 { "opusenc", "--quiet", "@/source.wav", "@/tone.opus" },
                                 0.5,
                                 "damaged or cut short: it cannot be opened",
                                 false },
                     DamageCase{ "Ogg",
                                 "tone.ogg",
                                 { "sndfile-convert", "-vorbis", "@/source.wav", "@/tone.ogg" },
                                 0.5,
                                 "truncated: the stream stops without its end" },
                     DamageCase{ "OggBeforeItsAudio",
                                 "tone.ogg",
                                 { "sndfile-convert", "-vorbis", "@/source.wav", "@/tone.ogg" },
                                 0.02,
                                 "damaged or cut short",
                                 false }),
    CaseName());

// A container whose header's sizes reach past its end: libsndfile quietly counts only the frames
// there (W64 says so only in its log), so the real length is worked out here from the bytes cut:
// the warning names exactly that, and the render is that long.
TEST (RenderToolDamagedInput, CutW64IsNamedWithTheLengthItHolds)
{
    ScratchFolder folder;
    juce::WavAudioFormat wav;
    writeAudio (wav, folder.file ("source.wav"), sine (1, 1.0, rate, 440.0, 0.5f), rate, 16);
    const auto encoded = runProgram (folder, { "sndfile-convert", "@/source.wav", "@/tone.w64" });
    ASSERT_EQ (encoded.exitCode, 0) << encoded.output;

    // 16-bit mono: 2 bytes a frame; a quarter of the second's frames is kept after the header.
    const auto file = folder.file ("tone.w64");
    const auto frames = (juce::int64) rate, kept = frames / 4;
    const auto headerBytes = file.getSize() - 2 * frames;
    ASSERT_GT (headerBytes, 0);
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t) (headerBytes + 2 * kept)), 0);

    const auto run = runTool ({ folder.path ("tone.w64"), folder.path ("out.wav"), "--tail", "0" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("warning: input " + file.getFullPathName() +
                                      ": truncated: its header announces more than the file holds, 0.25 s"))
        << run.output;
    EXPECT_EQ (readAudio (folder.file ("out.wav")).samples.getNumSamples(), kept);
}

// 32-bit float WAV output, mono and stereo: soxi and sndfile-info read it without a warning, and
// every reader agrees on its length.
TEST (RenderToolFloatWav, IsReadWithoutAWarningBySoxAndLibsndfile)
{
    ScratchFolder folder;
    juce::WavAudioFormat wav;
    writeAudio (wav, folder.file ("in.wav"), sine (1, 0.25, rate, 440.0, 0.5f), rate, 16);

    const auto run = runTool ({ folder.path ("in.wav"), folder.path ("out.wav"), "--format", "float" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const int frames = readAudio (folder.file ("out.wav")).samples.getNumSamples();
    ASSERT_GT (frames, 0);

    const auto soxi = runProgram (folder, { "soxi", "@/out.wav" });
    EXPECT_EQ (soxi.exitCode, 0) << soxi.output;
    EXPECT_FALSE (soxi.output.containsIgnoreCase ("warn")) << soxi.output;
    EXPECT_TRUE (soxi.output.contains (juce::String (frames) + " samples")) << soxi.output;
    EXPECT_TRUE (soxi.output.contains ("32-bit Floating Point PCM")) << soxi.output;

    const auto info = runProgram (folder, { "sndfile-info", "@/out.wav" });
    EXPECT_EQ (info.exitCode, 0) << info.output;
    EXPECT_FALSE (info.output.containsIgnoreCase ("warn")) << info.output;
    EXPECT_FALSE (info.output.containsIgnoreCase ("error")) << info.output;
    EXPECT_TRUE (info.output.contains ("Frames      : " + juce::String (frames))) << info.output;
    EXPECT_TRUE (info.output.contains ("frames  : " + juce::String (frames))) << info.output; // fact chunk

    const auto stat = runProgram (folder, { "sox", "@/out.wav", "-n", "stat" });
    EXPECT_EQ (stat.exitCode, 0) << stat.output;
    EXPECT_FALSE (stat.output.containsIgnoreCase ("warn")) << stat.output;
}
// The float header's chunks as the RIFF layout has them, read here byte by byte rather than by
// any audio library: a format chunk of 18 bytes (IEEE float, extension size 0), then a fact
// chunk whose sample count is the data chunk's frames, the data chunk last and whole.
TEST (RenderToolFloatWav, HeaderChunksAreLaidOutAsRiffAsksForFloatData)
{
    ScratchFolder folder;
    writeWav (folder.file ("in.wav"), sine (1, 0.3, rate, 440.0, 0.5f), rate);
    const auto run =
        runTool ({ folder.path ("in.wav"), folder.path ("out.wav"), "--format", "float", "--tail", "0" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock bytes;
    ASSERT_TRUE (folder.file ("out.wav").loadFileAsData (bytes));
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    const auto size = bytes.getSize();
    const auto u16 = [&] (size_t at) { return (unsigned) (data[at] | data[at + 1] << 8); };
    const auto u32 = [&] (size_t at) { return u16 (at) | u16 (at + 2) << 16; };
    const auto tag = [&] (size_t at) { return std::string (reinterpret_cast<const char*> (data + at), 4); };

    ASSERT_GE (size, 12u);
    EXPECT_EQ (tag (0), "RIFF");
    EXPECT_EQ (u32 (4), size - 8);
    EXPECT_EQ (tag (8), "WAVE");

    std::vector<std::string> order;
    unsigned formatSize = 0, formatTag = 0, extensionSize = 99, blockAlign = 0, factFrames = 0, dataBytes = 0;
    for (size_t at = 12; at + 8 <= size;)
    {
        const auto name = tag (at);
        const auto length = u32 (at + 4);
        order.push_back (name);
        if (name == "fmt ")
        {
            formatSize = length;
            formatTag = u16 (at + 8);
            blockAlign = u16 (at + 20);
            if (length >= 18)
                extensionSize = u16 (at + 24);
        }
        else if (name == "fact")
            factFrames = u32 (at + 8);
        else if (name == "data")
        {
            dataBytes = length;
            EXPECT_EQ (at + 8 + length, size) << "the data chunk is the last, and whole";
        }
        at += 8 + length + (length & 1);
    }

    EXPECT_EQ (order, (std::vector<std::string>{ "JUNK", "fmt ", "fact", "data" }));
    EXPECT_EQ (formatSize, 18u);
    EXPECT_EQ (formatTag, 3u); // IEEE float
    EXPECT_EQ (extensionSize, 0u);
    EXPECT_EQ (blockAlign, 8u); // two channels of 4 bytes
    EXPECT_EQ (dataBytes, 8u * (unsigned) std::lround (0.3 * rate));
    EXPECT_EQ (factFrames, dataBytes / blockAlign);
}

} // namespace
