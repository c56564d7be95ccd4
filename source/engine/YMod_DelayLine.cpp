/*
 * Allocates, resizes and silences the echo memory, keeping mask at size - 1 so each wrap stays
 * inside it.
 */
#include "YMod_DelayLine.h"

#include <algorithm>

namespace
{
constexpr int64_t initialSize = 32768;

bool IsPowerOfTwo (int64_t n)
{
    // 8 & 7 is 0, but 6 & 5 leaves 4.
    return n > 0 && (n & (n - 1)) == 0;
}
} // namespace

YMod_DelayLine::YMod_DelayLine()
    : buffer (new float[initialSize]())
    , writeIndex (0)
    , mask (initialSize - 1)
    , size (initialSize)
{
}

YMod_DelayLine::~YMod_DelayLine()
{
    delete[] buffer;
}

void YMod_DelayLine::SetSize (int64_t newSize)
{
    if (newSize == size || !IsPowerOfTwo (newSize))
        return;

    // Cursors taken earlier keep the freed pointer, so fetch new ones afterwards.
    delete[] buffer;
    buffer = new float[static_cast<size_t> (newSize)]();
    writeIndex = 0;
    size = newSize;
    mask = newSize - 1;
}

// Audio thread (or while not processing): no allocation, no lock.
void YMod_DelayLine::Clear()
{
    if (size >= 1)
        std::fill (buffer, buffer + size, 0.0f);
}
