#include "YMod_Saturation.h"

#include <cstdlib>

namespace YMod_Saturation
{
#if defined(__x86_64__) || defined(_M_X64)
// YMod_SaturationAvx2.cpp, the only source built for AVX2.
void StretchAvx2 (const float* upper, float* saturated, int count);

namespace
{
using StretchFunction = void (*) (const float*, float*, int);

StretchFunction Choose()
{
    // YSMER_ENGINE_BASELINE in the environment keeps SSE2, for the tests (as the block loop does).
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports ("avx2") && std::getenv ("YSMER_ENGINE_BASELINE") == nullptr;
    return avx2 ? &StretchAvx2 : &StretchWith<Arch>;
}

// Chosen while the module loads, before any audio thread can call: the block loop then pays
// one indirect call per stretch and never a check.
const StretchFunction chosenStretch = Choose();
} // namespace

// Audio thread (or any): no allocation, no lock.
void Stretch (const float* upper, float* saturated, int count)
{
    chosenStretch (upper, saturated, count);
}

bool StretchUsesAvx2()
{
    return chosenStretch == &StretchAvx2;
}
#else
// Audio thread (or any): no allocation, no lock.
void Stretch (const float* upper, float* saturated, int count)
{
    StretchWith<Arch> (upper, saturated, count);
}

bool StretchUsesAvx2()
{
    return false;
}
#endif
} // namespace YMod_Saturation
