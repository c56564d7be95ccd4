// Owns the libsndfile side of the render tool's input: opening by content, the decoding pass
// that finds where a file really ends, and a framework reader over the open file.
#include "SndfileInput.h"

#include <sndfile.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

namespace kestrane
{
namespace
{
struct SndfileCloser
{
    void operator() (SNDFILE* file) const { sf_close (file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// The name a summary or a message gives the container, from libsndfile's major format.
juce::String containerName (int format)
{
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command (nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof (info)) == 0 && info.name != nullptr)
        return info.name;
    return "libsndfile";
}

// Reads the open file sequentially; a read elsewhere seeks first. Past the decodable end the
// framework's reader contract asks for silence, which readSamples gives.
class SndfileReader : public juce::AudioFormatReader
{
public:
    SndfileReader (SndfileHandle fileToRead, const SF_INFO& info, juce::int64 length, juce::int64 decodable)
        : juce::AudioFormatReader (nullptr, containerName (info.format))
        , file (std::move (fileToRead))
        , decodableLength (decodable)
    {
        sampleRate = info.samplerate;
        numChannels = (unsigned int) info.channels;
        lengthInSamples = length;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const int channels = (int) numChannels;
        bool ok = true;

        if (startSampleInFile != position)
        {
            position = sf_seek (file.get(), startSampleInFile, SEEK_SET);
            ok = position == startSampleInFile;
        }

        int done = 0;
        const int wanted = (int) std::clamp<juce::int64> (decodableLength - startSampleInFile, 0, numSamples);
        while (ok && done < wanted)
        {
            const int frames = std::min (wanted - done, chunkFrames);
            interleaved.resize ((size_t) (frames * channels));
            const auto got = (int) sf_readf_float (file.get(), interleaved.data(), frames);
            if (got <= 0)
            {
                ok = false;
                break;
            }
            position += got;

            for (int ch = 0; ch < numDestChannels; ++ch)
                if (destChannels[ch] != nullptr)
                {
                    auto* out = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + done;
                    const int source = std::min (ch, channels - 1);
                    for (int i = 0; i < got; ++i)
                        out[i] = interleaved[(size_t) (i * channels + source)];
                }
            done += got;
        }

        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr && done < numSamples)
                std::fill_n (reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + done,
                             numSamples - done, 0.0f);
        return ok;
    }

private:
    static constexpr int chunkFrames = 8192;
    SndfileHandle file;
    juce::int64 decodableLength;
    juce::int64 position = 0;
    std::vector<float> interleaved;
};
} // namespace

SndfileInput openWithSndfile (const juce::File& input)
{
    SndfileInput result;
    SF_INFO info{};
    SndfileHandle file (sf_open (input.getFullPathName().toRawUTF8(), SFM_READ, &info));
    if (file == nullptr || info.channels < 1 || info.samplerate < 1)
    {
        result.recognised = sf_error (file.get()) != SF_ERR_UNRECOGNISED_FORMAT;
        result.decoderError = sf_strerror (file.get());
        return result;
    }
    result.recognised = true;

    // The decoding pass: how far the file really goes, and whether the decoder gave up early.
    std::vector<float> scratch ((size_t) (8192 * info.channels));
    for (sf_count_t got; (got = sf_readf_float (file.get(), scratch.data(), 8192)) > 0;)
        result.decodedLength += got;
    if (sf_error (file.get()) != SF_ERR_NO_ERROR)
        result.decoderError = sf_strerror (file.get());

    // libsndfile cuts the length of a RIFF-like file whose chunk sizes reach past its end to what
    // is there, and says so only in its log: "riff : 96104 (should be 48104)".
    std::vector<char> log (4096, '\0');
    sf_command (file.get(), SFC_GET_LOG_INFO, log.data(), (int) log.size() - 1);
    result.headerOverstates = std::string_view (log.data()).find ("(should be ") != std::string_view::npos &&
                              info.frames == result.decodedLength;

    result.lengthAnnounced = info.frames >= 0 && info.frames != std::numeric_limits<sf_count_t>::max();
    const juce::int64 announced = result.lengthAnnounced ? info.frames : result.decodedLength;

    if (sf_seek (file.get(), 0, SEEK_SET) != 0)
        return result;

    result.reader = std::make_unique<SndfileReader> (std::move (file), info, announced, result.decodedLength);
    return result;
}
} // namespace kestrane
