// The engine's per-sample step over stereo blocks at 48000 Hz. A real-time factor of 1000
// means one core could in principle keep a thousand instances running in real time.

#include "SampleBenchmark.h"
#include "YPlug_Kestrane.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using ysmer::bench::sampleRateHz;

enum Setting
{
    settingTypical = 0, // 250 ms echo, 31 Hz shift, half feedback: the loop spans many samples
    settingDefaults = 1 // the defaults: a 0.01 ms delay feeds each sample's result straight back
};

std::unique_ptr<YPlug_Kestrane> MakeEngine (Setting setting)
{
    auto engine = std::make_unique<YPlug_Kestrane>();
    engine->SetDefaults();
    engine->noise.Seed (1);
    if (setting == settingTypical)
    {
        engine->SetParameter (YPlug_Kestrane::paramShift, 0.75f);
        engine->SetParameter (YPlug_Kestrane::paramDelay,
                              engine->parameters[YPlug_Kestrane::paramDelay].NormalisedFromValue (250.0f));
    }
    return engine;
}

using ysmer::bench::Tone;

void SetCounters (benchmark::State& state, int blockSize)
{
    ysmer::bench::SetSampleCounters (state, blockSize);
    state.SetItemsProcessed (static_cast<int64_t> (double (state.iterations()) * blockSize));
}

// Stereo in, stereo out, out of place, as the processor's buffers are laid out.
void BM_EngineBlock (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    const auto setting = static_cast<Setting> (state.range (1));
    auto engine = MakeEngine (setting);

    // A few seconds of distinct left and right material, cycled through block by block.
    const size_t length = 4 * 48000;
    const std::vector<float> inL = Tone (length, 440.0), inR = Tone (length, 660.0);
    std::vector<float> outL (static_cast<size_t> (blockSize)), outR (static_cast<size_t> (blockSize));
    size_t position = 0;

    for (auto _ : state)
    {
        if (position + static_cast<size_t> (blockSize) > length)
            position = 0;
        engine->Process (inL.data() + position, inR.data() + position, outL.data(), outR.data(), blockSize);
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (outR.data());
        benchmark::ClobberMemory();
        position += static_cast<size_t> (blockSize);
    }
    SetCounters (state, blockSize);
}

BENCHMARK (BM_EngineBlock)
    ->ArgNames ({ "block", "defaults" })
    ->ArgsProduct ({ { 64, 512, 4096 }, { settingTypical, settingDefaults } });

// A fixed amount of work (1000 blocks of 512, 512000 samples) for instruction counting under
// callgrind, where the iteration count must not depend on timing.
void BM_EngineFixedWork (benchmark::State& state)
{
    BM_EngineBlock (state);
}

BENCHMARK (BM_EngineFixedWork)
    ->ArgNames ({ "block", "defaults" })
    ->Args ({ 512, settingTypical })
    ->Args ({ 512, settingDefaults })
    ->Iterations (1000);
} // namespace

BENCHMARK_MAIN();
