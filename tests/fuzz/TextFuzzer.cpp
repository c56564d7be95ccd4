// Feeds arbitrary text to the typed-value reading of every parameter. The first byte
// picks the parameter; the rest is the text, as UTF-8 when it is well formed and
// otherwise byte by byte as Latin-1, since the editor only ever hands over well-formed
// strings (a framework string holding malformed UTF-8 is already broken).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "YsmerKestrane2016.h"
#include "YsmerKestraneUtf8.h"

namespace
{
YsmerKestrane* processor = nullptr;

void check (bool condition)
{
    if (!condition)
        __builtin_trap();
}

juce::String textFrom (const uint8_t* bytes, size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (bytes);
    const int numBytes = (int) juce::jmin (size, (size_t) 1 << 16);

    if (ysmer::isWellFormedUtf8 (chars, (size_t) numBytes))
        return juce::String::fromUTF8 (chars, numBytes);

    juce::String text;
    text.preallocateBytes ((size_t) numBytes * 2);

    for (int i = 0; i < numBytes && bytes[i] != 0; ++i)
        text += (juce::juce_wchar) bytes[i];

    return text;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::cerr.rdbuf (nullptr); // the framework's debug assertions are noise here
    processor = new YsmerKestrane();
    std::atexit ([] { delete processor; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const int index = data[0] % 8;
    const auto text = textFrom (data + 1, size - 1);
    const float before = processor->getParameter (index);
    const float normalised = processor->getParameterValueFromTextNormalized (index, text);

    check (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f);
    check (processor->getParameter (index) == before); // reading changes nothing
    return 0;
}
