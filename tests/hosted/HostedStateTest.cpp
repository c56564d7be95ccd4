// What a host shows and saves of the built bundle: the value texts of every parameter,
// a project's save and reload into a fresh instance, and the bytes of the saved state.
#include "HostedFixture.h"

#include <algorithm>
#include <array>
#include <string>

using namespace ysmer;
using namespace ysmer::test;

namespace
{
// Sets a parameter as a host's automation or generic editor would, then runs a block so
// that the change reaches the processor the way it does during playback.
void setHosted (juce::AudioPluginInstance& plugin, int index, float normalised)
{
    pluginParameters (plugin)[index]->setValueNotifyingHost (normalised);
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    processHosted (plugin, buffer);
}

juce::String hostText (juce::AudioPluginInstance& plugin, int index)
{
    return pluginParameters (plugin)[index]->getCurrentValueAsText();
}

juce::uint32 bigEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + offset);
}

juce::uint32 code (const char (&fourChars)[5])
{
    return juce::ByteOrder::bigEndianInt (fourChars);
}

// Offsets in the component state: a 16-byte header, then a 160-byte bank header whose
// last field is the size of the chunk that follows it.
constexpr size_t bankOffset = 16;
constexpr size_t chunkSizeOffset = bankOffset + 156;
constexpr size_t chunkOffset = bankOffset + 160;

struct HostTextCase
{
    int index;
    float normalised;
    const char* text;
};
} // namespace

TEST (HostedState, FreshInstanceShowsTheDefaultTexts)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);

    const char* const expected[] = { "50.0 %",  "0.00 Hz", "0.01 ms", "0.00",
                                     "50.00 %", "200 Hz",  "5000 Hz", "stereo" };

    for (int i = 0; i < 8; ++i)
    {
        auto* parameter = pluginParameters (*hosted.instance)[i];
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected[i]) << i;
        // The short title a narrow host display uses is the whole name.
        EXPECT_EQ (parameter->getName (8), parameter->getName (128)) << i;
    }
}

TEST (HostedState, HostShowsTheTextOfEachValueItSets)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    auto& plugin = *hosted.instance;

    const HostTextCase cases[] = {
        { 0, 0.0f, "0.0 %" },      { 0, 1.0f, "100.0 %" },     { 0, 0.5f, "50.0 %" },
        { 1, 0.75f, "31.25 Hz" },  { 1, 0.0f, "-1000.00 Hz" }, { 1, 0.46f, "-0.00 Hz" },
        { 2, 1.0f, "1000.00 ms" }, { 2, 0.0f, "0.01 ms" },     { 3, 0.5f, "11.50" },
        { 3, 1.0f, "23.00" },      { 4, 0.5f, "50.00 %" },     { 4, 1.0f, "100.00 %" },
        { 5, 1.0f, "3000 Hz" },    { 5, 0.0f, "20 Hz" },       { 6, 1.0f, "15000 Hz" },
        { 6, 0.0f, "50 Hz" },      { 7, 0.5f, "mono" },        { 7, 0.5000001f, "stereo" },
        { 7, 0.0f, "mono" },
    };

    for (const auto& c : cases)
    {
        setHosted (plugin, c.index, c.normalised);
        EXPECT_EQ (hostText (plugin, c.index), c.text) << c.index << " at " << c.normalised;

        // The text the host asks for this value, whatever the current value, is the same.
        setHosted (plugin, c.index, c.normalised == 0.0f ? 1.0f : 0.0f);
        EXPECT_EQ (pluginParameters (plugin)[c.index]->getText (c.normalised, 128), c.text) << c.index;
    }
}

TEST (HostedState, ProjectRoundTripRestoresEveryParameterAndTheBypass)
{
    const std::array<float, 8> values = { 0.125f, 0.8f, 0.3333f, 15.0f / 23.0f, 0.05f, 0.9f, 0.0f, 0.25f };

    for (const bool bypassed : { true, false })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "not bypassed");
        auto original = loadOrFail();
        ASSERT_NE (original.instance, nullptr);

        for (int i = 0; i < 8; ++i)
            setHosted (*original.instance, i, values[(size_t) i]);

        original.instance->getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

        juce::MemoryBlock project;
        original.instance->getStateInformation (project);

        auto reopened = loadOrFail();
        ASSERT_NE (reopened.instance, nullptr);
        reopened.instance->setStateInformation (project.getData(), (int) project.getSize());

        const auto before = pluginParameters (*original.instance);
        const auto after = pluginParameters (*reopened.instance);

        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (after[i]->getValue(), values[(size_t) i]) << i;
            EXPECT_EQ (after[i]->getValue(), before[i]->getValue()) << i;
            EXPECT_EQ (after[i]->getCurrentValueAsText(), before[i]->getCurrentValueAsText()) << i;
        }

        EXPECT_EQ (reopened.instance->getBypassParameter()->getValue(), bypassed ? 1.0f : 0.0f);

        // What the reopened instance saves is what was loaded.
        EXPECT_EQ (componentStateOf (*reopened.instance), componentStateOf (*original.instance));
    }
}

