#include "X11Window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace ysmer::x11
{
namespace
{
// Xlib reports a failed request to one process-wide handler. A window may vanish between two
// requests (the plug-in closes its editor), so while a trap is alive errors are counted
// instead, and the previous handler (the connection's own, below) is put back afterwards.
class ErrorTrap
{
public:
    explicit ErrorTrap (Display* d)
        : display (d)
    {
        XSync (display, False);
        errors = 0;
        previous = XSetErrorHandler (&count);
    }

    ~ErrorTrap()
    {
        XSync (display, False);
        XSetErrorHandler (previous);
    }

    bool failed() const
    {
        XSync (display, False);
        return errors > 0;
    }

    ErrorTrap (const ErrorTrap&) = delete;
    ErrorTrap& operator= (const ErrorTrap&) = delete;

private:
    static int count (Display*, XErrorEvent*)
    {
        ++errors;
        return 0;
    }

    static inline int errors = 0;
    Display* display;
    XErrorHandler previous = nullptr;
};

// The handler for failed requests outside a trap, as a host application has one: on a display
// shared with other programs a request can name a window that has just gone (both frameworks
// in the process ask after the focus window and its parents, which may be another program's),
// a normal race that must not end the host. Neither framework installs a handler outside its
// own applications, so Xlib's default one would end the process.
int tellAndCarryOn (Display*, XErrorEvent* failed)
{
    std::fprintf (stderr,
                  "X error %d for request %d on resource 0x%lx: passed over, as a host application does\n",
                  (int) failed->error_code, (int) failed->request_code, failed->resourceid);
    return 0;
}

std::vector<Window> childrenOf (Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    std::vector<Window> result;

    if (XQueryTree (display, window, &root, &parent, &children, &numChildren) != 0 && children != nullptr)
    {
        result.assign (children, children + numChildren);
        XFree (children);
    }

    return result;
}

bool hasProperty (Display* display, Window window, Atom property)
{
    if (property == 0)
        return false;

    int numProperties = 0;
    bool found = false;

    if (Atom* properties = XListProperties (display, window, &numProperties))
    {
        found = std::find (properties, properties + numProperties, property) != properties + numProperties;
        XFree (properties);
    }

    return found;
}

long cardinalProperty (Display* display, Window window, Atom property, long fallback)
{
    if (property == 0)
        return fallback;

    Atom type = 0;
    int format = 0;
    unsigned long numItems = 0, bytesAfter = 0;
    unsigned char* data = nullptr;
    long result = fallback;

    if (XGetWindowProperty (display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &numItems,
                            &bytesAfter, &data) == Success &&
        data != nullptr)
    {
        if (type == XA_CARDINAL && format == 32 && numItems == 1)
            result = *reinterpret_cast<long*> (data); // Xlib hands 32-bit items over as longs
        XFree (data);
    }

    return result;
}

int shiftOf (unsigned long mask)
{
    int shift = 0;

    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }

    return shift;
}
} // namespace

Connection::Connection()
{
    display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        const auto name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        error = name.isEmpty() ? "no X display (DISPLAY is not set; run under xvfb-run)"
                               : "cannot open the X display " + name;
        return;
    }

    XSetErrorHandler (&tellAndCarryOn);

    // The framework (7.0.5) looks up the window manager's atoms without creating them and
    // then uses WM_PROTOCOLS unchecked: on a server without a window manager (Xvfb) its
    // first window fails with BadAtom, which ends the process. A window manager creates
    // these at start; so do we, before either framework in the process opens its display.
    // Atoms live as long as the server.
    for (const char* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
           "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);

    XSync (display, False);

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (!XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        error = "the X server has no XTEST extension";
        XCloseDisplay (display);
        display = nullptr;
        return;
    }

    if (XCompositeQueryExtension (display, &eventBase, &errorBase))
    {
        major = 0;
        minor = 2;
        // Naming a window's off-screen pixmap needs version 0.2.
        compositeAvailable =
            XCompositeQueryVersion (display, &major, &minor) != 0 && (major > 0 || minor >= 2);
    }
}

Connection::~Connection()
{
    // Closing the connection also ends the redirections it made.
    if (display != nullptr)
        XCloseDisplay (display);
}

juce::Rectangle<int> Connection::screenBounds() const
{
    if (display == nullptr)
        return {};

    const int screen = DefaultScreen (display);
    return { 0, 0, DisplayWidth (display, screen), DisplayHeight (display, screen) };
}

juce::Rectangle<int> Connection::boundsOnScreen (WindowId window) const
{
    if (display == nullptr || window == 0)
        return {};

    ErrorTrap trap (display);
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;

    if (XGetWindowAttributes (display, window, &attributes) == 0 ||
        XTranslateCoordinates (display, window, attributes.root, 0, 0, &x, &y, &child) == 0 || trap.failed())
        return {};

    return { x, y, attributes.width, attributes.height };
}

