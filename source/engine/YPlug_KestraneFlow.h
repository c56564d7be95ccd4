#pragma once

// The per-sample flow of the echo, step by step, as the block loop runs it: the loop's working
// copy of the audio state, and each step from the mono sum to the outputs, in the order a
// sample goes through them. The stretch passes (YPlug_KestraneStretchPasses.h) and the
// sub-sample loop (YPlug_KestraneSubSampleLoop.h) are two schedules of these same steps.
//
// Included only by the block loop's variant units (YPlug_KestraneLoop*.cpp), each built for
// its own instruction set. Everything here has internal linkage, so no variant's code can stand
// in for another's at link time.

#include "YMod_Saturation.h"
#include "YPlug_Kestrane.h"

#include <cstdint>

#if defined(__FMA__)
#include <immintrin.h>
#endif

// The flow's pieces must be inlined into the loop, or each call would cost the
// register-resident state the loop is built around.
#define YSMER_INLINE inline __attribute__ ((always_inline))

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// Chains A and B of the Hilbert pair side by side, one section of each in one vector: lane 0
// carries chain A, lane 1 chain B, the remaining lanes repeat them. A plain compiler vector,
// so every variant unit builds it for its own instruction set.
typedef float Lanes __attribute__ ((vector_size (16)));
constexpr int laneCount = 4;

// Audio thread: no allocation, no lock.
YSMER_INLINE Lanes Broadcast (float x)
{
    return Lanes{ x, x, x, x };
}

// One lane of a vector, taken from a copy: a lane read straight from a member would keep the
// compiler from holding the loop's state in registers.
// Audio thread: no allocation, no lock.
YSMER_INLINE float Lane (Lanes v, int lane)
{
    return v[lane];
}

// Audio thread: no allocation, no lock.
YSMER_INLINE Lanes Pack (float forA, float forB)
{
    return Lanes{ forA, forB, forA, forB };
}

// a * b + c and c - a * b: fused (one rounding) in the variant built for fused multiply-add,
// two roundings in the others. The engine is built with contraction off, so these are the only
// places where the variants differ.
// Audio thread: no allocation, no lock.
YSMER_INLINE float MulAdd (float a, float b, float c)
{
#if defined(__FMA__)
    return __builtin_fmaf (a, b, c);
#else
    return a * b + c;
#endif
}

// Audio thread: no allocation, no lock.
YSMER_INLINE Lanes MulAdd (Lanes a, Lanes b, Lanes c)
{
#if defined(__FMA__)
    return reinterpret_cast<Lanes> (_mm_fmadd_ps (reinterpret_cast<__m128> (a), reinterpret_cast<__m128> (b),
                                                  reinterpret_cast<__m128> (c)));
#else
    return a * b + c;
#endif
}

// c - a * b, as a * b + c with a negated: the negation is exact, so the result is too.
// Audio thread: no allocation, no lock.
template <typename T>
YSMER_INLINE T NegMulAdd (T a, T b, T c)
{
    return MulAdd (-a, b, c);
}

// tanh of one value: one lane of the saturation's vector code, in the widest vectors this
// variant may use (the eight-lane and the four-lane code give the same bits: tested). The FMA
// build keeps the saturation unfused: a fused tanh is as accurate, but where the loop runs into
// its own oscillation (full feedback under one sample of delay) its other bits move the
// oscillation's phase further from the exact flow (measured), for 5 instructions per sample.
// Audio thread: no allocation, no lock.
YSMER_INLINE float Saturate (float x)
{
#if defined(__AVX2__)
    using Wide = xsimd::batch<float, xsimd::avx2>;
    return _mm_cvtss_f32 (_mm256_castps256_ps128 (xsimd::tanh (Wide (x))));
#else
    return xsimd::tanh (YMod_Saturation::Batch (x)).get (0);
#endif
}

