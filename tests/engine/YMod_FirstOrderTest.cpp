#include "YMod_FirstOrder.h"

#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace
{
struct CoefCase
{
    bool lowCut;
    float cutoffHz;
    float sampleRateHz;
    float a1, b0, b1;
};

// Reference coefficients (eight significant digits) of both cut filters at both common rates.
const CoefCase coefCases[] = {
    { true, 20.0f, 48000.0f, -0.99738544f, 1.0f, -1.0f },
    { true, 200.0f, 48000.0f, -0.97415835f, 1.0f, -1.0f },
    { true, 3000.0f, 48000.0f, -0.67175245f, 1.0f, -1.0f },
    { true, 20.0f, 44100.0f, -0.99715454f, 1.0f, -1.0f },
    { true, 200.0f, 44100.0f, -0.97190514f, 1.0f, -1.0f },
    { true, 3000.0f, 44100.0f, -0.64783520f, 1.0f, -1.0f },
    { false, 50.0f, 48000.0f, -0.99347637f, 0.0065236306f, 0.0f },
    { false, 5000.0f, 48000.0f, -0.5068763f, 0.4931237f, 0.0f },
    { false, 15000.0f, 48000.0f, -0.0092106238f, 0.99078938f, 0.0f },
    { false, 50.0f, 44100.0f, -0.99290150f, 0.0070985027f, 0.0f },
    { false, 5000.0f, 44100.0f, -0.47472033f, 0.52527967f, 0.0f },
    { false, 15000.0f, 44100.0f, 0.033147581f, 0.96685242f, 0.0f },
};

void PrintTo (const CoefCase& c, std::ostream* os)
{
    *os << (c.lowCut ? "low cut " : "high cut ") << c.cutoffHz << " Hz at " << c.sampleRateHz << " Hz";
}

class CutCoefficients : public ::testing::TestWithParam<CoefCase>
{
};

TEST_P (CutCoefficients, MatchReferenceValues)
{
    const CoefCase c = GetParam();
    const YMod_FirstOrder::Coefs k = c.lowCut ? YMod_FirstOrder::LowCut (c.cutoffHz, c.sampleRateHz)
                                              : YMod_FirstOrder::HighCut (c.cutoffHz, c.sampleRateHz);
    const float tolerance = 1.5e-7f;
    EXPECT_NEAR (k.a1, c.a1, tolerance) << c.cutoffHz << " Hz at " << c.sampleRateHz;
    EXPECT_NEAR (k.b0, c.b0, tolerance) << c.cutoffHz << " Hz at " << c.sampleRateHz;
    EXPECT_EQ (k.b1, c.b1);
}

INSTANTIATE_TEST_SUITE_P (Table, CutCoefficients, ::testing::ValuesIn (coefCases));

float SettleOnConstant (YMod_FirstOrder section, float x, int n = 200000)
{
    float y = 0.0f;
    for (int i = 0; i < n; ++i)
        y = section.Step (x);
    return y;
}

TEST (CutFilters, LowCutRemovesDcAndHighCutPassesIt)
{
    // In single precision the subtraction x[n] - x[n-1] leaves a residue of about one unit in the
    // last place divided by the pole's distance from 1: about 1e-5 (-100 dB) at 20 Hz.
    YMod_FirstOrder low;
    low.SetCoefs (YMod_FirstOrder::LowCut (20.0f, 48000.0f));
    EXPECT_NEAR (SettleOnConstant (low, 1.0f), 0.0f, 3e-5f);
    low.SetCoefs (YMod_FirstOrder::LowCut (200.0f, 48000.0f));
    EXPECT_NEAR (SettleOnConstant (low, 1.0f), 0.0f, 3e-6f);

    YMod_FirstOrder high;
    high.SetCoefs (YMod_FirstOrder::HighCut (5000.0f, 48000.0f));
    EXPECT_NEAR (SettleOnConstant (high, 1.0f), 1.0f, 1e-6f);

    // Above fs / pi the pole crosses to the negative side and the DC gain drops to k.
    high.SetCoefs (YMod_FirstOrder::HighCut (15000.0f, 44100.0f));
    EXPECT_NEAR (SettleOnConstant (high, 1.0f), 0.93583186f, 1e-5f);
}

TEST (CutFilters, LowCutGainAtNyquistIsUnnormalised)
{
    YMod_FirstOrder low;
    low.SetCoefs (YMod_FirstOrder::LowCut (3000.0f, 48000.0f));
    // 1 + 1/k with k = 5.0929625
    EXPECT_NEAR (std::abs (low.Response (24000.0, 48000.0)), 1.0 + 1.0 / 5.0929625, 1e-5);
}

// The stated response of a section is what it does to a sine, so the signal tests of the
// shifter may rely on it.
TEST (CutFilters, StatedResponseMatchesMeasuredTone)
{
    const double fs = 48000.0;
    for (const bool lowCut : { true, false })
    {
        YMod_FirstOrder section;
        section.SetCoefs (lowCut ? YMod_FirstOrder::LowCut (200.0f, 48000.0f)
                                 : YMod_FirstOrder::HighCut (5000.0f, 48000.0f));
        for (const double f : { 100.0, 200.0, 1000.0, 5000.0, 12000.0 })
        {
            const std::vector<float> x = ToneAnalysis::Cosine (48000, f, fs);
            std::vector<float> y (x.size());
            YMod_FirstOrder s = section;
            for (size_t i = 0; i < x.size(); ++i)
                y[i] = s.Step (x[i]);
            const size_t skip = 24000; // well past the settling of the slowest pole
            const auto measured = ToneAnalysis::ToneAt (y.data() + skip, y.size() - skip, f, fs) /
                                  ToneAnalysis::ToneAt (x.data() + skip, x.size() - skip, f, fs);
            const auto stated = section.Response (f, fs);
            EXPECT_NEAR (std::abs (measured), std::abs (stated), 1e-4) << f << " Hz";
            EXPECT_NEAR (ToneAnalysis::WrapDegrees (ToneAnalysis::PhaseDegrees (measured / stated)), 0.0,
                         0.02)
                << f << " Hz";
        }
    }
}

TEST (CutFilters, CutoffChangeKeepsStateSoTheToneContinues)
{
    const std::vector<float> x = ToneAnalysis::Cosine (4800, 440.0, 48000.0);
    YMod_FirstOrder section;
    section.SetCoefs (YMod_FirstOrder::HighCut (5000.0f, 48000.0f));
    float previous = 0.0f;
    float largestStep = 0.0f;
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (i == 2400)
            section.SetCoefs (YMod_FirstOrder::HighCut (4000.0f, 48000.0f));
        const float y = section.Step (x[i]);
        if (i > 100)
            largestStep = std::max (largestStep, std::fabs (y - previous));
        previous = y;
    }
    // A 440 Hz unit tone moves at most 2 pi 440 / 48000 = 0.058 per sample; a reset state would
    // jump by about the amplitude.
    EXPECT_LT (largestStep, 0.1f);
}

TEST (Smoother, ReachesSixtyThreePercentAfterTimeConstant)
{
    YMod_FirstOrder smoother;
    smoother.SetCoefs (YMod_FirstOrder::Smoother());
    float d = 0.0f;
    for (int i = 0; i < 200000; ++i)
        d = smoother.Step (48.0f); // 1 ms at 48 kHz
    // 0.9999 and 0.0001 are not exact in single precision, and the last steps round away: the
    // smoother settles a little short of its target.
    ASSERT_NEAR (d, 48.0f, 48.0f * 1e-3f);
    for (int i = 0; i < 10000; ++i)
        d = smoother.Step (48000.0f); // 1000 ms
    const float fraction = (d - 48.0f) / (48000.0f - 48.0f);
    EXPECT_NEAR (fraction, 1.0f - std::exp (-1.0f), 0.005f);
}
} // namespace
