#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace SaturationUlp
{
// Floats as integers that count representable values, so that the difference of two is their
// distance in units in the last place (across zero as well).
inline int64_t Ordinal (float x)
{
    int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits < 0 ? -static_cast<int64_t> (bits & 0x7fffffff) : static_cast<int64_t> (bits);
}

// The distance of the saturation's value from tanhf of the same product 3 x; 0 when both are
// NaN, a huge distance when only one is.
inline int64_t Distance (float saturated, float x)
{
    const float expected = std::tanh (3.0f * x);
    if (std::isnan (expected) || std::isnan (saturated))
        return std::isnan (expected) && std::isnan (saturated) ? 0 : INT64_MAX;
    const int64_t d = Ordinal (saturated) - Ordinal (expected);
    return d < 0 ? -d : d;
}

inline float FromBits (uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}
} // namespace SaturationUlp
