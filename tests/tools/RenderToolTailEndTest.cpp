// Where a render's tail ends, found block by block from the blocks' ends, against the plain rule
// walked sample by sample: the file ends at the first sample, on or after the input's last,
// that ends a run of quiet samples one second long (here shortened to a few samples).
#include "NoiseFloor.h"
#include "RenderPipeline.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace
{
constexpr float threshold = 3.0e-5f;

// The rule itself: the number of samples the file keeps, or -1 when it never ends in `left`.
juce::int64 endByTheRule (const std::vector<float>& left, const std::vector<float>& right,
                          juce::int64 inputLength, juce::int64 silenceToStop)
{
    juce::int64 run = 0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        const bool quiet = std::max (std::abs (left[i]), std::abs (right[i])) < threshold;
        run = quiet ? run + 1 : 0;
        if ((juce::int64) i >= inputLength - 1 && run >= silenceToStop)
            return (juce::int64) i + 1;
    }
    return -1;
}

// Where an end rule ends a signal of `length` samples handed to it block by block, each of
// `nextBlock()` samples at most: `keep (position, n)` hands it the block at `position` and returns
// how many it keeps, `ended()` says whether it ended there. -1 when it never ends; a block it
// did not end in must be kept whole.
template <typename NextBlock, typename Keep, typename Ended>
juce::int64 endFedInBlocks (juce::int64 length, NextBlock&& nextBlock, Keep&& keep, Ended&& ended)
{
    for (juce::int64 position = 0; position < length;)
    {
        const int n = (int) std::min<juce::int64> (nextBlock(), length - position);
        const int kept = keep (position, n);
        if (ended())
            return position + kept;
        EXPECT_EQ (kept, n) << "at " << position;
        if (kept != n)
            return -2;
        position += n;
    }
    return -1;
}

// Stretches of loud and quiet samples of random lengths, with a NaN now and then in either
// channel, and levels right at the threshold.
void fill (std::mt19937& random, std::vector<float>& left, std::vector<float>& right, int length,
           int loudShare)
{
    std::uniform_int_distribution<int> stretch (1, 120), kind (0, 9);
    std::uniform_real_distribution<float> quietLevel (-threshold * 0.999f, threshold * 0.999f);
    left.clear();
    right.clear();
    while ((int) left.size() < length)
    {
        const int k = kind (random), n = stretch (random);
        for (int i = 0; i < n; ++i)
        {
            float l = quietLevel (random), r = quietLevel (random);
            if (k < loudShare)
                (i % 2 == 0 ? l : r) = (i % 3 == 0 ? -1.0f : 1.0f) * 0.3f;
            else if (k == 3 && i == n / 2)
                (i % 2 == 0 ? l : r) = std::numeric_limits<float>::quiet_NaN();
            else if (k == 4 && i == 0)
                l = threshold; // at the threshold: not quiet
            left.push_back (l);
            right.push_back (r);
        }
    }
    left.resize ((size_t) length);
    right.resize ((size_t) length);
}
} // namespace

TEST (RenderToolTailEnd, FromTheBlocksEndsItIsWhereTheRuleEndsItForEveryBlockSize)
{
    std::mt19937 random (2026);
    std::uniform_int_distribution<int> inputLengths (1, 3990);
    int ended = 0;

    for (int trial = 0; trial < 400; ++trial)
    {
        const juce::int64 silenceToStop = 20 + trial % 280;
        std::vector<float> left, right;
        fill (random, left, right, 4000, 1 + trial % 7);
        const juce::int64 inputLength = inputLengths (random);
        const auto expected = endByTheRule (left, right, inputLength, silenceToStop);
        ended += expected >= 0 ? 1 : 0;

        // Blocks shorter and longer than the quiet run, ragged ones among them.
        for (const int maxBlock : { 1, 7, 32, 19 + trial % 40, 64, 150, 301, 1000 })
        {
            SCOPED_TRACE ("trial " + std::to_string (trial) + ", blocks up to " + std::to_string (maxBlock));
            std::uniform_int_distribution<int> blockSizes (1, maxBlock);
            kestrane::pipeline::QuietEnd quietEnd (silenceToStop, threshold);
            const auto kept = endFedInBlocks (
                (juce::int64) left.size(), [&] { return trial % 2 == 0 ? maxBlock : blockSizes (random); },
                [&] (juce::int64 position, int n)
                {
                    const auto firstEnd = std::max<juce::int64> (0, inputLength - 1 - position);
                    return quietEnd.keep (left.data() + position, right.data() + position, n, firstEnd);
                },
                [&] { return quietEnd.ended(); });
            ASSERT_EQ (kept, expected);
        }
    }
    // The signals end the file in some trials and not in others.
    EXPECT_GT (ended, 40);
    EXPECT_LT (ended, 360);
}

