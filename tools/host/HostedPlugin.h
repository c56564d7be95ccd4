#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Loading the YsmerKestrane bundle through the framework's VST3 host, the same
// path a DAW takes. Shared by the render tool and the hosted tests.
namespace ysmer
{
// Where a load found the plug-in's description.
enum class DescriptionSource
{
    scanned,     // read from the bundle, which makes a whole instance only for that
    earlierLoad, // kept from an earlier load of the same build in this process
    cacheFile    // kept in the cache folder by an earlier process
};

struct HostedPlugin
{
    juce::PluginDescription description;
    DescriptionSource descriptionSource = DescriptionSource::scanned;
    bool descriptionCached = false; // this load took it from the cache folder or kept it there
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// The bundle in the user's own VST3 folder: ~/.vst3/YsmerKestrane.vst3.
juce::File installedBundle();

// The bundle the package installs for every user: /usr/lib/vst3/YsmerKestrane.vst3, or
// YsmerKestrane.vst3 in $KESTRANE_SYSTEM_VST3_DIR when that names an absolute path (so that a
// test, or a system with its own layout, decides where the system's folder lies).
juce::File systemBundle();

// Which bundle a tool uses unless told otherwise: the user's own if it exists, else the
// system-wide one, else the build tree's (empty when there is none); with none of them there,
// the user's, so that the error names where to install. The same order as hosts search.
juce::File chooseBundle (const juce::File& userBundle, const juce::File& systemBundle,
                         const juce::File& buildTreeBundle);

// chooseBundle on the real places. The build tree's bundle counts only for a tool run from
// that build tree itself.
juce::File defaultBundle (const juce::String& buildTreeBundle);

// The file the framework's VST3 host scans for the bundle: the bundle folder itself on Linux;
// on Windows its host takes only the module file inside it (Windows hosts find that by
// searching into the folder).
juce::File moduleToScan (const juce::File& bundle);

// Loads the bundle, checks that it is this plug-in (name and vendor), applies the
// bus layout (stereo or mono in, stereo out) and prepares it for playback.
// On failure the instance is empty and `error` says why in one line.
//
// The bundle's description is read from it once per build and process (see
// DescriptionCache.h). With a `descriptionCacheFolder` it is also kept there for later
// processes, and taken from there when it is of this very build; a cache that cannot be read
// or written only means reading the bundle, and a kept description that no longer makes an
// instance is read from the bundle again.
//
// Anything but a folder named *.vst3 holding a Contents folder is refused before anything in it
// is read (see bundleProblem). `stopRequested`, when given, cuts the bundle's stamp short once
// it answers true (a tool that was told to stop); the load then ends there with the error
// "interrupted", having read and kept no description.
HostedPlugin loadHostedPlugin (const juce::File& bundle, double sampleRateHz, int blockSize,
                               int numInputChannels, juce::String& error,
                               const juce::File& descriptionCacheFolder = {},
                               const std::function<bool()>& stopRequested = {});

// The plug-in's own parameters (without the framework's bypass), in index order.
juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance);

// The instance's settings as a VST3 preset file (.vstpreset), written by the framework's VST3
// host: the component's state under its class ID, and the controller's where it has one. Empty
// if the instance is no VST3 or gave no state. Message thread.
juce::MemoryBlock vst3PresetOf (juce::AudioPluginInstance& instance);

// Loads a VST3 preset file into the instance through the framework's VST3 host, which refuses
// a file of another class or one whose chunks do not hold together. Message thread.
bool loadVst3Preset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& presetFile);
} // namespace ysmer
