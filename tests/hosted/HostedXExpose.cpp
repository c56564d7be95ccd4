// Asking a window to paint itself again, as the X server does when a window that covered it
// goes away, and waking the program that owns a window without changing anything it shows.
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

bool wakeWindowOwner (unsigned long window)
{
    // A client message of a type of the tests' own, which no window of the framework answers:
    // sent with no event mask, it goes to the program that made the window and to no other.
    return withDisplay (
        [window] (Display* display)
        {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom (display, "YSMER_TEST_WAKE", False);
            event.xclient.format = 32;
            XSendEvent (display, window, False, NoEventMask, &event);
        });
}
} // namespace ysmer::test
