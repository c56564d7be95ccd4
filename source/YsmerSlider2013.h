#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's knob: a framework slider with its own travel-to-value mapping. A
// power law set by the skew factor, optionally symmetric about zero (bipolar
// mode). Unlike the framework's mapping it clamps neither proportions nor values;
// the framework slider limits drag positions and values before it asks.
class YsmerSlider : public juce::Slider
{
public:
    explicit YsmerSlider (const juce::String& name);
    ~YsmerSlider() override;

    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    // 1 selects the bipolar mapping (range -max..max); any other value the range mapping.
    void setMappingMode (int newMode) noexcept { mappingMode = newMode; }
    int getMappingMode() const noexcept { return mappingMode; }

private:
    juce::int32 mappingMode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YsmerSlider)
};