TEST (HostedState, ComponentStateIsTheBankChunkAroundOurBlock)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    auto& plugin = *hosted.instance;
    setHosted (plugin, 1, 0.75f);
    plugin.getBypassParameter()->setValueNotifyingHost (1.0f);

    const auto state = componentStateOf (plugin);
    ASSERT_GT (state.getSize(), chunkOffset + 9);

    // The VST2-compatible header: magic, header size, version 1, the bypass switch.
    EXPECT_EQ (bigEndianAt (state, 0), code ("VstW"));
    EXPECT_EQ (bigEndianAt (state, 4), 8u);
    EXPECT_EQ (bigEndianAt (state, 8), 1u);
    EXPECT_EQ (bigEndianAt (state, 12), 1u);

    // The bank that carries one opaque chunk, all fields big-endian.
    const auto chunkSize = bigEndianAt (state, chunkSizeOffset);
    EXPECT_EQ (bigEndianAt (state, bankOffset + 0), code ("CcnK"));
    EXPECT_EQ (bigEndianAt (state, bankOffset + 4), 160u - 8u + chunkSize);
    EXPECT_EQ (bigEndianAt (state, bankOffset + 8), code ("FBCh"));
    EXPECT_EQ (bigEndianAt (state, bankOffset + 12), 2u);
    EXPECT_EQ (bigEndianAt (state, bankOffset + 16), code ("Kstn"));
    EXPECT_EQ (bigEndianAt (state, bankOffset + 20), 0x10208u);
    EXPECT_EQ (bigEndianAt (state, bankOffset + 24), 0u); // no programs
    EXPECT_EQ (bigEndianAt (state, bankOffset + 28), 0u);

    for (size_t offset = bankOffset + 32; offset < chunkSizeOffset; ++offset)
        ASSERT_EQ (static_cast<const juce::uint8*> (state.getData())[offset], 0)
            << "reserved byte " << offset;

    ASSERT_EQ (state.getSize(), chunkOffset + chunkSize);

    // The chunk: our XML block, then the framework's own record (which holds the bypass
    // state for itself) ending in its marker.
    const auto* chunk = static_cast<const char*> (state.getData()) + chunkOffset;
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (chunk), 0x21324356u);
    const auto textLength = juce::ByteOrder::littleEndianInt (chunk + 4);
    ASSERT_LT (9 + textLength, chunkSize);
    EXPECT_EQ (chunk[8 + textLength], 0);

    const juce::String marker ("JUCEPrivateData");
    EXPECT_EQ (juce::String (chunk + chunkSize - (size_t) marker.length(), (size_t) marker.length()), marker);

    const auto document = juce::AudioProcessor::getXmlFromBinary (chunk, (int) (9 + textLength));
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "MYPLUGINSETTINGS");
    EXPECT_EQ (document->getIntAttribute ("pluginVersion"), 1);
    EXPECT_EQ (document->getDoubleAttribute ("shift"), 0.75);
    EXPECT_EQ (document->getDoubleAttribute ("wetDryMix"), 0.5);
    EXPECT_EQ (document->getIntAttribute ("uiWidth"), 530);
    EXPECT_EQ (document->getIntAttribute ("uiHeight"), 260);
}

TEST (HostedState, CorruptSettingsInAProjectLeaveTheParametersAlone)
{
    auto original = loadOrFail();
    ASSERT_NE (original.instance, nullptr);
    setHosted (*original.instance, 0, 0.9f);

    // The same project with the settings document's root renamed.
    juce::MemoryBlock hostState;
    original.instance->getStateInformation (hostState);
    auto document = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (document, nullptr);
    auto* component = document->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);

    juce::MemoryBlock state;
    state.fromBase64Encoding (component->getAllSubText());
    auto* bytes = static_cast<char*> (state.getData());
    const std::string root = "<MYPLUGINSETTINGS";
    auto* found = std::search (bytes, bytes + state.getSize(), root.begin(), root.end());
    ASSERT_NE (found, bytes + state.getSize());
    found[1] = 'X';
    component->deleteAllTextElements();
    component->addTextElement (state.toBase64Encoding());

    juce::MemoryBlock corrupted;
    juce::AudioProcessor::copyXmlToBinary (*document, corrupted);

    auto reopened = loadOrFail();
    ASSERT_NE (reopened.instance, nullptr);
    reopened.instance->setStateInformation (corrupted.getData(), (int) corrupted.getSize());

    for (auto* parameter : pluginParameters (*reopened.instance))
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (128);

    EXPECT_EQ (pluginParameters (*reopened.instance)[0]->getCurrentValueAsText(), "50.0 %");
}
