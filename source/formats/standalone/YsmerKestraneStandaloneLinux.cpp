// The desktop application's Linux layer: it asks Xlib whether the X display opens before the
// framework tries (the framework crashes creating its window when it does not), turns SIGTERM,
// SIGINT and SIGHUP into a clean quit, and drops the JACK library's messages.
#include "YsmerKestraneStandalonePlatform.h"

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace ysmer::standalone
{
namespace
{
// The signal handler only writes one byte into this pipe; the message thread reads it.
int quitPipe[2] = { -1, -1 };

extern "C" void requestQuitFromSignal (int)
{
    const char byte = 'q';
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);
}

bool installQuitSignals()
{
    if (quitPipe[0] < 0 && ::pipe (quitPipe) != 0)
        return false;

    for (const int fd : quitPipe)
        ::fcntl (fd, F_SETFD, FD_CLOEXEC);

    ::fcntl (quitPipe[1], F_SETFL, O_NONBLOCK);

    struct sigaction action = {};
    action.sa_handler = requestQuitFromSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction (signalNumber, &action, nullptr);

    return true;
}

extern "C" void dropJackMessage (const char*) {}
} // namespace

// The display the framework's window system will open: $DISPLAY, or ":0.0" when it is not set.
juce::String whyNoDesktop()
{
    const char* variable = std::getenv ("DISPLAY");
    const juce::String name (variable != nullptr && *variable != 0 ? variable : ":0.0");

    if (auto* display = XOpenDisplay (name.toRawUTF8()))
    {
        XCloseDisplay (display);
        return {};
    }

    return "cannot open the X display \"" + name + "\"" +
           (variable == nullptr || *variable == 0 ? " (DISPLAY is not set)" : "") +
           "; the application needs a desktop session.";
}

void startQuitRequests (std::function<void()> quit)
{
    if (!installQuitSignals())
        return;

    juce::LinuxEventLoop::registerFdCallback (quitPipe[0],
                                              [quit = std::move (quit)] (int fd)
                                              {
                                                  char bytes[16];
                                                  [[maybe_unused]] const auto got =
                                                      ::read (fd, bytes, sizeof (bytes));
                                                  quit();
                                              });
}

void stopQuitRequests()
{
    if (quitPipe[0] >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (quitPipe[0]);
}

// The JACK library prints each failed attempt to reach a server on standard error: some twenty
// lines when none runs, as the framework looks for JACK devices and tries to open one. The
// application's own line says which device it plays through (or that it has none), so the
// library's messages are dropped, through the message functions its public interface has for
// that (jack_set_error_function, jack_set_info_function). The framework loads the library at
// run time by the same name; loaded here first and never unloaded, it is the one copy the
// framework then uses, with these functions in place. A machine without the library has no
// JACK devices and nothing to drop.
void quietAudioLibraries()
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

juce::String settingsFolderName()
{
    // The framework's settings file: ~/.config/YsmerKestrane.settings
    return "~/.config";
}

juce::Array<juce::File> presetFolders()
{
    // Where VST3 hosts look for a plug-in's presets: the user's, then the system's.
    juce::Array<juce::File> folders;
    for (const char* share : { "~/.vst3", "/usr/local/share/vst3", "/usr/share/vst3" })
        folders.add (juce::File (share)
                         .getChildFile ("presets")
                         .getChildFile (JucePlugin_Manufacturer)
                         .getChildFile (JucePlugin_Name));
    return folders;
}
} // namespace ysmer::standalone
