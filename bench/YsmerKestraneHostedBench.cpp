// The built bundle's processBlock through the framework's VST3 host, stereo at
// 48000 Hz in blocks of 512: the same counters as the engine benchmark, so the
// wrapper's share of the time shows as the difference.
#include "HostedPlugin.h"
#include "SampleBenchmark.h"

#include <benchmark/benchmark.h>


namespace
{
using namespace ysmer::bench;

void BM_HostedProcessBlock (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    juce::String error;
    auto hosted = ysmer::loadHostedPlugin (juce::File (YSMER_VST3_BUNDLE), sampleRateHz, blockSize, 2, error);

    if (hosted.instance == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    // The same setting as the engine benchmark's typical case: 250 ms echo, 31 Hz shift.
    auto parameters = ysmer::pluginParameters (*hosted.instance);
    parameters[1]->setValueNotifyingHost (0.75f);
    parameters[2]->setValueNotifyingHost (0.6195f);

    // A few seconds of distinct left and right material, processed in place block by block
    // (a host hands over fresh input each time). Copying each block into a buffer first would
    // time the benchmark's own copy too (about 4 % of the figure); instead the material is
    // restored, untimed, each time it has been used up.
    const int length = 4 * 48000;
    const auto left = Tone ((size_t) length, 440.0), right = Tone ((size_t) length, 660.0);
    juce::AudioBuffer<float> material (2, length);
    auto restore = [&]
    {
        material.copyFrom (0, 0, left.data(), length);
        material.copyFrom (1, 0, right.data(), length);
    };
    restore();

    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > length)
        {
            state.PauseTiming();
            restore();
            position = 0;
            state.ResumeTiming();
        }

        float* channels[2] = { material.getWritePointer (0, position),
                               material.getWritePointer (1, position) };
        juce::AudioBuffer<float> block (channels, 2, blockSize); // refers to the material, allocates nothing
        hosted.instance->processBlock (block, midi);
        benchmark::DoNotOptimize (channels[0]);
        benchmark::ClobberMemory();
        position += blockSize;
    }

    SetSampleCounters (state, blockSize);
}

BENCHMARK (BM_HostedProcessBlock)->ArgName ("block")->Arg (512);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
