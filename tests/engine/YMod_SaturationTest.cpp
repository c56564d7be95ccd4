#include "SaturationUlp.h"
#include "YMod_Saturation.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace
{
using SaturationUlp::Distance;
using SaturationUlp::FromBits;

// Every 1009th bit pattern of the 2^32, both signs, infinities and NaNs among them: about four
// million values, each through the vector code, within 2 units in the last place of tanhf.
// bench/YsmerKestraneSaturationSweep runs the same comparison over every float.
TEST (Saturation, StridedSweepStaysWithinTwoUlpOfTanhf)
{
    constexpr int n = 32;
    float x[n], y[n];
    int64_t worst = 0;
    float worstAt = 0.0f;
    uint64_t bits = 7;
    while (bits < (uint64_t (1) << 32))
    {
        for (int k = 0; k < n; ++k, bits += 1009)
            x[k] = FromBits (static_cast<uint32_t> (bits));
        YMod_Saturation::Stretch (x, y, n);
        for (int k = 0; k < n; ++k)
        {
            const int64_t d = Distance (y[k], x[k]);
            if (d > worst)
            {
                worst = d;
                worstAt = x[k];
            }
        }
    }
    EXPECT_LE (worst, 2) << "at " << worstAt;
}

struct SpecialCase
{
    float x, expected;
};

// Exact values where they matter: the sign of zero, the limits, the saturation's own bound.
const SpecialCase specialCases[] = {
    { 0.0f, 0.0f },
    { -0.0f, -0.0f },
    { std::numeric_limits<float>::infinity(), 1.0f },
    { -std::numeric_limits<float>::infinity(), -1.0f },
    { std::numeric_limits<float>::max(), 1.0f },
    { -std::numeric_limits<float>::max(), -1.0f },
    { 4.0f, 1.0f },
    { 1000.0f, 1.0f },
    { std::numeric_limits<float>::denorm_min(), 0.0f }, // 3 x rounds to a tiny value, tanh keeps it
};

TEST (Saturation, SpecialValues)
{
    for (const SpecialCase& c : specialCases)
    {
        const float y = YMod_Saturation::Tanh3 (c.x);
        if (c.x == std::numeric_limits<float>::denorm_min())
        {
            EXPECT_EQ (y, std::tanh (3.0f * c.x));
            continue;
        }
        EXPECT_EQ (y, c.expected) << c.x;
        EXPECT_EQ (std::signbit (y), std::signbit (c.expected)) << c.x;
    }
    EXPECT_TRUE (std::isnan (YMod_Saturation::Tanh3 (std::numeric_limits<float>::quiet_NaN())));
}

// The block loop saturates one value at a time or a stretch at once, depending on the delay
// and on where the blocks end: both must give the same bits for every value.
TEST (Saturation, OneValueAtATimeMatchesTheStretch)
{
    std::mt19937 random (3);
    std::uniform_int_distribution<uint32_t> anyBits;
    std::uniform_real_distribution<float> audio (-2.0f, 2.0f);
    for (int count = 1; count <= 32; ++count)
    {
        std::vector<float> x (static_cast<size_t> (YMod_Saturation::RoundUp (count)));
        std::vector<float> y (x.size());
        for (size_t k = 0; k < x.size(); ++k)
            x[k] = k % 2 == 0 ? audio (random) : FromBits (anyBits (random));
        YMod_Saturation::Stretch (x.data(), y.data(), count);
        for (int k = 0; k < count; ++k)
        {
            const float one = YMod_Saturation::Tanh3 (x[static_cast<size_t> (k)]);
            if (std::isnan (one))
                EXPECT_TRUE (std::isnan (y[static_cast<size_t> (k)]));
            else
                EXPECT_EQ (std::memcmp (&one, &y[static_cast<size_t> (k)], sizeof one), 0)
                    << count << " " << k << " " << x[static_cast<size_t> (k)];
        }
    }
}
} // namespace
