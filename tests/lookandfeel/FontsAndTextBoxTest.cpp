// The colour table, the fonts, the typeface every font resolves to, the slider text box: its
// font, justification and colours, and the wheel it ignores; the texts of buttons, lists and
// labels at the design's sizes and scaled, and letters that reach out of their rectangles.
#include "LookAndFeelTestSupport.h"

#include "EmbeddedTypeface.h"

#include <memory>
#include <optional>
#include <vector>

TEST (ColourTable, EveryEntryHasItsValue)
{
    struct Entry
    {
        int id;
        juce::uint32 argb;
    };

    const std::vector<Entry> table{
        { juce::TextButton::buttonColourId, 0xffccccff },
        { juce::ComboBox::buttonColourId, 0xffbbbbff },
        { juce::ComboBox::outlineColourId, 0xb2808080 },
        { juce::ScrollBar::backgroundColourId, 0x00000000 },
        { juce::ScrollBar::thumbColourId, 0xffffffff },
        { juce::Slider::backgroundColourId, 0xffffffff },
        { juce::Slider::textBoxOutlineColourId, 0x00466fb7 },
        { juce::ProgressBar::backgroundColourId, 0xffffffff },
        { juce::ProgressBar::foregroundColourId, 0xffaaaaee },
        { juce::PopupMenu::backgroundColourId, 0xffffffff },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xe6808080 },
        { juce::TextEditor::focusedOutlineColourId, 0xffccccff },
    };

    YsmerKestraneLookAndFeel lnf;

    // A control without a colour of its own takes the table's.
    juce::Slider slider;
    slider.setLookAndFeel (&lnf);

    for (auto e : table)
    {
        SCOPED_TRACE (juce::String::toHexString (e.id));
        EXPECT_TRUE (lnf.isColourSpecified (e.id));
        EXPECT_EQ (lnf.findColour (e.id).getARGB(), e.argb);
        EXPECT_EQ (slider.findColour (e.id).getARGB(), e.argb);
    }

    slider.setLookAndFeel (nullptr);
}

TEST (Fonts, ButtonAndComboBoxFontsScaleWithTheControlsOwnHeight)
{
    struct Case
    {
        int controlHeight;
        int heightArgument; // what the framework passes; the button's own height counts
        float buttonFont, comboFont;
    };

    const std::vector<Case> cases{ { 22, 22, 20.0f, 20.0f },
                                   { 11, 40, 10.0f, 10.0f },
                                   { 30, 0, 300.0f / 11.0f, 300.0f / 11.0f },
                                   { 44, 22, 40.0f, 40.0f },
                                   { 7, 7, 70.0f / 11.0f, 70.0f / 11.0f } };

    YsmerKestraneLookAndFeel lnf;
    juce::TextButton button;
    juce::ComboBox box;

    for (auto c : cases)
    {
        SCOPED_TRACE (c.controlHeight);
        button.setSize (60, c.controlHeight);
        box.setSize (60, c.controlHeight);

        const auto buttonFont = lnf.getTextButtonFont (button, c.heightArgument);
        const auto comboFont = lnf.getComboBoxFont (box);

        for (const auto& f : { buttonFont, comboFont })
        {
            EXPECT_EQ (f.getTypefaceName(), "FuturaTf");
            EXPECT_EQ (f.getStyleFlags(), juce::Font::plain);
        }

        EXPECT_FLOAT_EQ (buttonFont.getHeight(), c.buttonFont);
        EXPECT_FLOAT_EQ (comboFont.getHeight(), c.comboFont);
    }
}

// Whatever the name or style, every font gets the embedded typeface. Until the
// embedded data exists the framework's own answer stands in, so drawing still
// works; once it exists the check is strict.
TEST (Typeface, EveryFontResolvesToTheEmbeddedTypeface)
{
    const bool haveEmbeddedData = ysmer::embeddedTypeface().numBytes > 0;

    const std::vector<juce::Font> fonts{
        juce::Font(),
        juce::Font ("FuturaTf", 20.0f, juce::Font::plain),
        juce::Font ("Monaco", 12.0f, juce::Font::plain),
        juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold),
        juce::Font (juce::Font::getDefaultSerifFontName(), 30.0f, juce::Font::italic),
        juce::Font ("No Such Typeface", 9.0f, juce::Font::bold | juce::Font::italic | juce::Font::underlined),
    };

    YsmerKestraneLookAndFeel lnf;
    juce::Typeface::Ptr first = lnf.getTypefaceForFont (fonts.front());
    ASSERT_NE (first, nullptr);

    for (const auto& font : fonts)
    {
        SCOPED_TRACE (font.toString());
        const auto resolved = lnf.getTypefaceForFont (font);
        ASSERT_NE (resolved, nullptr);

        if (haveEmbeddedData)
        {
            EXPECT_EQ (resolved.get(), first.get());
            EXPECT_NE (dynamic_cast<juce::CustomTypeface*> (resolved.get()), nullptr);
            EXPECT_GT (resolved->getStringWidth ("Kestrane"), 0.0f);
        }
        else
        {
            juce::LookAndFeel_V2 framework;
            framework.setDefaultSansSerifTypefaceName ("Monaco");
            EXPECT_EQ (resolved->getName(), framework.getTypefaceForFont (font)->getName());
        }
    }

    if (haveEmbeddedData)
    {
        // As the default look-and-feel, it is what the framework's fonts draw with.
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        juce::Typeface::clearTypefaceCache();

        for (const auto& font : fonts)
            EXPECT_EQ (font.getTypefacePtr().get(), first.get()) << font.toString();

        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}

