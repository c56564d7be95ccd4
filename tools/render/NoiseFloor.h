#pragma once

// The setting's own steady noise and the tail's end on it. The plug-in feeds a trace of noise
// into its delay line; at high feedback and a wet mix that noise, fed back, stays above the
// -90 dBFS at which a tail ends on silence. Before a render the tool therefore runs the same
// settings on silence in an instance of their own until that noise has stopped rising, and the
// tail may then also end on a second in which the output is no louder than that noise.

#include <juce_core/juce_core.h>

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace kestrane::pipeline
{
// Levels are measured in blocks of a tenth of a second: ten make the quiet second.
constexpr int blocksPerSecond = 10;

// A block counts as the setting's own noise when each channel's mean square lies within this
// much of the noise's (1 dB: whatever else still sounds is then at least 6 dB below the noise).
constexpr float noiseMarginDb = 1.0f;

// The level, in mean square, above which a steady "noise" is a sound the loop keeps up by itself
// (-80 dBFS RMS, some 17 dB above the noise of the factory preset with the most feedback, fully wet).
constexpr double sustainedMeanSquare = 1.0e-8;

struct NoiseFloor
{
    enum class Kind
    {
        quiet,    // steady, every sample below the tail's -90 dBFS: the tail ends as on silence
        noisy,    // steady, reaching -90 dBFS: the tail may end on this noise
        growing,  // still rising at the probe's limit: the loop builds up on its own noise
        sustained // steady but far louder than noise: the loop sustains a sound of its own
    };

    Kind kind = Kind::growing;
    double meanSquare[2] = { 0.0, 0.0 }; // per channel, over the steady stretch
    float peak = 0.0f;                   // the highest sample level of the steady stretch
    double seconds = 0.0;                // of silence measured

    // The louder channel's RMS level, in dBFS.
    float rmsDb() const;
};

// The noise measured for the files of a batch: they share their settings, so the noise is
// measured once for each sample rate and number of input channels among them. Any thread.
class NoiseFloorCache
{
public:
    // The noise for this rate and input, measured with `measure()` the first time it is asked
    // for (outside the lock: two workers may both measure it once).
    template <typename Measure>
    NoiseFloor get (double rateHz, int numInputs, Measure&& measure)
    {
        const auto key = std::make_pair (rateHz, numInputs);
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (const auto found = floors.find (key); found != floors.end())
                return found->second;
        }
        const auto floor = measure();
        const std::lock_guard<std::mutex> lock (mutex);
        return floors.emplace (key, floor).first->second;
    }

private:
    std::mutex mutex;
    std::map<std::pair<double, int>, NoiseFloor> floors;
};

// Cuts a stream of stereo samples into blocks of a tenth of a second on a grid whose boundaries
// lie at anchor + round (k * rate / 10) for every whole k, and hands on each block's levels.
// The block that is under way when the stream starts is not whole. No allocation.
class BlockLevels
{
public:
    struct Block
    {
        juce::int64 start = 0, end = 0; // sample positions; end is the boundary just passed
        bool whole = false;
        double meanSquare[2] = { 0.0, 0.0 };
        float peak = 0.0f;
    };

    BlockLevels (juce::int64 anchorSample, double rateHz, juce::int64 firstPosition);

    // Feeds `n` samples from the current position on. `done (block, offset)` is called at each
    // boundary reached, `offset` counting the block's samples fed so far in this call; when it
    // returns true, feeding stops there and that offset is returned; otherwise n.
    template <typename Done>
    int feed (const float* left, const float* right, int n, Done&& done)
    {
        for (int i = 0; i < n;)
        {
            const int piece = (int) std::min<juce::int64> (n - i, boundary - position);
            for (int j = i; j < i + piece; ++j)
            {
                sums[0] += (double) left[j] * left[j];
                sums[1] += (double) right[j] * right[j];
                peak = std::max (peak, std::max (std::abs (left[j]), std::abs (right[j])));
            }
            i += piece;
            position += piece;
            if (position == boundary && finishBlock() && done (current, i))
                return i;
        }
        return n;
    }

    juce::int64 where() const { return position; }

private:
    juce::int64 boundaryAt (juce::int64 k) const;
    bool finishBlock(); // fills `current`; false for an empty block

    juce::int64 anchor;
    double sampleRateHz;
    juce::int64 index = 0; // of the boundary ahead
    juce::int64 position, blockStart, boundary;
    bool firstBlock = true;
    double sums[2] = { 0.0, 0.0 };
    float peak = 0.0f;
    Block current;
};

// The noise a fresh, settled instance gives on silence, fed to it block by block from its
// first sample: steady once the mean square of the latest stretch (two seconds, or twice the
// delay if longer) has risen by less than 0.1 dB over the stretch before it, ten times running.
class FloorProbe
{
public:
    // `delaySamples`: the delay at rest; `thresholdLevel`: the tail's level on silence (-90 dBFS).
    FloorProbe (double rateHz, double delaySamples, float thresholdLevel);

    // True once the noise is steady or the probe has run its longest (60 s). No allocation.
    bool feed (const float* left, const float* right, int n);

    NoiseFloor result() const { return floor; }

private:
    bool judge();

    float threshold;
    int stretch;       // blocks compared at a time
    int steadyFor = 0; // comparisons in a row that found no rise
    int maxBlocks;     // the probe's limit
    std::vector<BlockLevels::Block> blocks;
    BlockLevels levels;
    NoiseFloor floor;
    bool decided = false;
};

// Where a tail ends on the setting's own noise: at the first block boundary, at or after
// `earliestEnd`, that closes a second of whole blocks each of whose channels lies within the
// margin of the noise's mean square. Boundaries are counted from the input's end, so a file
// that is the setting's noise for its last second ends where the input ends. No allocation.
class FloorEnd
{
public:
    // Fed from `firstPosition` on: only the last second before the input's end and what follows
    // it can end the tail, so feeding may start a little more than a second before that end.
    FloorEnd (const NoiseFloor& floor, juce::int64 inputEnd, juce::int64 earliestEnd, double rateHz,
              juce::int64 firstPosition = 0);

    // How many of the block's `n` samples (just after the last ones fed) the file keeps: all, or
    // those up to the boundary that ends the tail (then ended() is true).
    int keep (const float* left, const float* right, int n);

    bool ended() const { return hasEnded; }

    // A whole block after the input's end was louder than the noise.
    bool soundedAfterInput() const { return loudAfterInput; }

    // The last second was the setting's noise.
    bool atFloor() const { return run >= blocksPerSecond; }

private:
    double limit[2];
    juce::int64 inputEnd, earliestEnd;
    BlockLevels levels;
    int run = 0;
    bool hasEnded = false;
    bool loudAfterInput = false;
};
} // namespace kestrane::pipeline
