/*
 * Checks a second-order filter section through its public coefficients, its two state values and
 * its output. Most cases set an allpass and compare what the section states about itself in
 * Response with unit gain, or with what Step does to a real tone.
 */
#include "YMod_Biquad.h"

#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST (Biquad, StartsAsSilentPassThrough)
{
    YMod_Biquad section;
    for (const float x : { 1.0f, -0.5f, 0.25f, 3.0f })
        EXPECT_EQ (section.Step (x), x);
}

TEST (Biquad, AllpassPairHasUnitGainEverywhere)
{
    YMod_Biquad section;
    section.SetAllpassPair (0.9988f, -0.1328f);
    // Numerator and denominator hold the same coefficients in opposite order, which is what makes
    // the gain 1 at every frequency, whatever the pair.
    EXPECT_EQ (section.b2, 1.0f);
    EXPECT_EQ (section.b0, section.a2);
    EXPECT_EQ (section.b1, section.a1);
    for (double f = 10.0; f < 24000.0; f *= 1.25)
        EXPECT_NEAR (std::abs (section.Response (f, 48000.0)), 1.0, 1e-5) << f << " Hz";
    // Phase runs from 0 at DC to -2 pi at Nyquist.
    EXPECT_NEAR (std::arg (section.Response (1e-6, 48000.0)), 0.0, 1e-6);
}

TEST (Biquad, StatedResponseMatchesMeasuredTone)
{
    const double fs = 48000.0;
    YMod_Biquad section;
    section.SetAllpassPair (0.96f, 0.55f);
    for (const double f : { 30.0, 300.0, 3000.0, 15000.0 })
    {
        // A copy per frequency keeps the state left by one tone out of the next.
        YMod_Biquad s = section;
        const std::vector<float> x = ToneAnalysis::Cosine (48000, f, fs);
        std::vector<float> y (x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = s.Step (x[i]);
        // Drops the first half second, where the start-up transient still sounds. The 24000
        // samples left hold whole cycles of each tone, 15 of them at 30 Hz.
        const size_t skip = 24000;
        const auto measured = ToneAnalysis::ToneAt (y.data() + skip, y.size() - skip, f, fs) /
                              ToneAnalysis::ToneAt (x.data() + skip, x.size() - skip, f, fs);
        const auto stated = section.Response (f, fs);
        EXPECT_NEAR (std::abs (measured), 1.0, 1e-4) << f << " Hz";
        EXPECT_NEAR (ToneAnalysis::WrapDegrees (ToneAnalysis::PhaseDegrees (measured / stated)), 0.0, 0.02)
            << f << " Hz";
    }
}

TEST (Biquad, ClearStateSilencesOnly)
{
    YMod_Biquad section;
    section.SetAllpassPair (0.5f, 0.25f);
    section.Step (1.0f);
    section.Step (0.5f);
    const float a1 = section.a1;
    section.ClearState();
    EXPECT_EQ (section.w1, 0.0f);
    EXPECT_EQ (section.w2, 0.0f);
    EXPECT_EQ (section.a1, a1);
}
} // namespace
