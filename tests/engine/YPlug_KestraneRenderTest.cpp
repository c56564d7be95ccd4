#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
using EngineTest::MakeEngine;

// The per-sample step as it was before the saturation moved to the vector tanh: the same
// operations in the same order, saturating with the C library's tanhf. With nudge set, about
// half the saturated values (chosen by a bit of the noise state) move up one unit in the last
// place: the control that shows how far any change of rounding, however small, moves a render.
void ScalarTanhfStep (YPlug_Kestrane& e, float inL, float inR, float& outL, float& outR, bool nudge = false)
{
    EngineTest::PlainStep (e, inL, inR, outL, outR,
                           [&e, nudge] (float upper)
                           {
                               const float saturated = std::tanh (3.0f * upper);
                               return nudge && (e.noise.state & 0x100000000ull) == 0
                                          ? std::nextafter (saturated, 2.0f)
                                          : saturated;
                           });
}

enum class Input
{
    plucks,  // decaying tones on the beat with clicks between them, as the demo plays
    tone,    // a steady 1 kHz sine at -6 dBFS
    noise,   // full-scale white noise, left and right independent
    impulse, // one full-scale sample, then silence
};

struct Setting
{
    int index;
    float value; // in the parameter's unit; sync as an index, stereo as 0 or 1
};

struct RenderCase
{
    const char* name;
    Input input;
    std::vector<Setting> settings;
};

std::vector<float> Signal (Input kind, size_t n, unsigned seed)
{
    std::vector<float> x (n, 0.0f);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> full (-1.0f, 1.0f);
    const double pi = 3.141592653589793;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = double (i) / 48000.0;
        switch (kind)
        {
        case Input::plucks:
        {
            const double start = 0.25 * std::floor (t / 0.25);
            const double hz = 220.0 * std::pow (2.0, std::fmod (start * 20.0, 12.0) / 12.0);
            const double pluck = 0.6 * std::exp (-(t - start) * 5.0) * std::sin (2.0 * pi * hz * (t - start));
            const double click = t - start > 0.125 && t - start < 0.128 ? 0.4 * full (random) : 0.0;
            x[i] = static_cast<float> (pluck + click);
            break;
        }
        case Input::tone:
            x[i] = static_cast<float> (0.5 * std::sin (2.0 * pi * 1000.0 * t));
            break;
        case Input::noise:
            x[i] = full (random);
            break;
        case Input::impulse:
            x[i] = i == 0 ? 1.0f : 0.0f;
            break;
        }
    }
    return x;
}

void Apply (YPlug_Kestrane& e, const std::vector<Setting>& settings)
{
    for (const Setting& s : settings)
    {
        if (s.index == YPlug_Kestrane::paramSync)
            e.SetParameter (s.index, (s.value + 1.0f) / 23.0f);
        else
            e.SetParameter (s.index, e.parameters[s.index].NormalisedFromValue (s.value));
    }
}

using P = YPlug_Kestrane::ParameterIndex;

// The demo's three settings, then a tone, noise and an impulse through settings that reach
// both ways through the block loop (the delay under one sample, and long echoes) and drive the
// loop into its saturation.
const RenderCase renderCases[] = {
    { "DemoRisingSpiral",
      Input::plucks,
      { { P::paramShift, 60.0f },
        { P::paramDelay, 150.0f },
        { P::paramFeedback, 62.0f },
        { P::paramWetDry, 55.0f },
        { P::paramLowCut, 120.0f },
        { P::paramHighCut, 9000.0f },
        { P::paramStereo, 0.0f } } },
    { "DemoStereoWidening",
      Input::plucks,
      { { P::paramShift, 3.0f },
        { P::paramDelay, 12.0f },
        { P::paramFeedback, 0.0f },
        { P::paramWetDry, 35.0f },
        { P::paramLowCut, 60.0f },
        { P::paramHighCut, 15000.0f } } },
    { "DemoSyncedEcho",
      Input::plucks,
      { { P::paramSync, 12.0f },
        { P::paramShift, -8.0f },
        { P::paramFeedback, 55.0f },
        { P::paramWetDry, 45.0f },
        { P::paramLowCut, 150.0f },
        { P::paramHighCut, 7000.0f } } },
    { "ToneDefaults", Input::tone, {} },
    { "ToneLongEchoFullFeedback",
      Input::tone,
      { { P::paramShift, 31.0f },
        { P::paramDelay, 250.0f },
        { P::paramFeedback, 100.0f },
        { P::paramWetDry, 100.0f } } },
    { "NoiseDefaults", Input::noise, { { P::paramFeedback, 90.0f }, { P::paramWetDry, 100.0f } } },
    { "NoiseShortEcho",
      Input::noise,
      { { P::paramShift, -200.0f },
        { P::paramDelay, 5.0f },
        { P::paramFeedback, 90.0f },
        { P::paramWetDry, 100.0f },
        { P::paramHighCut, 15000.0f },
        { P::paramLowCut, 20.0f } } },
    { "ImpulseDefaults", Input::impulse, { { P::paramFeedback, 100.0f }, { P::paramWetDry, 100.0f } } },
    { "ImpulseEcho",
      Input::impulse,
      { { P::paramShift, 500.0f },
        { P::paramDelay, 20.0f },
        { P::paramFeedback, 95.0f },
        { P::paramWetDry, 100.0f } } },
};

