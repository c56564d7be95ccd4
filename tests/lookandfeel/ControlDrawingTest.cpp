// Linear sliders of every style, the combo box, labels and text buttons drawn
// into images, and controls of degenerate sizes drawn through a renderer that
// rejects non-finite coordinates.
#include "LookAndFeelTestSupport.h"

#include <limits>
#include <vector>

using lnftest::blend;
using lnftest::coloursNear;
using lnftest::countPixels;
using lnftest::makeImage;
using lnftest::pixelNear;

namespace
{
// Each part a control draws gets a primary colour of its own, so the colour of a single pixel
// tells which part painted it.
const juce::Colour white (0xffffffff);
const juce::Colour green (0xff00ff00);
const juce::Colour red (0xffff0000);
const juce::Colour blue (0xff0000ff);
const juce::Colour black (0xff000000);

// Thumb colour at alpha 0.7 (byte 178) over white, and over the green track.
const juce::Colour thumbOverWhite = blend (white, blue, 178.0f / 255.0f);
// Expected values come out as bytes: over white the thumb is (77, 77, 255), over the green track
// (0, 77, 178). The second can appear only if the translucent thumb is drawn after the track.
const juce::Colour thumbOverTrack = blend (green, blue, 178.0f / 255.0f);
// The bar's outline: black at half alpha over the blue bar.
const juce::Colour barOutline = blend (blue, black, 0.5f);

// The cases fill this in by position, so the order of the fields matters. The coordinates are
// those of the image, not of the slider's area.
struct Probe
{
    int x, y;
    juce::Colour expected;
};

// A slider style with the arguments drawLinearSlider takes and the pixels expected from them.
struct LinearCase
{
    const char* name;
    juce::Slider::SliderStyle style;
    juce::Rectangle<int> area; // inside a 100 x 100 image
    // Positions in pixels, handed straight to drawLinearSlider, not values of the slider. Upright
    // single-value cases run from 100 to 0, because the minimum lies at the bottom.
    float pos, minPos, maxPos;
    std::vector<Probe> probes;
    // Asks for a search of the whole image as well, since the probes alone would miss a thumb
    // drawn somewhere unexpected.
    bool noThumbColourAnywhere;
};

void setLinearColours (juce::Slider& slider)
{
    slider.setColour (juce::Slider::backgroundColourId, white);
    slider.setColour (juce::Slider::trackColourId, green);
    // The filled part of a linear slider is expected in the rotary fill colour, so red in a probe
    // means "below the value" and green "above it".
    slider.setColour (juce::Slider::rotarySliderFillColourId, red);
    slider.setColour (juce::Slider::thumbColourId, blue);
    slider.setColour (juce::Slider::textBoxTextColourId, black);
}

// Calls the drawing method directly instead of painting the slider, so the tests choose exact
// positions, fractions included, whatever the slider's own range and layout would give.
juce::Image drawLinear (YsmerKestraneLookAndFeel& lnf, juce::Slider& slider, const LinearCase& c)
{
    slider.setSliderStyle (c.style);
    // The slider fills the image although the drawing area may be smaller: probes outside the
    // area, such as (50, 60) under a 40 pixel high one, expect the background there too.
    slider.setSize (100, 100);
    // Magenta is no part's colour, so a pixel the look leaves unpainted fails a probe for white
    // instead of passing as background.
    auto image = makeImage (100, 100, juce::Colours::magenta);
    juce::Graphics g (image);
    lnf.drawLinearSlider (g, c.area.getX(), c.area.getY(), c.area.getWidth(), c.area.getHeight(), c.pos,
                          c.minPos, c.maxPos, c.style, slider);
    return image;
}
} // namespace

