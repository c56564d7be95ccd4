#include "Render.h"

#include "HostedPlugin.h"
#include "Spectrogram.h"
#include "TypedValue.h"

#include <juce_graphics/juce_graphics.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>

namespace kestrane
{
std::atomic<bool> stopRequested{ false };

namespace
{
// Output below this level for a whole second ends the tail early (-90 dBFS).
const float silenceLevel = std::pow (10.0f, -90.0f / 20.0f);

std::string path (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

juce::String dbText (float db)
{
    return (db > 0.0f ? "+" : "") + juce::String (db, 1);
}

// A file that appears under its name only when it is complete: everything is written to a
// hidden file beside the target, which replaces the target at commit(). Until then, an error, an
// interruption or a crash leaves the target as it was.
class PendingFile
{
public:
    PendingFile (const juce::File& target, const std::string& argumentName)
        : temporary (target, juce::TemporaryFile::useHiddenFile)
        , argument (argumentName)
    {
        if (target.isDirectory())
            throw ToolError (argument + " " + path (target) + ": is a folder");

        if (!target.getParentDirectory().isDirectory())
            throw ToolError (argument + " " + path (target) + ": the folder " +
                             path (target.getParentDirectory()) + " does not exist");

        stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

        if (stream->failedToOpen())
            throw ToolError (argument + " " + path (target) + ": cannot write here (" +
                             stream->getStatus().getErrorMessage().toStdString() + ")");
    }

    juce::FileOutputStream& output() { return *stream; }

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

        if (!temporary.overwriteTargetFileWithTemporary())
            throw ToolError (argument + " " + path (temporary.getTargetFile()) + ": cannot replace the file");
    }

private:
    juce::TemporaryFile temporary; // declared first: the stream is closed before the file goes
    std::string argument;
    std::unique_ptr<juce::FileOutputStream> stream;
};

// The transport a DAW would report while playing the file from its start, so that synced
// delays follow --bpm.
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

    void advance (int numSamples) { position += numSamples; }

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

// The plug-in as loaded for one render: state restored, settings applied.
class PluginSession
{
public:
    PluginSession (const RenderOptions& options, double sampleRateHz, int numInputs)
        : bundle (options.bundle)
    {
        juce::String error;
        hosted = ysmer::loadHostedPlugin (bundle, sampleRateHz, options.blockSize, numInputs, error);

        if (hosted.instance == nullptr)
            throw ToolError ("--plugin: " + error.toStdString());

        parameters = ysmer::pluginParameters (*hosted.instance);

        if (parameters.size() != YPlug_Kestrane::numParameters)
            throw ToolError ("--plugin " + path (bundle) + ": has " + std::to_string (parameters.size()) +
                             " parameters, not the 8 of this plug-in's version");

        records.SetDefaults();

        // A freshly made instance stands at its defaults: its texts are the default texts.
        for (auto* parameter : parameters)
            defaultTexts.add (parameter->getCurrentValueAsText());

        if (options.stateIn != juce::File())
            loadState (options.stateIn);

        for (const auto& setting : options.settings)
            apply (setting);

        handOverToController();

        for (const auto& note : notes)
            std::cerr << "kestrane-render: note: " << note << "\n";

        if (options.list)
            printParameters();

        if (options.stateOut != juce::File())
            saveState (options.stateOut);
    }

    juce::AudioPluginInstance& plugin() { return *hosted.instance; }

private:
    int indexOf (const juce::String& name) const
    {
        for (int i = 0; i < parameters.size(); ++i)
            if (parameters[i]->getName (128).equalsIgnoreCase (name))
                return i;
        return -1;
    }

    juce::String parameterNames() const
    {
        juce::StringArray names;
        for (auto* parameter : parameters)
            names.add (parameter->getName (128));
        return names.joinIntoString (", ");
    }

    void apply (const Setting& setting)
    {
        const auto argument = "--set " + setting.name.toStdString() + "=" + setting.value.toStdString();
        const int index = indexOf (setting.name);

        if (index < 0)
            throw ToolError (argument + ": unknown parameter \"" + setting.name.toStdString() +
                             "\" (one of " + parameterNames().toStdString() + ")");

        const auto reading = ReadSetting (records, index, setting.value.toStdString());

        if (!reading.ok)
            throw ToolError (argument + ": \"" + setting.value.toStdString() + "\" " + reading.error);

        if (reading.clamped)
            notes.push_back (argument + " lies outside " + RangeText (records, index) +
                             "; the plug-in takes its limit");

        parameters[index]->setValue (reading.normalised);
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
};

// A progress bar with elapsed time and speed on a terminal; nothing otherwise.
class ProgressBar
{
public:
    ProgressBar (bool wanted, double totalSeconds)
        : enabled (wanted && isatty (STDERR_FILENO) == 1)
        , total (totalSeconds)
    {
    }

    ~ProgressBar() { clear(); }

