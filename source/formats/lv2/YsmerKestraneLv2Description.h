#pragma once

#include <juce_core/juce_core.h>

namespace ysmer::lv2
{
// Completes the description the framework's LV2 client wrote into `dspFile` at build time (see
// the source for what changes and why). False if the file is not as the client writes it.
bool completeDescription (const juce::File& dspFile);
} // namespace ysmer::lv2
