#pragma once

// The render's outputs: files that appear only when complete, the formats and sample formats
// written, and the held end of the audio that may fade out.

#include "RenderSupport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace kestrane
{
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

        stream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), writeBufferBytes);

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

        // A file replaced keeps its permissions, as an editor's save keeps them: a read-only one
        // replaced with --force stays read-only, so the next render over it asks again.
        struct stat info;
        if (::stat (temporary.getTargetFile().getFullPathName().toRawUTF8(), &info) == 0 &&
            ::chmod (temporary.getFile().getFullPathName().toRawUTF8(), info.st_mode & 07777) != 0)
            throw ToolError (argument + " " + path (temporary.getTargetFile()) +
                             ": cannot give the new file the old one's permissions (" +
                             std::strerror (errno) + ")");

        // A read-only target goes only with --force (checked at the start).
        if (force && temporary.getTargetFile().existsAsFile())
            temporary.getTargetFile().setReadOnly (false);

        if (!temporary.overwriteTargetFileWithTemporary())
            throw ToolError (argument + " " + path (temporary.getTargetFile()) + ": cannot replace the file");
    }

private:
    // Writes of whole pages in large pieces: the page cache takes them with far less work than the
    // framework's default of 16 kB, which splits the writer's blocks across pages.
    static constexpr size_t writeBufferBytes = 256 * 1024;

    juce::TemporaryFile temporary; // declared first: the stream is closed before the file goes
    std::string argument;
    bool force;
    std::unique_ptr<juce::FileOutputStream> stream;
};

// The output's format by its extension, checked to hold the sample format and not to be the
// input. Names alone decide, so a problem is a mistake in what was typed: throws CommandLineError.
std::unique_ptr<juce::AudioFormat> checkOutput (const juce::File& file, const juce::File& input,
                                                SampleFormat sampleFormat, const std::string& argument);

// A writer onto the pending file, which hands it its stream; throws ToolError.
std::unique_ptr<juce::AudioFormatWriter> makeWriter (juce::AudioFormat& format, PendingFile& file,
                                                     double rateHz, int channels, SampleFormat sampleFormat,
                                                     const juce::File& target, const std::string& argument);

// Float samples as the framework's writers take them in integer formats: -1 and below to the
// lowest int, 1 and above to the highest, the rest scaled by the highest and rounded to the
// nearest (ties to even), bit for bit as AudioFormatWriter converts them (NaN included).
void floatsToWriterInts (const float* source, int* destination, int numSamples);

// Writes the first `numSamples` of every channel, as writeFromAudioSampleBuffer() would, with the
// conversion above for integer formats; false when writing failed.
bool writeSamples (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& audio, int numSamples);

// Completes a float WAV header the framework's writer left, once the writer has closed the file.
void completeFloatWavHeader (const juce::File& file, const std::string& argument);

// "16-bit", "24-bit", "32-bit float".
const char* formatText (SampleFormat format);

// The --spectrogram file's name: a .png that is not the input; throws CommandLineError.
void checkPictureName (const juce::File& file, const juce::File& input);

// The last samples of the output, held back until it is known whether the tail ends at its
// limit and fades out there.
class HeldOutput
{
public:
    HeldOutput (int holdSamples, int blockSize)
        : hold (holdSamples)
        , buffer (2, holdSamples + passOnAtLeast + blockSize)
    {
    }

    // Appends a block and, once enough has gathered, passes on all but the last `hold` samples.
    // Passing on in batches keeps the moves of the held samples few, whatever the block size.
    // No allocation.
    template <typename Sink>
    void push (const juce::AudioBuffer<float>& block, int numSamples, Sink&& sink)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, count, block, ch, 0, numSamples);
        count += numSamples;

        if (count - hold >= passOnAtLeast)
            passOn (sink);
    }

    // Fades the held samples to silence (a raised cosine) and passes them on.
    template <typename Sink>
    void finish (bool fade, Sink&& sink)
    {
        if (count > hold)
            passOn (sink);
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

private:
    static constexpr int passOnAtLeast = 16384;

    // Passes on all but the last `hold` samples, which move to the front.
    template <typename Sink>
    void passOn (Sink& sink)
    {
        const int out = count - hold;
        sink (buffer, out);
        if (hold > 0)
            for (int ch = 0; ch < 2; ++ch)
                std::memmove (buffer.getWritePointer (ch), buffer.getReadPointer (ch, out),
                              sizeof (float) * (size_t) hold);
        count = hold;
    }

    int hold;
    juce::AudioBuffer<float> buffer;
    int count = 0;
};
} // namespace kestrane
