// The render tool's own float-to-int conversion against the framework's writers: the same ints
// for every sample (limits, NaN, infinities, ties), and the same file bytes in every format.
#include "OutputFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Keeps the ints the framework's writeFromFloatArrays() hands to an integer writer.
struct RecordingWriter : juce::AudioFormatWriter
{
    RecordingWriter()
        : juce::AudioFormatWriter (nullptr, "recording", 48000.0, 1, 24)
    {
    }

    bool write (const int** samples, int numSamples) override
    {
        seen.insert (seen.end(), samples[0], samples[0] + numSamples);
        return true;
    }

    std::vector<int> seen;
};

std::vector<int> frameworkInts (const std::vector<float>& samples)
{
    RecordingWriter writer;
    const float* channels[] = { samples.data(), nullptr };
    writer.writeFromFloatArrays (channels, 1, (int) samples.size());
    return writer.seen;
}

float bitsAsFloat (unsigned bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// The samples where a conversion goes wrong first: the limits and the floats beside them,
// infinities, NaNs with different payloads, zeros, halves of the scale, and noise past the limits.
std::vector<float> awkwardSamples()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> samples = { 0.0f,
                                   -0.0f,
                                   1.0f,
                                   -1.0f,
                                   std::nextafter (1.0f, 0.0f),
                                   std::nextafter (-1.0f, 0.0f),
                                   std::nextafter (1.0f, 2.0f),
                                   std::nextafter (-1.0f, -2.0f),
                                   inf,
                                   -inf,
                                   bitsAsFloat (0x7fc00000u),
                                   bitsAsFloat (0xffc00001u),
                                   bitsAsFloat (0x7fa5a5a5u),
                                   bitsAsFloat (0x7fffffffu),
                                   std::numeric_limits<float>::denorm_min(),
                                   1.0e-30f,
                                   0.5f,
                                   -0.5f,
                                   1.5f / 2147483647.0f,
                                   -2.5f / 2147483647.0f,
                                   1.0f / 65536.0f,
                                   1.0f / 8388608.0f };
    juce::Random random (11);
    for (int i = 0; i < 4000; ++i)
        samples.push_back (3.0f * random.nextFloat() - 1.5f);
    for (int i = 0; i < 4000; ++i)
        samples.push_back ((random.nextFloat() - 0.5f) * 1.0e-4f);
    return samples;
}

TEST (WriterSamples, ConvertsEverySampleAsTheFrameworkDoes)
{
    const auto samples = awkwardSamples();
    const auto expected = frameworkInts (samples);

    // Every start and length near the vector widths, so that the NaNs and limits fall on every
    // lane and into the leftovers.
    for (int offset = 0; offset < 9; ++offset)
        for (int length : { 0, 1, 3, 4, 5, 7, 8, 9, 15, 17, 31, (int) samples.size() - offset })
        {
            std::vector<int> ours ((size_t) length, 12345);
            kestrane::floatsToWriterInts (samples.data() + offset, ours.data(), length);
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (ours[(size_t) i], expected[(size_t) (offset + i)])
                    << "sample " << offset + i << " (" << samples[(size_t) (offset + i)] << "), length "
                    << length;
        }
}

// A file of loud stereo noise written once by the framework and once through writeSamples().
juce::MemoryBlock written (juce::AudioFormat& format, int bits, const juce::AudioBuffer<float>& audio,
                           bool ours)
{
    juce::MemoryBlock bytes;
    const int quality = format.getQualityOptions().isEmpty() ? 0 : 5;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 2, bits, {}, quality));
    EXPECT_NE (writer, nullptr);
    if (writer == nullptr)
        return bytes;
    // In two calls, as the render writes chunk after chunk.
    const int half = audio.getNumSamples() / 2 + 3;
    juce::AudioBuffer<float> first (2, half), second (2, audio.getNumSamples() - half);
    for (int ch = 0; ch < 2; ++ch)
    {
        first.copyFrom (ch, 0, audio, ch, 0, half);
        second.copyFrom (ch, 0, audio, ch, half, second.getNumSamples());
    }
    for (const auto* part : { &first, &second })
        EXPECT_TRUE (ours ? kestrane::writeSamples (*writer, *part, part->getNumSamples())
                          : writer->writeFromAudioSampleBuffer (*part, 0, part->getNumSamples()));
    writer.reset();
    return bytes;
}

TEST (WriterSamples, WritesTheFrameworksBytesInEveryFormat)
{
    juce::AudioBuffer<float> audio (2, 10007);
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, 2.4f * random.nextFloat() - 1.2f);
    audio.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    const struct
    {
        juce::AudioFormat* format;
        int bits;
    } cases[] = { { &wav, 16 },  { &wav, 24 },  { &wav, 32 }, { &aiff, 16 },
                  { &aiff, 24 }, { &flac, 16 }, { &flac, 24 } };

    for (const auto& c : cases)
    {
        auto* format = c.format;
        const auto framework = written (*format, c.bits, audio, false);
        const auto ours = written (*format, c.bits, audio, true);
        EXPECT_GT (framework.getSize(), 1000u);
        EXPECT_TRUE (framework == ours) << format->getFormatName() << " " << c.bits << "-bit";
    }
}
} // namespace
