#pragma once

// The block loop: the per-sample flow over a block, through the stretch passes while the echo
// is read far enough back and through the sub-sample loop while it is not. Included only by
// the variant units (YPlug_KestraneLoop*.cpp), each of which builds it for one instruction set.

#include "YPlug_KestraneStretchPasses.h"
#include "YPlug_KestraneSubSampleLoop.h"

namespace
{
// Audio thread: no allocation, no lock.
YSMER_INLINE void BlockLoop (YPlug_Kestrane& e, const float* inL, const float* inR, float* outL, float* outR,
                             int numSamples)
{
    Flow flow = Flow::Load (e);
    StretchPasses stretch;
    int i = 0;
    while (i < numSamples)
    {
        const int count = stretch.Run (flow, inL, inR, outL, outR, i, numSamples);
        i += count;
        if (count == 0) // the delay is under one sample
            i = SubSampleLoop::Run (flow, inL, inR, outL, outR, i, numSamples, stretch.target, stretch.delay);
    }
    flow.Store();
}
} // namespace
