// The CLAP editor embedded in a window of the host's on the tests' X display: opened, scaled,
// resized and closed again and again while blocks with parameter events run on the audio
// thread, and the framework's message loop running only from the host's main loop (its
// descriptors and timer).

#include "ClapTestSupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>

using namespace ysmer::clap_test;

namespace
{
// A bound on a hang, never a wait for something to happen: every wait ends at its own signal.
constexpr auto hangBound = std::chrono::seconds (30);

struct TestDisplay
{
    ::Display* display = XOpenDisplay (nullptr);
    ~TestDisplay()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

// The host's main loop until `done` holds (true) or the bound passes (false).
template <typename Condition>
bool runUntil (HostedClap& clap, ::Display* display, Condition done)
{
    const auto end = std::chrono::steady_clock::now() + hangBound;

    while (std::chrono::steady_clock::now() < end)
    {
        clap.runMainLoopOnce();
        XSync (display, False);

        if (done())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return false;
}

// The plug-in's window inside the host's, if there is one.
Window childOf (::Display* display, Window parent)
{
    Window root = 0, parentOut = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;

    if (XQueryTree (display, parent, &root, &parentOut, &children, &count) != 0 && count > 0)
        found = children[0];

    if (children != nullptr)
        XFree (children);

    return found;
}

// The last size seen of the plug-in's window, for the failure message.
std::string lastSeen;

bool isShownAt (::Display* display, Window window, uint32_t width, uint32_t height)
{
    XWindowAttributes attributes{};

    if (window == 0 || XGetWindowAttributes (display, window, &attributes) == 0)
        return false;

    lastSeen = std::to_string (attributes.width) + " x " + std::to_string (attributes.height) +
               (attributes.map_state == IsViewable ? ", shown" : ", not shown");
    return attributes.map_state == IsViewable && (uint32_t) attributes.width == width &&
           (uint32_t) attributes.height == height;
}
// The editor at its design size in a new window of the host's, shown.
Window openEditor (HostedClap& clap, ::Display* display)
{
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False); // the window exists on the server before the plug-in's connection names it
    const auto* gui = clap.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    EXPECT_TRUE (gui->create (clap.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE (gui->set_parent (clap.plugin, &window));
    EXPECT_TRUE (gui->show (clap.plugin));
    EXPECT_TRUE (
        runUntil (clap, display, [&] { return isShownAt (display, childOf (display, parent), 530, 260); }))
        << "the editor never showed (last seen: " << lastSeen << ")";
    return parent;
}

// A drag upwards on the mix knob (at 50, 122 of the design), as a user's hand would make it:
// the display's pointer, through the X server's test extension.
void dragMixKnob (HostedClap& clap, ::Display* display, Window parent)
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, childOf (display, parent), DefaultRootWindow (display), 50, 122, &x, &y,
                           &child);
    const auto step = [&] (auto send)
    {
        send();
        XFlush (display);

        for (int i = 0; i < 5; ++i)
        {
            clap.runMainLoopOnce();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    };

    step ([&] { XTestFakeMotionEvent (display, -1, x, y, CurrentTime); });
    step ([&] { XTestFakeButtonEvent (display, 1, True, CurrentTime); });

    for (int moved = 5; moved <= 40; moved += 5)
        step ([&] { XTestFakeMotionEvent (display, -1, x, y - moved, CurrentTime); });

    step ([&] { XTestFakeButtonEvent (display, 1, False, CurrentTime); });
}

// The host's record of the drag: a gesture begin, values, a gesture end, all for the mix.
void expectOneGesture (const std::vector<OutputEvent>& events, double finalValue)
{
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (events.back().type, CLAP_EVENT_PARAM_GESTURE_END);

    for (const auto& event : events)
        EXPECT_EQ (event.id, wetDryId);

    for (size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ (events[i].type, CLAP_EVENT_PARAM_VALUE) << i;

    EXPECT_EQ (events[events.size() - 2].value, finalValue);
    EXPECT_GT (finalValue, 0.5) << "the drag moved the mix up";
}
} // namespace

TEST (ClapEditor, TheUsersMovesReachTheHostAsGesturesThroughFlushAndProcess)
{
    TestDisplay x;
    ASSERT_NE (x.display, nullptr) << "no X display (the test command starts one)";
    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    const auto* params = clap->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    const Window parent = openEditor (*clap, x.display);

    // Not processing: the plug-in asks for a flush, and the flushes carry the events. The
    // plug-in may ask again before the editor has seen the whole drag (the X server hands it
    // over as the editor reads it): each request is answered until the gesture's end has come.
    dragMixKnob (*clap, x.display, parent);
    bool askedForFlush = false;
    std::vector<OutputEvent> flushed;
    ASSERT_TRUE (runUntil (*clap, x.display,
                           [&]
                           {
                               if (clap->flushRequested())
                               {
                                   askedForFlush = true;
                                   clap->flush ({});

                                   for (auto& event : clap->takeOutputEvents())
                                       flushed.push_back (event);
                               }

                               return !flushed.empty() && flushed.back().type == CLAP_EVENT_PARAM_GESTURE_END;
                           }))
        << (askedForFlush ? "the gesture's end never came through a flush" : "no flush was asked for");
    double value = 0.0;
    ASSERT_TRUE (params->get_value (clap->plugin, wetDryId, &value));
    expectOneGesture (flushed, value);

    // Processing: the blocks carry them.
    ASSERT_TRUE (clap->activate (48000.0, 256));
    clap->flush ({ { 0, wetDryId, 0.5 } });
    clap->startAudio (256);
    dragMixKnob (*clap, x.display, parent);
    std::vector<OutputEvent> sent;
    ASSERT_TRUE (runUntil (*clap, x.display,
                           [&]
                           {
                               for (auto& event : clap->takeOutputEvents())
                                   sent.push_back (event);

                               return !sent.empty() && sent.back().type == CLAP_EVENT_PARAM_GESTURE_END;
                           }))
        << "the gesture's end never came";
    EXPECT_TRUE (clap->stopAudio());
    ASSERT_TRUE (params->get_value (clap->plugin, wetDryId, &value));
    expectOneGesture (sent, value);

    clap->extension<clap_plugin_gui_t> (CLAP_EXT_GUI)->destroy (clap->plugin);
    clap->deactivate();
    expectNoViolations (*clap);
    XDestroyWindow (x.display, parent);
}

TEST (ClapEditor, OpensResizesAndClosesAgainAndAgainWhileAudioRuns)
{
    TestDisplay x;
    ASSERT_NE (x.display, nullptr) << "no X display (the test command starts one)";
    const Window parent =
        XCreateSimpleWindow (x.display, DefaultRootWindow (x.display), 0, 0, 1600, 1200, 0, 0, 0);
    XMapWindow (x.display, parent);
    XSync (x.display, False);

    auto clap = makeInstance();
    ASSERT_TRUE (clap->valid());
    const auto* gui = clap->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->is_api_supported (clap->plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (clap->plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (clap->plugin, CLAP_WINDOW_API_WAYLAND, false));

    ASSERT_TRUE (clap->activate (48000.0, 256));
    clap->startAudio (256);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const double scale = round % 2 == 0 ? 1.0 : 1.5;
        ASSERT_TRUE (gui->create (clap->plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->create (clap->plugin, CLAP_WINDOW_API_X11, false)) << "one editor at a time";
        ASSERT_TRUE (gui->set_scale (clap->plugin, scale));
        EXPECT_TRUE (gui->can_resize (clap->plugin));

        clap_gui_resize_hints_t hints{};
        ASSERT_TRUE (gui->get_resize_hints (clap->plugin, &hints));
        EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically &&
                     hints.preserve_aspect_ratio);
        EXPECT_EQ (hints.aspect_ratio_width * 260u, hints.aspect_ratio_height * 530u);

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (clap->plugin, &width, &height));

        if (round == 0)
        {
            EXPECT_EQ (width, 530u);
            EXPECT_EQ (height, 260u);
        }

        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        ASSERT_TRUE (gui->set_parent (clap->plugin, &window));
        ASSERT_TRUE (gui->show (clap->plugin));
        ASSERT_TRUE (runUntil (*clap, x.display,
                               [&]
                               { return isShownAt (x.display, childOf (x.display, parent), width, height); }))
            << "the editor's window never showed at " << width << " x " << height
            << " (last seen: " << lastSeen << ")";
        EXPECT_GT (clap->numFds(), 0u) << "the framework's descriptors reach the host";

        // Sizes beyond the limits come back within them, on the aspect, in the host's pixels.
        struct Asked
        {
            uint32_t width, height, minWidth, maxWidth;
        };

        const auto widest = (uint32_t) (1000 / scale);

        for (const auto& asked : { Asked{ 10, 10, 353, 353 }, Asked{ 1000, 100, 353, widest },
                                   Asked{ 90000, 90000, 6095, 6095 } })
        {
            uint32_t w = asked.width, h = asked.height;
            ASSERT_TRUE (gui->adjust_size (clap->plugin, &w, &h));
            const auto logicalWidth = (uint32_t) std::lround (w / scale);
            EXPECT_GE (logicalWidth, asked.minWidth) << asked.width << " x " << asked.height;
            EXPECT_LE (logicalWidth, asked.maxWidth) << asked.width << " x " << asked.height;
            EXPECT_NEAR ((double) w / (double) h, 530.0 / 260.0, 0.02) << w << " x " << h;
        }

        uint32_t w = 795, h = 390;
        ASSERT_TRUE (gui->adjust_size (clap->plugin, &w, &h));
        ASSERT_TRUE (gui->set_size (clap->plugin, w, h));
        ASSERT_TRUE (gui->get_size (clap->plugin, &width, &height));
        EXPECT_EQ (width, w);
        EXPECT_EQ (height, h);
        ASSERT_TRUE (runUntil (*clap, x.display,
                               [&] { return isShownAt (x.display, childOf (x.display, parent), w, h); }))
            << "the editor's window never took " << w << " x " << h << " (last seen: " << lastSeen << ")";

        ASSERT_TRUE (gui->hide (clap->plugin));
        gui->destroy (clap->plugin);
        ASSERT_TRUE (runUntil (*clap, x.display, [&] { return childOf (x.display, parent) == 0; }))
            << "the editor's window stayed after destroy";
        EXPECT_FALSE (gui->get_size (clap->plugin, &width, &height)) << "no editor, no size";
    }

    EXPECT_TRUE (clap->stopAudio()) << "every output sample was a number";
    clap->deactivate();
    expectNoViolations (*clap);
    XDestroyWindow (x.display, parent);
}
