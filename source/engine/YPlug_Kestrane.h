#pragma once

#include "YMod_Biquad.h"
#include "YMod_DelayLine.h"
#include "YMod_FirstOrder.h"
#include "YMod_Noise.h"
#include "YMod_Parameter.h"

#include <atomic>
#include <cstdint>

// The frequency-shifting echo: every parameter record, coefficient and piece of audio state of
// one plug-in instance, held by value by the processor.
//
// Threads. Process, ProcessSample, SetSampleRate, SetHostTempo and Reset run on the audio
// thread (Reset also while the host is not processing). SetParameter may run on the audio
// thread and on the message thread at the same time as Process. Everything one thread writes
// and the other reads is an atomic scalar; the cut filters' coefficients are only ever written
// on the audio thread (see cutGeneration), so their three values always belong together.
struct YPlug_Kestrane
{
    static constexpr int numParameters = 8;
    static constexpr int defaultSettingOrder[numParameters] = { 0, 1, 2, 3, 5, 6, 4, 7 };
    // The names hosts know the parameters by, in index order (also the render tool's --set names).
    static constexpr const char* parameterNames[numParameters] = {
        "wetDry", "shift", "delay", "sync", "feedback", "lowCut", "highCut", "stereo"
    };

    enum ParameterIndex
    {
        paramWetDry = 0,
        paramShift = 1,
        paramDelay = 2,
        paramSync = 3,
        paramFeedback = 4,
        paramLowCut = 5,
        paramHighCut = 6,
        paramStereo = 7
    };

    static constexpr int numSyncNotes = 22;                   // sync indexes 1..22; -1 and 0 are free time
    static constexpr float maxSyncedDelaySamples = 384000.0f; // 8 s at 48 kHz
    static constexpr int64_t delayLineSize = 524288;          // 2^19: the longest synced delay plus room
    static constexpr int numAllpassCoefs = 12;
    static constexpr int sineTableSize = 256;

    // --- the engine record -------------------------------------------------------------
    // The scalars below that one thread writes and the other reads are std::atomic. The block
    // loop reads them with relaxed loads: each is consumed on its own, so all it needs is an
    // untorn old-or-new value. The writers' side uses sequentially consistent operations,
    // because the derived quantities (phase increment, delay target, ...) re-check their inputs
    // after publishing; see PublishSettled in the source.
    YMod_Parameter parameters[numParameters];
    std::atomic<float> sampleRate{ 48000.0f };
    std::atomic<float> wetMix{ 0.0f };
    std::atomic<float> feedbackGain{ 0.0f };
    float feedbackSample = 0.0f; // saturated upper sideband of the previous sample
    std::atomic<float> upperWeight{ 0.0f };
    std::atomic<float> lowerWeight{ 0.0f };
    std::atomic<float> delayTarget{ 0.0f }; // samples
    std::atomic<int32_t> syncIndex{ -1 };
    float allpassCoefs[numAllpassCoefs] = {};
    std::atomic<float> tempo{ 120.0f }; // beats per minute
    YMod_Biquad chainA[3];
    YMod_Biquad chainB[3];
    uint32_t phase = 0; // one full turn = 2^32
    std::atomic<int32_t> phaseIncrement{ 0 };
    float sineTable[sineTableSize + 1] = {}; // guard entry: interpolation never wraps
    YMod_DelayLine delayLine;
    YMod_FirstOrder lowCutSection;
    YMod_FirstOrder highCutSection;
    YMod_FirstOrder delaySmoother;

    // Per-instance noise source (never the C library's shared generator).
    YMod_Noise noise;

    // Bumped (release) by SetParameter after it stored a new low-cut or high-cut value. The
    // audio thread compares it (acquire) once per sample with cutGenerationSeen and, when it
    // moved, recomputes both sections from the stored values. Two writers are fine: whichever
    // bump the audio thread sees, the values it then reads are at least as new.
    std::atomic<uint32_t> cutGeneration{ 0 };
    uint32_t cutGenerationSeen = 0; // audio thread only

    // Test seam, empty in the product. A derived quantity is published by reading its inputs,
    // storing the result and reading the inputs again (see PublishSettled in the source). When
    // `call` is set it runs after the first read and before the store: the window in which
    // another writer may replace an input. A test plays that other writer there, one step at a
    // time. Set and cleared only while no other thread uses the engine; costs the product one
    // test of a null pointer per publication (a few per parameter change or block, never per
    // sample).
    struct PublishWindow
    {
        void (*call) (void* context, YPlug_Kestrane& engine) = nullptr;
        void* context = nullptr;
    };
    PublishWindow publishWindow;

    // --- operations ------------------------------------------------------------------------
    // Sets up the records, the sine table, the delay memory (the only allocation) and the
    // all-pass coefficients for 48000 Hz and 120 BPM. Does not apply the defaults.
    YPlug_Kestrane();

