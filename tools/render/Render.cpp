#include "Render.h"

#include "Automation.h"
#include "DescriptionCache.h"
#include "HostedPlugin.h"
#include "RenderPipeline.h"
#include "SndfileInput.h"
#include "Spectrogram.h"
#include "TypedValue.h"

#include <juce_graphics/juce_graphics.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

namespace kestrane
{
std::atomic<int> stopSignal{ 0 };

namespace
{
// Output below this level for a whole second ends the tail early (-90 dBFS).
const float silenceLevel = std::pow (10.0f, -90.0f / 20.0f);

// Automation values change on this grid, counted from the file's first sample, whatever the
// block size: the render cuts its blocks there.
constexpr int automationGrid = 32;

// A tail cut at its limit while still audible ends with a fade this long.
constexpr double tailFadeSeconds = 0.05;

std::string path (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

juce::String dbText (float db)
{
    return (db > 0.0f ? "+" : "") + juce::String (db, 1);
}

juce::String secondsText (double seconds)
{
    return juce::String (seconds, 2) + " s";
}

bool stopping()
{
    return stopSignal.load() != 0;
}

// Runs f on the message thread and waits for it; exceptions travel back to the caller.
template <typename Function>
void onMessageThread (Function&& f)
{
    auto* messages = juce::MessageManager::getInstance();
    if (messages->isThisTheMessageThread())
    {
        f();
        return;
    }

    juce::WaitableEvent done;
    std::exception_ptr failure;
    juce::MessageManager::callAsync (
        [&]
        {
            try
            {
                f();
            }
            catch (...)
            {
                failure = std::current_exception();
            }
            done.signal();
        });
    done.wait();
    if (failure)
        std::rethrow_exception (failure);
}

//==============================================================================
// Progress of everything being rendered: a line on a terminal, nothing otherwise.
class Progress
{
public:
    void start (bool wanted, int numFiles, int numWorkers)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        enabled = wanted && isatty (STDERR_FILENO) == 1;
        files = numFiles;
        done = 0;
        fractions = std::vector<std::atomic<double>*> ((size_t) numWorkers, nullptr);
        started = juce::Time::getMillisecondCounterHiRes();
        lastDrawn = -1.0;
    }

    void fileDone()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++done;
    }

    void track (int worker, std::atomic<double>* fraction)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (worker >= 0 && worker < (int) fractions.size())
            fractions[(size_t) worker] = fraction;
    }

    // Called with the console's lock held.
    void draw (bool force)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (!enabled || quiet)
            return;

        const double elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        if (!force && elapsed - lastDrawn < 0.1)
            return;
        lastDrawn = elapsed;

        double sum = done;
        for (auto* fraction : fractions)
            if (fraction != nullptr)
                sum += fraction->load();
        const double whole = files > 0 ? std::clamp (sum / files, 0.0, 1.0) : 1.0;
        const int filled = (int) std::lround (whole * 30.0);

        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (30 - filled), '-')
                  << "] " << juce::String (juce::roundToInt (whole * 100.0)).paddedLeft (' ', 3) << " %";
        if (files > 1)
            std::cerr << "  " << done << " of " << files << " files";
        std::cerr << "  " << juce::String (elapsed, 1) << " s elapsed\x1b[K" << std::flush;
        drawn = true;
    }

    // Called with the console's lock held.
    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (drawn)
            std::cerr << "\r\x1b[K" << std::flush;
        drawn = false;
    }

    void stop()
    {
        clear();
        const std::lock_guard<std::mutex> lock (mutex);
        enabled = false;
        fractions.clear();
    }

    bool quiet = false;

private:
    std::mutex mutex;
    bool enabled = false;
    bool drawn = false;
    int files = 0;
    int done = 0;
    std::vector<std::atomic<double>*> fractions;
    double started = 0.0;
    double lastDrawn = -1.0;
};

Progress progressLine;
std::mutex consoleMutex;

void say (std::ostream& stream, const juce::String& text)
{
    const std::lock_guard<std::mutex> lock (consoleMutex);
    progressLine.clear();
    stream << text << "\n" << std::flush;
    progressLine.draw (true);
}

void redrawProgress()
{
    if (!consoleMutex.try_lock())
        return;
    progressLine.draw (false);
    consoleMutex.unlock();
}
} // namespace

namespace console
{
void setQuiet (bool quiet)
{
    progressLine.quiet = quiet;
}

void result (const juce::String& line)
{
    if (!progressLine.quiet)
        say (std::cout, line);
}

void note (const std::string& text)
{
    if (!progressLine.quiet)
        say (std::cerr, "kestrane-render: note: " + juce::String (text));
}

void warning (const std::string& text)
{
    say (std::cerr, "kestrane-render: warning: " + juce::String (text));
}

void error (const std::string& text)
{
    say (std::cerr, "kestrane-render: " + juce::String (text));
}
} // namespace console

namespace
{
//==============================================================================
// A file that appears under its name only when it is complete: everything is written to a
// hidden file beside the target, which replaces the target at commit(). Until then, an error, an
// interruption or a crash leaves the target as it was. A read-only target is replaced only when
// the user says so.
class PendingFile
{
public:
    PendingFile (const juce::File& target, const std::string& argumentName, bool forceReplace = false)
        : temporary (target, juce::TemporaryFile::useHiddenFile)
        , argument (argumentName)
        , force (forceReplace)
    {
        if (target.isDirectory())
            throw ToolError (argument + " " + path (target) + ": is a folder");

        if (!target.getParentDirectory().isDirectory())
            throw ToolError (argument + " " + path (target) + ": the folder " +
                             path (target.getParentDirectory()) + " does not exist");

        // By its permission bits, which hold for every user (root included).
        struct stat info;
        const bool readOnly =
            target.existsAsFile() &&
            (!target.hasWriteAccess() ||
             (::stat (target.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & 0222) == 0));
        if (readOnly && !force)
            throw ToolError (argument + " " + path (target) +
                             ": the file exists and is read-only; --force replaces it");

        stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

        if (stream->failedToOpen())
            throw ToolError (argument + " " + path (target) + ": cannot write here (" +
                             stream->getStatus().getErrorMessage().toStdString() + ")");
    }

