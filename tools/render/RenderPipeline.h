#pragma once

// The render's file work on threads of its own: the input read, converted and checked ahead of
// the plug-in, the output written (and analysed for the spectrogram) behind it, so that the
// render's audio thread does little besides handing blocks to the plug-in. Memory stays bounded
// whatever the file's length: a few chunks of audio on each side. Used by RenderFile.cpp only.

#include "OutputFiles.h"
#include "Spectrogram.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kestrane::pipeline
{
// Frames per chunk and chunks in flight on each side: 4 x 64k stereo frames are 2 MB.
constexpr int chunkFrames = 65536;
constexpr int chunksInFlight = 4;

//==============================================================================
// Chunks of audio handed from one producer to several consumers through a fixed ring of slots.
// Every consumer sees every chunk, in order; a slot is filled again once all have released it.
class ChunkRing
{
public:
    struct Chunk
    {
        juce::AudioBuffer<float> audio;
        juce::int64 start = 0; // the position of its first frame in the file
        int frames = 0;
        bool failed = false;           // input: the file could not be read here
        std::vector<int> nonFinite[2]; // input: frames whose sample was not a number, per channel
    };

    ChunkRing (int numChannels, int numConsumers)
        : slots ((size_t) chunksInFlight)
        , released ((size_t) numConsumers, 0)
    {
        for (auto& slot : slots)
            slot.audio.setSize (numChannels, chunkFrames);
    }

    // Producer: the slot to fill next, once one is free; nullptr once cancelled.
    Chunk* slotToFill()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [&] { return cancelled || published - oldestReleased() < chunksInFlight; });
        return cancelled ? nullptr : &slots[(size_t) (published % chunksInFlight)];
    }

    // Producer: the slot from slotToFill() is ready.
    void publish()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++published;
        changed.notify_all();
    }

    // Producer: nothing more comes.
    void close()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        closed = true;
        changed.notify_all();
    }

    // Consumer: its next chunk, once there; nullptr after the last one or once cancelled.
    const Chunk* next (int consumer)
    {
        std::unique_lock<std::mutex> lock (mutex);
        auto& done = released[(size_t) consumer];
        changed.wait (lock, [&] { return cancelled || done < published || closed; });
        return cancelled || done == published ? nullptr : &slots[(size_t) (done % chunksInFlight)];
    }

    // Consumer: done with the chunk from next().
    void release (int consumer)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++released[(size_t) consumer];
        changed.notify_all();
    }

    // Everyone stops waiting.
    void cancel()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        cancelled = true;
        changed.notify_all();
    }

private:
    juce::int64 oldestReleased() const { return *std::min_element (released.begin(), released.end()); }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Chunk> slots;
    std::vector<juce::int64> released; // chunks each consumer is done with
    juce::int64 published = 0;
    bool closed = false;
    bool cancelled = false;
};

// Threads serving a ring. The first exception any of them throws cancels the ring and is
// rethrown by join(); the destructor cancels and joins.
class Workers
{
public:
    explicit Workers (ChunkRing& ringToCancel)
        : ring (ringToCancel)
    {
    }

    ~Workers()
    {
        ring.cancel();
        joinAll();
    }

    template <typename Function>
    void start (Function&& body)
    {
        threads.emplace_back (
            [this, body = std::forward<Function> (body)]() mutable
            {
                try
                {
                    body();
                }
                catch (...)
                {
                    {
                        const std::lock_guard<std::mutex> lock (mutex);
                        if (!failure)
                            failure = std::current_exception();
                    }
                    ring.cancel();
                }
            });
    }

    // Waits for every thread to end by itself; rethrows the first exception.
    void join()
    {
        joinAll();
        if (failed())
            std::rethrow_exception (failure);
    }

    bool failed()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return failure != nullptr;
    }

private:
    void joinAll()
    {
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    }

    ChunkRing& ring;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::exception_ptr failure;
};

//==============================================================================
// What the render does to every input sample, read ahead or (after a failed read) block by
// block: samples that are not numbers (NaN, infinite) become silence, each place told to
// `found`.
template <typename Found>
void silenceNonFinite (float* x, int n, Found&& found)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite (x[i]))
        {
            x[i] = 0.0f;
            found (i);
        }
}

// The input as its spectrum is drawn, into mix[from] ... mix[to - 1]: the two channels' mean,
// or the one channel.
inline void mixForSpectrum (const juce::AudioBuffer<float>& audio, int numChannels, int from, int to,
                            float* mix)
{
    const float* left = audio.getReadPointer (0);
    const float* right = audio.getReadPointer (numChannels == 2 ? 1 : 0);
    for (int i = from; i < to; ++i)
        mix[i] = numChannels == 2 ? 0.5f * (left[i] + right[i]) : left[i];
}

