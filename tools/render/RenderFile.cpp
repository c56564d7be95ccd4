// Owns one render: the input read ahead, the plug-in settled and played block by block on the
// automation's grid, the tail's end, the output written behind, the picture and the summary.
#include "Console.h"
#include "InputFile.h"
#include "NoiseFloor.h"
#include "OutputFiles.h"
#include "PluginSession.h"
#include "Presets.h"
#include "RenderPipeline.h"
#include "Spectrogram.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <limits>
#include <optional>

namespace kestrane
{
namespace
{
// Output below this level for a whole second ends the tail early (-90 dBFS).
const float silenceLevel = std::pow (10.0f, -90.0f / 20.0f);

// Automation values change on this grid, counted from the file's first sample, whatever the
// block size: the render cuts its blocks there.
constexpr int automationGrid = 32;

// A tail cut at its limit while still audible ends with a fade this long.
constexpr double tailFadeSeconds = 0.05;

juce::String defaultCaption (const juce::File& input, const juce::File& output, const RenderOptions& options)
{
    juce::StringArray parts;
    if (options.preset.isNotEmpty())
        parts.add ("preset=" + presetTitle (choosePreset (options.preset)));
    for (const auto& setting : options.settings)
        parts.add (setting.name + "=" + setting.value);
    for (const auto& automation : options.automation)
        parts.add (automation.name + "=" + automation.value);
    if (options.bpm != 120.0)
        parts.add (juce::String (options.bpm) + " BPM");

    return input.getFileName() + " -> " + output.getFileName() +
           (parts.isEmpty() ? juce::String ("  (defaults)") : "   " + parts.joinIntoString ("  "));
}

// How long the render goes on, in samples, and where it may stop.
struct RenderLengths
{
    RenderLengths (const RenderOptions& options, double sampleRateHz, juce::int64 inputSamples)
        : input (inputSamples)
        , tail ((juce::int64) std::llround (options.tailSeconds * sampleRateHz))
        , total (input + tail)
        , silenceToStop ((juce::int64) std::llround (sampleRateHz))
        , lookAhead (tail == 0)
        , render (lookAhead ? input + silenceToStop : total)
        , fade ((int) std::min<juce::int64> (lookAhead ? input : tail,
                                             std::llround (tailFadeSeconds * sampleRateHz)))
    {
    }

    juce::int64 input;
    juce::int64 tail;
    juce::int64 total;
    juce::int64 silenceToStop; // a quiet second ends the tail
    // Without a tail the render still goes on for up to a second after the input, unwritten, to
    // hear whether echoes sound where the file ends; then its last 50 ms fade out.
    bool lookAhead;
    juce::int64 render;
    int fade;
};

// The three spectra of a --spectrogram picture, when one is asked for.
struct Spectra
{
    Spectra (bool wanted, double sampleRateHz)
    {
        if (!wanted)
            return;
        input.emplace (sampleRateHz);
        left.emplace (sampleRateHz);
        right.emplace (sampleRateHz);
    }

    std::optional<SpectrumHistory> input, left, right;
};

// Where the block loop stands: counts, levels and how the tail is going.
struct LoopState
{
    float peak = 0.0f;
    juce::int64 position = 0; // rendered
    juce::int64 written = 0;
    bool soundsPastTheInput = false;
    bool loudPastTheInput = false; // a sample past the input reached -90 dBFS
    juce::int64 nonFinite = 0;
    juce::int64 blocks = 0, fullBlocks = 0;
    juce::int64 spectrumFrom = 0; // reading here itself: where the input spectrum goes on
};

// One render, its members in the order they are made and (backwards) taken down: the read-ahead
// ends after the plug-in, the output's threads before its writer.
class OneRender
{
public:
    OneRender (const juce::File& inputFile, const juce::File& outputFile, const RenderOptions& renderOptions,
               std::atomic<double>* progressToSet)
        : input (inputFile)
        , output (outputFile)
        , options (renderOptions)
        , progress (progressToSet)
        , container (checkNames())
        , opened (openAndCheckInput())
        , numInputs ((int) opened.reader->numChannels)
        , sampleRateHz (opened.reader->sampleRate)
        , lengths (options, sampleRateHz, opened.length)
        , spectra (options.spectrogram != juce::File(), sampleRateHz)
    {
    }

