// The LV2 state through lilv: the plug-in stores its settings document, the same bytes the
// VST3 keeps in a project for the same settings; lilv saves it to a state file and restores it
// into a fresh instance, which then sounds as the saved one did.
#include "HostedPlugin.h"
#include "Lv2TestHost.h"
#include "ToneAnalysis.h"
#include "YPlug_KestranePorts.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <utility>

using namespace ysmer::lv2test;

namespace
{
const std::string stateKey = std::string (pluginUri) + ":StateString";

using Settings = std::array<float, 8>;

// The shifted-tone setting (+100 Hz, all wet, no feedback) with the other controls moved off
// their defaults, and a setting with every control moved.
const Settings shiftedTone = { 1.0f, 0.8154822f, 0.0009900099f, 0.0f, 0.0f, 0.1f, 0.5f, 1.0f };
const Settings everyControl = { 0.125f, 0.8f, 0.3333f, 15.0f / 23.0f, 0.05f, 0.9f, 0.0f, 0.25f };

// The settings as the control ports carry them: the lists by their items (the output mode is 0
// or 1 there, where the VST3 keeps any normalised value).
Settings throughPorts (const Settings& settings)
{
    Settings result = settings;

    for (int i = 0; i < 8; ++i)
        if (YPlug_KestranePorts::ports[i].integer)
            result[(size_t) i] = YPlug_KestranePorts::NormalisedFromPortValue (
                i, YPlug_KestranePorts::PortValueFromNormalised (i, settings[(size_t) i]));

    return result;
}

void apply (Lv2Instance& instance, const Settings& settings)
{
    for (size_t i = 0; i < settings.size(); ++i)
        instance.setParameter (parameterNames()[i], settings[i]);

    std::vector<float> silence (64, 0.0f), outLeft (64), outRight (64);
    instance.run (silence.data(), silence.data(), outLeft.data(), outRight.data(), 64);
}

// The plug-in's settings document as the LV2 state holds it (the framework's base64 text).
juce::MemoryBlock lv2Document (Lv2Instance& instance)
{
    const auto properties = instance.savedProperties();
    const auto found = properties.find (stateKey);
    juce::MemoryBlock block;

    if (found != properties.end())
        block.fromBase64Encoding (juce::String::fromUTF8 (found->second.c_str()));

    return block;
}

// The same settings through the framework's VST3 host: the plug-in's chunk inside the component
// state (16-byte header, 160-byte bank header ending in the chunk size, then the chunk).
juce::MemoryBlock vst3Document (const Settings& settings)
{
    juce::String error;
    auto hosted = ysmer::loadHostedPlugin (juce::File (YSMER_VST3_BUNDLE), 48000.0, 512, 2, error);

    if (hosted.instance == nullptr)
    {
        ADD_FAILURE() << error;
        return {};
    }

    const auto parameters = ysmer::pluginParameters (*hosted.instance);

    for (int i = 0; i < 8; ++i)
        parameters[i]->setValueNotifyingHost (settings[(size_t) i]);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    hosted.instance->processBlock (buffer, midi);

    juce::MemoryBlock hostState;
    hosted.instance->getStateInformation (hostState);
    const auto document =
        juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;

    if (document != nullptr)
        if (auto* child = document->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    if (component.getSize() < 176)
    {
        ADD_FAILURE() << "no component state";
        return {};
    }

    const auto chunkSize =
        juce::ByteOrder::bigEndianInt (static_cast<const char*> (component.getData()) + 172);
    return juce::MemoryBlock (static_cast<const char*> (component.getData()) + 176, chunkSize);
}

std::string documentText (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->toString().toStdString() : "(not the framework's XML block)";
}

// An instance with `settings`, saved by lilv into `folder`: the state file's path (empty if lilv
// wrote none), and the settings document and port values it saved.
struct SavedState
{
    std::string path;
    juce::MemoryBlock document;
    std::map<std::string, float> ports;
};

SavedState saveWith (Lv2World& world, const Settings& settings, const juce::File& folder)
{
    SavedState saved;
    Lv2Instance original (world, 48000.0, 512);

    if (!original.isValid())
        return saved;

    apply (original, settings);
    saved.document = lv2Document (original);

    for (const auto& name : parameterNames())
        saved.ports[name] = original.portValue (name);

    saved.path = original.saveStateToDirectory (folder.getFullPathName().toStdString());
    return saved;
}

// A new instance, set to other settings than `settings` and run (or, without `runFirst`, never
// run, its ports at their defaults), into which lilv then restores the state saved with them, port
// values and all or (`portValues` false) the plug-in's state alone. The instance and the wetDry
// port's value before the restore; null if the instance failed.
std::pair<std::unique_ptr<Lv2Instance>, float>
restoreOverOtherSettings (Lv2World& world, const Settings& settings, const SavedState& saved, bool portValues,
                          bool runFirst = true)
{
    auto restored = std::make_unique<Lv2Instance> (world, 48000.0, 512);

    if (!restored->isValid())
        return { nullptr, 0.0f };

    if (runFirst)
        apply (*restored, settings == shiftedTone ? everyControl : shiftedTone);

    const float mixPortBefore = restored->portValue ("wetDry");
    return { restored->restoreStateFromFile (saved.path, portValues) ? std::move (restored) : nullptr,
             mixPortBefore };
}

// The parameters' normalised values the plug-in reports when asked, after a block, by name.
std::map<std::string, float> valuesAfterABlock (Lv2Instance& instance)
{
    std::vector<float> silence (64, 0.0f), outLeft (64), outRight (64);
    instance.run (silence.data(), silence.data(), outLeft.data(), outRight.data(), 64);
    instance.requestParameterValues();
    instance.run (silence.data(), silence.data(), outLeft.data(), outRight.data(), 64);
    return instance.reportedParameterValues();
}

struct StateCase
{
    const char* name;
    Settings settings;

    friend void PrintTo (const StateCase& c, std::ostream* os) { *os << c.name; }
};

class Lv2State : public testing::TestWithParam<StateCase>
{
};
} // namespace

TEST_P (Lv2State, HoldsTheSameSettingsDocumentAsTheVst3)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin()) << "LV2_PATH does not lead to " << pluginUri;
    Lv2Instance instance (world, 48000.0, 512);
    ASSERT_TRUE (instance.isValid());
    apply (instance, GetParam().settings);

    const auto properties = instance.savedProperties();
    ASSERT_EQ (properties.size(), 1u);
    ASSERT_EQ (properties.begin()->first, stateKey);

    const auto lv2 = lv2Document (instance);
    const auto vst3 = vst3Document (throughPorts (GetParam().settings));
    ASSERT_GT (lv2.getSize(), 0u);
    EXPECT_NE (documentText (lv2).find ("<MYPLUGINSETTINGS"), std::string::npos) << documentText (lv2);

    // The VST3 chunk is the same document byte for byte, followed by the framework's VST3
    // private data (its bypass state), which LV2 hosts keep themselves.
    ASSERT_GE (vst3.getSize(), lv2.getSize());
    EXPECT_EQ (juce::MemoryBlock (vst3.getData(), lv2.getSize()), lv2)
        << "LV2:  " << documentText (lv2) << "\nVST3: " << documentText (vst3);
    const std::string rest (static_cast<const char*> (vst3.getData()) + lv2.getSize(),
                            vst3.getSize() - lv2.getSize());
    EXPECT_NE (rest.find ("JUCEPrivateData"), std::string::npos);
}