    juce::FileOutputStream& output() { return *stream; }

    // Where the file is being written.
    const juce::File& file() const { return temporary.getFile(); }

    // Hands the stream to a writer that deletes it.
    juce::FileOutputStream* releaseStream() { return stream.release(); }

    void commit()
    {
        if (stream != nullptr)
        {
            stream->flush();
            const bool written = stream->getStatus().wasOk();
            stream.reset();
            if (!written)
                throw ToolError (argument + " " + path (temporary.getTargetFile()) +
                                 ": writing failed (disk full?)");
        }

        // A read-only target goes only with --force (checked at the start).
        if (force && temporary.getTargetFile().existsAsFile())
            temporary.getTargetFile().setReadOnly (false);

        if (!temporary.overwriteTargetFileWithTemporary())
            throw ToolError (argument + " " + path (temporary.getTargetFile()) + ": cannot replace the file");
    }

private:
    juce::TemporaryFile temporary; // declared first: the stream is closed before the file goes
    std::string argument;
    bool force;
    std::unique_ptr<juce::FileOutputStream> stream;
};

// The transport a DAW would report while playing the file from its start, so that synced
// delays follow --bpm. Counts how often the host asks: once for every block it hands on.
class OfflinePlayHead : public juce::AudioPlayHead
{
public:
    OfflinePlayHead (double bpmValue, double rateHz)
        : bpm (bpmValue)
        , sampleRateHz (rateHz)
    {
    }

    // Audio thread (the render loop plays its part here): no allocation, no lock.
    juce::Optional<PositionInfo> getPosition() const override
    {
        reads.fetch_add (1, std::memory_order_relaxed);
        PositionInfo info;
        const double seconds = (double) position / sampleRateHz;
        info.setBpm (bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{ 4, 4 });
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setPpqPosition (seconds * bpm / 60.0);
        info.setIsPlaying (true);
        return info;
    }

    void moveTo (juce::int64 samples) { position = samples; }
    void advance (int numSamples) { position += numSamples; }

    mutable std::atomic<juce::int64> reads{ 0 };

private:
    double bpm;
    double sampleRateHz;
    juce::int64 position = 0;
};

// Reaches the framework's VST3 preset support (.vstpreset) of a hosted instance.
struct PresetAccess : juce::ExtensionsVisitor
{
    const juce::MemoryBlock* toLoad = nullptr;
    juce::MemoryBlock saved;
    bool loaded = false;

    void visitVST3Client (const VST3Client& client) override
    {
        if (toLoad != nullptr)
            loaded = client.setPreset (*toLoad);
        else
            saved = client.getPreset();
    }
};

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

        result.lanes.push_back (std::move (reading.lane));
        result.delayGiven = result.delayGiven || index == YPlug_Kestrane::paramDelay;
    }
    return result;
}

// An automation lane bound to the hosted parameter it moves.
struct BoundLane
{
    AutomationLane lane;
    juce::AudioProcessorParameter* parameter = nullptr;
    const YMod_Parameter* record = nullptr;
    float sent = -1.0f;
};

// The plug-in as loaded for one render: state restored, settings and the automation's first
// values applied. Made and destroyed on the message thread.
class PluginSession
{
public:
    PluginSession (const RenderOptions& options, double sampleRateHz, int numInputs)
        : bundle (options.bundle)
    {
        juce::String error;
        hosted = ysmer::loadHostedPlugin (bundle, sampleRateHz, options.blockSize, numInputs, error,
                                          options.descriptionCache);

        if (hosted.instance == nullptr)
            throw ToolError ("--plugin: " + error.toStdString());

        if (options.verbose)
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

        records.SetDefaults();
        auto reading = readSettings (records, options);
        notes = std::move (reading.notes);

        // A freshly made instance stands at its defaults: its texts are the default texts.
        for (auto* parameter : parameters)
            defaultTexts.add (parameter->getCurrentValueAsText());

        if (options.stateIn != juce::File())
            loadState (options.stateIn);

        for (const auto& [index, normalised] : reading.values)
            parameters[index]->setValue (normalised);

        for (auto& lane : reading.lanes)
        {
            BoundLane bound;
            bound.parameter = parameters[lane.index];
            bound.record = &records.parameters[lane.index];
            bound.lane = std::move (lane);
            lanes.push_back (std::move (bound));
        }

        // The automation's values at the first sample are where the render starts.
        sendAutomation (0.0);

        if (reading.delayGiven && synced())
            notes.push_back ("delay is set, but sync is " +
                             shownText (YPlug_Kestrane::paramSync,
                                        parameters[YPlug_Kestrane::paramSync]->getCurrentValueAsText())
                                 .toStdString() +
                             ", which sets the delay instead; the delay value counts with sync=Free");

        handOverToController();

        for (const auto& note : notes)
            console::note (note);

        if (options.list)
            printParameters();

        if (options.stateOut != juce::File())
            saveState (options.stateOut);
    }

    juce::AudioPluginInstance& plugin() { return *hosted.instance; }

    juce::String describePlugin() const
    {
        return hosted.description.name + " " + hosted.description.version + " (" + bundle.getFullPathName() +
               ")";
    }

    bool automated() const { return !lanes.empty(); }

