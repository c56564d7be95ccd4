#pragma once

#include "YPlug_Kestrane.h"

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
} // namespace EngineTest