// An empty statement that needs its value in a vector register. Placed where the next sample
// takes over the fed-back sample, it keeps the compiler from parking that value on the stack
// at the loop's back edge, where every sample would wait for it to return from memory.
// Audio thread: no allocation, no lock.
YSMER_INLINE void KeepInRegister (float& x)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(_M_X64))
    asm("" : "+x"(x));
#elif defined(__GNUC__) && defined(__aarch64__)
    asm("" : "+w"(x));
#else
    (void) x;
#endif
}

// Sine and cosine from the table at a 32-bit phase: the top 8 bits pick the entry, the low 24
// the interpolation fraction; the cosine reads a quarter period (64 entries) on.
// Audio thread: no allocation, no lock.
YSMER_INLINE void TableQuadrature (const float* table, uint32_t phaseValue, float& sine, float& cosine)
{
    const uint32_t k = phaseValue >> 24;
    const float f = static_cast<float> (phaseValue & 0xffffffu) * 5.9604645e-8f; // 2^-24
    sine = MulAdd (f, table[k + 1], table[k] * (1.0f - f));
    const uint32_t j = (k + 64) & 255; // a quarter period on
    cosine = MulAdd (f, table[j + 1], (1.0f - f) * table[j]);
}

// A first-order section (a cut filter) as the loop keeps it; the same step as YMod_FirstOrder.
struct FirstOrder
{
    float a1, b0, b1, state;

    static FirstOrder From (const YMod_FirstOrder& s) { return FirstOrder{ s.a1, s.b0, s.b1, s.state }; }
    void StoreState (YMod_FirstOrder& s) const { s.state = state; }
    void SetCoefs (YMod_FirstOrder::Coefs c)
    {
        a1 = c.a1;
        b0 = c.b0;
        b1 = c.b1;
    }

    // Audio thread: no allocation, no lock.
    YSMER_INLINE float Step (float x)
    {
        const float y = MulAdd (x, b0, state);
        state = NegMulAdd (y, a1, x * b1);
        return y;
    }
};

// One section of chain A and one of chain B in the lanes of one vector.
struct SectionPair
{
    Lanes a1, a2, b0, b1, b2, w1, w2;

    static SectionPair From (const YMod_Biquad& a, const YMod_Biquad& b)
    {
        return SectionPair{ Pack (a.a1, b.a1), Pack (a.a2, b.a2), Pack (a.b0, b.b0), Pack (a.b1, b.b1),
                            Pack (a.b2, b.b2), Pack (a.w1, b.w1), Pack (a.w2, b.w2) };
    }

    // The states back into the records; the coefficients never change in the loop.
    void StoreStates (YMod_Biquad& a, YMod_Biquad& b) const
    {
        a.w1 = Lane (w1, 0);
        b.w1 = Lane (w1, 1);
        a.w2 = Lane (w2, 0);
        b.w2 = Lane (w2, 1);
    }

    // The direct form II step of YMod_Biquad, in the same order.
    // Audio thread: no allocation, no lock.
    YSMER_INLINE Lanes Step (Lanes x)
    {
        const Lanes w = NegMulAdd (a2, w2, NegMulAdd (a1, w1, x));
        const Lanes y = MulAdd (b2, w2, MulAdd (b1, w1, b0 * w));
        w2 = w1;
        w1 = w;
        return y;
    }
};

// What a sample's delayed signal y contributes, directly, to everything after it. Every
// section after the delay read is linear, so each of its outputs and new states is a part
// the current y does not touch (from the states alone) plus y times a fixed gain. The gains
// follow from the coefficients; they change only with a cutoff.
struct DirectGains
{
    Lanes sectionInput[3]; // of y into each all-pass section's input, lanes as above
    float bandA, bandB;    // of y into the two chains' outputs

