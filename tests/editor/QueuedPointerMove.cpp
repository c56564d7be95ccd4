// Moving the display's pointer through the framework's own X connection, with the events the
// move causes read into Xlib's queue and left there, as any X call that waits for a reply
// leaves them. Kept apart from the other test units: Xlib's macros clash with the
// framework's names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace ysmer::test
{
int movePointerLeavingItsEventsQueued (int screenX, int screenY)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr || !windowSystem->isX11Available())
        return -1;

    auto* display = windowSystem->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    x.xWarpPointer (display, None, x.xDefaultRootWindow (display), 0, 0, 0, 0, screenX, screenY);
    // The server answers only after it has sent the move's events, and Xlib reads them into its
    // queue while it waits for the answer: the connection has nothing left to read.
    x.xSync (display, False);
    return x.xEventsQueued (display, QueuedAlready);
}
} // namespace ysmer::test
