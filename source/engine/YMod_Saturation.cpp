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

// Chosen while the module loads, before any audio thread can call: the block loop then pays
// one indirect call per stretch and never a check.
const StretchFunction chosenStretch = UseAvx2() ? &StretchAvx2 : &StretchWith<Arch>;
} // namespace

// The one decision for the whole engine, taken at its first use (while the module loads).
// YSMER_ENGINE_BASELINE in the environment keeps the baseline, so the tests and the benchmarks
// can run it on a processor with AVX2 too.
bool UseAvx2()
{
    static const bool useAvx2 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && std::getenv ("YSMER_ENGINE_BASELINE") == nullptr;
    }();
    return useAvx2;
}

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
bool UseAvx2()
{
    return false;
}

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
