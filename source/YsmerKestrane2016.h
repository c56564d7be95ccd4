#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "YPlug_Kestrane.h"

#include <atomic>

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
    juce::String getParameterID (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    float getParameterDefaultValue (int index) override;
    void setParameter (int index, float newValue) override;
    // The unit hosts show beside a value ("%", "Hz", "ms"; none for sync and output mode).
    juce::String getParameterLabel (int index) const override;
    int getParameterNumSteps (int index) override;
    bool isParameterDiscrete (int index) const override;

    // The text getParameterText shows for a value in the parameter's unit (the engine's
    // `parameters[index].value`), so a value read once can be shown later without reading
    // the parameter again.
    static juce::String textForValue (int index, float valueInUnits);

    // The text of any normalised value, as getParameterText shows it when the parameter holds
    // that value (which it is made from); hosts ask it for values the parameter does not hold
    // (automation lanes, their own parameter lists). Values outside 0 to 1 show as the nearest
    // end; any thread.
    static juce::String textForNormalised (int index, float normalised);

    // getParameterValueFromTextNormalized without a processor: it reads nothing of one.
    static float normalisedFromText (int index, const juce::String& text);

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    bool silenceInProducesSilenceOut() const override;

    // Reads a value typed by the user ("100 Hz", "+100", "250 ms") into a
    // normalised value. Never fails: text without a number reads as 0.
    float getParameterValueFromTextNormalized (int index, const juce::String& text) const;

    // An open editor follows every parameter change through this object's change
    // broadcast. Changes made off the message thread (host automation on the audio
    // thread) are only flagged there, and a message-thread timer that runs while an
    // editor is open turns the flag into the broadcast: posting a message from the
    // audio thread would take the message queue's lock, may grow it and writes to a pipe.
    // Message thread; calls nest.
    void startChangeHandOver();
    void stopChangeHandOver();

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

    void announceChange() noexcept;

    struct ChangeHandOver : private juce::Timer
    {
        explicit ChangeHandOver (YsmerKestrane& processorToWatch) : owner (processorToWatch) {}
        ~ChangeHandOver() override { stopTimer(); }

        void timerCallback() override;

        YsmerKestrane& owner;
        std::atomic<bool> pending { false };
        std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
        int numClients = 0;

        using juce::Timer::startTimerHz;
        using juce::Timer::stopTimer;
    };

    ChangeHandOver changeHandOver { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YsmerKestrane)
};

// The processor that the plug-in entry point last created on the calling thread, handed over
// once (null afterwards): the LV2 module's own layer over the framework's client takes the
// instance the framework has just made, to answer a host's requests for parameter values.
YsmerKestrane* takeProcessorJustCreated() noexcept;