TEST (LinearSlider, EveryStyleDrawsItsRectanglesAndThumbs)
{
    using S = juce::Slider;

    // Probes sit in pairs on both sides of an edge, so a shift of one pixel fails. With x = 10 and
    // position 50 the thumb starts at 50 - 10 + 6 = 46 and is 6 wide: 45 is still fill, 46 and 51
    // are thumb, 52 is track. The two-value cases probe where the three-value ones show the middle
    // thumb, (50, 12) or (26, 50), and expect white there.
    const std::vector<LinearCase> cases{
        // Fill up to the truncated position (50.7 -> 50), thumb at p - x + 6.
        { "horizontal",
          S::LinearHorizontal,
          { 0, 0, 100, 40 },
          50.7f,
          0.0f,
          100.0f,
          { { 25, 20, red },
            { 49, 20, red },
            { 50, 20, green },
            { 55, 20, green },
            { 56, 20, blue },
            { 61, 20, blue },
            { 62, 20, green },
            { 90, 39, green },
            { 50, 60, white } },
          false },
        { "horizontal offset",
          S::LinearHorizontal,
          { 10, 5, 80, 30 },
          50.0f,
          10.0f,
          90.0f,
          { { 5, 20, white },
            { 20, 2, white },
            { 12, 20, red },
            { 45, 20, red },
            { 46, 20, blue },
            { 51, 20, blue },
            { 52, 20, green },
            { 89, 34, green },
            { 90, 20, white } },
          false },
        // Track 2 x 12 wide from column 8, fill down to row 50, thumb at p - y + 6.
        { "vertical",
          S::LinearVertical,
          { 0, 0, 40, 100 },
          50.5f,
          100.0f,
          0.0f,
          { { 20, 25, red },
            { 20, 49, red },
            { 20, 50, green },
            { 20, 56, blue },
            { 20, 61, blue },
            { 20, 62, green },
            { 7, 80, white },
            { 8, 80, green },
            { 31, 80, green },
            { 32, 80, white } },
          false },
        { "bar",
          S::LinearBar,
          { 0, 0, 100, 40 },
          50.0f,
          0.0f,
          100.0f,
          { { 25, 20, blue },
            { 48, 20, blue },
            { 25, 0, barOutline },
            { 0, 20, barOutline },
            { 49, 20, barOutline },
            { 25, 39, barOutline },
            { 50, 20, white },
            { 75, 20, white } },
          false },
        { "bar at its minimum",
          S::LinearBar,
          { 0, 0, 100, 40 },
          0.0f,
          0.0f,
          100.0f,
          { { 0, 0, white }, { 0, 20, white }, { 1, 20, white }, { 50, 39, white } },
          true },
        // Track only: 4 columns from x + round (20 - 3) = 17.
        { "vertical bar",
          S::LinearBarVertical,
          { 0, 0, 40, 100 },
          50.0f,
          100.0f,
          0.0f,
          { { 16, 50, white }, { 17, 50, green }, { 20, 50, green }, { 21, 50, white }, { 20, 99, green } },
          true },
        // Track rows 24 to 31; thumbs between top 20 and bottom 36.
        { "two values horizontal",
          S::TwoValueHorizontal,
          { 0, 0, 100, 40 },
          50.0f,
          30.0f,
          70.0f,
          { { 50, 23, white },
            { 50, 24, green },
            { 50, 31, green },
            { 50, 32, white },
            { 28, 34, thumbOverWhite },
            { 71, 34, thumbOverWhite },
            { 29, 18, white }, // above the tips at top = 20
            { 70, 18, white },
            { 50, 12, white },
            { 10, 34, white } },
          false },
        { "three values horizontal",
          S::ThreeValueHorizontal,
          { 0, 0, 100, 40 },
          50.0f,
          30.0f,
          70.0f,
          { { 28, 34, thumbOverWhite },
            { 71, 34, thumbOverWhite },
            { 50, 12, thumbOverWhite },
            { 50, 26, thumbOverTrack },
            { 10, 27, green } },
          false },
        // Track columns 17 to 20; min and max thumbs point right from cx - 8.
        { "two values vertical",
          S::TwoValueVertical,
          { 0, 0, 40, 100 },
          50.0f,
          30.0f,
          70.0f,
          { { 16, 10, white },
            { 18, 10, green },
            { 21, 10, white },
            { 14, 28, thumbOverWhite },
            { 14, 71, thumbOverWhite },
            { 10, 27, white }, // left of the bases at cx - 8
            { 10, 72, white },
            { 26, 50, white } },
          false },
        { "three values vertical",
          S::ThreeValueVertical,
          { 0, 0, 40, 100 },
          50.0f,
          30.0f,
          70.0f,
          { { 14, 28, thumbOverWhite }, { 14, 71, thumbOverWhite }, { 26, 50, thumbOverWhite } },
          false },
    };

    YsmerKestraneLookAndFeel lnf;
    // One slider serves all cases: drawLinear sets style and size again each time, and the colours
    // stay as set here.
    juce::Slider slider;
    setLinearColours (slider);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = drawLinear (lnf, slider, c);

        // The tolerance covers rounding in blended colours; the plain colours are much further
        // apart than 4.
        for (auto p : c.probes)
            EXPECT_TRUE (pixelNear (image, p.x, p.y, p.expected, 4));

        if (c.noThumbColourAnywhere)
        {
            // Blue over red by more than 40 finds the thumb colour opaque (0, 0, 255), over white
            // (77, 77, 255) and over the track (0, 77, 178). White and leftover magenta have equal
            // red and blue and are not counted.
            EXPECT_EQ (countPixels (image, [] (juce::Colour px) { return px.getBlue() > px.getRed() + 40; }),
                       0);
        }
    }
}

