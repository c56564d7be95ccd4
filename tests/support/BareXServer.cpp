// What a host application does for X before any window opens, for the test programs that
// open windows in a plain program (neither framework in the process installs an X error
// handler outside its own applications).
//
// A bare X server (xvfb without a window manager) has not yet created the
// window manager's atoms, and the framework only looks them up when it
// connects; opening a window then fails with a BadAtom error. Creating the atoms
// before the framework connects lets the hover and wheel tests open their
// windows. The connection stays open until the program ends: the server
// forgets its atoms when its last client leaves.
//
// Xlib hands every failed request to one process-wide handler, by default one that ends the
// program. On a display shared with other programs a request can name a window that has just
// gone (the framework asks after the focus window and its parents, which may belong to another
// test's program): a normal race, which every host application's handler lets pass. This one
// tells each on standard error and carries on.
#include <X11/Xlib.h> // the types only: the library is opened at run time

#include <cstdio>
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

int tellAndCarryOn (Display*, XErrorEvent* error)
{
    std::fprintf (stderr,
                  "X error %d for request %d on resource 0x%lx: passed over, as a host application does\n",
                  (int) error->error_code, (int) error->request_code, error->resourceid);
    return 0;
}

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

    using SetErrorHandler = XErrorHandler (*) (XErrorHandler);
    auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler"));

    if (openDisplay == nullptr || internAtom == nullptr || closeDisplay == nullptr ||
        setErrorHandler == nullptr)
        return false;

    void* display = openDisplay (nullptr);

    if (display == nullptr)
        return false;

    // After the first connection, which puts the default handler in place when none is set.
    setErrorHandler (&tellAndCarryOn);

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
