#pragma once

#include "YPlug_Kestrane.h"

#include <array>
#include <cstdint>

// The factory presets: a sound designer's starting points, each a complete setting of the eight
// parameters in their own units. This table is the only place they are written down; the VST3
// preset files, the LV2 presets, the render tool's --preset and --list-presets and the README's
// table are all made from it.
struct YPlug_KestranePreset
{
    const char* name;        // what hosts list, and the preset file's name
    const char* description; // one line, in a user's words
    float wetDryPercent;
    float shiftHz;
    float delayMs;     // the free delay; kept meaningful where sync sets the time
    int32_t syncIndex; // 0 free time, 1 to 22 the note values (YPlug_Kestrane's sync table)
    float feedbackPercent;
    float lowCutHz;
    float highCutHz;
    bool stereo; // false: both outputs carry the upper sideband
};

struct YPlug_KestranePresets
{
    // Sync indexes the table uses, by their list texts.
    enum SyncNote : int32_t
    {
        syncFree = 0,
        syncQuarter = 5,       // "1/4"
        syncEighthDotted = 12, // "1/8."
        syncEighthTriplet = 19 // "1/8T"
    };

    static constexpr int numPresets = 16;
    static const YPlug_KestranePreset presets[numPresets];

    // The preset of that name in any letter case (ASCII), or null.
    static const YPlug_KestranePreset* FindByName (const char* name);

    // The normalised values the preset gives parameters 0 to 7, as a host and a saved state
    // carry them: each value through its parameter record's own inverse warp (the one typed
    // values take, so `records` is any engine, whose ranges and warps are fixed), sync as the
    // editor's list item for that note value sends it, output mode 0 or 1.
    static std::array<float, YPlug_Kestrane::numParameters>
    NormalisedValues (const YPlug_KestranePreset& preset, const YPlug_Kestrane& records);

    // The preset's values by parameter index, in the parameters' own units (sync as its index,
    // output mode as 0 or 1).
    static std::array<float, YPlug_Kestrane::numParameters>
    ValuesInUnits (const YPlug_KestranePreset& preset);
};
