#pragma once

// Reading the plug-in's settings from a file a user chooses in the desktop application: a VST3
// preset (.vstpreset, as hosts and the factory presets have them) or a state the application
// saved ("Save current state..."). Any file may be chosen; one that cannot be used is described
// in a user's words, and nothing of it is applied.

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace ysmer::standalone
{
struct SettingsFromFile
{
    std::optional<juce::MemoryBlock> settingsBlock; // the plug-in's state block, when usable
    juce::String problem;                           // otherwise what is wrong, as a sentence
};

// Preset files are about a kilobyte; anything larger than this is refused without being read.
constexpr juce::int64 maxSettingsFileBytes = 1 << 20;

SettingsFromFile readSettingsFile (const juce::File& file);
} // namespace ysmer::standalone
