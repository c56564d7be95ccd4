#pragma once

// One CLAP plug-in instance: the processor behind the clap_plugin_t a host holds, with its
// lifecycle, audio ports, processing, parameters, state and the checks of which thread calls.
// The editor (YsmerKestraneClapEditor.cpp) and the message loop the host runs for the framework
// (YsmerKestraneClapEventLoop*.cpp) are their own units.

#include "YsmerKestraneClapEvents.h"
#include "YsmerKestraneClapParameters.h"

#include <clap/clap.h>

#include <atomic>
#include <memory>

namespace ysmer::clap
{
const clap_plugin_descriptor_t& descriptor();

class Plugin;

// The framework's message loop, run by the host on its main thread (per platform,
// YsmerKestraneClapEventLoop*.cpp). Made and ended on the main thread.
class EventLoop
{
public:
    virtual ~EventLoop() = default;
    static std::unique_ptr<EventLoop> attach (Plugin& plugin);
    virtual void onFd (int) {}
    virtual void onTimer (clap_id) {}
    // The plug-in's side of the host's timer and file-descriptor support.
    static const void* extension (const char* id) noexcept;
};

// The window system whose windows the editor embeds in: CLAP's name for it (per platform, beside
// the event loop).
const char* windowApi() noexcept;
void* nativeWindowOf (const clap_window_t& window) noexcept;
// Readies the window system for an editor, before the framework first opens a window. Main thread.
void prepareWindowSystem();

// The editor in the host's window (YsmerKestraneClapEditor.cpp). Main thread.
class Editor
{
public:
    virtual ~Editor() = default;
    static const void* extension (const char* id) noexcept;
};

class Plugin final : private juce::AudioProcessorListener
{
public:
    explicit Plugin (const clap_host_t* hostIn);
    ~Plugin() override;

    const clap_plugin_t* handle() const noexcept { return &plugin; }
    static Plugin& of (const clap_plugin_t* handle) noexcept
    {
        return *static_cast<Plugin*> (handle->plugin_data);
    }

    // The host's own answers where it offers its thread check; without it every call counts as
    // made where it belongs. Any thread.
    bool onMainThread() const noexcept;
    bool onAudioThread() const noexcept;

    const clap_host_t* const host;
    const clap_host_thread_check_t* threadCheck = nullptr;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_gui_t* hostGui = nullptr;

    std::unique_ptr<YsmerKestrane> processor;
    std::unique_ptr<Parameters> parameters;
    std::unique_ptr<EventLoop> eventLoop;
    std::unique_ptr<Editor> editor;

private:
    bool init();
    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();
    clap_process_status process (const clap_process_t& process) noexcept;
    void applyEvents (const clap_input_events_t* in, uint32_t from, uint32_t count, uint32_t untilTime,
                      uint32_t& next) noexcept;
    void render (const clap_process_t& process, uint32_t start, uint32_t numFrames) noexcept;
    void sendEditorChanges (const clap_output_events_t* out) noexcept;
    void flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept;
    bool selectLayout (clap_id config);
    bool saveState (const clap_ostream_t* stream);
    bool loadState (const clap_istream_t* stream);
    uint32_t tailFrames() const noexcept;
    const void* extension (const char* name) const noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void editorChanged (EditorChange::Kind kind, int index, float value);

    // The host's tempo for the processor, from each block's transport. Audio thread.
    struct PlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override;
        const clap_event_transport_t* transport = nullptr;
    };

    clap_plugin_t plugin{};
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    PlayHead playHead;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer noMidi;
    EditorChanges editorChanges;
    int numInputChannels = 2;
    uint32_t scratchFrames = 0;
    double sampleRateHz = 48000.0;
    bool active = false;
    std::atomic<bool> processing{ false };
};
} // namespace ysmer::clap
