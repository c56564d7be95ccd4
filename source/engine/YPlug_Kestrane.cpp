#include "YPlug_Kestrane.h"

#include "YPlug_KestraneFlow.h"
#include "YPlug_KestraneLoopVariants.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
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
float YPlug_Kestrane::ValueFromNormalised (int index, float x)
{
    if (index < 0 || index >= numParameters)
        return 0.0f;
    const auto& setup = parameterSetup[index];
    return YMod_Parameter::Warp (setup.warpKind, x, setup.minValue, setup.maxValue, setup.warpExponent);
}

// Any thread: pure.
float YPlug_Kestrane::NormalisedFromValue (int index, float valueInUnits)
{
    if (index < 0 || index >= numParameters)
        return 0.0f;
    const auto& setup = parameterSetup[index];
    YMod_Parameter record;
    record.minValue = setup.minValue;
    record.maxValue = setup.maxValue;
    record.warpKind = setup.warpKind;
    record.warpExponent = setup.warpExponent;
    return record.NormalisedFromValue (valueInUnits);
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
using LoopFunction = void (*) (YPlug_Kestrane&, const float*, const float*, float*, float*, int);

#if defined(__x86_64__) || defined(_M_X64)
bool CpuHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

bool CpuHasFma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("fma");
}
#else
bool CpuHasAvx2()
{
    return false;
}

bool CpuHasFma()
{
    return false;
}
#endif

// Audio thread (or any): no allocation, no lock.
LoopFunction LoopFor (YPlug_Kestrane::LoopVariant variant)
{
#if defined(__x86_64__) || defined(_M_X64)
    if (variant == YPlug_Kestrane::LoopVariant::fma)
        return &YPlug_KestraneLoop::RunFma;
    if (variant == YPlug_Kestrane::LoopVariant::avx2)
        return &YPlug_KestraneLoop::RunAvx2;
#else
    (void) variant;
#endif
    return &YPlug_KestraneLoop::RunBaseline;
}

// The one choice for the whole engine, made while the module loads, before any audio thread
// runs: fused multiply-add where the processor has it, else AVX2, else the baseline. The
// saturation's stretch follows the same AVX2 decision. YSMER_ENGINE_BASELINE in the environment
// keeps the baseline and YSMER_ENGINE_NO_FMA the unfused AVX2 build, so the tests and the
// benchmarks can run them on any processor that has them.
YPlug_Kestrane::LoopVariant ChooseVariant()
{
    if (!YMod_Saturation::UseAvx2())
        return YPlug_Kestrane::LoopVariant::baseline;
    if (CpuHasFma() && std::getenv ("YSMER_ENGINE_NO_FMA") == nullptr)
        return YPlug_Kestrane::LoopVariant::fma;
    return YPlug_Kestrane::LoopVariant::avx2;
}

const YPlug_Kestrane::LoopVariant chosenVariant = ChooseVariant();
const LoopFunction chosenBlockLoop = LoopFor (chosenVariant);
} // namespace

// Audio thread: no allocation, no lock.
void YPlug_Kestrane::Process (const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    chosenBlockLoop (*this, inL, inR, outL, outR, numSamples);
}

// Audio thread: no allocation, no lock.
void YPlug_Kestrane::ProcessWith (LoopVariant variant, const float* inL, const float* inR, float* outL,
                                  float* outR, int numSamples)
{
    LoopFor (Supports (variant) ? variant : LoopVariant::baseline) (*this, inL, inR, outL, outR, numSamples);
}

YPlug_Kestrane::LoopVariant YPlug_Kestrane::ChosenLoopVariant()
{
    return chosenVariant;
}

bool YPlug_Kestrane::Supports (LoopVariant variant)
{
    switch (variant)
    {
    case LoopVariant::baseline:
        return true;
    case LoopVariant::avx2:
        return CpuHasAvx2();
    case LoopVariant::fma:
        return CpuHasAvx2() && CpuHasFma();
    }
    return false;
}
