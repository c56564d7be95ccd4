// The editor's hint line: which control is under the pointer, the line's text, and the
// repaints that keep it following the pointer without leaving any of an old text behind.
#include "YsmerKestraneEditor2016.h"
#include "YsmerKestraneEditorDesign.h"
#include "YsmerKestraneLookAndFeel.h"

using namespace ysmer::design;

void YsmerKestraneEditorComponent::paintHint (juce::Graphics& g)
{
    // The hint line explains the control under the mouse. The controls repaint themselves on
    // mouse enter and exit, which paints this editor beneath them, and moves over parts that
    // do not (followPointer) ask for a paint; a paint that finds the hover changed asks for
    // the hint area too, so the new text shows. That area takes in the rows the old and the
    // new hint's letters reach below the line (descenders), so none of the old stays behind.
    const auto hintFont = editorFont (18.5f * layoutScale);
    g.setColour (juce::Colours::white);
    g.setFont (hintFont);

    const auto* row = hoverRowUnderPointer();
    hoverIndex = row != nullptr ? row->index : 0;
    hintText = row == nullptr            ? juce::String()
               : row->tooltip != nullptr ? row->tooltip->getTooltip()
                                         : juce::String ("Click and drag on corner to resize plugin window");

    hintChanged = (hoverIndex != lastHoverIndex);

    if (hintChanged)
        lastHoverIndex = hoverIndex;

    YsmerKestraneLookAndFeel::drawFittedTextWhole (g, hintText, hintArea(), juce::Justification::bottomLeft,
                                                   2, 1.0f);

    const auto previousHintArea = paintedHintArea;
    paintedHintArea = hintAreaWithLetters (hintFont);

    if (hintChanged)
        repaint (previousHintArea.getUnion (paintedHintArea));
}

// The bottom line where the hint shows, in the window's current scale.
juce::Rectangle<int> YsmerKestraneEditorComponent::hintArea() const
{
    return scaledRectangle (layoutScale, 25, 200, 500, 42);
}

// The hint line and whatever its current text's letters touch beyond it.
juce::Rectangle<int> YsmerKestraneEditorComponent::hintAreaWithLetters (const juce::Font& font)
{
    if (hintLetters.text != hintText || hintLetters.scale != layoutScale)
    {
        hintLetters.text = hintText;
        hintLetters.scale = layoutScale;
        hintLetters.area = hintArea().getUnion (YsmerKestraneLookAndFeel::fittedTextInk (
            font, hintText, hintArea(), juce::Justification::bottomLeft, 2, 1.0f));
    }

    return hintLetters.area;
}

const YsmerKestraneEditorComponent::HoverRow* YsmerKestraneEditorComponent::hoverRowUnderPointer() const
{
    // A control counts as under the pointer wherever the pointer lies within its bounds, its
    // own children (the list's text) included, and also where a control without a hint of its
    // own lies over it (the shift value box over the list's arrow end). Where two of these
    // overlap, the first in the table wins.
    if (!isMouseOver (true))
        return nullptr;

    const auto pointer = getMouseXYRelative();

    for (const auto& row : hoverRows)
        if (row.control->isVisible() && row.control->getBounds().contains (pointer))
            return &row;

    return nullptr;
}

// The hint follows the pointer also where no control repaints itself on the way (the list's
// text, the value boxes): every move over the window checks whether the hint has to change.
void YsmerKestraneEditorComponent::followPointer()
{
    const auto* row = hoverRowUnderPointer();

    if ((row != nullptr ? row->index : 0) != lastHoverIndex)
        repaint (hintArea().getUnion (paintedHintArea));
}

void YsmerKestraneEditorComponent::mouseMove (const juce::MouseEvent&)
{
    followPointer();
}

void YsmerKestraneEditorComponent::mouseEnter (const juce::MouseEvent&)
{
    followPointer();
}

void YsmerKestraneEditorComponent::mouseExit (const juce::MouseEvent&)
{
    followPointer();
}