    // Where the bundle's description came from, for --verbose.
    std::string descriptionNote (const juce::File& cacheFolder) const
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
    bool sendAutomation (double seconds)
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
    bool automationChangesAt (double seconds) const
    {
        for (const auto& bound : lanes)
            if (bound.lane.NormalisedAt (*bound.record, seconds) != bound.sent)
                return true;
        return false;
    }

    // The samples a fresh instance needs before its smoothed delay comes to rest at the delay
    // set: the plug-in's one-pole smoother stepped in single precision, as the plug-in steps it,
    // from 0 until it is within a tenth of a sample of where it stops moving.
    juce::int64 samplesToSettle (double sampleRateHz, double bpm) const
    {
        const auto& delay = records.parameters[YPlug_Kestrane::paramDelay];
        const float delayMs =
            YMod_Parameter::Warp (delay.warpKind, parameters[YPlug_Kestrane::paramDelay]->getValue(),
                                  delay.minValue, delay.maxValue, delay.warpExponent);
        const auto sync =
            YPlug_Kestrane::SyncIndexFromNormalised (parameters[YPlug_Kestrane::paramSync]->getValue());
        const float target =
            YPlug_Kestrane::DelayTargetFor (sync, delayMs, (float) bpm, (float) sampleRateHz);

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

private:
    bool synced() const
    {
        return YPlug_Kestrane::SyncIndexFromNormalised (parameters[YPlug_Kestrane::paramSync]->getValue()) >=
               1;
    }

    // The framework's host queues parameter changes for the next audio block and passes them to
    // the plug-in's controller only when asked for the state; asking makes the plug-in's texts
    // (and a saved state) show the settings before anything is processed.
    void handOverToController()
    {
        juce::MemoryBlock scratch;
        hosted.instance->getStateInformation (scratch);
    }

    void loadState (const juce::File& file)
    {
        const auto argument = "--state " + path (file);
        juce::MemoryBlock data;

        if (!file.existsAsFile())
            throw ToolError (argument + ": file not found");

        if (!file.loadFileAsData (data))
            throw ToolError (argument + ": cannot read the file");

        if (startsWith (data, "VST3", 4))
        {
            PresetAccess access;
            access.toLoad = &data;
            hosted.instance->getExtensions (access);

            if (!access.loaded)
                throw ToolError (argument + ": a VST3 preset of another plug-in, or damaged");

            // A preset goes straight to the plug-in; a state round trip through the framework's
            // host brings the host's own copy of the parameter values up to date as well.
            juce::MemoryBlock state;
            hosted.instance->getStateInformation (state);
            hosted.instance->setStateInformation (state.getData(), (int) state.getSize());
            return;
        }

        // The framework host's own state block, as hosts built on it keep in their projects.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());

        if (xml == nullptr || !xml->hasTagName ("VST3PluginState"))
            throw ToolError (argument + ": not a state of this plug-in (expected a .vstpreset file)");

        hosted.instance->setStateInformation (data.getData(), (int) data.getSize());
    }

    void saveState (const juce::File& file)
    {
        PresetAccess access;
        hosted.instance->getExtensions (access);

        if (access.saved.isEmpty())
            throw ToolError ("--save-state " + path (file) + ": the plug-in gave no state");

        PendingFile pending (file, "--save-state");
        if (!pending.output().write (access.saved.getData(), access.saved.getSize()))
            throw ToolError ("--save-state " + path (file) + ": writing failed");
        pending.commit();
    }

    // Sync shows its normalised value times 23; the list names the note value instead.
    juce::String shownText (int index, const juce::String& text) const
    {
        if (index != YPlug_Kestrane::paramSync)
            return text;

        const int syncIndex = YPlug_Kestrane::SyncIndexFromNormalised (text.getFloatValue() / 23.0f);
        return syncItemTexts[std::clamp (syncIndex, 0, numSyncItems - 1)];
    }

    void printParameters() const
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

    juce::File bundle;
    ysmer::HostedPlugin hosted;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    YPlug_Kestrane records; // ranges and warps, the same records the plug-in is built from
    juce::StringArray defaultTexts;
    std::vector<std::string> notes;
    std::vector<BoundLane> lanes;
};

// A session made and destroyed on the message thread, used on the render thread in between.
struct SessionOnMessageThread
{
    SessionOnMessageThread (const RenderOptions& options, double sampleRateHz, int numInputs)
    {
        onMessageThread ([&]
                         { session = std::make_unique<PluginSession> (options, sampleRateHz, numInputs); });
    }

    ~SessionOnMessageThread()
    {
        onMessageThread ([&] { session.reset(); });
    }

    PluginSession& operator*() { return *session; }
    PluginSession* operator->() { return session.get(); }

