#include "YPlug_Kestrane.h"

#include "YMod_Saturation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// The block loop's pieces are written as lambdas for readability; each must be inlined into
// the loop, or the call would cost the register-resident state the loop is built around.
#define YSMER_INLINE __attribute__ ((always_inline))

// The passes over a stretch are short loops; unrolled, their counting costs less per sample.
#define YSMER_UNROLL _Pragma ("GCC unroll 4")

struct ParameterSetup
{
    float minValue, maxValue;
    int32_t warpKind;
    float warpExponent;
    float defaultValue;
};

constexpr ParameterSetup parameterSetup[YPlug_Kestrane::numParameters] = {
    { 0.0f, 100.0f, YMod_Parameter::warpLinear, 1.0f, 0.5f },                  // wetDry, %
    { -1000.0f, 1000.0f, YMod_Parameter::warpBipolar, 0.2f, 0.500075f },       // shift, Hz
    { 0.01f, 1000.0f, YMod_Parameter::warpPower, 0.30101824f, 0.0009900099f }, // delay, ms
    { 1.0f, 24.0f, YMod_Parameter::warpStepped, 1.0f, 0.0f },                  // sync, steps
    { 0.0f, 100.0f, YMod_Parameter::warpLinear, 1.0f, 0.5f },                  // feedback, %
    { 20.0f, 3000.0f, YMod_Parameter::warpLinear, 1.0f, 0.060402684f },        // lowCut, Hz
    { 50.0f, 15000.0f, YMod_Parameter::warpLinear, 1.0f, 0.33110368f },        // highCut, Hz
    { 0.0f, 1.0f, YMod_Parameter::warpLinear, 1.0f, 1.0f },                    // stereo, switch
};

// Note values of the sync list, as a fraction of a whole note times a factor that turns it
// into beats: 4 for plain, 6 for dotted, 8/3 for triplets (applied as * 8 / 3; the / 1 of the
// others is exact).
struct SyncNote
{
    float fraction, multiplier, divisor;
};

constexpr SyncNote syncNotes[YPlug_Kestrane::numSyncNotes + 1] = {
    { 0.0f, 0.0f, 1.0f }, // 0: free time
    { 1.0f / 64.0f, 4.0f, 1.0f }, { 1.0f / 32.0f, 4.0f, 1.0f }, { 1.0f / 16.0f, 4.0f, 1.0f },
    { 1.0f / 8.0f, 4.0f, 1.0f },  { 1.0f / 4.0f, 4.0f, 1.0f },  { 1.0f / 2.0f, 4.0f, 1.0f },
    { 1.0f, 4.0f, 1.0f },         { 2.0f, 4.0f, 1.0f },         { 1.0f / 64.0f, 6.0f, 1.0f },
    { 1.0f / 32.0f, 6.0f, 1.0f }, { 1.0f / 16.0f, 6.0f, 1.0f }, { 1.0f / 8.0f, 6.0f, 1.0f },
    { 1.0f / 4.0f, 6.0f, 1.0f },  { 1.0f / 2.0f, 6.0f, 1.0f },  { 1.0f, 6.0f, 1.0f },
    { 1.0f / 64.0f, 8.0f, 3.0f }, { 1.0f / 32.0f, 8.0f, 3.0f }, { 1.0f / 16.0f, 8.0f, 3.0f },
    { 1.0f / 8.0f, 8.0f, 3.0f },  { 1.0f / 4.0f, 8.0f, 3.0f },  { 1.0f / 2.0f, 8.0f, 3.0f },
    { 1.0f, 8.0f, 3.0f },
};

// The threshold the editor's list item k sends, k / 23 in single precision.
float SyncThreshold (int k)
{
    return static_cast<float> (k) / 23.0f;
}

