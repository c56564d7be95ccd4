// Built with -mavx2 (and without -mfma): only the eight-lane stretch lives here, so nothing that
// the rest of the module shares is compiled for AVX2. Called only when the processor has AVX2.
#include "YMod_Saturation.h"

namespace YMod_Saturation
{
#if defined(__AVX2__)
// Audio thread (or any): no allocation, no lock.
void StretchAvx2 (const float* upper, float* saturated, int count)
{
    StretchWith<xsimd::avx2> (upper, saturated, count);
}
#endif
} // namespace YMod_Saturation
