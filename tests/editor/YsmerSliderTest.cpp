// The knob's travel-to-value mapping, both directions, with and without the bipolar mode.
#include <gtest/gtest.h>

#include <cmath>

#include "YsmerSlider2013.h"

namespace
{
struct MappingCase
{
    double minimum, maximum, skew;
    int mode;
    double proportion, value;
    bool bothWays;
};

void PrintTo (const MappingCase& c, std::ostream* out)
{
    *out << "range " << c.minimum << ".." << c.maximum << " skew " << c.skew << " mode " << c.mode << " at "
         << c.proportion;
}

class YsmerSliderMapping : public testing::TestWithParam<MappingCase>
{
};

TEST_P (YsmerSliderMapping, MapsProportionsAndValues)
{
    const auto c = GetParam();
    YsmerSlider slider ("Knob");
    slider.setMappingMode (c.mode);
    slider.setRange (c.minimum, c.maximum);
    slider.setSkewFactor (c.skew);

    EXPECT_NEAR (slider.proportionOfLengthToValue (c.proportion), c.value, 1e-12);

    if (c.bothWays)

    {
        EXPECT_NEAR (slider.valueToProportionOfLength (c.value), c.proportion, 1e-12);
    }
}

const double sevenOhSeven = 10.0 * std::sqrt (0.5);

INSTANTIATE_TEST_SUITE_P (
    Cases, YsmerSliderMapping,
    testing::Values (
        // Linear, and nothing is clamped.
        MappingCase{ 0, 1, 1, 0, 0.37, 0.37, true }, MappingCase{ 0, 1, 1, 0, 1.5, 1.5, true },
        MappingCase{ 0, 1, 1, 0, -0.5, -0.5, true },
        // With a skew of 1 the bipolar mode changes nothing.
        MappingCase{ 2, 4, 1, 1, 0.5, 3, true },
        // Range mapping with a power law; proportions below 0 pass unchanged.
        MappingCase{ 0, 100, 2, 0, 0.25, 50, true }, MappingCase{ 0, 100, 2, 0, 0, 0, true },
        MappingCase{ 0, 100, 2, 0, 1, 100, true }, MappingCase{ 0, 100, 2, 0, -0.25, -25, false },
        // Bipolar: symmetric about zero, from -max to max.
        MappingCase{ -10, 10, 2, 1, 0.5, 0, true }, MappingCase{ -10, 10, 2, 1, 1, 10, true },
        MappingCase{ -10, 10, 2, 1, 0, -10, true }, MappingCase{ -10, 10, 2, 1, 0.75, sevenOhSeven, true },
        MappingCase{ -10, 10, 2, 1, 0.25, -sevenOhSeven, true },
        // The bipolar mapping ignores the range's minimum.
        MappingCase{ 0, 10, 2, 1, 0, -10, false }));

TEST (YsmerSlider, StartsInRangeModeAndAnyOtherModeMeansRange)
{
    YsmerSlider slider ("Knob");
    EXPECT_EQ (slider.getMappingMode(), 0);
    EXPECT_EQ (slider.getName(), "Knob");

    slider.setRange (-10.0, 10.0);
    slider.setSkewFactor (2.0);
    slider.setMappingMode (2);
    EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), -10.0 + 20.0 * std::sqrt (0.5), 1e-12);
}

TEST (YsmerSlider, TheFrameworkSliderDrawsAndDragsThroughTheMapping)
{
    YsmerSlider slider ("Knob");
    slider.setRange (0.0, 100.0);
    slider.setSkewFactor (2.0);
    slider.setValue (50.0, juce::dontSendNotification);

    // The framework keeps the value in its range and asks the mapping for the knob's position.
    EXPECT_DOUBLE_EQ (slider.getValue(), 50.0);
    EXPECT_NEAR (slider.valueToProportionOfLength (slider.getValue()), 0.25, 1e-12);
}
} // namespace
