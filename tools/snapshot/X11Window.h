#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The few things the editor pictures and the editor tests need from the X server itself,
// beneath the framework: a hosted plug-in's editor is a window of the plug-in's own
// (another copy of the framework, with its own X connection), embedded in the host's
// window, so neither a component snapshot nor the host's mouse events can reach it.
//
// Xlib's headers stay out of this header: their macros (None, Bool, Status, ...) clash with
// the framework's names.
struct _XDisplay;

namespace ysmer::x11
{
using WindowId = unsigned long;

// A connection of our own to the server named by DISPLAY, next to the framework's. Open one
// before the first window of the framework is created (see the constructor).
class Connection
{
public:
    Connection();
    ~Connection();

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    // False when there is no X server to talk to (DISPLAY unset or unreachable), or the
    // server lacks the XTEST extension that moves the pointer.
    bool isOpen() const noexcept { return display != nullptr; }
    const juce::String& openError() const noexcept { return error; }

    juce::Rectangle<int> screenBounds() const;

    // The window's position on the screen and its size; empty if it does not exist.
    juce::Rectangle<int> boundsOnScreen (WindowId window) const;
    bool isMapped (WindowId window) const;

    // Windows of any framework below `top` (itself excluded), depth first: the framework
    // marks each window it creates for a component with an _XEMBED_INFO property. Below a
    // host's editor window the hosted plug-in's own window is one of them.
    std::vector<WindowId> frameworkWindowsBelow (WindowId top) const;

    // Windows anywhere on the screen that the framework created in this process
    // (_NET_WM_PID is ours), the plug-in's included.
    int countWindowsOfThisProcess() const;

    // Keeps the whole contents of `top` and its child windows in an off-screen image of
    // the server (the Composite extension's automatic redirection; the screen shows the
    // window as before), so that capture() also sees the parts of a window that lie off the
    // screen. Call before the window is first mapped; it lasts as long as the window or this
    // connection. Returns false when the server has no Composite extension; capture() then
    // reads the screen.
    bool keepContentsOffScreen (WindowId top);

    // The window's pixels, child windows included, as an opaque ARGB image; an invalid image
    // when the window cannot be read.
    juce::Image capture (WindowId window) const;

    // Real pointer events, as a user's mouse makes them (the XTEST extension), in screen
    // coordinates. Each call waits until the server has handled the request.
    void movePointer (juce::Point<int> screenPosition) const;
    void setButton1Down (bool down) const;

private:
    _XDisplay* display = nullptr;
    juce::String error;
    bool compositeAvailable = false;
};
} // namespace ysmer::x11
