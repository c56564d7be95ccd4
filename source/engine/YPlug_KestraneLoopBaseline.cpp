// The block loop for the baseline instruction set: SSE2 on x86-64, NEON on arm64.
#include "YPlug_KestraneBlockLoop.h"
#include "YPlug_KestraneLoopVariants.h"

// Audio thread: no allocation, no lock.
void YPlug_KestraneLoop::RunBaseline (YPlug_Kestrane& e, const float* inL, const float* inR, float* outL,
                                      float* outR, int numSamples)
{
    BlockLoop (e, inL, inR, outL, outR, numSamples);
}