// The triangular thumbs' alpha: 0.35 disabled, 1.0 hovered, 0.7 otherwise; the
// track drops to 0.3 when disabled.
TEST (LinearSlider, TriangleThumbsAndTrackFollowEnabledAndHover)
{
    struct Case
    {
        bool enabled, hovered;
        // Alphas as fractions of 255, the thumbs' from whole bytes: 0.35 x 255 = 89.25 becomes 89.
        float thumbAlpha, trackAlpha;
    };

    // The last two rows expect the same alphas: being disabled wins over being hovered.
    const std::vector<Case> cases{ { true, false, 178.0f / 255.0f, 1.0f },
                                   { true, true, 1.0f, 1.0f },
                                   { false, false, 89.0f / 255.0f, 76.5f / 255.0f },
                                   { false, true, 89.0f / 255.0f, 76.5f / 255.0f } };

    YsmerKestraneLookAndFeel lnf;
    juce::Slider slider;
    setLinearColours (slider);
    slider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    // A text box would be a child lying over part of the slider. With the pointer on it,
    // isMouseOverOrDragging (false), which leaves children out, would say no.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setSize (100, 40);

    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String ("enabled ") + (c.enabled ? "yes" : "no") + ", hovered " +
                      (c.hovered ? "yes" : "no"));
        slider.setEnabled (c.enabled);

        // Hovering is read from the pointer, so the slider must be in a window for the move to
        // reach it. The window lasts for one case, and the next starts with a new one.
        lnftest::DesktopWindow window (slider);
        // (50, 20) is the middle of the 100 x 40 slider, (-50, -50) well outside it.
        window.moveMouseTo (c.hovered ? juce::Point<float> (50.0f, 20.0f)
                                      : juce::Point<float> (-50.0f, -50.0f));
        // Checked before drawing, so that a pointer that did not arrive is not mistaken for a
        // wrong alpha. It must hold for the disabled slider too, or the last row would only repeat
        // the third.
        ASSERT_EQ (slider.isMouseOverOrDragging (false), c.hovered);

        auto image = makeImage (100, 40, juce::Colours::magenta);
        {
            juce::Graphics g (image);
            lnf.drawLinearSlider (g, 0, 0, 100, 40, 50.0f, 30.0f, 70.0f, juce::Slider::TwoValueHorizontal,
                                  slider);
        }

        // (28, 34) is in the minimum thumb below the track, so the thumb lies over plain white:
        // (77, 77, 255) normally, (0, 0, 255) hovered, (166, 166, 255) disabled. (50, 27) is in
        // the track, clear of both thumbs.
        EXPECT_TRUE (pixelNear (image, 28, 34, blend (white, blue, c.thumbAlpha), 3));
        EXPECT_TRUE (pixelNear (image, 50, 27, blend (white, green, c.trackAlpha), 3));
    }
}

namespace
{
// GoogleTest builds a new fixture for each test, so colours one test changes do not carry over to
// the next.
struct ComboFixture : public ::testing::Test
{
    ComboFixture()
    {
        box.setSize (100, 30);
        box.setColour (juce::ComboBox::backgroundColourId, white);
        box.setColour (juce::ComboBox::outlineColourId, black);
        box.setColour (juce::ComboBox::buttonColourId, buttonColour);
        box.setColour (juce::ComboBox::arrowColourId, red);
    }

