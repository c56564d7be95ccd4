// The painted window: the hint line follows the real pointer, and painting stays sound at
// any size a host forces on the window.
#include "EditorTestSupport.h"

#include <cmath>

using namespace ysmer::test;

namespace ysmer::test
{
// QueuedPointerMove.cpp: the events waiting in the queue, or -1 without an X display.
int movePointerLeavingItsEventsQueued (int screenX, int screenY);
} // namespace ysmer::test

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
        EXPECT_TRUE (open.hover ({ 10, 240 }, "")) << "away from: " << hint;
        EXPECT_TRUE (open.hover (open.editor->getChildComponent (control)->getBounds().getCentre(), hint))
            << hint << "; shown: " << open.editor->getHintText();
    }

    // Every part of the list explains it: its text (a child of the list), its arrow (under the
    // shift value box, which lies over the list's right end and has no hint of its own) and
    // the strip of the arrow's button left of that box. Coming from the background and from
    // the shift knob above, whose hint comes first in the table.
    const auto& list = *open.editor->getChildComponent (syncComboBox);
    const auto& listText = *list.getChildComponent (0);
    const auto valueBoxX = open.editor->getChildComponent (shiftEditor)->getX();
    const auto arrowButtonX = list.getX() + listText.getRight();
    ASSERT_LT (arrowButtonX, valueBoxX);

    const juce::Point<int> listPoints[] = {
        list.getBounds().getTopLeft() + listText.getBounds().getCentre(),
        { (arrowButtonX + list.getRight()) / 2, list.getBounds().getCentreY() },
        { (arrowButtonX + valueBoxX) / 2, list.getBounds().getCentreY() }
    };
    const auto listHint = "Delay Sync: sets the delay to a multiple of the current tempo";
    const auto shiftHint = "Shift: sets the amount of frequency shifting in Hertz";

    for (const auto& point : listPoints)
    {
        SCOPED_TRACE (point.toString());
        EXPECT_TRUE (open.hover ({ 10, 240 }, ""));
        EXPECT_TRUE (open.hover (point, listHint)) << "shown: " << open.editor->getHintText();
        EXPECT_TRUE (
            open.hover (open.editor->getChildComponent (shiftSlider)->getBounds().getCentre(), shiftHint));
        EXPECT_TRUE (open.hover (point, listHint)) << "shown: " << open.editor->getHintText();
    }

    // The shift value box beyond the list's end explains nothing, like the other value boxes.
    const auto& valueBox = *open.editor->getChildComponent (shiftEditor);
    EXPECT_TRUE (open.hover ({ list.getRight() + 3, valueBox.getBounds().getCentreY() }, ""));
    EXPECT_TRUE (open.hover (open.editor->getChildComponent (mixEditor)->getBounds().getCentre(), ""));

    // A caption explains nothing.
    EXPECT_TRUE (open.hover (open.editor->getChildComponent (mixLabel)->getBounds().getCentre(), ""));
    EXPECT_TRUE (open.hover (open.editor->getChildComponent (syncLabel)->getBounds().getCentre(), ""));
}

// A pointer that stops over a knob, when the X events of its move were read from the display
// during another X call (an open menu asks where the pointer is twenty times a second): the
// connection then has nothing more to read, and nothing else happens on the display. The
// editor still sees the move and explains the knob.
TEST (EditorHint, FollowsAPointerWhoseEventsWaitInTheQueueWithNothingAfterThem)
{
    EditorOnScreen open;
    ASSERT_NE (open.editor->getPeer(), nullptr) << "no window: is a display running?";

    const auto screenPoint = [&] (juce::Point<int> local) { return open.editor->localPointToGlobal (local); };
    const auto away = screenPoint ({ 10, 240 });
    const auto overShift =
        screenPoint (open.editor->getChildComponent (shiftSlider)->getBounds().getCentre());

    // From a point away from the knob first, so the move below is one into it.
    ASSERT_GE (movePointerLeavingItsEventsQueued (away.x, away.y), 0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return open.editor->getHintText().isEmpty(); }));
    // Painted now: a paint later would bring the display's answer to it, and with it the held events.
    open.editor->getPeer()->performAnyPendingRepaintsNow();

    ASSERT_GT (movePointerLeavingItsEventsQueued (overShift.x, overShift.y), 0)
        << "the move's events are queued";
    // The bound is only on a hang: with nothing more arriving, the events are seen at once or never.
    EXPECT_TRUE (pumpMessagesUntil (
        [&] { return open.editor->getHintText() == "Shift: sets the amount of frequency shifting in Hertz"; },
        10000))
        << "shown: " << open.editor->getHintText();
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
