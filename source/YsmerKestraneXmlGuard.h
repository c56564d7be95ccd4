#pragma once

#include "YsmerKestraneUtf8.h"

#include <cstring>

namespace ysmer
{
// How much of a document may reach the framework's XML parser: its size in bytes, its
// elements and its entities.
struct XmlLimits
{
    int maxBytes;
    int maxElements;
    int maxEntities;
};

// Limits on a settings document (the processor's saved state) before it reaches the
// framework's XML parser, wherever one is read: the processor's restore and every reader of
// preset and state files. A saved document is one element of about 330 bytes; the limits leave
// ample room for additions while keeping a corrupt or hostile project from harming the host.
inline constexpr XmlLimits settingsDocumentLimits{ 1 << 20, 64, 64 };

// Whether a document that came from outside (a project, a cache file) can be handed to the
// framework's XML parser without harming the process:
// - the parser and the element's destructor recurse once per nesting level, so deep
//   nesting exhausts the stack. Every element opens with a '<' of its own (also one spelled
//   inside an entity name, which the parser reads as elements), so counting them bounds
//   the depth;
// - each entity in an attribute value is appended by measuring and copying the whole value
//   so far, so many entities in a large document take quadratic time;
// - entities declared in a document type are expanded without any limit or recursion check,
//   and none of our documents ever declares one;
// - the parser steps over a multi-byte character by its first byte alone, so a broken
//   sequence walks it past the terminating zero or sends it round in circles; and the
//   framework's strings misjudge their length around an overlong form (see
//   isWellFormedUtf8), so only strict UTF-8 is let through.
inline bool isSafeToParse (const char* text, int numBytes, XmlLimits limits) noexcept
{
    if (numBytes < 0 || numBytes > limits.maxBytes || ! isWellFormedUtf8 (text, (size_t) numBytes))
        return false;

    int numElements = 0;
    int numEntities = 0;

    for (int i = 0; i < numBytes; ++i)
    {
        if (text[i] == '&' && ++numEntities > limits.maxEntities)
            return false;

        if (text[i] != '<')
            continue;

        const char next = i + 1 < numBytes ? text[i + 1] : '\0';

        if (next == '!' && numBytes - i >= 9 && std::memcmp (text + i, "<!DOCTYPE", 9) == 0)
            return false;

        // Closing tags, comments, character data and processing instructions open nothing.
        if (next != '/' && next != '!' && next != '?' && ++numElements > limits.maxElements)
            return false;
    }

    return true;
}
} // namespace ysmer