namespace
{
const juce::Colour boxText (0xff102030);
const juce::Colour boxBackground (0x80405060);
const juce::Colour boxOutline (0xff708090);

juce::Label* findTextBox (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}
} // namespace

// Font from the slider's text-box height, centred text, the slider's text-box
// colours; the LinearBar style alone gets a transparent box and a text editor
// background at alpha 0xB2.
TEST (SliderTextBox, TakesFontJustificationAndColoursFromTheSlider)
{
    struct Case
    {
        const char* name;
        juce::Slider::SliderStyle style;
        int textBoxHeight;
        juce::uint32 labelBackground, editorBackground;
    };

    const std::vector<Case> cases{
        { "rotary, default box", juce::Slider::RotaryVerticalDrag, 20, 0x80405060, 0xff405060 },
        { "rotary, taller box", juce::Slider::RotaryVerticalDrag, 30, 0x80405060, 0xff405060 },
        { "horizontal, short box", juce::Slider::LinearHorizontal, 10, 0x80405060, 0xff405060 },
        { "bar", juce::Slider::LinearBar, 20, 0x00000000, 0xb2405060 },
        { "vertical bar", juce::Slider::LinearBarVertical, 20, 0x80405060, 0xff405060 },
    };

    YsmerKestraneLookAndFeel lnf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Slider slider;
        slider.setSliderStyle (c.style);
        slider.setColour (juce::Slider::textBoxTextColourId, boxText);
        slider.setColour (juce::Slider::textBoxBackgroundColourId, boxBackground);
        slider.setColour (juce::Slider::textBoxOutlineColourId, boxOutline);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, c.textBoxHeight);

        std::unique_ptr<juce::Label> box (lnf.createSliderTextBox (slider));
        ASSERT_NE (dynamic_cast<YsmerKestraneLookAndFeel::SliderLabelComp*> (box.get()), nullptr);

        EXPECT_TRUE (box->getName().isEmpty());
        EXPECT_TRUE (box->getText().isEmpty());
        EXPECT_EQ (box->getFont().getTypefaceName(), "FuturaTf");
        EXPECT_EQ (box->getFont().getStyleFlags(), juce::Font::plain);
        EXPECT_FLOAT_EQ (box->getFont().getHeight(), (float) c.textBoxHeight);
        EXPECT_EQ (box->getJustificationType().getFlags(), 36);

        EXPECT_EQ (box->findColour (juce::Label::textColourId), boxText);
        EXPECT_EQ (box->findColour (juce::Label::backgroundColourId).getARGB(), c.labelBackground);
        EXPECT_EQ (box->findColour (juce::Label::outlineColourId), boxOutline);
        EXPECT_EQ (box->findColour (juce::TextEditor::textColourId), boxText);
        EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId).getARGB(), c.editorBackground);
        EXPECT_EQ (box->findColour (juce::TextEditor::outlineColourId), boxOutline);
        EXPECT_FALSE (box->isColourSpecified (juce::TextEditor::highlightColourId));

        // The framework slider builds its own text box through the same call.
        slider.setLookAndFeel (&lnf);
        auto* own = findTextBox (slider);
        ASSERT_NE (own, nullptr);
        EXPECT_NE (dynamic_cast<YsmerKestraneLookAndFeel::SliderLabelComp*> (own), nullptr);
        EXPECT_EQ (own->getJustificationType().getFlags(), 36);
        slider.setLookAndFeel (nullptr);
    }
}