bool Connection::isMapped (WindowId window) const
{
    if (display == nullptr || window == 0)
        return false;

    ErrorTrap trap (display);
    XWindowAttributes attributes{};
    return XGetWindowAttributes (display, window, &attributes) != 0 && !trap.failed() &&
           attributes.map_state == IsViewable;
}

std::vector<WindowId> Connection::frameworkWindowsBelow (WindowId top) const
{
    std::vector<WindowId> found;

    if (display == nullptr || top == 0)
        return found;

    ErrorTrap trap (display);
    const Atom marker = XInternAtom (display, "_XEMBED_INFO", True);

    std::vector<Window> pending = childrenOf (display, top);
    std::reverse (pending.begin(), pending.end());

    while (!pending.empty())
    {
        const auto window = pending.back();
        pending.pop_back();

        if (hasProperty (display, window, marker))
            found.push_back (window);

        auto children = childrenOf (display, window);
        pending.insert (pending.end(), children.rbegin(), children.rend());
    }

    if (trap.failed())
        found.clear(); // the tree changed while it was read: the caller asks again

    return found;
}

int Connection::countWindowsOfThisProcess() const
{
    if (display == nullptr)
        return 0;

    ErrorTrap trap (display);
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    const long ourPid = (long) getpid();
    int count = 0;

    std::vector<Window> pending{ DefaultRootWindow (display) };

    while (!pending.empty())
    {
        const auto window = pending.back();
        pending.pop_back();

        if (cardinalProperty (display, window, pidAtom, -1) == ourPid)
            ++count;

        const auto children = childrenOf (display, window);
        pending.insert (pending.end(), children.begin(), children.end());
    }

    return count;
}

bool Connection::keepContentsOffScreen (WindowId top)
{
    if (display == nullptr || !compositeAvailable || top == 0)
        return false;

    ErrorTrap trap (display);
    XCompositeRedirectWindow (display, top, CompositeRedirectAutomatic);

    return !trap.failed();
}

juce::Image Connection::capture (WindowId window) const
{
    if (display == nullptr || window == 0)
        return {};

    ErrorTrap trap (display);
    XWindowAttributes attributes{};

    if (XGetWindowAttributes (display, window, &attributes) == 0 || trap.failed() ||
        attributes.map_state != IsViewable || attributes.width <= 0 || attributes.height <= 0)
        return {};

    // A window kept off-screen (keepContentsOffScreen) is read whole from there, wherever it
    // lies; any other window from the screen, which fails for a window partly off the screen.
    // (The redirected window itself, not the pixmap the server names for it: under Xvfb that
    // pixmap misses what the embedded plug-in window paints.)
    XImage* image = XGetImage (display, window, 0, 0, (unsigned int) attributes.width,
                               (unsigned int) attributes.height, AllPlanes, ZPixmap);

    if (image == nullptr || trap.failed())
    {
        if (image != nullptr)
            XDestroyImage (image);
        return {};
    }

    const int width = image->width, height = image->height;
    const unsigned long redMask = image->red_mask, greenMask = image->green_mask, blueMask = image->blue_mask;
    const int redShift = shiftOf (redMask), greenShift = shiftOf (greenMask), blueShift = shiftOf (blueMask);
    const auto channel = [] (unsigned long pixel, unsigned long mask, int shift)
    {
        const auto maximum = mask >> shift;
        const auto value = (pixel & mask) >> shift;
        return (juce::uint8) (maximum == 255 ? value : (value * 255 + maximum / 2) / std::max (1ul, maximum));
    };

    juce::Image result (juce::Image::RGB, width, height, false);

    {
        juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
        const bool plain32 = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;

        for (int y = 0; y < height; ++y)
        {
            auto* out = pixels.getLinePointer (y);
            const auto* in = reinterpret_cast<const juce::uint8*> (image->data) +
                             (size_t) y * (size_t) image->bytes_per_line;

            for (int x = 0; x < width; ++x)
            {
                const unsigned long pixel =
                    plain32 ? (unsigned long) juce::ByteOrder::littleEndianInt (in + 4 * x)
                            : XGetPixel (image, x, y);
                auto* rgb = reinterpret_cast<juce::PixelRGB*> (out + x * pixels.pixelStride);
                rgb->setARGB (255, channel (pixel, redMask, redShift), channel (pixel, greenMask, greenShift),
                              channel (pixel, blueMask, blueShift));
            }
        }
    }

    XDestroyImage (image);
    return result;
}

void Connection::movePointer (juce::Point<int> screenPosition) const
{
    if (display == nullptr)
        return;

    XTestFakeMotionEvent (display, -1, screenPosition.x, screenPosition.y, CurrentTime);
    XSync (display, False);
}

void Connection::setButton1Down (bool down) const
{
    if (display == nullptr)
        return;

    XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
    XSync (display, False);
}
} // namespace ysmer::x11
