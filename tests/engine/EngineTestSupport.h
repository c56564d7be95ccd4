#pragma once

#include "YPlug_Kestrane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace EngineTest
{
// The shortest decimal text that reads back as exactly this float, for test case names:
// 0.5 and 0.5000001 are different cases and must not print alike.
inline std::string Shortest (float value)
{
    std::string text;
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::ostringstream os;
        os.precision (digits);
        os << value;
        text = os.str();
        if (std::strtof (text.c_str(), nullptr) == value)
            break;
    }
    return text;
}

// An engine as the processor leaves it after construction: defaults applied, at 48000 Hz and
// 120 BPM, with a fixed noise seed so that two engines made alike run alike.
inline std::unique_ptr<YPlug_Kestrane> MakeEngine (uint64_t seed = 1)
{
    auto engine = std::make_unique<YPlug_Kestrane>();
    engine->SetDefaults();
    engine->noise.Seed (seed);
    return engine;
}

// Lets the delay smoother arrive at its target (it starts at 0 samples and has a time constant
// of 10000 samples) by running silence.
inline void Settle (YPlug_Kestrane& engine, int numSamples = 250000)
{
    const std::vector<float> silence (4096, 0.0f);
    std::vector<float> l (4096), r (4096);
    for (int done = 0; done < numSamples; done += 4096)
        engine.Process (silence.data(), silence.data(), l.data(), r.data(), 4096);
}

struct Stereo
{
    std::vector<float> left, right;
};

// Runs a whole signal through the engine in blocks of blockSize, out of place: through the
// build of the block loop chosen at load time, or through `variant`.
inline Stereo RunBlocks (YPlug_Kestrane& engine, const std::vector<float>& inL, const std::vector<float>& inR,
                         int blockSize = 512,
                         std::optional<YPlug_Kestrane::LoopVariant> variant = std::nullopt)
{
    Stereo out{ std::vector<float> (inL.size()), std::vector<float> (inL.size()) };
    const int total = static_cast<int> (inL.size());
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        if (variant.has_value())
            engine.ProcessWith (*variant, inL.data() + start, inR.data() + start, out.left.data() + start,
                                out.right.data() + start, n);
        else
            engine.Process (inL.data() + start, inR.data() + start, out.left.data() + start,
                            out.right.data() + start, n);
    }
    return out;
}

// The per-sample step exactly as the product defines it, one operation after the other on the
// engine's own members, with the fed-back sample's saturation given: the step-by-step float
// order the engine computed in before its sub-sample path was regrouped, whose distance to the
// double-precision model (Model, below) is the bar the block loop is held to.
//
// `written` sees the value written into the delay line (input, fed-back sample and noise) and
// returns what is written instead; by default it is written as it is.
struct WriteAsIs
{
    float operator() (float x) const { return x; }
};

template <typename Saturate, typename Written = WriteAsIs>
void PlainStep (YPlug_Kestrane& e, float inL, float inR, float& outL, float& outR, Saturate&& saturate,
                Written&& written = {})
{
    e.UpdateCutFilters();
    float m = (inL + inR) * 0.5f;
    if (!std::isfinite (m))
        m = 0.0f;
    float x = m + e.feedbackSample * e.feedbackGain.load();
    x = x + (static_cast<float> (e.noise.Next()) * 4.656612873e-10f - 0.5f) * 3.1622778e-5f;
    const float d = e.delaySmoother.Step (e.delayTarget.load());
    e.delayLine.Write (written (x));
    float y = e.delayLine.Read (d);
    y = e.lowCutSection.Step (y);
    y = e.highCutSection.Step (y);
    const float a = e.chainA[2].Step (e.chainA[1].Step (e.chainA[0].Step (y)));
    const float b = e.chainB[2].Step (e.chainB[1].Step (e.chainB[0].Step (y)));
    float sine = 0.0f, cosine = 0.0f;
    e.QuadratureAt (e.phase, sine, cosine);
    e.phase += static_cast<uint32_t> (e.phaseIncrement.load());
    const float upper = b * sine + a * cosine;
    const float lower = a * cosine - b * sine;
    e.feedbackSample = saturate (upper);
    const float wet = e.wetMix.load();
    outL = wet * upper + inL * (1.0f - wet);
    outR = wet * (upper * e.upperWeight.load() + lower * e.lowerWeight.load()) + inR * (1.0f - wet);
    e.delayLine.Advance();
}

// The same per-sample flow as PlainStep, in double precision: every value and every operation
// in double, with the coefficients, the sine table and the parameters read from a float engine
// (so the model hears every parameter change that engine is given) and the noise drawn from a
// copy of that engine's generator, so model and engine add the very same noise. The delay time
// is the one control value it takes from the float arithmetic: its smoother runs as the
// engine's does, in float, whose glide ends a sample or two short of where a double one would
// end, so the model's echoes sit on the engine's samples. The block
// loop's distance to this model is its rounding error; the step-by-step float order's distance
// to it is the bar that error is held to.
struct Model
{
    std::vector<double> line;
    int64_t writeIndex = 0, mask = 0;
    YMod_Noise noise;
    double feedbackSample = 0.0;
    YMod_FirstOrder smoother;
    double lowCut = 0.0, highCut = 0.0;
    double w1A[3] = {}, w2A[3] = {}, w1B[3] = {}, w2B[3] = {};
    uint32_t phase = 0;