    static DirectGains From (const FirstOrder& lowCut, const FirstOrder& highCut, const SectionPair& section0,
                             const SectionPair& section1, const SectionPair& section2)
    {
        DirectGains g{};
        const float lowCutOut = lowCut.b0;
        const float highCutOut = highCut.b0 * lowCutOut;
        Lanes gain = Broadcast (highCutOut);
        gain = g.Section (0, section0, gain);
        gain = g.Section (1, section1, gain);
        gain = g.Section (2, section2, gain);
        g.bandA = Lane (gain, 0);
        g.bandB = Lane (gain, 1);
        return g;
    }

    // Section s, fed with the given gain of y; returns the gain of y at its output.
    Lanes Section (int s, const SectionPair& p, Lanes gain)
    {
        sectionInput[s] = gain;
        return p.b0 * gain;
    }
};

// The loop's working copy of the engine's audio state. Every sample stores into the delay
// memory through a float pointer, which as far as the compiler knows could point at any of the
// engine's own floats; on members it would have to write every state back and reload it around
// each store. The atomics are read at every sample that uses them, so a parameter change lands
// at the next sample that reads it.
struct Flow
{
    YPlug_Kestrane& e;
    YMod_FirstOrder smoother;
    FirstOrder lowCut, highCut;
    SectionPair hilbert0, hilbert1, hilbert2; // not an array: kept whole, in registers
    YMod_DelayLine::Cursor line;
    YMod_Noise random;
    float fedBack;
    uint32_t phase;
    uint32_t seenGeneration;

    // Audio thread: no allocation, no lock.
    static YSMER_INLINE Flow Load (YPlug_Kestrane& e)
    {
        return Flow{ e,
                     e.delaySmoother,
                     FirstOrder::From (e.lowCutSection),
                     FirstOrder::From (e.highCutSection),
                     SectionPair::From (e.chainA[0], e.chainB[0]),
                     SectionPair::From (e.chainA[1], e.chainB[1]),
                     SectionPair::From (e.chainA[2], e.chainB[2]),
                     e.delayLine.GetCursor(),
                     e.noise,
                     e.feedbackSample,
                     e.phase,
                     e.cutGenerationSeen };
    }

    // Audio thread: no allocation, no lock.
    YSMER_INLINE void Store() const
    {
        e.delaySmoother = smoother;
        e.lowCutSection.SetCoefs (YMod_FirstOrder::Coefs{ lowCut.a1, lowCut.b0, lowCut.b1 });
        e.highCutSection.SetCoefs (YMod_FirstOrder::Coefs{ highCut.a1, highCut.b0, highCut.b1 });
        lowCut.StoreState (e.lowCutSection);
        highCut.StoreState (e.highCutSection);
        hilbert0.StoreStates (e.chainA[0], e.chainB[0]);
        hilbert1.StoreStates (e.chainA[1], e.chainB[1]);
        hilbert2.StoreStates (e.chainA[2], e.chainB[2]);
        e.delayLine.SetWriteIndex (line.writeIndex);
        e.noise = random;
        e.feedbackSample = fedBack;
        e.phase = phase;
        e.cutGenerationSeen = seenGeneration;
    }

    // --- the steps, in the order of a sample ---------------------------------------------

    // Recomputes both cut sections when a new cutoff was stored; the states stay. True when
    // they changed.
    // Audio thread: no allocation, no lock.
    YSMER_INLINE bool FollowCutoffs()
    {
        const uint32_t generation = e.cutGeneration.load (std::memory_order_acquire);
        if (__builtin_expect (generation == seenGeneration, 1))
            return false;
        seenGeneration = generation;
        const float fs = e.sampleRate.load (relaxed);
        lowCut.SetCoefs (
            YMod_FirstOrder::LowCut (e.parameters[YPlug_Kestrane::paramLowCut].value.load (relaxed), fs));
        highCut.SetCoefs (
            YMod_FirstOrder::HighCut (e.parameters[YPlug_Kestrane::paramHighCut].value.load (relaxed), fs));
        return true;
    }

