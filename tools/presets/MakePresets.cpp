// kestrane-presets: makes the factory presets' files from the preset table at build time. The
// VST3 preset files are written by the framework's VST3 host from the built bundle, exactly as a
// host saves a preset: each preset's values set on a loaded instance, then the instance's preset
// asked for. Not installed; the build runs it.
//
//   kestrane-presets --plugin VST3_BUNDLE --vst3 FOLDER [--lv2-bundle LV2_BUNDLE [--lv2-port-values]]
//   kestrane-presets --markdown
//
// --vst3 writes one .vstpreset file per preset into FOLDER (files of presets no longer in the
// table are removed). --lv2-bundle writes presets.ttl into the LV2 bundle and names the presets
// in its manifest.ttl (replacing the names an earlier run added); with --lv2-port-values the
// presets also carry the LV2 control ports' values (for a build whose LV2 has those ports). --markdown prints
// the README's table.
#include "PresetFiles.h"

#include <HostedPlugin.h>
#include <TypedValue.h>

#include <YPlug_KestranePresets.h>

#include <iostream>

namespace
{
using Presets = YPlug_KestranePresets;

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Sets the preset on the instance as a host's generic editor would and hands the values to the
// plug-in (the framework's host passes queued values on when asked for the state).
void applyValues (juce::AudioPluginInstance& instance, const YPlug_KestranePreset& preset,
                  const YPlug_Kestrane& records)
{
    const auto parameters = ysmer::pluginParameters (instance);
    if (parameters.size() != YPlug_Kestrane::numParameters)
        throw Failure ("the plug-in has " + std::to_string (parameters.size()) + " parameters, not 8");

    const auto normalised = Presets::NormalisedValues (preset, records);
    for (int i = 0; i < YPlug_Kestrane::numParameters; ++i)
        parameters[i]->setValue (normalised[(size_t) i]);

    juce::MemoryBlock handOver;
    instance.getStateInformation (handOver);

    for (int i = 0; i < YPlug_Kestrane::numParameters; ++i)
        if (parameters[i]->getValue() != normalised[(size_t) i])
            throw Failure (std::string (preset.name) + ": the plug-in did not take the value of " +
                           YPlug_Kestrane::parameterNames[i]);
}

// The files are written by the framework's host; the settings block of each (what the LV2
// presets carry) is read back from the file just written, so both formats hold the same bytes.
std::vector<juce::MemoryBlock> writeVst3Presets (const juce::File& bundle, const juce::File& folder,
                                                 const YPlug_Kestrane& records)
{
    if (!folder.createDirectory())
        throw Failure ("cannot create " + folder.getFullPathName().toStdString());

    // Files of presets that have left the table go, so the folder holds the table and no more.
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        old.deleteFile();

    std::vector<juce::MemoryBlock> settingsBlocks;
    for (const auto& preset : Presets::presets)
    {
        // A fresh instance for each, so nothing of one preset's setting can reach the next.
        juce::String error;
        auto hosted = ysmer::loadHostedPlugin (bundle, 48000.0, 512, 2, error);
        if (hosted.instance == nullptr)
            throw Failure (error.toStdString());

        applyValues (*hosted.instance, preset, records);
        const auto file = ysmer::vst3PresetOf (*hosted.instance);
        const auto chunks = kestrane::readVst3PresetChunks (file);
        const auto settings = chunks ? kestrane::settingsBlockOf (chunks->componentState) : std::nullopt;
        if (!settings)
            throw Failure (std::string (preset.name) +
                           ": the plug-in gave no preset with its settings in it");
        settingsBlocks.push_back (*settings);

        const auto target = folder.getChildFile (kestrane::presetFileName (preset));
        if (!target.replaceWithData (file.getData(), file.getSize()))
            throw Failure ("cannot write " + target.getFullPathName().toStdString());
    }
    return settingsBlocks;
}

void writeLv2Presets (const juce::File& lv2Bundle, const std::vector<juce::MemoryBlock>& settingsBlocks,
                      bool withPortValues)
{
    const auto presets = lv2Bundle.getChildFile ("presets.ttl");
    if (!presets.replaceWithText (kestrane::lv2PresetsTurtle (settingsBlocks, withPortValues), false, false,
                                  "\n"))
        throw Failure ("cannot write " + presets.getFullPathName().toStdString());

    // The manifest comes from the framework's helper; an earlier run's entries are cut off first.
    const auto manifest = lv2Bundle.getChildFile ("manifest.ttl");
    auto text = manifest.loadFileAsString().toStdString();
    if (text.empty())
        throw Failure ("no manifest in " + lv2Bundle.getFullPathName().toStdString());
    const auto entries = kestrane::lv2ManifestPresetEntries();
    const auto marker = entries.substr (0, entries.find ('\n', 1));
    if (const auto earlier = text.find (marker); earlier != std::string::npos)
        text.erase (earlier);
    if (!manifest.replaceWithText (text + entries, false, false, "\n"))
        throw Failure ("cannot write " + manifest.getFullPathName().toStdString());
}

void run (const juce::StringArray& args)
{
    juce::File bundle, vst3Folder, lv2Bundle;
    bool markdown = false, portValues = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto needsValue = [&]
        {
            if (i + 1 >= args.size())
                throw Failure (args[i].toStdString() + ": needs a value");
            return juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        };
        if (args[i] == "--plugin")
            bundle = needsValue();
        else if (args[i] == "--vst3")
            vst3Folder = needsValue();
        else if (args[i] == "--lv2-bundle")
            lv2Bundle = needsValue();
        else if (args[i] == "--markdown")
            markdown = true;
        else if (args[i] == "--lv2-port-values")
            portValues = true;
        else
            throw Failure ("unknown argument " + args[i].toStdString() +
                           " (usage: kestrane-presets --plugin BUNDLE --vst3 FOLDER [--lv2-bundle BUNDLE] | "
                           "--markdown)");
    }

    if (markdown)
        std::cout << kestrane::presetTableMarkdown();

    if (vst3Folder == juce::File())
    {
        if (!markdown)
            throw Failure ("nothing to do: give --vst3 FOLDER (with --plugin) or --markdown");
        return;
    }
    if (bundle == juce::File())
        throw Failure ("--vst3 needs --plugin BUNDLE");

    auto records = std::make_unique<YPlug_Kestrane>();
    records->SetDefaults();
    const auto settingsBlocks = writeVst3Presets (bundle, vst3Folder, *records);

    if (lv2Bundle != juce::File())
        writeLv2Presets (lv2Bundle, settingsBlocks, portValues);
}
} // namespace

int main (int argc, char** argv)
{
    // The framework's VST3 host needs a message thread: this one.
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    try
    {
        run (args);
    }
    catch (const std::exception& failure)
    {
        std::cerr << "kestrane-presets: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
