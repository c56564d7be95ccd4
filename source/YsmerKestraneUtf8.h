#pragma once

#include <cstddef>

namespace ysmer
{
// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF,
// no sequence cut short. The framework's own check lets overlong forms through, and
// its strings then misjudge their length: a zero byte spelled in two bytes (C0 80)
// ends a string for one routine and not for the next, which copies past the end.
inline bool isWellFormedUtf8 (const char* text, size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;

    while (i < numBytes)
    {
        const unsigned lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t numContinuations;
        unsigned codePoint, smallest;

        if (lead >= 0xc0 && lead <= 0xdf)
        {
            numContinuations = 1;
            codePoint = lead & 0x1f;
            smallest = 0x80;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            numContinuations = 2;
            codePoint = lead & 0x0f;
            smallest = 0x800;
        }
        else if (lead >= 0xf0 && lead <= 0xf7)
        {
            numContinuations = 3;
            codePoint = lead & 0x07;
            smallest = 0x10000;
        }
        else
        {
            return false;
        }

        if (numBytes - i <= numContinuations)
            return false;

        for (size_t k = 1; k <= numContinuations; ++k)
        {
            const unsigned next = bytes[i + k];

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3f);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += numContinuations + 1;
    }

    return true;
}
} // namespace ysmer
