// The factory preset table through the engine: every preset a complete, distinct setting that
// is not the defaults; on speech-like noise, a click train and a sustained tone none peaks
// above +1 dBFS at full-scale input or keeps sounding; and each does what its description says
// (the shift per repeat, the repeat time, the decay), measured. The measurements are printed as
// a table, one line per preset.
#include "PresetSound.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

using namespace PresetSound;

namespace
{
using Presets = YPlug_KestranePresets;
using Normalised = std::array<float, YPlug_Kestrane::numParameters>;

Normalised NormalisedOf (const YPlug_KestranePreset& preset)
{
    return Presets::NormalisedValues (preset, Records());
}

// The same setting with the dry signal left out, for measuring the repeats alone.
Normalised WetOnly (const YPlug_KestranePreset& preset)
{
    auto values = NormalisedOf (preset);
    values[YPlug_Kestrane::paramWetDry] = 1.0f;
    return values;
}

double RepeatSeconds (const YPlug_KestranePreset& preset)
{
    const auto syncIndex =
        YPlug_Kestrane::SyncIndexFromNormalised (NormalisedOf (preset)[YPlug_Kestrane::paramSync]);
    return YPlug_Kestrane::DelayTargetFor (syncIndex, preset.delayMs, 120.0f, (float) rateHz) / rateHz;
}

std::string Lower (const char* text)
{
    std::string s (text);
    for (char& c : s)
        c = (char) std::tolower ((unsigned char) c);
    return s;
}
} // namespace

TEST (FactoryPresets, NamesAreShortUniqueAndFoundInAnyCase)
{
    std::set<std::string> names;
    for (const auto& preset : Presets::presets)
    {
        SCOPED_TRACE (preset.name);
        const std::string name = preset.name;
        EXPECT_GE (name.size(), 3u);
        EXPECT_LE (name.size(), 20u) << "a preset menu shows short names";
        EXPECT_TRUE (names.insert (Lower (preset.name)).second) << "two presets of one name";

        // The name is also a file name on every system a host runs on.
        for (const char c : name)
            EXPECT_TRUE (std::isalnum ((unsigned char) c) || c == ' ' || c == '-') << "'" << c << "'";
        EXPECT_NE (name.front(), ' ');
        EXPECT_NE (name.back(), ' ');

        const std::string description = preset.description;
        EXPECT_GE (description.size(), 10u);
        EXPECT_LE (description.size(), 90u) << "one line";
        for (const char c : description)
            EXPECT_TRUE (c >= ' ' && c <= '~') << "plain ASCII on one line";

        EXPECT_EQ (Presets::FindByName (preset.name), &preset);
        EXPECT_EQ (Presets::FindByName (Lower (preset.name).c_str()), &preset);
    }
    EXPECT_EQ (Presets::FindByName ("no such preset"), nullptr);
    EXPECT_EQ (Presets::FindByName (""), nullptr);
    EXPECT_EQ (Presets::FindByName ("Slow Spiral"), nullptr) << "a name is matched whole";
}

TEST (FactoryPresets, EachIsACompleteSettingInRangeNotTheDefaultsAndUnlikeTheOthers)
{
    for (int a = 0; a < Presets::numPresets; ++a)
    {
        const auto& preset = Presets::presets[a];
        SCOPED_TRACE (preset.name);
        const auto values = Presets::ValuesInUnits (preset);
        const auto normalised = NormalisedOf (preset);

        bool differsFromDefaults = false;
        for (int i = 0; i < YPlug_Kestrane::numParameters; ++i)
        {
            const auto& record = Records().parameters[i];
            SCOPED_TRACE (YPlug_Kestrane::parameterNames[i]);
            if (i != YPlug_Kestrane::paramSync)
            {
                EXPECT_GE (values[(size_t) i], record.minValue) << "the table's value lies in the range";
                EXPECT_LE (values[(size_t) i], record.maxValue);
            }
            EXPECT_GE (normalised[(size_t) i], 0.0f);
            EXPECT_LE (normalised[(size_t) i], 1.0f);
            differsFromDefaults =
                differsFromDefaults || normalised[(size_t) i] != YPlug_Kestrane::GetParameterDefaultValue (i);
        }
        EXPECT_TRUE (differsFromDefaults);
        EXPECT_TRUE (preset.syncIndex >= 0 && preset.syncIndex <= YPlug_Kestrane::numSyncNotes);
        EXPECT_LT (preset.lowCutHz, preset.highCutHz) << "the echoes keep a pass band";

        // Each value the table gives is the one the plug-in then stands at, within the warp's
        // rounding (the sync index exactly).
        auto engine = std::make_unique<YPlug_Kestrane>();
        engine->SetDefaults();
        for (int i = 0; i < YPlug_Kestrane::numParameters; ++i)
            engine->SetParameter (i, normalised[(size_t) i]);
        for (int i : { 0, 1, 2, 4, 5, 6 })
            EXPECT_NEAR (engine->parameters[i].value.load(), values[(size_t) i],
                         1e-4f * std::max (1.0f, std::abs (values[(size_t) i])))
                << YPlug_Kestrane::parameterNames[i];
        EXPECT_EQ (std::max (0, (int) engine->syncIndex.load()), preset.syncIndex);
        EXPECT_EQ (engine->lowerWeight.load() == 1.0f, preset.stereo);

        for (int b = 0; b < a; ++b)
            EXPECT_NE (normalised, NormalisedOf (Presets::presets[b]))
                << "same setting as " << Presets::presets[b].name;
    }
}

