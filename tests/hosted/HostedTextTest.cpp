// What a VST3 host shows for any value of a parameter and what it makes of a typed value, through
// the framework's VST3 host (which asks the module's edit controller, as every host does): the
// texts of 0, 0.25, 0.5, 0.75 and 1 whatever the parameter holds, the same texts the parameter
// shows once it holds those values, typed texts with and without their units, values out of
// range; the parameters' IDs, names and steps as they were.
#include "HostedFixture.h"
#include "ParameterTexts.h"

#include <cmath>

using namespace ysmer;
using namespace ysmer::test;

namespace
{
void setAndSettle (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.setValueNotifyingHost (normalised);
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    processHosted (plugin, buffer);
}
} // namespace

TEST (HostedText, TheTextOfAnyValueWhateverTheParameterHolds)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    auto& plugin = *hosted.instance;
    const auto parameters = pluginParameters (plugin);
    ASSERT_EQ (parameters.size(), 8);

    for (int index = 0; index < 8; ++index)
    {
        auto& parameter = *parameters[index];
        SCOPED_TRACE (parameter.getName (128));

        for (const float held : { 0.1f, 0.9f })
        {
            setAndSettle (plugin, parameter, held);

            for (int q = 0; q < numQuarterValues; ++q)
                EXPECT_EQ (parameter.getText (quarterValues[q], 128), quarterTexts[index][q])
                    << "at " << quarterValues[q] << ", holding " << held;
        }

        // Holding a value, the parameter shows the very text asked for it.
        for (int q = 0; q < numQuarterValues; ++q)
        {
            setAndSettle (plugin, parameter, quarterValues[q]);
            EXPECT_EQ (parameter.getCurrentValueAsText(), quarterTexts[index][q]);
        }

        // Values out of range show as the nearest end.
        EXPECT_EQ (parameter.getText (-0.5f, 128), quarterTexts[index][0]);
        EXPECT_EQ (parameter.getText (1.5f, 128), quarterTexts[index][4]);
    }
}

TEST (HostedText, TypedTextsWithAndWithoutTheirUnits)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    const auto parameters = pluginParameters (*hosted.instance);

    for (const auto& c : typedTexts)
        EXPECT_NEAR (parameters[c.index]->getValueForText (c.text), c.normalised, typedTextTolerance)
            << parameters[c.index]->getName (128) << " \"" << c.text << "\"";

    // A typed value read back is the text that shows for it.
    EXPECT_EQ (parameters[1]->getText (parameters[1]->getValueForText ("100 Hz"), 128), "100.00 Hz");
    EXPECT_EQ (parameters[2]->getText (parameters[2]->getValueForText ("250 ms"), 128), "250.00 ms");
    EXPECT_EQ (parameters[0]->getText (parameters[0]->getValueForText ("25 %"), 128), "25.0 %");
}

TEST (HostedText, TheBypassKeepsTheFrameworksTexts)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    auto* bypass = hosted.instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (128), "Bypass");
    EXPECT_EQ (bypass->getText (0.0f, 128), "Off");
    EXPECT_EQ (bypass->getText (1.0f, 128), "On");
}
