// The factory presets as hosts and users get them: every generated VST3 preset file read back
// through the framework's VST3 host into a fresh instance, and the state it carries loaded as a
// project's state; the render tool's --preset and --list-presets, its errors for damaged and
// foreign preset files, and every preset rendered through it.
#include "HostedFixture.h"
#include "PresetFiles.h"
#include "presets/PresetSound.h"
#include "tools/ToolTestSupport.h"

#include <set>
#include <string_view>

using namespace kestrane;
using namespace kestrane::test;

namespace
{
using Presets = YPlug_KestranePresets;

juce::File presetFile (const YPlug_KestranePreset& preset)
{
    return juce::File (YSMER_VST3_PRESETS).getChildFile (presetFileName (preset));
}

juce::MemoryBlock load (const juce::File& file)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
    return data;
}

void expectTableValues (juce::AudioPluginInstance& instance, const YPlug_KestranePreset& preset)
{
    const auto expected = Presets::NormalisedValues (preset, PresetSound::Records());
    const auto parameters = ysmer::pluginParameters (instance);
    ASSERT_EQ (parameters.size(), YPlug_Kestrane::numParameters);
    for (int i = 0; i < YPlug_Kestrane::numParameters; ++i)
        EXPECT_EQ (parameters[i]->getValue(), expected[(size_t) i]) << YPlug_Kestrane::parameterNames[i];
}

// The tool's own lines of its output: debug builds of the framework (the sanitizer runs) also log
// its assertions, some from inside the plug-in's VST3 wrapper, and a first run notes where it
// keeps the plug-in's description; neither is this test's subject.
juce::StringArray ownLines (const juce::String& output)
{
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines (output.trimEnd()))
        if (!line.startsWith ("JUCE Assertion failure") && !line.startsWith ("kestrane-render: note:"))
            lines.add (line);
    return lines;
}

// The host's project state of the framework's VST3 host with only the component's state in it:
// what a project that kept this plug-in's state holds.
juce::MemoryBlock projectStateWith (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}
} // namespace

TEST (Vst3PresetFiles, TheFolderHoldsOneFilePerPresetOfTheTable)
{
    std::set<juce::String> expected, found;
    for (const auto& preset : Presets::presets)
        expected.insert (presetFileName (preset));
    for (const auto& file : juce::File (YSMER_VST3_PRESETS).findChildFiles (juce::File::findFiles, false))
        found.insert (file.getFileName());
    EXPECT_EQ (found, expected);
}

// Each file through the framework's own preset reader into a fresh instance gives exactly the
// table's values; the component state it carries, loaded as a project's state into another
// fresh instance, gives them too; and it is for this plug-in's class.
TEST (Vst3PresetFiles, EachLoadsIntoAFreshInstanceWithTheTablesValuesAndAsAProjectsState)
{
    auto reference = ysmer::test::loadOrFail();
    ASSERT_NE (reference.instance, nullptr);
    const auto ownChunks = readVst3PresetChunks (ysmer::vst3PresetOf (*reference.instance));
    ASSERT_TRUE (ownChunks.has_value());

    for (const auto& preset : Presets::presets)
    {
        SCOPED_TRACE (preset.name);
        const auto data = load (presetFile (preset));
        const auto chunks = readVst3PresetChunks (data);
        ASSERT_TRUE (chunks.has_value());
        EXPECT_EQ (chunks->classId, ownChunks->classId);
        EXPECT_TRUE (settingsBlockOf (chunks->componentState).has_value());

        auto viaPreset = ysmer::test::loadOrFail();
        ASSERT_NE (viaPreset.instance, nullptr);
        ASSERT_TRUE (ysmer::loadVst3Preset (*viaPreset.instance, data));
        expectTableValues (*viaPreset.instance, preset);

        auto viaProject = ysmer::test::loadOrFail();
        ASSERT_NE (viaProject.instance, nullptr);
        const auto project = projectStateWith (chunks->componentState);
        viaProject.instance->setStateInformation (project.getData(), (int) project.getSize());
        expectTableValues (*viaProject.instance, preset);
    }
}

