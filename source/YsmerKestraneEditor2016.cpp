#include "YsmerKestraneEditor2016.h"
#include "YsmerKestrane2016.h"
#include "YsmerKestraneLookAndFeel.h"

YsmerKestraneEditorComponent::YsmerKestraneEditorComponent (YsmerKestrane* ownerFilter)
    : juce::AudioProcessorEditor (ownerFilter)
{
    setSize (baseWidth, baseHeight);
}

YsmerKestraneEditorComponent::~YsmerKestraneEditorComponent() = default;

void YsmerKestraneEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF466FB7));
}

void YsmerKestraneEditorComponent::resized() {}

int YsmerKestraneEditorComponent::getControlParameterIndex (juce::Component&)
{
    return -1;
}

void YsmerKestraneEditorComponent::changeListenerCallback (juce::ChangeBroadcaster*) {}
void YsmerKestraneEditorComponent::sliderValueChanged (juce::Slider*) {}
void YsmerKestraneEditorComponent::sliderDragStarted (juce::Slider*) {}
void YsmerKestraneEditorComponent::sliderDragEnded (juce::Slider*) {}
void YsmerKestraneEditorComponent::comboBoxChanged (juce::ComboBox*) {}
void YsmerKestraneEditorComponent::buttonClicked (juce::Button*) {}
void YsmerKestraneEditorComponent::labelTextChanged (juce::Label*) {}
void YsmerKestraneEditorComponent::setBoundsControls() {}
void YsmerKestraneEditorComponent::updateParametersFromFilter() {}
