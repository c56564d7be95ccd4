// Asking a window to paint itself again, as the X server does when a window that covered it
// goes away.
// Kept apart from the other test units: Xlib's macros clash with the framework's names.
#include <X11/Xlib.h>

#include <functional>

namespace ysmer::test
{
namespace
{
bool withDisplay (const std::function<void (Display*)>& request)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    request (display);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}
} // namespace

bool exposeWholeWindow (unsigned long window)
{
    // An empty area with exposures on: Expose events for the whole window, its contents left
    // as they are (its background is the client's to paint).
    return withDisplay ([window] (Display* display) { XClearArea (display, window, 0, 0, 0, 0, True); });
}
} // namespace ysmer::test
