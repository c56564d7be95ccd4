// Windows: the framework takes every message from the thread's own queue, which nothing else
// reads, so the watch has nothing to do.
#include "YsmerKestraneWindowEvents.h"

namespace ysmer
{
struct WindowEventsWatch::Shared
{
};

WindowEventsWatch::WindowEventsWatch() = default;
WindowEventsWatch::~WindowEventsWatch() = default;
} // namespace ysmer
