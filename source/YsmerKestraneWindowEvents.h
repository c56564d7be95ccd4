#pragma once

// Keeps the window system's input flowing to the framework's windows (the editor, the
// application's menus and dialogs) while an editor is open; one layer per system
// (YsmerKestraneWindowEventsLinux.cpp, YsmerKestraneWindowEventsWindows.cpp).

#include <memory>

namespace ysmer
{
// Held by every open editor; one watch serves all the editors of a process.
class WindowEventsWatch
{
public:
    WindowEventsWatch();
    ~WindowEventsWatch();

    WindowEventsWatch (const WindowEventsWatch&) = delete;
    WindowEventsWatch& operator= (const WindowEventsWatch&) = delete;

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};
} // namespace ysmer
