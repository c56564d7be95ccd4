#pragma once

#include <gtest/gtest.h>

#include "HostedPlugin.h"

namespace ysmer::test
{
// The bundle under test: the one this build produced, unless YSMER_TEST_BUNDLE
// names another (for checking an installed copy).
inline juce::File bundleUnderTest()
{
    const auto overridePath = juce::SystemStats::getEnvironmentVariable ("YSMER_TEST_BUNDLE", {});
    return juce::File (overridePath.isNotEmpty() ? overridePath : juce::String (YSMER_VST3_BUNDLE));
}

// Loads the built bundle; a missing or unloadable bundle fails the test, never skips it.
inline HostedPlugin loadOrFail (double sampleRateHz = 48000.0, int blockSize = 512, int numInputs = 2)
{
    juce::String error;
    auto hosted = loadHostedPlugin (bundleUnderTest(), sampleRateHz, blockSize, numInputs, error);
    EXPECT_NE (hosted.instance, nullptr) << error;
    return hosted;
}

// Runs one block through the hosted plug-in, as a host's audio callback would.
inline void processHosted (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

// The plug-in's own component state inside the host's state: the framework's VST3 host
// keeps it as base64 in the "IComponent" child of its "VST3PluginState" document.
inline juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto document =
        juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    juce::MemoryBlock component;

    if (document != nullptr && document->hasTagName ("VST3PluginState"))
        if (auto* child = document->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}
} // namespace ysmer::test
