// A bare X server (xvfb without a window manager) has not yet created the
// window manager's atoms, and the framework only looks them up when it
// connects; opening a window then fails with a BadAtom error. Creating the atoms
// before the framework connects lets the hover and wheel tests open their
// windows. The connection stays open until the program ends: the server
// forgets its atoms when its last client leaves.
#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace
{
using CloseDisplay = int (*) (void*);

struct HeldConnection
{
    void* display = nullptr;
    CloseDisplay closeDisplay = nullptr;

    ~HeldConnection()
    {
        if (display != nullptr && closeDisplay != nullptr)
            closeDisplay (display);
    }
};

HeldConnection heldConnection;

bool createWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return false;

    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);

    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

    if (openDisplay == nullptr || internAtom == nullptr || closeDisplay == nullptr)
        return false;

    void* display = openDisplay (nullptr);

    if (display == nullptr)
        return false;

    for (auto* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
           "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        internAtom (display, name, 0);

    heldConnection.display = display;
    heldConnection.closeDisplay = closeDisplay;
    return true;
}

[[maybe_unused]] const bool atomsCreated = createWindowManagerAtoms();
} // namespace
