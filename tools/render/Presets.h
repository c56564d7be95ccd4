#pragma once

// The render tool's --preset and --list-presets: a factory preset of the plug-in's table by name,
// or a VST3 preset file, applied to the hosted plug-in before the --set values.

#include <YPlug_KestranePresets.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace kestrane
{
// What --preset names: a factory preset, or a .vstpreset file.
struct PresetChoice
{
    const YPlug_KestranePreset* factory = nullptr;
    juce::File file;
};

// Reads --preset's text: a factory preset's whole name in any letter case (a name it merely
// begins with is none), else a file when the text names one (a path, a name ending in
// .vstpreset, or an existing file), so that "Dub Drift.vstpreset" is always the file. A text
// that is neither is a CommandLineError (exit status 2) pointing at --list-presets.
PresetChoice choosePreset (const juce::String& text);

// Applies the preset to the hosted plug-in as a host applies one: a factory preset's eight
// values through the host's parameters, a file through the framework's VST3 preset reader. A
// file that is missing, damaged or of another plug-in is a ToolError (exit status 1).
// Message thread.
void applyPreset (juce::AudioPluginInstance& instance, const PresetChoice& choice,
                  const YPlug_Kestrane& records);

// The bytes of the file an option names; `argument` ("--state FILE") opens the line of a
// ToolError for a file that is missing, unreadable or empty.
juce::MemoryBlock readArgumentFile (const juce::File& file, const std::string& argument);

// Loads a VST3 preset file's bytes into the hosted plug-in through the framework's VST3 preset
// reader, for --preset FILE and --state alike. A file that is damaged, holds no settings of this
// plug-in or is of another plug-in is a ToolError opening with `argument`. Message thread.
void loadPresetData (juce::AudioPluginInstance& instance, const juce::MemoryBlock& data,
                     const std::string& argument);

// How a picture's caption names the preset: the factory preset's name, or the file's name.
juce::String presetTitle (const PresetChoice& choice);

// --list-presets: one preset a line, its name, two spaces, its description.
void printPresetList();
} // namespace kestrane
