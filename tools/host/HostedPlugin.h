#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

// The bundle hosts find after installation: ~/.vst3/YsmerKestrane.vst3.
juce::File installedBundle();

// The bundle a tool uses unless told otherwise: the installed one, or, before anything is
// installed, the one this build tree made (empty when the tool knows none).
juce::File defaultBundle (const juce::String& buildTreeBundle);

// Loads the bundle, checks that it is this plug-in (name and vendor), applies the
// bus layout (stereo or mono in, stereo out) and prepares it for playback.
// On failure the instance is empty and `error` says why in one line.
//
// The bundle's description is read from it once per build and process (see
// DescriptionCache.h). With a `descriptionCacheFolder` it is also kept there for later
// processes, and taken from there when it is of this very build; a cache that cannot be read
// or written only means reading the bundle, and a kept description that no longer makes an
// instance is read from the bundle again.
HostedPlugin loadHostedPlugin (const juce::File& bundle, double sampleRateHz, int blockSize,
                               int numInputChannels, juce::String& error,
                               const juce::File& descriptionCacheFolder = {});

// The plug-in's own parameters (without the framework's bypass), in index order.
juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance);
} // namespace ysmer