    RenderSummary run()
    {
        startReadingAhead();
        loadPlugin();
        openOutputs();
        const auto started = juce::Time::getMillisecondCounterHiRes();
        measureNoiseFloor();
        settle();
        renderBlocks();
        finishAudio();
        summary.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        drawPicture();
        commit();
        sayWhatHappened();
        return summary;
    }

private:
    std::unique_ptr<juce::AudioFormat> checkNames()
    {
        checkInput (input);
        auto format = checkOutput (output, input, options.format, "output");
        if (options.spectrogram != juce::File())
            checkPictureName (options.spectrogram, input);
        return format;
    }

    OpenedInput openAndCheckInput()
    {
        auto file = openInput (input);
        const int channels = (int) file.reader->numChannels;
        const double rateHz = file.reader->sampleRate;

        if (channels < 1 || channels > 2)
            throw ToolError (
                "input " + path (input) + ": has " + std::to_string (channels) +
                " channels, and the plug-in takes mono or stereo: make a stereo copy of it first, "
                "e.g. from its first two channels: sox '" +
                path (input) + "' stereo.wav remix 1 2");

        if (!std::isfinite (rateHz) || rateHz < 1000.0 || rateHz > 768000.0)
            throw ToolError ("input " + path (input) + ": unusable sample rate " + std::to_string (rateHz));

        warnIfCutShort (input, file);
        return file;
    }

    // The input is read ahead from here on, while the plug-in loads and then while it runs.
    void startReadingAhead()
    {
        inputAhead.emplace (*opened.reader, lengths.input, spectra.input ? &*spectra.input : nullptr);
    }

    void loadPlugin()
    {
        session.emplace (options, sampleRateHz, numInputs);
        playHead.emplace (options.bpm, sampleRateHz);
        plugin().setPlayHead (&*playHead);
    }

    void openOutputs()
    {
        audioFile.emplace (output, "output", options.force);
        if (options.spectrogram != juce::File())
            pngFile.emplace (options.spectrogram, "--spectrogram", options.force);

        writer = makeWriter (*container, *audioFile, sampleRateHz, 2, options.format, output, "output");

        buffer.setSize (2, options.blockSize);
        fileBlock.setSize (numInputs, options.blockSize);
        inputMix.resize ((size_t) options.blockSize);
        held.emplace (lengths.fade, options.blockSize);

        summary.sampleRateHz = sampleRateHz;
        summary.inputChannels = numInputs;
        summary.inputSeconds = (double) lengths.input / sampleRateHz;
        summary.plugin = (*session)->describePlugin();
    }

    // A fresh instance's smoothed delay glides up from 0 samples: a DAW hears that once, when the
    // plug-in is inserted. Here it happens before the file, on silence, and reset() then clears
    // the delay memory and the filters and keeps the smoothed delay.
    void settle()
    {
        settleLength = (*session)->samplesToSettle (sampleRateHz, options.bpm);
        playSilence (plugin(), *playHead, -settleLength, settleLength,
                     [] (const auto&, int) { return false; });
        plugin().reset();
        playHead->moveTo (0);
        playHead->reads.store (0);

        // The output is written behind the render from here on.
        outputBehind.emplace (*writer, audioFile->file(), spectra.left ? &*spectra.left : nullptr,
                              spectra.right ? &*spectra.right : nullptr);
    }

