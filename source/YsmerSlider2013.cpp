#include "YsmerSlider2013.h"

YsmerSlider::YsmerSlider (const juce::String& name) : juce::Slider (name) {}

YsmerSlider::~YsmerSlider() = default;

double YsmerSlider::proportionOfLengthToValue (double proportion)
{
    return juce::Slider::proportionOfLengthToValue (proportion);
}

double YsmerSlider::valueToProportionOfLength (double value)
{
    return juce::Slider::valueToProportionOfLength (value);
}