    std::unique_ptr<PluginSession> session;
};

//==============================================================================
// The output's format, from its name.
std::unique_ptr<juce::AudioFormat> outputFormatFor (const juce::File& file)
{
    if (file.hasFileExtension (".wav"))
        return std::make_unique<juce::WavAudioFormat>();
    if (file.hasFileExtension (".aif;.aiff"))
        return std::make_unique<juce::AiffAudioFormat>();
    if (file.hasFileExtension (".flac"))
        return std::make_unique<juce::FlacAudioFormat>();
    return nullptr;
}

int bitsFor (SampleFormat format)
{
    switch (format)
    {
    case SampleFormat::int16:
        return 16;
    case SampleFormat::int24:
        return 24;
    case SampleFormat::float32:
        return 32;
    }
    return 24;
}

const char* formatText (SampleFormat format)
{
    switch (format)
    {
    case SampleFormat::int16:
        return "16-bit";
    case SampleFormat::int24:
        return "24-bit";
    case SampleFormat::float32:
        return "32-bit float";
    }
    return "";
}

// Checks the output's name and that its format holds the sample format; returns the format.
std::unique_ptr<juce::AudioFormat> checkOutput (const juce::File& file, const juce::File& input,
                                                SampleFormat sampleFormat, const std::string& argument)
{
    auto format = outputFormatFor (file);
    if (format == nullptr)
        throw ToolError (argument + " " + path (file) +
                         ": the tool writes WAV, AIFF or FLAC files (name it .wav, .aiff or .flac)");

    if (file == input)
        throw ToolError (argument + " " + path (file) + ": is the input file");

    const auto depths = format->getPossibleBitDepths();
    if (!depths.contains (bitsFor (sampleFormat)))
        throw ToolError (argument + " " + path (file) + ": " + format->getFormatName().toStdString() +
                         " holds no " + formatText (sampleFormat) + " samples (--format 16 or 24" +
                         (sampleFormat == SampleFormat::float32 ? "; 32-bit float needs a .wav file)" : ")"));
    return format;
}

std::unique_ptr<juce::AudioFormatWriter> makeWriter (juce::AudioFormat& format, PendingFile& file,
                                                     double rateHz, int channels, SampleFormat sampleFormat,
                                                     const juce::File& target, const std::string& argument)
{
    // FLAC at its default compression; the other formats ignore the quality.
    const int quality = format.getQualityOptions().isEmpty() ? 0 : 5;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        &file.output(), rateHz, (unsigned int) channels, bitsFor (sampleFormat), {}, quality));

    if (writer == nullptr)
        throw ToolError (argument + " " + path (target) + ": cannot write a " +
                         format.getFormatName().toStdString() + " file at " +
                         std::to_string (juce::roundToInt (rateHz)) + " Hz");
    file.releaseStream(); // the writer owns it now
    return writer;
}

// The framework writes float WAV data with a bare 16-byte format chunk, which readers take but
// sox warns about: data other than integer PCM has a format chunk with its extension size and a
// fact chunk with the sample count. Both fit into the padding chunk the framework writes before
// them (kept there so that a header can grow to RF64 in place), so the header is completed in
// place once the writer has closed the file: the data does not move.
void completeFloatWavHeader (const juce::File& file, const std::string& argument)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR);
    if (fd < 0)
        throw ToolError (argument + ": cannot reopen " + path (file) + " to complete its header");

    unsigned char header[104];
    const bool read = ::pread (fd, header, sizeof (header), 0) == (ssize_t) sizeof (header);
    auto u16 = [&] (int at) { return (unsigned) (header[at] | header[at + 1] << 8); };
    auto u32 = [&] (int at) { return (unsigned) u16 (at) | (unsigned) u16 (at + 2) << 16; };
    auto put32 = [] (unsigned char* at, unsigned value)
    {
        for (int i = 0; i < 4; ++i)
            at[i] = (unsigned char) (value >> (8 * i));
    };

    // Only the layout the framework writes for a RIFF file below 4 GiB: JUNK(52), fmt(16), data.
    const bool expected = read && std::memcmp (header, "RIFF", 4) == 0 &&
                          std::memcmp (header + 12, "JUNK", 4) == 0 && u32 (16) == 52 &&
                          std::memcmp (header + 72, "fmt ", 4) == 0 && u32 (76) == 16 && u16 (80) == 3 &&
                          std::memcmp (header + 96, "data", 4) == 0;
    if (!expected)
    {
        ::close (fd);
        return;
    }

    const unsigned bytesPerFrame = u16 (92);
    unsigned char patch[84] = {};
    std::memcpy (patch, "JUNK", 4);
    put32 (patch + 4, 38);
    std::memcpy (patch + 46, "fmt ", 4);
    put32 (patch + 50, 18);
    std::memcpy (patch + 54, header + 80, 16); // format, channels, rate, bytes per second, alignment, bits
    // patch[70..71]: the extension's size, 0
    std::memcpy (patch + 72, "fact", 4);
    put32 (patch + 76, 4);
    put32 (patch + 80, bytesPerFrame > 0 ? u32 (100) / bytesPerFrame : 0);

    const bool written = ::pwrite (fd, patch, sizeof (patch), 12) == (ssize_t) sizeof (patch);
    if (::close (fd) != 0 || !written)
        throw ToolError (argument + " " + path (file) + ": writing failed (disk full?)");
}

void checkInput (const juce::File& input)
{
    if (input.isDirectory())
        throw ToolError ("input " + path (input) + ": is a folder");

    if (!input.existsAsFile())
        throw ToolError ("input " + path (input) + ": file not found");

    if (!input.hasReadAccess())
        throw ToolError ("input " + path (input) + ": cannot open the file (permission denied)");
}

void checkPictureName (const juce::File& file, const juce::File& input)
{
    if (!file.hasFileExtension (".png"))
        throw ToolError ("--spectrogram " + path (file) + ": the tool writes PNG files (name it .png)");

    if (file == input)
        throw ToolError ("--spectrogram " + path (file) + ": is the input file");
}

struct OpenedInput
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 length = 0;      // the samples really there
    bool lengthAnnounced = true; // the header says how long the file is
    std::string decoderError;    // why decoding stopped before the end, if the decoder says
};

