// The desktop application: the framework's standalone window around the processor and its
// editor, with the framework's audio/MIDI settings. Added to the framework's own application:
// it says on the terminal which audio device it plays through, or that none could be opened (a
// machine without a sound card still gets the window and can change settings), and nothing of
// the JACK library's messages about a server that does not run; started without
// an X display it says so and exits with status 1 instead of crashing; it quits cleanly, saving
// its settings, when it receives SIGTERM, SIGINT or SIGHUP, as it does when its window is
// closed; and the window's own bars and buttons keep the framework's look, so the plug-in's
// look (the process-wide default once its editor exists) dresses only the editor.

// The same headers, in the same order, as the framework's own standalone application file.
#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The signal handler only writes one byte into this pipe; the message thread reads it.
int quitPipe[2] = { -1, -1 };

extern "C" void requestQuitFromSignal (int)
{
    const char byte = 'q';
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);
}

void installQuitSignals()
{
    if (::pipe (quitPipe) != 0)
        return;

    for (const int fd : quitPipe)
        ::fcntl (fd, F_SETFD, FD_CLOEXEC);

    ::fcntl (quitPipe[1], F_SETFL, O_NONBLOCK);

    struct sigaction action = {};
    action.sa_handler = requestQuitFromSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction (signalNumber, &action, nullptr);
}

// The display the framework's window system will open: $DISPLAY, or ":0.0" when it is not set.
// The framework does not survive failing to open it (it crashes creating the window), so the
// application asks first. Empty when it opens.
juce::String unopenableDisplay()
{
    const char* variable = std::getenv ("DISPLAY");
    const juce::String name (variable != nullptr && *variable != 0 ? variable : ":0.0");

    if (auto* display = XOpenDisplay (name.toRawUTF8()))
    {
        XCloseDisplay (display);
        return {};
    }

    return "\"" + name + "\"" + (variable == nullptr || *variable == 0 ? " (DISPLAY is not set)" : "");
}

extern "C" void dropJackMessage (const char*) {}

// The JACK library prints each failed attempt to reach a server on standard error: some twenty
// lines when none runs, as the framework looks for JACK devices and tries to open one. Our own
// line says which device the application plays through (or that it has none), so the library's
// messages are dropped, through the message functions its public interface has for that
// (jack_set_error_function, jack_set_info_function). The framework loads the library at run
// time by the same name; loaded here first and never unloaded, it is the one copy the
// framework then uses, with these functions in place. A machine without the library has no
// JACK devices and nothing to drop.
void dropJackLibraryMessages()
{
    void* jack = dlopen ("libjack.so.0", RTLD_LAZY);

    if (jack == nullptr)
        jack = dlopen ("libjack.so", RTLD_LAZY);

    if (jack == nullptr)
        return;

    using MessageFunction = void (*) (const char*);
    using SetMessageFunction = void (*) (MessageFunction);

    for (const char* name : { "jack_set_error_function", "jack_set_info_function" })
        if (auto* set = reinterpret_cast<SetMessageFunction> (dlsym (jack, name)))
            set (dropJackMessage);
}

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
        // The framework's settings file: ~/.config/YsmerKestrane.settings
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        if (const auto display = unopenableDisplay(); display.isNotEmpty())
        {
            std::fprintf (stderr,
                          "%s: cannot open the X display %s; the application needs a desktop session.\n",
                          JucePlugin_Name, display.toRawUTF8());
            setApplicationReturnValue (1);
            quit();
            return;
        }

        installQuitSignals();

        if (quitPipe[0] >= 0)
            juce::LinuxEventLoop::registerFdCallback (quitPipe[0],
                                                      [this] (int fd)
                                                      {
                                                          char bytes[16];
                                                          [[maybe_unused]] const auto got =
                                                              ::read (fd, bytes, sizeof (bytes));
                                                          systemRequestedQuit();
                                                      });

        dropJackLibraryMessages();

        using PluginInOuts = juce::StandalonePluginHolder::PluginInOuts;
        const PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false, juce::String(), nullptr,
            juce::Array<PluginInOuts> (channels, juce::numElementsInArray (channels)));

        mainWindow->setLookAndFeel (&windowLook);
        mainWindow->setVisible (true);
        reportAudioDevice();
    }

    void shutdown() override
    {
        if (quitPipe[0] >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (quitPipe[0]);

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
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new YsmerKestraneStandaloneApp();
}