// Sine and cosine from the table at a 32-bit phase: the top 8 bits pick the entry, the low 24
// the interpolation fraction; the cosine reads a quarter period (64 entries) on. Shared by the
// block loop and QuadratureAt, and always inlined so the loop keeps its registers.
inline YSMER_INLINE void TableQuadrature (const float* table, uint32_t phaseValue, float& sine, float& cosine)
{
    const uint32_t k = phaseValue >> 24;
    const float f = static_cast<float> (phaseValue & 0xffffffu) * 5.9604645e-8f; // 2^-24
    sine = table[k] * (1.0f - f) + f * table[k + 1];
    const uint32_t j = (k + 64) & 255; // a quarter period on
    cosine = (1.0f - f) * table[j] + f * table[j + 1];
}

// Chains A and B of the Hilbert pair side by side, one section of each in one vector: lane 0
// carries chain A, lane 1 chain B, the remaining lanes repeat them. Every lane does exactly the
// operations of YMod_Biquad::Step in the same order, so both chains give the same samples, bit
// for bit, as the scalar sections, with half the instructions.
using Lanes = YMod_Saturation::Batch;

// Lanes 0 and 1 (chains A and B) straight from the register, for the sample-by-sample way
// through the loop where every cycle of the chain counts. Any thread: pure.
inline YSMER_INLINE void ChainOutputs (const Lanes& bands, float& bandA, float& bandB)
{
#if defined(__x86_64__) || defined(_M_X64)
    const __m128 v = bands;
    bandA = _mm_cvtss_f32 (v);
    bandB = _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
#elif defined(__aarch64__) || defined(_M_ARM64)
    const float32x4_t v = bands;
    bandA = vgetq_lane_f32 (v, 0);
    bandB = vgetq_lane_f32 (v, 1);
#else
    bandA = bands.get (0);
    bandB = bands.get (1);
#endif
}

// An empty statement that needs its value in a vector register. Placed where the next sample
// takes over the fed-back sample, it keeps the compiler from parking that value on the stack
// at the loop's back edge, where every sample would wait for it to return from memory.
// Any thread: emits no instruction.
inline YSMER_INLINE void KeepInRegister (float& x)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(_M_X64))
    asm("" : "+x"(x));
#elif defined(__GNUC__) && defined(__aarch64__)
    asm("" : "+w"(x));
#else
    (void) x;
#endif
}

struct SectionPair
{
    Lanes a1, a2, b0, b1, b2, w1, w2;

    // In registers: through memory, each vector would wait for its four stores to drain.
    static Lanes Pack (float forA, float forB) { return xsimd::zip_lo (Lanes (forA), Lanes (forB)); }

    // Audio thread: no allocation, no lock.
    static SectionPair From (const YMod_Biquad& a, const YMod_Biquad& b)
    {
        return SectionPair{ Pack (a.a1, b.a1), Pack (a.a2, b.a2), Pack (a.b0, b.b0), Pack (a.b1, b.b1),
                            Pack (a.b2, b.b2), Pack (a.w1, b.w1), Pack (a.w2, b.w2) };
    }

    // The states back into the records; the coefficients never change in the loop.
    // Audio thread: no allocation, no lock.
    void StoreStates (YMod_Biquad& a, YMod_Biquad& b) const
    {
        alignas (16) float v1[YMod_Saturation::width], v2[YMod_Saturation::width];
        w1.store_unaligned (v1);
        w2.store_unaligned (v2);
        a.w1 = v1[0];
        b.w1 = v1[1];
        a.w2 = v2[0];
        b.w2 = v2[1];
    }

    // Audio thread: no allocation, no lock.
    YSMER_INLINE Lanes Step (Lanes x)
    {
        const Lanes w = (x - a1 * w1) - a2 * w2;
        const Lanes y = (b0 * w + b1 * w1) + b2 * w2;
        w2 = w1;
        w1 = w;
        return y;
    }
};

