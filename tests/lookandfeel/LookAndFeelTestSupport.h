#pragma once

// Helpers for drawing the look-and-feel into software images and reading the
// result back: pixel comparison with a tolerance for edge smoothing, a renderer
// that checks every coordinate it is given, and a desktop window through which
// the framework's own mouse dispatch can hover or scroll a component.
#include "YsmerKestraneLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace lnftest
{
inline juce::Image makeImage (int w, int h, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), background);
    return image;
}

inline juce::String describe (juce::Colour c)
{
    return "0x" + c.toDisplayString (true);
}

// Channel-wise comparison; tolerance covers the renderer's 8-bit blending.
inline ::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const int diffs[] = { actual.getAlpha() - expected.getAlpha(), actual.getRed() - expected.getRed(),
                          actual.getGreen() - expected.getGreen(), actual.getBlue() - expected.getBlue() };

    for (auto d : diffs)
        if (std::abs (d) > tolerance)
            return ::testing::AssertionFailure() << "got " << describe (actual) << ", expected "
                                                 << describe (expected) << " (tolerance " << tolerance << ")";

    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected,
                                             int tolerance = 3)
{
    auto result = coloursNear (image.getPixelAt (x, y), expected, tolerance);

    if (!result)
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << result.message();

    return result;
}

// Opaque source over an opaque background at the given coverage or alpha.
inline juce::Colour blend (juce::Colour background, juce::Colour source, float amount)
{
    return background.interpolatedWith (source.withAlpha (1.0f), amount);
}

inline int countPixels (const juce::Image& image, std::function<bool (juce::Colour)> predicate)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                ++n;

    return n;
}

// A software renderer that records whether any drawing call was handed a
// non-finite coordinate or transform, and how many shapes were drawn at all.
class CheckingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit CheckingRenderer (const juce::Image& image)
        : juce::LowLevelGraphicsSoftwareRenderer (image)
    {
    }

    int shapesDrawn = 0;
    juce::StringArray problems;

    void addTransform (const juce::AffineTransform& t) override
    {
        check (t, "addTransform");
        juce::LowLevelGraphicsSoftwareRenderer::addTransform (t);
    }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        ++shapesDrawn;
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        ++shapesDrawn;
        check (r, "fillRect");
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

    void fillRectList (const juce::RectangleList<float>& list) override
    {
        ++shapesDrawn;
        for (auto& r : list)
            check (r, "fillRectList");
        juce::LowLevelGraphicsSoftwareRenderer::fillRectList (list);
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        ++shapesDrawn;
        check (path.getBounds(), "fillPath bounds");
        check (t, "fillPath transform");
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
    }

    void drawLine (const juce::Line<float>& line) override
    {
        ++shapesDrawn;
        if (!finite (line.getStartX()) || !finite (line.getStartY()) || !finite (line.getEndX()) ||
            !finite (line.getEndY()))
            problems.add ("drawLine");
        juce::LowLevelGraphicsSoftwareRenderer::drawLine (line);
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        check (t, "drawGlyph");
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

private:
    static bool finite (float v) { return std::isfinite (v); }

    void check (juce::Rectangle<float> r, const char* what)
    {
        if (!finite (r.getX()) || !finite (r.getY()) || !finite (r.getWidth()) || !finite (r.getHeight()) ||
            r.getWidth() < 0.0f || r.getHeight() < 0.0f)
            problems.add (juce::String (what) + " " + r.toString());
    }

    void check (const juce::AffineTransform& t, const char* what)
    {
        for (auto v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
            if (!finite (v))
            {
                problems.add (what);
                return;
            }
    }
};

// Puts a component in a desktop window so that the framework's mouse dispatch
// can be driven through the window's peer: hovering sets what
// isMouseOverOrDragging reports, and wheel events travel the real route.
class DesktopWindow
{
public:
    explicit DesktopWindow (juce::Component& c)
        : component (c)
    {
        component.setVisible (true);
        component.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    }

    ~DesktopWindow()
    {
        if (auto* peer = component.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { -1000.0f, -1000.0f },
                                    {}, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, nextTime());
        component.removeFromDesktop();
    }

    void moveMouseTo (juce::Point<float> position)
    {
        component.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                                               juce::MouseInputSource::defaultPressure,
                                               juce::MouseInputSource::defaultOrientation, nextTime());
    }

    void scrollAt (juce::Point<float> position, float deltaY)
    {
        moveMouseTo (position);
        juce::MouseWheelDetails wheel;
        wheel.deltaX = 0.0f;
        wheel.deltaY = deltaY;
        wheel.isReversed = false;
        wheel.isSmooth = false;
        wheel.isInertial = false;
        component.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position,
                                               nextTime(), wheel);
    }

private:
    // The slider ignores a wheel event with the same time stamp as the last one.
    static juce::int64 nextTime()
    {
        static juce::int64 time = juce::Time::currentTimeMillis();
        return time += 10;
    }

    juce::Component& component;
};
} // namespace lnftest
