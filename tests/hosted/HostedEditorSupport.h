#pragma once

// The hosted editor tests' common parts: the X server connection, an editor opened through
// the host at a size, and reading colours and knob geometry off its picture.
#include "HostedEditor.h"
#include "HostedFixture.h"

#include <cmath>

namespace ysmer::test
{
// Generous: the sanitized builds paint a lot more slowly. Every wait ends as soon as its
// condition holds.
constexpr int editorTimeoutMs = 30000;

// Our connection to the tests' X server, opened before any test runs (before either copy
// of the framework creates a window; see x11::Connection).
x11::Connection& xServer();

// Has the X server ask `window` to paint all of itself again, as when a window that covered
// it goes away. False when there is no X server to ask.
bool exposeWholeWindow (unsigned long window);

struct OpenedEditor
{
    HostedPlugin hosted;
    std::unique_ptr<editor::EditorWindow> window;

    juce::Point<int> size() const { return window->size(); }
    juce::Rectangle<int> bounds (const char* control) const
    {
        return *editor::controlBounds (control, size());
    }
};

// Loads the bundle, restores the editor size into its state (unless `size` is empty),
// opens the editor in a window (at a host's display scale, if given) and waits until it has
// painted, with the pointer away from it. Failures are reported through gtest; check
// `window` for null afterwards.
inline void openEditor (OpenedEditor& opened, std::optional<juce::Point<int>> size = std::nullopt,
                        float displayScale = 1.0f)
{
    ASSERT_TRUE (xServer().isOpen()) << xServer().openError();
    opened.hosted = loadOrFail();
    ASSERT_NE (opened.hosted.instance, nullptr);

    if (size.has_value())
    {
        juce::String error;
        ASSERT_TRUE (editor::restoreEditorSize (*opened.hosted.instance, *size, error)) << error;
    }

    auto window = std::make_unique<editor::EditorWindow> (*opened.hosted.instance, xServer(),
                                                          juce::Point<int>(), displayScale);
    window->movePointerAway();
    ASSERT_TRUE (window->waitUntilShown (editorTimeoutMs)) << window->error();
    opened.window = std::move (window);
}

// Colours as the screen shows them, with room for the edges of anti-aliased shapes.
inline bool isWhite (juce::Colour c)
{
    return c.getRed() >= 0xE0 && c.getGreen() >= 0xE0 && c.getBlue() >= 0xE0;
}

inline bool isBlack (juce::Colour c)
{
    return c.getRed() <= 0x20 && c.getGreen() <= 0x20 && c.getBlue() <= 0x20;
}

constexpr juce::uint32 backgroundArgb = 0xFF466FB7;

inline bool isBackground (juce::Colour c)
{
    const juce::Colour expected (backgroundArgb);
    return std::abs (c.getRed() - expected.getRed()) <= 2 &&
           std::abs (c.getGreen() - expected.getGreen()) <= 2 &&
           std::abs (c.getBlue() - expected.getBlue()) <= 2;
}

inline juce::String describe (juce::Colour c)
{
    return "0x" + c.toDisplayString (true);
}

// Pixels of `area` (clipped to the picture) that pass `test`.
template <typename Test>
int countPixels (const juce::Image& picture, juce::Rectangle<int> area, Test&& test)
{
    area = area.getIntersection (picture.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (picture.getPixelAt (x, y)))
                ++count;

    return count;
}

// White pixels in the hint line of a picture of an editor window `size` pixels large, shown
// at `displayScale`: the line's rectangle less its top rows, which it shares with the value
// boxes and the bottom row of controls above it, and less the resize corner, which it
// overlaps at small sizes.
inline int whiteInHintArea (const juce::Image& picture, juce::Point<int> size, float displayScale = 1.0f)
{
    const auto cornerSize = (int) std::ceil ((float) editor::resizeCornerSize * displayScale);
    const juce::Rectangle<int> corner (size.x - cornerSize, size.y - cornerSize, cornerSize, cornerSize);
    const auto area = editor::scaled ({ 25, 204, 500, 38 }, editor::layoutScale (size.x));
    return countPixels (picture, area, isWhite) -
           countPixels (picture, area.getIntersection (corner), isWhite);
}

// Enough pixels to be letters in a window `width` pixels wide, few enough for the thinnest.
inline int letterPixels (int width)
{
    const auto scale = editor::layoutScale (width);
    return juce::jmax (6, (int) (12.0f * scale * scale));
}

// A knob drawn into its control's bounds: a disc of radius min(w / 2, h / 2) - 2 (integer
// halves) about the centre, and a pointer from half the radius to the rim at an angle that
// runs clockwise from 12 o'clock, 216 degrees at the start of the travel to 144 (504) at
// its end.
struct Knob
{
    juce::Point<float> centre;
    float radius;

    explicit Knob (juce::Rectangle<int> bounds)
        : centre ((float) bounds.getX() + (float) bounds.getWidth() * 0.5f,
                  (float) bounds.getY() + (float) bounds.getHeight() * 0.5f)
        , radius ((float) juce::jmin (bounds.getWidth() / 2, bounds.getHeight() / 2) - 2.0f)
    {
    }

    static float angleFor (float proportion) { return juce::degreesToRadians (216.0f + proportion * 288.0f); }

    // The pixel that holds the point at `fraction` of the radius from the centre, at `angle`.
    juce::Point<int> pixelAt (float angle, float fraction) const
    {
        const auto distance = fraction * radius;
        return { (int) std::floor (centre.x + distance * std::sin (angle)),
                 (int) std::floor (centre.y - distance * std::cos (angle)) };
    }
};

// The knob shows `proportion`: its pointer colour three quarters out along that angle, its
// body colour at the same distance a third of a turn either side and opposite.
inline testing::AssertionResult knobShows (const juce::Image& picture, const Knob& knob, float proportion,
                                           bool whitePointerOnBlack)
{
    const auto pointerOk = whitePointerOnBlack ? isWhite : isBlack;
    const auto bodyOk = whitePointerOnBlack ? isBlack : isWhite;
    const auto angle = Knob::angleFor (proportion);
    const auto pointerPixel = knob.pixelAt (angle, 0.75f);

    if (!picture.getBounds().contains (pointerPixel))
        return testing::AssertionFailure() << "the pointer probe lies outside the picture";

    const auto pointer = picture.getPixelAt (pointerPixel.x, pointerPixel.y);

    if (!pointerOk (pointer))
        return testing::AssertionFailure()
               << "pointer probe at " << pointerPixel.toString() << " is " << describe (pointer);

    for (const float turn : { 120.0f, 180.0f, 240.0f })
    {
        const auto bodyPixel = knob.pixelAt (angle + juce::degreesToRadians (turn), 0.75f);
        const auto body = picture.getPixelAt (bodyPixel.x, bodyPixel.y);

        if (!bodyOk (body))
            return testing::AssertionFailure()
                   << "body probe at " << bodyPixel.toString() << " is " << describe (body);
    }

    return testing::AssertionSuccess();
}
} // namespace ysmer::test