// A derived quantity (the delay target, the phase increment, ...) may be recomputed by two
// threads at once, each from inputs the other one is changing: the message thread after a knob
// moved, the audio thread after the tempo or the rate moved. Each writer stores its input
// before it recomputes, so re-reading the inputs after publishing tells whether the result was
// built from values that have since been replaced; if so it recomputes. With all of these
// accesses sequentially consistent, the last store of the result is then always one computed
// from the final inputs, so no stale delay or shift can stay behind. The inputs are compared
// bit for bit, so a NaN tempo counts as unchanged. The loop only repeats while another thread
// changes an input inside the few nanoseconds between the two reads.
template <size_t N, typename Read, typename Publish>
void PublishSettled (YPlug_Kestrane& engine, Read read, Publish publish)
{
    std::array<float, N> inputs = read();
    for (;;)
    {
        if (engine.publishWindow.call != nullptr)
            engine.publishWindow.call (engine.publishWindow.context, engine);
        publish (inputs);
        const std::array<float, N> again = read();
        if (std::memcmp (again.data(), inputs.data(), sizeof (float) * N) == 0)
            return;
        inputs = again;
    }
}
} // namespace

YPlug_Kestrane::YPlug_Kestrane()
{
    // The records start with warp exponent 1 and the six all-pass sections and three
    // first-order sections as silent pass-through sections (their member defaults). Phase and
    // increment start at 0; the noise source seeded itself from the clock.
    for (int k = 0; k <= sineTableSize; ++k)
        sineTable[k] = std::sin (static_cast<float> (k) * 0.00390625f * 6.2831855f);

    delayLine.SetSize (delayLineSize);

    sampleRate.store (48000.0f);
    feedbackSample = 0.0f;
    SetHilbertCoefs();
    delaySmoother.SetCoefs (YMod_FirstOrder::Smoother());
    delaySmoother.state = 0.0f; // the delay glides up from 0 samples after construction
    tempo.store (120.0f);

    for (int i = 0; i < numParameters; ++i)
    {
        YMod_Parameter& p = parameters[i];
        p.minValue = parameterSetup[i].minValue;
        p.maxValue = parameterSetup[i].maxValue;
        p.warpKind = parameterSetup[i].warpKind;
        p.warpExponent = parameterSetup[i].warpExponent;
        p.normalised.store (-1.0f);
    }
}

// Message thread, before processing starts.
void YPlug_Kestrane::SetDefaults()
{
    for (const int index : defaultSettingOrder)
        SetParameter (index, GetParameterDefaultValue (index));
    UpdateCutFilters();
}

// Any thread: a table look-up.
float YPlug_Kestrane::GetParameterDefaultValue (int index)
{
    if (index < 0 || index >= numParameters)
        return 0.0f;
    return parameterSetup[index].defaultValue;
}

// Any thread: one atomic load.
float YPlug_Kestrane::GetParameter (int index) const
{
    if (index < 0 || index >= numParameters)
        return 0.0f;
    return parameters[index].normalised.load (relaxed);
}

// Audio or message thread: no allocation, no lock.
bool YPlug_Kestrane::SetParameter (int index, float newValue)
{
    // A faulty host or automation lane may send NaN or infinity; the clamp below would let a
    // NaN through, so such values are refused before they touch anything.
    if (index < 0 || index >= numParameters || !std::isfinite (newValue))
        return false;

    YMod_Parameter& p = parameters[index];
    if (newValue == p.normalised.load())
        return false;

    const float x = newValue < 0.0f ? 0.0f : std::min (newValue, 1.0f);
    p.normalised.store (x);

    if (index == paramStereo)
        p.value.store (newValue); // the switch keeps what it was given, unclamped
    else
        p.WarpVSTParameter (p.warpKind);

    switch (index)
    {
    case paramWetDry:
        PublishWetMix();
        break;
    case paramShift:
        PublishPhaseIncrement();
        break;
    case paramDelay:
        CalcDelayTime();
        break;
    case paramSync:
        PublishSyncIndex();
        CalcDelayTime();
        break;
    case paramFeedback:
        PublishFeedbackGain();
        break;
    case paramLowCut:
    case paramHighCut:
        // The coefficient triples are recomputed on the audio thread (see cutGeneration), so it
        // never runs a section with coefficients from two different settings.
        cutGeneration.fetch_add (1, std::memory_order_release);
        break;
    case paramStereo:
        PublishOutputWeights();
        break;
    default:
        break;
    }
    return true;
}

