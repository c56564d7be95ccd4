#include "YsmerKestraneLookAndFeel.h"

#include "EmbeddedTypeface.h"
#include "YsmerKestraneEditorDesign.h"

#include <cmath>
#include <initializer_list>

using ysmer::design::scaled;

namespace
{
// Positions handed in by the framework are pixel coordinates; anything outside
// this range is far off any image and is clamped so integer arithmetic on it
// cannot overflow. A non-finite position (a slider with an empty range) counts
// as 0 rather than being converted, which would be undefined.
constexpr float positionLimit = 16777216.0f;

int truncatePosition (float position) noexcept
{
    if (!std::isfinite (position))
        return 0;

    return (int) juce::jlimit (-positionLimit, positionLimit, position);
}

// Nearest integer, halves to the even neighbour (the default rounding mode).
int roundToNearestEven (float value) noexcept
{
    if (!std::isfinite (value))
        return 0;

    return (int) std::nearbyint (juce::jlimit (-positionLimit, positionLimit, value));
}

// A rectangle of negative size would draw nothing anyway; skipping it keeps
// the framework's coordinate checks quiet for positions outside the slider.
void fillIfNotEmpty (juce::Graphics& g, int x, int y, int w, int h)
{
    if (w > 0 && h > 0)
        g.fillRect (x, y, w, h);
}

bool allFinite (std::initializer_list<float> values) noexcept
{
    for (auto v : values)
        if (!std::isfinite (v))
            return false;

    return true;
}

void drawTriangle (juce::Graphics& g, float x1, float y1, float x2, float y2, float x3, float y3,
                   const juce::Colour& fill, const juce::Colour& outline)
{
    // A thumb at a non-finite position would poison the path's bounds.
    if (!allFinite ({ x1, y1, x2, y2, x3, y3 }))
        return;

    juce::Path p;
    p.startNewSubPath (x1, y1);
    p.lineTo (x2, y2);
    p.lineTo (x3, y3);
    p.closeSubPath();

    g.setColour (fill);
    g.fillPath (p);

    g.setColour (outline);
    g.strokePath (p, juce::PathStrokeType (0.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// Serialised typefaces are stored zlib-compressed; a stream without a zlib
// header is not ours and is not handed to the typeface reader at all.
bool looksLikeZlibStream (const unsigned char* data, std::size_t numBytes) noexcept
{
    if (data == nullptr || numBytes < 2)
        return false;

    const auto header = ((unsigned int) data[0] << 8) | (unsigned int) data[1];
    return (data[0] & 0x0f) == 8 && header % 31 == 0;
}

juce::GlyphArrangement fittedGlyphs (const juce::Font& font, const juce::String& text,
                                     juce::Rectangle<int> area, juce::Justification justification,
                                     int maximumLines, float minimumHorizontalScale)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                          (float) area.getHeight(), justification, maximumLines, minimumHorizontalScale);
    return glyphs;
}

juce::Typeface::Ptr loadEmbeddedTypeface()
{
    const auto embedded = ysmer::embeddedTypeface();

    if (!looksLikeZlibStream (embedded.data, embedded.numBytes))
        return nullptr;

    // Read in place: the data is part of the module image and outlives us.
    juce::MemoryInputStream stream (embedded.data, embedded.numBytes, false);
    juce::Typeface::Ptr loaded (new juce::CustomTypeface (stream));

    // A stream that inflates to nothing useful leaves a typeface without glyphs;
    // drawing with the framework's typeface is better than drawing nothing.
    const auto ascent = loaded->getAscent();

    if (!std::isfinite (ascent) || ascent <= 0.0f || !(loaded->getStringWidth ("A") > 0.0f))
        return nullptr;

    return loaded;
}
} // namespace

YsmerKestraneLookAndFeel::YsmerKestraneLookAndFeel()
{
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xffccccffu));
    setColour (juce::ComboBox::buttonColourId, juce::Colour (0xffbbbbffu));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xb2808080u));
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x00000000u));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xffffffffu));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xffffffffu));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00466fb7u));
    setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xffffffffu));
    setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xffaaaaeeu));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xffffffffu));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffffu));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xe6808080u));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffccccffu));

    setDefaultSansSerifTypefaceName ("Monaco");

    typeface = loadEmbeddedTypeface();
}

YsmerKestraneLookAndFeel::~YsmerKestraneLookAndFeel() = default;

