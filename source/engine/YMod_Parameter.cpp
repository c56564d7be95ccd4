#include "YMod_Parameter.h"

#include <algorithm>
#include <cmath>

namespace
{
// p^(1/w) as exp(ln p / w): this is the rounding the stored values have always had, so
// saved projects come back to the same values.
float PowerOfReciprocal (float p, float w)
{
    return std::exp (std::log (p) / w);
}
} // namespace

float YMod_Parameter::Warp (int kind, float x, float lo, float hi, float w)
{
    switch (kind)
    {
    case warpLinear:
        return lo + x * (hi - lo);

    case warpPower:
        if (x > 0.0f)
            return lo + PowerOfReciprocal (x, w) * (hi - lo);
        return lo;

    case warpBipolar:
        // Symmetric about zero: only the upper end is used, and the centre is exactly 0.
        if (x > 0.5f)
            return hi * PowerOfReciprocal (2.0f * x - 1.0f, w);
        if (x < 0.5f)
            return -hi * PowerOfReciprocal (1.0f - 2.0f * x, w);
        return 0.0f;

    case warpStepped:
        return x * (hi - lo);

    default:
        return x;
    }
}

// Audio or message thread: no allocation, no lock.
void YMod_Parameter::WarpVSTParameter (int kind)
{
    if (kind < warpLinear || kind > warpStepped)
        return;

    // Sequentially consistent store: the derived engine quantities re-read this value to notice
    // a change that raced with their computation (see YPlug_Kestrane::CalcDelayTime).
    value.store (Warp (kind, normalised.load (std::memory_order_relaxed), minValue, maxValue, warpExponent));
}

float YMod_Parameter::NormalisedFromValue (float h) const
{
    if (std::isnan (h))
        h = 0.0f;

    const float lo = minValue;
    const float hi = maxValue;

    switch (warpKind)
    {
    case warpPower:
    {
        h = std::clamp (h, lo, hi);
        return std::pow ((h - lo) / (hi - lo), warpExponent);
    }

    case warpBipolar:
    {
        h = std::clamp (h, lo, hi);
        if (h < 0.0f)
            return 0.5f - 0.5f * std::pow (-h / hi, warpExponent);
        return 0.5f + 0.5f * std::pow (h / hi, warpExponent);
    }

    case warpStepped:
    {
        // A stepped value counts steps from 0 (it is shown as 0 to hi - lo), so it is read back
        // on that scale rather than on [lo, hi].
        const float span = hi - lo;
        h = std::clamp (h, 0.0f, span);
        return h / span;
    }

    case warpLinear:
    default:
    {
        h = std::clamp (h, lo, hi);
        return (h - lo) / (hi - lo);
    }
    }
}
