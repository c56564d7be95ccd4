// The LV2 plug-in's sound through a lilv host: the frequency shift at the common rates with
// stereo and mono sources.
#include "Lv2TestHost.h"
#include "ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ysmer::lv2test;

namespace
{
// +100 Hz on the shift curve, all wet, no feedback: the echo is the shifted tone alone.
constexpr float shiftPlus100Hz = 0.8154822f;

void setShiftedToneSettings (Lv2Instance& instance)
{
    instance.setParameter ("wetDry", 1.0f);
    instance.setParameter ("shift", shiftPlus100Hz);
    instance.setParameter ("feedback", 0.0f);
}

struct Sidebands
{
    double left1100, left900, right1100, right900;
};

// Levels (dB re a unit sine) at 1100 and 900 Hz over the second half of one second of output.
Sidebands measure (const std::pair<std::vector<float>, std::vector<float>>& out, double rate)
{
    const size_t half = out.first.size() / 2;
    const size_t n = out.first.size() - half;
    return { ToneAnalysis::LevelDb (out.first.data() + half, n, 1100.0, rate),
             ToneAnalysis::LevelDb (out.first.data() + half, n, 900.0, rate),
             ToneAnalysis::LevelDb (out.second.data() + half, n, 1100.0, rate),
             ToneAnalysis::LevelDb (out.second.data() + half, n, 900.0, rate) };
}

struct ToneCase
{
    double rate;
    int blockSize;
    bool monoSource;

    friend void PrintTo (const ToneCase& c, std::ostream* os)
    {
        *os << c.rate << " Hz, blocks of " << c.blockSize
            << (c.monoSource ? ", mono source" : ", stereo source");
    }
};

class Lv2Tone : public testing::TestWithParam<ToneCase>
{
};
} // namespace

TEST_P (Lv2Tone, ShiftsA1kHzToneUpOnTheLeftAndDownOnTheRight)
{
    const auto& c = GetParam();
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin()) << "LV2_PATH does not lead to " << pluginUri;
    Lv2Instance instance (world, c.rate, c.blockSize);
    ASSERT_TRUE (instance.isValid());
    setShiftedToneSettings (instance);

    const auto n = static_cast<size_t> (c.rate);
    const auto left = ToneAnalysis::Cosine (n, 1000.0, c.rate, 0.5);
    const auto right = ToneAnalysis::Cosine (n, 1000.0, c.rate, 0.5, 1.0);
    const auto out = instance.process (left, c.monoSource ? left : right, c.blockSize);
    const auto levels = measure (out, c.rate);

    // The wanted sideband is there, the other one at least 55 dB below it.
    EXPECT_GT (levels.left1100, -20.0);
    EXPECT_GT (levels.right900, -20.0);
    EXPECT_GE (levels.left1100 - levels.left900, 55.0);
    EXPECT_GE (levels.right900 - levels.right1100, 55.0);

    for (size_t i = 0; i < n; ++i)
        ASSERT_TRUE (std::isfinite (out.first[i]) && std::isfinite (out.second[i])) << i;

    EXPECT_EQ (instance.latencySamples(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Rates, Lv2Tone,
                          testing::Values (ToneCase{ 44100.0, 512, false }, ToneCase{ 48000.0, 512, false },
                                           ToneCase{ 96000.0, 1024, false }, ToneCase{ 48000.0, 256, true },
                                           ToneCase{ 44100.0, 64, true }),
                          [] (const testing::TestParamInfo<ToneCase>& param)
                          {
                              return std::to_string (static_cast<int> (param.param.rate)) + "Hz_block" +
                                     std::to_string (param.param.blockSize) +
                                     (param.param.monoSource ? "_mono" : "_stereo");
                          });
