#pragma once

#include <xsimd/xsimd.hpp>

// The saturation of the fed-back sample, tanh (3 x), evaluated with xsimd's vector tanh.
//
// One value at a time (the block loop while the echo is read less than a stretch back) and a
// stretch of values at once (the loop's second pass) give bit-identical results for every
// input, because both run the very same vector code: a single value is one lane of a vector.
// The instruction set is fixed per processor family rather than taken from the compiler's
// target flags: SSE2 on x86-64 (every x86-64 processor has it, so the module runs on any of
// them) and NEON on arm64. SSE2 has no fused multiply-add, so the result on x86-64 does not
// depend on the flags the engine is built with either.
//
// Within 2 units in the last place of the C library's tanhf over the whole float range (tested).
// Included by the engine's source and the tests; no allocation, no lock, no system call, no
// trigonometric function.
namespace YMod_Saturation
{
#if defined(__x86_64__) || defined(_M_X64)
using Arch = xsimd::sse2;
#elif defined(__aarch64__) || defined(_M_ARM64)
using Arch = xsimd::neon64;
#else
using Arch = xsimd::default_arch;
#endif

using Batch = xsimd::batch<float, Arch>;
constexpr int width = static_cast<int> (Batch::size);

// The most lanes any variant of Stretch works on at once (AVX2's eight).
constexpr int widestVector = 8;
static_assert (widestVector % width == 0, "the wider vectors hold whole narrow ones");

// Arrays passed to Stretch are read and written in whole vectors: round their length up to this.
constexpr int RoundUp (int count)
{
    return (count + widestVector - 1) / widestVector * widestVector;
}

// tanh (3 x) of one value. Any thread: pure.
inline float Tanh3 (float x)
{
    return xsimd::tanh (Batch (x) * Batch (3.0f)).get (0);
}

// The stretch with the vectors of architecture A. Any thread: pure.
template <class A>
inline void StretchWith (const float* upper, float* saturated, int count)
{
    using Wide = xsimd::batch<float, A>;
    const Wide three (3.0f);
    for (int s = 0; s < count; s += static_cast<int> (Wide::size))
        xsimd::tanh (Wide::load_unaligned (upper + s) * three).store_unaligned (saturated + s);
}

// saturated[i] = tanh (3 upper[i]) for i below RoundUp (count): both arrays must hold that many
// floats (the lanes past count are computed from whatever they hold and mean nothing). On an
// x86-64 processor with AVX2 this runs in vectors of eight, chosen once when the module loads;
// AVX2 without fused multiply-add performs the same operations as SSE2, so the values are the
// same bit for bit (tested over every float). Any thread: pure, an indirect call.
void Stretch (const float* upper, float* saturated, int count);

// True when the engine runs in AVX2 (this saturation's stretch and the block loop): an x86-64
// processor with AVX2, unless YSMER_ENGINE_BASELINE is set. Decided once, when the module
// loads; call it from there or the message thread, never first from the audio thread.
bool UseAvx2();

// True when Stretch runs in AVX2 vectors. Any thread.
bool StretchUsesAvx2();
} // namespace YMod_Saturation
