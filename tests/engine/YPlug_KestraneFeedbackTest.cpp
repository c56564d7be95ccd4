// The feedback path by what it does to a signal: when an echo comes back, how loud each repeat
// is, where the shifter moves it on every trip, what one cut filter does on its own, and how
// loud the trace of noise is. Expected values come from FeedbackPathModel (the documented
// formulas), never from the engine's own functions.
#include "EngineTestSupport.h"

#include "support/FeedbackPathModel.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

using EngineTest::MakeEngine;
using EngineTest::RunBlocks;

namespace
{
namespace Model = FeedbackPathModel;

constexpr double fs = 48000.0;

// Holds the read position at exactly `samples` behind the write position from the next sample
// on: the target and the smoother's state at its fixed point, so the glide from 0 that a fresh
// engine starts with is skipped. Call after the parameters are set (a delay, sync, tempo or rate
// change recomputes the target).
void HoldDelayAt (YPlug_Kestrane& engine, float samples)
{
    const float state = Model::SmootherStateHolding (samples);
    ASSERT_GE (state, 0.0f) << "no smoother state holds " << samples << " samples exactly";
    engine.delayTarget.store (samples);
    engine.delaySmoother.state = state;
}

// Fully wet, no shift, next to no feedback, both cut filters at their widest.
void OpenPath (YPlug_Kestrane& engine)
{
    engine.SetParameter (0, 1.0f);
    engine.SetParameter (1, 0.5f);
    engine.SetParameter (4, 0.0f);
    engine.SetParameter (5, 0.0f);
    engine.SetParameter (6, 1.0f);
}

// Runs the input through the engine in blocks of blockSize; a block size of 1 goes through
// ProcessSample, as a host calling with one-sample blocks would.
EngineTest::Stereo RunInBlocksOf (YPlug_Kestrane& engine, const std::vector<float>& in, int blockSize)
{
    if (blockSize > 1)
        return RunBlocks (engine, in, in, blockSize);
    EngineTest::Stereo out{ std::vector<float> (in.size()), std::vector<float> (in.size()) };
    for (size_t i = 0; i < in.size(); ++i)
        engine.ProcessSample (in[i], in[i], out.left[i], out.right[i]);
    return out;
}

//==============================================================================
// An echo of an impulse starts on exactly the sample the delay names, whether the loop reads
// in stretches (a delay of a sample or more) or one sample at a time (under one sample, where
// each sample reads what it has just written), and whatever the block size.
struct TimingCase
{
    float delaySamples;
    int blockSize;
};

void PrintTo (const TimingCase& c, std::ostream* os)
{
    *os << c.delaySamples << " samples in blocks of " << c.blockSize;
}

class EchoTiming : public ::testing::TestWithParam<TimingCase>
{
};

TEST_P (EchoTiming, ImpulseReturnsOnExactlyTheDelaySample)
{
    const TimingCase c = GetParam();
    auto engine = MakeEngine();
    OpenPath (*engine);
    HoldDelayAt (*engine, c.delaySamples);

    // The impulse off any block or stretch boundary.
    const size_t impulseAt = 37;
    const size_t expected = impulseAt + static_cast<size_t> (c.delaySamples);
    std::vector<float> in (expected + 200, 0.0f);
    in[impulseAt] = 1.0f;
    const auto out = RunInBlocksOf (*engine, in, c.blockSize);

    // The first sample of the echo carries the impulse times the first taps of the filters and
    // the all-pass chain (about 0.06); before it there is only the noise, some 1e-5.
    size_t onset = in.size();
    for (size_t i = 0; i < in.size() && onset == in.size(); ++i)
        if (std::fabs (out.left[i]) > 1e-3f)
            onset = i;
    EXPECT_EQ (onset, expected);
    EXPECT_GT (std::fabs (out.left[expected]), 0.03f);
    EXPECT_GT (std::fabs (out.right[expected]), 0.03f);
    for (size_t i = 0; i < expected; ++i)
        ASSERT_LT (std::fabs (out.right[i]), 1e-3f) << i;
}

INSTANTIATE_TEST_SUITE_P (Delays, EchoTiming,
                          ::testing::Values (TimingCase{ 0.0f, 512 }, TimingCase{ 0.0f, 1 },
                                             TimingCase{ 1.0f, 512 }, TimingCase{ 1.0f, 1 },
                                             TimingCase{ 2.0f, 512 }, TimingCase{ 30.0f, 512 },
                                             TimingCase{ 32.0f, 512 }, TimingCase{ 33.0f, 512 },
                                             TimingCase{ 33.0f, 1 }, TimingCase{ 1200.0f, 512 },
                                             TimingCase{ 1200.0f, 100 }, TimingCase{ 1200.0f, 1 },
                                             TimingCase{ 24000.0f, 512 }));

//==============================================================================
// Each repeat of a small impulse is the one before times the feedback gain, the saturation's
// slope at 0 and the cut filters' response: measured per frequency as the ratio of the spectra
// of two consecutive repeats. A twin engine with the same noise seed and no impulse takes the
// noise out of the measurement.
struct RepeatGainCase
{
    float feedbackPercent;
    float lowCutHz, highCutHz; // as asked for; the warp's own value is what is expected
};

void PrintTo (const RepeatGainCase& c, std::ostream* os)
{
    *os << c.feedbackPercent << " % feedback, cuts " << c.lowCutHz << " and " << c.highCutHz << " Hz";
}

class RepeatGain : public ::testing::TestWithParam<RepeatGainCase>
{
};

TEST_P (RepeatGain, EachRepeatIsThePreviousTimesTheLoopGain)
{
    const RepeatGainCase c = GetParam();
    const float lowCutX = Model::LowCutNormalised (c.lowCutHz);
    const float highCutX = Model::HighCutNormalised (c.highCutHz);
    const float lowCutHz = Model::LowCutHz (lowCutX);
    const float highCutHz = Model::HighCutHz (highCutX);

    const size_t delay = 12000; // long enough for every repeat to die away inside its window
    const int repeats = 4;
    std::vector<float> impulse ((repeats + 1) * delay, 0.0f);
    impulse[0] = 1e-3f; // tanh (3 x) is linear to a few parts in a million here
    const std::vector<float> silence (impulse.size(), 0.0f);

    EngineTest::Stereo outputs[2];
    for (int run = 0; run < 2; ++run)
    {
        auto engine = MakeEngine (7);
        OpenPath (*engine);
        engine->SetParameter (4, c.feedbackPercent / 100.0f);
        engine->SetParameter (5, lowCutX);
        engine->SetParameter (6, highCutX);
        HoldDelayAt (*engine, static_cast<float> (delay));
        outputs[run] = RunBlocks (*engine, run == 0 ? impulse : silence, run == 0 ? impulse : silence, 480);
    }
    std::vector<float> echo (impulse.size());
    for (size_t i = 0; i < echo.size(); ++i)
        echo[i] = outputs[0].left[i] - outputs[1].left[i];

    for (const double f : { 250.0, 1000.0, 1500.0, 4000.0 })
    {
        const double expected = Model::RepeatGain (c.feedbackPercent, lowCutHz, highCutHz, f, fs);
        for (int k = 1; k < repeats; ++k)
        {
            const auto earlier = ToneAnalysis::ToneAt (echo.data() + k * delay, delay, f, fs, false);
            const auto later = ToneAnalysis::ToneAt (echo.data() + (k + 1) * delay, delay, f, fs, false);
            EXPECT_NEAR (std::abs (later) / std::abs (earlier), expected, expected * 1e-3)
                << f << " Hz, repeat " << k + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, RepeatGain,
                          ::testing::Values (RepeatGainCase{ 25.0f, 20.0f, 15000.0f },
                                             RepeatGainCase{ 50.0f, 20.0f, 15000.0f },
                                             RepeatGainCase{ 100.0f, 20.0f, 15000.0f },
                                             RepeatGainCase{ 50.0f, 1000.0f, 2000.0f }));

//==============================================================================
// With a shift, the repeats spiral: the n-th repeat on the left is the burst shifted n times.
// The right channel carries the lower sideband of the same delayed signal, so after the first
// repeat (the burst shifted down once) it is always two shifts below the left, at the level of
// the left: which is what feeding back the upper sideband makes of it.
TEST (Spiral, EachRepeatIsShiftedOnceMore)
{
    const size_t delay = 12000, burstLength = 2400;
    const int repeats = 4;
    std::vector<float> burst ((repeats + 1) * delay, 0.0f);
    for (size_t i = 0; i < burstLength; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * ToneAnalysis::pi * double (i) / double (burstLength));
        burst[i] = float (0.1 * hann * std::cos (2.0 * ToneAnalysis::pi * 1000.0 * double (i) / fs));
    }

    auto engine = MakeEngine();
    OpenPath (*engine);
    engine->SetParameter (1, float (0.5 + 0.5 * std::pow (0.1, 0.2))); // +100 Hz
    engine->SetParameter (4, 0.5f);
    engine->SetParameter (7, 1.0f); // stereo output
    const double shift = 100.0;
    HoldDelayAt (*engine, static_cast<float> (delay));
    const auto out = RunBlocks (*engine, burst, burst, 512);

    // The strongest of the candidates 100 Hz apart, and its lead over the others in dB.
    auto strongest = [&] (const std::vector<float>& x, size_t start, double& leadDb, double& levelDb)
    {
        double best = -1.0, bestDb = -1e9, second = -1e9;
        for (double f = 500.0; f <= 1700.0; f += shift)
        {
            const double db = ToneAnalysis::LevelDb (x.data() + start, delay, f, fs);
            if (db > bestDb)
            {
                second = bestDb;
                bestDb = db;
                best = f;
            }
            else
                second = std::max (second, db);
        }
        leadDb = bestDb - second;
        levelDb = bestDb;
        return best;
    };

    for (int n = 1; n <= repeats; ++n)
    {
        const size_t start = size_t (n) * delay;
        double leftLead = 0.0, rightLead = 0.0, leftDb = 0.0, rightDb = 0.0;
        const double left = strongest (out.left, start, leftLead, leftDb);
        const double right = strongest (out.right, start, rightLead, rightDb);
        EXPECT_EQ (left, 1000.0 + shift * n) << "repeat " << n;
        EXPECT_EQ (right, n == 1 ? 1000.0 - shift : 1000.0 + shift * (n - 2)) << "repeat " << n;
        EXPECT_GT (leftLead, 30.0) << "repeat " << n;
        EXPECT_GT (rightLead, 30.0) << "repeat " << n;
        EXPECT_NEAR (rightDb, leftDb, 0.2) << "repeat " << n;
    }
}

//==============================================================================
// Moving only one cut filter while a tone runs changes what is heard by that filter's
// response alone: the other filter, the setter and the block loop's hand-over of the new
// coefficients all have to let it through.
struct CutMoveCase
{
    int index;      // 5 low cut, 6 high cut; the other one stays at its default
    float from, to; // normalised
    double toneHz;
    double minimumDropDb;
};

float CutHz (int index, float normalised)
{
    return index == 5 ? Model::LowCutHz (normalised) : Model::HighCutHz (normalised);
}

void PrintTo (const CutMoveCase& c, std::ostream* os)
{
    *os << (c.index == 5 ? "low cut " : "high cut ") << CutHz (c.index, c.from) << " to "
        << CutHz (c.index, c.to) << " Hz under a " << c.toneHz << " Hz tone";
}

class CutFilterAlone : public ::testing::TestWithParam<CutMoveCase>
{
};

TEST_P (CutFilterAlone, MovingItWhileATonePlaysReachesTheSound)
{
    const CutMoveCase c = GetParam();
    auto engine = MakeEngine();
    engine->SetParameter (0, 1.0f);
    engine->SetParameter (1, 0.5f);
    engine->SetParameter (4, 0.0f);
    engine->SetParameter (c.index, c.from);
    HoldDelayAt (*engine, 480.0f);

    // The defaults are 200 and 5000 Hz.
    const float lowDefault = Model::LowCutHz (0.060402684f), highDefault = Model::HighCutHz (0.33110368f);
    auto cutsGain = [&] (float moving)
    {
        return Model::CutsGain (c.index == 5 ? CutHz (5, moving) : lowDefault,
                                c.index == 6 ? CutHz (6, moving) : highDefault, c.toneHz, fs);
    };

    const size_t half = 24000, measured = 12000;
    const std::vector<float> tone = ToneAnalysis::Cosine (2 * half, c.toneHz, fs, 0.5);
    const std::vector<float> first (tone.begin(), tone.begin() + half);
    const std::vector<float> second (tone.begin() + half, tone.end());
    const auto before = RunBlocks (*engine, first, first, 256);
    engine->SetParameter (c.index, c.to);
    const auto after = RunBlocks (*engine, second, second, 256);

    const double beforeDb =
        ToneAnalysis::LevelDb (before.left.data() + half - measured, measured, c.toneHz, fs);
    const double afterDb =
        ToneAnalysis::LevelDb (after.left.data() + half - measured, measured, c.toneHz, fs);
    EXPECT_NEAR (beforeDb, 20.0 * std::log10 (0.5 * cutsGain (c.from)), 0.2);
    EXPECT_NEAR (beforeDb - afterDb, 20.0 * std::log10 (cutsGain (c.from) / cutsGain (c.to)), 0.2);
    EXPECT_GE (beforeDb - afterDb, c.minimumDropDb);
}

INSTANTIATE_TEST_SUITE_P (
    Moves, CutFilterAlone,
    ::testing::Values (CutMoveCase{ 6, 0.33110368f, 0.0f, 1000.0, 25.0 },
                       CutMoveCase{ 5, 0.0f, 1.0f, 100.0, 25.0 },
                       CutMoveCase{ 6, 0.33110368f, Model::HighCutNormalised (2000.0f), 5000.0, 3.0 },
                       CutMoveCase{ 5, 0.060402684f, Model::LowCutNormalised (1000.0f), 200.0, 3.0 }));

//==============================================================================
// Silence in, fully wet, no feedback: what comes out is the noise written into the delay
// (uniform, 10^-4.5 wide, so an RMS of 10^-4.5 / sqrt 12) through the cut filters at their
// defaults; the shifter's all-pass chains and sidebands keep its power.
// (Measured once at -105.7 dBFS, 0.03 dB from this reckoning.)
TEST (Noise, TraceHasItsDocumentedLevel)
{
    auto engine = MakeEngine (3);
    engine->SetParameter (0, 1.0f);
    engine->SetParameter (4, 0.0f);
    HoldDelayAt (*engine, 480.0f);
    const std::vector<float> silence (48000, 0.0f);
    const auto out = RunBlocks (*engine, silence, silence);

    const float lowCutHz = Model::LowCutHz (0.060402684f), highCutHz = Model::HighCutHz (0.33110368f);
    double powerGain = 0.0;
    const int points = 20000;
    for (int i = 0; i < points; ++i)
    {
        const double f = (double (i) + 0.5) / double (points) * fs / 2.0;
        const double g = Model::CutsGain (lowCutHz, highCutHz, f, fs);
        powerGain += g * g / double (points);
    }
    const double expectedDb = 20.0 * std::log10 (3.1622778e-5 / std::sqrt (12.0) * std::sqrt (powerGain));

    for (const auto* channel : { &out.left, &out.right })
    {
        const double rmsDb = 20.0 * std::log10 (ToneAnalysis::Rms (channel->data() + 8000, 40000));
        EXPECT_NEAR (rmsDb, expectedDb, 1.0);
    }
}
} // namespace
