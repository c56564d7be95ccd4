// The LV2 plug-in's run() through a lilv host, stereo at 48000 Hz in blocks of 512, with the
// setting and material of the VST3 hosted benchmark: the two formats' wrappers side by side.
#include "Lv2TestHost.h"
#include "SampleBenchmark.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace ysmer::bench;

void BM_Lv2Run (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    ysmer::lv2test::Lv2World world;

    if (!world.foundPlugin())
    {
        state.SkipWithError ("LV2_PATH does not lead to the plug-in");
        return;
    }

    ysmer::lv2test::Lv2Instance instance (world, sampleRateHz, blockSize);

    if (!instance.isValid())
    {
        state.SkipWithError ("the plug-in did not instantiate");
        return;
    }

    // 250 ms echo, 31 Hz shift, as in the engine and VST3 benchmarks.
    instance.setParameter ("shift", 0.75f);
    instance.setParameter ("delay", 0.6195f);

    const int length = 4 * 48000;
    const auto left = Tone ((size_t) length, 440.0), right = Tone ((size_t) length, 660.0);

    std::vector<float> outLeft (static_cast<size_t> (blockSize)), outRight (static_cast<size_t> (blockSize));
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > length)
            position = 0;

        instance.run (left.data() + position, right.data() + position, outLeft.data(), outRight.data(),
                      blockSize);
        benchmark::DoNotOptimize (outLeft.data());
        position += blockSize;
    }

    SetSampleCounters (state, blockSize);
}

BENCHMARK (BM_Lv2Run)->ArgName ("block")->Arg (512);
} // namespace

int main (int argc, char** argv)
{
    // The build tree's bundle unless LV2_PATH is given.
    if (std::getenv ("LV2_PATH") == nullptr)
    {
        const std::string bundle = YSMER_LV2_BUNDLE;
        ::setenv ("LV2_PATH", bundle.substr (0, bundle.rfind ('/')).c_str(), 1);
    }

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
