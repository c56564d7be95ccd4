#pragma once

// Running the render tool as a user does: a child process with arguments, files in a scratch
// folder, the built bundle passed with --plugin.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

#include <cmath>
#include <ostream>
#include <set>

namespace kestrane::test
{
// Test names in CTest's list from the cases' own names.
struct CaseName
{
    template <typename Case>
    std::string operator() (const testing::TestParamInfo<Case>& parameter) const
    {
        return parameter.param.name;
    }
};

inline juce::File toolExecutable()
{
    return juce::File (KESTRANE_RENDER_TOOL);
}

// The bundle this build produced, unless YSMER_TEST_BUNDLE names another (an installed copy).
inline juce::File bundleUnderTest()
{
    const auto overridePath = juce::SystemStats::getEnvironmentVariable ("YSMER_TEST_BUNDLE", {});
    return juce::File (overridePath.isNotEmpty() ? overridePath : juce::String (YSMER_VST3_BUNDLE));
}

struct ToolRun
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

// `arguments` follow the tool's path; with prependTool false they are the whole command.
inline ToolRun runToolWithoutPlugin (const juce::StringArray& arguments, bool prependTool = true)
{
    juce::StringArray command;
    if (prependTool)
        command.add (toolExecutable().getFullPathName());
    command.addArray (arguments);

    ToolRun run;
    juce::ChildProcess child;
    if (!child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = "could not start " + command.joinIntoString (" ");
        return run;
    }

    run.output = child.readAllProcessOutput();
    if (child.waitForProcessToFinish (300000))
        run.exitCode = (int) child.getExitCode();
    return run;
}

inline ToolRun runTool (juce::StringArray arguments)
{
    arguments.insert (0, "--plugin");
    arguments.insert (1, bundleUnderTest().getFullPathName());
    return runToolWithoutPlugin (arguments);
}

// A fresh folder for one test's files, removed afterwards.
class ScratchFolder
{
public:
    // Named by process and a random number: CTest runs the test processes side by side.
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("kestrane-render-test-" + juce::String ((int) getpid()) + "-" +
                                     juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }
    const juce::File& directory() const { return folder; }

    // Every name in the folder, hidden ones included: a temporary file left behind shows up.
    std::set<juce::String> names() const
    {
        std::set<juce::String> result;
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            result.insert (entry.getFileName());
        return result;
    }

private:
    juce::File folder;
};

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRateHz = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
};

inline void writeAudio (juce::AudioFormat& format, const juce::File& file,
                        const juce::AudioBuffer<float>& samples, double sampleRateHz, int bitsPerSample,
                        int quality = 0)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk()) << file.getFullPathName();

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), sampleRateHz, (unsigned int) samples.getNumChannels(), bitsPerSample, {}, quality));
    ASSERT_NE (writer, nullptr) << format.getFormatName();
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

// Written as 32-bit float, so that what a test puts in is exactly what the tool reads.
inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRateHz)
{
    juce::WavAudioFormat wav;
    writeAudio (wav, file, samples, sampleRateHz, 32);
}

inline Audio readAudio (const juce::File& file)
{
    Audio audio;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    EXPECT_NE (reader, nullptr) << file.getFullPathName();
    if (reader == nullptr)
        return audio;

    audio.sampleRateHz = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.floatingPoint = reader->usesFloatingPointData;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

inline juce::AudioBuffer<float> sine (int numChannels, double seconds, double sampleRateHz,
                                      double frequencyHz, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, (int) std::lround (seconds * sampleRateHz));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto value = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi *
                                                          frequencyHz * i / sampleRateHz));
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, value);
    }
    return buffer;
}

inline std::vector<float> channelSection (const Audio& audio, int channel, double fromSeconds,
                                          double toSeconds)
{
    const int from = (int) std::lround (fromSeconds * audio.sampleRateHz);
    const int to =
        std::min (audio.samples.getNumSamples(), (int) std::lround (toSeconds * audio.sampleRateHz));
    const float* data = audio.samples.getReadPointer (channel);
    return std::vector<float> (data + from, data + std::max (from, to));
}
} // namespace kestrane::test