    // A NaN or infinity from the host would otherwise sit in the delay memory and the feedback
    // store for ever; kept out of the wet path, the echo recovers at once. The dry part of the
    // outputs still passes on what the host gave.
    // Audio thread: no allocation, no lock.
    static YSMER_INLINE float MonoSum (float l, float r)
    {
        const float m = (l + r) * 0.5f;
        return m - m == 0.0f ? m : 0.0f; // false for infinities and NaN: std::isfinite in two instructions
    }

    // The next noise value, uniform in 0 to 1.
    // Audio thread: no allocation, no lock.
    YSMER_INLINE float NoiseUnit() { return static_cast<float> (random.Next()) * 4.656612873e-10f; } // 2^-31

    // A trace of noise (about -96 dBFS) that keeps the loop from settling into exact silence.
    // Audio thread: no allocation, no lock.
    YSMER_INLINE float NoiseTrace() { return (NoiseUnit() - 0.5f) * 3.1622778e-5f; }

    // The sample written into the delay memory: the input, the fed-back sample and the noise.
    // Audio thread: no allocation, no lock.
    YSMER_INLINE float DelayInput (float m)
    {
        const float x = MulAdd (fedBack, e.feedbackGain.load (relaxed), m);
        return MulAdd (NoiseUnit() - 0.5f, 3.1622778e-5f, x);
    }

    // The delay line read at d samples, with linear interpolation (YMod_DelayLine::Cursor::Read).
    // Audio thread: no allocation, no lock.
    static YSMER_INLINE float Read (const YMod_DelayLine::Cursor& at, float d)
    {
        const int64_t n = static_cast<int64_t> (d);
        const float f = d - static_cast<float> (n);
        const int64_t i0 = (at.writeIndex + n) & at.mask;
        const int64_t i1 = (i0 + 1) & at.mask;
        return MulAdd (f, at.buffer[i1], (1.0f - f) * at.buffer[i0]);
    }

    // Audio thread: no allocation, no lock.
    YSMER_INLINE float CutFilters (float y) { return highCut.Step (lowCut.Step (y)); }

    // The Hilbert pair: chain A's output in lane 0, chain B's in lane 1.
    // Audio thread: no allocation, no lock.
    YSMER_INLINE Lanes HilbertPair (float y)
    {
        return hilbert2.Step (hilbert1.Step (hilbert0.Step (Broadcast (y))));
    }

    // The oscillator's sine and cosine for this sample; the phase moves on.
    // Audio thread: no allocation, no lock.
    YSMER_INLINE void Oscillator (float& sine, float& cosine)
    {
        TableQuadrature (e.sineTable, phase, sine, cosine);
        phase += static_cast<uint32_t> (e.phaseIncrement.load (relaxed));
    }

    // The wet/dry mix of the sidebands into the outputs, which carry them unsaturated.
    // Audio thread: no allocation, no lock.
    YSMER_INLINE void Mix (float upper, float lower, float l, float r, float& outL, float& outR) const
    {
        const float wet = e.wetMix.load (relaxed);
        const float dry = 1.0f - wet;
        const float right =
            MulAdd (lower, e.lowerWeight.load (relaxed), upper * e.upperWeight.load (relaxed));
        outL = MulAdd (l, dry, wet * upper);
        outR = MulAdd (r, dry, wet * right);
    }

    // Oscillator, sidebands and mix from the two chains' outputs; returns the upper sideband,
    // the one fed back.
    // Audio thread: no allocation, no lock.
    YSMER_INLINE float SidebandsAndMix (float bandA, float bandB, float l, float r, float& outL, float& outR)
    {
        float sine, cosine;
        Oscillator (sine, cosine);
        const float upper = MulAdd (bandA, cosine, bandB * sine);
        const float lower = NegMulAdd (bandB, sine, bandA * cosine);
        Mix (upper, lower, l, r, outL, outR);
        return upper;
    }
};
} // namespace
