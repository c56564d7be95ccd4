// The desktop application's Windows layer: Windows asks a program to quit through its window
// only, has no X display to check, and keeps settings and presets in its own folders.
#include "YsmerKestraneStandalonePlatform.h"

namespace ysmer::standalone
{
juce::String whyNoDesktop()
{
    return {};
}

void startQuitRequests (std::function<void()>) {}

void stopQuitRequests() {}

void quietAudioLibraries() {}

juce::String settingsFolderName()
{
    // Empty: the framework's default, the user's application data folder (as the framework's
    // own application keeps it, so settings saved by earlier versions stay).
    return {};
}

juce::Array<juce::File> presetFolders()
{
    juce::Array<juce::File> folders;
    for (const auto where :
         { juce::File::userDocumentsDirectory, juce::File::commonApplicationDataDirectory })
        folders.add (juce::File::getSpecialLocation (where)
                         .getChildFile ("VST3 Presets")
                         .getChildFile (JucePlugin_Manufacturer)
                         .getChildFile (JucePlugin_Name));
    return folders;
}
} // namespace ysmer::standalone
