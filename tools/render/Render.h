#pragma once

// Offline rendering of audio files through the YsmerKestrane bundle, loaded with the framework's
// VST3 host exactly as a DAW loads it.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace kestrane
{
// A problem the user can fix: the message is printed as one line, and the tool exits non-zero.
struct ToolError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Set from a signal handler (Ctrl-C, SIGTERM); the render loop stops at the next block and
// every partly written file is removed.
extern std::atomic<bool> stopRequested;

enum class SampleFormat
{
    int24,
    float32
};

struct Setting
{
    juce::String name;
    juce::String value;
};

struct RenderOptions
{
    juce::File bundle;
    int blockSize = 512;
    double bpm = 120.0;
    double tailSeconds = 0.0;
    std::vector<Setting> settings; // applied in order, after the state
    juce::File stateIn;
    juce::File stateOut;
    SampleFormat format = SampleFormat::int24;
    juce::File spectrogram;
    juce::String caption; // the spectrogram's title line; empty: the files and settings
    bool list = false;
    bool progressOnTerminal = true; // a live progress bar when stderr is a terminal
};

struct RenderSummary
{
    double sampleRateHz = 0.0;
    int inputChannels = 0;
    double inputSeconds = 0.0;
    double tailSeconds = 0.0; // rendered after the input ended
    bool tailStoppedEarly = false;
    double wallSeconds = 0.0;
    float peakDb = -200.0f;

    double realTimeFactor() const;
    juce::String describe (const juce::File& input, const juce::File& output, SampleFormat format) const;
};

// Writes a WAV file the way every output of the tool is written: beside the target first,
// renamed when complete. `argument` names the file in error messages.
void writeWavFile (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRateHz,
                   SampleFormat format, const std::string& argument);

// The default bundle: the installed one in ~/.vst3, otherwise the one this build produced.
juce::File defaultBundle();

// The plug-in loaded, its state restored and the settings applied; prints the parameter list
// and saves the state when the options ask for it. Without files, that is all the tool does.
void prepareWithoutRendering (const RenderOptions& options);

// Renders input into output (a WAV file, written beside the target first and renamed at the
// end), and the spectrogram if asked for. Throws ToolError.
RenderSummary renderFile (const juce::File& input, const juce::File& output, const RenderOptions& options);
} // namespace kestrane