    YPlug_Kestrane (const YPlug_Kestrane&) = delete;
    YPlug_Kestrane& operator= (const YPlug_Kestrane&) = delete;

    // Every parameter to its default through SetParameter, in defaultSettingOrder, and the cut
    // filters brought up to date. For tests and tools, before processing starts.
    void SetDefaults();

    // Stores a normalised value and recomputes what depends on it. Returns true when the value
    // was taken (the caller then announces the change); false, changing nothing, for an
    // unchanged value, an index outside 0..7 or a value that is NaN or infinite.
    // Audio or message thread: no allocation, no lock.
    bool SetParameter (int index, float newValue);

    // The normalised value (-1 before the first set); 0 for a bad index. Any thread.
    float GetParameter (int index) const;

    // The default normalised value; 0 for a bad index.
    static float GetParameterDefaultValue (int index);

    // Brings every rate-dependent quantity to the new rate; an unchanged rate costs one
    // comparison. A rate <= 0 is ignored. Audio thread: no allocation, no lock.
    void SetSampleRate (int rateHz);

    // Stores a changed host tempo, then recomputes the delay target. Audio thread.
    void SetHostTempo (float bpm);

    // The delay target from the sync setting, the delay value, the tempo and the rate.
    // Audio or message thread: no allocation, no lock.
    void CalcDelayTime();

    // The all-pass coefficients for the current rate, with all six sections silenced.
    // Audio thread: no allocation, no lock.
    void SetHilbertCoefs();

    // Silences the delay memory and every filter state; position, smoother, feedback store,
    // oscillator phase, coefficients and parameters stay. Audio thread, or while not processing.
    void Reset();

    // Applies a pending cut-filter change to the sections now, as the block loop does at its
    // next sample. Audio thread: no allocation, no lock.
    void UpdateCutFilters();

    // One sample pair in, one out. Audio thread: no allocation, no lock.
    void ProcessSample (float inL, float inR, float& outL, float& outR);

    // The block loop. May run in place: inL == outL, and inR may equal inL (mono input).
    // Audio thread: no allocation, no lock.
    void Process (const float* inL, const float* inR, float* outL, float* outR, int numSamples);

    // The builds of the block loop (YPlug_KestraneLoopVariants.h). Process runs the one chosen
    // when the module loads; ProcessWith runs a given one (the baseline where the processor
    // lacks it), for the tests and benchmarks that compare them. Supports and ChosenLoopVariant
    // may run on any thread; ProcessWith as Process.
    enum class LoopVariant
    {
        baseline, // SSE2 on x86-64, NEON on arm64
        avx2,     // AVX2 without fused multiply-add: the baseline's samples bit for bit
        fma       // AVX2 with fused multiply-add
    };
    void ProcessWith (LoopVariant variant, const float* inL, const float* inR, float* outL, float* outR,
                      int numSamples);
    static LoopVariant ChosenLoopVariant();
    static bool Supports (LoopVariant variant);

    // --- pure functions of the mapping, shared by the operations and the tests ----------
    // Any thread, the audio thread included: no allocation, no lock.
    static int32_t PhaseIncrementFor (float shiftHz, float sampleRateHz);
    static int32_t SyncIndexFromNormalised (float x);
    // A parameter's value in its unit for a normalised value, by its record's warp (stereo: the
    // normalised value itself), and back (clamped to the range); without an engine record.
    static float ValueFromNormalised (int index, float x);
    static float NormalisedFromValue (int index, float valueInUnits);
    static float DelayTargetFor (int32_t syncIndex, float delayMs, float tempoBpm, float sampleRateHz);
    static float FeedbackGainFor (float feedbackPercent);

    // Sine and cosine of the table oscillator at a given phase. Any thread: reads only the table.
    void QuadratureAt (uint32_t phaseValue, float& sine, float& cosine) const;

    // Pole constants of the Hilbert transformer, and which two of them each section pairs.
    static constexpr float poleConstants[numAllpassCoefs] = { 28.345022f, 215.29335f, 876.2923f, 3515.293f,
                                                              14107.652f, 62710.73f,  98.36327f, 437.239f,
                                                              1754.7603f, 7039.296f,  28650.65f, 217564.03f };
    static constexpr int chainAPairs[3][2] = { { 5, 0 }, { 1, 4 }, { 2, 3 } };
    static constexpr int chainBPairs[3][2] = { { 6, 11 }, { 7, 10 }, { 8, 9 } };

private:
    // Each recomputes one derived quantity from its inputs. Audio or message thread: no
    // allocation, no lock.
    void PublishWetMix();
    void PublishFeedbackGain();
    void PublishOutputWeights();
    void PublishSyncIndex();
    void PublishPhaseIncrement();
};
