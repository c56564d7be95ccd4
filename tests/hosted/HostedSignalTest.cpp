// The effect as a host hears it: the built bundle shifting a tone at the common
// rates, mono in / stereo out, and processing without touching the heap.
#include "HostedFixture.h"
#include "AllocationCounter.h"
#include "support/ToneAnalysis.h"

using namespace ysmer;
using namespace ysmer::test;

//==============================================================================
namespace
{
// Normalised values for the hosted parameters, from the plug-in's warps.
constexpr float wetDryAllWet = 1.0f;
constexpr float feedbackOff = 0.0f;
constexpr float stereoOutput = 1.0f;

float shiftNormalisedFor (double shiftHz)
{
    const double m = 1000.0;
    return (float) (shiftHz >= 0.0 ? 0.5 + 0.5 * std::pow (shiftHz / m, 0.2)
                                   : 0.5 - 0.5 * std::pow (-shiftHz / m, 0.2));
}

void setHosted (juce::AudioPluginInstance& plugin, int index, float normalised)
{
    pluginParameters (plugin)[index]->setValueNotifyingHost (normalised);
}

struct Rendered
{
    std::vector<float> left, right;
};

// Feeds `input` (mono) through the hosted plug-in block by block; with two
// inputs both channels carry it.
Rendered renderTone (juce::AudioPluginInstance& plugin, const std::vector<float>& input, int blockSize,
                     int numInputs)
{
    Rendered out;
    out.left.reserve (input.size());
    out.right.reserve (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (size_t start = 0; start + (size_t) blockSize <= input.size(); start += (size_t) blockSize)
    {
        buffer.clear();

        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < numInputs; ++ch)
                buffer.setSample (ch, i, input[start + (size_t) i]);

        processHosted (plugin, buffer);

        for (int i = 0; i < blockSize; ++i)
        {
            out.left.push_back (buffer.getSample (0, i));
            out.right.push_back (buffer.getSample (1, i));
        }
    }

    return out;
}

struct ShiftCase
{
    double sampleRateHz;
    int numInputs;
};

void PrintTo (const ShiftCase& c, std::ostream* os)
{
    *os << c.sampleRateHz << " Hz, " << c.numInputs << " in";
}

class HostedShift : public testing::TestWithParam<ShiftCase>
{
};
} // namespace

TEST_P (HostedShift, ToneOf1kHzComesOutAt1100LeftAnd900Right)
{
    const auto param = GetParam();
    const int blockSize = 512;
    auto hosted = loadOrFail (param.sampleRateHz, blockSize, param.numInputs);
    ASSERT_NE (hosted.instance, nullptr);
    auto& plugin = *hosted.instance;

    setHosted (plugin, 0, wetDryAllWet);
    setHosted (plugin, 1, shiftNormalisedFor (100.0));
    setHosted (plugin, 4, feedbackOff);
    setHosted (plugin, 6, 1.0f); // high cut fully open, so 1.1 kHz passes at every rate
    setHosted (plugin, 7, stereoOutput);

    const auto fs = param.sampleRateHz;
    const size_t settle = (size_t) fs / 2; // the smoothed delay and the filters settle
    const size_t measure = (size_t) fs / 2;
    const auto input = ToneAnalysis::Cosine (settle + measure + (size_t) blockSize, 1000.0, fs, 0.5);
    const auto out = renderTone (plugin, input, blockSize, param.numInputs);
    ASSERT_GE (out.left.size(), settle + measure);

    const float* left = out.left.data() + settle;
    const float* right = out.right.data() + settle;
    const double left1100 = ToneAnalysis::LevelDb (left, measure, 1100.0, fs);
    const double left900 = ToneAnalysis::LevelDb (left, measure, 900.0, fs);
    const double right900 = ToneAnalysis::LevelDb (right, measure, 900.0, fs);
    const double right1100 = ToneAnalysis::LevelDb (right, measure, 1100.0, fs);
    const double left1000 = ToneAnalysis::LevelDb (left, measure, 1000.0, fs);

    // The low cut at 200 Hz and the filters' gains leave the shifted tone within
    // a few dB of the input's -6 dBFS.
    EXPECT_GT (left1100, -12.0);
    EXPECT_GT (right900, -12.0);
    EXPECT_LT (left900, left1100 - 40.0);
    EXPECT_LT (right1100, right900 - 40.0);
    EXPECT_LT (left1000, left1100 - 40.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, HostedShift,
                          testing::Values (ShiftCase{ 44100.0, 2 }, ShiftCase{ 48000.0, 2 },
                                           ShiftCase{ 96000.0, 2 }, ShiftCase{ 48000.0, 1 }),
                          [] (const auto& info)
                          {
                              return std::to_string ((int) info.param.sampleRateHz) + "Hz_" +
                                     (info.param.numInputs == 1 ? "monoIn" : "stereoIn");
                          });

TEST (HostedRealtime, ProcessingAllocatesNothingBeyondTheFrameworksBusMapping)
{
    // The framework's VST3 wrapper (7.0.5) copies its channel mapping of every
    // input bus in each process call: one allocation and one release per block.
    // That is all the heap traffic a host may see; the processor's own block is
    // held to zero in the processor tests.
    constexpr long frameworkTrafficPerBlock = 2;
    constexpr int numBlocks = 50;

    for (const int numInputs : { 2, 1 })
    {
        SCOPED_TRACE (numInputs);
        auto hosted = loadOrFail (44100.0, 256, numInputs);
        ASSERT_NE (hosted.instance, nullptr);
        auto& plugin = *hosted.instance;
        auto parameters = pluginParameters (plugin);

        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        processHosted (plugin, buffer); // the first block adopts the host's rate

        long allocations = 0;

        for (int block = 0; block < numBlocks; ++block)
        {
            // Automation arrives with the blocks, both cut filters included.
            for (int i = 0; i < parameters.size(); ++i)
                parameters[i]->setValueNotifyingHost ((float) ((block * 7 + i * 3) % 11) / 10.0f);

            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, std::sin (0.05f * (float) (block * 256 + i)));

            allocations += allocationsDuring ([&] { processHosted (plugin, buffer); });
        }

        EXPECT_EQ (allocations, frameworkTrafficPerBlock * numBlocks);
    }
}
