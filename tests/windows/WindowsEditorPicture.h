#pragma once

// The plug-in's own window inside a host's window, the Win32 way: found among the host
// window's children, its size, a picture of it and a drag of the pointer over it.
#include <juce_gui_basics/juce_gui_basics.h>

namespace ysmer::test::win32
{
// The innermost window under the host's top-level window: the plug-in's (the framework's
// host puts one window of its own between them).
void* pluginWindowIn (juce::Component& hostWindow);

// A window's client area, in physical pixels.
juce::Point<int> clientSize (void* window);

// What the window shows now, painted afresh. The framework's windows queue their repaints
// for the display's next vertical blank, which Wine's DXGI never reports (WaitForVBlank
// answers E_NOTIMPL), so a window there paints only when the system asks it to: the picture
// asks, as an expose of the window would.
juce::Image capture (void* window);

// A drag with the left button from `from` to `to` (client coordinates) by the system's own
// pointer, in steps, with the host's message loop run between them. The pointer itself moves:
// the framework reads where it is, so messages alone, with the pointer elsewhere, would drag
// to wherever it rests.
void dragWithLeftButton (void* window, juce::Point<int> from, juce::Point<int> to);
} // namespace ysmer::test::win32
