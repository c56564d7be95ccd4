// Owns the factory preset table and the mapping of its values to the parameters' normalised form.
#include "YPlug_KestranePresets.h"

#include <cctype>

namespace
{
constexpr bool stereo = true;
constexpr bool mono = false;
} // namespace

// Loop gain per repeat is about 3 x (0.005 x feedback %) x the cut filters' gain: the feedback
// stays below the two thirds at which the loop would sustain itself, so every preset dies away.
// The mix is what keeps a full-scale input within +1 dBFS: a sustained tone on a peak of a short
// delay's comb meets its own saturated repeats (nearly a square wave, whose fundamental is 4/pi
// of its height) in phase, so the short, high-feedback presets mix in 30 % of echo; and the
// shifted signal alone can peak higher than its input, so the pure shift keeps 15 % dry.
// clang-format off
const YPlug_KestranePreset YPlug_KestranePresets::presets[numPresets] = {
    // name, description,
    //   wetDry %, shift Hz, delay ms, sync, feedback %, lowCut Hz, highCut Hz, output
    { "Slow Spiral Up", "Each 300 ms repeat comes back 12 Hz higher: a slow upward spiral",
      40.0f, 12.0f, 300.0f, syncFree, 58.0f, 100.0f, 8000.0f, stereo },
    { "Slow Spiral Down", "Each 300 ms repeat comes back 12 Hz lower: the same spiral, downward",
      40.0f, -12.0f, 300.0f, syncFree, 58.0f, 100.0f, 8000.0f, stereo },
    { "Stereo Thickener", "A subtle widening: one 14 ms copy, 3 Hz up on the left and down on the right",
      35.0f, 3.0f, 14.0f, syncFree, 0.0f, 80.0f, 12000.0f, stereo },
    { "Metallic Ring", "Dense 7 ms repeats 110 Hz apart: an inharmonic, bell-like ring",
      30.0f, 110.0f, 7.0f, syncFree, 60.0f, 300.0f, 9000.0f, stereo },
    { "Dub Drift", "Dark dub echo on the dotted eighth of the host's tempo, each repeat 8 Hz lower",
      35.0f, -8.0f, 375.0f, syncEighthDotted, 60.0f, 250.0f, 2500.0f, mono },
    { "Rising Wash", "A long wash at high feedback: 180 ms repeats climbing 30 Hz each",
      50.0f, 30.0f, 180.0f, syncFree, 64.0f, 200.0f, 12000.0f, stereo },
    { "Shifted Slapback", "One quick 95 ms slap, 6 Hz sharp",
      35.0f, 6.0f, 95.0f, syncFree, 8.0f, 100.0f, 7000.0f, mono },
    { "Barber Pole", "A 20 ms comb whose notches rise without end",
      30.0f, 2.0f, 20.0f, syncFree, 50.0f, 60.0f, 12000.0f, mono },
    { "Laser Zap", "Every hit turns into a fast rising chirp: 5 ms repeats, 120 Hz up each",
      30.0f, 120.0f, 5.0f, syncFree, 58.0f, 150.0f, 12000.0f, stereo },
    { "Pure Shift", "No echo and hardly any dry sound: everything moved 250 Hz up, hollow and inharmonic",
      85.0f, 250.0f, 0.5f, syncFree, 0.0f, 20.0f, 15000.0f, mono },
    { "Shimmer Steps", "Bright 220 ms repeats leaping 400 Hz up each, fading into shimmer",
      30.0f, 400.0f, 220.0f, syncFree, 48.0f, 300.0f, 14000.0f, stereo },
    { "Dark Cave", "Long, dark 700 ms echoes sinking 25 Hz each",
      40.0f, -25.0f, 700.0f, syncFree, 55.0f, 80.0f, 1800.0f, stereo },
    { "Triplet Bounce", "Eighth-note triplet echoes at the host's tempo, each 3 Hz flat",
      40.0f, -3.0f, 166.67f, syncEighthTriplet, 45.0f, 400.0f, 5000.0f, mono },
    { "Telephone Echo", "Narrow-band 220 ms echoes, as heard down a phone line, drifting 2 Hz up",
      45.0f, 2.0f, 220.0f, syncFree, 50.0f, 600.0f, 3000.0f, mono },
    { "Quarter Climb", "Quarter-note echoes at the host's tempo, climbing 50 Hz each",
      35.0f, 50.0f, 500.0f, syncQuarter, 50.0f, 150.0f, 10000.0f, stereo },
    { "Sub Drop", "120 ms echoes falling 40 Hz each, down into the bass",
      40.0f, -40.0f, 120.0f, syncFree, 52.0f, 20.0f, 3000.0f, mono },
};
// clang-format on

const YPlug_KestranePreset* YPlug_KestranePresets::FindByName (const char* name)
{
    if (name == nullptr)
        return nullptr;

    for (const auto& preset : presets)
    {
        const char* a = preset.name;
        const char* b = name;
        while (*a != '\0' && std::tolower ((unsigned char) *a) == std::tolower ((unsigned char) *b))
        {
            ++a;
            ++b;
        }
        if (*a == '\0' && *b == '\0')
            return &preset;
    }
    return nullptr;
}

std::array<float, YPlug_Kestrane::numParameters>
YPlug_KestranePresets::ValuesInUnits (const YPlug_KestranePreset& preset)
{
    return { preset.wetDryPercent,   preset.shiftHz,  preset.delayMs,   static_cast<float> (preset.syncIndex),
             preset.feedbackPercent, preset.lowCutHz, preset.highCutHz, preset.stereo ? 1.0f : 0.0f };
}

std::array<float, YPlug_Kestrane::numParameters>
YPlug_KestranePresets::NormalisedValues (const YPlug_KestranePreset& preset, const YPlug_Kestrane& records)
{
    const auto values = ValuesInUnits (preset);
    std::array<float, YPlug_Kestrane::numParameters> normalised{};

    for (int i = 0; i < YPlug_Kestrane::numParameters; ++i)
        normalised[(size_t) i] = records.parameters[i].NormalisedFromValue (values[(size_t) i]);

    // The list item k (counted from 1, "Free" first) sends k / 23 and selects index k - 1; a free
    // preset sends 0, the value a fresh instance stands at.
    normalised[YPlug_Kestrane::paramSync] =
        preset.syncIndex <= 0 ? 0.0f : static_cast<float> (preset.syncIndex + 1) / 23.0f;
    normalised[YPlug_Kestrane::paramStereo] = preset.stereo ? 1.0f : 0.0f;
    return normalised;
}
