// Owns reading the input: WAV and AIFF through the framework, every other format through
// libsndfile, and the checks that name a file cut short.
#include "InputFile.h"

#include "SndfileInput.h"

namespace kestrane
{
void checkInput (const juce::File& input)
{
    if (input.isDirectory())
        throw ToolError ("input " + path (input) + ": is a folder");

    if (!input.existsAsFile())
        throw ToolError ("input " + path (input) + ": file not found");

    if (!input.hasReadAccess())
        throw ToolError ("input " + path (input) + ": cannot open the file (permission denied)");

    if (input.getSize() == 0)
        throw ToolError ("input " + path (input) + ": the file is empty (0 bytes)");
}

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
        opened.headerOverstates = other.headerOverstates;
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
    else if (opened.headerOverstates)
        console::warning ("input " + path (input) + ": truncated: its header announces more than the file holds, " +
                          held + "; rendering what is there");
    else if (!opened.decoderError.empty())
        console::warning ("input " + path (input) + ": damaged: decoding stopped after " + held + why +
                          "; rendering what is there");
}
} // namespace kestrane