    juce::Image draw (bool isButtonDown)
    {
        auto image = makeImage (100, 30, juce::Colours::magenta);
        juce::Graphics g (image);
        // The button is 30 x 30 at x = 70, flush with the right edge; reference() repeats these
        // numbers and has to change with them.
        lnf.drawComboBox (g, 100, 30, isButtonDown, 70, 0, 30, 30, box);
        return image;
    }

    // The button as it should look, drawn by the framework itself on white. The inset is used
    // twice, as the margin and as the outline's thickness: 0.5 gives a 29 x 29 lozenge at (70.5,
    // 0.5). The four flags flatten every side, which leaves the corners square.
    static juce::Image reference (float inset, juce::Colour colour)
    {
        auto image = makeImage (100, 30, white);
        juce::Graphics g (image);
        juce::LookAndFeel_V2::drawGlassLozenge (g, 70.0f + inset, inset, 30.0f - 2.0f * inset,
                                                30.0f - 2.0f * inset, colour, inset, -1.0f, true, true, true,
                                                true);
        return image;
    }

    // Counts pixels that differ at all, with no tolerance, so 0 means identical. The loops follow
    // the size of `a`; both images must have the same size for the count to mean anything.
    static int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++n;
        return n;
    }

    const juce::Colour buttonColour{ 0xff4060c0 };
    YsmerKestraneLookAndFeel lnf;
    juce::ComboBox box;
};
} // namespace

TEST_F (ComboFixture, FrameAlwaysArrowsOnlyWhenEnabled)
{
    struct Case
    {
        bool enabled, down;
    };

    // All four combinations, since the frame must not depend on either flag and the arrows only on
    // `enabled`.
    for (auto c : std::vector<Case>{ { true, false }, { true, true }, { false, false }, { false, true } })
    {
        SCOPED_TRACE (juce::String ("enabled ") + (c.enabled ? "yes" : "no") + ", down " +
                      (c.down ? "yes" : "no"));
        box.setEnabled (c.enabled);
        const auto image = draw (c.down);

        // The button covers the frame's right edge.
        for (auto p : std::vector<Probe>{ { 0, 15, black },
                                          { 50, 0, black },
                                          { 35, 29, black },
                                          { 50, 29, black },
                                          { 30, 15, white },
                                          { 69, 15, white } })
            EXPECT_TRUE (pixelNear (image, p.x, p.y, p.expected, 0));

        // Inside the up arrow (tip at 7.5, base at 13.5) and the down arrow.
        for (auto p : std::vector<juce::Point<int>>{ { 85, 10 }, { 84, 12 }, { 85, 19 }, { 84, 17 } })
        {
            // Compared with c.enabled instead of simply expected, so the same points prove that
            // the arrows are there when enabled and gone when disabled.
            const bool isArrow = coloursNear (image.getPixelAt (p.x, p.y), red, 2);
            EXPECT_EQ (isArrow, c.enabled) << "at " << p.x << ", " << p.y;
        }
    }
}

// With the frame, background and arrows made transparent over white, what is
// left is the button: exactly the glass lozenge inset by 0.5, 1.2 held down or 0.3
// disabled, in the button colour with saturation times 0.9, contrasted by 0.2
// while held down.
TEST_F (ComboFixture, ButtonIsTheInsetLozengeInTheStatesColour)
{
    struct Case
    {
        bool enabled, down;
        float inset;
    };

    // Drawing in a fully transparent colour changes nothing, so these parts leave the white image
    // as it was and only the button remains to compare.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentWhite);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentWhite);
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::transparentWhite);

    const auto upColour = buttonColour.withMultipliedSaturation (0.9f);
    // The button colour is dark, so contrasting lightens it, by a white overlay at 0.2.
    const auto downColour = upColour.contrasting (0.2f);

    // The comparison can tell the insets and colours apart.
    ASSERT_GT (differingPixels (reference (0.5f, upColour), reference (1.2f, upColour)), 20);
    ASSERT_GT (differingPixels (reference (0.5f, upColour), reference (0.3f, upColour)), 20);
    // A change of colour alters the whole face of the button and must show in over 100 pixels; a
    // change of inset alters mainly the edges, hence the lower limit of 20 above.
    ASSERT_GT (differingPixels (reference (0.5f, upColour), reference (0.5f, downColour)), 100);
    ASSERT_GT (differingPixels (reference (0.5f, upColour), reference (0.5f, buttonColour)), 100);

    // In the last row the inset is that of a disabled button although it is down, while the colour
    // expected below still follows `down`.
    for (auto c : std::vector<Case>{
             { true, false, 0.5f }, { true, true, 1.2f }, { false, false, 0.3f }, { false, true, 0.3f } })
    {
        SCOPED_TRACE (juce::String ("enabled ") + (c.enabled ? "yes" : "no") + ", down " +
                      (c.down ? "yes" : "no"));
        box.setEnabled (c.enabled);

        // White instead of the magenta that draw() uses: the background is transparent here and
        // the reference also starts from white, so any other start would differ all over.
        auto drawn = makeImage (100, 30, white);
        {
            juce::Graphics g (drawn);
            lnf.drawComboBox (g, 100, 30, c.down, 70, 0, 30, 30, box);
        }

        // Exact equality is possible because both images come from the same renderer, with the
        // same shapes on the same background.
        EXPECT_EQ (differingPixels (drawn, reference (c.inset, c.down ? downColour : upColour)), 0);
    }
}

