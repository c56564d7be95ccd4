/*
 * Maps knob travel to values and back; within the range each override undoes the other, so their
 * branches must change together.
 */
#include "YsmerSlider2013.h"

#include <cmath>

namespace
{
// x^(1/k), the way the knob has always computed it.
double rootOf (double x, double skew) noexcept
{
    return std::exp (std::log (x) / skew);
}
} // namespace

YsmerSlider::YsmerSlider (const juce::String& name)
    : juce::Slider (name)
{
}

YsmerSlider::~YsmerSlider() = default;

double YsmerSlider::proportionOfLengthToValue (double proportion)
{
    const double minimum = getMinimum();
    const double maximum = getMaximum();
    const double skew = getSkewFactor();

    // Tested before the mode, so a skew of 1 is linear in bipolar mode too.
    if (skew == 1.0)
        return minimum + (maximum - minimum) * proportion;

    if (mappingMode == 1)
    {
        // With maximum 1000 and skew 0.2, travel 0.75 gives 0.5^5 * 1000 = 31.25.
        if (proportion > 0.5)
            return maximum * rootOf (2.0 * (proportion - 0.5), skew);

        if (proportion < 0.5)
            return -(maximum * rootOf (2.0 * (0.5 - proportion), skew));

        return maximum * 0.0;
    }

    // The logarithm needs a positive argument; travel 0 skips it and gives the minimum.
    if (proportion > 0.0)
        proportion = rootOf (proportion, skew);

    return minimum + (maximum - minimum) * proportion;
}

double YsmerSlider::valueToProportionOfLength (double value)
{
    const double minimum = getMinimum();
    const double maximum = getMaximum();
    const double skew = getSkewFactor();

    if (skew == 1.0)
        return (value - minimum) / (maximum - minimum);

    if (mappingMode == 1)
    {
        // The sign comes off first, since pow of a negative base with a fractional exponent is
        // NaN.
        if (value < 0.0)
            return 0.5 - 0.5 * std::pow (-value / maximum, skew);

        return 0.5 + 0.5 * std::pow (value / maximum, skew);
    }

    return std::pow ((value - minimum) / (maximum - minimum), skew);
}
