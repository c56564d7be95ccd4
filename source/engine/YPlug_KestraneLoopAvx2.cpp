// The block loop built with -mavx2 and without fused multiply-add: the same samples as the baseline,
// bit for bit, with AVX's three-operand instructions sparing SSE2's register copies.
#include "YPlug_KestraneBlockLoop.h"
#include "YPlug_KestraneLoopVariants.h"

// Audio thread: no allocation, no lock.
void YPlug_KestraneLoop::RunAvx2 (YPlug_Kestrane& e, const float* inL, const float* inR, float* outL,
                                  float* outR, int numSamples)
{
    BlockLoop (e, inL, inR, outL, outR, numSamples);
}