namespace
{
struct LabelFixture : public ::testing::Test
{
    LabelFixture()
    {
        label.setSize (200, 50);
        // Wide letters in a large bold font have strokes thick enough to cover whole pixels, which
        // isFullText needs; thin text might show blended edges only.
        label.setText ("MWMW", juce::dontSendNotification);
        label.setFont (juce::Font (40.0f, juce::Font::bold));
        label.setColour (juce::Label::backgroundColourId, white);
        label.setColour (juce::Label::textColourId, red);
        label.setColour (juce::Label::outlineColourId, blue);
    }

    // Closes an editor still open when a test ends, as after the last editing case or a failed
    // assertion, and discards its text.
    ~LabelFixture() override { label.hideEditor (true); }

    juce::Image draw (juce::Colour contextColour)
    {
        auto image = makeImage (200, 50, juce::Colours::magenta);
        juce::Graphics g (image);
        // Set before the call because drawLabel is expected to use the context's current colour
        // for the frame of a label both edited and disabled.
        g.setColour (contextColour);
        lnf.drawLabel (g, label);
        return image;
    }

    // Text including most of its smoothed edges. Red over white keeps red at 255 while green and
    // blue fall with coverage, so below 150 means a little over 40 % covered. The blue or cyan
    // frame has no red and is not counted.
    static bool isText (juce::Colour c)
    {
        return c.getRed() > 200 && c.getGreen() < 150 && c.getBlue() < 150;
    }
    // Only pixels covered almost completely by opaque red. Text dimmed to half alpha would leave
    // green and blue near 128, which passes isText but fails here.
    static bool isFullText (juce::Colour c)
    {
        return c.getRed() >= 250 && c.getGreen() <= 5 && c.getBlue() <= 5;
    }

    YsmerKestraneLookAndFeel lnf;
    juce::Label label;
};
} // namespace

// Text in its own colour at full alpha even when disabled; while the label is
// being edited only the background and the frame, the frame in the context's
// current colour if the label is also disabled.
TEST_F (LabelFixture, TextAndFrameByEditingAndEnabledState)
{
    struct Case
    {
        bool edited, enabled;
        juce::Colour frame;
        bool showsText;
    };

    // Cyan, unlike any colour of the label, so a frame in the context's colour cannot be confused
    // with the blue outline.
    const auto contextColour = juce::Colour (0xff00ffff);
    const std::vector<Case> cases{ { false, true, blue, true },
                                   { false, false, blue, true },
                                   { true, true, blue, false },
                                   { true, false, contextColour, false } };

    // The text editor takes the keyboard focus, which needs a window.
    lnftest::DesktopWindow window (label);

    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String ("edited ") + (c.edited ? "yes" : "no") + ", enabled " +
                      (c.enabled ? "yes" : "no"));
        // Each case starts enabled and with no editor, whatever the previous one left. Disabling
        // comes after showEditor, since a disabled component in a window does not take the
        // keyboard focus.
        label.setEnabled (true);
        label.hideEditor (true);

        if (c.edited)
            label.showEditor();

        label.setEnabled (c.enabled);
        // The editor has to survive the disabling, or the last row would test a label that is
        // merely disabled.
        ASSERT_EQ (label.isBeingEdited(), c.edited);

        const auto image = draw (contextColour);

        // The middle of each of the four edges: left, top, right and bottom.
        for (auto p : std::vector<juce::Point<int>>{ { 0, 25 }, { 100, 0 }, { 199, 25 }, { 100, 49 } })
            EXPECT_TRUE (pixelNear (image, p.x, p.y, c.frame, 0));

        EXPECT_TRUE (pixelNear (image, 2, 2, white, 0));
        EXPECT_EQ (countPixels (image, isText) > 100, c.showsText);
        // Together with the count above, this tells text at full strength from text that is there
        // but dimmed, which matters for the disabled case.
        EXPECT_EQ (countPixels (image, isFullText) > 0, c.showsText);
    }
}

