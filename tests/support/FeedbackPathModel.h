#pragma once

// What a repeat goes through on its way round the loop, written down from the product's
// documented numbers and formulas alone: the parameter warps, the feedback gain, the two cut
// sections and the delay smoother. The engine and hosted tests take their expected values from
// here, never from the engine's own functions, so a fault in those functions cannot hide itself.
// Free of any framework and of the engine.

#include <cmath>
#include <complex>

namespace FeedbackPathModel
{
constexpr double pi = 3.14159265358979323846;

// The linear warp of wetDry, feedback, lowCut and highCut: m + x (M - m) in single precision.
inline float LinearValue (float x, float minValue, float maxValue)
{
    return minValue + x * (maxValue - minValue);
}

inline float LowCutHz (float normalised)
{
    return LinearValue (normalised, 20.0f, 3000.0f);
}

inline float HighCutHz (float normalised)
{
    return LinearValue (normalised, 50.0f, 15000.0f);
}

// The normalised value of a cut-off (the inverse of the linear warp); the value it gives back
// may differ from the one asked for in the last place, so tests use LowCutHz / HighCutHz of it.
inline float LowCutNormalised (float hz)
{
    return (hz - 20.0f) / 2980.0f;
}

inline float HighCutNormalised (float hz)
{
    return (hz - 50.0f) / 14950.0f;
}

// Gain of the fed-back sample for a feedback setting in percent.
inline float FeedbackGain (float percent)
{
    return percent * 0.01f * 0.4999f + 0.0001f;
}

// The slope of the saturation tanh (3 x) at 0.
constexpr double saturationSlope = 3.0;

// A first-order section y[n] = b0 x[n] + b1 x[n-1] - a1 y[n-1].
struct Section
{
    float a1, b0, b1;

    std::complex<double> Response (double freqHz, double sampleRateHz) const
    {
        const std::complex<double> zInv = std::polar (1.0, -2.0 * pi * freqHz / sampleRateHz);
        return (double (b0) + double (b1) * zInv) / (1.0 + double (a1) * zInv);
    }
};

// The low cut: g = 1 / (fc 6.28318) in double, narrowed; k = 2 fs g; a1 = (1 - k) / (k + 1);
// numerator 1 - z^-1.
inline Section LowCut (float cutoffHz, float sampleRateHz)
{
    const float g = float (1.0 / (double (cutoffHz) * 6.28318));
    const float k = (sampleRateHz + sampleRateHz) * g;
    return Section{ (1.0f - k) / (k + 1.0f), 1.0f, -1.0f };
}

// The high cut: k = (1 / (fc 6.28318)) 2 fs; a1 = (1 - k) / (1 + k); b0 = 1 - |a1|.
inline Section HighCut (float cutoffHz, float sampleRateHz)
{
    const float k = (1.0f / (cutoffHz * 6.28318f)) * (sampleRateHz + sampleRateHz);
    const float a1 = (1.0f - k) / (1.0f + k);
    return Section{ a1, 1.0f - std::fabs (a1), 0.0f };
}

// |low cut x high cut| at a frequency; the all-pass chains of the shifter add no gain.
inline double CutsGain (float lowCutHz, float highCutHz, double freqHz, double sampleRateHz)
{
    const auto fs = float (sampleRateHz);
    return std::abs (LowCut (lowCutHz, fs).Response (freqHz, sampleRateHz) *
                     HighCut (highCutHz, fs).Response (freqHz, sampleRateHz));
}

// Gain of one trip round the loop for a small signal at a frequency, without a shift:
// feedback gain x the saturation's slope x the cut filters.
inline double RepeatGain (float feedbackPercent, float lowCutHz, float highCutHz, double freqHz,
                          double sampleRateHz)
{
    return double (FeedbackGain (feedbackPercent)) * saturationSlope *
           CutsGain (lowCutHz, highCutHz, freqHz, sampleRateHz);
}

// The delay smoother d[n] = 0.9999 d[n-1] + 0.0001 target, as one step of its transposed
// section (a1 = -0.9999, b0 = 0.0001): output = state + target b0, state = output 0.9999.
// Returns the state that holds the output at exactly `samples` for ever, or -1 where single
// precision has no such state.
inline float SmootherStateHolding (float samples)
{
    const float state = 0.9999f * samples;
    const float output = state + samples * 0.0001f;
    return output == samples && 0.9999f * output == state ? state : -1.0f;
}
} // namespace FeedbackPathModel
