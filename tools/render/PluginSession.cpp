// Owns the plug-in session: loading the bundle, reading the settings and automation against the
// parameter records, the state files, the parameter list, and the settle length.
#include "PluginSession.h"

#include "DescriptionCache.h"
#include "OutputFiles.h"
#include "Presets.h"
#include "TypedValue.h"

#include <cstring>
#include <limits>
#include <iostream>

namespace kestrane
{
namespace
{
// The parameters' ranges and warps at their defaults, made once for the whole run: the records
// come with an engine, whose delay memory would otherwise be made and cleared again for every
// check and session.
const YPlug_Kestrane& parameterRecords()
{
    static const auto records = []
    {
        auto engine = std::make_unique<YPlug_Kestrane>();
        engine->SetDefaults();
        return engine;
    }();
    return *records;
}

bool startsWith (const juce::MemoryBlock& data, const char* magic, size_t length)
{
    return data.getSize() >= length && std::memcmp (data.getData(), magic, length) == 0;
}

// Every --set and --automate read against the parameter records: what the plug-in is to be
// given, and the notes on how ambiguous values were read.
struct SettingsReading
{
    std::vector<std::pair<int, float>> values; // parameter index and normalised value, in order
    std::vector<AutomationLane> lanes;
    std::vector<std::string> notes;
    bool delayGiven = false;
};

int knownIndex (const std::string& argument, const juce::String& name)
{
    const int index = ParameterIndex (name.toStdString());
    if (index < 0)
    {
        juce::StringArray names;
        for (const char* known : parameterNames)
            names.add (known);
        throw CommandLineError (argument + ": unknown parameter \"" + name.toStdString() + "\" (one of " +
                                names.joinIntoString (", ").toStdString() + ")");
    }
    return index;
}

SettingsReading readSettings (const YPlug_Kestrane& records, const RenderOptions& options)
{
    SettingsReading result;
    for (const auto& setting : options.settings)
    {
        const auto argument = "--set " + setting.name.toStdString() + "=" + setting.value.toStdString();
        const int index = knownIndex (argument, setting.name);
        const auto reading = ReadSetting (records, index, setting.value.toStdString());

        if (!reading.ok)
            throw CommandLineError (argument + ": \"" + setting.value.toStdString() + "\" " + reading.error);

        if (reading.clamped)
            result.notes.push_back (argument + " lies outside " + RangeText (records, index) +
                                    "; the plug-in takes its limit");
        if (!reading.note.empty())
            result.notes.push_back (argument + ": " + reading.note);

        result.values.emplace_back (index, reading.normalised);
        result.delayGiven = result.delayGiven || index == YPlug_Kestrane::paramDelay;
    }

    for (const auto& automation : options.automation)
    {
        const auto argument =
            "--automate " + automation.name.toStdString() + "=" + automation.value.toStdString();
        const int index = knownIndex (argument, automation.name);
        auto reading = ReadAutomation (records, index, automation.value.toStdString());

        if (!reading.ok)
            throw CommandLineError (argument + ": " + reading.error);

        for (const auto& note : reading.lane.notes)
            result.notes.push_back (argument + ": " + note);

        for (const auto& lane : result.lanes)
            if (lane.index == index)
                throw CommandLineError (argument + ": " + automation.name.toStdString() +
                                        " is automated twice");

        // The lane would overrule the setting from the first sample on, unseen.
        for (const auto& [setIndex, normalised] : result.values)
            if (setIndex == index)
                throw CommandLineError (argument + ": " + automation.name.toStdString() +
                                        " is both set (--set) and automated; the automation alone "
                                        "decides its value, so give one of them");

        result.lanes.push_back (std::move (reading.lane));
        result.delayGiven = result.delayGiven || index == YPlug_Kestrane::paramDelay;
    }
    return result;
}
} // namespace

PluginSession::PluginSession (const RenderOptions& options, double sampleRateHz, int numInputs, Role role)
    : bundle (options.bundle)
    , records (parameterRecords())
{
    juce::String error;
    hosted = ysmer::loadHostedPlugin (bundle, sampleRateHz, options.blockSize, numInputs, error,
                                      options.descriptionCache, [] { return stopping(); });

    if (stopping())
        throw ToolError ("interrupted; no output written");

    if (hosted.instance == nullptr)
        throw ToolError ("--plugin: " + error.toStdString());

    const bool probe = role == Role::noiseProbe;
    if (options.verbose && !probe)
        console::note (descriptionNote (options.descriptionCache));

    parameters = ysmer::pluginParameters (*hosted.instance);

    if (parameters.size() != YPlug_Kestrane::numParameters)
        throw ToolError ("--plugin " + path (bundle) + ": has " + std::to_string (parameters.size()) +
                         " parameters, not the 8 of this plug-in's version");

    for (int i = 0; i < parameters.size(); ++i)
        if (!parameters[i]->getName (128).equalsIgnoreCase (parameterNames[i]))
            throw ToolError ("--plugin " + path (bundle) + ": its parameter " + std::to_string (i + 1) +
                             " is \"" + parameters[i]->getName (128).toStdString() + "\", not \"" +
                             parameterNames[i] + "\" of this plug-in's version");

    auto reading = readSettings (records, options);
    notes = std::move (reading.notes);

    // A freshly made instance stands at its defaults: its texts are the default texts.
    for (auto* parameter : parameters)
        defaultTexts.add (parameter->getCurrentValueAsText());

    if (options.stateIn != juce::File())
        loadState (options.stateIn);

    if (options.preset.isNotEmpty())
        applyPreset (*hosted.instance, choosePreset (options.preset), records);

    for (const auto& [index, normalised] : reading.values)
        parameters[index]->setValue (normalised);

    for (auto& lane : reading.lanes)
    {
        if (probe)
        {
            // The tail's settings: the last value of every lane, held.
            parameters[lane.index]->setValue (
                lane.NormalisedAt (records.parameters[lane.index], std::numeric_limits<double>::max()));
            continue;
        }
        BoundLane bound;
        bound.parameter = parameters[lane.index];
        bound.record = &records.parameters[lane.index];
        bound.lane = std::move (lane);
        lanes.push_back (std::move (bound));
    }

    // The automation's values at the first sample are where the render starts.
    sendAutomation (0.0);

    if (const auto note = crossedCutsNote(); !note.empty())
        notes.push_back (note);

    if (reading.delayGiven && synced())
        notes.push_back ("delay is set, but sync is " +
                         shownText (YPlug_Kestrane::paramSync,
                                    parameters[YPlug_Kestrane::paramSync]->getCurrentValueAsText())
                             .toStdString() +
                         ", which sets the delay instead; the delay value counts with sync=Free");

    handOverToController();

    if (probe)
        return;

    for (const auto& note : notes)
        console::note (note);

    if (options.list)
        printParameters();

    if (options.stateOut != juce::File())
        saveState (options.stateOut);
}

juce::String PluginSession::describePlugin() const
{
    return hosted.description.name + " " + hosted.description.version + " (" + bundle.getFullPathName() + ")";
}

// Where the bundle's description came from, for --verbose.
std::string PluginSession::descriptionNote (const juce::File& cacheFolder) const
{
    using Source = ysmer::DescriptionSource;
    const auto cacheFile = path (ysmer::cachedDescriptionFile (cacheFolder, bundle.getFullPathName()));
    switch (hosted.descriptionSource)
    {
    case Source::cacheFile:
        return "the plug-in's description came from the cache, " + cacheFile;
    case Source::earlierLoad:
        return "the plug-in's description came from an earlier file of this run";
    case Source::scanned:
        break;
    }
    if (cacheFolder == juce::File())
        return "the plug-in's description was read from the bundle";
    return hosted.descriptionCached
               ? "the plug-in's description was read from the bundle and kept in the cache, " + cacheFile
               : "the plug-in's description was read from the bundle; the cache " + path (cacheFolder) +
                     " could not be written";
}

// The automation's values at a moment, sent to the plug-in where they changed; true when any
// did. Audio thread: no allocation (the host queues the values for the next block).
bool PluginSession::sendAutomation (double seconds)
{
    bool changed = false;
    for (auto& bound : lanes)
    {
        const float value = bound.lane.NormalisedAt (*bound.record, seconds);
        if (value != bound.sent)
        {
            bound.parameter->setValue (value);
            bound.sent = value;
            changed = true;
        }
    }
    return changed;
}

// Whether the automation moves anything at a moment. Audio thread: no allocation.
bool PluginSession::automationChangesAt (double seconds) const
{
    for (const auto& bound : lanes)
        if (bound.lane.NormalisedAt (*bound.record, seconds) != bound.sent)
            return true;
    return false;
}

// The samples a fresh instance needs before its smoothed delay comes to rest at the delay
// set: the plug-in's one-pole smoother stepped in single precision, as the plug-in steps it,
// from 0 until it is within a tenth of a sample of where it stops moving.
float PluginSession::delayTargetSamples (double sampleRateHz, double bpm) const
{
    const auto& delay = records.parameters[YPlug_Kestrane::paramDelay];
    const float delayMs =
        YMod_Parameter::Warp (delay.warpKind, parameters[YPlug_Kestrane::paramDelay]->getValue(),
                              delay.minValue, delay.maxValue, delay.warpExponent);
    const auto sync =
        YPlug_Kestrane::SyncIndexFromNormalised (parameters[YPlug_Kestrane::paramSync]->getValue());
    return YPlug_Kestrane::DelayTargetFor (sync, delayMs, (float) bpm, (float) sampleRateHz);
}

double PluginSession::lastAutomationSeconds() const
{
    double last = 0.0;
    for (const auto& bound : lanes)
        if (!bound.lane.points.empty())
            last = std::max (last, bound.lane.points.back().seconds);
    return last;
}

juce::int64 PluginSession::samplesToSettle (double sampleRateHz, double bpm) const
{
    const float target = delayTargetSamples (sampleRateHz, bpm);

    constexpr juce::int64 limit = 2000000;
    YMod_FirstOrder smoother;
    smoother.SetCoefs (YMod_FirstOrder::Smoother());
    std::vector<float> path;
    path.reserve (200000);
    float previous = -1.0f;
    for (juce::int64 n = 0; n < limit; ++n)
    {
        const float d = smoother.Step (target);
        path.push_back (d);
        if (d == previous)
            break;
        previous = d;
    }

    const float rest = path.back();
    juce::int64 n = 0;
    while (n < (juce::int64) path.size() && std::abs (path[(size_t) n] - rest) >= 0.1f)
        ++n;
    return n + 1;
}

// The low cut (a high-pass) at or above the high cut (a low-pass) leaves the wet signal close to
// silent: legal, and rendered as asked, but never what a user means without knowing it.
std::string PluginSession::crossedCutsNote() const
{
    const auto valueOf = [this] (int index)
    {
        const auto& record = records.parameters[index];
        return YMod_Parameter::Warp (record.warpKind, parameters[index]->getValue(), record.minValue,
                                     record.maxValue, record.warpExponent);
    };
    const float lowCutHz = valueOf (YPlug_Kestrane::paramLowCut);
    const float highCutHz = valueOf (YPlug_Kestrane::paramHighCut);
    if (lowCutHz < highCutHz)
        return {};
    return "lowCut " + juce::String (juce::roundToInt (lowCutHz)).toStdString() +
           " Hz lies at or above highCut " + juce::String (juce::roundToInt (highCutHz)).toStdString() +
           " Hz: the filters pass almost nothing, so the wet signal is close to silent (rendered as set)";
}

bool PluginSession::synced() const
{
    return YPlug_Kestrane::SyncIndexFromNormalised (parameters[YPlug_Kestrane::paramSync]->getValue()) >= 1;
}

// The framework's host queues parameter changes for the next audio block and passes them to
// the plug-in's controller only when asked for the state; asking makes the plug-in's texts
// (and a saved state) show the settings before anything is processed.
void PluginSession::handOverToController()
{
    juce::MemoryBlock scratch;
    hosted.instance->getStateInformation (scratch);
}

void PluginSession::loadState (const juce::File& file)
{
    const auto argument = "--state " + path (file);
    const auto data = readArgumentFile (file, argument);

    if (startsWith (data, "VST3", 4))
    {
        loadPresetData (*hosted.instance, data, argument);
        return;
    }

    // The framework host's own state block, as hosts built on it keep in their projects.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());

    if (xml == nullptr || !xml->hasTagName ("VST3PluginState"))
        throw ToolError (argument + ": not a state of this plug-in (expected a .vstpreset file)");

    hosted.instance->setStateInformation (data.getData(), (int) data.getSize());
}

void PluginSession::saveState (const juce::File& file)
{
    const auto saved = ysmer::vst3PresetOf (*hosted.instance);

    if (saved.isEmpty())
        throw ToolError ("--save-state " + path (file) + ": the plug-in gave no state");

    PendingFile pending (file, "--save-state");
    if (!pending.output().write (saved.getData(), saved.getSize()))
        throw ToolError ("--save-state " + path (file) + ": writing failed");
    pending.commit();
}

// Sync shows its normalised value times 23; the list names the note value instead.
juce::String PluginSession::shownText (int index, const juce::String& text) const
{
    if (index != YPlug_Kestrane::paramSync)
        return text;

    const int syncIndex = YPlug_Kestrane::SyncIndexFromNormalised (text.getFloatValue() / 23.0f);
    return syncItemTexts[std::clamp (syncIndex, 0, numSyncItems - 1)];
}

void PluginSession::printParameters() const
{
    std::cout << hosted.description.name << " " << hosted.description.version << " (" << path (bundle)
              << ")\n";
    std::cout << juce::String ("parameter").paddedRight (' ', 10)
              << juce::String ("range").paddedRight (' ', 24)
              << juce::String ("default").paddedRight (' ', 12) << "current\n";

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto range = juce::String (RangeText (records, i));
        if (i == YPlug_Kestrane::paramSync)
            range = "Free, 1/64 ... 4/4T";

        std::cout << parameters[i]->getName (128).paddedRight (' ', 10) << range.paddedRight (' ', 24)
                  << shownText (i, defaultTexts[i]).paddedRight (' ', 12)
                  << shownText (i, parameters[i]->getCurrentValueAsText()) << "\n";
    }

    std::cout << "sync values: " << RangeText (records, YPlug_Kestrane::paramSync) << "\n";
}

void checkSettings (const RenderOptions& options)
{
    if (options.preset.isNotEmpty())
        if (const auto choice = choosePreset (options.preset);
            choice.factory != nullptr &&
            juce::File::getCurrentWorkingDirectory().getChildFile (options.preset).existsAsFile())
            console::note ("--preset " + options.preset.toStdString() +
                           ": the factory preset; for the file of that name here, give ./" +
                           options.preset.toStdString());
    readSettings (parameterRecords(), options);
}

void prepareWithoutRendering (const RenderOptions& options)
{
    PluginSession session (options, 48000.0, 2);
}
} // namespace kestrane
