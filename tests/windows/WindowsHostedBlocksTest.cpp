// The built bundle in a Windows host at the common rates and at every block length a host may
// hand it, from one sample to 4096: the shifted tone with its other sideband far down, input
// that is not a number healed, and bypass passing the input through bit for bit.
#include "HostedFixture.h"
#include "support/ToneAnalysis.h"

#include <cmath>
#include <limits>

using namespace ysmer;
using namespace ysmer::test;

namespace
{
constexpr int longestBlock = 4096;

struct BlockCase
{
    double sampleRateHz;
    int blockSize;
};

void PrintTo (const BlockCase& c, std::ostream* os)
{
    *os << c.sampleRateHz << " Hz, blocks of " << c.blockSize;
}

class WindowsHostedBlocks : public testing::TestWithParam<BlockCase>
{
};

float shiftNormalisedFor (double shiftHz)
{
    return (float) (0.5 + 0.5 * std::pow (shiftHz / 1000.0, 0.2));
}

// Runs `input` (both channels) through the plug-in in blocks of `blockSize`, the last one
// shorter, and returns the two output channels.
std::array<std::vector<float>, 2> render (juce::AudioPluginInstance& plugin, const std::vector<float>& input,
                                          int blockSize)
{
    std::array<std::vector<float>, 2> out{ std::vector<float> (input.size()),
                                           std::vector<float> (input.size()) };
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, input.size() - start);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (input.data() + start, n, buffer.getWritePointer (ch));
        processHosted (plugin, buffer);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (buffer.getReadPointer (ch), n, out[(size_t) ch].data() + start);
    }
    return out;
}
} // namespace

TEST_P (WindowsHostedBlocks, ShiftsHealsAndBypasses)
{
    const auto c = GetParam();
    auto hosted = loadOrFail (c.sampleRateHz, longestBlock, 2);
    ASSERT_NE (hosted.instance, nullptr);
    auto& plugin = *hosted.instance;
    auto params = pluginParameters (plugin);
    params[0]->setValueNotifyingHost (1.0f); // wet only
    params[1]->setValueNotifyingHost (shiftNormalisedFor (100.0));
    params[4]->setValueNotifyingHost (0.0f); // no feedback
    params[6]->setValueNotifyingHost (1.0f); // high cut fully open
    params[7]->setValueNotifyingHost (1.0f); // stereo output

    const double fs = c.sampleRateHz;
    const size_t settle = (size_t) (fs * 0.4), measure = (size_t) (fs * 0.25);
    auto tone = ToneAnalysis::Cosine (settle + measure, 1000.0, fs, 0.5);

    // The shift: 1100 Hz on the left, 900 Hz on the right, the other band 60 dB down.
    {
        const auto out = render (plugin, tone, c.blockSize);
        const float* left = out[0].data() + settle;
        const float* right = out[1].data() + settle;
        const double left1100 = ToneAnalysis::LevelDb (left, measure, 1100.0, fs);
        const double right900 = ToneAnalysis::LevelDb (right, measure, 900.0, fs);
        EXPECT_GT (left1100, -12.0);
        EXPECT_GT (right900, -12.0);
        EXPECT_LT (ToneAnalysis::LevelDb (left, measure, 900.0, fs), left1100 - 60.0);
        EXPECT_LT (ToneAnalysis::LevelDb (right, measure, 1100.0, fs), right900 - 60.0);
    }

    // Samples that are not numbers, in the middle of the tone: the echo path takes them as
    // silence, so every other output sample stays finite and the shifted tone comes back.
    {
        auto damaged = tone;
        std::vector<bool> bad (tone.size());
        for (size_t i = settle / 2; i < settle / 2 + 300; i += 3)
        {
            damaged[i] =
                i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
            bad[i] = true;
        }
        const auto out = render (plugin, damaged, c.blockSize);
        for (int ch = 0; ch < 2; ++ch)
        {
            for (size_t i = 0; i < out[(size_t) ch].size(); ++i)
            {
                if (!bad[i])
                {
                    ASSERT_TRUE (std::isfinite (out[(size_t) ch][i])) << "channel " << ch << ", sample " << i;
                }
            }
        }
        EXPECT_GT (ToneAnalysis::LevelDb (out[0].data() + settle, measure, 1100.0, fs), -12.0);
    }

    // Bypass: the input comes out unchanged, bit for bit, from the first block on.
    {
        plugin.getBypassParameter()->setValueNotifyingHost (1.0f);
        const std::vector<float> ramp = [&]
        {
            std::vector<float> r ((size_t) std::max (3 * c.blockSize, 2048));
            for (size_t i = 0; i < r.size(); ++i)
                r[i] = 0.9f * std::sin (0.001f * (float) (i * i % 100003));
            return r;
        }();
        const auto out = render (plugin, ramp, c.blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < ramp.size(); ++i)
                ASSERT_EQ (out[(size_t) ch][i], ramp[i]) << "channel " << ch << ", sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    RatesAndBlocks, WindowsHostedBlocks,
    testing::Values (BlockCase{ 44100.0, 1 }, BlockCase{ 44100.0, 441 }, BlockCase{ 44100.0, 4096 },
                     BlockCase{ 48000.0, 1 }, BlockCase{ 48000.0, 64 }, BlockCase{ 48000.0, 4096 },
                     BlockCase{ 96000.0, 1 }, BlockCase{ 96000.0, 1000 }, BlockCase{ 96000.0, 4096 }),
    [] (const auto& p) {
        return std::to_string ((int) p.param.sampleRateHz) + "Hz_block" + std::to_string (p.param.blockSize);
    });
