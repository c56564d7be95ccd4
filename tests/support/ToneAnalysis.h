#pragma once

// Small measuring helpers for signal tests, free of any framework so that the engine tests
// and the hosted tests measure the same way.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace ToneAnalysis
{
constexpr double pi = 3.14159265358979323846;

// The complex amplitude of the component at freqHz in x[0..n): a tone a * cos (w i + phi)
// measures as a * e^(j phi), phase taken at sample 0. A Hann window keeps neighbouring tones
// and noise from leaking into the bin; the sum is in double, with the phasor advanced by a
// rotation and renormalised so that long windows do not drift.
inline std::complex<double> ToneAt (const float* x, size_t n, double freqHz, double sampleRateHz,
                                    bool hannWindow = true)
{
    const double omega = 2.0 * pi * freqHz / sampleRateHz;
    const std::complex<double> step = std::polar (1.0, -omega);
    std::complex<double> phasor (1.0, 0.0);
    std::complex<double> sum (0.0, 0.0);
    double weightSum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = hannWindow ? 0.5 - 0.5 * std::cos (2.0 * pi * double (i) / double (n)) : 1.0;
        sum += double (x[i]) * w * phasor;
        weightSum += w;
        phasor *= step;
        if ((i & 1023) == 1023)
            phasor /= std::abs (phasor);
    }
    return weightSum > 0.0 ? sum * (2.0 / weightSum) : sum;
}

inline std::complex<double> ToneAt (const std::vector<float>& x, double freqHz, double sampleRateHz,
                                    bool hannWindow = true)
{
    return ToneAt (x.data(), x.size(), freqHz, sampleRateHz, hannWindow);
}

// Level of the component at freqHz in dB relative to a unit-amplitude sine.
inline double LevelDb (const float* x, size_t n, double freqHz, double sampleRateHz)
{
    return 20.0 * std::log10 (std::abs (ToneAt (x, n, freqHz, sampleRateHz)) + 1e-30);
}

inline double LevelDb (const std::vector<float>& x, double freqHz, double sampleRateHz)
{
    return LevelDb (x.data(), x.size(), freqHz, sampleRateHz);
}

// Angle in degrees folded into (-180, 180].
inline double WrapDegrees (double degrees)
{
    double d = std::fmod (degrees, 360.0);
    if (d <= -180.0)
        d += 360.0;
    if (d > 180.0)
        d -= 360.0;
    return d;
}

inline double PhaseDegrees (std::complex<double> z)
{
    return std::arg (z) * 180.0 / pi;
}

// amplitude * cos (2 pi f i / fs + phase), computed in double and rounded once.
inline std::vector<float> Cosine (size_t n, double freqHz, double sampleRateHz, double amplitude = 1.0,
                                  double phaseRadians = 0.0)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = float (amplitude * std::cos (2.0 * pi * freqHz * double (i) / sampleRateHz + phaseRadians));
    return x;
}

// Root mean square of x[0..n).
inline double Rms (const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += double (x[i]) * double (x[i]);
    return n > 0 ? std::sqrt (sum / double (n)) : 0.0;
}
} // namespace ToneAnalysis
