// What an LV2 host reads from the generated description, through lilv: the eight parameters as
// control ports with the VST3's names, their units, ranges and defaults as the VST3 shows them,
// the lists' items; the parameters first among the control ports and no bypass port; the class;
// the editor as an X11 UI, the version.
#include "HostedPlugin.h"
#include "Lv2TestHost.h"
#include "YPlug_KestranePorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace ysmer::lv2test;

namespace
{
const std::string lv2Core = "http://lv2plug.in/ns/lv2core#";
const std::string units = "http://lv2plug.in/ns/extensions/units#";

// The number a VST3 value text begins with ("-1000.00 Hz" gives -1000).
float leadingNumber (const juce::String& text)
{
    return text.initialSectionContainingOnly ("0123456789.-").getFloatValue();
}

bool has (const std::vector<std::string>& items, const std::string& item)
{
    return std::find (items.begin(), items.end(), item) != items.end();
}
} // namespace

TEST (Lv2Description, ParametersAreControlPortsInTheUnitsTheVst3Shows)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin()) << "LV2_PATH does not lead to " << pluginUri;

    juce::String error;
    auto vst3 = ysmer::loadHostedPlugin (juce::File (YSMER_VST3_BUNDLE), 48000.0, 512, 2, error);
    ASSERT_NE (vst3.instance, nullptr) << error;
    const auto vst3Parameters = ysmer::pluginParameters (*vst3.instance);
    ASSERT_EQ (vst3Parameters.size(), 8);

    // One mechanism per parameter: no patch properties beside the ports.
    const auto plugin = world.describePlugin();
    EXPECT_TRUE (plugin.writable.empty());
    EXPECT_TRUE (plugin.readable.empty());
    EXPECT_EQ (world.numPorts(), 16);

    const char* const expectedUnits[] = { "pc", "hz", "ms", "", "pc", "hz", "hz", "" };

    for (int i = 0; i < 8; ++i)
    {
        const auto& name = parameterNames()[(size_t) i];
        SCOPED_TRACE (name);
        const auto port = world.describePort (name);
        auto* vst3Parameter = vst3Parameters[i];

        EXPECT_EQ (port.index, 6 + i);
        EXPECT_EQ (port.name, vst3Parameter->getName (128).toStdString());
        EXPECT_TRUE (has (port.types, lv2Core + "ControlPort") && has (port.types, lv2Core + "InputPort"));
        EXPECT_EQ (port.unit, *expectedUnits[i] != 0 ? units + expectedUnits[i] : std::string());

        const bool isList = i == 3 || i == 7;
        EXPECT_EQ (has (port.properties, lv2Core + "integer"), isList);
        EXPECT_EQ (has (port.properties, lv2Core + "enumeration"), isList);

        // The default is the VST3's default as a port value.
        EXPECT_EQ (port.defaultValue, YPlug_KestranePorts::PortValueFromNormalised (i, vst3Parameter->getDefaultValue()));

        if (isList)
            continue;

        // The range's ends are the values the VST3 shows at its ends, the default what it
        // shows at its default.
        for (const auto& [normalised, portValue] : { std::pair (0.0f, port.minimum), std::pair (1.0f, port.maximum),
                                                     std::pair (vst3Parameter->getDefaultValue(), port.defaultValue) })
        {
            vst3Parameter->setValue (normalised);
            const auto shown = vst3Parameter->getCurrentValueAsText();
            EXPECT_NEAR (leadingNumber (shown), portValue, 0.006f + 0.0001f * std::abs (portValue)) << shown;
        }
    }

    // The lists: their items labelled as the editor names them, numbered from 0.
    const auto sync = world.describePort ("sync");
    ASSERT_EQ (sync.scalePoints.size(), 23u);
    EXPECT_EQ (sync.minimum, 0.0f);
    EXPECT_EQ (sync.maximum, 22.0f);

    for (const auto& [item, label] : { std::pair (0, "Free"), std::pair (1, "1/64"), std::pair (8, "8/4"),
                                       std::pair (9, "1/64."), std::pair (15, "4/4."), std::pair (16, "1/64T"),
                                       std::pair (22, "4/4T") })
        EXPECT_EQ (sync.scalePoints[(size_t) item], std::make_pair ((float) item, std::string (label)));

    const auto stereo = world.describePort ("stereo");
    const std::vector<std::pair<float, std::string>> modes = { { 0.0f, "mono" }, { 1.0f, "stereo" } };
    EXPECT_EQ (stereo.scalePoints, modes);
    EXPECT_EQ (stereo.defaultValue, 1.0f);

    // The delay's slider is logarithmic, as near as LV2 comes to the editor's curve.
    EXPECT_TRUE (has (world.describePort ("delay").properties, "http://lv2plug.in/ns/ext/port-props#logarithmic"));
}

// Hosts that set control ports by position (outputs counted too) meet the eight parameters first,
// in their documented order; hosts that set every port they are not told about to 0, or every
// switch to off, find no bypass port to leave at off (free-wheeling off is its normal state).
TEST (Lv2Description, ControlPortsBeginWithTheParametersAndNoneBypasses)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin()) << "LV2_PATH does not lead to " << pluginUri;

    std::vector<std::string> controlPorts;
    int index = 0;

    for (const auto& port : world.describePorts())
    {
        EXPECT_EQ (port.index, index++);

        if (has (port.types, lv2Core + "ControlPort"))
            controlPorts.push_back (port.symbol);

        if (port.symbol == "freeWheeling")
        {
            EXPECT_EQ (port.defaultValue, 0.0f);
            EXPECT_EQ (port.minimum, 0.0f);
        }
    }

    auto expected = parameterNames();
    expected.insert (expected.end(), { "latency", "freeWheeling" });
    EXPECT_EQ (controlPorts, expected);
}

TEST (Lv2Description, IsADelay)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin()) << "LV2_PATH does not lead to " << pluginUri;
    EXPECT_TRUE (has (world.describePlugin().classes, lv2Core + "DelayPlugin"));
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
