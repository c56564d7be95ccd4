// Windows: the CLAP editor embedded in a Win32 window of the host's, opened, resized and closed
// again and again while blocks with parameter events run on the audio thread; the framework's
// messages reach it through the host's own message pump.

#include "ClapTestSupport.h"

#include <windows.h>

#include <chrono>
#include <string>

using namespace ysmer::clap_test;

namespace
{
// A bound on a hang, never a wait for something to happen: every wait ends at its own signal.
constexpr auto hangBound = std::chrono::seconds (30);

// Each pass pumps the messages first and then tests `done`, so a condition the pump makes true
// ends the wait in the same pass. The steady clock keeps a change of the system time from
// stretching or cutting the bound. False means the bound passed without `done` holding.
template <typename Condition>
bool runUntil (HostedClap& clap, Condition done)
{
    const auto end = std::chrono::steady_clock::now() + hangBound;

    while (std::chrono::steady_clock::now() < end)
    {
        clap.runMainLoopOnce();

        if (done())
            return true;

        Sleep (1);
    }

    return false;
}

// Written by isShownAt only when a child window exists and its bounds could be read. Otherwise it
// keeps the size from an earlier poll, perhaps of an earlier round.
std::string lastSeen;

bool isShownAt (HWND parent, uint32_t width, uint32_t height)
{
    // The host window makes no children of its own, so its first child is taken as the editor. The
    // bounds are screen coordinates, but only their differences are used.
    HWND child = GetWindow (parent, GW_CHILD);
    RECT bounds{};

    if (child == nullptr || !GetWindowRect (child, &bounds))
        return false;

    const auto w = (uint32_t) (bounds.right - bounds.left), h = (uint32_t) (bounds.bottom - bounds.top);
    const bool visible = IsWindowVisible (child) != 0;
    lastSeen = std::to_string (w) + " x " + std::to_string (h) + (visible ? ", shown" : ", not shown");
    return visible && w == width && h == height;
}

HWND makeHostWindow()
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA (nullptr);
    windowClass.lpszClassName = "YsmerClapTestHost";
    RegisterClassA (&windowClass);
    // The class must be registered before this call looks it up by name. WS_CLIPCHILDREN keeps the
    // parent's painting off the editor.
    return CreateWindowExA (0, "YsmerClapTestHost", "CLAP test host",
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 1600, 1200, nullptr,
                            nullptr, windowClass.hInstance, nullptr);
}
} // namespace

TEST (ClapEditor, OpensResizesAndClosesInAWin32WindowWhileAudioRuns)
{
    const HWND parent = makeHostWindow();
    ASSERT_NE (parent, nullptr);

    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    const auto* gui = clap->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->is_api_supported (clap->plugin, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE (gui->is_api_supported (clap->plugin, CLAP_WINDOW_API_X11, false));

    ASSERT_TRUE (clap->activate (48000.0, 256));
    // Audio starts before the first editor opens and stops after the last one closes, so every
    // round runs against live blocks.
    clap->startAudio (256);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_TRUE (gui->create (clap->plugin, CLAP_WINDOW_API_WIN32, false));
        ASSERT_TRUE (gui->set_scale (clap->plugin, 1.0));

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (clap->plugin, &width, &height));

        clap_window_t window{};
        window.api = CLAP_WINDOW_API_WIN32;
        window.win32 = parent;
        ASSERT_TRUE (gui->set_parent (clap->plugin, &window));
        ASSERT_TRUE (gui->show (clap->plugin));
        ASSERT_TRUE (runUntil (*clap, [&] { return isShownAt (parent, width, height); }))
            << "the editor's window never showed at " << width << " x " << height
            << " (last seen: " << lastSeen << ")";

        // 795 x 390 is 1.5 times 530 x 260 and already on the aspect. 353 x 390 in the odd rounds
        // is not (about 0.91 against 2.04), so adjust_size has to change it, and the changed pair
        // is what gets set and waited for.
        uint32_t w = round % 2 == 0 ? 795 : 353, h = 390;
        ASSERT_TRUE (gui->adjust_size (clap->plugin, &w, &h));
        EXPECT_NEAR ((double) w / (double) h, 530.0 / 260.0, 0.02) << w << " x " << h;
        ASSERT_TRUE (gui->set_size (clap->plugin, w, h));
        ASSERT_TRUE (runUntil (*clap, [&] { return isShownAt (parent, w, h); }))
            << "the editor's window never took " << w << " x " << h << " (last seen: " << lastSeen << ")";

        ASSERT_TRUE (gui->hide (clap->plugin));
        gui->destroy (clap->plugin);
        // The child must be gone before the next round, or isShownAt could take the old window for
        // the new one.
        ASSERT_TRUE (runUntil (*clap, [&] { return GetWindow (parent, GW_CHILD) == nullptr; }))
            << "the editor's window stayed after destroy";
    }

    EXPECT_TRUE (clap->stopAudio()) << "every output sample was a number";
    clap->deactivate();
    expectNoViolations (*clap);
    DestroyWindow (parent);
}
