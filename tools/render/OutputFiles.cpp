// Owns writing: the output's format and sample format, the writer, the float WAV header, and the
// whole-file writer the demo uses.
#include "OutputFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace kestrane
{
namespace
{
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

} // namespace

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
        throw CommandLineError (argument + " " + path (file) +
                         ": the tool writes WAV, AIFF or FLAC files (name it .wav, .aiff or .flac)");

    if (file == input)
        throw CommandLineError (argument + " " + path (file) + ": is the input file");

    const auto depths = format->getPossibleBitDepths();
    if (!depths.contains (bitsFor (sampleFormat)))
        throw CommandLineError (argument + " " + path (file) + ": " + format->getFormatName().toStdString() +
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

namespace
{
constexpr int lowestInt = std::numeric_limits<int>::min();
constexpr int highestInt = std::numeric_limits<int>::max();

// Samples `from` ... `to` - 1 one by one, as AudioFormatWriter converts them.
inline void writerIntsOneByOne (const float* source, int* destination, int from, int to)
{
    for (int i = from; i < to; ++i)
    {
        const double x = source[i];
        destination[i] = x <= -1.0  ? lowestInt
                         : x >= 1.0 ? highestInt
                                    : juce::roundToInt ((double) highestInt * x);
    }
}

// Within (-1, 1) the scaled value fits an int, where the processor's conversion rounds as
// roundToInt() does (to the nearest, ties to even); at and beyond the limits the masks put the
// lowest and highest int. A group holding a NaN goes the scalar way, which keeps the framework's
// result for it. Each returns how many samples it converted.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KESTRANE_WRITER_INTS_AVX2 1
__attribute__ ((target ("avx2"))) int writerIntsAvx2 (const float* source, int* destination, int numSamples)
{
    const __m256d scale = _mm256_set1_pd ((double) highestInt);
    const __m256 minusOne = _mm256_set1_ps (-1.0f);
    const __m256 plusOne = _mm256_set1_ps (1.0f);
    const __m256i low = _mm256_set1_epi32 (lowestInt);
    const __m256i high = _mm256_set1_epi32 (highestInt);
    int i = 0;
    for (; i + 8 <= numSamples; i += 8)
    {
        const __m256 x = _mm256_loadu_ps (source + i);
        if (_mm256_movemask_ps (_mm256_cmp_ps (x, x, _CMP_UNORD_Q)) != 0)
        {
            writerIntsOneByOne (source, destination, i, i + 8);
            continue;
        }
        const __m128i a =
            _mm256_cvtpd_epi32 (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_castps256_ps128 (x)), scale));
        const __m128i b =
            _mm256_cvtpd_epi32 (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_extractf128_ps (x, 1)), scale));
        __m256i result = _mm256_inserti128_si256 (_mm256_castsi128_si256 (a), b, 1);
        result =
            _mm256_blendv_epi8 (result, low, _mm256_castps_si256 (_mm256_cmp_ps (x, minusOne, _CMP_LE_OQ)));
        result =
            _mm256_blendv_epi8 (result, high, _mm256_castps_si256 (_mm256_cmp_ps (x, plusOne, _CMP_GE_OQ)));
        _mm256_storeu_si256 ((__m256i*) (destination + i), result);
    }
    return i;
}
#endif

#if defined(__SSE2__) || defined(_M_X64)
int writerIntsSse2 (const float* source, int* destination, int numSamples)
{
    const __m128d scale = _mm_set1_pd ((double) highestInt);
    const __m128 minusOne = _mm_set1_ps (-1.0f);
    const __m128 plusOne = _mm_set1_ps (1.0f);
    const __m128i low = _mm_set1_epi32 (lowestInt);
    const __m128i high = _mm_set1_epi32 (highestInt);
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 x = _mm_loadu_ps (source + i);
        if (_mm_movemask_ps (_mm_cmpunord_ps (x, x)) != 0)
        {
            writerIntsOneByOne (source, destination, i, i + 4);
            continue;
        }
        const __m128i a = _mm_cvtpd_epi32 (_mm_mul_pd (_mm_cvtps_pd (x), scale));
        const __m128i b = _mm_cvtpd_epi32 (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), scale));
        const __m128i scaled = _mm_unpacklo_epi64 (a, b);
        const __m128i atOrBelow = _mm_castps_si128 (_mm_cmple_ps (x, minusOne));
        const __m128i atOrAbove = _mm_castps_si128 (_mm_cmpge_ps (x, plusOne));
        __m128i result = _mm_or_si128 (_mm_and_si128 (atOrBelow, low), _mm_andnot_si128 (atOrBelow, scaled));
        result = _mm_or_si128 (_mm_and_si128 (atOrAbove, high), _mm_andnot_si128 (atOrAbove, result));
        _mm_storeu_si128 ((__m128i*) (destination + i), result);
    }
    return i;
}
#endif
} // namespace

void floatsToWriterInts (const float* source, int* destination, int numSamples)
{
    int i = 0;
#if KESTRANE_WRITER_INTS_AVX2
    static const bool avx2 = __builtin_cpu_supports ("avx2");
    if (avx2)
        i = writerIntsAvx2 (source, destination, numSamples);
#endif
#if defined(__SSE2__) || defined(_M_X64)
    i += writerIntsSse2 (source + i, destination + i, numSamples - i);
#endif
    writerIntsOneByOne (source, destination, i, numSamples);
}

bool writeSamples (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& audio, int numSamples)
{
    const int channels = audio.getNumChannels();
    if (writer.isFloatingPoint() || channels > 2 || channels != writer.getNumChannels())
        return writer.writeFromAudioSampleBuffer (audio, 0, numSamples);

    // In pieces, as the framework converts them, so the scratch stays in the cache.
    constexpr int piece = 4096;
    int scratch[2][piece];
    const int* pointers[3] = { scratch[0], scratch[1], nullptr };
    pointers[channels] = nullptr;
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (piece, numSamples - done);
        for (int ch = 0; ch < channels; ++ch)
            floatsToWriterInts (audio.getReadPointer (ch, done), scratch[ch], n);
        if (!writer.write (pointers, n))
            return false;
        done += n;
    }
    return true;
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

void checkPictureName (const juce::File& file, const juce::File& input)
{
    if (!file.hasFileExtension (".png"))
        throw CommandLineError ("--spectrogram " + path (file) + ": the tool writes PNG files (name it .png)");

    if (file == input)
        throw CommandLineError ("--spectrogram " + path (file) + ": is the input file");
}

void writeAudioFile (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRateHz,
                     SampleFormat format, const std::string& argument)
{
    auto container = checkOutput (target, {}, format, argument);
    PendingFile file (target, argument);
    auto writer =
        makeWriter (*container, file, sampleRateHz, audio.getNumChannels(), format, target, argument);

    if (!writeSamples (*writer, audio, audio.getNumSamples()))
        throw ToolError (argument + " " + path (target) + ": writing failed (disk full?)");

    writer.reset();
    if (format == SampleFormat::float32)
        completeFloatWavHeader (file.file(), argument);
    file.commit();
}
} // namespace kestrane
