#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Loading the YsmerKestrane bundle through the framework's VST3 host, the same
// path a DAW takes. Shared by the render tool and the hosted tests.
namespace ysmer
{
struct HostedPlugin
{
    juce::PluginDescription description;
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
HostedPlugin loadHostedPlugin (const juce::File& bundle, double sampleRateHz, int blockSize,
                               int numInputChannels, juce::String& error);

// The plug-in's own parameters (without the framework's bypass), in index order.
juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance);
} // namespace ysmer