    // Silence through `instance`, from transport position `from` on, for at most `length` samples
    // or until `heard (block, n)` returns true.
    template <typename Heard>
    void playSilence (juce::AudioPluginInstance& instance, OfflinePlayHead& head, juce::int64 from,
                      juce::int64 length, Heard&& heard)
    {
        head.moveTo (from);
        for (juce::int64 done = 0; done < length;)
        {
            if (stopping())
                throw ToolError ("interrupted; no output written");
            const int n = (int) std::min<juce::int64> (options.blockSize, length - done);
            buffer.clear();
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            instance.processBlock (block, midi);
            head.advance (n);
            done += n;
            if (heard (block, n))
                break;
        }
    }

    // The setting's own noise: silence through an instance of its own, set up as the render's
    // (at the automation's last values), settled and reset as the render's is, until the noise
    // has stopped rising. Where it reaches the -90 dBFS of silence, the tail may end on it, from
    // the input's end and the automation's last point on.
    void measureNoiseFloor()
    {
        noiseFloor = options.noiseFloors != nullptr
                         ? options.noiseFloors->get (sampleRateHz, numInputs, [this] { return probeNoise(); })
                         : probeNoise();

        floorEndWanted = noiseFloor.kind == pipeline::NoiseFloor::Kind::noisy;
        floorEarliestEnd =
            lengths.lookAhead
                ? std::numeric_limits<juce::int64>::max()
                : std::max (lengths.input,
                            (juce::int64) std::llround ((*session)->lastAutomationSeconds() * sampleRateHz));
    }

    pipeline::NoiseFloor probeNoise()
    {
        OfflinePlayHead head (options.bpm, sampleRateHz); // outlives the instance that reads it
        SessionOnMessageThread probe (options, sampleRateHz, numInputs, PluginSession::Role::noiseProbe);
        auto& instance = probe->plugin();
        instance.setPlayHead (&head);

        const auto settleSamples = probe->samplesToSettle (sampleRateHz, options.bpm);
        playSilence (instance, head, -settleSamples, settleSamples, [] (const auto&, int) { return false; });
        instance.reset();

        pipeline::FloorProbe floorProbe (sampleRateHz, probe->delayTargetSamples (sampleRateHz, options.bpm),
                                         silenceLevel);
        playSilence (instance, head, 0, std::numeric_limits<juce::int64>::max(),
                     [&] (const juce::AudioBuffer<float>& block, int n)
                     { return floorProbe.feed (block.getReadPointer (0), block.getReadPointer (1), n); });
        instance.setPlayHead (nullptr);
        return floorProbe.result();
    }

    // The end on the setting's noise listens from 1.2 s before the input's end on: a second of
    // whole tenths ending there starts after that. Audio thread: no allocation.
    void startListeningForTheNoise (juce::int64 position, int n)
    {
        if (floorEndWanted && !floorEnd &&
            position + n >= lengths.input - (juce::int64) std::llround (1.2 * sampleRateHz))
            floorEnd.emplace (noiseFloor, lengths.input, floorEarliestEnd, sampleRateHz, position);
    }

    // The render's audio thread: the loop allocates nothing.
    void renderBlocks()
    {
        while (state.position < lengths.render)
        {
            if (stopping())
                throw ToolError ("interrupted; no output written");

            if (outputBehind->failed())
                throw writingFailed();

            const int n = (int) (blockEnd() - state.position);
            readInput (n);

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            plugin().processBlock (block, midi);
            playHead->advance (n);
            ++state.blocks;
            state.fullBlocks += n == options.blockSize ? 1 : 0;

            const int keep = samplesToKeep (block, n);
            state.peak =
                pipeline::peakLevel (block.getReadPointer (0), block.getReadPointer (1), keep, state.peak);

            held->push (block, keep,
                        [this] (const juce::AudioBuffer<float>& audio, int numSamples)
                        { writeOut (audio, numSamples); });
            state.position += lengths.lookAhead ? n : keep;
            state.written += keep;

            if (progress != nullptr)
                progress->store ((double) state.position /
                                 (double) std::max<juce::int64> (1, lengths.render));
            progress::redraw();

            if (summary.tailStoppedEarly || state.soundsPastTheInput)
                break;
        }
    }