TEST_P (Lv2State, LilvSavesItToAFileAndRestoresItIntoAFreshInstance)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin());
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    std::string path;
    juce::MemoryBlock saved;
    {
        Lv2Instance original (world, 48000.0, 512);
        ASSERT_TRUE (original.isValid());
        apply (original, GetParam().settings);
        saved = lv2Document (original);
        path = original.saveStateToDirectory (folder.getFile().getFullPathName().toStdString());
    }
    ASSERT_FALSE (path.empty());
    EXPECT_TRUE (juce::File (path).loadFileAsString().contains ("StateString"));

    Lv2Instance restored (world, 48000.0, 512);
    ASSERT_TRUE (restored.isValid());
    ASSERT_NE (lv2Document (restored), saved) << "a fresh instance already holds these settings";
    ASSERT_TRUE (restored.restoreStateFromFile (path));
    EXPECT_EQ (lv2Document (restored), saved) << documentText (lv2Document (restored));
    folder.getFile().deleteRecursively();
}

// A restore over other settings, by a host that takes port values only as 32-bit floats: every
// port value arrives, the ports are the saved ones, and the plug-in holds the setting each port
// stands for. lilv's state file keeps port values to a number of decimals, so a port may come
// back a unit in the last place off: the values agree as the plug-in compares port values.
TEST_P (Lv2State, ARestoreOverOtherSettingsLeavesThePortsAndThePluginAgreeing)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin());
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto saved = saveWith (world, GetParam().settings, folder.getFile());
    ASSERT_FALSE (saved.path.empty());
    const auto instance = restoreOverOtherSettings (world, GetParam().settings, saved, true).first;
    ASSERT_NE (instance, nullptr);
    auto& restored = *instance;
    EXPECT_TRUE (restored.refusedPortValues().empty());
    const auto& restoredPorts = restored.restoredPortValues();
    ASSERT_EQ (restoredPorts.size(), saved.ports.size());

    const auto reported = valuesAfterABlock (restored);
    ASSERT_EQ (reported.size(), parameterNames().size());

    for (int i = 0; i < 8; ++i)
    {
        const auto& name = parameterNames()[(size_t) i];
        const float port = restored.portValue (name);
        EXPECT_TRUE (YPlug_KestranePorts::PortValuesAgree (i, restoredPorts.at (name), saved.ports.at (name)))
            << name << ": restored " << restoredPorts.at (name) << ", saved " << saved.ports.at (name);
        EXPECT_TRUE (YPlug_KestranePorts::PortValuesAgree (
            i, YPlug_KestranePorts::PortValueFromNormalised (i, reported.at (name)), port))
            << name << ": the plug-in holds " << reported.at (name) << ", the port " << port;
    }

    folder.getFile().deleteRecursively();
}

