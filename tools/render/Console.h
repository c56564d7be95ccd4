#pragma once

// The tool's messages and its progress line on a terminal, shared by every thread of a render.

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

namespace kestrane
{
// The tool's messages: results on stdout, notes, warnings and errors on stderr, one line each,
// from any thread; a progress line on a terminal is cleared before and redrawn after them.
namespace console
{
void setQuiet (bool quiet);             // --quiet: results, notes and progress are left out
void result (const juce::String& line); // stdout
void note (const std::string& text);
void warning (const std::string& text); // shown even with --quiet
void error (const std::string& text);   // shown even with --quiet
} // namespace console

// The progress line of everything being rendered: on a terminal (when wanted), nothing otherwise.
namespace progress
{
void start (bool wanted, int numFiles, int numWorkers);
void track (int worker, std::atomic<double>* fraction); // a worker's file's fraction done, or none
void fileDone();
void redraw(); // at most ten times a second; never waits for the console
void stop();
} // namespace progress
} // namespace kestrane