    // Where the next block ends: a block's length on, or earlier where the automation's grid
    // brings a new value. New values go out at the grid point the block starts on. Audio thread.
    juce::int64 blockEnd()
    {
        const auto position = state.position;
        juce::int64 end = std::min<juce::int64> (position + options.blockSize, lengths.render);
        if (!(*session)->automated())
            return end;

        if (position % automationGrid == 0)
            (*session)->sendAutomation ((double) position / sampleRateHz);

        for (juce::int64 g = position / automationGrid + 1; g * automationGrid < end; ++g)
            if ((*session)->automationChangesAt ((double) (g * automationGrid) / sampleRateHz))
                return g * automationGrid;
        return end;
    }

    // The block's input into the buffer: read ahead, or (where that failed) read here, which says
    // where the file fails. Audio thread.
    void readInput (int n)
    {
        const auto position = state.position;
        const int fromFile = (int) std::clamp<juce::int64> (lengths.input - position, 0, n);

        buffer.clear();
        if (fromFile > 0 && inputAhead && !inputAhead->copyTo (buffer, position, fromFile, state.nonFinite))
        {
            // The file could not be read ahead here: from this block on it is read block by
            // block, which says where it fails.
            state.spectrumFrom = inputAhead->analysed();
            inputAhead.reset();
        }

        if (fromFile <= 0 || inputAhead)
            return;

        if (!opened.reader->read (&fileBlock, 0, fromFile, position, true, true))
            throw ToolError ("input " + path (input) + ": reading failed at " +
                             juce::String ((double) position / sampleRateHz, 2).toStdString() + " s");

        for (int ch = 0; ch < numInputs; ++ch)
        {
            pipeline::silenceNonFinite (fileBlock.getWritePointer (ch), fromFile,
                                        [this] (int) { ++state.nonFinite; });
            buffer.copyFrom (ch, 0, fileBlock, ch, 0, fromFile);
        }

        const int skip = (int) std::clamp<juce::int64> (state.spectrumFrom - position, 0, fromFile);
        if (spectra.input && skip < fromFile)
        {
            pipeline::mixForSpectrum (buffer, numInputs, skip, fromFile, inputMix.data());
            spectra.input->push (inputMix.data() + skip, fromFile - skip);
        }
    }

    // How much of the block goes into the file. With a tail, the file ends one second after the
    // last sample at or above -90 dBFS (or where the input ends, if later): the quiet second
    // itself is kept. The render stops at the first sample that ends a quiet second, at or after
    // the input's last sample. Audio thread.
    int samplesToKeep (const juce::AudioBuffer<float>& block, int n)
    {
        const auto position = state.position;
        const float* outL = block.getReadPointer (0);
        const float* outR = block.getReadPointer (1);
        startListeningForTheNoise (position, n);
        if (lengths.lookAhead)
        {
            // Echoes sound past the input when a sample reaches -90 dBFS and, where the setting's
            // own noise does that too, the level rises above that noise.
            const int keep = (int) std::clamp<juce::int64> (lengths.input - position, 0, n);
            state.loudPastTheInput =
                state.loudPastTheInput || pipeline::firstNotQuiet (outL, outR, keep, n, silenceLevel) < n;
            if (floorEnd)
                floorEnd->keep (outL, outR, n);
            state.soundsPastTheInput = state.loudPastTheInput && (!floorEnd || floorEnd->soundedAfterInput());
            return keep;
        }

        // The tail ends on silence or on the setting's own noise, whichever comes first.
        const juce::int64 firstEnd = std::max<juce::int64> (0, lengths.input - 1 - position);
        int keep = quietEnd.keep (outL, outR, n, firstEnd);
        if (floorEnd)
        {
            const int keepOnNoise = floorEnd->keep (outL, outR, keep);
            if (floorEnd->ended() && (keepOnNoise < keep || !quietEnd.ended()))
            {
                keep = keepOnNoise;
                summary.tailEndedOnNoise = true;
            }
        }
        if (quietEnd.ended() || summary.tailEndedOnNoise)
            summary.tailStoppedEarly = position + keep < lengths.total;
        return keep;
    }

