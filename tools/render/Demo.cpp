#include "Demo.h"

#include <cmath>

namespace kestrane
{
namespace
{
constexpr double pi = 3.14159265358979323846;

struct DemoPreset
{
    const char* name;
    const char* title;
    double bpm;
    std::vector<Setting> settings;
};

// Chosen to be heard and seen: each repeat of the spiral climbs by the shift and grows quieter
// by the loop gain; the widening sends the left output up and the right down, far enough apart
// for the low notes to show it; the echo sits on the beat and steps down. Every tail decays to
// silence (-90 dBFS) well within the default limit, where the render ends it.
std::vector<DemoPreset> demoPresets()
{
    return {
        { "rising-spiral",
          "Rising spiral: every 150 ms repeat 60 Hz higher and quieter",
          120.0,
          { { "shift", "60Hz" },
            { "delay", "150ms" },
            { "feedback", "50%" },
            { "wetDry", "55%" },
            { "lowCut", "120Hz" },
            { "highCut", "9000Hz" },
            { "stereo", "mono" } } },
        { "stereo-widening",
          "Stereo widening: the left output 40 Hz up, the right 40 Hz down",
          120.0,
          { { "shift", "40Hz" },
            { "delay", "12ms" },
            { "feedback", "0%" },
            { "wetDry", "50%" },
            { "lowCut", "60Hz" },
            { "highCut", "15000Hz" },
            { "stereo", "stereo" } } },
        { "synced-echo",
          "Dotted-eighth echo at 120 BPM: every 375 ms repeat 20 Hz lower",
          120.0,
          { { "sync", "1/8." },
            { "shift", "-20Hz" },
            { "feedback", "40%" },
            { "wetDry", "45%" },
            { "lowCut", "150Hz" },
            { "highCut", "7000Hz" },
            { "stereo", "stereo" } } },
    };
}

// A plucked string: decaying, slightly stretched harmonics, the upper ones dying first.
void addPluck (float* out, int length, double sampleRateHz, double startSeconds, double frequencyHz,
               double gain)
{
    const int start = (int) std::lround (startSeconds * sampleRateHz);
    const int duration = std::min (length - start, (int) std::lround (1.6 * sampleRateHz));
    // Raised-cosine edges: a 5 ms onset for the pluck, and a 0.3 s release so that cutting the
    // note off does not click.
    const int attackSamples = (int) std::lround (0.005 * sampleRateHz);
    const int releaseSamples = (int) std::lround (0.3 * sampleRateHz);

    for (int harmonic = 1; harmonic <= 10; ++harmonic)
    {
        const double h = harmonic;
        const double partialHz = h * frequencyHz * std::sqrt (1.0 + 0.0004 * h * h);
        if (partialHz >= 0.45 * sampleRateHz)
            break;

        const double amplitude = gain / std::pow (h, 1.3);
        const double decaySeconds = 0.9 / (1.0 + 0.6 * (h - 1.0));

        for (int i = 0; i < duration; ++i)
        {
            const double t = i / sampleRateHz;
            const int untilEnd = duration - i;
            const double edge = i < attackSamples ? 0.5 - 0.5 * std::cos (pi * i / attackSamples)
                                : untilEnd < releaseSamples
                                    ? 0.5 - 0.5 * std::cos (pi * untilEnd / releaseSamples)
                                    : 1.0;
            out[start + i] += (float) (amplitude * edge * std::exp (-t / decaySeconds) *
                                       std::sin (2.0 * pi * partialHz * t));
        }
    }
}

// A click: a few milliseconds of decaying noise from a fixed seed, the same on every run.
void addClick (float* out, int length, double sampleRateHz, double startSeconds, double gain,
               juce::uint32& seed)
{
    const int start = (int) std::lround (startSeconds * sampleRateHz);
    const int duration = std::min (length - start, (int) std::lround (0.006 * sampleRateHz));

    for (int i = 0; i < duration; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double) (seed >> 8) / (double) (1u << 24) * 2.0 - 1.0;
        out[start + i] += (float) (gain * noise * std::exp (-(i / sampleRateHz) / 0.0007));
    }
}
} // namespace

juce::AudioBuffer<float> synthesiseDemoSignal (double sampleRateHz)
{
    const int length = (int) std::lround (4.0 * sampleRateHz);
    juce::AudioBuffer<float> signal (1, length);
    signal.clear();
    float* out = signal.getWritePointer (0);

    // Eighth notes at 120 BPM: up an A minor arpeggio and back down, then a high held note.
    const int notes[] = { 57, 60, 64, 67, 69, 72, 69, 67, 64, 62, 60, 76 };
    for (int i = 0; i < (int) std::size (notes); ++i)
    {
        const double hz = 440.0 * std::pow (2.0, (notes[i] - 69) / 12.0);
        addPluck (out, length, sampleRateHz, 0.25 * i, hz, i == 11 ? 0.9 : 0.6);
    }

    juce::uint32 seed = 20160607u;
    for (const double t : { 0.125, 0.625, 1.125, 1.625, 2.125, 2.375 })
        addClick (out, length, sampleRateHz, t, 0.5, seed);

    // The last note fades out over the final 0.4 s instead of stopping dead.
    const int fadeSamples = (int) std::lround (0.4 * sampleRateHz);
    signal.applyGainRamp (0, length - fadeSamples, fadeSamples, 1.0f, 0.0f);

    const float peak = signal.getMagnitude (0, 0, length);
    if (peak > 0.0f)
        signal.applyGain (0.5f / peak);
    return signal;
}

void runDemo (const juce::File& folder, const RenderOptions& base)
{
    prepareOutputFolder (folder, "--demo");

    const double sampleRateHz = 48000.0;
    const auto input = folder.getChildFile ("input.wav");
    writeAudioFile (input, synthesiseDemoSignal (sampleRateHz), sampleRateHz, SampleFormat::int24, "--demo");

    console::result ("Demo: rendering a 4 s test signal (plucks and clicks) with " +
                     juce::String ((int) demoPresets().size()) + " settings through " +
                     base.bundle.getFullPathName());

    juce::StringArray written{ "input.wav" };

    for (const auto& preset : demoPresets())
    {
        auto options = base;
        options.settings = preset.settings;
        options.bpm = preset.bpm;
        options.spectrogram = folder.getChildFile (juce::String (preset.name) + ".png");

        juce::StringArray settings;
        for (const auto& setting : preset.settings)
            settings.add (setting.name + "=" + setting.value);
        options.caption = juce::String (preset.title) + "   (" + settings.joinIntoString ("  ") + ")";

        const auto output = folder.getChildFile (juce::String (preset.name) + ".wav");
        const auto summary = renderFile (input, output, options);

        console::result ("  " + summary.describe (input, output, options.format));
        written.add (output.getFileName());
        written.add (options.spectrogram.getFileName());
    }

    console::result ("Demo files in " + folder.getFullPathName() + ":");
    for (const auto& name : written)
        console::result ("  " + folder.getChildFile (name).getFullPathName());
}
} // namespace kestrane
