#pragma once

// The plug-in as one render uses it: loaded through the framework's VST3 host, its state and
// settings applied, the automation handed over, the transport it is played with.

#include "Automation.h"
#include "RenderSupport.h"

#include <HostedPlugin.h>

#include <vector>

namespace kestrane
{
// The transport a DAW would report while playing the file from its start, so that synced
// delays follow --bpm. Counts how often the host asks: once for every block it hands on.
class OfflinePlayHead : public juce::AudioPlayHead
{
public:
    OfflinePlayHead (double bpmValue, double rateHz)
        : bpm (bpmValue)
        , sampleRateHz (rateHz)
    {
    }

    // Audio thread (the render loop plays its part here): no allocation, no lock.
    juce::Optional<PositionInfo> getPosition() const override
    {
        reads.fetch_add (1, std::memory_order_relaxed);
        PositionInfo info;
        const double seconds = (double) position / sampleRateHz;
        info.setBpm (bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{ 4, 4 });
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setPpqPosition (seconds * bpm / 60.0);
        info.setIsPlaying (true);
        return info;
    }

    void moveTo (juce::int64 samples) { position = samples; }
    void advance (int numSamples) { position += numSamples; }

    mutable std::atomic<juce::int64> reads{ 0 };

private:
    double bpm;
    double sampleRateHz;
    juce::int64 position = 0;
};

// An automation lane bound to the hosted parameter it moves.
struct BoundLane
{
    AutomationLane lane;
    juce::AudioProcessorParameter* parameter = nullptr;
    const YMod_Parameter* record = nullptr;
    float sent = -1.0f;
};

// The plug-in as loaded for one render: state restored, settings and the automation's first
// values applied. Made and destroyed on the message thread.
class PluginSession
{
public:
    // A render's own instance, or one that measures the setting's noise beside it: set up the
    // same way, but held at the automation's last values, and silent (no notes, no list, no
    // saved state).
    enum class Role
    {
        render,
        noiseProbe
    };

    PluginSession (const RenderOptions& options, double sampleRateHz, int numInputs,
                   Role role = Role::render);

    juce::AudioPluginInstance& plugin() { return *hosted.instance; }

    juce::String describePlugin() const;

    bool automated() const { return !lanes.empty(); }

    // Where the bundle's description came from, for --verbose.
    std::string descriptionNote (const juce::File& cacheFolder) const;

    // The automation's values at a moment, sent to the plug-in where they changed; true when any
    // did. Audio thread: no allocation (the host queues the values for the next block).
    bool sendAutomation (double seconds);

    // Whether the automation moves anything at a moment. Audio thread: no allocation.
    bool automationChangesAt (double seconds) const;

    // The samples a fresh instance needs before its smoothed delay comes to rest at the delay
    // set: the plug-in's one-pole smoother stepped in single precision, as the plug-in steps it,
    // from 0 until it is within a tenth of a sample of where it stops moving.
    juce::int64 samplesToSettle (double sampleRateHz, double bpm) const;

    // The delay in samples that the smoothed delay comes to rest at.
    float delayTargetSamples (double sampleRateHz, double bpm) const;

    // The time of the automation's last point (0 without automation): from there on the
    // settings stay as they are.
    double lastAutomationSeconds() const;

private:
    bool synced() const;

    // A note when the low cut lies at or above the high cut; empty otherwise.
    std::string crossedCutsNote() const;

    // The framework's host queues parameter changes for the next audio block and passes them to
    // the plug-in's controller only when asked for the state; asking makes the plug-in's texts
    // (and a saved state) show the settings before anything is processed.
    void handOverToController();

    void loadState (const juce::File& file);

    void saveState (const juce::File& file);

    // Sync shows its normalised value times 23; the list names the note value instead.
    juce::String shownText (int index, const juce::String& text) const;

    void printParameters() const;

    juce::File bundle;
    ysmer::HostedPlugin hosted;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    const YPlug_Kestrane& records; // ranges and warps, the same records the plug-in is built from
    juce::StringArray defaultTexts;
    std::vector<std::string> notes;
    std::vector<BoundLane> lanes;
};

// A session made and destroyed on the message thread, used on the render thread in between.
struct SessionOnMessageThread
{
    SessionOnMessageThread (const RenderOptions& options, double sampleRateHz, int numInputs,
                            PluginSession::Role role = PluginSession::Role::render)
    {
        onMessageThread (
            [&] { session = std::make_unique<PluginSession> (options, sampleRateHz, numInputs, role); });
    }

    ~SessionOnMessageThread()
    {
        onMessageThread ([&] { session.reset(); });
    }

    PluginSession& operator*() { return *session; }
    PluginSession* operator->() { return session.get(); }

    std::unique_ptr<PluginSession> session;
};
} // namespace kestrane