    ToolError writingFailed()
    {
        outputBehind->finish(); // rethrows what stopped a thread, if anything did
        return ToolError ("output " + path (output) + ": writing failed (disk full?)");
    }

    void writeOut (const juce::AudioBuffer<float>& audio, int numSamples)
    {
        if (!outputBehind->append (audio, numSamples))
            throw writingFailed();
    }

    // Cut at the limit while still audible: a short fade instead of a click.
    void finishAudio()
    {
        summary.tailFaded = lengths.lookAhead ? state.soundsPastTheInput && lengths.fade > 0
                                              : !summary.tailStoppedEarly &&
                                                    quietEnd.quietSamples() < lengths.silenceToStop &&
                                                    !(floorEnd && floorEnd->atFloor());
        held->finish (summary.tailFaded, [this] (const juce::AudioBuffer<float>& audio, int numSamples)
                      { writeOut (audio, numSamples); });
        if (!outputBehind->finish())
            throw writingFailed();
        if (inputAhead)
            inputAhead->finish(); // the input spectrum is complete

        writer.reset(); // completes the header and closes the file
        if (options.format == SampleFormat::float32)
            completeFloatWavHeader (audioFile->file(), "output");
        summary.tailSeconds = (double) (state.written - lengths.input) / sampleRateHz;
        summary.peakDb = 20.0f * std::log10 (std::max (state.peak, 1.0e-10f));
    }

    void drawPicture()
    {
        if (!pngFile)
            return;

        spectra.input->finish();
        spectra.left->finish();
        spectra.right->finish();

        const SpectrogramPanel panels[SpectrogramLayout::numPanels] = {
            { numInputs == 1 ? "Input (mono)" : "Input (left + right) / 2", &*spectra.input },
            { "Output left", &*spectra.left },
            { "Output right", &*spectra.right },
        };

        const auto caption =
            options.caption.isNotEmpty() ? options.caption : defaultCaption (input, output, options);
        bool written = false;
        onMessageThread (
            [&]
            {
                const auto picture = drawSpectrogram (panels, (double) state.written / sampleRateHz, caption);
                juce::PNGImageFormat png;
                written = png.writeImageToStream (picture, pngFile->output());
            });
        if (!written)
            throw ToolError ("--spectrogram " + path (options.spectrogram) + ": writing the picture failed");
    }

    void commit()
    {
        audioFile->commit();
        if (pngFile)
            pngFile->commit();
    }

    void sayWhatHappened() const
    {
        if (options.verbose)
            console::note ("settled the delay on " + std::to_string (settleLength) + " samples of silence; " +
                           std::to_string (state.blocks) + " blocks to the plug-in, " +
                           std::to_string (state.fullBlocks) + " of them of " +
                           std::to_string (options.blockSize) + " samples; the host read the transport " +
                           std::to_string (playHead->reads.load()) + " times");
        if (options.verbose)
            console::note (noiseFloorNote());

        if (state.nonFinite > 0)
            console::warning ("input " + path (input) + ": " + std::to_string (state.nonFinite) +
                              " samples are not numbers (NaN or infinite); rendered as silence");

        const auto fadeMs = std::to_string (juce::roundToInt (1000.0 * lengths.fade / sampleRateHz));
        if (summary.tailFaded && lengths.lookAhead)
            console::note (
                "the echoes still sound where the input ends (--tail 0 keeps its length); its last " +
                fadeMs + " ms fade out");
        else if (summary.tailFaded)
            console::note ("the tail reached its limit of " +
                           juce::String (options.tailSeconds).toStdString() + " s still above " +
                           tailLevelText() + "; its last " + fadeMs + " ms fade out (" + limitReason() + ")");

        if (options.format != SampleFormat::float32 && state.peak > 1.0f)
            console::note ("the output peaks at " + dbText (summary.peakDb).toStdString() +
                           " dBFS and clips in " + formatText (options.format) +
                           "; --format float keeps the peaks (.wav)");
    }

