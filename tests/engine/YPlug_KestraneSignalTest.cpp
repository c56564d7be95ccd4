#include "EngineTestSupport.h"
#include "YMod_Saturation.h"

#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>

using EngineTest::MakeEngine;
using EngineTest::RunBlocks;
using EngineTest::Settle;

namespace
{
std::complex<double> ChainResponse (const YMod_Biquad (&chain)[3], double f, double fs)
{
    return chain[0].Response (f, fs) * chain[1].Response (f, fs) * chain[2].Response (f, fs);
}

// Runs a tone through a copy of a chain and measures its complex gain after settling.
std::complex<double> MeasuredChainGain (const YMod_Biquad (&chain)[3], double f, double fs)
{
    YMod_Biquad s[3] = { chain[0], chain[1], chain[2] };
    const size_t skip = 32768, n = 65536;
    const std::vector<float> x = ToneAnalysis::Cosine (skip + n, f, fs);
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = s[2].Step (s[1].Step (s[0].Step (x[i])));
    return ToneAnalysis::ToneAt (y.data() + skip, n, f, fs) /
           ToneAnalysis::ToneAt (x.data() + skip, n, f, fs);
}

struct HilbertCase
{
    int sampleRateHz;
    double lowestHz, highestHz;
};

void PrintTo (const HilbertCase& c, std::ostream* os)
{
    *os << c.sampleRateHz << " Hz";
}

class HilbertTransformer : public ::testing::TestWithParam<HilbertCase>
{
};

// Branch A lags branch B by a quarter turn, at unit gain, across the stated band.
TEST_P (HilbertTransformer, BranchesStayNinetyDegreesApart)
{
    const HilbertCase c = GetParam();
    const double fs = c.sampleRateHz;
    YPlug_Kestrane engine;
    engine.SetSampleRate (c.sampleRateHz);

    double worst = 0.0;
    for (double f = c.lowestHz; f <= c.highestHz * 1.0001; f *= 1.02)
    {
        const auto a = ChainResponse (engine.chainA, f, fs);
        const auto b = ChainResponse (engine.chainB, f, fs);
        EXPECT_NEAR (std::abs (a), 1.0, 1e-4) << f;
        EXPECT_NEAR (std::abs (b), 1.0, 1e-4) << f;
        worst = std::max (worst,
                          std::fabs (ToneAnalysis::WrapDegrees (ToneAnalysis::PhaseDegrees (a / b)) + 90.0));
    }
    EXPECT_LE (worst, 0.5);

    // The stated responses are what the sections do to real tones in single precision.
    for (const double f : { c.lowestHz, 100.0, 1000.0, 5000.0, 10000.0, c.highestHz })
    {
        const auto measuredA = MeasuredChainGain (engine.chainA, f, fs);
        const auto measuredB = MeasuredChainGain (engine.chainB, f, fs);
        const auto statedA = ChainResponse (engine.chainA, f, fs);
        EXPECT_NEAR (std::abs (measuredA), 1.0, 2e-3) << f;
        EXPECT_NEAR (ToneAnalysis::WrapDegrees (ToneAnalysis::PhaseDegrees (measuredA / statedA)), 0.0, 0.05)
            << f;
        EXPECT_NEAR (ToneAnalysis::WrapDegrees (ToneAnalysis::PhaseDegrees (measuredA / measuredB)), -90.0,
                     0.5)
            << f;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, HilbertTransformer,
                          ::testing::Values (HilbertCase{ 48000, 25.0, 15000.0 },
                                             HilbertCase{ 96000, 25.0, 21000.0 }));

// A 1000 Hz tone, shifted with the echo fully wet and next to no feedback: one sideband on
// each side in stereo mode, the other one and the carrier far down.
struct ShiftCase
{
    int sampleRateHz;
    float shiftHz;
};

void PrintTo (const ShiftCase& c, std::ostream* os)
{
    *os << c.shiftHz << " Hz shift at " << c.sampleRateHz << " Hz";
}

class FrequencyShift : public ::testing::TestWithParam<ShiftCase>
{
};

TEST_P (FrequencyShift, SidebandsLandWhereTheShiftPutsThem)
{
    const ShiftCase c = GetParam();
    const double fs = c.sampleRateHz;
    auto engine = MakeEngine();
    engine->SetSampleRate (c.sampleRateHz);
    engine->SetParameter (0, 1.0f);                                                  // fully wet
    engine->SetParameter (1, engine->parameters[1].NormalisedFromValue (c.shiftHz)); // shift
    engine->SetParameter (4, 0.0f);                                                  // feedback 0 %
    engine->SetParameter (5, 0.0f);                                                  // low cut 20 Hz
    engine->SetParameter (6, 1.0f);                                                  // high cut 15 kHz
    engine->SetParameter (7, 1.0f);                                                  // stereo
    const double shift = engine->parameters[1].value.load();
    ASSERT_NEAR (shift, c.shiftHz, 0.01);

    const size_t warmUp = static_cast<size_t> (fs), n = static_cast<size_t> (fs);
    const std::vector<float> tone = ToneAnalysis::Cosine (warmUp + n, 1000.0, fs, 0.5);
    const auto out = RunBlocks (*engine, tone, tone);
    const float* left = out.left.data() + warmUp;
    const float* right = out.right.data() + warmUp;

    const double up = 1000.0 + shift, down = 1000.0 - shift;
    const double toneDb = 20.0 * std::log10 (0.5);
    // The filters in the path: low cut and high cut at their widest settings.
    const double pathDb = 20.0 * std::log10 (std::abs (engine->lowCutSection.Response (1000.0, fs) *
                                                       engine->highCutSection.Response (1000.0, fs)));

    EXPECT_NEAR (ToneAnalysis::LevelDb (left, n, up, fs), toneDb + pathDb, 0.2);
    EXPECT_NEAR (ToneAnalysis::LevelDb (right, n, down, fs), toneDb + pathDb, 0.2);
    EXPECT_LT (ToneAnalysis::LevelDb (left, n, down, fs), toneDb - 40.0);
    EXPECT_LT (ToneAnalysis::LevelDb (right, n, up, fs), toneDb - 40.0);
    EXPECT_LT (ToneAnalysis::LevelDb (left, n, 1000.0, fs), toneDb - 40.0);
    EXPECT_LT (ToneAnalysis::LevelDb (right, n, 1000.0, fs), toneDb - 40.0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndDirections, FrequencyShift,
                          ::testing::Values (ShiftCase{ 48000, 100.0f }, ShiftCase{ 48000, -100.0f },
                                             ShiftCase{ 44100, 100.0f }, ShiftCase{ 96000, 100.0f }));

TEST (FrequencyShift, MonoModeCarriesTheUpperSidebandOnBothSides)
{
    const double fs = 48000.0;
    auto engine = MakeEngine();
    engine->SetParameter (0, 1.0f);
    engine->SetParameter (1, engine->parameters[1].NormalisedFromValue (100.0f));
    engine->SetParameter (4, 0.0f);
    engine->SetParameter (7, 0.0f); // mono
    const double shift = engine->parameters[1].value.load();
    const std::vector<float> tone = ToneAnalysis::Cosine (96000, 1000.0, fs, 0.5);
    const auto out = RunBlocks (*engine, tone, tone);
    EXPECT_EQ (std::memcmp (out.left.data(), out.right.data(), sizeof (float) * out.left.size()), 0);
    EXPECT_GT (ToneAnalysis::LevelDb (out.left.data() + 48000, 48000, 1000.0 + shift, fs),
               ToneAnalysis::LevelDb (out.left.data() + 48000, 48000, 1000.0 - shift, fs) + 40.0);
}

// Index of the first output sample above the noise after an impulse at sample 0.
int EchoOnset (YPlug_Kestrane& engine, int length)
{
    std::vector<float> in (static_cast<size_t> (length), 0.0f);
    in[0] = 1.0f;
    const auto out = RunBlocks (engine, in, in);
    for (int i = 0; i < length; ++i)
        if (std::fabs (out.left[static_cast<size_t> (i)]) > 1e-3f)
            return i;
    return -1;
}

// The smoother settles a little short of its target in single precision (0.04 % at most delays,
// 0.07 % at 2000 samples), so the echo may come that much early, never late.
void ExpectEchoAt (int onset, float targetSamples)
{
    EXPECT_LE (static_cast<float> (onset), targetSamples + 1.0f) << "target " << targetSamples;
    EXPECT_GE (static_cast<float> (onset), targetSamples * (1.0f - 0.001f) - 1.0f)
        << "target " << targetSamples;
}

void PrepareForEchoes (YPlug_Kestrane& engine)
{
    engine.SetParameter (0, 1.0f); // fully wet: the dry impulse stays out of the way
    engine.SetParameter (1, 0.5f); // no shift
    engine.SetParameter (4, 0.0f);
    engine.SetParameter (5, 0.0f);
    engine.SetParameter (6, 1.0f);
}

TEST (Echo, FreeTimeImpulseReturnsAfterTheDelay)
{
    for (const float delayMs : { 10.0f, 250.0f })
    {
        auto engine = MakeEngine();
        PrepareForEchoes (*engine);
        engine->SetParameter (2, engine->parameters[2].NormalisedFromValue (delayMs));
        Settle (*engine);
        const float expected = delayMs * 48.0f;
        ASSERT_NEAR (engine->delayTarget.load(), expected, expected * 1e-4f);
        ExpectEchoAt (EchoOnset (*engine, static_cast<int> (expected) + 2000), expected);
    }
}

TEST (Echo, SyncedImpulseReturnsAfterTheNoteValue)
{
    struct Case
    {
        float tempoBpm;
        int index;
        int expectedSamples;
    };
    for (const Case c : { Case{ 150.0f, 1, 1200 }, Case{ 120.0f, 17, 2000 }, Case{ 90.0f, 9, 3000 } })
    {
        auto engine = MakeEngine();
        PrepareForEchoes (*engine);
        engine->SetParameter (3, static_cast<float> (c.index + 1) / 23.0f);
        engine->SetHostTempo (c.tempoBpm);
        Settle (*engine);
        ASSERT_EQ (engine->delayTarget.load(), static_cast<float> (c.expectedSamples));
        ExpectEchoAt (EchoOnset (*engine, c.expectedSamples + 2000), static_cast<float> (c.expectedSamples));
    }
}

TEST (Feedback, FullFeedbackStaysBoundedByTheSaturation)
{
    auto engine = MakeEngine();
    engine->SetParameter (4, 1.0f);
    engine->SetParameter (1, 0.6f);
    engine->SetParameter (5, 0.0f);
    engine->SetParameter (6, 1.0f);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> fullScale (-1.0f, 1.0f);
    float peakFedBack = 0.0f;
    for (int i = 0; i < 200000; ++i)
    {
        const float x = i < 48000 ? fullScale (random) : 0.0f; // a burst, then the loop on its own
        float l = 0.0f, r = 0.0f;
        engine->ProcessSample (x, x, l, r);
        ASSERT_GT (engine->feedbackSample, -1.0f) << i;
        ASSERT_LT (engine->feedbackSample, 1.0f) << i;
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << i;
        peakFedBack = std::max (peakFedBack, std::fabs (engine->feedbackSample));
    }
    EXPECT_GT (peakFedBack, 0.9f); // the loop did build up into the saturation

    // Far louder input drives tanh to its single-precision limit: bounded, but not open.
    for (int i = 0; i < 10000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        const float x = 1000.0f * fullScale (random);
        engine->ProcessSample (x, x, l, r);
        ASSERT_LE (std::fabs (engine->feedbackSample), 1.0f) << i;
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << i;
    }
}

TEST (WetDry, ZeroReturnsTheInputBitExactly)
{
    auto engine = MakeEngine();
    engine->SetParameter (0, 0.0f);
    engine->SetParameter (4, 1.0f);
    engine->SetParameter (1, 0.9f);
    std::mt19937 random (11);
    std::uniform_real_distribution<float> wide (-4.0f, 4.0f);
    std::vector<float> l (20000), r (20000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = wide (random);
        r[i] = i % 97 == 0 ? 0.0f : wide (random) * 1e-3f;
    }
    const auto out = RunBlocks (*engine, l, r, 333);
    EXPECT_EQ (std::memcmp (out.left.data(), l.data(), sizeof (float) * l.size()), 0);
    EXPECT_EQ (std::memcmp (out.right.data(), r.data(), sizeof (float) * r.size()), 0);
}

TEST (WetDry, FullyWetCarriesOnlyTheSidebands)
{
    // Silent delay memory and a tone: before the first echo arrives the output is only noise.
    auto engine = MakeEngine();
    engine->SetParameter (0, 1.0f);
    engine->SetParameter (2, engine->parameters[2].NormalisedFromValue (100.0f));
    Settle (*engine);
    const std::vector<float> tone = ToneAnalysis::Cosine (4000, 1000.0, 48000.0, 0.5);
    const auto out = RunBlocks (*engine, tone, tone);
    EXPECT_LT (ToneAnalysis::Rms (out.left.data(), 4000), 1e-4);
    EXPECT_LT (ToneAnalysis::Rms (out.right.data(), 4000), 1e-4);
}

TEST (Noise, SilentInputStillGivesAFaintOutput)
{
    auto engine = MakeEngine();
    engine->SetParameter (0, 1.0f);
    engine->SetParameter (4, 0.0f);
    std::vector<float> silence (48000, 0.0f);
    const auto out = RunBlocks (*engine, silence, silence);
    const double rms = ToneAnalysis::Rms (out.left.data() + 24000, 24000);
    EXPECT_GT (rms, 1e-7);
    EXPECT_LT (rms, 5e-5);
}

// NaN and infinities from the host reach the outputs only as the dry part of the very samples
// that carry them; the wet path goes on exactly as if those samples had been silent.
TEST (NonFiniteInput, EchoRecoversAtOnce)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    auto poisoned = MakeEngine (9);
    auto reference = MakeEngine (9);
    for (auto* engine : { poisoned.get(), reference.get() })
    {
        engine->SetParameter (0, 0.7f);
        engine->SetParameter (1, 0.7f);
        engine->SetParameter (2, engine->parameters[2].NormalisedFromValue (5.0f));
        engine->SetParameter (4, 0.9f);
    }

    const size_t n = 48000;
    std::vector<float> l = ToneAnalysis::Cosine (n, 440.0, 48000.0, 0.5);
    std::vector<float> r = ToneAnalysis::Cosine (n, 660.0, 48000.0, 0.5);
    std::vector<float> cleanL = l, cleanR = r;
    const std::pair<float, float> bad[] = { { nan, nan },  { inf, inf },   { -inf, -inf },
                                            { inf, -inf }, { nan, 0.25f }, { 3e38f, 3e38f } };
    std::vector<size_t> badAt;
    for (size_t k = 0; k < std::size (bad); ++k)
    {
        const size_t at = 1000 + 777 * k;
        l[at] = bad[k].first;
        r[at] = bad[k].second;
        cleanL[at] = 0.0f;
        cleanR[at] = 0.0f;
        badAt.push_back (at);
    }
    // The reference sees silence where the poisoned engine sees garbage; 3e38 + 3e38 overflows.
    const auto out = RunBlocks (*poisoned, l, r, 256);
    const auto expected = RunBlocks (*reference, cleanL, cleanR, 256);

    for (size_t i = 0; i < n; ++i)
    {
        if (std::find (badAt.begin(), badAt.end(), i) != badAt.end())
            continue;
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << i;
        ASSERT_EQ (out.left[i], expected.left[i]) << i;
        ASSERT_EQ (out.right[i], expected.right[i]) << i;
    }
    EXPECT_TRUE (std::isfinite (poisoned->feedbackSample));

    // Later input echoes as it would have on a clean instance.
    const std::vector<float> later = ToneAnalysis::Cosine (9600, 1000.0, 48000.0, 0.5);
    const auto echoed = RunBlocks (*poisoned, later, later);
    const auto echoedClean = RunBlocks (*reference, later, later);
    EXPECT_EQ (std::memcmp (echoed.left.data(), echoedClean.left.data(), sizeof (float) * later.size()), 0);
    EXPECT_GT (ToneAnalysis::Rms (echoed.left.data() + 4800, 4800), 0.1);
}

// The step-by-step float order with the block loop's own saturation: the engine as it computed
// before its sub-sample path was regrouped, and the bar its distance to the model is held to.
void ReferenceStep (YPlug_Kestrane& e, float inL, float inR, float& outL, float& outR)
{
    EngineTest::PlainStep (e, inL, inR, outL, outR,
                           [] (float upper) { return YMod_Saturation::Tanh3 (upper); });
}

// The block loop keeps its state in locals, runs its reads and writes in separate passes while
// the echo is read far enough back, and under one sample of delay regroups each sample's
// arithmetic by what waits on the fed-back sample. Whatever the block sizes, and while the
// delay glides across every threshold of that scheme (under one sample, a few samples, long),
// every build of it must stay as close to the double-precision model as the step-by-step
// order (within 1 dB), give the same samples whatever the block sizes, bit for bit, and keep
// the delay, the oscillator and the noise in step with the plain step exactly. The AVX2 build
// without fused multiply-add gives the baseline's samples bit for bit.
TEST (BlockLoop, HoldsToTheModelWhateverTheBlocks)
{
    using Variant = YPlug_Kestrane::LoopVariant;
    const int n = 240000;
    std::vector<float> l (n), r (n);
    std::mt19937 random (2);
    std::uniform_real_distribution<float> signal (-1.0f, 1.0f);
    for (int i = 0; i < n; ++i)
    {
        l[static_cast<size_t> (i)] = signal (random);
        r[static_cast<size_t> (i)] = 0.5f * signal (random);
    }

    // Parameter changes at fixed samples, applied to all engines at the same point. The delay
    // starts at the default 0.01 ms (under one sample), glides up to 0.3 ms (14 samples), then
    // 250 ms, back down to 0.3 ms and finally to 0.01 ms again.
    struct Change
    {
        int atSample, index;
        float value; // for the delay in ms, otherwise normalised
    };
    const Change changes[] = {
        { 0, 1, 0.83f },      { 0, 4, 1.0f },       { 20000, 2, 0.3f },
        { 60000, 2, 250.0f }, { 70000, 6, 0.2f },   { 80000, 5, 0.5f },
        { 90000, 1, 0.1f },   { 100000, 2, 0.3f },  { 150000, 3, 5.0f / 23.0f },
        { 151000, 3, 0.0f },  { 170000, 2, 0.01f }, { 200000, 0, 0.9f },
    };
    auto apply = [&] (YPlug_Kestrane& e, int sample)
    {
        for (const Change& c : changes)
            if (c.atSample == sample)
                e.SetParameter (c.index,
                                c.index == 2 ? e.parameters[2].NormalisedFromValue (c.value) : c.value);
    };

    auto plain = MakeEngine (4);
    auto coefficients = MakeEngine (4); // the model's parameters, never processed
    EngineTest::Model model (*coefficients);
    std::vector<float> expectL (n), expectR (n);
    std::vector<double> modelL (n), modelR (n);
    for (int i = 0; i < n; ++i)
    {
        const auto at = static_cast<size_t> (i);
        apply (*plain, i);
        apply (*coefficients, i);
        ReferenceStep (*plain, l[at], r[at], expectL[at], expectR[at]);
        model.Step (*coefficients, l[at], r[at], modelL[at], modelR[at]);
    }
    const double bar = EngineTest::DistanceDb (expectL, expectR, modelL, modelR);

    std::vector<float> baselineL, baselineR;
    for (const Variant variant : { Variant::baseline, Variant::avx2, Variant::fma })
    {
        if (!YPlug_Kestrane::Supports (variant))
            continue;
        std::vector<float> firstL, firstR;
        for (const int seed : { 1, 2, 3 })
        {
            auto blocks = MakeEngine (4);
            std::vector<float> outL (n), outR (n);
            float shortestDelay = 1e9f, longestDelay = 0.0f;
            std::mt19937 sizes (static_cast<unsigned> (seed));
            std::uniform_int_distribution<int> blockSize (1, seed == 1 ? 40 : 700);
            int i = 0;
            while (i < n)
            {
                apply (*blocks, i);
                int count = std::min (blockSize (sizes), n - i);
                for (const Change& c : changes) // end the block at the next change
                    if (c.atSample > i && c.atSample < i + count)
                        count = c.atSample - i;
                const auto at = static_cast<size_t> (i);
                blocks->ProcessWith (variant, &l[at], &r[at], &outL[at], &outR[at], count);
                i += count;
                if (i > 1000)
                {
                    shortestDelay = std::min (shortestDelay, blocks->delaySmoother.state);
                    longestDelay = std::max (longestDelay, blocks->delaySmoother.state);
                }
            }
            const std::string label = "variant " + std::to_string (static_cast<int> (variant)) +
                                      ", block seed " + std::to_string (seed);
            ASSERT_LT (shortestDelay, 1.0f); // the run covered delays under one sample
            ASSERT_GT (longestDelay, 10000.0f);
            EXPECT_LE (EngineTest::DistanceDb (outL, outR, modelL, modelR),
                       bar + EngineTest::modelToleranceDb)
                << label;
            if (seed == 1)
            {
                firstL = outL;
                firstR = outR;
            }
            EXPECT_EQ (std::memcmp (outL.data(), firstL.data(), sizeof (float) * n), 0) << label;
            EXPECT_EQ (std::memcmp (outR.data(), firstR.data(), sizeof (float) * n), 0) << label;
            EXPECT_EQ (blocks->phase, plain->phase) << label;
            EXPECT_EQ (blocks->delaySmoother.state, plain->delaySmoother.state) << label;
            EXPECT_EQ (blocks->delayLine.writeIndex, plain->delayLine.writeIndex) << label;
            EXPECT_EQ (blocks->highCutSection.a1, plain->highCutSection.a1) << label;
            EXPECT_EQ (blocks->noise.state, plain->noise.state) << label;
        }
        if (variant == Variant::baseline)
        {
            baselineL = firstL;
            baselineR = firstR;
        }
        if (variant == Variant::avx2)
        {
            EXPECT_EQ (std::memcmp (firstL.data(), baselineL.data(), sizeof (float) * n), 0);
            EXPECT_EQ (std::memcmp (firstR.data(), baselineR.data(), sizeof (float) * n), 0);
        }
    }
}

TEST (BlockLoop, InPlaceMonoInputMatchesSeparateBuffers)
{
    const size_t n = 5000;
    const std::vector<float> mono = ToneAnalysis::Cosine (n, 300.0, 48000.0, 0.8);
    auto separate = MakeEngine (6);
    auto inPlace = MakeEngine (6);
    for (auto* e : { separate.get(), inPlace.get() })
    {
        e->SetParameter (1, 0.7f);
        e->SetParameter (2, 0.02f);
        e->SetParameter (0, 0.6f);
    }
    const auto expected = RunBlocks (*separate, mono, mono);

    std::vector<float> channel0 = mono, channel1 (n, 0.0f);
    inPlace->Process (channel0.data(), channel0.data(), channel0.data(), channel1.data(),
                      static_cast<int> (n));
    EXPECT_EQ (std::memcmp (channel0.data(), expected.left.data(), sizeof (float) * n), 0);
    EXPECT_EQ (std::memcmp (channel1.data(), expected.right.data(), sizeof (float) * n), 0);
}

TEST (BlockLoop, EmptyBlockChangesNothing)
{
    auto engine = MakeEngine();
    const uint32_t phase = engine->phase;
    engine->Process (nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ (engine->phase, phase);
}
} // namespace
