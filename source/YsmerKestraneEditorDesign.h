#pragma once

// The editor's 530 x 260 design at a scale: lengths and rectangles as the editor lays itself
// out (each base value times the scale in single precision, truncated toward zero on its own),
// and the one font its texts are set in (the look resolves the name to the embedded typeface).
#include <juce_graphics/juce_graphics.h>

namespace ysmer::design
{
inline int scaled (float layoutScale, int base) noexcept
{
    return (int) (layoutScale * (float) base);
}

inline juce::Rectangle<int> scaledRectangle (float layoutScale, int x, int y, int w, int h) noexcept
{
    return { scaled (layoutScale, x), scaled (layoutScale, y), scaled (layoutScale, w),
             scaled (layoutScale, h) };
}

inline juce::Font editorFont (float height)
{
    return juce::Font ("FuturaTf", height, juce::Font::plain);
}
} // namespace ysmer::design