// The tail's end on the setting's own noise, fed in blocks of any size, against the rule written
// out plainly: blocks of a tenth of a second on boundaries counted from the input's end, the file
// ending at the first boundary, at or after the earliest end, that closes ten whole blocks each of
// whose channels lies within 1 dB of the noise's mean square.
TEST (RenderToolTailEnd, OnTheNoiseItEndsWhereTheRuleEndsItForEveryBlockSize)
{
    std::mt19937 random (2027);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_int_distribution<int> stretch (5, 150), loud (0, 2);
    constexpr double rateHz = 197.0; // boundaries fall between samples unevenly
    kestrane::pipeline::NoiseFloor floor;
    floor.kind = kestrane::pipeline::NoiseFloor::Kind::noisy;
    floor.meanSquare[0] = 1.0 / 3.0; // uniform noise from -1 to 1
    floor.meanSquare[1] = 1.0 / 3.0 * 0.25;
    int ended = 0;

    for (int trial = 0; trial < 300; ++trial)
    {
        std::vector<float> left, right;
        while (left.size() < 6000)
        {
            const float gain = loud (random) == 0 ? 1.3f : 1.0f; // 2.3 dB up, louder than the noise allows
            for (int i = stretch (random); i > 0; --i)
            {
                left.push_back (gain * noise (random));
                right.push_back ((trial % 3 == 0 ? gain : 1.0f) * 0.5f * noise (random));
            }
        }
        const juce::int64 inputEnd = 1 + trial * 13 % 3000;
        const juce::int64 earliest = inputEnd + (trial % 4 == 0 ? trial * 7 % 1500 : 0);

        // The rule.
        juce::int64 expected = -1;
        const double limit0 = floor.meanSquare[0] * std::pow (10.0, 0.1),
                     limit1 = floor.meanSquare[1] * std::pow (10.0, 0.1);
        const auto boundary = [&] (juce::int64 k)
        { return inputEnd + (juce::int64) std::llround (k * rateHz / 10.0); };
        int run = 0;
        for (juce::int64 k = -(juce::int64) std::ceil (inputEnd * 10.0 / rateHz) - 1;
             boundary (k) <= (juce::int64) left.size(); ++k)
        {
            const auto from = boundary (k - 1), to = boundary (k);
            if (to <= 0)
                continue;
            double s0 = 0.0, s1 = 0.0;
            for (auto i = std::max<juce::int64> (from, 0); i < to; ++i)
            {
                s0 += (double) left[(size_t) i] * left[(size_t) i];
                s1 += (double) right[(size_t) i] * right[(size_t) i];
            }
            const bool atNoise =
                from >= 0 && s0 / (double) (to - from) <= limit0 && s1 / (double) (to - from) <= limit1;
            run = atNoise ? run + 1 : 0;
            if (run >= 10 && to >= earliest)
            {
                expected = to;
                break;
            }
        }
        ended += expected >= 0 ? 1 : 0;

        for (const int maxBlock : { 1, 7, 20, 64, 333, 5000 })
        {
            SCOPED_TRACE ("trial " + std::to_string (trial) + ", blocks up to " + std::to_string (maxBlock));
            std::uniform_int_distribution<int> blockSizes (1, maxBlock);
            kestrane::pipeline::FloorEnd floorEnd (floor, inputEnd, earliest, rateHz);
            const auto kept =
                endFedInBlocks ((juce::int64) left.size(), [&] { return blockSizes (random); },
                                [&] (juce::int64 position, int n) {
                                    return floorEnd.keep (left.data() + position, right.data() + position, n);
                                },
                                [&] { return floorEnd.ended(); });
            ASSERT_EQ (kept, expected);
        }
    }
    EXPECT_GT (ended, 30);
    EXPECT_LT (ended, 270);
}
