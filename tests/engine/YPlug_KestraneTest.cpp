/*
 * GoogleTest cases that hold the delay and frequency-shift engine to worked numbers, from
 * parameter and tempo input through derived quantities to the state the audio loop carries. A
 * plain YPlug_Kestrane shows the state before any parameter is set, while MakeEngine supplies an
 * engine with the defaults already applied. Tables feed the parameterised suites for parameter
 * mapping, phase increments and delay targets, and the tests after them run audio to see what a
 * rate change, a reset or a filter update keeps and what it clears. Those later tests first dirty
 * the engine with Scribble, because a check for silence or for kept state proves nothing on an
 * engine that is still at zero. The tests read the engine's members directly, so renaming a member
 * or changing its representation breaks them.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <limits>

using EngineTest::MakeEngine;

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
// Serves two purposes: as bad input for SetParameter and SetHostTempo, and as the "not checked"
// mark in derivedCases.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST (EngineConstruction, SetsUpFor48kAnd120BpmWithoutApplyingDefaults)
{
    YPlug_Kestrane engine;
    EXPECT_EQ (engine.sampleRate.load(), 48000.0f);
    EXPECT_EQ (engine.tempo.load(), 120.0f);
    EXPECT_EQ (engine.feedbackSample, 0.0f);
    EXPECT_EQ (engine.phase, 0u);
    EXPECT_EQ (engine.phaseIncrement.load(), 0);
    // The size is 2^19, so the mask of size - 1 has all 19 low bits set and can wrap an index with
    // a single AND. The two values must change together.
    EXPECT_EQ (engine.delayLine.size, 524288);
    EXPECT_EQ (engine.delayLine.mask, 524287);
    // The gain at rest is b0 / (1 + a1) = 0.0001 / 0.0001 = 1, so the smoother settles on its
    // target and not on a scaled copy of it.
    EXPECT_EQ (engine.delaySmoother.a1, -0.9999f);
    EXPECT_EQ (engine.delaySmoother.b0, 0.0001f);
    EXPECT_EQ (engine.delaySmoother.b1, 0.0f);
    EXPECT_EQ (engine.delaySmoother.state, 0.0f);
    // Cut sections are pass-through until the defaults reach them.
    EXPECT_EQ (engine.lowCutSection.b0, 1.0f);
    EXPECT_EQ (engine.lowCutSection.a1, 0.0f);
    // -1 lies outside the normalised range 0 to 1, so it marks a parameter that has not been set
    // and differs from every value a first set can store.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (engine.GetParameter (i), -1.0f);
    // All-pass coefficients for 48 kHz: (1 - P/fs) / (1 + P/fs).
    EXPECT_NEAR (engine.allpassCoefs[0], 0.99881965, 1e-6);
    EXPECT_NEAR (engine.allpassCoefs[11], -0.63850526, 1e-6);
}

TEST (EngineConstruction, DefaultsGiveTheStartingQuantities)
{
    auto engine = MakeEngine();
    EXPECT_EQ (engine->wetMix.load(), 0.5f);
    // The gain runs linearly from 0.0001 at 0 to 0.5 at 1, so the middle is 0.0001 + 0.5 * 0.4999
    // = 0.25005.
    EXPECT_NEAR (engine->feedbackGain.load(), 0.25005f, 1e-7f);
    EXPECT_EQ (engine->upperWeight.load(), 0.0f);
    EXPECT_EQ (engine->lowerWeight.load(), 1.0f);
    EXPECT_EQ (engine->syncIndex.load(), -1);
    // The delay is counted in samples: 0.01 ms at 48 samples per millisecond is 0.48.
    EXPECT_NEAR (engine->delayTarget.load(), 0.48f, 1e-5f);
    EXPECT_EQ (engine->phaseIncrement.load(), 0);
    EXPECT_NEAR (engine->lowCutSection.a1, -0.97415835f, 1.5e-7f);
    EXPECT_NEAR (engine->highCutSection.a1, -0.5068763f, 1.5e-7f);
    // b0 is 1 + a1, here 1 - 0.5068763 = 0.4931237, which gives the high cut unity gain at 0 Hz.
    EXPECT_NEAR (engine->highCutSection.b0, 0.4931237f, 1.5e-7f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (engine->GetParameter (i), YPlug_Kestrane::GetParameterDefaultValue (i));
}

TEST (SetParameter, UnchangedValueIsSkipped)
{
    auto engine = MakeEngine();
    EXPECT_FALSE (engine->SetParameter (0, 0.5f));
    EXPECT_TRUE (engine->SetParameter (0, 0.25f));
    EXPECT_FALSE (engine->SetParameter (0, 0.25f));
    EXPECT_EQ (engine->wetMix.load(), 0.25f);
}

TEST (SetParameter, FirstSetAlwaysAppliesEvenAtZero)
{
    YPlug_Kestrane engine;
    // Plants a wrong index, so the -1 below can only come from SetParameter having applied the
    // zero.
    engine.syncIndex.store (5);
    EXPECT_TRUE (engine.SetParameter (3, 0.0f));
    EXPECT_EQ (engine.syncIndex.load(), -1);
}

TEST (SetParameter, OutOfRangeIsClampedAndRepeatsApplyAgain)
{
    auto engine = MakeEngine();
    // The incoming value is compared before it is clamped. 1.5 differs from the stored 1.0 each
    // time and so applies again, whereas a plain 1.0 matches and is skipped.
    EXPECT_TRUE (engine->SetParameter (0, 1.5f));
    EXPECT_EQ (engine->GetParameter (0), 1.0f);
    EXPECT_EQ (engine->wetMix.load(), 1.0f);
    EXPECT_TRUE (engine->SetParameter (0, 1.5f)); // the stored value is the clamped one
    EXPECT_FALSE (engine->SetParameter (0, 1.0f));
    EXPECT_TRUE (engine->SetParameter (0, -3.0f));
    EXPECT_EQ (engine->GetParameter (0), 0.0f);
    EXPECT_EQ (engine->wetMix.load(), 0.0f);
}

TEST (SetParameter, StereoKeepsUnclampedValue)
{
    auto engine = MakeEngine();
    // Only the normalised side is clamped for this parameter: GetParameter reports 1.0 while the
    // parameter's own value holds the raw 2.5.
    EXPECT_TRUE (engine->SetParameter (7, 2.5f));
    EXPECT_EQ (engine->GetParameter (7), 1.0f);
    EXPECT_EQ (engine->parameters[7].value.load(), 2.5f);
}

TEST (SetParameter, NonFiniteAndBadIndexChangeNothing)
{
    auto engine = MakeEngine();
    for (int i = 0; i < 8; ++i)
        for (const float bad : { nan, inf, -inf })
        {
            EXPECT_FALSE (engine->SetParameter (i, bad)) << i;
            EXPECT_EQ (engine->GetParameter (i), YPlug_Kestrane::GetParameterDefaultValue (i)) << i;
        }
    EXPECT_EQ (engine->wetMix.load(), 0.5f);
    EXPECT_NEAR (engine->delayTarget.load(), 0.48f, 1e-5f);
    EXPECT_FALSE (engine->SetParameter (8, 0.3f));
    EXPECT_FALSE (engine->SetParameter (-1, 0.3f));
    // A bad index reads as 0, which keeps it distinct from the -1 of a valid parameter that has
    // not been set.
    EXPECT_EQ (engine->GetParameter (8), 0.0f);
    EXPECT_EQ (engine->GetParameter (-1), 0.0f);
}

struct DerivedCase
{
    int index;
    float normalised;
    float wetMix, feedbackGain, upperWeight, lowerWeight; // NAN: not checked
};

// Parameter 7 acts as a switch with its threshold at 0.5. Exactly 0.5 still belongs to the upper
// side, and a value just above it selects the lower side.
const DerivedCase derivedCases[] = {
    { 0, 0.0f, 0.0f, nan, nan, nan },     { 0, 1.0f, 1.0f, nan, nan, nan },
    { 0, 0.37f, 0.37f, nan, nan, nan },   { 4, 0.0f, nan, 0.0001f, nan, nan },
    { 4, 0.5f, nan, 0.25005f, nan, nan }, { 4, 1.0f, nan, 0.5f, nan, nan },
    { 7, 0.5f, nan, nan, 1.0f, 0.0f },    { 7, 0.5000001f, nan, nan, 0.0f, 1.0f },
    { 7, 0.0f, nan, nan, 1.0f, 0.0f },    { 7, 1.0f, nan, nan, 0.0f, 1.0f },
};

// GoogleTest finds PrintTo through the argument's type, so it must stay in the same namespace as
// DerivedCase. Without it a failing case would be shown as raw bytes.
void PrintTo (const DerivedCase& c, std::ostream* os)
{
    *os << "parameter " << c.index << " at " << EngineTest::Shortest (c.normalised);
}

class DerivedQuantity : public ::testing::TestWithParam<DerivedCase>
{
};

TEST_P (DerivedQuantity, FollowsItsParameter)
{
    const DerivedCase c = GetParam();
    auto engine = MakeEngine();
    // Setting the value already held would be skipped, and the checks would then see the untouched
    // default. Going through 0.5, or 0.6 when the case itself is 0.5, makes the second call a real
    // change.
    engine->SetParameter (c.index, c.normalised == 0.5f ? 0.6f : 0.5f); // make sure it is a change
    engine->SetParameter (c.index, c.normalised);
    if (!std::isnan (c.wetMix))
    {
        EXPECT_NEAR (engine->wetMix.load(), c.wetMix, 1e-7f);
    }
    if (!std::isnan (c.feedbackGain))
    {
        EXPECT_NEAR (engine->feedbackGain.load(), c.feedbackGain, 1e-7f);
    }
    if (!std::isnan (c.upperWeight))
    {
        EXPECT_EQ (engine->upperWeight.load(), c.upperWeight);
    }
    if (!std::isnan (c.lowerWeight))
    {
        EXPECT_EQ (engine->lowerWeight.load(), c.lowerWeight);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, DerivedQuantity, ::testing::ValuesIn (derivedCases));

// The sync list sends k / 23 for item k, which must select index k - 1, for every k.
class SyncMapping : public ::testing::TestWithParam<int>
{
};

TEST_P (SyncMapping, ItemKSelectsIndexKMinusOne)
{
    const int k = GetParam();
    const float sent = static_cast<float> (k) / 23.0f;
    auto engine = MakeEngine();
    engine->SetParameter (3, sent);
    EXPECT_EQ (engine->syncIndex.load(), k - 1);

    // Values strictly between the neighbouring thresholds stay in the lower index.
    const float below = std::nextafter (sent, 0.0f);
    if (k >= 2)
    {
        // Confirms that one float step below k / 23 has not reached the threshold of item k - 1.
        // Otherwise the next expectation would be testing a different interval.
        ASSERT_GT (below, static_cast<float> (k - 1) / 23.0f);
        EXPECT_EQ (YPlug_Kestrane::SyncIndexFromNormalised (below), k - 1);
        EXPECT_EQ (YPlug_Kestrane::SyncIndexFromNormalised ((static_cast<float> (k) - 0.5f) / 23.0f), k - 1);
    }
    // k = 23 sends exactly 1.0, and nextafter (1, 1) returns 1 again, which still maps to 22.
    // There is no interval above the last item to test.
    if (k < 23)
    {
        EXPECT_EQ (YPlug_Kestrane::SyncIndexFromNormalised (std::nextafter (sent, 1.0f)), k);
    }
}

// Range excludes its end, so this runs k = 1 to 23. Item 0, which maps to -1, is covered by the
// next test.
INSTANTIATE_TEST_SUITE_P (AllItems, SyncMapping, ::testing::Range (1, 24));

// Rounding 23 * value up and subtracting 1 would turn the slightly too large product for 15 / 23
// into 15 instead of 14. The mapping must absorb that error and yet send a tiny positive value
// such as 1e-9 to index 0, since only zero itself gives -1.
TEST (SyncMapping, EndsAndTheInexactProduct)
{
    // The case the mapping must absorb: 23 * (15 / 23) lands above 15 in single precision.
    const float fifteen = 15.0f / 23.0f;
    ASSERT_GT (23.0f * fifteen, 15.0f);
    EXPECT_EQ (YPlug_Kestrane::SyncIndexFromNormalised (fifteen), 14);
    EXPECT_EQ (YPlug_Kestrane::SyncIndexFromNormalised (0.0f), -1);
    EXPECT_EQ (YPlug_Kestrane::SyncIndexFromNormalised (1e-9f), 0);
    EXPECT_EQ (YPlug_Kestrane::SyncIndexFromNormalised (1.0f), 22);
}

struct IncrementCase
{
    float shiftHz, sampleRateHz;
    int32_t expected;
    int32_t tolerance; // single precision carries 24 bits of the 32
};

// The increment is shift * 2^32 / rate, so one full turn of the oscillator is 2^32 steps. 100 Hz
// at 48000 Hz gives 8947848.53, stored as 8947849. A float near 89478485 moves in steps of 8,
// hence that tolerance. A shift equal to the rate would need 2^32, which no int32_t holds, so the
// result must stop at the type's limits and not wrap round to 0.
const IncrementCase incrementCases[] = {
    { 100.0f, 48000.0f, 8947849, 0 },
    { -100.0f, 48000.0f, -8947849, 0 },
    { 0.0f, 48000.0f, 0, 0 },
    { 7.6e-17f, 48000.0f, 0, 0 },
    { 1000.0f, 48000.0f, 89478485, 8 },                           // 1000 * 2^32 / 48000
    { -31.25f, 44100.0f, -3043485, 1 },                           // -31.25 * 2^32 / 44100
    { 1000.0f, 1000.0f, std::numeric_limits<int32_t>::max(), 0 }, // s * 2^32 / fs beyond 32 bits
    { -1000.0f, 1000.0f, std::numeric_limits<int32_t>::min(), 0 },
};

void PrintTo (const IncrementCase& c, std::ostream* os)
{
    *os << c.shiftHz << " Hz at " << c.sampleRateHz << " Hz";
}

class PhaseIncrement : public ::testing::TestWithParam<IncrementCase>
{
};

TEST_P (PhaseIncrement, FromShiftAndRate)
{
    const IncrementCase c = GetParam();
    // Widened to 64 bits so that the subtraction below cannot overflow, even if the result and the
    // expected value sit at opposite ends of the 32-bit range.
    const int64_t increment = YPlug_Kestrane::PhaseIncrementFor (c.shiftHz, c.sampleRateHz);
    EXPECT_LE (std::llabs (increment - c.expected), c.tolerance) << c.shiftHz << " Hz at " << c.sampleRateHz;
}

INSTANTIATE_TEST_SUITE_P (Table, PhaseIncrement, ::testing::ValuesIn (incrementCases));

TEST (PhaseIncrement, ShiftParameterSetsIt)
{
    auto engine = MakeEngine();
    // The parameter's scale is warped, so the normalised position for 100 Hz comes from the
    // parameter itself. The tolerance of 200 steps amounts to about 0.002 Hz at 48000 Hz.
    const float hundredHz = engine->parameters[1].NormalisedFromValue (100.0f);
    engine->SetParameter (1, hundredHz);
    EXPECT_NEAR (engine->phaseIncrement.load(), 8947849, 200); // the warp's rounding of 100 Hz
    engine->SetParameter (1, 0.5f);
    EXPECT_EQ (engine->phaseIncrement.load(), 0);
}

// Synced delay targets at 48000 Hz and 120 BPM: 24000 samples per beat.
struct SyncTargetCase
{
    int index;
    float expectedSamples;
};

// Index 5 is one beat, 60 / 120 * 48000 = 24000 samples. Indexes 1 to 8 double from 1500. Indexes
// 9 to 15 are 1.5 times indexes 1 to 7, as dotted notes are, and 16 to 22 are two thirds of them,
// as triplets are: 24000 becomes 36000 at index 13 and 16000 at index 20.
const SyncTargetCase syncTargetCases[] = {
    { 1, 1500.0f },   { 2, 3000.0f },   { 3, 6000.0f },   { 4, 12000.0f },  { 5, 24000.0f },
    { 6, 48000.0f },  { 7, 96000.0f },  { 8, 192000.0f }, { 9, 2250.0f },   { 10, 4500.0f },
    { 11, 9000.0f },  { 12, 18000.0f }, { 13, 36000.0f }, { 14, 72000.0f }, { 15, 144000.0f },
    { 16, 1000.0f },  { 17, 2000.0f },  { 18, 4000.0f },  { 19, 8000.0f },  { 20, 16000.0f },
    { 21, 32000.0f }, { 22, 64000.0f },
};

void PrintTo (const SyncTargetCase& c, std::ostream* os)
{
    *os << "index " << c.index;
}

class SyncTarget : public ::testing::TestWithParam<SyncTargetCase>
{
};

TEST_P (SyncTarget, NoteValueAt120Bpm)
{
    const SyncTargetCase c = GetParam();
    auto engine = MakeEngine();
    // Item k selects index k - 1, so index 5 is reached by sending 6 / 23.
    engine->SetParameter (3, static_cast<float> (c.index + 1) / 23.0f);
    ASSERT_EQ (engine->syncIndex.load(), c.index);
    EXPECT_NEAR (engine->delayTarget.load(), c.expectedSamples, c.expectedSamples * 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (AllNotes, SyncTarget, ::testing::ValuesIn (syncTargetCases));

struct TempoCase
{
    float tempoBpm;
    int index;
    float expectedSamples;
};

// The limit of 384000 samples is 8 seconds at 48000 Hz and fits inside the 524288-sample delay
// line. At 60 BPM index 8 takes 8 beats of 48000 samples and just meets it; at 50 BPM it would
// take 8 * 57600 = 460800. Unusable tempos must still end in a finite target between 0 and that
// limit.
const TempoCase tempoCases[] = {
    { 60.0f, 8, 384000.0f }, // "8/4" at 60 BPM is exactly the limit
    { 50.0f, 8, 384000.0f }, // and is capped below it
    { 0.0f, 1, 384000.0f },  // no tempo: every synced setting runs into the limit
    { 0.0f, 16, 384000.0f },   { -0.0f, 5, 384000.0f },
    { -120.0f, 5, 384000.0f },                   // nonsense tempos behave like tempo 0
    { nan, 5, 384000.0f },     { inf, 5, 0.0f }, // an infinitely fast beat has no length
    { 1e-30f, 1, 384000.0f },  { 1e30f, 22, 0.0f },
    { 240.0f, 5, 12000.0f },
};

void PrintTo (const TempoCase& c, std::ostream* os)
{
    *os << "index " << c.index << " at " << c.tempoBpm << " BPM";
}

class TempoSync : public ::testing::TestWithParam<TempoCase>
{
};

TEST_P (TempoSync, TargetStaysWithinTheDelayMemory)
{
    const TempoCase c = GetParam();
    auto engine = MakeEngine();
    engine->SetParameter (3, static_cast<float> (c.index + 1) / 23.0f);
    // The note value is chosen first, at the initial 120 BPM, so the new target depends on
    // SetHostTempo recomputing it.
    engine->SetHostTempo (c.tempoBpm);
    const float target = engine->delayTarget.load();
    // A NaN target fails both range checks, since every ordered comparison with NaN is false.
    EXPECT_GE (target, 0.0f);
    EXPECT_LE (target, 384000.0f);
    EXPECT_NEAR (target, c.expectedSamples, 1e-3f) << "tempo " << c.tempoBpm << " index " << c.index;
}

INSTANTIATE_TEST_SUITE_P (Cases, TempoSync, ::testing::ValuesIn (tempoCases));

TEST (FreeTime, IsNotCappedAndScalesWithRate)
{
    auto engine = MakeEngine();
    // The top of the range is 1000 ms: 48000 samples at 48 per millisecond, and twice that after
    // the rate doubles.
    engine->SetParameter (2, 1.0f);
    EXPECT_NEAR (engine->delayTarget.load(), 48000.0f, 0.05f);
    engine->SetSampleRate (96000);
    EXPECT_NEAR (engine->delayTarget.load(), 96000.0f, 0.1f);

    // Sync indexes -1 and 0 are both free time; the tempo does not matter there.
    engine->SetParameter (3, 1.0f / 23.0f);
    ASSERT_EQ (engine->syncIndex.load(), 0);
    // Tempo 0 drives synced settings to 384000 samples, so a target that stays at 96000 shows that
    // index 0 does not use the tempo.
    engine->SetHostTempo (0.0f);
    EXPECT_NEAR (engine->delayTarget.load(), 96000.0f, 0.1f);
    engine->SetParameter (3, 0.0f);
    ASSERT_EQ (engine->syncIndex.load(), -1);
    EXPECT_NEAR (engine->delayTarget.load(), 96000.0f, 0.1f);
}

TEST (Oscillator, SineTableAndQuadrature)
{
    YPlug_Kestrane engine;
    EXPECT_EQ (engine.sineTable[0], 0.0f);
    EXPECT_EQ (engine.sineTable[64], 1.0f);
    // The table has 257 entries, so that interpolation from entry 255 can read its upper neighbour
    // without wrapping. The last entry is the sine of 2 pi rounded to float, which is slightly off
    // zero.
    EXPECT_NEAR (engine.sineTable[256], 1.7484555e-7f, 1e-13f);

    float sine = -1.0f, cosine = -1.0f;
    engine.QuadratureAt (0u, sine, cosine);
    EXPECT_EQ (sine, 0.0f);
    EXPECT_EQ (cosine, 1.0f);

    // k = 255, f = 0.5: halfway between entries 255 and 256, and 63 and 64 for the cosine.
    engine.QuadratureAt (0xff800000u, sine, cosine);
    EXPECT_EQ (sine, 0.5f * engine.sineTable[255] + 0.5f * engine.sineTable[256]);
    EXPECT_EQ (cosine, 0.5f * engine.sineTable[63] + 0.5f * engine.sineTable[64]);

    // Step 225 lands on 0xffffff87, past the bound, so the loop ends before p overflows. A
    // different stride could jump over the bound, wrap and keep going.
    for (uint32_t p = 0; p < 0xffff0000u; p += 0x01234567u)
    {
        engine.QuadratureAt (p, sine, cosine);
        const double angle = double (p) / 4294967296.0 * 2.0 * 3.14159265358979;
        // Straight-line interpolation over steps of 2 pi / 256 is off by at most step^2 / 8, about
        // 7.5e-5, so 1e-4 leaves little room for a coarser table.
        EXPECT_NEAR (sine, std::sin (angle), 1e-4);
        EXPECT_NEAR (cosine, std::cos (angle), 1e-4);
    }
}

TEST (Oscillator, PhaseAdvancesByIncrementAndWraps)
{
    auto engine = MakeEngine();
    engine->SetParameter (1, 1.0f); // +1000 Hz
    const int32_t increment = engine->phaseIncrement.load();
    // This is 16 steps short of a full turn, so the next increment has to wrap. Unsigned
    // arithmetic does that modulo 2^32 on both sides of the comparison.
    engine->phase = 0xfffffff0u;
    float l = 0.0f, r = 0.0f;
    engine->ProcessSample (0.0f, 0.0f, l, r);
    EXPECT_EQ (engine->phase, 0xfffffff0u + static_cast<uint32_t> (increment));

    engine->SetParameter (1, 0.0f); // -1000 Hz turns the phase backwards
    const uint32_t before = engine->phase;
    engine->ProcessSample (0.0f, 0.0f, l, r);
    EXPECT_EQ (engine->phase, before - static_cast<uint32_t> (increment));
}

// Runs 3000 samples in place, a sine on the left and a constant on the right, so that the delay
// memory, filter states, feedback sample and phase move away from zero. Parameter 1 is left at
// 0.8, which the Reset test reads back.
void Scribble (YPlug_Kestrane& engine)
{
    std::vector<float> l (3000), r (3000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = std::sin (0.01f * static_cast<float> (i));
        r[i] = 0.3f;
    }
    engine.SetParameter (1, 0.8f);
    engine.SetParameter (2, 0.1f);
    engine.Process (l.data(), r.data(), l.data(), r.data(), 3000);
}

// Scans the whole buffer and not just the part written lately, and demands exact zeros, so a
// partial clear or a decaying tail counts as not silent.
bool DelayMemorySilent (const YPlug_Kestrane& engine)
{
    for (int64_t i = 0; i < engine.delayLine.size; ++i)
        if (engine.delayLine.buffer[i] != 0.0f)
            return false;
    return true;
}

TEST (SampleRate, ChangeRecomputesAndSilencesButKeepsMotion)
{
    auto engine = MakeEngine();
    Scribble (*engine);
    // These four values carry the engine's motion. They are saved before the rate change because
    // they must come through it untouched, while the audio memory and filter states are cleared.
    const uint32_t phase = engine->phase;
    const float smoother = engine->delaySmoother.state;
    const float fedBack = engine->feedbackSample;
    const int64_t position = engine->delayLine.writeIndex;
    ASSERT_FALSE (DelayMemorySilent (*engine));

    engine->SetSampleRate (96000);
    EXPECT_EQ (engine->sampleRate.load(), 96000.0f);
    EXPECT_TRUE (DelayMemorySilent (*engine));
    EXPECT_EQ (engine->lowCutSection.state, 0.0f);
    EXPECT_EQ (engine->highCutSection.state, 0.0f);
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_EQ (engine->chainA[s].w1, 0.0f);
        EXPECT_EQ (engine->chainB[s].w2, 0.0f);
    }
    // Builds the reference all-pass coefficients without SetSampleRate, by storing the rate and
    // calling SetHilbertCoefs, so the comparison does not rest on the function under test.
    YPlug_Kestrane fresh;
    fresh.sampleRate.store (96000.0f);
    fresh.SetHilbertCoefs();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (engine->allpassCoefs[i], fresh.allpassCoefs[i]);
    EXPECT_EQ (engine->phaseIncrement.load(),
               YPlug_Kestrane::PhaseIncrementFor (engine->parameters[1].value.load(), 96000.0f));
    // The cut sections must already hold the coefficients for the new rate here, with no
    // UpdateCutFilters call or processed sample in between. A parameter change works differently
    // and waits for the audio thread.
    const auto low = YMod_FirstOrder::LowCut (engine->parameters[5].value.load(), 96000.0f);
    EXPECT_EQ (engine->lowCutSection.a1, low.a1);
    const auto high = YMod_FirstOrder::HighCut (engine->parameters[6].value.load(), 96000.0f);
    EXPECT_EQ (engine->highCutSection.a1, high.a1);
    EXPECT_EQ (engine->highCutSection.b0, high.b0);
    // The delay parameter's value is in milliseconds, and 96000 Hz is 96 samples per millisecond.
    EXPECT_NEAR (engine->delayTarget.load(), engine->parameters[2].value.load() * 96.0f, 1e-3f);

    EXPECT_EQ (engine->phase, phase);
    EXPECT_EQ (engine->delaySmoother.state, smoother);
    EXPECT_EQ (engine->feedbackSample, fedBack);
    EXPECT_EQ (engine->delayLine.writeIndex, position);
}

TEST (SampleRate, SameRateTwiceClearsOnce)
{
    auto engine = MakeEngine();
    // The real change happens before any audio has run. The repeated call below must then leave
    // both the delay memory and the filter state alone, so a host that announces the same rate
    // again does not cut off the sound.
    engine->SetSampleRate (44100);
    Scribble (*engine);
    const float lowState = engine->lowCutSection.state;
    engine->SetSampleRate (44100);
    EXPECT_FALSE (DelayMemorySilent (*engine));
    EXPECT_EQ (engine->lowCutSection.state, lowState);
}

TEST (SampleRate, NonPositiveRateIsIgnored)
{
    auto engine = MakeEngine();
    Scribble (*engine);
    // Zero or a negative rate must be rejected before anything is cleared: the old rate stays and
    // the recorded audio survives.
    engine->SetSampleRate (0);
    engine->SetSampleRate (-44100);
    EXPECT_EQ (engine->sampleRate.load(), 48000.0f);
    EXPECT_FALSE (DelayMemorySilent (*engine));
}

TEST (Reset, SilencesMemoryAndFiltersOnly)
{
    auto engine = MakeEngine();
    Scribble (*engine);
    const uint32_t phase = engine->phase;
    const float smoother = engine->delaySmoother.state;
    const float fedBack = engine->feedbackSample;
    const int64_t position = engine->delayLine.writeIndex;
    const float lowA1 = engine->lowCutSection.a1;
    // If the fed-back sample were zero, finding it unchanged after Reset would not tell keeping it
    // from clearing it.
    ASSERT_NE (fedBack, 0.0f);

    engine->Reset();
    EXPECT_TRUE (DelayMemorySilent (*engine));
    EXPECT_EQ (engine->lowCutSection.state, 0.0f);
    EXPECT_EQ (engine->highCutSection.state, 0.0f);
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_EQ (engine->chainA[s].w1, 0.0f);
        EXPECT_EQ (engine->chainA[s].w2, 0.0f);
        EXPECT_EQ (engine->chainB[s].w1, 0.0f);
        EXPECT_EQ (engine->chainB[s].w2, 0.0f);
    }
    // Reset leaves the oscillator phase, smoother, feedback sample, write position, coefficients
    // and parameter values as they were, so the feedback sample is not silenced along with the
    // delay memory.
    EXPECT_EQ (engine->phase, phase);
    EXPECT_EQ (engine->delaySmoother.state, smoother);
    EXPECT_EQ (engine->feedbackSample, fedBack);
    EXPECT_EQ (engine->delayLine.writeIndex, position);
    EXPECT_EQ (engine->lowCutSection.a1, lowA1);
    EXPECT_EQ (engine->GetParameter (1), 0.8f);
}

TEST (CutHandOver, AudioThreadAppliesTheNewTripleAndKeepsState)
{
    auto engine = MakeEngine();
    Scribble (*engine);
    const float lowState = engine->lowCutSection.state;
    const float highState = engine->highCutSection.state;
    ASSERT_NE (lowState, 0.0f);

    // The top of the low cut is 3000 Hz and the bottom of the high cut is 50 Hz, the frequencies
    // used for the reference coefficients below.
    engine->SetParameter (5, 1.0f);
    engine->SetParameter (6, 0.0f);
    // Nothing written by the setter: the sections change on the audio thread.
    EXPECT_NEAR (engine->lowCutSection.a1, -0.97415835f, 1.5e-7f);
    engine->UpdateCutFilters();
    const auto low = YMod_FirstOrder::LowCut (3000.0f, 48000.0f);
    const auto high = YMod_FirstOrder::HighCut (50.0f, 48000.0f);
    EXPECT_EQ (engine->lowCutSection.a1, low.a1);
    EXPECT_EQ (engine->highCutSection.a1, high.a1);
    EXPECT_EQ (engine->highCutSection.b0, high.b0);
    // Only the coefficients are replaced. Each filter goes on from its running state, where
    // clearing it would make the output jump whenever a cut is moved.
    EXPECT_EQ (engine->lowCutSection.state, lowState);
    EXPECT_EQ (engine->highCutSection.state, highState);

    // The block loop does the same at its next sample.
    engine->SetParameter (5, 0.0f);
    float l = 0.0f, r = 0.0f;
    engine->ProcessSample (0.0f, 0.0f, l, r);
    EXPECT_EQ (engine->lowCutSection.a1, YMod_FirstOrder::LowCut (20.0f, 48000.0f).a1);
}
} // namespace
