#pragma once

// The builds of the block loop, one per instruction set, each in a unit of its own:
// YPlug_KestraneLoopBaseline.cpp (every x86-64 and arm64 processor), YPlug_KestraneLoopAvx2.cpp
// (AVX2 without fused multiply-add: the baseline's results bit for bit, with three-operand
// instructions) and YPlug_KestraneLoopFma.cpp (AVX2 with fused multiply-add). The engine picks
// one when the module loads (YPlug_Kestrane::ChosenLoopVariant).

#include "YPlug_Kestrane.h"

namespace YPlug_KestraneLoop
{
// Audio thread: no allocation, no lock.
void RunBaseline (YPlug_Kestrane& e, const float* inL, const float* inR, float* outL, float* outR,
                  int numSamples);

#if defined(__x86_64__) || defined(_M_X64)
// Call only where the processor has AVX2 (and, for RunFma, FMA). Audio thread: no allocation, no lock.
void RunAvx2 (YPlug_Kestrane& e, const float* inL, const float* inR, float* outL, float* outR,
              int numSamples);
void RunFma (YPlug_Kestrane& e, const float* inL, const float* inR, float* outL, float* outR, int numSamples);
#endif
} // namespace YPlug_KestraneLoop