// The text area is the label's own border: with a left border of 30 and the text
// left-justified, no text lies left of column 30.
TEST_F (LabelFixture, TextAreaIsTheLabelsOwnBorder)
{
    label.setJustificationType (juce::Justification::centredLeft);

    for (int left : { 5, 30, 60 })
    {
        SCOPED_TRACE (left);
        // The order is top, left, bottom, right; only the left border varies.
        label.setBorderSize ({ 1, left, 1, 5 });
        const auto image = draw (black);

        // Stays -1 when no text is found, which then fails the lower bound below.
        int firstTextColumn = -1;
        // Columns are searched from the left, and the loop's own condition ends it, because the
        // break leaves only the inner loop over the rows.
        for (int x = 0; x < image.getWidth() && firstTextColumn < 0; ++x)
            for (int y = 1; y < image.getHeight() - 1; ++y)
                if (isText (image.getPixelAt (x, y)))
                {
                    firstTextColumn = x;
                    break;
                }

        EXPECT_GE (firstTextColumn, left);
        // The 6 columns allow for the space before the first letter's stroke. The accepted ranges,
        // 5 to 11, 30 to 36 and 60 to 66, do not overlap, so text at a fixed place cannot pass all
        // three.
        EXPECT_LE (firstTextColumn, left + 6);
    }
}

// A real text button painted with the look-and-feel: no background or border in
// any state; with text, only the text.
TEST (TextButton, ShowsNoBackgroundInAnyState)
{
    struct Case
    {
        juce::Button::ButtonState state;
        bool toggled, enabled;
    };

    const std::vector<Case> cases{
        { juce::Button::buttonNormal, false, true }, { juce::Button::buttonOver, false, true },
        { juce::Button::buttonDown, false, true },   { juce::Button::buttonNormal, true, true },
        { juce::Button::buttonDown, true, true },    { juce::Button::buttonNormal, false, false }
    };

    YsmerKestraneLookAndFeel lnf;
    juce::TextButton button;
    button.setLookAndFeel (&lnf);
    button.setSize (80, 24);
    // Background colours are blue and text colours pure red, on and off alike, so any blue in the
    // image comes from a background.
    button.setColour (juce::TextButton::buttonColourId, blue);
    button.setColour (juce::TextButton::buttonOnColourId, blue);
    button.setColour (juce::TextButton::textColourOffId, red);
    button.setColour (juce::TextButton::textColourOnId, red);

    for (auto c : cases)
    {
        button.setEnabled (c.enabled);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        // Set last: a change of the enabled flag makes a button work out its state from the mouse
        // again, which would undo a state set earlier.
        button.setState (c.state);

        for (auto text : { "", "Stereo" })
        {
            SCOPED_TRACE (juce::String ("state ") + juce::String ((int) c.state) + ", text '" + text + "'");
            button.setButtonText (text);

            // A transparent start makes every painted pixel show by its alpha, whatever its
            // colour.
            auto image = makeImage (80, 24, juce::Colours::transparentBlack);
            {
                juce::Graphics g (image);
                // Goes through the button's own painting, so the look's background and text
                // methods are called as in a real window.
                button.paintEntireComponent (g, false);
            }

            const int painted = countPixels (image, [] (juce::Colour px) { return px.getAlpha() != 0; });
            const int blueish = countPixels (image, [] (juce::Colour px) { return px.getBlue() > 0; });

            EXPECT_EQ (blueish, 0);
            // This pixel and the next lie one in from opposite corners, where a border or
            // background would reach but the centred text does not.
            EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
            EXPECT_EQ (image.getPixelAt (78, 22).getAlpha(), 0);

            if (juce::String (text).isEmpty())
            {
                EXPECT_EQ (painted, 0);
            }
        }
    }

    // The button lets go of the look while both still exist. Declared after it, the button is also
    // destroyed first, but this keeps that order from mattering.
    button.setLookAndFeel (nullptr);
}

