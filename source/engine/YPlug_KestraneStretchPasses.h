#pragma once

// The block loop's way through a stretch of samples while the echo is read at least a few
// samples back: the steps of the per-sample flow in passes, each over the whole stretch.
// Included only by the block loop's variant units.

#include "YPlug_KestraneFlow.h"

#include <algorithm>

// The passes over a stretch are short loops; unrolled, their counting costs less per sample.
#define YSMER_UNROLL _Pragma ("GCC unroll 4")

namespace
{
// While the echo is read at least a few samples back, nothing written during the next stretch
// of samples is read within it, so the stretch can run in passes, each over all its samples:
// the reads with the cut filters, the Hilbert pair, the oscillator with the sidebands and the
// outputs, the saturation (in vectors), and last the writes. Every sample still goes through
// the same operations in the same order and reads every parameter it uses; only a change made
// by another thread while a stretch runs may reach the passes of that stretch at different
// samples (up to one stretch apart). Short passes keep their states and coefficients in
// registers and let the processor overlap many samples: one sample's way from the read to the
// outputs is a long chain of dependent operations, which in a single pass would leave the
// processor waiting.
struct StretchPasses
{
    static constexpr int length = 32;
    static_assert (length % YMod_Saturation::widestVector == 0, "the saturation runs in whole vectors");

    float mono[length];
    float filtered[length];
    alignas (16) float bands[length * laneCount];
    float upper[length] = {}; // lanes past a short stretch stay finite
    float saturated[length];

    // How the stretch ended: the delay target and delay of the sample that stopped it, for the
    // sub-sample loop to go on with.
    float target = 0.0f;
    float delay = 0.0f;

    // Runs samples i, i + 1, ... (at most `length`, and not past numSamples) for as long as
    // each one's delay reaches back before the stretch; returns how many ran (0 when the
    // first one's delay is under one sample). Audio thread: no allocation, no lock.
    YSMER_INLINE int Run (Flow& flow, const float* inL, const float* inR, float* outL, float* outR, int i,
                          int numSamples)
    {
        const int count = ReadAndFilter (flow, inL, inR, i, std::min (length, numSamples - i));

        YSMER_UNROLL
        for (int s = 0; s < count; ++s)
            *reinterpret_cast<Lanes*> (bands + s * laneCount) = flow.HilbertPair (filtered[s]);

        // Both inputs of a sample are read before either of its outputs is written: the loop
        // may run in place and inR may be inL.
        YSMER_UNROLL
        for (int s = 0; s < count; ++s)
        {
            const int at = i + s;
            const float l = inL[at];
            const float r = inR[at];
            const float* b = bands + s * laneCount;
            upper[s] = flow.SidebandsAndMix (b[0], b[1], l, r, outL[at], outR[at]);
        }

        // The saturation of the whole stretch at once, in vectors; then the writes, each with
        // the sample fed back from the one before it.
        if (count > 0) // a call: under one sample of delay it would cost every register, every sample
            YMod_Saturation::Stretch (upper, saturated, count);
        YSMER_UNROLL
        for (int s = 0; s < count; ++s)
        {
            flow.line.Write (flow.DelayInput (mono[s]));
            flow.fedBack = saturated[s];
            flow.line.Advance();
        }
        return count;
    }

    // The first pass: the delay times, the reads and the cut filters, for as long as the
    // samples' delays reach back before the stretch.
    // Audio thread: no allocation, no lock.
    YSMER_INLINE int ReadAndFilter (Flow& flow, const float* inL, const float* inR, int i, int limit)
    {
        const int64_t firstWrite = flow.line.writeIndex;
        int count = 0;
        float needed = 1.0f; // the delay that sample i + count needs, as a float
        for (; count < limit; ++count, needed += 1.0f)
        {
            // Sample i + count reads the samples written d and d + 1 steps before it (whole
            // steps); both must have been written before this stretch began.
            target = flow.e.delayTarget.load (relaxed);
            delay = flow.smoother.Output (target);
            if (!(delay >= needed))
                break;
            flow.smoother.Advance (target, delay);

            const int at = i + count;
            flow.FollowCutoffs();
            mono[count] = Flow::MonoSum (inL[at], inR[at]);
            const YMod_DelayLine::Cursor tap{ flow.line.buffer, (firstWrite - count) & flow.line.mask,
                                              flow.line.mask };
            filtered[count] = flow.CutFilters (Flow::Read (tap, delay));
        }
        return count;
    }
};
} // namespace
