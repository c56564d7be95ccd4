// Windows: the framework's message loop is the host's own Win32 message pump on its main thread
// (the framework's hidden message window receives there), so the host is asked for nothing.

#include "YsmerKestraneClapPlugin.h"

namespace ysmer::clap
{
const char* windowApi() noexcept
{
    return CLAP_WINDOW_API_WIN32;
}

void* nativeWindowOf (const clap_window_t& window) noexcept
{
    return window.win32;
}

void prepareWindowSystem() {}

std::unique_ptr<EventLoop> EventLoop::attach (Plugin&)
{
    return std::make_unique<EventLoop>();
}

const void* EventLoop::extension (const char*) noexcept
{
    return nullptr;
}
} // namespace ysmer::clap