//==============================================================================
// The input, read and converted ahead of the render on a thread of its own, from the start to
// `length`. Samples that are not numbers are made silence there and their places kept, so the
// render counts them as before. With a spectrogram, a second thread analyses the input
// (channels mixed as the picture shows them).
class InputAhead
{
public:
    InputAhead (juce::AudioFormatReader& readerToUse, juce::int64 lengthToRead,
                SpectrumHistory* spectrumToFill)
        : reader (readerToUse)
        , length (lengthToRead)
        , numChannels ((int) readerToUse.numChannels)
        , spectrum (spectrumToFill)
        , ring (numChannels, spectrumToFill != nullptr ? 2 : 1)
        , workers (ring)
    {
        workers.start ([this] { read(); });
        if (spectrum != nullptr)
            workers.start ([this] { analyse(); });
    }

    // Render thread: copies `count` frames from `position` (just after the frames copied last)
    // into the first channels of `block`, and adds the samples that were not numbers to
    // `nonFinite`. False where the file could not be read: the threads have ended then, and the
    // caller reads from `position` on itself.
    bool copyTo (juce::AudioBuffer<float>& block, juce::int64 position, int count, juce::int64& nonFinite)
    {
        juce::int64 found = 0;
        for (int done = 0; done < count;)
        {
            if (current == nullptr)
            {
                current = ring.next (0);
                if (current == nullptr || current->failed)
                {
                    workers.join(); // the reader stopped at the failure; the analysis reaches it
                    current = nullptr;
                    return false;
                }
            }

            const int offset = (int) (position + done - current->start);
            const int piece = std::min (count - done, current->frames - offset);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                block.copyFrom (ch, done, current->audio, ch, offset, piece);
                const auto& places = current->nonFinite[ch];
                if (!places.empty())
                    found += std::lower_bound (places.begin(), places.end(), offset + piece) -
                             std::lower_bound (places.begin(), places.end(), offset);
            }
            done += piece;

            if (offset + piece == current->frames)
            {
                ring.release (0);
                current = nullptr;
            }
        }
        nonFinite += found;
        return true;
    }

    // Waits for the threads: the reader has read everything, the analysis has seen it.
    void finish() { workers.join(); }

    // Where the analysis thread stopped: the input spectrum holds the samples before this.
    juce::int64 analysed() const { return analysedUpTo; }

private:
    void read()
    {
        for (juce::int64 start = 0; start < length; start += chunkFrames)
        {
            auto* chunk = ring.slotToFill();
            if (chunk == nullptr)
                return;

            chunk->start = start;
            chunk->frames = (int) std::min<juce::int64> (chunkFrames, length - start);
            chunk->failed = !reader.read (&chunk->audio, 0, chunk->frames, start, true, true);

            for (int ch = 0; ch < numChannels && !chunk->failed; ++ch)
            {
                auto& places = chunk->nonFinite[ch];
                places.clear();
                silenceNonFinite (chunk->audio.getWritePointer (ch), chunk->frames,
                                  [&places] (int i) { places.push_back (i); });
            }

            ring.publish();
            if (chunk->failed)
                break;
        }
        ring.close();
    }

    void analyse()
    {
        std::vector<float> mix ((size_t) chunkFrames);
        while (const auto* chunk = ring.next (1))
        {
            if (chunk->failed)
                return;

            mixForSpectrum (chunk->audio, numChannels, 0, chunk->frames, mix.data());
            spectrum->push (mix.data(), chunk->frames);
            analysedUpTo = chunk->start + chunk->frames;
            ring.release (1);
        }
    }

    juce::AudioFormatReader& reader;
    const juce::int64 length;
    const int numChannels;
    SpectrumHistory* const spectrum;
    ChunkRing ring;
    const ChunkRing::Chunk* current = nullptr; // the render thread's chunk
    juce::int64 analysedUpTo = 0;              // read after finish()
    Workers workers;                           // last: its threads end before the rest goes
};

