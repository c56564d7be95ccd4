#pragma once

// What the sample-processing benchmarks share: the material they process and the counters
// they report, so the engine, the VST3 and the LV2 figures stand side by side.
//
// Counters: per_sample is CPU time per stereo sample pair; realtime_factor is seconds of audio
// processed per CPU second by one instance.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace ysmer::bench
{
constexpr double sampleRateHz = 48000.0;

// A sine at half scale.
inline std::vector<float> Tone (std::size_t n, double freqHz)
{
    std::vector<float> x (n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float> (0.5 *
                                   std::sin (2.0 * 3.141592653589793 * freqHz * double (i) / sampleRateHz));
    return x;
}

// Shown with its unit, e.g. "per_sample=21.3ns"; in JSON output it is in seconds.
inline void SetSampleCounters (benchmark::State& state, int blockSize)
{
    const double samples = double (state.iterations()) * blockSize;
    state.counters["per_sample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] =
        benchmark::Counter (samples / sampleRateHz, benchmark::Counter::kIsRate);
}
} // namespace ysmer::bench
