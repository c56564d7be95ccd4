// A project saved on one platform opens on the other: the settings document the built bundle
// saves is the same, byte for byte, from the Linux and the Windows build, and each build loads
// the other's. Both builds compile this file. With YSMER_STATE_EXCHANGE_DIR set, each run
// leaves its host state there under its platform's name and loads every other platform's file
// it finds (tests/windows/state-exchange.sh runs Linux, Windows, Linux); without it, the
// document only makes the round trip within this build.
#include "HostedFixture.h"

#include <array>

using namespace ysmer;
using namespace ysmer::test;

namespace
{
// Settings away from every default, with fractions whose decimal texts are long, so that a
// difference in how either C library writes or reads numbers shows.
constexpr std::array<float, 8> exchangedSettings{ 0.2345678f, 0.8123457f, 0.6172839f, 0.0f,
                                                  0.7037037f, 0.1111111f, 0.9012346f, 0.0f };

const char* const platforms[] = { "linux", "windows" };

const char* thisPlatform()
{
    return (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) != 0 ? "windows"
                                                                                           : "linux";
}

juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

// A fresh instance given `hostState`, as a host opening a project does; its component state
// saved again at once.
juce::MemoryBlock reloaded (const juce::MemoryBlock& hostState)
{
    auto hosted = loadOrFail();
    if (hosted.instance == nullptr)
        return {};
    hosted.instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    return componentStateOf (*hosted.instance);
}

juce::String shown (const juce::MemoryBlock& component)
{
    return juce::String::fromUTF8 (static_cast<const char*> (component.getData()), (int) component.getSize());
}
} // namespace

TEST (HostedStateExchange, SettingsDocumentIsTheSameOnEveryPlatformAndLoadsOnEach)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    auto params = pluginParameters (*hosted.instance);
    ASSERT_EQ (params.size(), (int) exchangedSettings.size());
    for (int i = 0; i < params.size(); ++i)
        params[i]->setValueNotifyingHost (exchangedSettings[(size_t) i]);

    const auto ours = hostStateOf (*hosted.instance);
    const auto component = componentStateOf (*hosted.instance);
    ASSERT_GT (component.getSize(), 0u);
    EXPECT_EQ (shown (reloaded (ours)), shown (component)) << "the round trip within this build";

    const auto folder = juce::SystemStats::getEnvironmentVariable ("YSMER_STATE_EXCHANGE_DIR", {});
    if (folder.isEmpty())
        return;

    const juce::File exchange (folder);
    ASSERT_TRUE (exchange.createDirectory().wasOk());
    ASSERT_TRUE (exchange.getChildFile (juce::String (thisPlatform()) + ".hoststate")
                     .replaceWithData (ours.getData(), ours.getSize()));
    ASSERT_TRUE (exchange.getChildFile (juce::String (thisPlatform()) + ".component")
                     .replaceWithData (component.getData(), component.getSize()));

    for (const char* platform : platforms)
    {
        if (juce::String (platform) == thisPlatform())
            continue;
        const auto theirs = exchange.getChildFile (juce::String (platform) + ".hoststate");
        const auto theirComponentFile = exchange.getChildFile (juce::String (platform) + ".component");
        if (!theirs.existsAsFile())
            continue;
        SCOPED_TRACE (platform);
        juce::MemoryBlock theirState, theirComponent;
        ASSERT_TRUE (theirs.loadFileAsData (theirState));
        ASSERT_TRUE (theirComponentFile.loadFileAsData (theirComponent));
        // The other build's document for the same settings is ours, byte for byte ...
        EXPECT_EQ (shown (theirComponent), shown (component));
        EXPECT_TRUE (theirComponent == component);
        // ... and the other build's project loads here into the very same settings.
        const auto loadedHere = reloaded (theirState);
        EXPECT_TRUE (loadedHere == component) << shown (loadedHere);
    }
}