// Opens the input by its content, whatever its name, and finds a file whose header promises
// more samples than it holds: WAV and AIFF by the data the header's size points to, every other
// format by decoding it once (libsndfile).
OpenedInput openInput (const juce::File& input)
{
    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    OpenedInput opened;
    opened.reader.reset (formats.createReaderFor (std::make_unique<juce::FileInputStream> (input)));

    if (opened.reader == nullptr)
    {
        auto other = openWithSndfile (input);
        // A stream cut inside an Ogg page or a FLAC frame can stop libsndfile at the start.
        if (other.reader == nullptr && other.recognised)
            throw ToolError ("input " + path (input) + ": damaged or cut short: it cannot be opened (" +
                             other.decoderError + ")");
        if (other.reader == nullptr)
            throw ToolError ("input " + path (input) +
                             ": not a readable audio file (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and "
                             "others libsndfile reads), or damaged");
        if (other.decodedLength == 0)
            throw ToolError ("input " + path (input) + ": damaged or cut short: nothing in it decodes" +
                             (other.decoderError.empty() ? "" : " (" + other.decoderError + ")"));

        opened.reader = std::move (other.reader);
        opened.length = other.decodedLength;
        opened.lengthAnnounced = other.lengthAnnounced;
        opened.decoderError = other.decoderError;
        return opened;
    }

    opened.length = opened.reader->lengthInSamples;

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (format->getFormatName() != opened.reader->getFormatName())
            continue;

        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (
            format->createMemoryMappedReader (new juce::FileInputStream (input)));
        if (mapped != nullptr && mapped->lengthInSamples == opened.length)
        {
            // The mapping is cut at the file's end: what it covers is what is there.
            opened.length = mapped->mapEntireFile() ? mapped->getMappedSection().getEnd() : 0;
        }
    }

    return opened;
}

// A file that holds less than it says, or whose decoder gave up before its end.
void warnIfCutShort (const juce::File& input, const OpenedInput& opened)
{
    const double rateHz = opened.reader->sampleRate;
    const auto held = secondsText ((double) opened.length / rateHz).toStdString();
    const auto why =
        opened.decoderError.empty() ? std::string() : " (the decoder: " + opened.decoderError + ")";

    if (opened.length < opened.reader->lengthInSamples)
        console::warning ("input " + path (input) + ": truncated: its header announces " +
                          secondsText ((double) opened.reader->lengthInSamples / rateHz).toStdString() +
                          ", the file holds " + held + why + "; rendering what is there");
    else if (!opened.lengthAnnounced)
        console::warning ("input " + path (input) + ": truncated: the stream stops without its end, after " +
                          held + why + "; rendering what is there");
    else if (!opened.decoderError.empty())
        console::warning ("input " + path (input) + ": damaged: decoding stopped after " + held + why +
                          "; rendering what is there");
}

juce::String defaultCaption (const juce::File& input, const juce::File& output, const RenderOptions& options)
{
    juce::StringArray parts;
    for (const auto& setting : options.settings)
        parts.add (setting.name + "=" + setting.value);
    for (const auto& automation : options.automation)
        parts.add (automation.name + "=" + automation.value);
    if (options.bpm != 120.0)
        parts.add (juce::String (options.bpm) + " BPM");

    return input.getFileName() + " -> " + output.getFileName() +
           (parts.isEmpty() ? juce::String ("  (defaults)") : "   " + parts.joinIntoString ("  "));
}

// The last samples of the output, held back until it is known whether the tail ends at its
// limit and fades out there.
class HeldOutput
{
public:
    HeldOutput (int holdSamples, int blockSize)
        : hold (holdSamples)
        , buffer (2, holdSamples + blockSize)
    {
    }

    // Appends a block and passes on all but the last `hold` samples. No allocation.
    template <typename Sink>
    void push (const juce::AudioBuffer<float>& block, int numSamples, Sink&& sink)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, count, block, ch, 0, numSamples);
        count += numSamples;

        const int out = count - hold;
        if (out > 0)
        {
            sink (buffer, out);
            if (hold > 0)
                for (int ch = 0; ch < 2; ++ch)
                    std::memmove (buffer.getWritePointer (ch), buffer.getReadPointer (ch, out),
                                  sizeof (float) * (size_t) hold);
            count = hold;
        }
    }

    // Fades the held samples to silence (a raised cosine) and passes them on.
    template <typename Sink>
    void finish (bool fade, Sink&& sink)
    {
        if (fade)
            for (int ch = 0; ch < 2; ++ch)
            {
                float* x = buffer.getWritePointer (ch);
                for (int i = 0; i < count; ++i)
                    x[i] *=
                        (float) (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (i + 1) / count));
            }
        if (count > 0)
            sink (buffer, count);
        count = 0;
    }

    int held() const { return count; }

private:
    int hold;
    juce::AudioBuffer<float> buffer;
    int count = 0;
};
} // namespace

//==============================================================================
double RenderSummary::realTimeFactor() const
{
    return wallSeconds > 0.0 ? (inputSeconds + tailSeconds) / wallSeconds : 0.0;
}

juce::String RenderSummary::describe (const juce::File& input, const juce::File& output,
                                      SampleFormat format) const
{
    auto text = input.getFileName() + " -> " + output.getFileName() + ": " + juce::String (inputSeconds, 2) +
                " s " + (inputChannels == 1 ? "mono" : "stereo") + " at " +
                juce::String (juce::roundToInt (sampleRateHz)) + " Hz";

    if (tailSeconds > 0.0 || tailStoppedEarly)
        text << " + " << juce::String (tailSeconds, 2) << " s tail"
             << (tailStoppedEarly ? " (ended on silence)"
                 : tailFaded      ? " (faded out at the limit)"
                                  : "");
    else if (tailFaded)
        text << " (echoes faded out at its end)";

    auto container = juce::String ("WAV");
    if (output.hasFileExtension (".aif;.aiff"))
        container = "AIFF";
    else if (output.hasFileExtension (".flac"))
        container = "FLAC";

    text << ", " << formatText (format) << " stereo " << container << ", peak " << dbText (peakDb)
         << " dBFS, rendered in " << juce::String (wallSeconds, 3) << " s ("
         << juce::String (juce::roundToInt (realTimeFactor())) << "x real time) by " << plugin;
    return text;
}

juce::File defaultBundle()
{
#ifdef KESTRANE_BUILD_TREE_BUNDLE
    return ysmer::defaultBundle (KESTRANE_BUILD_TREE_BUNDLE);
#else
    return ysmer::defaultBundle ({});
#endif
}