// A host that restores only the plug-in's state, no port values: the plug-in takes the settings
// document and keeps it, though the host's ports still hold the settings before (or their
// defaults, in an instance that has not run yet); a port the host then moves sets that parameter
// alone.
TEST_P (Lv2State, ARestoreOfTheDocumentAloneKeepsItsSettingsUntilAPortMoves)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin());
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto saved = saveWith (world, GetParam().settings, folder.getFile());
    ASSERT_FALSE (saved.path.empty());

    for (const bool running : { true, false })
    {
        SCOPED_TRACE (running ? "into a running instance" : "into an instance that has not run");
        const auto [instance, mixPortBefore] =
            restoreOverOtherSettings (world, GetParam().settings, saved, false, running);
        ASSERT_NE (instance, nullptr);
        auto& restored = *instance;
        EXPECT_TRUE (restored.restoredPortValues().empty());

        valuesAfterABlock (restored);
        EXPECT_EQ (restored.portValue ("wetDry"), mixPortBefore);
        EXPECT_EQ (lv2Document (restored), saved.document) << documentText (lv2Document (restored));

        restored.setPortValue ("feedback", 12.5f);
        const auto reported = valuesAfterABlock (restored);
        const auto expected = throughPorts (GetParam().settings);

        for (int i = 0; i < 8; ++i)
        {
            const auto& name = parameterNames()[(size_t) i];
            EXPECT_EQ (reported.at (name), name == "feedback"
                                               ? YPlug_KestranePorts::NormalisedFromPortValue (i, 12.5f)
                                               : expected[(size_t) i])
                << name;
        }
    }

    folder.getFile().deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Settings, Lv2State,
                          testing::Values (StateCase{ "shiftedTone", shiftedTone },
                                           StateCase{ "everyControl", everyControl }),
                          [] (const testing::TestParamInfo<StateCase>& param) { return param.param.name; });

TEST (Lv2StateSound, ARestoredInstanceShiftsAsTheSavedOneDid)
{
    Lv2World world;
    ASSERT_TRUE (world.foundPlugin());
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    std::string path;
    {
        Lv2Instance original (world, 48000.0, 512);
        ASSERT_TRUE (original.isValid());
        apply (original, shiftedTone);
        path = original.saveStateToDirectory (folder.getFile().getFullPathName().toStdString());
    }
    ASSERT_FALSE (path.empty());

    Lv2Instance restored (world, 48000.0, 512);
    ASSERT_TRUE (restored.isValid());
    ASSERT_TRUE (restored.restoreStateFromFile (path));

    const auto tone = ToneAnalysis::Cosine (48000, 1000.0, 48000.0, 0.5);
    const auto out = restored.process (tone, tone, 512);
    const size_t half = 24000;
    EXPECT_GE (ToneAnalysis::LevelDb (out.first.data() + half, half, 1100.0, 48000.0) -
                   ToneAnalysis::LevelDb (out.first.data() + half, half, 900.0, 48000.0),
               55.0);
    EXPECT_GE (ToneAnalysis::LevelDb (out.second.data() + half, half, 900.0, 48000.0) -
                   ToneAnalysis::LevelDb (out.second.data() + half, half, 1100.0, 48000.0),
               55.0);
    folder.getFile().deleteRecursively();
}
