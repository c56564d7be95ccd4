// The 530 x 260 design scaled as a whole: control rectangles and fonts at every size,
// the resize corner, and the size the processor keeps.
#include "EditorTestSupport.h"

#include <limits>

using namespace ysmer::test;

namespace
{
// The editor is opened, dragged or given a saved state, and its geometry is then compared with one
// table of base rectangles. The stored size enters through the processor's fields, through its
// state or through the corner's mouse handlers, and expectLaidOutAt judges the result in each
// case. The width alone gives the scale, and the height must follow from the aspect. The resizing
// tests also read uiWidth and uiHeight back, since the processor carries the size from one editor
// to the next. A state loaded under an open editor shows only after refresh, so that call comes
// before the checks.
struct BaseRectangle
{
    Child control;
    int x, y, w, h;
};

// Each rectangle is in pixels at 530 x 260, where the scale is 1. The rows need not follow the
// Child order, because the control is looked up by its own enum value. The resize corner has no
// row, as it doesn't scale.
const BaseRectangle design[] = {
    { mixLabel, 15, 70, 70, 20 },           { mixSlider, 15, 90, 70, 65 },
    { mixEditor, 15, 155, 70, 20 },         { delayLabel, 95, 70, 70, 20 },
    { delaySlider, 95, 90, 70, 65 },        { delayEditor, 90, 155, 80, 20 },
    { syncLabel, 20, 180, 90, 22 },         { syncComboBox, 115, 180, 70, 22 },
    { feedbackLabel, 280, 70, 80, 20 },     { feedbackSlider, 285, 90, 70, 65 },
    { feedbackEditor, 285, 155, 70, 20 },   { shiftLabel, 175, 58, 100, 20 },
    { shiftEditor, 175, 180, 100, 22 },     { shiftSlider, 175, 78, 100, 100 },
    { lowCutLabel, 365, 70, 70, 20 },       { lowCutSlider, 365, 90, 70, 65 },
    { lowCutEditor, 365, 155, 70, 20 },     { highCutLabel, 445, 70, 70, 20 },
    { highCutSlider, 445, 90, 70, 65 },     { highCutEditor, 445, 155, 70, 20 },
    { outputModeLabel, 285, 180, 110, 22 }, { outputModeButton, 390, 180, 70, 22 },
};

// Has to run before the editor is created, from OpenEditor's beforeOpening callback, so that the
// editor is built at this size.
void setStoredSize (YsmerKestrane& processor, int width, int height)
{
    processor.uiWidth = width;
    processor.uiHeight = height;
}

// Every control on its base rectangle times the scale, truncated per coordinate, and every
// label's font at 20 times the scale and its border scaled too.
void expectLaidOutAt (YsmerKestraneEditorComponent& editor, int width, int height)
{
    // A fatal check ends only this helper, not the calling test. It stops here because with the
    // wrong size every rectangle below would fail as well.
    ASSERT_EQ (editor.getWidth(), width);
    ASSERT_EQ (editor.getHeight(), height);

    // The comparison is exact, so the editor has to reach the same float, width divided by 530. At
    // 353 that is about 0.666.
    const float s = (float) width / 530.0f;
    EXPECT_EQ (editor.getLayoutScale(), s);

    // The cast truncates and does not round: at width 353 the mix knob's x of 15 becomes 9.99 and
    // lands on 9, and its width of 70 becomes 46.6 and lands on 46.
    const auto scaled = [s] (int v) { return (int) ((float) v * s); };

    for (const auto& r : design)
    {
        auto* control = editor.getChildComponent (r.control);
        EXPECT_EQ (control->getBounds(),
                   juce::Rectangle<int> (scaled (r.x), scaled (r.y), scaled (r.w), scaled (r.h)))
            << "control " << (int) r.control << " at " << width;

        // Captions and value boxes are both labels, so both get the font and border checks. Knobs,
        // the list and the button fall through.
        if (auto* label = dynamic_cast<juce::Label*> (control))

        {
            EXPECT_FLOAT_EQ (label->getFont().getHeight(), 20.0f * s);
            // The framework's border of 1, 5, 1, 5 at the design size, scaled with it.
            EXPECT_EQ (label->getBorderSize(),
                       juce::BorderSize<int> (scaled (1), scaled (5), scaled (1), scaled (5)));
        }

        if (auto* knob = dynamic_cast<juce::Slider*> (control))

        {
            EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
        }
    }

    // The corner stays 16 pixels square at every scale and sits flush with the bottom right: at
    // 353 x 173 it starts at 337, 157.
    EXPECT_EQ (editor.getChildComponent (resizeCorner)->getBounds(),
               juce::Rectangle<int> (width - 16, height - 16, 16, 16));
}

class EditorLayout : public testing::TestWithParam<std::pair<int, int>>
{
};

TEST_P (EditorLayout, EveryControlSitsOnItsScaledRectangle)
{
    const auto size = GetParam();
    OpenEditor open ([&] (YsmerKestrane& p) { setStoredSize (p, size.first, size.second); });
    expectLaidOutAt (*open.editor, size.first, size.second);
}

// The scales here are 1, about 0.666, 2 and 11.5. The second and last sizes are the window's
// limits, where truncation and float error would show most.
INSTANTIATE_TEST_SUITE_P (Sizes, EditorLayout,
                          testing::Values (std::pair{ 530, 260 }, std::pair{ 353, 173 },
                                           std::pair{ 1060, 520 }, std::pair{ 6095, 2990 }));

TEST (EditorLayout, TheSmallestAndLargestWindowsKeepTheDesignsProportions)
{
    {
        OpenEditor open ([] (YsmerKestrane& p) { setStoredSize (p, 353, 173); });
        // Literal numbers, worked out apart from the scaling helper, so a mistake shared by the
        // helper and the editor would still show: 90 x 353 / 530 is 59.9, kept as 59.
        EXPECT_EQ (open.get<YsmerSlider> (mixSlider).getBounds(), juce::Rectangle<int> (9, 59, 46, 43));
        EXPECT_NEAR (open.get<juce::Label> (mixLabel).getFont().getHeight(), 13.3f, 0.05f);
    }
    {
        OpenEditor open ([] (YsmerKestrane& p) { setStoredSize (p, 6095, 2990); });
        // 6095 / 530 is exactly 11.5, so the 100 pixel shift knob comes out at 1150 with nothing
        // to truncate.
        EXPECT_EQ (open.editor->getLayoutScale(), 11.5f);
        EXPECT_EQ (open.get<YsmerSlider> (shiftSlider).getBounds().getWidth(), 1150);
        EXPECT_EQ (open.get<YsmerSlider> (shiftSlider).getBounds().getHeight(), 1150);
    }
}

// A drag on the resize corner, through the corner's own mouse handlers.
void dragCorner (YsmerKestraneEditorComponent& editor, float dx, float dy)
{
    auto& corner = *editor.getChildComponent (resizeCorner);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The middle of the 16 pixel corner, in the corner's own coordinates. The drag distance is
    // measured from here.
    const juce::Point<float> start (8.0f, 8.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    const auto event = [&] (juce::Point<float> position, bool dragged)
    {
        return juce::MouseEvent (source, position, left, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &corner, &corner, now,
                                 start, now, 1, dragged);
    };

    // The press must come first: the framework's corner remembers the window's bounds then and
    // applies the drag's offset to them. One move carries the whole distance, and the release
    // stays at the same point so it adds nothing.
    corner.mouseDown (event (start, false));
    corner.mouseDrag (event (start.translated (dx, dy), true));
    corner.mouseUp (event (start.translated (dx, dy), true));
}

TEST (EditorResizing, TheCornerKeepsTheAspectWithinTheLimitsAndStoresTheSize)
{
    // Widths are ranges because rounding may shift them by a pixel or so. Starting at 530 x 260, a
    // drag of 0, 300 asks for a height of 560, which at the design's aspect is a width of 1141.5,
    // hence 1140 to 1143. The last row pulls the two axes in opposite directions and is held only
    // to the limits.
    const struct
    {
        float dx, dy;
        int minWidth, maxWidth;
    } drags[] = { { 530.0f, 260.0f, 1059, 1061 },   { 100.0f, 0.0f, 629, 631 },
                  { 0.0f, 300.0f, 1140, 1143 },     { 50000.0f, 50000.0f, 6095, 6095 },
                  { -5000.0f, -5000.0f, 353, 353 }, { -100.0f, 80.0f, 353, 6095 } };

    for (const auto& d : drags)
    {
        // A new processor for each row, so no drag starts from the size the previous one stored.
        OpenEditor open;
        auto& editor = *open.editor;
        dragCorner (editor, d.dx, d.dy);

        SCOPED_TRACE (juce::String (d.dx) + ", " + juce::String (d.dy) + " -> " +
                      editor.getBounds().toString());
        EXPECT_GE (editor.getWidth(), d.minWidth);
        EXPECT_LE (editor.getWidth(), d.maxWidth);
        EXPECT_GE (editor.getHeight(), 173);
        EXPECT_LE (editor.getHeight(), 2990);
        // The height is the rounded result of the final width: 630 gives 309.06, so 309.
        EXPECT_EQ (editor.getHeight(), juce::roundToInt (editor.getWidth() / (530.0 / 260.0)));

        EXPECT_EQ (open.processor.uiWidth, editor.getWidth());
        EXPECT_EQ (open.processor.uiHeight, editor.getHeight());
        expectLaidOutAt (editor, editor.getWidth(), editor.getHeight());
    }
}

TEST (EditorResizing, ReopensAtTheSizeItWasLeftAt)
{
    YsmerKestrane processor;

    // The first round enlarges the window by half, to 795 x 390, and closes it. The second opens a
    // new editor on the same processor, which is the only thing that can have kept the size.
    for (int round = 0; round < 2; ++round)
    {
        auto* editor = dynamic_cast<YsmerKestraneEditorComponent*> (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        if (round == 0)
            dragCorner (*editor, 265.0f, 130.0f);
        else
            expectLaidOutAt (*editor, 795, 390);

        // The processor has to be told before the delete, or it would still hold a pointer to the
        // destroyed editor.
        processor.editorBeingDeleted (editor);
        delete editor;
    }
}

// Takes the sizes as text so that a state can hold numbers no int can, such as a run of twenty
// digits. The rest of the state is what the processor itself wrote.
juce::MemoryBlock stateWithSize (YsmerKestrane& processor, const juce::String& width,
                                 const juce::String& height)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    xml->setAttribute ("uiWidth", width);
    xml->setAttribute ("uiHeight", height);
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    return changed;
}

TEST (EditorResizing, ARestoredSizeResizesTheOpenEditorAtTheNextRefresh)
{
    OpenEditor open;
    const auto state = stateWithSize (open.processor, "1060", "520");
    open.processor.setStateInformation (state.getData(), (int) state.getSize());
    open.refresh();

    expectLaidOutAt (*open.editor, 1060, 520);
    EXPECT_TRUE (open.host.events.empty());
}

struct StoredSizeCase
{
    const char* width;
    const char* height;
    int expectedWidth, expectedHeight;
};

void PrintTo (const StoredSizeCase& c, std::ostream* out)
{
    *out << c.width << " x " << c.height;
}

class SizesFromAState : public testing::TestWithParam<StoredSizeCase>
{
};

// A project may hold any size; the window never leaves its limits or aspect, and the
// processor then keeps the size the window took.
TEST_P (SizesFromAState, AreBroughtWithinTheLimitsAndAspect)
{
    const auto c = GetParam();

    // The same state arrives by both routes, before the editor is built and while it is open, and
    // both must end at the same size.
    for (const bool alreadyOpen : { false, true })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + c.height + (alreadyOpen ? " (open)" : " (opening)"));
        YsmerKestrane source;
        const auto state = stateWithSize (source, c.width, c.height);

        OpenEditor open (
            [&] (YsmerKestrane& p)
            {
                if (!alreadyOpen)
                    p.setStateInformation (state.getData(), (int) state.getSize());
            });

        if (alreadyOpen)
        {
            open.processor.setStateInformation (state.getData(), (int) state.getSize());
            open.refresh();
        }

        expectLaidOutAt (*open.editor, c.expectedWidth, c.expectedHeight);
        EXPECT_GE (open.editor->getLayoutScale(), 353.0f / 530.0f);
        EXPECT_LE (open.editor->getLayoutScale(), 11.5f);
        // These are the corrected numbers, not the ones loaded, so the next save holds a size
        // within the limits.
        EXPECT_EQ (open.processor.uiWidth, c.expectedWidth);
        EXPECT_EQ (open.processor.uiHeight, c.expectedHeight);
    }
}

// The larger of the two scales wins: 1060 x 260 asks for 2 by width and 1 by height and becomes
// 1060 x 520. For 354 x 174 the height asks for a width of 354.7, which rounds to 355, and 355
// gives back a height of 174.
INSTANTIATE_TEST_SUITE_P (
    Stored, SizesFromAState,
    testing::Values (StoredSizeCase{ "0", "0", 353, 173 }, StoredSizeCase{ "-530", "-260", 353, 173 },
                     StoredSizeCase{ "100000", "100000", 6095, 2990 },
                     StoredSizeCase{ "2147483647", "-2147483648", 6095, 2990 },
                     StoredSizeCase{ "99999999999999999999", "1", 6095, 2990 },
                     // Another aspect: the window keeps the width of a wide size, the height of a tall one.
                     StoredSizeCase{ "1060", "260", 1060, 520 }, StoredSizeCase{ "530", "520", 1060, 520 },
                     StoredSizeCase{ "6095", "173", 6095, 2990 }, StoredSizeCase{ "354", "174", 355, 174 }));
} // namespace
