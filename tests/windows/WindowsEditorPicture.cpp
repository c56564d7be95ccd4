// Win32 parts of the Windows host's editor test: the plug-in's window, its picture, a drag.
#include "WindowsEditorPicture.h"

#include <windows.h>

namespace ysmer::test::win32
{
namespace
{
// GW_CHILD gives the child at the top of the Z order, so this follows one child per level and
// looks at no siblings. A window without children is its own answer, so pluginWindowIn returns the
// host's own handle when nothing is embedded in it.
HWND innermost (HWND window)
{
    const auto child = GetWindow (window, GW_CHILD);
    return child != nullptr ? innermost (child) : window;
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

} // namespace

void* pluginWindowIn (juce::Component& hostWindow)
{
    auto* peer = hostWindow.getPeer();
    return peer != nullptr ? innermost ((HWND) peer->getNativeHandle()) : nullptr;
}

juce::Point<int> clientSize (void* window)
{
    RECT r{};
    GetClientRect ((HWND) window, &r);
    return { (int) r.right, (int) r.bottom };
}

juce::Image capture (void* window)
{
    const auto hwnd = (HWND) window;
    // RDW_UPDATENOW has the painting done before the call returns, so the copy below reads fresh
    // pixels.
    RedrawWindow (hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    const auto size = clientSize (window);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = size.x;
    info.bmiHeader.biHeight = -size.y; // rows top down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    const auto screen = GetDCEx (hwnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_CLIPCHILDREN);
    const auto memory = CreateCompatibleDC (screen);
    const auto bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    juce::Image picture;

    if (bitmap != nullptr)
    {
        const auto old = SelectObject (memory, bitmap);
        BitBlt (memory, 0, 0, size.x, size.y, screen, 0, 0, SRCCOPY);
        // GDI may batch its drawing calls, and the loop reads the bitmap's memory directly, so the
        // copy has to be flushed out first.
        GdiFlush();
        picture = juce::Image (juce::Image::RGB, size.x, size.y, false);
        const auto* pixels = static_cast<const juce::uint32*> (bits);

        // At 32 bits a pixel the rows carry no padding, so y * size.x + x finds each one. BI_RGB
        // leaves the top byte unused, hence the alpha put in by hand.
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                picture.setPixelAt (x, y, juce::Colour (0xFF000000u | pixels[y * size.x + x]));

        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject (memory, old);
        DeleteObject (bitmap);
    }

    DeleteDC (memory);
    ReleaseDC (hwnd, screen);
    return picture;
}

void dragWithLeftButton (void* window, juce::Point<int> from, juce::Point<int> to)
{
    const auto hwnd = (HWND) window;
    const auto send = [hwnd] (juce::Point<int> client, DWORD buttonFlags)
    {
        // SetCursorPos takes screen coordinates. The button event carries no position of its own
        // and lands where the pointer was just put.
        POINT p{ client.x, client.y };
        ClientToScreen (hwnd, &p);
        SetCursorPos (p.x, p.y);

        if (buttonFlags != 0)
        {
            INPUT input{};
            input.type = INPUT_MOUSE;
            input.mi.dwFlags = buttonFlags;
            SendInput (1, &input, sizeof (input));
        }
        pump (50);
    };

    send (from, 0);
    send (from, MOUSEEVENTF_LEFTDOWN);

    constexpr int steps = 8;

    for (int i = 1; i <= steps; ++i)
    {
        // Multiplying before dividing keeps the whole-number steps from drifting: from (522, 252)
        // to (1052, 512) the first step is (588, 284) and the eighth is exactly `to`.
        send (from + (to - from) * i / steps, 0);
    }

    send (to, MOUSEEVENTF_LEFTUP);
    pump (100);
}
} // namespace ysmer::test::win32
