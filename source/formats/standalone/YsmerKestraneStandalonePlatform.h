#pragma once

// What the desktop application does differently on each system, one layer per system
// (YsmerKestraneStandaloneLinux.cpp, YsmerKestraneStandaloneWindows.cpp); the application
// itself is the same everywhere.

#include <juce_core/juce_core.h>

#include <functional>

namespace ysmer::standalone
{
// Empty when the application can open its windows; otherwise why not, as one sentence (Linux:
// the X display that cannot be opened, which the framework would crash on).
juce::String whyNoDesktop();

// Quit requests that reach the process from outside its window (Linux: SIGTERM, SIGINT and
// SIGHUP) call `quit` on the message thread, until stopQuitRequests.
void startQuitRequests (std::function<void()> quit);
void stopQuitRequests();

// Keeps audio libraries' own chatter off the terminal (Linux: the JACK library's lines about a
// server that does not run). Before the audio devices are first looked for.
void quietAudioLibraries();

// The folder of the framework's settings file, as a PropertiesFile's folder name (Linux:
// ~/.config; Windows: the user's application data folder).
juce::String settingsFolderName();

// Where this system keeps the plug-in's VST3 presets, the user's own folder first: where the
// preset file chooser opens when no preset file has been loaded yet.
juce::Array<juce::File> presetFolders();
} // namespace ysmer::standalone
