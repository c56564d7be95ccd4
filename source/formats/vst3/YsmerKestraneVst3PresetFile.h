#pragma once

// Reading the plug-in's settings out of a VST3 preset file (.vstpreset) and out of a component
// state, by the file format's own rules and without a host: shared by the standalone
// application's preset loading and the tools' --preset and --state. Any bytes may come in (a
// file of any size, cut short, of another plug-in, hostile); nothing beyond them is read and
// nothing unsafe reaches the framework's XML parser.

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <string>

namespace kestrane
{
// What a VST3 preset file holds: the class ID it is for and its component state (the "Comp"
// chunk). Empty when the file is no VST3 preset or its header and chunk list do not lie within
// it.
struct Vst3PresetChunks
{
    std::string classId; // 32 hexadecimal digits
    juce::MemoryBlock componentState;
};
std::optional<Vst3PresetChunks> readVst3PresetChunks (const juce::MemoryBlock& file);

// The plug-in's own settings block within a component state (or a state as the plug-in saved
// it), as the plug-in wrote it: the framework's XML block, whose root element is the settings
// document. Empty when the state holds none that the plug-in would take, or only one its
// restore would refuse to parse.
std::optional<juce::MemoryBlock> settingsBlockOf (const juce::MemoryBlock& componentState);
} // namespace kestrane
