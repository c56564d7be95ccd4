#pragma once

#include "Render.h"

namespace kestrane
{
// A short musical test signal, made here so the demo needs no sample files: plucked notes of a
// rising and falling phrase with a few clicks between them, mono, peaking at -6 dBFS.
juce::AudioBuffer<float> synthesiseDemoSignal (double sampleRateHz);

// Writes the test signal and a few renders of it that show what the effect does (a rising
// spiral, a subtle widening, a synced echo), each as WAV with its spectrogram, into `folder`,
// and prints where they are. `base` supplies the bundle and the block size.
void runDemo (const juce::File& folder, const RenderOptions& base);
} // namespace kestrane