//==============================================================================
// The stereo output, written behind the render on a thread of its own; with a spectrogram, one
// more thread per output channel analyses it. A failed write is remembered and ends nothing by
// itself: the render asks failed() and stops with its message.
//
// The thread also has the system start writing each chunk to the disk (`file`, the one the
// writer fills) as soon as it is written, rather than all at once when the finished file
// replaces an older one of the same name: ext4 writes a file out before such a rename.
class OutputBehind
{
public:
    OutputBehind (juce::AudioFormatWriter& writerToUse, const juce::File& file, SpectrumHistory* leftSpectrum,
                  SpectrumHistory* rightSpectrum)
        : writer (writerToUse)
        , ring (2, leftSpectrum != nullptr ? 3 : 1)
        , workers (ring)
    {
        workers.start ([this, file] { write (file); });
        if (leftSpectrum != nullptr)
        {
            workers.start ([this, leftSpectrum] { analyse (1, 0, *leftSpectrum); });
            workers.start ([this, rightSpectrum] { analyse (2, 1, *rightSpectrum); });
        }
    }

    // Render thread: queues the first `numSamples` of both channels; false once anything failed.
    bool append (const juce::AudioBuffer<float>& audio, int numSamples)
    {
        for (int done = 0; done < numSamples;)
        {
            if (failed())
                return false;

            if (filling == nullptr)
            {
                filling = ring.slotToFill();
                if (filling == nullptr)
                    return false;
                filling->frames = 0;
            }

            const int piece = std::min (numSamples - done, chunkFrames - filling->frames);
            for (int ch = 0; ch < 2; ++ch)
                filling->audio.copyFrom (ch, filling->frames, audio, ch, done, piece);
            filling->frames += piece;
            done += piece;

            if (filling->frames == chunkFrames)
            {
                ring.publish();
                filling = nullptr;
            }
        }
        return true;
    }

    // Writing has failed (or a thread stopped with an error, which finish() rethrows).
    bool failed() { return writeFailed.load (std::memory_order_relaxed) || workers.failed(); }

    // Render thread: queues the rest and waits until everything is written and analysed; false
    // when writing failed.
    bool finish()
    {
        if (filling != nullptr && filling->frames > 0)
            ring.publish();
        filling = nullptr;
        ring.close();
        workers.join();
        return !writeFailed.load();
    }

private:
    void write (const juce::File& file)
    {
#ifdef __linux__
        const int written = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
#else
        juce::ignoreUnused (file);
#endif
        while (const auto* chunk = ring.next (0))
        {
            // After a failure the rest is let through unwritten, so the render never waits.
            if (!writeFailed.load (std::memory_order_relaxed) &&
                !writeSamples (writer, chunk->audio, chunk->frames))
                writeFailed.store (true);
            ring.release (0);
#ifdef __linux__
            if (written >= 0)
                ::sync_file_range (written, 0, 0, SYNC_FILE_RANGE_WRITE); // starts, does not wait
#endif
        }
#ifdef __linux__
        if (written >= 0)
            ::close (written);
#endif
    }

    void analyse (int consumer, int channel, SpectrumHistory& spectrum)
    {
        while (const auto* chunk = ring.next (consumer))
        {
            spectrum.push (chunk->audio.getReadPointer (channel), chunk->frames);
            ring.release (consumer);
        }
    }

    juce::AudioFormatWriter& writer;
    ChunkRing ring;
    ChunkRing::Chunk* filling = nullptr; // the render thread's chunk
    std::atomic<bool> writeFailed{ false };
    Workers workers; // last: its threads end before the rest goes
};

//==============================================================================
// The levels the tail listens to: per sample the louder channel's magnitude, as
// std::max (std::abs (left), std::abs (right)) gives it (NaN only when the left one is). A
// sample is quiet when its level is below the threshold (a NaN level is not).

// The first sample from `from` on that is not quiet, or `n` when none is.
inline int firstNotQuiet (const float* left, const float* right, int from, int n, float threshold)
{
    int i = from;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 sign = _mm_set1_ps (-0.0f);
    const __m128 limit = _mm_set1_ps (threshold);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_andnot_ps (sign, _mm_loadu_ps (left + i));
        const __m128 r = _mm_andnot_ps (sign, _mm_loadu_ps (right + i));
        const __m128 level = _mm_max_ps (r, l); // r > l ? r : l, that is std::max (l, r)
        if (const int loud = _mm_movemask_ps (_mm_cmpnlt_ps (level, limit)); loud != 0)
            return i + __builtin_ctz ((unsigned) loud);
    }
#endif
    for (; i < n; ++i)
        if (!(std::max (std::abs (left[i]), std::abs (right[i])) < threshold))
            return i;
    return n;
}

