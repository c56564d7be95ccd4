#pragma once

// The factory presets in the forms hosts and users meet them, all made from the engine's preset
// table: file names, the listing of the render tool, the README's table, the LV2 presets, and a
// reader for the VST3 preset files' chunks.

#include <YPlug_KestranePresets.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrane
{
// "Slow Spiral Up.vstpreset": hosts list a VST3 preset by its file name.
std::string presetFileName (const YPlug_KestranePreset& preset);

// One preset a line: its name, two spaces, its description.
std::string presetListing();

// The README's table: name, description and the eight values as the editor shows them.
std::string presetTableMarkdown();

// What a VST3 preset file holds, read by the file format's own rules: the class ID it is for and
// its component state (the "Comp" chunk). Empty when the file is no VST3 preset or its header
// and chunk list do not lie within it.
struct Vst3PresetChunks
{
    std::string classId; // 32 hexadecimal digits
    juce::MemoryBlock componentState;
};
std::optional<Vst3PresetChunks> readVst3PresetChunks (const juce::MemoryBlock& file);

// The plug-in's own settings block within a component state, as the plug-in wrote it (the
// framework's XML block, whose root element is the settings document), or empty when the state
// holds none that the plug-in would take.
std::optional<juce::MemoryBlock> settingsBlockOf (const juce::MemoryBlock& componentState);

// The LV2 presets as Turtle (presets.ttl), one pset:Preset per table entry with its name as
// rdfs:label and its description as rdfs:comment, under the plug-in's own address.
//
// `settingsBlocks[i]` is preset i's settings block as the plug-in wrote it: the presets are state
// presets, the LV2 state extension's form of the plug-in's state (the same settings document,
// under the key the framework's LV2 client keeps it by), which any LV2 host applies through the
// plug-in's own state restore. With `withPortValues` they also carry the eight control ports'
// values (lv2:port, by symbol; lv2PresetPortValue, each a float literal, as hosts that take only
// float port values need), so that hosts set their controls to the preset as well; only for a
// plug-in whose LV2 has those ports.
std::string lv2PresetsTurtle (const std::vector<juce::MemoryBlock>& settingsBlocks,
                              bool withPortValues = false);

// The value a preset gives the LV2 control port of parameter `index`: the table's own value in
// the port's unit (sync its item number, 0 for free time; the output mode 0 or 1), never one that
// went through the normalised form and back.
float lv2PresetPortValue (const YPlug_KestranePreset& preset, int index);

// The value the LV2 control port of parameter `index` carries for a normalised value: the
// parameter in its own unit (the processor's warp), sync as its note value's item number (0 free
// time), the output mode 0 or 1: the LV2 layer's own mapping.
float lv2PortValue (int index, float normalised);

// The manifest's lines that name the presets and where they are described (rdfs:seeAlso
// presets.ttl), appended to the manifest the framework's helper generated.
std::string lv2ManifestPresetEntries();

// The address of a preset: the plug-in's, then "/presets/" and the name in lower case with
// dashes for spaces.
std::string lv2PresetUri (const YPlug_KestranePreset& preset);
} // namespace kestrane
