#pragma once

#include <complex>

// A second-order section in direct form II,
// (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), with the two states most recent first.
// The engine builds its Hilbert transformer from six of them, each the product of two
// first-order all-passes.
struct YMod_Biquad
{
    float a1 = 0.0f; // feedback coefficients
    float a2 = 0.0f;
    float b0 = 1.0f; // feed-forward coefficients
    float b1 = 0.0f;
    float b2 = 0.0f;
    float w1 = 0.0f; // states, most recent first
    float w2 = 0.0f;

    // Audio thread: no allocation, no lock.
    float Step (float x)
    {
        const float w = (x - a1 * w1) - a2 * w2;
        const float y = (b0 * w + b1 * w1) + b2 * w2;
        w2 = w1;
        w1 = w;
        return y;
    }

    // Makes the section the product of the all-passes (z^-1 - p) / (1 - p z^-1) and
    // (z^-1 - q) / (1 - q z^-1), silenced. Audio thread: no allocation, no lock.
    void SetAllpassPair (float p, float q);

    // Audio thread: no allocation, no lock.
    void ClearState()
    {
        w1 = 0.0f;
        w2 = 0.0f;
    }

    // The section's complex frequency response at freqHz, from its current coefficients.
    std::complex<double> Response (double freqHz, double sampleRateHz) const;
};
