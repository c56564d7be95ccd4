#pragma once

#include "YPlug_Kestrane.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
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

// Runs a whole signal through the engine in blocks of blockSize, out of place.
inline Stereo RunBlocks (YPlug_Kestrane& engine, const std::vector<float>& inL, const std::vector<float>& inR,
                         int blockSize = 512)
{
    Stereo out{ std::vector<float> (inL.size()), std::vector<float> (inL.size()) };
    const int total = static_cast<int> (inL.size());
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        engine.Process (inL.data() + start, inR.data() + start, out.left.data() + start,
                        out.right.data() + start, n);
    }
    return out;
}

// The per-sample step exactly as the product defines it, one operation after the other on the
// engine's own members, with the fed-back sample's saturation given: the reference the
// optimised block loop must match, and the earlier scalar code the renders are held against.
template <typename Saturate>
void PlainStep (YPlug_Kestrane& e, float inL, float inR, float& outL, float& outR, Saturate&& saturate)
{
    e.UpdateCutFilters();
    float m = (inL + inR) * 0.5f;
    if (!std::isfinite (m))
        m = 0.0f;
    float x = m + e.feedbackSample * e.feedbackGain.load();
    x = x + (static_cast<float> (e.noise.Next()) * 4.656612873e-10f - 0.5f) * 3.1622778e-5f;
    const float d = e.delaySmoother.Step (e.delayTarget.load());
    e.delayLine.Write (x);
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
} // namespace EngineTest
