// What an LV2 host reads from the generated description, through lilv: the eight parameters
// with the VST3's names, normalised ranges and defaults, the stepped ones' items, the editor as
// an X11 UI, the version.
#include "HostedPlugin.h"
#include "Lv2TestHost.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace ysmer::lv2test;

namespace
{
std::set<std::string> asSet (const std::vector<std::string>& items)
{
    return { items.begin(), items.end() };
}
} // namespace

TEST (Lv2Description, ParametersMatchTheVst3NamesRangesAndDefaults)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin()) << "LV2_PATH does not lead to " << pluginUri;

    juce::String error;
    auto vst3 = ysmer::loadHostedPlugin (juce::File (YSMER_VST3_BUNDLE), 48000.0, 512, 2, error);
    ASSERT_NE (vst3.instance, nullptr) << error;
    const auto vst3Parameters = ysmer::pluginParameters (*vst3.instance);
    ASSERT_EQ (vst3Parameters.size(), 8);

    std::set<std::string> expectedUris;

    for (const auto& name : parameterNames())
        expectedUris.insert (std::string (pluginUri) + ":" + name);

    const auto plugin = world.describePlugin();
    EXPECT_EQ (asSet (plugin.writable), expectedUris);
    EXPECT_EQ (asSet (plugin.readable), expectedUris);

    for (int i = 0; i < 8; ++i)
    {
        const auto& name = parameterNames()[(size_t) i];
        SCOPED_TRACE (name);
        const auto parameter = world.describeParameter (name);

        EXPECT_EQ (parameter.label, vst3Parameters[i]->getName (128).toStdString());
        EXPECT_EQ (parameter.types, std::vector<std::string>{ "http://lv2plug.in/ns/lv2core#Parameter" });
        EXPECT_EQ (parameter.minimum, 0.0f);
        EXPECT_EQ (parameter.maximum, 1.0f);
        // The description holds six significant digits.
        EXPECT_NEAR (parameter.defaultValue, vst3Parameters[i]->getDefaultValue(), 1e-6f);
    }
}

// The items of sync and output mode as lilv reads them: state j of n has the value j / (n - 1)
// to the last bit (the value a host sends for the item selects that state and no other) and the
// text hosts show for it as its label (sync's place in its list, output mode's name); the
// continuous parameters have none.
TEST (Lv2Description, SteppedParametersItemsHaveExactValuesAndTheirTexts)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin()) << "LV2_PATH does not lead to " << pluginUri;

    for (const auto& name : parameterNames())
    {
        SCOPED_TRACE (name);
        const auto items = world.describeParameter (name).items;
        std::vector<std::string> labels;

        if (name == "sync")
            for (int state = 0; state < 24; ++state)
                labels.push_back (juce::String ((double) state, 2).toStdString());
        else if (name == "stereo")
            labels = { "mono", "stereo" };

        ASSERT_EQ (items.size(), labels.size());

        for (size_t state = 0; state < items.size(); ++state)
        {
            SCOPED_TRACE ("state " + std::to_string (state));
            EXPECT_EQ (items[state].value, (float) state / (float) (items.size() - 1));
            EXPECT_EQ (items[state].label, labels[state]);
        }
    }
}

TEST (Lv2Description, NamesTheProductVendorVersionAndTheEditor)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin()) << "LV2_PATH does not lead to " << pluginUri;
    const auto plugin = world.describePlugin();

    EXPECT_EQ (plugin.name, "YsmerKestrane");
    EXPECT_EQ (plugin.author, "Ysmer DSP, LLC");
    EXPECT_EQ (plugin.revision, "1.2.8");
    EXPECT_EQ (plugin.minorVersion, 2);
    EXPECT_EQ (plugin.microVersion, 8);

    // The editor, as an X11 UI in the plug-in's own binary.
    EXPECT_EQ (plugin.uiUris, std::vector<std::string>{ std::string (pluginUri) + ":UI" });
    EXPECT_EQ (plugin.uiClasses, std::vector<std::string>{ "http://lv2plug.in/ns/extensions/ui#X11UI" });
    EXPECT_TRUE (plugin.uiInPluginBinary);
}
