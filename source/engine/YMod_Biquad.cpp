/*
 * Sets up a section as two multiplied all-passes and evaluates its transfer function on the unit
 * circle.
 */
#include "YMod_Biquad.h"

#include <cmath>

// Audio thread: no allocation, no lock.
void YMod_Biquad::SetAllpassPair (float p, float q)
{
    a1 = -(p + q);
    a2 = p * q;
    // The numerator is the denominator's coefficients reversed, which holds the gain at 1 at every
    // frequency.
    b0 = a2;
    b1 = a1;
    b2 = 1.0f;
    w1 = 0.0f;
    w2 = 0.0f;
}

std::complex<double> YMod_Biquad::Response (double freqHz, double sampleRateHz) const
{
    const double omega = 2.0 * M_PI * freqHz / sampleRateHz;
    const std::complex<double> z1 = std::polar (1.0, -omega);
    const std::complex<double> z2 = z1 * z1;
    return (double (b0) + double (b1) * z1 + double (b2) * z2) / (1.0 + double (a1) * z1 + double (a2) * z2);
}