    void update (double doneSeconds, double elapsedSeconds)
    {
        if (!enabled || elapsedSeconds - lastDrawn < 0.1)
            return;

        lastDrawn = elapsedSeconds;
        const double fraction = total > 0.0 ? std::clamp (doneSeconds / total, 0.0, 1.0) : 1.0;
        const int filled = (int) std::lround (fraction * 30.0);
        const double speed = elapsedSeconds > 0.0 ? doneSeconds / elapsedSeconds : 0.0;

        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (30 - filled), '-')
                  << "] " << juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) << " %  "
                  << juce::String (doneSeconds, 1) << " / " << juce::String (total, 1) << " s audio  "
                  << juce::String (elapsedSeconds, 1) << " s elapsed  "
                  << juce::String (juce::roundToInt (speed)) << "x real time\x1b[K" << std::flush;
        drawn = true;
    }

    void clear()
    {
        if (drawn)
            std::cerr << "\r\x1b[K" << std::flush;
        drawn = false;
    }

private:
    bool enabled;
    double total;
    double lastDrawn = -1.0;
    bool drawn = false;
};

void checkInput (const juce::File& input)
{
    if (input.isDirectory())
        throw ToolError ("input " + path (input) + ": is a folder");

    if (!input.existsAsFile())
        throw ToolError ("input " + path (input) + ": file not found");

    if (!input.hasReadAccess())
        throw ToolError ("input " + path (input) + ": cannot open the file (permission denied)");
}

void checkOutputName (const juce::File& file, const juce::File& input, const char* argument,
                      const char* extension, const char* what)
{
    if (!file.hasFileExtension (extension))
        throw ToolError (std::string (argument) + " " + path (file) + ": the tool writes " + what +
                         " files (name it " + extension + ")");

    if (file == input)
        throw ToolError (std::string (argument) + " " + path (file) + ": is the input file");
}

juce::String defaultCaption (const juce::File& input, const juce::File& output, const RenderOptions& options)
{
    juce::StringArray parts;
    for (const auto& setting : options.settings)
        parts.add (setting.name + "=" + setting.value);
    if (options.bpm != 120.0)
        parts.add (juce::String (options.bpm) + " BPM");

    return input.getFileName() + " -> " + output.getFileName() +
           (parts.isEmpty() ? juce::String ("  (defaults)") : "   " + parts.joinIntoString ("  "));
}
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

    if (tailSeconds > 0.0)
        text << " + " << juce::String (tailSeconds, 2) << " s tail"
             << (tailStoppedEarly ? " (ended on silence)" : "");

    text << ", " << (format == SampleFormat::int24 ? "24-bit" : "32-bit float") << " stereo WAV, peak "
         << dbText (peakDb) << " dBFS, rendered in " << juce::String (wallSeconds, 3) << " s ("
         << juce::String (juce::roundToInt (realTimeFactor())) << "x real time)";
    return text;
}

juce::File defaultBundle()
{
    const auto installed = ysmer::installedBundle();
#ifdef KESTRANE_BUILD_TREE_BUNDLE
    if (!installed.exists())
    {
        const juce::File built (KESTRANE_BUILD_TREE_BUNDLE);
        if (built.exists())
            return built;
    }
#endif
    return installed;
}

void writeWavFile (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRateHz,
                   SampleFormat format, const std::string& argument)
{
    PendingFile file (target, argument);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (&file.output(), sampleRateHz, (unsigned int) audio.getNumChannels(),
                             format == SampleFormat::int24 ? 24 : 32, {}, 0));

    if (writer == nullptr)
        throw ToolError (argument + " " + path (target) + ": cannot write a WAV file of this shape");
    file.releaseStream();

    if (!writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        throw ToolError (argument + " " + path (target) + ": writing failed (disk full?)");

    writer.reset();
    file.commit();
}

void prepareWithoutRendering (const RenderOptions& options)
{
    PluginSession session (options, 48000.0, 2);
}

