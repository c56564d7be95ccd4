// The block loop built with -mavx2 -mfma: its multiply-adds fused, one rounding each instead of two.
#include "YPlug_KestraneBlockLoop.h"
#include "YPlug_KestraneLoopVariants.h"

// Audio thread: no allocation, no lock.
void YPlug_KestraneLoop::RunFma (YPlug_Kestrane& e, const float* inL, const float* inR, float* outL,
                                 float* outR, int numSamples)
{
    BlockLoop (e, inL, inR, outL, outR, numSamples);
}