namespace
{
// A look whose slider text box is a plain label, which hands wheel events on
// to its parent as every component does.
struct PlainTextBoxLook : public juce::LookAndFeel_V2
{
    juce::Label* createSliderTextBox (juce::Slider&) override { return new juce::Label(); }
};
} // namespace

// Wheel events sent through a desktop window, the framework's real route: over
// the knob they move it; over its text box they change nothing. A plain label
// as text box passes the wheel on to the knob, which is what the empty override
// prevents.
TEST (SliderTextBox, MouseWheelOverTheTextBoxLeavesTheValueAlone)
{
    struct Case
    {
        const char* name;
        bool ourLook;
        bool overTextBox;
        bool valueMoves;
    };

    const std::vector<Case> cases{
        { "over the text box", true, true, false },
        { "over the knob", true, false, true },
        { "over a plain label as text box", false, true, true },
    };

    YsmerKestraneLookAndFeel lnf;
    PlainTextBoxLook plain;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
        slider.setLookAndFeel (c.ourLook ? static_cast<juce::LookAndFeel*> (&lnf) : &plain);
        slider.setRange (0.0, 1.0, 0.001);
        slider.setValue (0.5, juce::dontSendNotification);
        slider.setSize (100, 120);

        auto* box = findTextBox (slider);
        ASSERT_NE (box, nullptr);
        ASSERT_EQ (dynamic_cast<YsmerKestraneLookAndFeel::SliderLabelComp*> (box) != nullptr, c.ourLook);

        {
            lnftest::DesktopWindow window (slider);
            const auto target =
                c.overTextBox ? box->getBounds().getCentre().toFloat() : juce::Point<float> (50.0f, 40.0f);
            ASSERT_FALSE (box->getBounds().contains (50, 40));

            for (int i = 0; i < 3; ++i)
                window.scrollAt (target, 0.5f);
        }

        EXPECT_EQ (slider.getValue() != 0.5, c.valueMoves) << "value " << slider.getValue();
        slider.setLookAndFeel (nullptr);
    }
}

// A button's text at four times the design's button (88 high) stands and reads as the design's
// button drawn four times as large; at the design's 22 it is the framework's drawing exactly.
TEST (TextButton, TextScalesWithTheButtonAsTheDesignDoes)
{
    YsmerKestraneLookAndFeel lnf;

    // The framework's drawing of the text, with our font.
    struct Framework : juce::LookAndFeel_V2
    {
        explicit Framework (YsmerKestraneLookAndFeel& o)
            : ours (o)
        {
        }
        juce::Font getTextButtonFont (juce::TextButton& b, int h) override
        {
            return ours.getTextButtonFont (b, h);
        }
        YsmerKestraneLookAndFeel& ours;
    } framework (lnf);

    // Fonts resolve through the default look, as in the editor.
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    juce::Typeface::clearTypefaceCache();

    juce::TextButton button ("stereo");
    button.setButtonText ("stereo");
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::black);

    const auto draw = [&] (juce::LookAndFeel& look, int w, int h, float scale)
    {
        button.setSize (w, h);
        auto image =
            lnftest::makeImage ((int) ((float) w * scale), (int) ((float) h * scale), juce::Colours::white);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        look.drawButtonText (g, button, false, false);
        return image;
    };

    const auto inkColumns = [] (const juce::Image& image)
    {
        juce::Range<int> columns;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getBrightness() < 0.25f)
                {
                    columns =
                        columns.isEmpty() ? juce::Range<int> (x, x + 1) : columns.getUnionWith ({ x, x + 1 });
                    break;
                }
        return columns;
    };

    const auto ours = draw (lnf, 70, 22, 1.0f);
    const auto theirs = draw (framework, 70, 22, 1.0f);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 70; ++x)
            ASSERT_EQ (ours.getPixelAt (x, y), theirs.getPixelAt (x, y)) << x << ", " << y;

    const auto large = inkColumns (draw (lnf, 280, 88, 1.0f));
    const auto scaled = inkColumns (draw (lnf, 70, 22, 4.0f));
    ASSERT_FALSE (scaled.isEmpty());
    // Within a pixel of rounding; the framework's fixed margins make it 4 pixels wider.
    EXPECT_NEAR (large.getStart(), scaled.getStart(), 1);
    EXPECT_NEAR (large.getEnd(), scaled.getEnd(), 1);

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

