#pragma once

#include <cstdint>

// The echo memory: a circular buffer written one sample at a time and read at a fractional
// distance behind the write position with linear interpolation. The size is a power of two so
// every wrap is a bitwise AND, and the write position runs backwards through memory, so the
// sample written k steps ago sits at (writeIndex + k) & mask.
struct YMod_DelayLine
{
    float* buffer = nullptr; // owned; size samples
    int64_t writeIndex = 0;  // always in 0..mask
    int64_t mask = 0;
    int64_t size = 0;

    YMod_DelayLine();
    ~YMod_DelayLine();
    YMod_DelayLine (const YMod_DelayLine&) = delete;
    YMod_DelayLine& operator= (const YMod_DelayLine&) = delete;

    // Reallocates and silences the memory. newSize must be a power of two (anything else is
    // refused and leaves the line as it was). Message thread only: allocates.
    void SetSize (int64_t newSize);

    // Silences the memory; the write position stays. Audio thread (or while not processing):
    // no allocation, no lock.
    void Clear();

    // The three per-sample operations, in the order write, read, advance. They work on a
    // Cursor so the block loop can keep the position in a register while it runs.
    struct Cursor
    {
        float* buffer;
        int64_t writeIndex;
        int64_t mask;

        // Audio thread: no allocation, no lock.
        void Write (float x) const { buffer[writeIndex & mask] = x; }

        // d >= 0 in samples. Because the write comes first, d = 0 returns the sample just
        // written. Audio thread: no allocation, no lock.
        float Read (float d) const
        {
            // Truncating through 64 bits gives the same slot as 32 bits for every delay the
            // engine asks for, and stays defined even for absurd sample rates.
            const int64_t n = static_cast<int64_t> (d);
            const float f = d - static_cast<float> (n);
            const int64_t i0 = (writeIndex + n) & mask;
            const int64_t i1 = (i0 + 1) & mask;
            return (1.0f - f) * buffer[i0] + f * buffer[i1];
        }

        // Audio thread: no allocation, no lock.
        void Advance() { writeIndex = (writeIndex - 1) & mask; }
    };

    // Audio thread: no allocation, no lock.
    Cursor GetCursor() const { return Cursor{ buffer, writeIndex, mask }; }
    void SetWriteIndex (int64_t index) { writeIndex = index & mask; }

    // Audio thread: no allocation, no lock.
    void Write (float x) const { GetCursor().Write (x); }
    float Read (float d) const { return GetCursor().Read (d); }
    void Advance() { writeIndex = (writeIndex - 1) & mask; }
};
