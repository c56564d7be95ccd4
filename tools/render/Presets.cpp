// Owns --preset (choosing a factory preset or a preset file, and applying it), --list-presets, and
// the reading of a preset file that --state shares.
#include "Presets.h"

#include "PresetFiles.h"
#include "Render.h"
#include "RenderSupport.h"

#include <HostedPlugin.h>

#include <iostream>

namespace kestrane
{
PresetChoice choosePreset (const juce::String& text)
{
    PresetChoice choice;
    choice.factory = YPlug_KestranePresets::FindByName (text.trim().toRawUTF8());
    if (choice.factory != nullptr)
        return choice;

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (text);
    if (text.containsChar ('/') || text.endsWithIgnoreCase (".vstpreset") || file.existsAsFile())
    {
        choice.file = file;
        return choice;
    }

    throw CommandLineError ("--preset " + text.toStdString() +
                            ": no factory preset of that name (see --list-presets), nor a .vstpreset file");
}

namespace
{
void applyFactoryPreset (juce::AudioPluginInstance& instance, const YPlug_KestranePreset& preset,
                         const YPlug_Kestrane& records)
{
    const auto parameters = ysmer::pluginParameters (instance);
    const auto normalised = YPlug_KestranePresets::NormalisedValues (preset, records);
    for (int i = 0; i < YPlug_Kestrane::numParameters && i < parameters.size(); ++i)
        parameters[i]->setValue (normalised[(size_t) i]);
}

} // namespace

juce::MemoryBlock readArgumentFile (const juce::File& file, const std::string& argument)
{
    juce::MemoryBlock data;
    if (!file.existsAsFile())
        throw ToolError (argument + ": file not found");
    if (!file.loadFileAsData (data))
        throw ToolError (argument + ": cannot read the file");
    if (data.isEmpty())
        throw ToolError (argument + ": the file is empty (0 bytes)");
    return data;
}

void loadPresetData (juce::AudioPluginInstance& instance, const juce::MemoryBlock& data,
                     const std::string& argument)
{
    // The file's own structure first, so that a broken file is named as such rather than as
    // another plug-in's; and its state must hold this plug-in's settings, which the plug-in would
    // otherwise ignore without a word.
    const auto chunks = readVst3PresetChunks (data);
    if (!chunks)
        throw ToolError (argument + ": not a VST3 preset, or damaged");
    if (!settingsBlockOf (chunks->componentState))
        throw ToolError (argument + ": damaged (it holds no settings of this plug-in)");
    if (!ysmer::loadVst3Preset (instance, data))
        throw ToolError (argument + ": a VST3 preset of another plug-in (class " + chunks->classId + ")");

    // A preset goes straight to the plug-in; a state round trip through the framework's host
    // brings the host's own copy of the parameter values up to date as well.
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    instance.setStateInformation (state.getData(), (int) state.getSize());
}

void applyPreset (juce::AudioPluginInstance& instance, const PresetChoice& choice,
                  const YPlug_Kestrane& records)
{
    if (choice.factory != nullptr)
        applyFactoryPreset (instance, *choice.factory, records);
    else
    {
        const auto argument = "--preset " + path (choice.file);
        loadPresetData (instance, readArgumentFile (choice.file, argument), argument);
    }
}

juce::String presetTitle (const PresetChoice& choice)
{
    return choice.factory != nullptr ? juce::String ("\"") + choice.factory->name + "\""
                                     : choice.file.getFileName();
}

void printPresetList()
{
    std::cout << presetListing();
}
} // namespace kestrane
