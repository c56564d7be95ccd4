#pragma once

// The three test signals every factory preset is heard on, a preset rendered through the engine,
// and the measurements that say whether it sounds like its description: peak, decay, shift per
// repeat, repeat time, and a coarse picture of the sound for telling presets apart. Free of the
// framework, so the measurements run at the engine's speed.

#include "YPlug_KestranePresets.h"
#include "support/ToneAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace PresetSound
{
constexpr double rateHz = 48000.0;

// Parameter records to map the table's values with (any engine's: ranges and warps are fixed).
inline const YPlug_Kestrane& Records()
{
    static const auto records = []
    {
        auto engine = std::make_unique<YPlug_Kestrane>();
        engine->SetDefaults();
        return engine;
    }();
    return *records;
}

inline size_t Samples (double seconds)
{
    return static_cast<size_t> (seconds * rateHz + 0.5);
}

// A small repeatable generator of uniform values in [-1, 1).
struct Lcg
{
    uint64_t state = 0x2545f4914f6cdd1dull;
    double Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double> (state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

inline void NormalisePeak (std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    if (peak > 0.0f)
        for (float& v : x)
            v /= peak;
}

// Noise with speech's long-term spectrum (falling off above a few hundred hertz, little below
// 100 Hz) in syllables of about 4 per second with pauses between phrases, peaking at 1.
inline std::vector<float> SpeechLikeNoise (double seconds)
{
    std::vector<float> x (Samples (seconds));
    Lcg random;
    const double lowPass = std::exp (-2.0 * ToneAnalysis::pi * 700.0 / rateHz);
    const double highPass = std::exp (-2.0 * ToneAnalysis::pi * 120.0 / rateHz);
    double low = 0.0, slow = 0.0, previous = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double white = random.Next();
        low = (1.0 - lowPass) * white + lowPass * low;                  // -6 dB per octave above 700 Hz
        slow = (1.0 - highPass) * low + highPass * slow;                // what lies below 120 Hz
        const double shaped = (low - slow) + 0.15 * (white - previous); // a little presence
        previous = white;
        const double t = static_cast<double> (i) / rateHz;
        const double syllable = 0.5 - 0.5 * std::cos (2.0 * ToneAnalysis::pi * 4.0 * t);
        const bool phrasePause = std::fmod (t, 1.0) > 0.75;
        x[i] = static_cast<float> (phrasePause ? 0.0 : shaped * syllable * syllable);
    }
    NormalisePeak (x);
    return x;
}

// Single-sample clicks at full scale, `spacing` seconds apart, starting at the first sample.
inline std::vector<float> ClickTrain (double seconds, double spacing)
{
    std::vector<float> x (Samples (seconds), 0.0f);
    for (size_t i = 0; i < x.size(); i += Samples (spacing))
        x[i] = 1.0f;
    return x;
}

// A full-scale sine, faded in and out over 5 ms so its ends do not click.
inline std::vector<float> SustainedTone (double seconds, double freqHz)
{
    auto x = ToneAnalysis::Cosine (Samples (seconds), freqHz, rateHz);
    const size_t fade = Samples (0.005);
    for (size_t i = 0; i < fade && i < x.size(); ++i)
    {
        const float g = static_cast<float> (i) / static_cast<float> (fade);
        x[i] *= g;
        x[x.size() - 1 - i] *= g;
    }
    return x;
}

struct Render
{
    std::vector<float> left, right;
    size_t inputLength = 0;
};

// The preset (with the given normalised values) through a fresh engine at 48 kHz and 120 BPM,
// started settled as the render tool starts (the delay glided to its target on silence, then
// the memory cleared), fed `input` on both channels and then `tailSeconds` of silence.
inline Render RenderThrough (const std::array<float, YPlug_Kestrane::numParameters>& normalised,
                             const std::vector<float>& input, double tailSeconds)
{
    auto engine = std::make_unique<YPlug_Kestrane>();
    engine->SetDefaults();
    engine->noise.Seed (7);
    for (int i = 0; i < YPlug_Kestrane::numParameters; ++i)
        engine->SetParameter (i, normalised[(size_t) i]);
    engine->UpdateCutFilters();

    constexpr int block = 4096;
    std::vector<float> silence (block, 0.0f), l (block), r (block);
    for (int done = 0; done < 200000; done += block) // 1 s delays settle within 140000 samples
        engine->Process (silence.data(), silence.data(), l.data(), r.data(), block);
    engine->Reset();

    Render out;
    out.inputLength = input.size();
    std::vector<float> in (input);
    in.resize (input.size() + Samples (tailSeconds), 0.0f);
    out.left.resize (in.size());
    out.right.resize (in.size());
    for (size_t start = 0; start < in.size(); start += block)
    {
        const int n = static_cast<int> (std::min<size_t> (block, in.size() - start));
        engine->Process (in.data() + start, in.data() + start, out.left.data() + start,
                         out.right.data() + start, n);
    }
    return out;
}

inline float Peak (const Render& render)
{
    float peak = 0.0f;
    for (size_t i = 0; i < render.left.size(); ++i)
        peak = std::max ({ peak, std::abs (render.left[i]), std::abs (render.right[i]) });
    return peak;
}

inline double Db (double x)
{
    return 20.0 * std::log10 (std::max (x, 1e-12));
}

// Seconds after the input's end until the output stays below `levelDb` (dBFS, both channels),
// or a negative number if it is still above at the end of the render.
inline double SecondsUntilQuiet (const Render& render, double levelDb)
{
    const float threshold = static_cast<float> (std::pow (10.0, levelDb / 20.0));
    size_t last = 0;
    for (size_t i = 0; i < render.left.size(); ++i)
        if (std::abs (render.left[i]) >= threshold || std::abs (render.right[i]) >= threshold)
            last = i + 1;
    if (last >= render.left.size() - Samples (0.5))
        return -1.0;
    return std::max (0.0, static_cast<double> (last) - static_cast<double> (render.inputLength)) / rateHz;
}

// The frequency near `expectedHz` where `x` is loudest, within `halfWidthHz`: searched on a
// 0.2 Hz grid (finer than the window's main lobe), then on finer grids around the best point
// down to 0.01 Hz, over the whole of `x` (a long window, so neighbours a few hertz apart stay
// apart).
inline double LoudestNear (const std::vector<float>& x, double expectedHz, double halfWidthHz)
{
    double centre = expectedHz, step = 0.2, span = halfWidthHz;
    while (true)
    {
        double best = centre, bestLevel = -1.0;
        for (double f = centre - span; f <= centre + span + 1e-9; f += step)
        {
            const double level = std::abs (ToneAnalysis::ToneAt (x, f, rateHz));
            if (level > bestLevel)
            {
                bestLevel = level;
                best = f;
            }
        }
        centre = best;
        if (step <= 0.01)
            return centre;
        span = step;
        step /= 10.0;
    }
}

// The envelope of both outputs (the larger magnitude) held over 0.25 ms, so that a repeat's
// click, spread a little by the shifter's all-pass chains, reads as one peak.
inline std::vector<float> Envelope (const Render& render)
{
    const size_t hold = Samples (0.00025);
    std::vector<float> e (render.left.size(), 0.0f);
    for (size_t i = 0; i < e.size(); ++i)
    {
        const float v = std::max (std::abs (render.left[i]), std::abs (render.right[i]));
        for (size_t j = i; j < std::min (e.size(), i + hold); ++j)
            e[j] = std::max (e[j], v);
    }
    return e;
}

struct Repeats
{
    double firstSeconds = 0.0;     // where the first repeat of a click peaks
    double decayDbPerRepeat = 0.0; // the second repeat's peak against the first's
};

// The first two repeats of a click at sample 0 in a wet-only render.
inline Repeats MeasureRepeats (const Render& render)
{
    const auto e = Envelope (render);
    const size_t from = Samples (0.0002); // past the click itself
    const auto first = std::max_element (e.begin() + (long) from, e.end());
    Repeats r;
    const size_t at = (size_t) (first - e.begin());
    r.firstSeconds = static_cast<double> (at) / rateHz;
    const size_t lo = at + at / 2, hi = std::min (e.size(), at * 2 + at / 2);
    if (lo < hi)
    {
        const float second = *std::max_element (e.begin() + (long) lo, e.begin() + (long) hi);
        r.decayDbPerRepeat = Db (second) - Db (*first);
    }
    return r;
}

// A coarse picture of a render: the level in dB (floored at -90) of 24 frequencies from 100 Hz
// to 12 kHz in frames of 2048 samples, both channels. Two presets that sound alike give nearly
// the same picture.
inline std::vector<double> Picture (const Render& render)
{
    constexpr size_t frame = 2048;
    std::vector<double> picture;
    for (const auto* channel : { &render.left, &render.right })
        for (size_t start = 0; start + frame <= channel->size(); start += frame)
            for (int k = 0; k < 24; ++k)
            {
                const double f = 100.0 * std::pow (120.0, k / 23.0);
                const double level =
                    std::abs (ToneAnalysis::ToneAt (channel->data() + start, frame, f, rateHz));
                picture.push_back (std::max (-90.0, Db (level)));
            }
    return picture;
}

// Root mean square of the difference of two pictures in dB.
inline double PictureDistanceDb (const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min (a.size(), b.size());
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return n > 0 ? std::sqrt (sum / static_cast<double> (n)) : 0.0;
}
} // namespace PresetSound
