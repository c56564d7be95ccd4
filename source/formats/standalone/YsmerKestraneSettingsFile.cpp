// Owns telling a usable preset or state file from every other file, and saying what is wrong.
#include "YsmerKestraneSettingsFile.h"

#include <formats/vst3/YsmerKestraneVst3PresetFile.h>

#include <cstring>

namespace ysmer::standalone
{
namespace
{
// Taking the array by reference with size 5 admits only four-character literals plus their
// terminating zero, so the count of 4 below always fits.
bool startsWith (const juce::MemoryBlock& data, const char (&magic)[5])
{
    // The size test must come first: a 3-byte file returns false here instead of letting memcmp
    // read past the block.
    return data.getSize() >= 4 && std::memcmp (data.getData(), magic, 4) == 0;
}

SettingsFromFile refused (const juce::String& problem)
{
    return { std::nullopt, problem };
}
} // namespace

// Checks run from cheap to costly, and the first failure returns its own sentence; a result
// carries either a block or a problem.
SettingsFromFile readSettingsFile (const juce::File& file)
{
    // existsAsFile is false for a folder as well as for a missing path, hence the second question.
    if (!file.existsAsFile())
        return refused (file.isDirectory() ? "It is a folder, not a file." : "The file does not exist.");

    const auto size = file.getSize();
    if (size == 0)
        return refused ("The file is empty (0 bytes).");
    // Exactly 1,048,576 bytes still passes; one more is refused before any memory is taken for the
    // contents.
    if (size > maxSettingsFileBytes)
        return refused ("The file is " + juce::File::descriptionOfSizeInBytes (size) +
                        ", far larger than a preset file (a few kilobytes).");

    juce::MemoryBlock data;
    if (!file.loadFileAsData (data))
        return refused ("The file cannot be read.");

    if (startsWith (data, "VST3"))
    {
        const auto chunks = kestrane::readVst3PresetChunks (data);
        if (!chunks)
            return refused (
                "It is a damaged VST3 preset: its header or chunk list does not lie within the file.");
        // The four-byte mark shows only the container, so settingsBlockOf decides whether the
        // component state inside is usable.
        if (auto block = kestrane::settingsBlockOf (chunks->componentState))
            return { std::move (block), {} };
        return refused ("It is a VST3 preset of another plug-in, or a damaged one: it holds no settings of " +
                        juce::String (JucePlugin_Name) + ".");
    }

    // A state as the application saves it is the plug-in's state block itself.
    if (startsWith (data, "VC2!"))
    {
        // Here the whole file, mark included, is the candidate block.
        if (auto block = kestrane::settingsBlockOf (data))
            return { std::move (block), {} };
        return refused ("It is a damaged saved state, or another program's: it holds no settings of " +
                        juce::String (JucePlugin_Name) + ".");
    }

    return refused ("It is neither a VST3 preset (.vstpreset) nor a state saved by this application.");
}
} // namespace ysmer::standalone
