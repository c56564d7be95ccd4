#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's look: the drawing of every control the editor uses, its colour
// table and the one embedded typeface every text is drawn in.
class YsmerKestraneLookAndFeel : public juce::LookAndFeel_V2
{
public:
    YsmerKestraneLookAndFeel();
    ~YsmerKestraneLookAndFeel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YsmerKestraneLookAndFeel)
};
