// Asking a window to paint itself again, as the X server does when a window that covered it
// goes away. Kept apart from the other test units: Xlib's macros clash with the framework's
// names.
#include <X11/Xlib.h>

namespace ysmer::test
{
bool exposeWholeWindow (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    // An empty area with exposures on: Expose events for the whole window, its contents left
    // as they are (its background is the client's to paint).
    XClearArea (display, window, 0, 0, 0, 0, True);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}
} // namespace ysmer::test
