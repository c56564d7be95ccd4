// One plug-in in two formats: the built VST3 through the framework's VST3 host and the built
// CLAP through our own, in one process. A project's settings move from one to the other and
// back unchanged, and both show the same text for every value of every parameter.

#include "ClapTestSupport.h"
#include "HostedFixture.h"

#include <array>

using namespace ysmer;
using namespace ysmer::clap_test;

namespace
{
constexpr std::array<float, 8> settings{ 0.2345678f, 0.8123457f, 0.6172839f, 4.0f / 23.0f,
                                         0.7037037f, 0.1111111f, 0.9012346f, 0.0f };

// Where the processor's own block (the framework's XML magic, length, document and zero) lies
// inside the VST3's component state, which adds a header in front and its bypass record behind.
struct BlockPlace
{
    size_t offset = 0, size = 0;
};

BlockPlace findSettingsBlock (const juce::MemoryBlock& component)
{
    const auto* bytes = static_cast<const uint8_t*> (component.getData());

    for (size_t i = 0; i + 9 <= component.getSize(); ++i)
        if (std::memcmp (bytes + i, "VC2!", 4) == 0)
        {
            const uint32_t length =
                bytes[i + 4] | (bytes[i + 5] << 8) | (bytes[i + 6] << 16) | ((uint32_t) bytes[i + 7] << 24);

            if (i + 9 + length <= component.getSize())
                return { i, 9 + (size_t) length };
        }

    return {};
}

std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block, BlockPlace place)
{
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    return { bytes + place.offset, bytes + place.offset + place.size };
}

// The VST3 host's state of `plugin`, with the settings block inside its component state
// replaced by `settingsBlock`.
juce::MemoryBlock withSettings (juce::AudioPluginInstance& plugin, const std::vector<uint8_t>& settingsBlock)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    auto document = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto component = test::componentStateOf (plugin);
    const auto place = findSettingsBlock (component);

    if (document == nullptr || place.size == 0)
        return {};

    juce::MemoryBlock replaced (component.getData(), place.offset);
    replaced.append (settingsBlock.data(), settingsBlock.size());
    replaced.append (static_cast<const char*> (component.getData()) + place.offset + place.size,
                     component.getSize() - place.offset - place.size);

    auto* child = document->getChildByName ("IComponent");

    if (child == nullptr)
        return {};

    child->deleteAllTextElements();
    child->addTextElement (replaced.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*document, result);
    return result;
}
} // namespace

TEST (ClapVst3Exchange, Vst3SettingsLoadIntoClapAndComeBackTheSame)
{
    auto vst3 = test::loadOrFail();
    ASSERT_NE (vst3.instance, nullptr);
    auto parameters = pluginParameters (*vst3.instance);
    ASSERT_EQ (parameters.size(), 8);

    for (int i = 0; i < 8; ++i)
        parameters[i]->setValueNotifyingHost (settings[(size_t) i]);

    const auto component = test::componentStateOf (*vst3.instance);
    const auto place = findSettingsBlock (component);
    ASSERT_GT (place.size, 9u);
    const auto vst3Settings = bytesOf (component, place);

    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    ASSERT_TRUE (clap->loadState (vst3Settings));
    const auto clapSettings = clap->saveState();
    EXPECT_EQ (clapSettings, vst3Settings);

    // Back into a fresh VST3, which saves the very document it was given.
    auto back = test::loadOrFail();
    ASSERT_NE (back.instance, nullptr);
    const auto hostState = withSettings (*vst3.instance, clapSettings);
    ASSERT_GT (hostState.getSize(), 0u);
    back.instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    const auto again = test::componentStateOf (*back.instance);
    EXPECT_EQ (bytesOf (again, findSettingsBlock (again)), vst3Settings);
    expectNoViolations (*clap);
}

TEST (ClapVst3Exchange, ClapSettingsLoadIntoTheVst3AndComeBackTheSame)
{
    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    clap->flush ({ { 0, wetDryId, 0.3 }, { 0, shiftId, 0.1 }, { 0, syncId, 9.0 }, { 0, stereoId, 0.0 } });
    const auto clapSettings = clap->saveState();

    auto vst3 = test::loadOrFail();
    ASSERT_NE (vst3.instance, nullptr);
    const auto hostState = withSettings (*vst3.instance, clapSettings);
    vst3.instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    const auto component = test::componentStateOf (*vst3.instance);
    const auto vst3Settings = bytesOf (component, findSettingsBlock (component));
    EXPECT_EQ (vst3Settings, clapSettings);

    auto fresh = makeInstance();
    ASSERT_TRUE (fresh->valid());
    ASSERT_TRUE (fresh->loadState (vst3Settings));
    EXPECT_EQ (fresh->saveState(), clapSettings);
    expectNoViolations (*fresh);
}

// The same text for the same value in both formats, and the same reading of typed texts.
TEST (ClapVst3Exchange, BothFormatsShowTheSameTextsAndReadTheSameTypedTexts)
{
    auto vst3 = test::loadOrFail();
    ASSERT_NE (vst3.instance, nullptr);
    const auto vst3Parameters = pluginParameters (*vst3.instance);
    ASSERT_EQ (vst3Parameters.size(), 8);

    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    const auto* params = clap->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    const char* const typed[] = { "12", "100 Hz", "-40", "250 ms", "7", "75 %", "mono", "stereo", "x" };

    for (uint32_t index = 0; index < 8; ++index)
    {
        clap_param_info_t info{};
        ASSERT_TRUE (params->get_info (clap->plugin, index, &info));
        auto& parameter = *vst3Parameters[(int) index];

        for (const float normalised : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            char text[CLAP_NAME_SIZE]{};
            ASSERT_TRUE (params->value_to_text (clap->plugin, info.id, normalised * info.max_value, text,
                                                sizeof (text)));
            EXPECT_EQ (juce::String (text), parameter.getText (normalised, 128))
                << info.name << " at " << normalised;
        }

        for (const char* entry : typed)
        {
            double value = -1.0;
            ASSERT_TRUE (params->text_to_value (clap->plugin, info.id, entry, &value));
            EXPECT_NEAR (value / info.max_value, parameter.getValueForText (entry), 1e-6)
                << info.name << " from \"" << entry << "\"";
        }
    }

    expectNoViolations (*clap);
}