// Controls of no size, a few pixels, or one pixel thin, and sliders whose
// position is not a number (an empty range): nothing non-finite reaches the
// renderer. A knob of 5 pixels or less has no body and draws nothing.
TEST (DegenerateSizes, DrawNothingNonFinite)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Sizes on both sides of the knob's limit (5 and 6), then shapes with one side of 0 or 1. With
    // the offset of 1 used below, the longest side, 40, still fits the 64 x 64 image.
    const std::vector<juce::Point<int>> sizes{ { 0, 0 }, { 1, 1 }, { 2, 2 },  { 3, 3 },  { 4, 4 },
                                               { 5, 5 }, { 6, 6 }, { 1, 40 }, { 40, 1 }, { 0, 30 } };
    const std::vector<juce::Slider::SliderStyle> linearStyles{
        juce::Slider::LinearHorizontal,   juce::Slider::LinearVertical,       juce::Slider::LinearBar,
        juce::Slider::LinearBarVertical,  juce::Slider::TwoValueHorizontal,   juce::Slider::TwoValueVertical,
        juce::Slider::ThreeValueVertical, juce::Slider::ThreeValueHorizontal,
    };
    // From 1.2 pi to 2.8 pi is a sweep of 1.6 pi, or 288 degrees, passing the top at 2 pi.
    const float start = juce::MathConstants<float>::pi * 1.2f;
    const float end = juce::MathConstants<float>::pi * 2.8f;

    YsmerKestraneLookAndFeel lnf;
    juce::Slider slider;
    juce::ComboBox box;
    juce::Label label ({}, "12.5 Hz");

    for (auto size : sizes)
    {
        const int w = size.x;
        const int h = size.y;
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));

        auto image = makeImage (64, 64, juce::Colours::black);
        // A new renderer for each size, so the problems listed at the end belong to the size in
        // the trace.
        lnftest::CheckingRenderer renderer (image);
        juce::Graphics g (renderer);

        slider.setSize (w, h);
        box.setSize (w, h);
        label.setSize (w, h);

        for (float pos : { 0.0f, 0.5f, 1.0f, nan })
        {
            const int before = renderer.shapesDrawn;
            lnf.drawRotarySlider (g, 1, 1, w, h, pos, start, end, slider);

            // Integer halves: 5 / 2 is 2 and nothing may be drawn, 6 / 2 is 3 and something must
            // be. 1 x 40 gives 0 and counts as too small. For a NaN position at a sufficient size
            // neither is demanded, only that no bad coordinate gets through.
            if (juce::jmin (w / 2, h / 2) <= 2)
            {
                EXPECT_EQ (renderer.shapesDrawn, before);
            }
            else if (!std::isnan (pos))
            {
                EXPECT_GT (renderer.shapesDrawn, before);
            }
        }

        for (auto style : linearStyles)
        {
            slider.setSliderStyle (style);
            // The width is the end position for vertical styles too, so at 40 x 1 they get a
            // position far outside their area.
            for (float pos : { 0.0f, (float) w, nan })
                lnf.drawLinearSlider (g, 1, 1, w, h, pos, 0.0f, (float) w, style, slider);
        }

        // A square button as wide as the shorter side, flush right: at 40 x 1 it is 1 wide at x =
        // 39, at 0 x 30 it has no width.
        const int buttonW = juce::jmin (w, h);
        for (bool down : { false, true })
            lnf.drawComboBox (g, w, h, down, w - buttonW, 0, buttonW, h, box);

        lnf.drawLabel (g, label);

        EXPECT_TRUE (renderer.problems.isEmpty()) << renderer.problems.joinIntoString (", ");
    }
}
