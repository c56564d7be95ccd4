// The painted window: the hint line follows the real pointer, and painting stays sound at
// any size a host forces on the window.
#include "EditorTestSupport.h"

#include <cmath>

using namespace ysmer::test;

namespace
{
TEST (EditorHint, ExplainsTheControlUnderTheMouse)
{
    EditorOnScreen open;
    ASSERT_NE (open.editor->getPeer(), nullptr) << "no window: is a display running?";

    const std::pair<Child, const char*> rows[] = {
        { mixSlider, "Mix: controls the wet/dry balance" },
        { delaySlider, "Delay: sets the delay of the frequency shifted signal" },
        { shiftSlider, "Shift: sets the amount of frequency shifting in Hertz" },
        { feedbackSlider, "Feedback: controls level of feedback around the shifted delayed signal" },
        { lowCutSlider, "Low Cut: cuts the low frequencies in the delayed shifted signal" },
        { highCutSlider, "High Cut: cuts the high frequencies in the delayed shifted signal" },
        { syncComboBox, "Delay Sync: sets the delay to a multiple of the current tempo" },
        { outputModeButton, "Output Mode: controls whether output is mono or stereo" },
        { resizeCorner, "Click and drag on corner to resize plugin window" },
    };

    for (const auto& [control, hint] : rows)
    {
        // The list's text is a child of its own, and the shift value box lies over the list's
        // right end: the list itself is the strip of its arrow left of that box.
        const auto bounds = open.editor->getChildComponent (control)->getBounds();
        const auto point = control == syncComboBox
                               ? juce::Point<int> (open.editor->getChildComponent (shiftEditor)->getX() - 3,
                                                   bounds.getCentreY())
                               : bounds.getCentre();
        EXPECT_TRUE (open.hover ({ 10, 240 }, "")) << "away from: " << hint;
        EXPECT_TRUE (open.hover (point, hint)) << hint << "; shown: " << open.editor->getHintText();
    }

    // Over the list's text the mouse is over the list's child, not the list.
    EXPECT_TRUE (open.hover (open.editor->getChildComponent (syncComboBox)->getBounds().getCentre(), ""));

    // A caption explains nothing.
    EXPECT_TRUE (open.hover (open.editor->getChildComponent (mixLabel)->getBounds().getCentre(), ""));
}

// A host may force any size on the window, also one outside its limits.
TEST (EditorPaint, StaysSoundAtAnySizeAHostForces)
{
    OpenEditor open;

    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (40, 900),
                              juce::Point<int> (353, 173), juce::Point<int> (7000, 100) })
    {
        open.editor->setSize (size.x, size.y);
        const float scale = open.editor->getLayoutScale();
        EXPECT_GE (scale, 353.0f / 530.0f) << size.toString();
        EXPECT_LE (scale, 11.5f) << size.toString();

        for (int i = 0; i < numChildren; ++i)
        {
            const auto bounds = open.editor->getChildComponent (i)->getBounds();
            EXPECT_GE (bounds.getWidth(), 0);
            EXPECT_GE (bounds.getHeight(), 0);
        }

        if (size.x > 16 && size.y > 16) // the resize corner covers all of a smaller window
        {
            juce::Image image (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            open.editor->paintEntireComponent (g, true);
            EXPECT_EQ (image.getPixelAt (0, size.y - 1).getARGB(), 0xFF466FB7u) << size.toString();
        }
    }
}
} // namespace
