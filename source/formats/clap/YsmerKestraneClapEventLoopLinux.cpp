// Linux: the framework's message loop on the host's main thread. Every file descriptor the
// framework watches (its message queue, the X display's connection) is handed to the host's
// file-descriptor support, and the host's call for one that is ready runs the framework's
// handler for it; a timer of the host's also runs whatever is pending, for hosts without the
// file-descriptor support. No thread of this module's runs the loop or draws.

#include "YsmerKestraneClapPlugin.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <vector>

namespace juce
{
// The framework's own: runs the callbacks of the descriptors that are ready, without waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace ysmer::clap
{
namespace
{
// Often enough for the editor's own timers to run smoothly where the host gives no descriptors.
constexpr uint32_t timerPeriodMs = 16;

// A bound on the work one timer call does, so a flood of messages cannot hold the host's loop.
constexpr int mostMessagesPerTimer = 64;

class HostEventLoop final : public EventLoop, private juce::LinuxEventLoopInternal::Listener
{
public:
    explicit HostEventLoop (Plugin& pluginIn)
        : plugin (pluginIn)
    {
        const auto* host = plugin.host;
        fds = static_cast<const clap_host_posix_fd_support_t*> (
            host->get_extension (host, CLAP_EXT_POSIX_FD_SUPPORT));
        timers = static_cast<const clap_host_timer_support_t*> (
            host->get_extension (host, CLAP_EXT_TIMER_SUPPORT));

        if (fds != nullptr && (fds->register_fd == nullptr || fds->unregister_fd == nullptr))
            fds = nullptr;

        if (timers != nullptr && (timers->register_timer == nullptr || timers->unregister_timer == nullptr ||
                                  !timers->register_timer (host, timerPeriodMs, &timer)))
            timers = nullptr;

        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        fdCallbacksChanged();
    }

    ~HostEventLoop() override
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

        if (fds != nullptr)
            for (const int fd : registered)
                fds->unregister_fd (plugin.host, fd);

        if (timers != nullptr)
            timers->unregister_timer (plugin.host, timer);
    }

    void onFd (int fd) override { juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd); }

    void onTimer (clap_id id) override
    {
        if (id != timer)
            return;

        for (int i = 0; i < mostMessagesPerTimer && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

private:
    // The framework adds and removes descriptors on the message thread, the host's main thread.
    void fdCallbacksChanged() override
    {
        if (fds == nullptr || !plugin.onMainThread())
            return;

        auto current = juce::LinuxEventLoopInternal::getRegisteredFds();
        std::sort (current.begin(), current.end());

        for (const int fd : registered)
            if (!std::binary_search (current.begin(), current.end(), fd))
                fds->unregister_fd (plugin.host, fd);

        std::vector<int> kept;

        for (const int fd : current)
            if (std::binary_search (registered.begin(), registered.end(), fd) ||
                fds->register_fd (plugin.host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
                kept.push_back (fd);

        registered = std::move (kept);
    }

    Plugin& plugin;
    const clap_host_posix_fd_support_t* fds = nullptr;
    const clap_host_timer_support_t* timers = nullptr;
    clap_id timer = CLAP_INVALID_ID;
    std::vector<int> registered; // sorted
};
} // namespace

const char* windowApi() noexcept
{
    return CLAP_WINDOW_API_X11;
}

void* nativeWindowOf (const clap_window_t& window) noexcept
{
    return (void*) window.x11;
}

// The framework looks these window-manager atoms up without creating them, and on a display
// without a window manager (a bare or virtual X server) it then sends requests naming no atom.
// A host keeping Xlib's default error handler, as it may, ends there: the atoms are made first.
void prepareWindowSystem()
{
    static const char* const names[] = { "WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                                         "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                                         "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN" };

    if (auto* display = XOpenDisplay (nullptr))
    {
        Atom atoms[std::size (names)];
        XInternAtoms (display, const_cast<char**> (names), (int) std::size (names), False, atoms);
        XCloseDisplay (display);
    }
}

std::unique_ptr<EventLoop> EventLoop::attach (Plugin& plugin)
{
    return std::make_unique<HostEventLoop> (plugin);
}

const void* EventLoop::extension (const char* id) noexcept
{
    static const clap_plugin_posix_fd_support_t fdSupport{
        [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t)
        {
            auto& plugin = Plugin::of (p);

            if (plugin.onMainThread() && plugin.eventLoop != nullptr)
                plugin.eventLoop->onFd (fd);
        },
    };

    static const clap_plugin_timer_support_t timerSupport{
        [] (const clap_plugin_t* p, clap_id timer)
        {
            auto& plugin = Plugin::of (p);

            if (plugin.onMainThread() && plugin.eventLoop != nullptr)
                plugin.eventLoop->onTimer (timer);
        },
    };

    if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
        return &fdSupport;

    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerSupport;

    return nullptr;
}
} // namespace ysmer::clap
