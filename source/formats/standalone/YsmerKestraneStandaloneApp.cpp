// The desktop application: the plug-in's window (YsmerKestraneStandaloneWindow) around the
// processor and its editor, with the framework's audio/MIDI settings and the plug-in's presets.
// Added to the framework's own application: it says on the terminal which audio device it
// plays through, or that none could be opened (a machine without a sound card still gets the
// window and can change settings); where it cannot open its windows it says why and exits with
// status 1 instead of crashing; it quits cleanly, saving its settings, on the requests its
// system sends from outside the window, as it does when its window is closed; and the window's
// own bars and buttons keep the framework's look, so the plug-in's look (the process-wide
// default once its editor exists) dresses only the editor. What differs between systems is in
// YsmerKestraneStandalonePlatform.h.
#include "YsmerKestraneStandaloneWindow.h"

#include "YsmerKestraneStandalonePlatform.h"

#include <cstdio>

namespace
{
juce::String describeDevice (juce::AudioDeviceManager& deviceManager)
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
        return {};

    return device->getTypeName() + " device \"" + device->getName() + "\", " +
           juce::String (device->getCurrentSampleRate(), 0) + " Hz, " +
           juce::String (device->getCurrentBufferSizeSamples()) + " samples per block";
}
} // namespace

class YsmerKestraneStandaloneApp final : public juce::JUCEApplication
{
public:
    YsmerKestraneStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = ysmer::standalone::settingsFolderName();
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        if (const auto why = ysmer::standalone::whyNoDesktop(); why.isNotEmpty())
        {
            std::fprintf (stderr, "%s: %s\n", JucePlugin_Name, why.toRawUTF8());
            setApplicationReturnValue (1);
            quit();
            return;
        }

        ysmer::standalone::startQuitRequests ([this] { systemRequestedQuit(); });
        ysmer::standalone::quietAudioLibraries();

        using PluginInOuts = juce::StandalonePluginHolder::PluginInOuts;
        const PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };

        mainWindow = std::make_unique<YsmerKestraneStandaloneWindow> (
            getApplicationName(), *appProperties.getUserSettings(),
            juce::Array<PluginInOuts> (channels, juce::numElementsInArray (channels)));

        mainWindow->setLookAndFeel (&windowLook);
        mainWindow->setVisible (true);
        reportAudioDevice();
    }

    void shutdown() override
    {
        ysmer::standalone::stopQuitRequests();
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    void reportAudioDevice()
    {
        auto& deviceManager = mainWindow->getDeviceManager();
        const auto description = describeDevice (deviceManager);

        if (description.isNotEmpty())
        {
            std::printf ("%s: playing through the %s\n", JucePlugin_Name, description.toRawUTF8());
        }
        else
        {
            std::printf (
                "%s: no audio device could be opened, so there is no sound. The window works; choose a "
                "device under Options > Audio/MIDI Settings once one is available.\n",
                JucePlugin_Name);
        }

        std::fflush (stdout);
    }

    juce::ApplicationProperties appProperties;
    // The framework's own look for the window, its title bar, options button and the muted-input
    // bar; the editor's controls carry the plug-in's look themselves. Outlives the window.
    juce::LookAndFeel_V4 windowLook;
    std::unique_ptr<YsmerKestraneStandaloneWindow> mainWindow;
};

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new YsmerKestraneStandaloneApp();
}
