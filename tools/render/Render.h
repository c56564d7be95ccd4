#pragma once

// Offline rendering of audio files through the YsmerKestrane bundle, loaded with the framework's
// VST3 host exactly as a DAW loads it.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Console.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kestrane
{
namespace pipeline
{
class NoiseFloorCache;
}

// A problem the user can fix: the message is printed as one line, and the tool exits non-zero.
struct ToolError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A mistake in what was typed (an unknown parameter, a value that does not read): found before
// any file is touched, and the tool exits with status 2.
struct CommandLineError : ToolError
{
    using ToolError::ToolError;
};

// Set from a signal handler (Ctrl-C, SIGTERM, SIGHUP) to the signal's number; the render loops
// stop at the next block and every partly written file is removed.
extern std::atomic<int> stopSignal;

enum class SampleFormat
{
    int16,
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
    juce::File descriptionCache; // where the bundle's description is kept between runs; none: not kept
    int blockSize = 512;
    double bpm = 120.0;
    double tailSeconds = 30.0;       // the limit of the tail; 0: the input's length, faded if still sounding
    std::vector<Setting> settings;   // applied in order, after the state
    std::vector<Setting> automation; // NAME and its TIME:VALUE list, applied over the settings
    juce::File stateIn;
    juce::String preset; // --preset: a factory preset's name or a .vstpreset file, applied after the state
    juce::File stateOut;
    SampleFormat format = SampleFormat::int24;
    juce::File spectrogram;
    juce::String caption; // the spectrogram's title line; empty: the files and settings
    bool list = false;
    bool force = false;             // replace a read-only output
    bool verbose = false;           // how the render was cut into blocks, how long the delay settled
    bool progressOnTerminal = true; // a live progress line when stderr is a terminal
    // The setting's noise as measured for the files of a batch, which share these options; none:
    // measured for each file.
    std::shared_ptr<pipeline::NoiseFloorCache> noiseFloors;
};

struct RenderSummary
{
    double sampleRateHz = 0.0;
    int inputChannels = 0;
    double inputSeconds = 0.0;
    double tailSeconds = 0.0; // rendered after the input ended
    bool tailStoppedEarly = false;
    bool tailEndedOnNoise = false; // on a second of the setting's own noise, not on silence
    bool tailFaded = false;        // the tail reached its limit while audible and was faded out
    double wallSeconds = 0.0;
    float peakDb = -200.0f;
    juce::String plugin; // "YsmerKestrane 1.2.8 (/path/YsmerKestrane.vst3)"

    double realTimeFactor() const;
    juce::String describe (const juce::File& input, const juce::File& output, SampleFormat format) const;
};

// Writes a file the way every output of the tool is written: beside the target first, renamed
// when complete; the format follows the extension (.wav, .aif/.aiff, .flac). `argument` names
// the file in error messages.
void writeAudioFile (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRateHz,
                     SampleFormat format, const std::string& argument);

// The default bundle: the installed one in ~/.vst3, otherwise the one this build produced.
juce::File defaultBundle();

// Where the tool keeps the bundle's description between runs, so that a run need not make a
// whole plug-in instance only to read it: $XDG_CACHE_HOME/kestrane-render, by default
// ~/.cache/kestrane-render.
juce::File descriptionCacheFolder();

// A warning line when `bundle` is the installed one and this build tree holds a newer build;
// empty otherwise.
std::string olderInstallWarning (const juce::File& bundle);

// Reads every --set and --automate against the plug-in's parameter records, without loading it;
// throws CommandLineError for the first that does not read.
void checkSettings (const RenderOptions& options);

// Makes sure `folder` exists to write into: a missing folder whose parent exists is created
// (and a note says so), anything else is a ToolError naming `argument` (the command line was
// understood; the folder is not there to write into).
void prepareOutputFolder (const juce::File& folder, const std::string& argument);

// The plug-in loaded, its state restored and the settings applied; prints the parameter list
// and saves the state when the options ask for it. Without files, that is all the tool does.
void prepareWithoutRendering (const RenderOptions& options);

// Renders input into output (written beside the target first and renamed at the end), and the
// spectrogram if asked for. Throws ToolError. Runs on any thread: the plug-in is made, set up and
// destroyed on the message thread (which must be dispatching messages when this is called from
// another thread) and runs its blocks on the calling thread, the render's audio thread.
// `progress`, when given, is set to the fraction rendered.
RenderSummary renderFile (const juce::File& input, const juce::File& output, const RenderOptions& options,
                          std::atomic<double>* progress = nullptr);

struct RenderJob
{
    juce::File input;
    juce::File output;
};

// Renders the jobs file by file on `workers` threads, each with its own plug-in instance and
// its own audio thread, while the calling (message) thread serves the instances. Prints each
// file's summary or error as it finishes and a combined progress line on a terminal; with
// `countLine` (a batch), ends with how many were written and how many failed ("2 written, 1
// failed"). Returns the exit status: 0 when every file was written, 1 when any failed (the others
// are still written).
int renderJobs (const std::vector<RenderJob>& jobs, const RenderOptions& options, int workers,
                bool countLine = false);
} // namespace kestrane