juce::Typeface::Ptr YsmerKestraneLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (typeface != nullptr)
        return typeface;

    return juce::LookAndFeel_V2::getTypefaceForFont (font);
}

void YsmerKestraneLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&,
                                                     bool, bool)
{
    // Text buttons show only their text over whatever the editor painted behind.
}

juce::Font YsmerKestraneLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    // The button's own height, not the framework's argument: the text scales with
    // the laid-out button.
    return juce::Font ("FuturaTf", (float) button.getHeight() / 22.0f * 20.0f, juce::Font::plain);
}

void YsmerKestraneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The framework's text of a button, its margins worked out for the design's button, 22
    // high with a 20 font, and scaled with the button as the font is: their fixed pixels (a
    // margin of at most 4 above and below, 2 beside the corners) would leave a large button's
    // text relatively more room than the design's and squeeze it less. For a button 22 high
    // this is the framework's drawing to the pixel.
    const float scale = (float) button.getHeight() / 22.0f;

    if (!(scale > 0.0f))
        return;

    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button
                     .findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                          : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const auto inPixels = [scale] (int designUnits) { return scaled (scale, designUnits); };
    const int cornerSize = juce::jmin (22, juce::roundToInt ((float) button.getWidth() / scale)) / 2;
    const int fontHeightShare = 12; // the design font's 20 x 0.6
    const int leftIndent =
        inPixels (juce::jmin (fontHeightShare, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2)));
    const int rightIndent =
        inPixels (juce::jmin (fontHeightShare, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2)));
    const int yIndent = inPixels (4);
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth,
                          button.getHeight() - yIndent * 2, juce::Justification::centred, 2);
}

void YsmerKestraneLookAndFeel::drawComboBox (juce::Graphics& g, int boxWidth, int boxHeight,
                                             bool isButtonDown, int buttonX, int buttonY, int buttonW,
                                             int buttonH, juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (0, 0, boxWidth, boxHeight, 1);

    const bool enabled = box.isEnabled();
    const float inset = !enabled ? 0.3f : (isButtonDown ? 1.2f : 0.5f);

    auto buttonColour = box.findColour (juce::ComboBox::buttonColourId)
                            .withMultipliedSaturation (box.hasKeyboardFocus (true) ? 1.3f : 0.9f);

    if (isButtonDown)
        buttonColour = buttonColour.contrasting (0.2f);

    const auto bx = (float) buttonX;
    const auto by = (float) buttonY;
    const auto bw = (float) buttonW;
    const auto bh = (float) buttonH;

    juce::LookAndFeel_V2::drawGlassLozenge (g, bx + inset, by + inset, bw - 2.0f * inset, bh - 2.0f * inset,
                                            buttonColour, inset, -1.0f, true, true, true, true);

    if (!enabled)
        return;

    // 0.24999999 is 0.45 - 0.2 as computed in single precision; it places the
    // up arrow's tip a hair above the quarter line.
    juce::Path arrows;
    arrows.addTriangle (bx + bw * 0.5f, by + bh * 0.24999999f, bx + bw * 0.7f, by + bh * 0.45f,
                        bx + bw * 0.3f, by + bh * 0.45f);
    arrows.addTriangle (bx + bw * 0.5f, by + bh * 0.75f, bx + bw * 0.7f, by + bh * 0.55f, bx + bw * 0.3f,
                        by + bh * 0.55f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrows);
}

juce::Font YsmerKestraneLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font ("FuturaTf", (float) box.getHeight() / 22.0f * 20.0f, juce::Font::plain);
}

void YsmerKestraneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The framework's place for the list's text, its fixed pixels scaled with the box (22
    // high at the design size) as the font is, so that the text keeps its place and room in
    // the design at every size. For a box 22 high this is the framework's place.
    const float scale = (float) box.getHeight() / 22.0f;
    const auto inPixels = [scale] (int designUnits) { return scaled (scale, designUnits); };

    label.setBounds (inPixels (1), inPixels (1), box.getWidth() + inPixels (3) - box.getHeight(),
                     box.getHeight() - inPixels (2));
    label.setFont (getComboBoxFont (box));
    label.setBorderSize (labelBorderAtScale (scale));
}

juce::BorderSize<int> YsmerKestraneLookAndFeel::labelBorderAtScale (float scale) noexcept
{
    return { scaled (scale, 1), scaled (scale, 5), scaled (scale, 1), scaled (scale, 5) };
}