    // Starts from the state of e, which must not have processed anything yet (silent memory).
    explicit Model (const YPlug_Kestrane& e)
        : line (static_cast<size_t> (e.delayLine.size), 0.0)
        , writeIndex (e.delayLine.writeIndex)
        , mask (e.delayLine.mask)
        , noise (e.noise)
        , feedbackSample (e.feedbackSample)
        , smoother (e.delaySmoother)
        , lowCut (e.lowCutSection.state)
        , highCut (e.highCutSection.state)
        , phase (e.phase)
    {
    }

    static double Section (const YMod_Biquad& c, double x, double& w1, double& w2)
    {
        const double w = (x - double (c.a1) * w1) - double (c.a2) * w2;
        const double y = (double (c.b0) * w + double (c.b1) * w1) + double (c.b2) * w2;
        w2 = w1;
        w1 = w;
        return y;
    }

    static double FirstOrder (const YMod_FirstOrder& c, double x, double& state)
    {
        const double y = state + x * double (c.b0);
        state = x * double (c.b1) - y * double (c.a1);
        return y;
    }

    // e supplies the coefficients and parameters only; its own audio state is not touched.
    void Step (YPlug_Kestrane& e, float inL, float inR, double& outL, double& outR)
    {
        e.UpdateCutFilters();
        double m = (double (inL) + double (inR)) * 0.5;
        if (!std::isfinite (m))
            m = 0.0;
        double x = m + feedbackSample * double (e.feedbackGain.load());
        x = x + (double (noise.Next()) * 0x1p-31 - 0.5) * 3.1622776601683795e-5;
        smoother.SetCoefs (e.delaySmoother.GetCoefs());
        const double d = smoother.Step (e.delayTarget.load());
        line[static_cast<size_t> (writeIndex & mask)] = x;
        const int64_t n = static_cast<int64_t> (d);
        const double f = d - double (n);
        const int64_t i0 = (writeIndex + n) & mask;
        double y =
            (1.0 - f) * line[static_cast<size_t> (i0)] + f * line[static_cast<size_t> ((i0 + 1) & mask)];
        y = FirstOrder (e.lowCutSection, y, lowCut);
        y = FirstOrder (e.highCutSection, y, highCut);
        double a = y, b = y;
        for (int s = 0; s < 3; ++s)
        {
            a = Section (e.chainA[s], a, w1A[s], w2A[s]);
            b = Section (e.chainB[s], b, w1B[s], w2B[s]);
        }
        const uint32_t k = phase >> 24;
        const double fraction = double (phase & 0xffffffu) * 0x1p-24;
        const uint32_t j = (k + 64) & 255;
        const double sine =
            double (e.sineTable[k]) * (1.0 - fraction) + fraction * double (e.sineTable[k + 1]);
        const double cosine =
            (1.0 - fraction) * double (e.sineTable[j]) + fraction * double (e.sineTable[j + 1]);
        phase += static_cast<uint32_t> (e.phaseIncrement.load());
        const double upper = b * sine + a * cosine;
        const double lower = a * cosine - b * sine;
        feedbackSample = std::tanh (3.0 * upper);
        const double wet = e.wetMix.load();
        outL = wet * upper + double (inL) * (1.0 - wet);
        outR = wet * (upper * double (e.upperWeight.load()) + lower * double (e.lowerWeight.load())) +
               double (inR) * (1.0 - wet);
        writeIndex = (writeIndex - 1) & mask;
    }
};

// How far a float render is from the model's: the root mean square of the difference over both
// channels, in dB of full scale. Rounding differences are noise, so their level is what
// compares them; the largest single difference moves by a few dB with every change of rounding.
inline double DistanceDb (const std::vector<float>& left, const std::vector<float>& right,
                          const std::vector<double>& modelLeft, const std::vector<double>& modelRight)
{
    double sum = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        const double l = double (left[i]) - modelLeft[i], r = double (right[i]) - modelRight[i];
        sum += l * l + r * r;
    }
    const double rms = std::sqrt (sum / double (2 * left.size()));
    return rms > 0.0 ? 20.0 * std::log10 (rms) : -400.0;
}

// The largest difference, in dB of full scale, for the record.
inline double LargestDifferenceDb (const std::vector<float>& left, const std::vector<float>& right,
                                   const std::vector<double>& modelLeft,
                                   const std::vector<double>& modelRight)
{
    double worst = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
        worst = std::max ({ worst, std::fabs (double (left[i]) - modelLeft[i]),
                            std::fabs (double (right[i]) - modelRight[i]) });
    return worst > 0.0 ? 20.0 * std::log10 (worst) : -400.0;
}

// The rule the block loop is held to: no further from the model than the step-by-step float
// order, within 1 dB.
constexpr double modelToleranceDb = 1.0;
} // namespace EngineTest