// The last sample before `n` and from `from` on that is not quiet, or `from` - 1 when none is.
inline int lastNotQuiet (const float* left, const float* right, int from, int n, float threshold)
{
    int i = n;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 sign = _mm_set1_ps (-0.0f);
    const __m128 limit = _mm_set1_ps (threshold);
    for (; i - 4 >= from; i -= 4)
    {
        const __m128 l = _mm_andnot_ps (sign, _mm_loadu_ps (left + i - 4));
        const __m128 r = _mm_andnot_ps (sign, _mm_loadu_ps (right + i - 4));
        const __m128 level = _mm_max_ps (r, l); // as in firstNotQuiet
        if (const int loud = _mm_movemask_ps (_mm_cmpnlt_ps (level, limit)); loud != 0)
            return i - 4 + 31 - __builtin_clz ((unsigned) loud);
    }
#endif
    for (; i > from; --i)
        if (!(std::max (std::abs (left[i - 1]), std::abs (right[i - 1])) < threshold))
            return i - 1;
    return from - 1;
}

// Where a tail ends: at the first sample that ends a run of `silenceToStop` quiet samples, on or
// after the input's last sample. Fed the output block by block; the run goes on across blocks.
class QuietEnd
{
public:
    explicit QuietEnd (juce::int64 samplesOfSilence, float level)
        : silenceToStop (samplesOfSilence)
        , threshold (level)
    {
    }

    // How many of the block's `n` samples the file keeps: all of them, or up to and with the
    // sample that ends the quiet run (then ended() is true). `firstEnd` is the first sample of
    // the block the file may end on (0, or where the input's last sample lies in it, or beyond).
    // Audio thread: no allocation.
    //
    // A run that ends the file is either the one going on from earlier blocks or one wholly
    // inside this block; the latter needs a block longer than the run. For blocks no longer than
    // that, only the block's first and last loud samples matter: both are found from the block's
    // ends, so a loud block costs a few instructions, not a look at every sample.
    int keep (const float* left, const float* right, int n, juce::int64 firstEnd)
    {
        if (n > silenceToStop)
            return keepSampleRunBySampleRun (left, right, n, firstEnd);

        const int firstLoud = firstNotQuiet (left, right, 0, n, threshold);
        if (const auto kept = endInRun (0, firstLoud, firstEnd))
            return *kept;
        if (firstLoud == n)
            return n;

        // The runs after the first loud sample are shorter than the block, so none ends the
        // file here; the one after the last loud sample goes on into the next block.
        quietRun = n - 1 - lastNotQuiet (left, right, firstLoud, n, threshold);
        return n;
    }

    bool ended() const { return hasEnded; }
    juce::int64 quietSamples() const { return quietRun; }

private:
    // Samples `from` ... `loud` - 1 are quiet, going on from the run so far: where the file ends
    // among them, if it does (sample k of them ends a run of quietRun + (k - from + 1)).
    std::optional<int> endInRun (int from, int loud, juce::int64 firstEnd)
    {
        const juce::int64 k = std::max<juce::int64> ({ from, firstEnd, silenceToStop - quietRun + from - 1 });
        if (k < loud)
        {
            quietRun += k - from + 1;
            hasEnded = true;
            return (int) k + 1;
        }
        quietRun += loud - from;
        return std::nullopt;
    }

    // Run by run of quiet samples through the whole block: for blocks longer than a quiet run.
    int keepSampleRunBySampleRun (const float* left, const float* right, int n, juce::int64 firstEnd)
    {
        for (int i = 0; i < n;)
        {
            const int loud = firstNotQuiet (left, right, i, n, threshold);
            if (const auto kept = endInRun (i, loud, firstEnd))
                return *kept;
            if (loud < n)
                quietRun = 0;
            i = loud + 1;
        }
        return n;
    }

    juce::int64 silenceToStop;
    float threshold;
    juce::int64 quietRun = 0;
    bool hasEnded = false;
};

// The highest level of the first `n` samples and `peak`, as std::max keeps it (NaN levels
// leave it as it is).
inline float peakLevel (const float* left, const float* right, int n, float peak)
{
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 sign = _mm_set1_ps (-0.0f);
    __m128 highest = _mm_set1_ps (peak);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_andnot_ps (sign, _mm_loadu_ps (left + i));
        const __m128 r = _mm_andnot_ps (sign, _mm_loadu_ps (right + i));
        highest = _mm_max_ps (_mm_max_ps (r, l), highest); // std::max (highest, level)
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, highest);
    peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
#endif
    for (; i < n; ++i)
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
    return peak;
}
} // namespace kestrane::pipeline
