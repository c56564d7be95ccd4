#include "YMod_Noise.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
TEST (Noise, SeedMakesSequenceRepeatable)
{
    YMod_Noise a, b;
    a.Seed (42);
    b.Seed (42);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (a.Next(), b.Next());
}

TEST (Noise, InstancesMadeTogetherDiffer)
{
    YMod_Noise a, b;
    int same = 0;
    for (int i = 0; i < 16; ++i)
        same += a.Next() == b.Next() ? 1 : 0;
    EXPECT_LT (same, 2);
}

TEST (Noise, UniformOverItsThirtyOneBitRange)
{
    YMod_Noise noise;
    noise.Seed (7);
    constexpr int draws = 1 << 20;
    constexpr int bins = 64;
    std::array<int, bins> histogram{};
    uint32_t largest = 0;
    for (int i = 0; i < draws; ++i)
    {
        const uint32_t r = noise.Next();
        largest = std::max (largest, r);
        ++histogram[r >> 25];
    }
    EXPECT_LE (largest, YMod_Noise::maxValue);
    EXPECT_GT (largest, YMod_Noise::maxValue - (1u << 16)); // the top of the range is reached

    // Chi-square over 64 bins: 63 degrees of freedom, 0.1 % critical value about 103.
    double chiSquare = 0.0;
    const double expected = double (draws) / bins;
    for (const int count : histogram)
        chiSquare += (count - expected) * (count - expected) / expected;
    EXPECT_LT (chiSquare, 103.0);
}

TEST (Noise, LowestBitIsNotStuck)
{
    // The low bits of a power-of-two LCG have short periods; the output must come from the top.
    YMod_Noise noise;
    noise.Seed (3);
    int ones = 0;
    for (int i = 0; i < 10000; ++i)
        ones += static_cast<int> (noise.Next() & 1u);
    EXPECT_NEAR (ones, 5000, 300);
}
} // namespace