// The list's text: the framework's place and the label's border at the design's height of 22,
// and both scaled with the box's height, as its font is.
TEST (ComboBoxText, PlaceAndBorderScaleWithTheBoxsHeight)
{
    YsmerKestraneLookAndFeel lnf;
    juce::LookAndFeel_V2 framework;
    juce::ComboBox box;
    juce::Label ours, theirs;

    box.setSize (70, 22);
    lnf.positionComboBoxText (box, ours);
    framework.positionComboBoxText (box, theirs);
    EXPECT_EQ (ours.getBounds(), theirs.getBounds());
    EXPECT_EQ (ours.getBorderSize(), juce::BorderSize<int> (1, 5, 1, 5));
    EXPECT_FLOAT_EQ (ours.getFont().getHeight(), 20.0f);

    box.setSize (280, 88);
    lnf.positionComboBoxText (box, ours);
    EXPECT_EQ (ours.getBounds(), juce::Rectangle<int> (4, 4, 280 + 12 - 88, 80));
    EXPECT_EQ (ours.getBorderSize(), juce::BorderSize<int> (4, 20, 4, 20));
    EXPECT_FLOAT_EQ (ours.getFont().getHeight(), 80.0f);

    // Two thirds of the design, as the smallest window has it: truncated like the layout.
    box.setSize (46, 14);
    lnf.positionComboBoxText (box, ours);
    EXPECT_EQ (ours.getBorderSize(), juce::BorderSize<int> (0, 3, 0, 3));
}

// Letters reach out of the rectangle they are fitted into: the descenders of the hint line's
// "frequency shifting" go below it. The letters' area covers every pixel the text draws, and
// drawn whole, a paint of only the rows below the rectangle draws the same pixels there as a
// paint of everything; a label draws its descenders into its border below the text area so.
TEST (WholeText, TheLettersAreaHoldsEveryPixelAndPartialPaintsDrawTheSame)
{
    YsmerKestraneLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    juce::Typeface::clearTypefaceCache();

    const auto isInk = [] (juce::Colour c) { return c.getRed() > 0; };
    const juce::Rectangle<int> hintLine (25, 200, 500, 42);
    const juce::Font font ("FuturaTf", 18.5f, juce::Font::plain);
    const juce::String text ("Shift: sets the amount of frequency shifting in Hertz");

    const auto draw = [&] (std::optional<juce::Rectangle<int>> clip)
    {
        auto image = lnftest::makeImage (530, 260, juce::Colours::black);
        juce::Graphics g (image);
        if (clip.has_value())
            g.reduceClipRegion (*clip);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        YsmerKestraneLookAndFeel::drawFittedTextWhole (g, text, hintLine, juce::Justification::bottomLeft, 2,
                                                       1.0f);
        return image;
    };

    const auto whole = draw (std::nullopt);
    const auto letters = YsmerKestraneLookAndFeel::fittedTextInk (font, text, hintLine,
                                                                  juce::Justification::bottomLeft, 2, 1.0f);
    EXPECT_GT (letters.getBottom(), hintLine.getBottom());
    EXPECT_EQ (lnftest::countPixels (whole, isInk),
               lnftest::countPixels (whole.getClippedImage (letters), isInk));

    const juce::Rectangle<int> below (0, hintLine.getBottom(), 530, 260 - hintLine.getBottom());
    const auto belowOnly = draw (below);
    EXPECT_GT (lnftest::countPixels (whole.getClippedImage (below), isInk), 0);
    for (int y = below.getY(); y < below.getBottom(); ++y)
        for (int x = 0; x < 530; ++x)
            ASSERT_EQ (belowOnly.getPixelAt (x, y), whole.getPixelAt (x, y)) << x << ", " << y;

    // A caption 25 high with a font taller than its text area, repainted in its bottom row.
    juce::Label caption ("hint", "Delay Sync:");
    caption.setSize (104, 25);
    caption.setFont (juce::Font ("FuturaTf", 23.3f, juce::Font::plain));
    caption.setJustificationType (juce::Justification::centredLeft);
    caption.setColour (juce::Label::textColourId, juce::Colours::white);
    caption.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    caption.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);

    const auto drawCaption = [&] (std::optional<juce::Rectangle<int>> clip)
    {
        auto image = lnftest::makeImage (104, 25, juce::Colours::black);
        juce::Graphics g (image);
        if (clip.has_value())
            g.reduceClipRegion (*clip);
        lnf.drawLabel (g, caption);
        return image;
    };

    const juce::Rectangle<int> bottomRow (0, 24, 104, 1);
    const auto captionWhole = drawCaption (std::nullopt);
    const auto captionBottom = drawCaption (bottomRow);
    EXPECT_GT (lnftest::countPixels (captionWhole.getClippedImage (bottomRow), isInk), 0);
    for (int x = 0; x < 104; ++x)
        ASSERT_EQ (captionBottom.getPixelAt (x, 24), captionWhole.getPixelAt (x, 24)) << x;

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}