    // The level the tail had to come down to.
    std::string tailLevelText() const
    {
        if (noiseFloor.kind != pipeline::NoiseFloor::Kind::noisy)
            return "-90 dBFS";
        return "-90 dBFS and the setting's own noise (" + dbText (noiseFloor.rmsDb()).toStdString() +
               " dBFS RMS)";
    }

    // Why the tail did not end before its limit, and what would end it.
    std::string limitReason() const
    {
        const auto probed = juce::String (juce::roundToInt (noiseFloor.seconds)).toStdString();
        switch (noiseFloor.kind)
        {
        case pipeline::NoiseFloor::Kind::growing:
            return "at these settings the loop builds up on its own noise: on silence it still grew after " +
                   probed + " s, so a longer --tail may not let it die away; less feedback does";
        case pipeline::NoiseFloor::Kind::sustained:
            return "at these settings the loop sustains a sound of its own: on silence it sounds at " +
                   dbText (noiseFloor.rmsDb()).toStdString() +
                   " dBFS RMS, so a longer --tail would not let it die away; less feedback does";
        case pipeline::NoiseFloor::Kind::quiet:
        case pipeline::NoiseFloor::Kind::noisy:
            break;
        }
        return "a longer --tail lets it decay";
    }

    // For --verbose: what the setting gives on silence.
    std::string noiseFloorNote() const
    {
        const auto probed = juce::String (noiseFloor.seconds, 1).toStdString();
        if (noiseFloor.kind == pipeline::NoiseFloor::Kind::growing)
            return "on silence the setting's own noise still grew after " + probed + " s";
        if (noiseFloor.peak == 0.0f)
            return "on silence the setting gives silence (no wet signal)";
        return "on silence the setting gives " + dbText (noiseFloor.rmsDb()).toStdString() +
               " dBFS RMS, peaks " +
               dbText (20.0f * std::log10 (std::max (noiseFloor.peak, 1.0e-10f))).toStdString() +
               " dBFS, steady after " + probed + " s" +
               (noiseFloor.kind == pipeline::NoiseFloor::Kind::noisy ? "; the tail may end on it" : "");
    }

    juce::AudioPluginInstance& plugin() { return (*session)->plugin(); }

    const juce::File& input;
    const juce::File& output;
    const RenderOptions& options;
    std::atomic<double>* progress;

    std::unique_ptr<juce::AudioFormat> container;
    OpenedInput opened;
    const int numInputs;
    const double sampleRateHz;
    const RenderLengths lengths;
    Spectra spectra;
    std::optional<pipeline::InputAhead> inputAhead;
    std::optional<SessionOnMessageThread> session;
    std::optional<OfflinePlayHead> playHead;
    std::optional<PendingFile> audioFile;
    std::optional<PendingFile> pngFile;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    juce::AudioBuffer<float> buffer;
    juce::AudioBuffer<float> fileBlock;
    std::vector<float> inputMix;
    juce::MidiBuffer midi;
    std::optional<HeldOutput> held;

    RenderSummary summary;
    juce::int64 settleLength = 0;
    LoopState state;
    pipeline::NoiseFloor noiseFloor;
    bool floorEndWanted = false; // the setting's noise reaches -90 dBFS: the tail may end on it
    juce::int64 floorEarliestEnd = 0;
    std::optional<pipeline::FloorEnd> floorEnd;
    pipeline::QuietEnd quietEnd{ lengths.silenceToStop, silenceLevel };
    std::optional<pipeline::OutputBehind> outputBehind; // last: its threads end first
};
} // namespace

RenderSummary renderFile (const juce::File& input, const juce::File& output, const RenderOptions& options,
                          std::atomic<double>* progress)
{
    OneRender render (input, output, options, progress);
    return render.run();
}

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
             << (tailEndedOnNoise   ? " (ended on the setting's own noise)"
                 : tailStoppedEarly ? " (ended on silence)"
                 : tailFaded        ? " (faded out at the limit)"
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
} // namespace kestrane
