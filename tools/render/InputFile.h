#pragma once

// The render's input: the file checked, opened by its content and measured for what it really
// holds.

#include "RenderSupport.h"

#include <memory>
#include <string>

namespace kestrane
{
// The input can be opened: there, not a folder, readable; throws ToolError.
void checkInput (const juce::File& input);

struct OpenedInput
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 length = 0;      // the samples really there
    bool lengthAnnounced = true; // the header says how long the file is
    bool headerOverstates = false; // its header's sizes reach past its end, its length cut to what is there
    std::string decoderError;    // why decoding stopped before the end, if the decoder says
};

// Opens the input by its content, whatever its name, and finds how much it really holds; throws
// ToolError for a file that is no audio, or damaged beyond opening.
OpenedInput openInput (const juce::File& input);

// A warning for a file that holds less than it says, or whose decoder gave up before its end.
void warnIfCutShort (const juce::File& input, const OpenedInput& opened);
} // namespace kestrane
