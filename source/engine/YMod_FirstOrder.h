#pragma once

#include <complex>

// A first-order section, (b0 + b1 z^-1) / (1 + a1 z^-1), in transposed form with one state.
// The engine uses three: the low cut and the high cut of the feedback path, and the one-pole
// smoother that glides the delay time.
struct YMod_FirstOrder
{
    float a1 = 0.0f; // feedback coefficient
    float b0 = 1.0f; // feed-forward coefficients
    float b1 = 0.0f;
    float state = 0.0f;

    struct Coefs
    {
        float a1, b0, b1;
    };

    // Audio thread: no allocation, no lock.
    float Step (float x)
    {
        const float y = Output (x);
        Advance (x, y);
        return y;
    }

    // A step in two halves, so a caller can look at the output before committing to the step.
    // Audio thread: no allocation, no lock.
    float Output (float x) const { return state + x * b0; }
    void Advance (float x, float y) { state = x * b1 - y * a1; }

    // Replaces the coefficients and keeps the state, so a cutoff change does not click.
    // Audio thread: no allocation, no lock.
    void SetCoefs (Coefs c)
    {
        a1 = c.a1;
        b0 = c.b0;
        b1 = c.b1;
    }

    Coefs GetCoefs() const { return Coefs{ a1, b0, b1 }; }

    // High-pass by the bilinear transform without prewarping; the numerator is left
    // unnormalised, so the gain at Nyquist is 1 + 1/k. Audio or message thread.
    static Coefs LowCut (float cutoffHz, float sampleRateHz);

    // One-pole low-pass with unit gain at DC while the cutoff stays below fs / pi.
    // Audio or message thread.
    static Coefs HighCut (float cutoffHz, float sampleRateHz);

    // The delay-time smoother: d[n] = 0.9999 d[n-1] + 0.0001 target, a time constant of
    // 10000 samples at any sample rate.
    static Coefs Smoother();

    // The section's complex frequency response at freqHz, from its current coefficients.
    std::complex<double> Response (double freqHz, double sampleRateHz) const;
};