// Full-scale speech-like noise, clicks and a tone: no preset peaks above +1 dBFS or keeps
// sounding (each falls below -60 dBFS within 20 s of the input's end), and no two sound alike.
TEST (FactoryPresets, NonePeaksAboveOneDbfsOrKeepsSoundingAndNoTwoSoundAlike)
{
    const auto speech = SpeechLikeNoise (3.0);
    const auto clicks = ClickTrain (2.0, 0.25);
    const auto tone = SustainedTone (2.0, 1000.0);
    const float limit = std::pow (10.0f, 1.0f / 20.0f);
    constexpr double tail = 20.0;

    std::vector<std::vector<double>> pictures;
    std::printf ("| Preset | Peak, speech / clicks / tone (dBFS) | Quiet (-60 dBFS) after, speech / clicks / "
                 "tone |\n");
    for (const auto& preset : Presets::presets)
    {
        SCOPED_TRACE (preset.name);
        const auto values = NormalisedOf (preset);
        std::array<float, 3> peaks{};
        std::array<double, 3> quiet{};
        int k = 0;
        for (const auto* input : { &speech, &clicks, &tone })
        {
            const auto render = RenderThrough (values, *input, tail);
            peaks[(size_t) k] = Peak (render);
            quiet[(size_t) k] = SecondsUntilQuiet (render, -60.0);
            EXPECT_LE (peaks[(size_t) k], limit) << "input " << k;
            EXPECT_GE (quiet[(size_t) k], 0.0)
                << "input " << k << " still sounds " << tail << " s after it ended";
            if (input == &speech)
            {
                Render head = render;
                head.left.resize (Samples (5.0));
                head.right.resize (Samples (5.0));
                pictures.push_back (Picture (head));
            }
            ++k;
        }
        std::printf ("| %s | %+.1f / %+.1f / %+.1f | %.1f / %.1f / %.1f s |\n", preset.name, Db (peaks[0]),
                     Db (peaks[1]), Db (peaks[2]), quiet[0], quiet[1], quiet[2]);
    }

    double closest = 1e9;
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = 0; b < a; ++b)
        {
            const double distance = PictureDistanceDb (pictures[a], pictures[b]);
            closest = std::min (closest, distance);
            EXPECT_GT (distance, 3.0)
                << Presets::presets[a].name << " sounds like " << Presets::presets[b].name;
        }
    std::printf ("closest two presets' pictures of the speech render: %.1f dB apart\n", closest);
}

// What the descriptions promise: each repeat comes back shifted by the preset's shift, the first
// repeat of a click arrives after the delay (or the synced note value at 120 BPM), and with
// feedback the next repeat is quieter, without it there is none.
TEST (FactoryPresets, EachShiftsRepeatsAndDecaysAsItsTableSays)
{
    std::printf ("| Preset | Shift of the first / second repeat (Hz) | First repeat (ms) | Second repeat "
                 "against first (dB) |\n");
    for (const auto& preset : Presets::presets)
    {
        SCOPED_TRACE (preset.name);
        const auto wet = WetOnly (preset);

        // A 1 kHz tone's first repeat, found as the loudest frequency near 1 kHz + the shift in
        // the last 3 s of a 4 s tone, where the repeats have come to a steady state: a window
        // long enough to keep repeats 2 Hz apart apart.
        auto tone = RenderThrough (wet, SustainedTone (4.0, 1000.0), 0.0);
        for (auto* channel : { &tone.left, &tone.right })
            channel->erase (channel->begin(), channel->begin() + (long) Samples (1.0));
        // The search range is wider than what the test accepts, so a peak elsewhere shows as a
        // miss rather than as the edge of the range.
        const double halfWidth = std::max (1.5, std::abs (preset.shiftHz) * 0.05);
        const double tolerance = 0.1 + 0.01 * std::abs (preset.shiftHz);
        const double shift = LoudestNear (tone.left, 1000.0 + preset.shiftHz, halfWidth) - 1000.0;
        EXPECT_NEAR (shift, preset.shiftHz, tolerance);

        // Right-hand output in stereo mode: the lower sideband, the other way.
        if (preset.stereo)
        {
            const double down = 1000.0 - LoudestNear (tone.right, 1000.0 - preset.shiftHz, halfWidth);
            EXPECT_NEAR (down, preset.shiftHz, tolerance);
        }

        // With feedback the second repeat is shifted once more.
        double second = 0.0;
        if (preset.feedbackPercent > 0.0f)
        {
            second = LoudestNear (tone.left, 1000.0 + 2.0 * preset.shiftHz, halfWidth) - 1000.0;
            EXPECT_NEAR (second, 2.0 * preset.shiftHz, 2.0 * tolerance);
        }

        // Clicks at -20 dBFS, where the loop's saturation hardly bites: the decay is the loop's gain.
        auto quietClick = ClickTrain (0.001, 1.0);
        quietClick[0] = 0.1f;
        const auto click = RenderThrough (wet, quietClick, 2.5);
        const auto repeats = MeasureRepeats (click);
        const double expected = RepeatSeconds (preset);
        if (expected > 0.002)
        {
            EXPECT_NEAR (repeats.firstSeconds, expected, 0.0005 + 0.01 * expected);
            if (preset.feedbackPercent > 0.0f)
            {
                EXPECT_LT (repeats.decayDbPerRepeat, -0.5) << "each repeat quieter than the one before";
                EXPECT_GT (repeats.decayDbPerRepeat, -30.0) << "but there are repeats";
            }
            else
            {
                EXPECT_LT (repeats.decayDbPerRepeat, -40.0) << "one repeat only";
            }
        }

        std::printf ("| %s | %+.2f / %+.2f | %.1f (set %.1f) | %.1f |\n", preset.name, shift, second,
                     repeats.firstSeconds * 1000.0, expected * 1000.0, repeats.decayDbPerRepeat);
    }
}
