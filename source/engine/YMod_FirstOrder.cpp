#include "YMod_FirstOrder.h"

#include <cmath>

YMod_FirstOrder::Coefs YMod_FirstOrder::LowCut (float cutoffHz, float sampleRateHz)
{
    // The reciprocal is taken in double and then narrowed, unlike the high cut: this rounding
    // is part of the low cut's sound, so the same setting always gives the same coefficients.
    const float g = static_cast<float> (1.0 / (static_cast<double> (cutoffHz) * 6.28318));
    const float k = (sampleRateHz + sampleRateHz) * g;
    return Coefs{ (1.0f - k) / (k + 1.0f), 1.0f, -1.0f };
}

YMod_FirstOrder::Coefs YMod_FirstOrder::HighCut (float cutoffHz, float sampleRateHz)
{
    const float k = (1.0f / (cutoffHz * 6.28318f)) * (sampleRateHz + sampleRateHz);
    const float a1 = (1.0f - k) / (1.0f + k);
    return Coefs{ a1, 1.0f - std::fabs (a1), 0.0f };
}

YMod_FirstOrder::Coefs YMod_FirstOrder::Smoother()
{
    return Coefs{ -0.9999f, 0.0001f, 0.0f };
}

std::complex<double> YMod_FirstOrder::Response (double freqHz, double sampleRateHz) const
{
    const double omega = 2.0 * M_PI * freqHz / sampleRateHz;
    const std::complex<double> zInv = std::polar (1.0, -omega);
    return (double (b0) + double (b1) * zInv) / (1.0 + double (a1) * zInv);
}