RenderSummary renderFile (const juce::File& input, const juce::File& output, const RenderOptions& options)
{
    checkInput (input);
    checkOutputName (output, input, "output", ".wav", "WAV");
    if (options.spectrogram != juce::File())
        checkOutputName (options.spectrogram, input, "--spectrogram", ".png", "PNG");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));

    if (reader == nullptr)
        throw ToolError ("input " + path (input) +
                         ": not a readable audio file (WAV, AIFF, FLAC or Ogg Vorbis), or damaged");

    const int numInputs = (int) reader->numChannels;
    const double sampleRateHz = reader->sampleRate;

    if (numInputs < 1 || numInputs > 2)
        throw ToolError ("input " + path (input) + ": has " + std::to_string (numInputs) +
                         " channels; the plug-in takes mono or stereo");

    if (!std::isfinite (sampleRateHz) || sampleRateHz < 1000.0 || sampleRateHz > 768000.0)
        throw ToolError ("input " + path (input) + ": unusable sample rate " + std::to_string (sampleRateHz));

    PluginSession session (options, sampleRateHz, numInputs);
    auto& plugin = session.plugin();

    OfflinePlayHead playHead (options.bpm, sampleRateHz);
    plugin.setPlayHead (&playHead);

    PendingFile wavFile (output, "output");
    std::optional<PendingFile> pngFile;
    if (options.spectrogram != juce::File())
        pngFile.emplace (options.spectrogram, "--spectrogram");

    juce::WavAudioFormat wav;
    const int bitsPerSample = options.format == SampleFormat::int24 ? 24 : 32;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (&wavFile.output(), sampleRateHz, 2, bitsPerSample, {}, 0));

    if (writer == nullptr)
        throw ToolError ("output " + path (output) + ": cannot write a WAV file at this sample rate");
    wavFile.releaseStream(); // the writer owns it now

    const int blockSize = options.blockSize;
    const juce::int64 inputLength = reader->lengthInSamples;
    const juce::int64 tailLength = (juce::int64) std::llround (options.tailSeconds * sampleRateHz);
    const juce::int64 totalLength = inputLength + tailLength;
    const juce::int64 silenceToStop = (juce::int64) std::llround (sampleRateHz);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::AudioBuffer<float> fileBlock (numInputs, blockSize);
    std::vector<float> inputMix ((size_t) blockSize);
    juce::MidiBuffer midi;

    std::optional<SpectrumHistory> inputSpectrum, leftSpectrum, rightSpectrum;
    if (pngFile)
    {
        inputSpectrum.emplace (sampleRateHz);
        leftSpectrum.emplace (sampleRateHz);
        rightSpectrum.emplace (sampleRateHz);
    }

    RenderSummary summary;
    summary.sampleRateHz = sampleRateHz;
    summary.inputChannels = numInputs;
    summary.inputSeconds = (double) inputLength / sampleRateHz;

    ProgressBar progress (options.progressOnTerminal, (double) totalLength / sampleRateHz);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    float peak = 0.0f;
    juce::int64 quietRun = 0;
    juce::int64 position = 0;

    while (position < totalLength)
    {
        if (stopRequested.load())
            throw ToolError ("interrupted; no output written");

        const int n = (int) std::min<juce::int64> (blockSize, totalLength - position);
        const int fromFile = (int) std::clamp<juce::int64> (inputLength - position, 0, n);

        buffer.clear();
        if (fromFile > 0)
        {
            if (!reader->read (&fileBlock, 0, fromFile, position, true, true))
                throw ToolError ("input " + path (input) + ": reading failed at " +
                                 juce::String ((double) position / sampleRateHz, 2).toStdString() + " s");

            for (int ch = 0; ch < numInputs; ++ch)
                buffer.copyFrom (ch, 0, fileBlock, ch, 0, fromFile);
        }

        if (inputSpectrum)
        {
            const float* left = buffer.getReadPointer (0);
            const float* right = buffer.getReadPointer (numInputs == 2 ? 1 : 0);
            for (int i = 0; i < n; ++i)
                inputMix[(size_t) i] = numInputs == 2 ? 0.5f * (left[i] + right[i]) : left[i];
            if (position < inputLength)
                inputSpectrum->push (inputMix.data(), fromFile);
        }

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        plugin.processBlock (block, midi);
        playHead.advance (n);

        // Ends the tail after a second below -90 dBFS; the quiet second itself is kept.
        int keep = n;
        const float* outL = block.getReadPointer (0);
        const float* outR = block.getReadPointer (1);
        for (int i = 0; i < n; ++i)
        {
            const float level = std::max (std::abs (outL[i]), std::abs (outR[i]));
            peak = std::max (peak, level);
            quietRun = level < silenceLevel ? quietRun + 1 : 0;

            if (position + i >= inputLength && quietRun >= silenceToStop)
            {
                keep = i + 1;
                summary.tailStoppedEarly = position + keep < totalLength;
                break;
            }
        }

        if (!writer->writeFromAudioSampleBuffer (block, 0, keep))
            throw ToolError ("output " + path (output) + ": writing failed (disk full?)");

        if (leftSpectrum)
        {
            leftSpectrum->push (outL, keep);
            rightSpectrum->push (outR, keep);
        }

        position += keep;
        progress.update ((double) position / sampleRateHz,
                         (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);

        if (summary.tailStoppedEarly)
            break;
    }

    writer.reset(); // completes the WAV header and closes the file
    summary.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    summary.tailSeconds = (double) (position - inputLength) / sampleRateHz;
    summary.peakDb = 20.0f * std::log10 (std::max (peak, 1.0e-10f));
    progress.clear();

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
        const auto picture = drawSpectrogram (panels, (double) position / sampleRateHz, caption);

        juce::PNGImageFormat png;
        if (!png.writeImageToStream (picture, pngFile->output()))
            throw ToolError ("--spectrogram " + path (options.spectrogram) + ": writing the picture failed");
    }

    wavFile.commit();
    if (pngFile)
        pngFile->commit();

    if (options.format == SampleFormat::int24 && peak > 1.0f)
        std::cerr << "kestrane-render: note: the output peaks at " << dbText (summary.peakDb)
                  << " dBFS and clips in 24-bit; --format float32 keeps the peaks\n";

    return summary;
}
} // namespace kestrane