juce::File descriptionCacheFolder()
{
    // A relative XDG_CACHE_HOME is to be ignored, as if it were not set.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    const auto base =
        juce::File::isAbsolutePath (xdg)
            ? juce::File (xdg)
            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    return base.getChildFile ("kestrane-render");
}

std::string olderInstallWarning (const juce::File& bundle)
{
#ifdef KESTRANE_BUILD_TREE_BUNDLE
    const juce::File built (KESTRANE_BUILD_TREE_BUNDLE);
    if (bundle != ysmer::installedBundle() || !built.exists() || built == bundle)
        return {};

    // The newest file of each bundle: its library, or whatever was copied last.
    auto newest = [] (const juce::File& folder)
    {
        juce::Time latest;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
            latest = std::max (latest, file.getLastModificationTime());
        return latest;
    };

    const auto installedTime = newest (bundle);
    const auto builtTime = newest (built);
    if (installedTime < builtTime)
        return path (bundle) + " (built " + installedTime.toString (true, true, false).toStdString() +
               ") is older than the build in " + path (built) + " (" +
               builtTime.toString (true, true, false).toStdString() +
               "); install it (target YsmerKestraneInstallVst3) or pass --plugin";
#else
    juce::ignoreUnused (bundle);
#endif
    return {};
}

