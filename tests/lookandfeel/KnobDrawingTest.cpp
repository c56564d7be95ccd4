// The rotary knob: body size from the integer halves of the bounds, the pointer's
// direction, extent and thickness, and its colour when hovered or disabled.
#include "LookAndFeelTestSupport.h"

#include <vector>

using lnftest::blend;
using lnftest::makeImage;
using lnftest::pixelNear;

namespace
{
const juce::Colour background (0xff00ff00);
const juce::Colour body (0xff0000ff);
const juce::Colour pointer (0xffff0000);

constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

struct KnobFixture : public ::testing::Test
{
    KnobFixture()
    {
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setColour (juce::Slider::rotarySliderOutlineColourId, body);
        slider.setColour (juce::Slider::rotarySliderFillColourId, pointer);
    }

    juce::Image drawKnob (int w, int h, float sliderPos)
    {
        auto image = makeImage (w, h, background);
        slider.setSize (w, h);
        juce::Graphics g (image);
        lnf.drawRotarySlider (g, 0, 0, w, h, sliderPos, startAngle, endAngle, slider);
        return image;
    }

    YsmerKestraneLookAndFeel lnf;
    juce::Slider slider;
};

// Share of the body colour in a pixel drawn over the background.
float bodyCoverage (juce::Colour c)
{
    return (float) c.getBlue() / 255.0f;
}
} // namespace

// The body's width along the row below the centre is its diameter (less a hair
// for the curvature across the pixel row): radius = min (w / 2, h / 2) - 2 with
// integer halves.
TEST_F (KnobFixture, BodyRadiusComesFromTheIntegerHalvesOfTheBounds)
{
    struct Case
    {
        int w, h;
        float radius;
    };

    for (auto c : std::vector<Case>{
             { 40, 30, 13.0f }, { 41, 60, 18.0f }, { 30, 40, 13.0f }, { 7, 9, 1.0f }, { 200, 120, 58.0f } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto image = drawKnob (c.w, c.h, 0.5f);
        const int row = c.h / 2;

        float width = 0.0f;
        for (int x = 0; x < c.w; ++x)
            width += bodyCoverage (image.getPixelAt (x, row));

        EXPECT_NEAR (width, 2.0f * c.radius, 0.15f);
    }
}

// 40 x 30: centre (20, 15), radius 13; the upright pointer spans 6.5 to 13.1 pixels
// above the centre and is 2.08 pixels wide, so columns 19 and 20 are covered and
// 18 and 21 get 4 percent of it.
TEST_F (KnobFixture, UprightPointerOfA40By30KnobRunsFromHalfTheRadiusToJustPastTheRim)
{
    const auto image = drawKnob (40, 30, 0.5f);

    struct Probe
    {
        int x, y;
        juce::Colour expected;
        int tolerance;
    };

    const std::vector<Probe> probes{
        { 19, 0, background, 0 },                        // beyond 13.1
        { 19, 1, blend (background, pointer, 0.1f), 6 }, // 1.9 .. 2.0
        { 19, 2, pointer, 2 },
        { 20, 5, pointer, 2 },
        { 19, 7, pointer, 2 },
        { 20, 8, blend (body, pointer, 0.5f), 6 }, // pointer starts at 8.5
        { 19, 9, body, 2 },
        { 20, 12, body, 2 },
        { 18, 5, blend (body, pointer, 0.04f), 4 },
        { 21, 5, blend (body, pointer, 0.04f), 4 },
        { 17, 5, body, 2 },
        { 22, 5, body, 2 },
        { 20, 20, body, 2 }, // nothing below the centre
    };

    for (auto p : probes)
        EXPECT_TRUE (pixelNear (image, p.x, p.y, p.expected, p.tolerance));
}

// Default angles: 216 degrees at the start, straight up halfway, 144 degrees at
// the end. Each direction is probed at three quarters of the radius, where the
// pointer of a large knob covers whole pixels; the other directions show body.
TEST_F (KnobFixture, PointerDirectionFollowsTheSliderPosition)
{
    struct Direction
    {
        float sliderPos;
        float degrees;
    };

    const std::vector<Direction> directions{
        { 0.0f, 216.0f }, { 0.25f, 288.0f }, { 0.5f, 0.0f }, { 0.75f, 72.0f }, { 1.0f, 144.0f }
    };
    const float centre = 100.0f;
    const float distance = 0.75f * 98.0f;

    for (auto drawn : directions)
    {
        SCOPED_TRACE ("sliderPos " + juce::String (drawn.sliderPos));
        const auto image = drawKnob (200, 200, drawn.sliderPos);

        for (auto probed : directions)
        {
            const float radians = juce::degreesToRadians (probed.degrees);
            const int px = (int) std::floor (centre + distance * std::sin (radians));
            const int py = (int) std::floor (centre - distance * std::cos (radians));

            SCOPED_TRACE ("probing " + juce::String (probed.degrees) + " degrees");
            EXPECT_TRUE (pixelNear (image, px, py, probed.sliderPos == drawn.sliderPos ? pointer : body, 2));
        }
    }
}

// White pointer on a black body: the pixel value is the pointer's alpha. A
// hovered enabled knob dims to 178; a disabled one is 0x80808080 over black
// whether hovered or not.
TEST_F (KnobFixture, PointerAlphaWhenHoveredAndGreyWhenDisabled)
{
    struct Case
    {
        bool enabled, hovered;
        juce::uint8 level;
    };

    const std::vector<Case> cases{
        { true, false, 255 }, { true, true, 178 }, { false, false, 64 }, { false, true, 64 }
    };

    slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::black);
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::white);
    slider.setSize (40, 40);

    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String ("enabled ") + (c.enabled ? "yes" : "no") + ", hovered " +
                      (c.hovered ? "yes" : "no"));
        slider.setEnabled (c.enabled);

        lnftest::DesktopWindow window (slider);
        window.moveMouseTo (c.hovered ? juce::Point<float> (20.0f, 20.0f)
                                      : juce::Point<float> (-50.0f, -50.0f));
        ASSERT_EQ (slider.isMouseOverOrDragging (false), c.hovered);

        auto image = makeImage (40, 40, juce::Colours::black);
        {
            juce::Graphics g (image);
            lnf.drawRotarySlider (g, 0, 0, 40, 40, 0.5f, startAngle, endAngle, slider);
        }

        // Radius 18, pointer from 9 to 18.1 above (20, 20), columns 19 and 20.
        EXPECT_TRUE (pixelNear (image, 19, 6, juce::Colour (c.level, c.level, c.level), 2));
        EXPECT_TRUE (pixelNear (image, 20, 10, juce::Colour (c.level, c.level, c.level), 2));
    }
}
