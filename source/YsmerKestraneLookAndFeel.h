#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's look: the drawing of every control the editor uses, its colour
// table and the one embedded typeface every text is drawn in. One instance is
// shared by every editor in the process and lives until the module unloads.
// Everything here runs on the message thread, inside the framework's paint and
// layout calls.
class YsmerKestraneLookAndFeel : public juce::LookAndFeel_V2
{
public:
    // A slider's text box that ignores the mouse wheel: over a value box the wheel
    // should not nudge the knob behind it.
    class SliderLabelComp : public juce::Label
    {
    public:
        SliderLabelComp() = default;
        ~SliderLabelComp() override = default;

        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLabelComp)
    };

    YsmerKestraneLookAndFeel();
    ~YsmerKestraneLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics&, int boxWidth, int boxHeight, bool isButtonDown, int buttonX,
                       int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int sliderWidth, int sliderHeight, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int sliderWidth, int sliderHeight, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

    // A label's border at a scale of the 530 x 260 design, where it is the framework's
    // 1, 5, 1, 5 pixels (each side truncated like every other coordinate). The border is part
    // of the design: kept at its pixels in a large window it would leave the texts relatively
    // more room than the design does, so they would be squeezed less and read wider than the
    // same window drawn at a display scale.
    static juce::BorderSize<int> labelBorderAtScale (float scale) noexcept;

    // The framework's drawFittedText less its shortcut of drawing nothing where the clip
    // misses the text's rectangle: letters reach out of it (descenders below it, at some
    // roundings of a scaled rectangle), and a paint of just the rows they reach into has to
    // draw them too, or whatever was there before stays.
    static void drawFittedTextWhole (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area,
                                     juce::Justification, int maximumLines, float minimumHorizontalScale);

    // The pixels that text's letters touch, their outlines' smoothed edges included (empty for
    // a text without any).
    static juce::Rectangle<int> fittedTextInk (const juce::Font&, const juce::String& text,
                                               juce::Rectangle<int> area, juce::Justification,
                                               int maximumLines, float minimumHorizontalScale);

private:
    // The embedded typeface; empty only when the built-in data cannot be read, in
    // which case the framework's own choice of typeface is used.
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YsmerKestraneLookAndFeel)
};
