// Linux: X events that wait in Xlib's queue, handled without waiting for more. The framework
// handles its X connection's events when the connection becomes readable. Every X call that
// waits for a reply (the open menu asks where the pointer is twenty times a second, a repaint
// synchronises) also reads whatever events have come in meanwhile into Xlib's queue, and the
// connection then is no longer readable: those events wait for the next one to arrive. A user
// who clicks a menu item or presses Return and then keeps still would see nothing happen. The
// watch looks at the queue on every tick of the message thread's timer and, when events wait
// there, runs the framework's handler of the connection, as its arrival would have.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "YsmerKestraneWindowEvents.h"

namespace ysmer
{
namespace
{
// The longest an event can wait: about one frame of the display.
constexpr int tickMs = 16;

class QueueWatch final : private juce::Timer
{
public:
    QueueWatch() { startTimer (tickMs); }
    ~QueueWatch() override { stopTimer(); }

private:
    // Message thread.
    void timerCallback() override
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (windowSystem == nullptr || !windowSystem->isX11Available())
            return;

        auto* display = windowSystem->getDisplay();
        auto& x = *juce::X11Symbols::getInstance();
        int waiting = 0;

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            // QueuedAlready reads nothing from the connection: it only counts the queue.
            waiting = x.xEventsQueued (display, QueuedAlready);
        }

        if (waiting > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x.xConnectionNumber (display));
    }
};
} // namespace

struct WindowEventsWatch::Shared
{
    juce::SharedResourcePointer<QueueWatch> watch;
};

WindowEventsWatch::WindowEventsWatch()
    : shared (std::make_unique<Shared>())
{
}

WindowEventsWatch::~WindowEventsWatch() = default;
} // namespace ysmer