// Audio or message thread: no allocation, no lock.
void YPlug_Kestrane::PublishWetMix()
{
    PublishSettled<1> (
        *this, [this] { return std::array<float, 1>{ parameters[paramWetDry].value.load() }; },
        [this] (const std::array<float, 1>& in) { wetMix.store (in[0] * 0.01f); });
}

// Audio or message thread: no allocation, no lock.
void YPlug_Kestrane::PublishFeedbackGain()
{
    PublishSettled<1> (
        *this, [this] { return std::array<float, 1>{ parameters[paramFeedback].value.load() }; },
        [this] (const std::array<float, 1>& in) { feedbackGain.store (FeedbackGainFor (in[0])); });
}

// Audio or message thread: no allocation, no lock.
void YPlug_Kestrane::PublishOutputWeights()
{
    PublishSettled<1> (
        *this, [this] { return std::array<float, 1>{ parameters[paramStereo].value.load() }; },
        [this] (const std::array<float, 1>& in)
        {
            // Stereo output puts the lower sideband on the right; mono output puts
            // the upper sideband on both sides.
            const bool stereo = in[0] > 0.5f;
            upperWeight.store (stereo ? 0.0f : 1.0f);
            lowerWeight.store (stereo ? 1.0f : 0.0f);
        });
}

// Audio or message thread: no allocation, no lock.
void YPlug_Kestrane::PublishSyncIndex()
{
    PublishSettled<1> (
        *this, [this] { return std::array<float, 1>{ parameters[paramSync].normalised.load() }; },
        [this] (const std::array<float, 1>& in) { syncIndex.store (SyncIndexFromNormalised (in[0])); });
}

// Audio or message thread: no allocation, no lock.
void YPlug_Kestrane::PublishPhaseIncrement()
{
    PublishSettled<2> (
        *this,
        [this] {
            return std::array<float, 2>{ parameters[paramShift].value.load(), sampleRate.load() };
        },
        [this] (const std::array<float, 2>& in) { phaseIncrement.store (PhaseIncrementFor (in[0], in[1])); });
}

// Audio or message thread: no allocation, no lock.
void YPlug_Kestrane::CalcDelayTime()
{
    PublishSettled<4> (
        *this,
        [this]
        {
            return std::array<float, 4>{ static_cast<float> (syncIndex.load()),
                                         parameters[paramDelay].value.load(), tempo.load(),
                                         sampleRate.load() };
        },
        [this] (const std::array<float, 4>& in)
        { delayTarget.store (DelayTargetFor (static_cast<int32_t> (in[0]), in[1], in[2], in[3])); });
}

// Any thread: pure.
float YPlug_Kestrane::FeedbackGainFor (float feedbackPercent)
{
    // Never quite 0 and at most 0.5: with the saturation's slope of 3 the loop can just
    // exceed unity gain at the top of the range, so long echo trails stay bounded but alive.
    return feedbackPercent * 0.01f * 0.4999f + 0.0001f;
}