// The control port values an LV2 preset carries where the LV2 has a port per parameter: the
// table's values in their units (sync as the note value's item number, output mode 0 or 1),
// which the plug-in's settings document for the preset shows too; written as float literals.
TEST (Lv2PresetPortValues, AreTheTablesValuesInTheirUnits)
{
    const auto& records = PresetSound::Records();
    for (const auto& preset : Presets::presets)
    {
        SCOPED_TRACE (preset.name);
        const auto normalised = Presets::NormalisedValues (preset, records);
        const auto values = Presets::ValuesInUnits (preset);
        for (int i = 0; i < YPlug_Kestrane::numParameters; ++i)
        {
            EXPECT_EQ (lv2PresetPortValue (preset, i), i == YPlug_Kestrane::paramSync
                                                           ? std::max (0.0f, values[(size_t) i])
                                                           : values[(size_t) i])
                << YPlug_Kestrane::parameterNames[i];
            EXPECT_NEAR (lv2PortValue (i, normalised[(size_t) i]), lv2PresetPortValue (preset, i),
                         1e-4f * std::max (1.0f, std::abs (values[(size_t) i])))
                << YPlug_Kestrane::parameterNames[i];
        }
    }

    const std::vector<juce::MemoryBlock> blocks (Presets::numPresets, juce::MemoryBlock ("x", 1));
    const auto withPorts = lv2PresetsTurtle (blocks, true);
    const auto withoutPorts = lv2PresetsTurtle (blocks);
    for (const char* line : { "lv2:port [ lv2:symbol \"sync\" ; pset:value 12.0 ] ;",
                              "lv2:port [ lv2:symbol \"delay\" ; pset:value 220.0 ] ;",
                              "lv2:port [ lv2:symbol \"delay\" ; pset:value 166.67 ] ;",
                              "lv2:port [ lv2:symbol \"highCut\" ; pset:value 8000.0 ] ;",
                              "lv2:port [ lv2:symbol \"shift\" ; pset:value -12.0 ] ;",
                              "lv2:port [ lv2:symbol \"stereo\" ; pset:value 0.0 ] ;" })
        EXPECT_NE (withPorts.find (line), std::string::npos) << line;
    EXPECT_EQ (withoutPorts.find ("lv2:port"), std::string::npos);
}