void writeAudioFile (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRateHz,
                     SampleFormat format, const std::string& argument)
{
    auto container = checkOutput (target, {}, format, argument);
    PendingFile file (target, argument);
    auto writer =
        makeWriter (*container, file, sampleRateHz, audio.getNumChannels(), format, target, argument);

    if (!writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        throw ToolError (argument + " " + path (target) + ": writing failed (disk full?)");

    writer.reset();
    if (format == SampleFormat::float32)
        completeFloatWavHeader (file.file(), argument);
    file.commit();
}

void checkSettings (const RenderOptions& options)
{
    YPlug_Kestrane records;
    records.SetDefaults();
    readSettings (records, options);
}

void prepareOutputFolder (const juce::File& folder, const std::string& argument)
{
    if (folder.isDirectory())
        return;

    if (folder.exists())
        throw CommandLineError (argument + " " + path (folder) + ": is a file, not a folder");

    if (!folder.getParentDirectory().isDirectory())
        throw CommandLineError (argument + " " + path (folder) + ": its folder " +
                                path (folder.getParentDirectory()) +
                                " does not exist (only the last folder of the path is created)");

    // Not createDirectory(), which would also make every missing folder above it.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) != 0 && !folder.isDirectory())
        throw CommandLineError (argument + " " + path (folder) + ": cannot create the folder (" +
                                std::strerror (errno) + ")");

    console::note ("created the folder " + path (folder));
}

void prepareWithoutRendering (const RenderOptions& options)
{
    PluginSession session (options, 48000.0, 2);
}

RenderSummary renderFile (const juce::File& input, const juce::File& output, const RenderOptions& options,
                          std::atomic<double>* progress)
{
    checkInput (input);
    auto container = checkOutput (output, input, options.format, "output");
    if (options.spectrogram != juce::File())
        checkPictureName (options.spectrogram, input);

    auto opened = openInput (input);
    auto& reader = opened.reader;

    const int numInputs = (int) reader->numChannels;
    const double sampleRateHz = reader->sampleRate;

    if (numInputs < 1 || numInputs > 2)
        throw ToolError ("input " + path (input) + ": has " + std::to_string (numInputs) +
                         " channels; the plug-in takes mono or stereo");

    if (!std::isfinite (sampleRateHz) || sampleRateHz < 1000.0 || sampleRateHz > 768000.0)
        throw ToolError ("input " + path (input) + ": unusable sample rate " + std::to_string (sampleRateHz));

    const juce::int64 inputLength = opened.length;
    warnIfCutShort (input, opened);

    std::optional<SpectrumHistory> inputSpectrum, leftSpectrum, rightSpectrum;
    if (options.spectrogram != juce::File())
    {
        inputSpectrum.emplace (sampleRateHz);
        leftSpectrum.emplace (sampleRateHz);
        rightSpectrum.emplace (sampleRateHz);
    }

    // The input is read ahead from here on, while the plug-in loads and then while it runs.
    std::optional<pipeline::InputAhead> inputAhead;
    inputAhead.emplace (*reader, inputLength, inputSpectrum ? &*inputSpectrum : nullptr);

    SessionOnMessageThread session (options, sampleRateHz, numInputs);
    auto& plugin = session->plugin();

    OfflinePlayHead playHead (options.bpm, sampleRateHz);
    plugin.setPlayHead (&playHead);

    PendingFile audioFile (output, "output", options.force);
    std::optional<PendingFile> pngFile;
    if (options.spectrogram != juce::File())
        pngFile.emplace (options.spectrogram, "--spectrogram", options.force);

    auto writer = makeWriter (*container, audioFile, sampleRateHz, 2, options.format, output, "output");

    const int blockSize = options.blockSize;
    const juce::int64 tailLength = (juce::int64) std::llround (options.tailSeconds * sampleRateHz);
    const juce::int64 totalLength = inputLength + tailLength;
    const juce::int64 silenceToStop = (juce::int64) std::llround (sampleRateHz);
    // Without a tail the render still goes on for up to a second after the input, unwritten, to
    // hear whether echoes sound where the file ends; then its last 50 ms fade out.
    const bool lookAhead = tailLength == 0;
    const juce::int64 renderLength = lookAhead ? inputLength + silenceToStop : totalLength;
    const int fadeLength = (int) std::min<juce::int64> (lookAhead ? inputLength : tailLength,
                                                        std::llround (tailFadeSeconds * sampleRateHz));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::AudioBuffer<float> fileBlock (numInputs, blockSize);
    std::vector<float> inputMix ((size_t) blockSize);
    juce::MidiBuffer midi;
    HeldOutput held (fadeLength, blockSize);

    RenderSummary summary;
    summary.sampleRateHz = sampleRateHz;
    summary.inputChannels = numInputs;
    summary.inputSeconds = (double) inputLength / sampleRateHz;
    summary.plugin = session->describePlugin();

    const auto started = juce::Time::getMillisecondCounterHiRes();

    // A fresh instance's smoothed delay glides up from 0 samples: a DAW hears that once, when the
    // plug-in is inserted. Here it happens before the file, on silence, and reset() then clears
    // the delay memory and the filters and keeps the smoothed delay.
    const juce::int64 settleLength = session->samplesToSettle (sampleRateHz, options.bpm);
    playHead.moveTo (-settleLength);
    for (juce::int64 done = 0; done < settleLength;)
    {
        if (stopping())
            throw ToolError ("interrupted; no output written");
        const int n = (int) std::min<juce::int64> (blockSize, settleLength - done);
        buffer.clear();
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        plugin.processBlock (block, midi);
        playHead.advance (n);
        done += n;
    }
    plugin.reset();
    playHead.moveTo (0);
    playHead.reads.store (0);

    // The output is written behind the render (declared after the writer: its threads end first).
    pipeline::OutputBehind outputBehind (*writer, audioFile.file(), leftSpectrum ? &*leftSpectrum : nullptr,
                                         rightSpectrum ? &*rightSpectrum : nullptr);

    auto writingFailed = [&]
    {
        outputBehind.finish(); // rethrows what stopped a thread, if anything did
        return ToolError ("output " + path (output) + ": writing failed (disk full?)");
    };

    auto writeOut = [&] (const juce::AudioBuffer<float>& audio, int numSamples)
    {
        if (!outputBehind.append (audio, numSamples))
            throw writingFailed();
    };

    float peak = 0.0f;
    juce::int64 quietRun = 0;
    juce::int64 position = 0; // rendered
    juce::int64 writtenLength = 0;
    bool soundsPastTheInput = false;
    juce::int64 nonFinite = 0;
    juce::int64 blocks = 0, fullBlocks = 0;
    juce::int64 spectrumFrom = 0; // reading here itself: where the input spectrum goes on
    const bool automated = session->automated();

    while (position < renderLength)
    {
        if (stopping())
            throw ToolError ("interrupted; no output written");

        if (outputBehind.failed())
            throw writingFailed();

        juce::int64 end = std::min<juce::int64> (position + blockSize, renderLength);

        if (automated)
        {
            // New values at the grid point this block starts on, and the block ends where the
            // next grid point brings any.
            if (position % automationGrid == 0)
                session->sendAutomation ((double) position / sampleRateHz);

            for (juce::int64 g = position / automationGrid + 1; g * automationGrid < end; ++g)
                if (session->automationChangesAt ((double) (g * automationGrid) / sampleRateHz))
                {
                    end = g * automationGrid;
                    break;
                }
        }

        const int n = (int) (end - position);
        const int fromFile = (int) std::clamp<juce::int64> (inputLength - position, 0, n);

        buffer.clear();
        if (fromFile > 0 && inputAhead && !inputAhead->copyTo (buffer, position, fromFile, nonFinite))
        {
            // The file could not be read ahead here: from this block on it is read block by
            // block, which says where it fails.
            spectrumFrom = inputAhead->analysed();
            inputAhead.reset();
        }

        if (fromFile > 0 && !inputAhead)
        {
            if (!reader->read (&fileBlock, 0, fromFile, position, true, true))
                throw ToolError ("input " + path (input) + ": reading failed at " +
                                 juce::String ((double) position / sampleRateHz, 2).toStdString() + " s");

            for (int ch = 0; ch < numInputs; ++ch)
            {
                pipeline::silenceNonFinite (fileBlock.getWritePointer (ch), fromFile,
                                            [&nonFinite] (int) { ++nonFinite; });
                buffer.copyFrom (ch, 0, fileBlock, ch, 0, fromFile);
            }

            const int skip = (int) std::clamp<juce::int64> (spectrumFrom - position, 0, fromFile);
            if (inputSpectrum && skip < fromFile)
            {
                pipeline::mixForSpectrum (buffer, numInputs, skip, fromFile, inputMix.data());
                inputSpectrum->push (inputMix.data() + skip, fromFile - skip);
            }
        }

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        plugin.processBlock (block, midi);
        playHead.advance (n);
        ++blocks;
        fullBlocks += n == blockSize ? 1 : 0;

        // With a tail, the file ends one second after the last sample at or above -90 dBFS (or
        // where the input ends, if later): the quiet second itself is kept. Found run by run of
        // quiet samples: the render stops at the first sample that ends a quiet second, at or
        // after the input's last sample.
        int keep = n;
        const float* outL = block.getReadPointer (0);
        const float* outR = block.getReadPointer (1);
        if (lookAhead)
        {
            keep = (int) std::clamp<juce::int64> (inputLength - position, 0, n);
            soundsPastTheInput = pipeline::firstNotQuiet (outL, outR, keep, n, silenceLevel) < n;
        }
        else
        {
            const juce::int64 firstEnd = std::max<juce::int64> (0, inputLength - 1 - position);
            for (int i = 0; i < n;)
            {
                const int loud = pipeline::firstNotQuiet (outL, outR, i, n, silenceLevel);

                // Samples i ... loud - 1 are quiet; sample k of them ends a run of
                // quietRun + (k - i + 1).
                const juce::int64 k =
                    std::max<juce::int64> ({ i, firstEnd, silenceToStop - quietRun + i - 1 });
                if (k < loud)
                {
                    quietRun += k - i + 1;
                    keep = (int) k + 1;
                    summary.tailStoppedEarly = position + keep < totalLength;
                    break;
                }

                quietRun += loud - i;
                if (loud < n)
                    quietRun = 0;
                i = loud + 1;
            }
        }
        peak = pipeline::peakLevel (outL, outR, keep, peak);

        held.push (block, keep, writeOut);
        position += lookAhead ? n : keep;
        writtenLength += keep;

        if (progress != nullptr)
            progress->store ((double) position / (double) std::max<juce::int64> (1, renderLength));
        redrawProgress();

        if (summary.tailStoppedEarly || soundsPastTheInput)
            break;
    }

    // Cut at the limit while still audible: a short fade instead of a click.
    summary.tailFaded = lookAhead ? soundsPastTheInput && fadeLength > 0
                                  : !summary.tailStoppedEarly && quietRun < silenceToStop;
    held.finish (summary.tailFaded, writeOut);
    if (!outputBehind.finish())
        throw writingFailed();
    if (inputAhead)
        inputAhead->finish(); // the input spectrum is complete

    writer.reset(); // completes the header and closes the file
    if (options.format == SampleFormat::float32)
        completeFloatWavHeader (audioFile.file(), "output");
    summary.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    summary.tailSeconds = (double) (writtenLength - inputLength) / sampleRateHz;
    summary.peakDb = 20.0f * std::log10 (std::max (peak, 1.0e-10f));

    if (pngFile)
    {
        inputSpectrum->finish();
        leftSpectrum->finish();
        rightSpectrum->finish();

        const SpectrogramPanel panels[SpectrogramLayout::numPanels] = {
            { numInputs == 1 ? "Input (mono)" : "Input (left + right) / 2", &*inputSpectrum },
            { "Output left", &*leftSpectrum },
            { "Output right", &*rightSpectrum },
        };

        const auto caption =
            options.caption.isNotEmpty() ? options.caption : defaultCaption (input, output, options);
        bool written = false;
        onMessageThread (
            [&]
            {
                const auto picture = drawSpectrogram (panels, (double) writtenLength / sampleRateHz, caption);
                juce::PNGImageFormat png;
                written = png.writeImageToStream (picture, pngFile->output());
            });
        if (!written)
            throw ToolError ("--spectrogram " + path (options.spectrogram) + ": writing the picture failed");
    }

    audioFile.commit();
    if (pngFile)
        pngFile->commit();

    if (options.verbose)
        console::note ("settled the delay on " + std::to_string (settleLength) + " samples of silence; " +
                       std::to_string (blocks) + " blocks to the plug-in, " + std::to_string (fullBlocks) +
                       " of them of " + std::to_string (blockSize) +
                       " samples; the host read the transport " + std::to_string (playHead.reads.load()) +
                       " times");

    if (nonFinite > 0)
        console::warning ("input " + path (input) + ": " + std::to_string (nonFinite) +
                          " samples are not numbers (NaN or infinite); rendered as silence");

    if (summary.tailFaded && lookAhead)
        console::note ("the echoes still sound where the input ends (--tail 0 keeps its length); its last " +
                       std::to_string (juce::roundToInt (1000.0 * fadeLength / sampleRateHz)) +
                       " ms fade out");
    else if (summary.tailFaded)
        console::note ("the tail reached its limit of " + juce::String (options.tailSeconds).toStdString() +
                       " s still above -90 dBFS; its last " +
                       std::to_string (juce::roundToInt (1000.0 * fadeLength / sampleRateHz)) +
                       " ms fade out (a longer --tail lets it decay)");

    if (options.format != SampleFormat::float32 && peak > 1.0f)
        console::note ("the output peaks at " + dbText (summary.peakDb).toStdString() +
                       " dBFS and clips in " + formatText (options.format) +
                       "; --format float keeps the peaks (.wav)");

    return summary;
}

int renderJobs (const std::vector<RenderJob>& jobs, const RenderOptions& options, int workers)
{
    workers = std::clamp (workers, 1, std::max (1, (int) jobs.size()));
    progressLine.start (options.progressOnTerminal, (int) jobs.size(), workers);

    std::atomic<size_t> next{ 0 };
    std::atomic<int> failures{ 0 };
    std::atomic<int> running{ workers };
    std::vector<std::thread> threads;

    auto work = [&] (int worker)
    {
        std::atomic<double> fraction{ 0.0 };
        progressLine.track (worker, &fraction);

        for (size_t i = next++; i < jobs.size(); i = next++)
        {
            const auto& job = jobs[i];
            fraction.store (0.0);
            try
            {
                if (stopping())
                    throw ToolError ("interrupted; no output written");
                const auto summary = renderFile (job.input, job.output, options, &fraction);
                console::result (summary.describe (job.input, job.output, options.format));
            }
            catch (const std::exception& error)
            {
                console::error (jobs.size() > 1 && !juce::String (error.what()).contains (path (job.input))
                                    ? path (job.input) + ": " + error.what()
                                    : std::string (error.what()));
                ++failures;
            }
            fraction.store (0.0);
            progressLine.fileDone();
        }

        progressLine.track (worker, nullptr);
        if (--running == 0)
            juce::MessageManager::getInstance()->stopDispatchLoop();
    };

    for (int w = 0; w < workers; ++w)
        threads.emplace_back (work, w);

    // The message thread serves the instances (made, set up and destroyed here) until the last
    // worker is done.
    juce::MessageManager::getInstance()->runDispatchLoop();

    for (auto& thread : threads)
        thread.join();

    progressLine.stop();
    return failures.load() > 0 ? 1 : 0;
}
} // namespace kestrane