// Any thread: pure.
int32_t YPlug_Kestrane::PhaseIncrementFor (float shiftHz, float sampleRateHz)
{
    // shift * 2^32 / fs, as (shift * 256 / fs) * 2^24 so the intermediate stays small.
    const float t = (shiftHz * 256.0f) / sampleRateHz;
    const float steps = t * 16777216.0f;

    // Conversion of an out-of-range float to int is undefined, so saturate explicitly.
    if (std::isnan (steps))
        return 0;
    if (steps >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (steps <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t> (steps);
}

// Any thread: pure.
int32_t YPlug_Kestrane::SyncIndexFromNormalised (float x)
{
    // ceil (23 x) - 1, decided against the very thresholds k / 23 that the editor sends, so that
    // a product 23 * (k / 23) rounding a hair above k (it does for k = 15) still gives k - 1,
    // while every value above k / 23 gives k.
    if (!(x > 0.0f))
        return -1;
    int k = static_cast<int> (std::ceil (std::min (x, 1.0f) * 23.0f));
    k = std::clamp (k, 1, 23);
    while (k > 1 && x <= SyncThreshold (k - 1))
        --k;
    while (k < 23 && x > SyncThreshold (k))
        ++k;
    return k - 1;
}

// Any thread: pure.
float YPlug_Kestrane::DelayTargetFor (int32_t index, float delayMs, float tempoBpm, float sampleRateHz)
{
    if (index >= 1 && index <= numSyncNotes)
    {
        // A tempo that is not a positive number (0, negative, NaN) has no beat length: it gives
        // the longest delay, as tempo 0 always has.
        if (!(tempoBpm > 0.0f))
            return maxSyncedDelaySamples;

        const SyncNote& note = syncNotes[index];
        const float beatSeconds = 60.0f / tempoBpm;
        const float t = sampleRateHz * beatSeconds * note.fraction * note.multiplier / note.divisor;
        if (!(t < maxSyncedDelaySamples)) // also catches an infinite or undefined product
            return maxSyncedDelaySamples;
        return t;
    }

    // Free time is not capped: 1000 ms fits the memory below 524288 Hz.
    return delayMs * sampleRateHz / 1000.0f;
}

// Audio thread: no allocation, no lock.
void YPlug_Kestrane::SetSampleRate (int rateHz)
{
    const float r = static_cast<float> (rateHz);
    if (rateHz <= 0 || r == sampleRate.load())
        return;

    sampleRate.store (r);
    delayLine.Clear();
    lowCutSection.state = 0.0f;
    highCutSection.state = 0.0f;
    SetHilbertCoefs();
    CalcDelayTime();
    PublishPhaseIncrement();
    lowCutSection.SetCoefs (YMod_FirstOrder::LowCut (parameters[paramLowCut].value.load(), r));
    highCutSection.SetCoefs (YMod_FirstOrder::HighCut (parameters[paramHighCut].value.load(), r));
}

// Audio thread: no allocation, no lock.
void YPlug_Kestrane::SetHostTempo (float bpm)
{
    if (bpm != tempo.load())
        tempo.store (bpm);
    CalcDelayTime();
}

// Audio thread: no allocation, no lock.
void YPlug_Kestrane::SetHilbertCoefs()
{
    const float fs = sampleRate.load (relaxed);
    for (int i = 0; i < numAllpassCoefs; ++i)
    {
        const float r = poleConstants[i] / fs;
        allpassCoefs[i] = (1.0f - r) / (r + 1.0f);
    }
    for (int s = 0; s < 3; ++s)
    {
        chainA[s].SetAllpassPair (allpassCoefs[chainAPairs[s][0]], allpassCoefs[chainAPairs[s][1]]);
        chainB[s].SetAllpassPair (allpassCoefs[chainBPairs[s][0]], allpassCoefs[chainBPairs[s][1]]);
    }
}

// Audio thread, or while not processing: no allocation, no lock.
void YPlug_Kestrane::Reset()
{
    delayLine.Clear();
    lowCutSection.state = 0.0f;
    highCutSection.state = 0.0f;
    for (int s = 0; s < 3; ++s)
    {
        chainA[s].ClearState();
        chainB[s].ClearState();
    }
}

// Audio thread: no allocation, no lock.
void YPlug_Kestrane::UpdateCutFilters()
{
    const uint32_t generation = cutGeneration.load (std::memory_order_acquire);
    if (generation == cutGenerationSeen)
        return;
    cutGenerationSeen = generation;
    const float fs = sampleRate.load (relaxed);
    lowCutSection.SetCoefs (YMod_FirstOrder::LowCut (parameters[paramLowCut].value.load (relaxed), fs));
    highCutSection.SetCoefs (YMod_FirstOrder::HighCut (parameters[paramHighCut].value.load (relaxed), fs));
}

// Any thread: reads only the sine table.
void YPlug_Kestrane::QuadratureAt (uint32_t phaseValue, float& sine, float& cosine) const
{
    TableQuadrature (sineTable, phaseValue, sine, cosine);
}

// Audio thread: no allocation, no lock.
void YPlug_Kestrane::ProcessSample (float inL, float inR, float& outL, float& outR)
{
    Process (&inL, &inR, &outL, &outR, 1);
}

namespace
{
// The block loop, for YPlug_Kestrane::Process. Force-inlined into two functions: one for the
// baseline instruction set and one for AVX2, whose three-operand instructions spare the
// register copies that SSE2's two-operand forms need. Neither uses fused multiply-add (the
// engine is built with -ffp-contract=off and the AVX2 variant does not enable FMA), so both
// compute every sample with the same operations, rounded alike: the same output bit for bit.
// Audio thread: no allocation, no lock.
inline YSMER_INLINE void BlockLoop (YPlug_Kestrane& e, const float* inL, const float* inR, float* outL, float* outR,
                                    int numSamples)
{
    // The loop works on local copies of the audio state. Every sample stores into the delay
    // memory through a float pointer, which as far as the compiler knows could point at any of
    // the engine's own floats; on members it would have to write every state back and reload it
    // around each store. The atomics are loaded every sample, so a parameter change lands at the
    // next sample that reads it.
    YMod_FirstOrder smoother = e.delaySmoother;
    YMod_FirstOrder lowCut = e.lowCutSection;
    YMod_FirstOrder highCut = e.highCutSection;
    SectionPair hilbert0 = SectionPair::From (e.chainA[0], e.chainB[0]);
    SectionPair hilbert1 = SectionPair::From (e.chainA[1], e.chainB[1]);
    SectionPair hilbert2 = SectionPair::From (e.chainA[2], e.chainB[2]);
    YMod_DelayLine::Cursor line = e.delayLine.GetCursor();
    YMod_Noise random = e.noise;
    float fedBack = e.feedbackSample;
    uint32_t ph = e.phase;
    uint32_t seenGeneration = e.cutGenerationSeen;

    // Recomputes both cut sections when a new cutoff was stored; the states stay.
    auto followCutoffs = [&]() YSMER_INLINE
    {
        const uint32_t generation = e.cutGeneration.load (std::memory_order_acquire);
        if (__builtin_expect (generation != seenGeneration, 0))
        {
            seenGeneration = generation;
            const float fs = e.sampleRate.load (relaxed);
            lowCut.SetCoefs (YMod_FirstOrder::LowCut (e.parameters[YPlug_Kestrane::paramLowCut].value.load (relaxed), fs));
            highCut.SetCoefs (YMod_FirstOrder::HighCut (e.parameters[YPlug_Kestrane::paramHighCut].value.load (relaxed), fs));
        }
    };

    // A NaN or infinity from the host would otherwise sit in the delay memory and the feedback
    // store for ever; kept out of the wet path, the echo recovers at once. The dry part of the
    // outputs still passes on what the host gave.
    auto monoSum = [] (float l, float r) YSMER_INLINE
    {
        const float m = (l + r) * 0.5f;
        return m - m == 0.0f ? m : 0.0f; // false for infinities and NaN: std::isfinite in two instructions
    };

    // The sample written into the delay memory: the input, the fed-back sample and a trace of
    // noise (about -96 dBFS) that keeps the loop from settling into exact silence.
    auto delayInput = [&] (float m) YSMER_INLINE
    {
        float x = m + fedBack * e.feedbackGain.load (relaxed);
        const float n = static_cast<float> (random.Next()) * 4.656612873e-10f; // 2^-31
        x = x + (n - 0.5f) * 3.1622778e-5f;
        return x;
    };

    // From the delayed sample to the outputs, in three pieces: the cut filters; the Hilbert pair,
    // whose vector holds chain A's output in lane 0 and chain B's in lane 1; the oscillator, the
    // sidebands and the wet/dry mix, which return the upper sideband, the one fed back.
    auto cutFilters = [&] (float y) YSMER_INLINE { return highCut.Step (lowCut.Step (y)); };

    auto hilbertPair = [&] (float y) YSMER_INLINE
    { return hilbert2.Step (hilbert1.Step (hilbert0.Step (Lanes (y)))); };

    auto sidebandsAndMix = [&] (float bandA, float bandB, float l, float r, float& oL, float& oR) YSMER_INLINE
    {
        float sine, cosine;
        TableQuadrature (e.sineTable, ph, sine, cosine);
        ph += static_cast<uint32_t> (e.phaseIncrement.load (relaxed));

        const float upper = bandB * sine + bandA * cosine;
        const float lower = bandA * cosine - bandB * sine;

        // The outputs carry the sidebands unsaturated; only the fed-back signal is saturated.
        const float wet = e.wetMix.load (relaxed);
        const float dry = 1.0f - wet;
        const float right = upper * e.upperWeight.load (relaxed) + lower * e.lowerWeight.load (relaxed);
        oL = wet * upper + l * dry;
        oR = wet * right + r * dry;
        return upper;
    };

    // Two ways through the samples, with identical results.
    //
    // While the echo is read at least a few samples back, nothing written during the next
    // stretch of samples is read within it, so the stretch can run in passes, each over all its
    // samples: the reads with the cut filters, the Hilbert pair, the oscillator with the
    // sidebands and the outputs, the saturation (in vectors), and last the writes. Every sample
    // still goes through the same operations in the same order and reads every parameter it
    // uses; only a change made by another thread while a stretch runs may reach the passes of
    // that stretch at different samples (up to one stretch apart). Short passes keep their
    // states and coefficients in registers and let the processor overlap many samples: one
    // sample's way from the read to the outputs is a long chain of dependent operations, which
    // in a single pass would leave the processor waiting.
    //
    // With a delay below one sample (the default 0.01 ms) each sample's read depends on its own
    // write, and the samples run one by one in the order write, read, saturate.
    constexpr int stretchLength = 32;
    static_assert (stretchLength % YMod_Saturation::widestVector == 0, "the saturation runs in whole vectors");
    float stretchMono[stretchLength];
    float stretchFiltered[stretchLength];
    alignas (16) float stretchBands[stretchLength * YMod_Saturation::width];
    float stretchUpper[stretchLength] = {}; // lanes past a short stretch stay finite
    float stretchSaturated[stretchLength];

    int i = 0;
    while (i < numSamples)
    {
        const int limit = std::min (stretchLength, numSamples - i);
        const int64_t firstWrite = line.writeIndex;
        int count = 0;
        float target = 0.0f; // the delay target and delay of the sample that ended the stretch
        float d = 0.0f;
        float needed = 1.0f; // the delay that sample i + count needs, as a float
        for (; count < limit; ++count, needed += 1.0f)
        {
            // Sample i + count reads the samples written d and d + 1 steps before it (whole
            // steps); both must have been written before this stretch began.
            target = e.delayTarget.load (relaxed);
            d = smoother.Output (target);
            if (!(d >= needed))
                break;
            smoother.Advance (target, d);

            const int at = i + count;
            followCutoffs();
            stretchMono[count] = monoSum (inL[at], inR[at]);
            const YMod_DelayLine::Cursor tap{ line.buffer, (firstWrite - count) & line.mask, line.mask };
            stretchFiltered[count] = cutFilters (tap.Read (d));
        }

        YSMER_UNROLL
        for (int s = 0; s < count; ++s)
            hilbertPair (stretchFiltered[s]).store_aligned (stretchBands + s * YMod_Saturation::width);

        // Both inputs of a sample are read before either of its outputs is written: the loop may
        // run in place and inR may be inL.
        YSMER_UNROLL
        for (int s = 0; s < count; ++s)
        {
            const int at = i + s;
            const float l = inL[at];
            const float r = inR[at];
            const float* bands = stretchBands + s * YMod_Saturation::width;
            stretchUpper[s] = sidebandsAndMix (bands[0], bands[1], l, r, outL[at], outR[at]);
        }

        // The saturation of the whole stretch at once, in vectors; then the writes, each with
        // the sample fed back from the one before it.
        if (count > 0) // a call: under one sample of delay it would cost every register, every sample
            YMod_Saturation::Stretch (stretchUpper, stretchSaturated, count);
        YSMER_UNROLL
        for (int s = 0; s < count; ++s)
        {
            line.Write (delayInput (stretchMono[s]));
            fedBack = stretchSaturated[s];
            line.Advance();
        }
        i += count;

        if (count == 0)
        {
            // The delay is under one sample: write, read, saturate, one sample at a time, with the
            // delay just computed, for as long as it stays under one sample. Both inputs are read
            // before either output is written: the loop may run in place and inR may be inL.
            for (;;)
            {
                const float l = inL[i];
                const float r = inR[i];
                followCutoffs();
                const float x = delayInput (monoSum (l, r));
                smoother.Advance (target, d);
                line.Write (x);
                float bandA, bandB;
                ChainOutputs (hilbertPair (cutFilters (line.ReadJustWritten (d, x))), bandA, bandB);
                const float upper = sidebandsAndMix (bandA, bandB, l, r, outL[i], outR[i]);
                fedBack = YMod_Saturation::Tanh3 (upper);
                KeepInRegister (fedBack);
                line.Advance();
                if (++i == numSamples)
                    break;
                target = e.delayTarget.load (relaxed);
                d = smoother.Output (target);
                if (d >= 1.0f)
                    break;
            }
        }
    }

    e.delaySmoother = smoother;
    e.lowCutSection = lowCut;
    e.highCutSection = highCut;
    hilbert0.StoreStates (e.chainA[0], e.chainB[0]);
    hilbert1.StoreStates (e.chainA[1], e.chainB[1]);
    hilbert2.StoreStates (e.chainA[2], e.chainB[2]);
    e.delayLine.SetWriteIndex (line.writeIndex);
    e.noise = random;
    e.feedbackSample = fedBack;
    e.phase = ph;
    e.cutGenerationSeen = seenGeneration;
}

// Audio thread: no allocation, no lock.
void BlockLoopBaseline (YPlug_Kestrane& e, const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    BlockLoop (e, inL, inR, outL, outR, numSamples);
}

#if defined(__x86_64__) || defined(_M_X64)
// Audio thread: no allocation, no lock.
__attribute__ ((target ("avx2"))) void BlockLoopAvx2 (YPlug_Kestrane& e, const float* inL, const float* inR,
                                                      float* outL, float* outR, int numSamples)
{
    BlockLoop (e, inL, inR, outL, outR, numSamples);
}

using BlockLoopFunction = void (*) (YPlug_Kestrane&, const float*, const float*, float*, float*, int);

// Chosen while the module loads, before any audio thread runs, as the saturation's width is.
const BlockLoopFunction chosenBlockLoop = YMod_Saturation::UseAvx2() ? &BlockLoopAvx2 : &BlockLoopBaseline;
#else
constexpr auto chosenBlockLoop = &BlockLoopBaseline;
#endif
} // namespace

// Audio thread: no allocation, no lock.
void YPlug_Kestrane::Process (const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    chosenBlockLoop (*this, inL, inR, outL, outR, numSamples);
}
