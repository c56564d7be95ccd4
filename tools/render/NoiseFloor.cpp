// Owns the setting's own noise: its levels in tenths of a second, the probe that finds when it
// has stopped rising, and the tail's end on it.
#include "NoiseFloor.h"

namespace kestrane::pipeline
{
namespace
{
// The longest the probe listens: a setting whose noise still rises after this builds up on its
// own. Just above two thirds of feedback the noise takes some 30 s to settle (68 % in the rising
// wash: at -86 dBFS RMS); at the limit a probe costs about 50 ms.
constexpr int probeSeconds = 60;

// The rise from one stretch to the next below which the noise counts as steady, once it has
// stayed below it for a whole second of comparisons (ten, a tenth apart): noise that builds up
// slowly rises by more than this, and a single lucky comparison does not pass for steady.
constexpr double steadyRiseDb = 0.1;
constexpr int steadyComparisons = blocksPerSecond;

// The shortest stretch compared, in seconds.
constexpr int stretchSeconds = 2;

double powerOfDb (double db)
{
    return std::pow (10.0, db / 10.0);
}
} // namespace

float NoiseFloor::rmsDb() const
{
    return (float) (10.0 * std::log10 (std::max ({ meanSquare[0], meanSquare[1], 1.0e-20 })));
}

//==============================================================================
BlockLevels::BlockLevels (juce::int64 anchorSample, double rateHz, juce::int64 firstPosition)
    : anchor (anchorSample)
    , sampleRateHz (rateHz)
    , position (firstPosition)
    , blockStart (firstPosition)
{
    index = (juce::int64) std::floor ((double) (firstPosition - anchor) * blocksPerSecond / sampleRateHz);
    while (boundaryAt (index) > firstPosition)
        --index;
    while (boundaryAt (index) <= firstPosition)
        ++index;
    boundary = boundaryAt (index);
    // The first block is whole only when the stream starts on a boundary.
    firstBlock = boundaryAt (index - 1) != firstPosition;
}

juce::int64 BlockLevels::boundaryAt (juce::int64 k) const
{
    return anchor + (juce::int64) std::llround ((double) k * sampleRateHz / blocksPerSecond);
}

bool BlockLevels::finishBlock()
{
    const auto length = boundary - blockStart;
    current.start = blockStart;
    current.end = boundary;
    current.whole = !firstBlock;
    for (int ch = 0; ch < 2; ++ch)
        current.meanSquare[ch] = length > 0 ? sums[ch] / (double) length : 0.0;
    current.peak = peak;

    sums[0] = sums[1] = 0.0;
    peak = 0.0f;
    firstBlock = false;
    blockStart = boundary;
    boundary = boundaryAt (++index);
    return length > 0;
}

//==============================================================================
FloorProbe::FloorProbe (double rateHz, double delaySamples, float thresholdLevel)
    : threshold (thresholdLevel)
    , stretch (std::max (stretchSeconds * blocksPerSecond,
                         (int) std::ceil (2.0 * delaySamples * blocksPerSecond / std::max (1.0, rateHz))))
    , maxBlocks (probeSeconds * blocksPerSecond)
    , levels (0, rateHz, 0)
{
    blocks.reserve ((size_t) maxBlocks);
}

bool FloorProbe::feed (const float* left, const float* right, int n)
{
    if (!decided)
        levels.feed (left, right, n,
                     [this] (const BlockLevels::Block& block, int)
                     {
                         blocks.push_back (block);
                         return judge();
                     });
    return decided;
}

bool FloorProbe::judge()
{
    const int n = (int) blocks.size();
    floor.seconds = (double) n / blocksPerSecond;

    if (n >= 2 * stretch)
    {
        double before = 0.0, latest = 0.0, latestPerChannel[2] = { 0.0, 0.0 };
        float peak = 0.0f;
        for (int i = n - 2 * stretch; i < n - stretch; ++i)
            before += blocks[(size_t) i].meanSquare[0] + blocks[(size_t) i].meanSquare[1];
        for (int i = n - stretch; i < n; ++i)
        {
            const auto& block = blocks[(size_t) i];
            latestPerChannel[0] += block.meanSquare[0];
            latestPerChannel[1] += block.meanSquare[1];
            peak = std::max (peak, block.peak);
        }
        latest = latestPerChannel[0] + latestPerChannel[1];

        // Silence itself (a dry mix) is steady too.
        steadyFor = latest <= before * powerOfDb (steadyRiseDb) ? steadyFor + 1 : 0;
        if (steadyFor >= steadyComparisons)
        {
            for (int ch = 0; ch < 2; ++ch)
                floor.meanSquare[ch] = latestPerChannel[ch] / stretch;
            floor.peak = peak;
            if (std::max (floor.meanSquare[0], floor.meanSquare[1]) >= sustainedMeanSquare)
                floor.kind = NoiseFloor::Kind::sustained;
            else
                floor.kind = peak >= threshold ? NoiseFloor::Kind::noisy : NoiseFloor::Kind::quiet;
            decided = true;
        }
    }

    if (!decided && n >= maxBlocks)
    {
        floor.kind = NoiseFloor::Kind::growing;
        decided = true;
    }
    return decided;
}

//==============================================================================
FloorEnd::FloorEnd (const NoiseFloor& floor, juce::int64 inputEndSample, juce::int64 earliestEndSample,
                    double rateHz, juce::int64 firstPosition)
    : inputEnd (inputEndSample)
    , earliestEnd (earliestEndSample)
    , levels (inputEndSample, rateHz, firstPosition)
{
    for (int ch = 0; ch < 2; ++ch)
        limit[ch] = floor.meanSquare[ch] * powerOfDb (noiseMarginDb);
}

int FloorEnd::keep (const float* left, const float* right, int n)
{
    return levels.feed (left, right, n,
                        [this] (const BlockLevels::Block& block, int)
                        {
                            const bool noise = block.whole && block.meanSquare[0] <= limit[0] &&
                                               block.meanSquare[1] <= limit[1];
                            run = noise ? run + 1 : 0;
                            if (!noise && block.whole && block.start >= inputEnd)
                                loudAfterInput = true;
                            hasEnded = run >= blocksPerSecond && block.end >= earliestEnd;
                            return hasEnded;
                        });
}
} // namespace kestrane::pipeline
