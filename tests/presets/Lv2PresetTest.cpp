// The LV2 presets through lilv, as hosts' preset menus use them: the bundle lists every preset
// of the table by its name, and applying one gives the plug-in the table's values: the settings
// document it then saves is the one the VST3 preset file of the same preset carries. A host that
// takes port values only as 32-bit floats gets every one, and then agrees with the plug-in.
#include "Lv2TestHost.h"
#include "PresetFiles.h"
#include "YPlug_KestranePorts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace ysmer::lv2test;

namespace
{
using Presets = YPlug_KestranePresets;

// Empty when the file can't be read, its chunks can't be parsed or the component state holds no
// settings block, so a caller must check before dereferencing.
std::optional<juce::MemoryBlock> vst3SettingsBlock (const YPlug_KestranePreset& preset)
{
    juce::MemoryBlock data;
    if (!juce::File (YSMER_VST3_PRESETS)
             .getChildFile (kestrane::presetFileName (preset))
             .loadFileAsData (data))
        return std::nullopt;
    const auto chunks = kestrane::readVst3PresetChunks (data);
    return chunks ? kestrane::settingsBlockOf (chunks->componentState) : std::nullopt;
}

// Feeds 64 frames of silence, within the 256 the instances here are created for, and discards the
// output; only the passing of a block matters.
void runBlock (Lv2Instance& instance)
{
    std::vector<float> silence (64, 0.0f), left (64), right (64);
    instance.run (silence.data(), silence.data(), left.data(), right.data(), 64);
}
} // namespace

TEST (Lv2Presets, TheBundleListsEveryPresetOfTheTableByName)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin());
    // Keyed by address, so comparing whole maps shows a missing, surplus or mislabelled preset,
    // whatever order lilv lists them in.
    std::map<std::string, std::string> expected, found;
    for (const auto& preset : Presets::presets)
        expected[kestrane::lv2PresetUri (preset)] = preset.name;
    for (const auto& [uri, label] : world.presets())
        found[uri] = label;
    EXPECT_EQ (found, expected);
}

TEST (Lv2Presets, EachAppliesTheTablesValues)
{
    auto records = std::make_unique<YPlug_Kestrane>();
    records->SetDefaults();
    // In parameter index order, because the loop below pairs attributes[i] with normalised[i]. The
    // first differs from its LV2 symbol, wetDry.
    const char* const attributes[] = { "wetDryMix", "shift",  "delay",   "sync",
                                       "feedback",  "lowCut", "highCut", "stereo" };

    Lv2World world;
    ASSERT_TRUE (world.foundPlugin());
    for (const auto& preset : Presets::presets)
    {
        SCOPED_TRACE (preset.name);
        // A new instance per preset, so no value left by the previous one can hide a setting that
        // was not applied.
        Lv2Instance instance (world, 48000.0, 256);
        ASSERT_TRUE (instance.isValid());
        runBlock (instance);
        ASSERT_TRUE (instance.applyPreset (kestrane::lv2PresetUri (preset)));
        // Control port values reach the plug-in only with a block, so one must run between
        // applying the preset and saving.
        runBlock (instance);

        const auto properties = instance.savedProperties();
        const auto found = properties.find (std::string (pluginUri) + ":StateString");
        ASSERT_NE (found, properties.end());
        juce::MemoryBlock saved;
        // The framework's own base64 form, which starts with the byte count and a dot; a standard
        // decoder would not read it.
        saved.fromBase64Encoding (juce::String::fromUTF8 (found->second.c_str()));

        const auto expected = vst3SettingsBlock (preset);
        ASSERT_TRUE (expected.has_value());
        EXPECT_EQ (saved, *expected) << "the same settings document as the VST3 preset's";

        // Equal bytes show only that both formats agree; decoding the document checks the values
        // against the table itself.
        const auto document = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (document, nullptr);
        const auto normalised = Presets::NormalisedValues (preset, *records);
        for (int i = 0; i < YPlug_Kestrane::numParameters; ++i)
            EXPECT_EQ ((float) document->getDoubleAttribute (attributes[i]), normalised[(size_t) i])
                << attributes[i];
    }
}

// This host takes a restored port value only as an atom:Float, as some hosts do. Each preset is
// applied over another (the one before it in the table), so that no port keeps a value by chance:
// all eight port values arrive, each the table's own value, and the plug-in then holds exactly
// the setting each port stands for.
TEST (Lv2Presets, AHostTakingOnlyFloatsGetsEveryPortValueAndAgreesWithThePlugin)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin());
    for (int i = 0; i < Presets::numPresets; ++i)
    {
        const auto& preset = Presets::presets[i];
        const auto& before = Presets::presets[(i + Presets::numPresets - 1) % Presets::numPresets];
        SCOPED_TRACE (std::string (preset.name) + " over " + before.name);
        Lv2Instance instance (world, 48000.0, 256);
        ASSERT_TRUE (instance.isValid());
        runBlock (instance);
        ASSERT_TRUE (instance.applyPreset (kestrane::lv2PresetUri (before)));
        runBlock (instance);
        ASSERT_TRUE (instance.applyPreset (kestrane::lv2PresetUri (preset)));

        EXPECT_TRUE (instance.refusedPortValues().empty());
        std::map<std::string, float> expected;
        for (int p = 0; p < YPlug_Kestrane::numParameters; ++p)
            expected[YPlug_Kestrane::parameterNames[p]] = kestrane::lv2PresetPortValue (preset, p);
        EXPECT_EQ (instance.restoredPortValues(), expected);

        runBlock (instance);
        instance.requestParameterValues();
        runBlock (instance);
        const auto reported = instance.reportedParameterValues();
        ASSERT_EQ (reported.size(), (size_t) YPlug_Kestrane::numParameters);
        for (int p = 0; p < YPlug_Kestrane::numParameters; ++p)
        {
            const std::string name = YPlug_Kestrane::parameterNames[p];
            EXPECT_EQ (reported.at (name),
                       YPlug_KestranePorts::NormalisedFromPortValue (p, instance.portValue (name)))
                << name << " at port value " << instance.portValue (name);
        }
    }
}
