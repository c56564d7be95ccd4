// Feeds arbitrary bytes to the state loader, as a corrupt or hostile project would.
// Besides the sanitizers' own checks, every accepted block must leave the processor
// in a state that saves and reloads exactly, and a block that fails the first tests
// (too short, wrong magic) must change nothing at all.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

#include "YsmerKestrane2016.h"

namespace
{
struct Settings
{
    float normalised[8];
    int uiWidth, uiHeight;

    bool operator== (const Settings& other) const
    {
        return std::memcmp (normalised, other.normalised, sizeof (normalised)) == 0 &&
               uiWidth == other.uiWidth && uiHeight == other.uiHeight;
    }
};

Settings settingsOf (YsmerKestrane& processor)
{
    Settings s{};

    for (int i = 0; i < 8; ++i)
        s.normalised[i] = processor.getParameter (i);

    s.uiWidth = processor.uiWidth;
    s.uiHeight = processor.uiHeight;
    return s;
}

void check (bool condition)
{
    if (!condition)
        __builtin_trap();
}

// One pair of instances for the whole run: building the engine's delay memory for every
// input would cost more than the loading under test. Each input starts from the defaults.
YsmerKestrane* loader = nullptr;
YsmerKestrane* reloader = nullptr;
juce::MemoryBlock* defaultBlock = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The framework's debug assertions on odd XML names and text report through std::cerr;
    // at millions of inputs that is only noise. Sanitizer and fuzzer reports bypass the stream.
    std::cerr.rdbuf (nullptr);

    loader = new YsmerKestrane();
    reloader = new YsmerKestrane();
    defaultBlock = new juce::MemoryBlock();
    loader->getStateInformation (*defaultBlock);
    std::atexit (
        []
        {
            delete loader;
            delete reloader;
            delete defaultBlock;
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    loader->setStateInformation (defaultBlock->getData(), (int) defaultBlock->getSize());
    const auto before = settingsOf (*loader);

    const int sizeInBytes = (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max());
    loader->setStateInformation (data, sizeInBytes);
    const auto after = settingsOf (*loader);

    const bool failsEarly = sizeInBytes < 9 || std::memcmp (data, "VC2!", 4) != 0 ||
                            (juce::int32) juce::ByteOrder::littleEndianInt (data + 4) < 1;

    if (failsEarly)
        check (after == before);

    for (int i = 0; i < 8; ++i)
        check (after.normalised[i] >= 0.0f && after.normalised[i] <= 1.0f);

    // Whatever was loaded saves and reloads exactly.
    juce::MemoryBlock saved;
    loader->getStateInformation (saved);
    reloader->setStateInformation (defaultBlock->getData(), (int) defaultBlock->getSize());
    reloader->setStateInformation (saved.getData(), (int) saved.getSize());
    check (settingsOf (*reloader) == after);

    return 0;
}