void YsmerKestraneLookAndFeel::drawFittedTextWhole (juce::Graphics& g, const juce::String& text,
                                                    juce::Rectangle<int> area,
                                                    juce::Justification justification, int maximumLines,
                                                    float minimumHorizontalScale)
{
    if (text.isEmpty() || area.isEmpty())
        return;

    fittedGlyphs (g.getCurrentFont(), text, area, justification, maximumLines, minimumHorizontalScale)
        .draw (g);
}

juce::Rectangle<int> YsmerKestraneLookAndFeel::fittedTextInk (const juce::Font& font,
                                                              const juce::String& text,
                                                              juce::Rectangle<int> area,
                                                              juce::Justification justification,
                                                              int maximumLines, float minimumHorizontalScale)
{
    if (text.isEmpty() || area.isEmpty())
        return {};

    juce::Path outlines;
    fittedGlyphs (font, text, area, justification, maximumLines, minimumHorizontalScale)
        .createPath (outlines);

    if (outlines.isEmpty())
        return {};

    // Smoothing reaches into the pixels the outlines' bounds only touch.
    return outlines.getBounds().getSmallestIntegerContainer().expanded (1);
}

void YsmerKestraneLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (!label.isBeingEdited())
    {
        const juce::Font font (getLabelFont (label));

        // Disabled labels keep their full colour: the editor greys nothing out.
        g.setColour (label.findColour (juce::Label::textColourId));
        g.setFont (font);

        const auto textArea = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        const auto fontHeight = font.getHeight();
        const int maxLines =
            fontHeight > 0.0f ? juce::jmax (1, (int) ((float) textArea.getHeight() / fontHeight)) : 1;

        // Descenders reach into the label's border below the text area.
        drawFittedTextWhole (g, label.getText(), textArea, label.getJustificationType(), maxLines,
                             label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    else if (label.isEnabled())
    {
        // While editing, the framework's text editor draws the text; only the
        // frame is ours.
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

void YsmerKestraneLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int sliderWidth,
                                                 int sliderHeight, float sliderPos, float minSliderPos,
                                                 float maxSliderPos, juce::Slider::SliderStyle style,
                                                 juce::Slider& slider)
{
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    const int p = truncatePosition (sliderPos);

    if (style == juce::Slider::LinearHorizontal)
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        fillIfNotEmpty (g, x, y, sliderWidth, sliderHeight);
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
        fillIfNotEmpty (g, x, y, p - x, sliderHeight);
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        fillIfNotEmpty (g, p - x + 6, y, 6, sliderHeight);
        return;
    }

    if (style == juce::Slider::LinearVertical)
    {
        const int halfTrack = (int) ((float) sliderWidth * 0.3f);
        const int left = (int) ((float) sliderWidth * 0.5f) + x - halfTrack;

        g.setColour (slider.findColour (juce::Slider::trackColourId));
        fillIfNotEmpty (g, left, y, 2 * halfTrack, sliderHeight);
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
        fillIfNotEmpty (g, left, y, 2 * halfTrack, p - y);
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        fillIfNotEmpty (g, left, p - y + 6, 2 * halfTrack, 6);
        return;
    }

    if (style == juce::Slider::LinearBar)
    {
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        fillIfNotEmpty (g, x, y, p - x, sliderHeight);

        // A bar left of its slider (a position the framework never hands in) has
        // no outline rather than an inside-out one.
        g.setColour (slider.findColour (juce::Slider::textBoxTextColourId).withMultipliedAlpha (0.5f));
        g.drawRect (juce::Rectangle<float> ((float) x, (float) y, (float) juce::jmax (0, p - x),
                                            (float) juce::jmax (0, sliderHeight)),
                    1.0f);
        return;
    }

    const bool enabled = slider.isEnabled();
    const float w = (float) sliderWidth;
    const float h = (float) sliderHeight;

    g.setColour (slider.findColour (juce::Slider::trackColourId).withMultipliedAlpha (enabled ? 1.0f : 0.3f));

    if (slider.isHorizontal())
        fillIfNotEmpty (g, x, y + roundToNearestEven (h * 0.6f), sliderWidth, roundToNearestEven (h * 0.2f));
    else
        fillIfNotEmpty (g, x + roundToNearestEven (w * 0.5f - juce::jmin (w * 0.1f, 3.0f)), y,
                        juce::jmin (roundToNearestEven (w * 0.2f), 4), sliderHeight);

    const float thumbAlpha = !enabled ? 0.35f : (slider.isMouseOverOrDragging (false) ? 1.0f : 0.7f);
    const auto fill = slider.findColour (juce::Slider::thumbColourId).withAlpha (thumbAlpha);
    const auto outline = juce::Colours::black.withAlpha (enabled ? 0.7f : 0.35f);

    const float cx = (float) x + w * 0.5f;
    const float a = juce::jmin (w * 0.3f, 4.0f);
    const float b = juce::jmin (w * 0.4f, 8.0f);
    const float top = (float) y + h * 0.6f - juce::jmin (h * 0.3f, 4.0f);
    const float bottom = (float) y + h * 0.9f;

    switch (style)
    {
    case juce::Slider::TwoValueVertical:
    case juce::Slider::ThreeValueVertical:
        drawTriangle (g, cx + a, minSliderPos, cx - b, minSliderPos - 7.0f, cx - b, minSliderPos, fill,
                      outline);
        drawTriangle (g, cx + a, maxSliderPos, cx - b, maxSliderPos, cx - b, maxSliderPos + 7.0f, fill,
                      outline);
        break;

    case juce::Slider::TwoValueHorizontal:
    case juce::Slider::ThreeValueHorizontal:
        drawTriangle (g, minSliderPos, top, minSliderPos - 7.0f, bottom, minSliderPos, bottom, fill, outline);
        drawTriangle (g, maxSliderPos, top, maxSliderPos, bottom, maxSliderPos + 7.0f, bottom, fill, outline);
        break;

    default:
        break;
    }

    if (style == juce::Slider::ThreeValueHorizontal)
        drawTriangle (g, sliderPos, (float) y + h * 0.9f, sliderPos - 7.0f, (float) y + h * 0.2f,
                      sliderPos + 7.0f, (float) y + h * 0.2f, fill, outline);
    else if (style == juce::Slider::ThreeValueVertical)
        drawTriangle (g, cx - a, sliderPos, cx + b, sliderPos - 7.0f, cx + b, sliderPos + 7.0f, fill,
                      outline);
}

void YsmerKestraneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int sliderWidth,
                                                 int sliderHeight, float sliderPos, float rotaryStartAngle,
                                                 float rotaryEndAngle, juce::Slider& slider)
{
    const float radius = (float) juce::jmin (sliderWidth / 2, sliderHeight / 2) - 2.0f;

    // A knob of 4 pixels or less has no body to draw, and a negative radius would
    // turn the pointer inside out.
    if (!(radius > 0.0f))
        return;

    const float centreX = (float) x + (float) sliderWidth * 0.5f;
    const float centreY = (float) y + (float) sliderHeight * 0.5f;
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    const bool enabled = slider.isEnabled();
    const float pointerAlpha = enabled && slider.isMouseOverOrDragging (false) ? 0.7f : 1.0f;

    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.fillEllipse (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius);

    // An empty slider range gives no position; the body alone is still a knob.
    if (!std::isfinite (angle))
        return;

    g.setColour (enabled ? slider.findColour (juce::Slider::rotarySliderFillColourId).withAlpha (pointerAlpha)
                         : juce::Colour (0x80808080u));

    juce::Path pointer;
    pointer.addLineSegment (juce::Line<float> (0.0f, -0.5f * radius, 0.0f, -(radius + 0.1f)),
                            0.08f * (2.0f * radius));

    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centreX, centreY));
}

juce::Label* YsmerKestraneLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = new SliderLabelComp();

    box->setFont (
        juce::Font ("FuturaTf", (float) slider.getTextBoxHeight() / 20.0f * 20.0f, juce::Font::plain));
    box->setJustificationType (juce::Justification::centred);

    const bool isBar = slider.getSliderStyle() == juce::Slider::LinearBar;

    box->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    box->setColour (juce::Label::backgroundColourId,
                    isBar ? juce::Colours::transparentBlack
                          : slider.findColour (juce::Slider::textBoxBackgroundColourId));
    box->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    box->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    box->setColour (juce::TextEditor::backgroundColourId,
                    slider.findColour (juce::Slider::textBoxBackgroundColourId)
                        .withAlpha ((juce::uint8) (isBar ? 0xb2 : 0xff)));
    box->setColour (juce::TextEditor::outlineColourId,
                    slider.findColour (juce::Slider::textBoxOutlineColourId));

    return box;
}