TEST (RenderToolPresets, ListsTheTableAndTheReadmeShowsEveryPreset)
{
    const auto run = runToolWithoutPlugin ({ "--list-presets" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.output.toStdString(), presetListing());

    // Every row of the table as the generator makes it, values and all.
    const auto readme = juce::File (YSMER_README).loadFileAsString();
    for (const auto& row : juce::StringArray::fromLines (juce::String (presetTableMarkdown()).trimEnd()))
        EXPECT_TRUE (readme.contains (row + "\n"))
            << row << "\nis not in the README (kestrane-presets --markdown prints the table)";
}

// A factory preset by name in any case, or its file, gives the same setting; --set changes it.
TEST (RenderToolPresets, NameOrFileGiveTheSameSettingAndSetOverridesIt)
{
    const auto& dub = *Presets::FindByName ("Dub Drift");
    const auto byName = runTool ({ "--list", "--preset", "dub drift" });
    const auto byFile = runTool ({ "--list", "--preset", presetFile (dub).getFullPathName() });
    ASSERT_EQ (byName.exitCode, 0) << byName.output;
    ASSERT_EQ (byFile.exitCode, 0) << byFile.output;
    EXPECT_EQ (ownLines (byName.output), ownLines (byFile.output));
    EXPECT_TRUE (byName.output.contains ("-8.00 Hz")) << byName.output;
    EXPECT_TRUE (byName.output.contains ("1/8.")) << byName.output;

    const auto changed = runTool ({ "--list", "--preset", "Dub Drift", "--set", "feedback=20%" });
    ASSERT_EQ (changed.exitCode, 0) << changed.output;
    EXPECT_TRUE (changed.output.contains ("20.00 %")) << changed.output;
    EXPECT_TRUE (changed.output.contains ("-8.00 Hz")) << changed.output;
}

TEST (RenderToolPresets, AnUnknownNameIsAMistakeInTheCommandLine)
{
    ScratchFolder scratch;
    writeWav (scratch.file ("in.wav"), sine (1, 0.2, 48000.0, 440.0, 0.5f), 48000.0);
    const auto run = runTool ({ scratch.path ("in.wav"), scratch.path ("out.wav"), "--preset", "Spiral" });
    EXPECT_EQ (run.exitCode, 2) << run.output;
    EXPECT_TRUE (run.output.contains ("--list-presets")) << run.output;
    EXPECT_FALSE (scratch.file ("out.wav").exists());
}

// A preset file cut short, one for another plug-in's class, and one whose state is garbled:
// one line, exit status 1, and no output file.
TEST (RenderToolPresets, DamagedOrForeignPresetFilesFailInOneLineAndNothingIsRendered)
{
    ScratchFolder scratch;
    writeWav (scratch.file ("in.wav"), sine (1, 0.2, 48000.0, 440.0, 0.5f), 48000.0);
    const auto good = load (presetFile (Presets::presets[0]));

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        const char* says;
    };
    std::vector<Case> cases;

    cases.push_back ({ "cut short", juce::MemoryBlock (good.getData(), good.getSize() / 2), "damaged" });

    juce::MemoryBlock foreign (good);
    for (size_t i = 8; i < 16; ++i)
        static_cast<char*> (foreign.getData())[i] = 'A';
    cases.push_back ({ "another class", foreign, "another plug-in" });

    // The settings document's root renamed: the plug-in would ignore the state without a word.
    juce::MemoryBlock garbled (good);
    const auto tag = std::string_view (static_cast<const char*> (good.getData()), good.getSize())
                         .find ("MYPLUGINSETTINGS");
    ASSERT_NE (tag, std::string_view::npos);
    static_cast<char*> (garbled.getData())[tag] = 'X';
    cases.push_back ({ "garbled state", garbled, "damaged" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.file ("broken.vstpreset");
        ASSERT_TRUE (file.replaceWithData (c.data.getData(), c.data.getSize()));
        const auto run = runTool (
            { scratch.path ("in.wav"), scratch.path ("out.wav"), "--preset", file.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_EQ (ownLines (run.output).size(), 1) << run.output;
        EXPECT_FALSE (scratch.file ("out.wav").exists());
    }

    const auto missing = runTool (
        { scratch.path ("in.wav"), scratch.path ("out.wav"), "--preset", scratch.path ("none.vstpreset") });
    EXPECT_EQ (missing.exitCode, 1) << missing.output;
    EXPECT_FALSE (scratch.file ("out.wav").exists());
}

// Every factory preset through the tool on full-scale speech-like noise: the file peaks at most
// +1 dBFS and ends once the echoes have died away (below -90 dBFS), before the tail's limit; the
// longest, the rising wash, takes about 27 s.
TEST (RenderToolPresets, EveryPresetRendersWithinOneDbfsAndDiesAway)
{
    ScratchFolder scratch;
    const auto speech = PresetSound::SpeechLikeNoise (2.0);
    juce::AudioBuffer<float> input (1, (int) speech.size());
    input.copyFrom (0, 0, speech.data(), (int) speech.size());
    writeWav (scratch.file ("speech.wav"), input, 48000.0);

    for (const auto& preset : Presets::presets)
    {
        SCOPED_TRACE (preset.name);
        const auto run = runTool ({ scratch.path ("speech.wav"), scratch.path ("out.wav"), "--preset",
                                    preset.name, "--tail", "40", "--format", "float", "--quiet" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto out = readAudio (scratch.file ("out.wav"));
        const float peak = std::max (out.samples.getMagnitude (0, 0, out.samples.getNumSamples()),
                                     out.samples.getMagnitude (1, 0, out.samples.getNumSamples()));
        EXPECT_LE (juce::Decibels::gainToDecibels (peak), 1.0f);
        EXPECT_LT (out.samples.getNumSamples(), input.getNumSamples() + 39 * 48000)
            << "still sounding at the limit";
    }
}

namespace
{
// The tool run in `folder`, as a user who gives file names relative to where they are.
ToolRun runToolIn (const juce::File& folder, const juce::StringArray& arguments)
{
    juce::StringArray command{ "env",
                               "-C",
                               folder.getFullPathName(),
                               toolExecutable().getFullPathName(),
                               "--plugin",
                               bundleUnderTest().getFullPathName() };
    command.addArray (arguments);
    return runToolWithoutPlugin (command, false);
}

juce::String currentLine (const juce::String& listing, const char* parameter)
{
    for (const auto& line : juce::StringArray::fromLines (listing))
        if (line.startsWith (juce::String (parameter) + " "))
            return line.trimEnd();
    return {};
}
} // namespace

// A factory preset is named whole: a text that only begins with a name ("Slow Spiral Up2"), or
// that a name begins with, is a typing mistake (status 2, nothing written), never the nearest.
TEST (RenderToolPresets, ANameIsMatchedWholeOrRefused)
{
    ScratchFolder scratch;
    writeWav (scratch.file ("in.wav"), sine (1, 0.2, 48000.0, 440.0, 0.5f), 48000.0);
    for (const char* text : { "Slow Spiral Up2", "Slow Spiral Upward", "slow spiral", "Dub Drift x", "Dub" })
    {
        SCOPED_TRACE (text);
        const auto run = runTool ({ scratch.path ("in.wav"), scratch.path ("out.wav"), "--preset", text });
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains ("--preset " + juce::String (text) +
                                          ": no factory preset of that name (see --list-presets)"))
            << run.output;
        EXPECT_EQ (ownLines (run.output).size(), 1) << run.output;
        EXPECT_FALSE (scratch.file ("out.wav").exists());
    }
}

// A user's own "Dub Drift.vstpreset", named as it lies in the folder, is that file, not the
// factory preset its name begins with; a file named exactly like a factory preset leaves the name
// to the factory preset, and a note says how to reach the file.
TEST (RenderToolPresets, AUsersEditedPresetFileIsTheFileNotTheFactoryPreset)
{
    ScratchFolder scratch;
    const auto saved = runToolIn (scratch.directory(), { "--preset", "Dub Drift", "--set", "feedback=20%",
                                                         "--save-state", "Dub Drift.vstpreset" });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    const auto edited = runToolIn (scratch.directory(), { "--list", "--preset", "Dub Drift.vstpreset" });
    ASSERT_EQ (edited.exitCode, 0) << edited.output;
    EXPECT_TRUE (currentLine (edited.output, "feedback").endsWith ("20.00 %")) << edited.output;

    ASSERT_TRUE (scratch.file ("Dub Drift.vstpreset").copyFileTo (scratch.file ("Dub Drift")));
    const auto factory = runToolIn (scratch.directory(), { "--list", "--preset", "Dub Drift" });
    ASSERT_EQ (factory.exitCode, 0) << factory.output;
    EXPECT_TRUE (currentLine (factory.output, "feedback").endsWith ("60.00 %")) << factory.output;
    EXPECT_TRUE (factory.output.contains ("give ./Dub Drift")) << factory.output;

    const auto file = runToolIn (scratch.directory(), { "--list", "--preset", "./Dub Drift" });
    ASSERT_EQ (file.exitCode, 0) << file.output;
    EXPECT_TRUE (currentLine (file.output, "feedback").endsWith ("20.00 %")) << file.output;
}

// --list-presets renders nothing, so file names (or --demo) with it are refused as with --list:
// status 2, one line, no list, nothing written.
TEST (RenderToolPresets, ListingThePresetsRefusesFilesAsListingTheParametersDoes)
{
    ScratchFolder scratch;
    writeWav (scratch.file ("in.wav"), sine (1, 0.2, 48000.0, 440.0, 0.5f), 48000.0);
    const juce::StringArray refused[] = {
        { "--list-presets", scratch.path ("in.wav"), scratch.path ("out.wav") },
        { scratch.path ("in.wav"), scratch.path ("out.wav"), "--list-presets" },
        { "--list-presets", "--demo", scratch.path ("demo") },
    };
    for (const auto& arguments : refused)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_EQ (ownLines (run.output).size(), 1) << run.output;
        EXPECT_FALSE (run.output.contains ("Rising Wash")) << run.output;
        EXPECT_EQ (scratch.names(), std::set<juce::String>{ "in.wav" });
    }
    const auto list = runTool ({ "--list", scratch.path ("in.wav"), scratch.path ("out.wav") });
    EXPECT_EQ (list.exitCode, 2) << list.output;
    const auto presets = runTool ({ "--list-presets", scratch.path ("in.wav"), scratch.path ("out.wav") });
    EXPECT_TRUE (presets.output.contains ("takes no file names")) << presets.output;
    EXPECT_TRUE (list.output.contains ("takes no file names")) << list.output;
}