class RenderAgainstTanhf : public ::testing::TestWithParam<RenderCase>
{
};

double Decibels (double x)
{
    return x > 0.0 ? 20.0 * std::log10 (x) : -400.0;
}

// Two seconds of each, in blocks of 512 through the block loop and one sample at a time through
// the scalar step with tanhf; the delay starts on its target so the echoes come from the start.
//
// The all-pass sections carry poles close to z = 1 in direct form II, so their states run up to
// several hundred times the signal and their rounding sets the engine's own arithmetic floor
// about 95 dB below full scale: once any fed-back value differs by one unit in the last place,
// the rounding of everything after it differs at that floor. So the render must stay below
// -120 dBFS of the tanhf step, or else (with feedback) no further from it than the same step
// with tanhf moved by one unit in the last place on about half the samples (the control), plus 6 dB.
// And it must stay closer to the tanhf step than two instances of the very same code are to each
// other: their noise traces differ, so no two renders a user makes are nearer than that.
TEST_P (RenderAgainstTanhf, StaysWithinTheRoundingOfTanhf)
{
    const RenderCase& c = GetParam();
    auto blocks = MakeEngine (5);
    auto scalar = MakeEngine (5);
    auto control = MakeEngine (5);
    auto reseeded = MakeEngine (6); // the same code, another instance: only the noise trace differs
    for (auto* e : { blocks.get(), scalar.get(), control.get(), reseeded.get() })
    {
        Apply (*e, c.settings);
        e->UpdateCutFilters();
        e->delaySmoother.state = e->delayTarget.load() * 0.9999f;
    }

    const size_t n = 96000;
    const std::vector<float> l = Signal (c.input, n, 1);
    const std::vector<float> r = c.input == Input::noise ? Signal (c.input, n, 2) : l;
    const auto out = EngineTest::RunBlocks (*blocks, l, r, 512);
    const auto again = EngineTest::RunBlocks (*reseeded, l, r, 512);

    double worst = 0.0, worstControl = 0.0, peak = 0.0, instances = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        float expectL = 0.0f, expectR = 0.0f, nudgedL = 0.0f, nudgedR = 0.0f;
        ScalarTanhfStep (*scalar, l[i], r[i], expectL, expectR);
        ScalarTanhfStep (*control, l[i], r[i], nudgedL, nudgedR, true);
        worst = std::max ({ worst, std::fabs (double (out.left[i]) - expectL),
                            std::fabs (double (out.right[i]) - expectR) });
        worstControl = std::max (
            { worstControl, std::fabs (double (nudgedL) - expectL), std::fabs (double (nudgedR) - expectR) });
        peak = std::max ({ peak, std::fabs (double (expectL)), std::fabs (double (expectR)) });
        instances = std::max ({ instances, std::fabs (double (out.left[i]) - again.left[i]),
                                std::fabs (double (out.right[i]) - again.right[i]) });
    }
    RecordProperty ("max_difference_dBFS", std::to_string (Decibels (worst)));
    RecordProperty ("control_dBFS", std::to_string (Decibels (worstControl)));
    RecordProperty ("two_instances_dBFS", std::to_string (Decibels (instances)));
    std::printf (
        "%-26s largest difference %7.1f dBFS, one-ulp control %7.1f dBFS, two instances %7.1f dBFS\n", c.name,
        Decibels (worst), Decibels (worstControl), Decibels (instances));
    EXPECT_GT (peak, 0.05); // the setting did make a sound
    if (Decibels (worst) >= -120.0)
    {
        EXPECT_LE (Decibels (worst), Decibels (worstControl) + 6.0) << c.name;
    }
    EXPECT_LT (worst, instances) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Sets, RenderAgainstTanhf, ::testing::ValuesIn (renderCases),
                          [] (const ::testing::TestParamInfo<RenderCase>& p)
                          { return std::string (p.param.name); });
} // namespace
