#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "YPlug_Kestrane.h"

// The plug-in processor: framework glue around the engine. Parameters use the
// framework's index-based interface; the framework's VST3 client wraps the eight
// indexes and adds its own bypass parameter.
class YsmerKestrane : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    YsmerKestrane();
    ~YsmerKestrane() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                const juce::AudioChannelSet& mainOutputLayout,
                                                bool idForAudioSuite) const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using juce::AudioProcessor::getParameterName;
    using juce::AudioProcessor::getParameterText;
    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    float getParameterDefaultValue (int index) override;
    void setParameter (int index, float newValue) override;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    bool silenceInProducesSilenceOut() const override;

    // Reads a value typed by the user ("100 Hz", "+100", "250 ms") into a
    // normalised value. Never fails: text without a number reads as 0.
    float getParameterValueFromTextNormalized (int index, const juce::String& text) const;

    // Editor size in pixels, kept with the state so a project reopens its window
    // at the size the user left it.
    int uiWidth = 530;
    int uiHeight = 260;

    YPlug_Kestrane engine;

private:
    struct RightChannels
    {
        int input, output;
    };

    RightChannels rightChannels (int numChannels) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YsmerKestrane)
};
