// The LV2 plug-in's run() through a lilv host, stereo at 48000 Hz in blocks of 512, with the
// setting and material of the VST3 hosted benchmark: the two formats' wrappers side by side.
#include "Lv2TestHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRateHz = 48000.0;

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
    std::vector<float> left (static_cast<size_t> (length)), right (static_cast<size_t> (length));

    for (int i = 0; i < length; ++i)
    {
        left[(size_t) i] = (float) (0.5 * std::sin (2.0 * 3.141592653589793 * 440.0 * i / sampleRateHz));
        right[(size_t) i] = (float) (0.5 * std::sin (2.0 * 3.141592653589793 * 660.0 * i / sampleRateHz));
    }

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

    const double samples = double (state.iterations()) * blockSize;
    state.counters["per_sample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] =
        benchmark::Counter (samples / sampleRateHz, benchmark::Counter::kIsRate);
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
