// One CLAP plug-in instance around the processor (see YsmerKestraneClapPlugin.h).

#include "YsmerKestraneClapPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ysmer::clap
{
namespace
{
// The longest run the processor is given at once; longer host blocks run in pieces, so the
// memory prepared stays small whatever maximum the host promises.
constexpr uint32_t longestRun = 8192;

// A saved state is a settings document of a few hundred bytes; anything far beyond this is no
// state of ours and is refused before it is read whole.
constexpr int64_t largestState = 1 << 21;

// These IDs double as positions in the audio-ports-config list below, so they must stay 0 and 1.
constexpr clap_id stereoInConfig = 0;
constexpr clap_id monoInConfig = 1;

Plugin& self (const clap_plugin_t* plugin) noexcept
{
    return Plugin::of (plugin);
}
} // namespace

// Only fills in the function table. The host is not called before init, since CLAP forbids a
// plug-in to use its host's functions earlier.
Plugin::Plugin (const clap_host_t* hostIn)
    : host (hostIn)
{
    plugin.desc = &descriptor();
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return self (p).init(); };
    // A host that destroys an instance it left active gets it deactivated first.
    plugin.destroy = [] (const clap_plugin_t* p)
    {
        if (!self (p).onMainThread())
            return;

        // Does nothing on an inactive instance, so it can be called whatever state the host left.
        self (p).deactivate();
        delete &self (p);
    };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t, uint32_t maxFrames)
    { return self (p).activate (rate, maxFrames); };
    plugin.deactivate = [] (const clap_plugin_t* p) { self (p).deactivate(); };
    plugin.start_processing = [] (const clap_plugin_t* p)
    {
        auto& s = self (p);

        // Processing can start only between activate and deactivate, because the scratch buffer
        // and the processor are prepared there; process refuses to run until this flag is set.
        if (!s.onAudioThread() || !s.active)
            return false;

        s.processing.store (true);
        return true;
    };
    plugin.stop_processing = [] (const clap_plugin_t* p)
    {
        if (self (p).onAudioThread())
            self (p).processing.store (false);
    };
    // Audio thread: no allocation, no lock.
    plugin.reset = [] (const clap_plugin_t* p)
    {
        auto& s = self (p);

        if (s.onAudioThread() && s.active)
            s.processor->reset();
    };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process)
    { return process != nullptr ? self (p).process (*process) : CLAP_PROCESS_ERROR; };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return self (p).extension (id); };
    plugin.on_main_thread = [] (const clap_plugin_t*) {};
}

Plugin::~Plugin()
{
    // The order matters. The editor's destructor calls the processor, so it goes first; the
    // parameters hold a reference to the processor, so they go before it; the framework outlives
    // everything built on it.
    editor.reset();

    // The processor is null when init never got as far as creating it. If init failed at the
    // layout, the listener was never added, and removing it is harmless.
    if (processor != nullptr)
        processor->removeListener (this);

    eventLoop.reset();
    parameters.reset();
    processor.reset();
    framework.reset();
}

bool Plugin::onMainThread() const noexcept
{
    // A host without the thread-check extension gets the benefit of the doubt: every call counts
    // as being on the right thread. The same holds for onAudioThread.
    return threadCheck == nullptr || threadCheck->is_main_thread (host);
}

bool Plugin::onAudioThread() const noexcept
{
    return threadCheck == nullptr || threadCheck->is_audio_thread (host);
}

bool Plugin::init()
{
    // An existing processor marks init as already run, even if that run failed later on, so a
    // second call is refused.
    if (processor != nullptr)
        return false;

    const auto hostExtension = [this] (const char* id) { return host->get_extension (host, id); };
    threadCheck = static_cast<const clap_host_thread_check_t*> (hostExtension (CLAP_EXT_THREAD_CHECK));

    // A table with a missing function is treated as no table, so the two thread tests never call a
    // null pointer.
    if (threadCheck != nullptr &&
        (threadCheck->is_main_thread == nullptr || threadCheck->is_audio_thread == nullptr))
        threadCheck = nullptr;

    // Can be asked only now that threadCheck is set.
    if (!onMainThread())
        return false;

    hostParams = static_cast<const clap_host_params_t*> (hostExtension (CLAP_EXT_PARAMS));
    hostGui = static_cast<const clap_host_gui_t*> (hostExtension (CLAP_EXT_GUI));

    // The framework's message thread is the host's main thread, this one.
    framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    // editorChanged later compares the calling thread with this one to tell the editor's changes
    // from the host's.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    processor = std::make_unique<YsmerKestrane>();
    // Parameters reads the bypass and the step counts in its constructor and keeps a reference, so
    // the processor must exist first.
    parameters = std::make_unique<Parameters> (*processor);
    processor->setPlayHead (&playHead);

    // Makes the processor's buses and numInputChannels agree from the start; stereo is what a host
    // gets if it never selects a configuration.
    if (!selectLayout (stereoInConfig))
        return false;

    // Added only after the setup above, so parameter changes made while the processor is built are
    // not queued for the host.
    processor->addListener (this);
    eventLoop = EventLoop::attach (*this);
    return true;
}

bool Plugin::activate (double sampleRate, uint32_t maxFrames)
{
    // A second activate without a deactivate between them is refused, as is a rate that is not
    // finite or lies below 1 Hz.
    if (!onMainThread() || active || processor == nullptr || !std::isfinite (sampleRate) || sampleRate < 1.0)
        return false;

    sampleRateHz = sampleRate;
    // A maximum of 512 stays 512 and 48000 becomes 8192. The lower bound of 1 matters too: with 0,
    // the loop in process would never advance.
    scratchFrames = std::clamp<uint32_t> (maxFrames, 1, longestRun);
    // Two channels even for a mono input, because the stereo output is made in the same buffer. It
    // is allocated here so that process need not allocate.
    scratch.setSize (2, (int) scratchFrames);
    processor->setRateAndBufferSizeDetails (sampleRate, (int) scratchFrames);
    processor->prepareToPlay (sampleRate, (int) scratchFrames);
    active = true;
    return true;
}

void Plugin::deactivate()
{
    // The check on active pairs each releaseResources with one prepareToPlay, also when destroy
    // calls this on an instance already deactivated.
    if (!onMainThread() || !active)
        return;

    processor->releaseResources();
    active = false;
}

// Audio thread: no allocation, no lock, no system call. The block runs in pieces that end where
// a parameter event falls, so every value takes effect at its own sample.
clap_process_status Plugin::process (const clap_process_t& block) noexcept
{
    if (!onAudioThread() || !active || !processing.load (std::memory_order_relaxed))
        return CLAP_PROCESS_ERROR;

    // The transport belongs to the host and is borrowed for this call only; it is cleared again
    // before returning, so getPosition never reads an old pointer.
    playHead.transport = block.transport;
    const auto* in = block.in_events;
    const uint32_t numEvents = in != nullptr && in->size != nullptr ? in->size (in) : 0;
    const uint32_t numFrames = block.frames_count;
    uint32_t nextEvent = 0;

    // With 1000 frames, scratchFrames of 256 and one event at 300, the pieces are 0 to 256, 256 to
    // 300, 300 to 556, 556 to 812 and 812 to 1000. The event is applied just before the third.
    for (uint32_t start = 0; start < numFrames;)
    {
        // nextEvent is both the start and the result; that works because applyEvents takes the
        // start by value.
        applyEvents (in, nextEvent, numEvents, start, nextEvent);
        uint32_t end = numFrames;

        // The next event lies after start, so the piece ends there. The clamp keeps a piece at
        // least one frame long and inside the block, even for an event timed past its end.
        if (nextEvent < numEvents)
            if (const auto* header = in->get (in, nextEvent))
                end = std::clamp (header->time, start + 1, numFrames);

        end = std::min (end, start + scratchFrames);
        render (block, start, end - start);
        start = end;
    }

    // Applies what is left: events timed at or beyond the last frame, and the whole list when the
    // block has no frames and the loop never ran.
    applyEvents (in, nextEvent, numEvents, std::numeric_limits<uint32_t>::max(), nextEvent);
    sendEditorChanges (block.out_events);
    playHead.transport = nullptr;
    return CLAP_PROCESS_CONTINUE;
}

// Applies the events from `from` on whose time is at most untilTime; `next` is the first left.
// Audio thread (or the main thread in a flush while inactive): no allocation, no lock.
void Plugin::applyEvents (const clap_input_events_t* in, uint32_t from, uint32_t count, uint32_t untilTime,
                          uint32_t& next) noexcept
{
    // The events must be sorted by time, as CLAP requires, because the loop stops at the first one
    // that is too late. With a null list the count is 0 and the list is not touched.
    next = from;

    for (; next < count; ++next)
    {
        const auto* header = in->get (in, next);

        if (header == nullptr)
            continue;

        if (header->time > untilTime)
            break;

        // A type number has meaning only within its event space, and the size must cover the whole
        // struct before the cast. Any other event is passed over and counts as consumed.
        if (header->space_id == CLAP_CORE_EVENT_SPACE_ID && header->type == CLAP_EVENT_PARAM_VALUE &&
            header->size >= sizeof (clap_event_param_value_t))
        {
            const auto& event = *reinterpret_cast<const clap_event_param_value_t*> (header);
            parameters->apply (event.param_id, event.value);
        }
    }
}

// Audio thread: no allocation, no lock. The processor works in place on the scratch channels:
// the input is copied in, the result out, so a host's in-place buffers are no concern.
void Plugin::render (const clap_process_t& block, uint32_t start, uint32_t numFrames) noexcept
{
    // numFrames must not exceed scratchFrames; process cuts its pieces to that length.
    float* channels[2] = { scratch.getWritePointer (0), scratch.getWritePointer (1) };
    const auto* input = block.audio_inputs_count > 0 ? block.audio_inputs : nullptr;

    // In the mono layout only channel 0 is filled. Channel 1 keeps what the last run left there,
    // as the framework counts it as output only in that layout.
    for (int channel = 0; channel < numInputChannels; ++channel)
    {
        const float* source =
            input != nullptr && input->data32 != nullptr && (uint32_t) channel < input->channel_count
                ? input->data32[channel]
                : nullptr;

        // The host's pointers refer to the start of the block, hence the offset. A channel the
        // host does not supply is zeroed, as the scratch still holds the previous run's output.
        if (source != nullptr)
            std::memcpy (channels[channel], source + start, numFrames * sizeof (float));
        else
            std::fill (channels[channel], channels[channel] + numFrames, 0.0f);
    }

    // Refers to the scratch memory without copying or allocating.
    juce::AudioBuffer<float> buffer (channels, 2, (int) numFrames);

    // Read anew for each piece, so an automated bypass switches at its own event. The bypassed
    // path still runs through the processor.
    if (parameters->bypassed())
        processor->processBlockBypassed (buffer, noMidi);
    else
        processor->processBlock (buffer, noMidi);

    // Checked only after processing, so the processor's state moves on even when the host takes no
    // output.
    if (block.audio_outputs_count == 0 || block.audio_outputs == nullptr ||
        block.audio_outputs->data32 == nullptr)
        return;

    auto& output = block.audio_outputs[0];
    // Tells the host that no output channel is to be taken as constant; a bit left set could make
    // it read one sample for the whole block.
    output.constant_mask = 0;

    for (uint32_t channel = 0; channel < std::min<uint32_t> (output.channel_count, 2); ++channel)
        if (output.data32[channel] != nullptr)
            std::memcpy (output.data32[channel] + start, channels[channel], numFrames * sizeof (float));
}

// The editor's changes, as the host's output events: gestures and values, in order. Audio thread
// or the flush's thread: no allocation, no lock.
void Plugin::sendEditorChanges (const clap_output_events_t* out) noexcept
{
    // Without an output list the changes stay in the ring for a later process or flush.
    if (out == nullptr || out->try_push == nullptr)
        return;

    while (const auto* change = editorChanges.front())
    {
        const auto id = Parameters::idOf (change->index);
        bool sent = false;

        if (change->kind == EditorChange::Kind::value)
        {
            clap_event_param_value_t event{};
            // The ring keeps no times, so every change is sent at frame 0 of the block.
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = id;
            // In CLAP, -1 is the wildcard: the value is for the whole plug-in, not for one note,
            // port, channel or key.
            event.note_id = -1;
            event.port_index = event.channel = event.key = -1;
            // The ring holds normalised values; the host expects its own scale, where a stepped
            // parameter counts in steps.
            event.value = parameters->hostValueOf (change->index, change->normalised);
            sent = out->try_push (out, &event.header);
        }
        else
        {
            clap_event_param_gesture_t event{};
            const uint16_t type = change->kind == EditorChange::Kind::begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                            : CLAP_EVENT_PARAM_GESTURE_END;
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
            event.param_id = id;
            sent = out->try_push (out, &event.header);
        }

        // The refused change is still at the front, so the next call tries it again and the order
        // of begin, value and end is kept.
        if (!sent)
            return;

        editorChanges.pop();
    }
}

// [active ? audio-thread : main-thread]; never while processing.
void Plugin::flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept
{
    // The right thread depends on whether the instance is active; keeping to it leaves the ring
    // with one reader at a time.
    if (active ? !onAudioThread() : !onMainThread())
        return;

    const uint32_t numEvents = in != nullptr && in->size != nullptr ? in->size (in) : 0;
    uint32_t next = 0;
    // A flush has no audio to line events up with, so the largest time applies them all at once.
    applyEvents (in, 0, numEvents, std::numeric_limits<uint32_t>::max(), next);
    sendEditorChanges (out);
}

// The editor's gestures and values reach the host through the ring; changes made on another
// thread than the main one (the host's own, applied on the audio thread) are the host's already.
void Plugin::editorChanged (EditorChange::Kind kind, int index, float value)
{
    // The ring allows one writer, so the thread test also keeps the audio thread from adding to
    // it. The range test shuts out any index that is not one of the processor's parameters.
    if (index < 0 || index >= numProcessorParameters || !juce::MessageManager::existsAndIsCurrentThread())
        return;

    editorChanges.push ({ kind, index, value });

    // While audio runs, process collects the changes anyway; the request serves a host that is not
    // processing. CLAP forbids it on the audio thread, which the test above has excluded.
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void Plugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    editorChanged (EditorChange::Kind::value, index, value);
}

void Plugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    // The 0 is a filler: sendEditorChanges reads the value only for changes of kind value.
    editorChanged (EditorChange::Kind::begin, index, 0.0f);
}

void Plugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    editorChanged (EditorChange::Kind::end, index, 0.0f);
}

// [main-thread, deactivated]
bool Plugin::selectLayout (clap_id config)
{
    if (!onMainThread() || active || (config != stereoInConfig && config != monoInConfig))
        return false;

    const int inputs = config == monoInConfig ? 1 : 2;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());

    // If the processor refuses, numInputChannels keeps its old value, so the ports reported to the
    // host still match the layout in use.
    if (!processor->setBusesLayout (layout))
        return false;

    numInputChannels = inputs;
    return true;
}

// [main-thread]
bool Plugin::saveState (const clap_ostream_t* stream)
{
    if (!onMainThread() || stream == nullptr || stream->write == nullptr)
        return false;

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto* bytes = static_cast<const char*> (state.getData());

    // A stream may take less than it is offered: 300 bytes to a host that accepts 128 at a time go
    // out as 128, 128 and 44.
    for (size_t written = 0; written < state.getSize();)
    {
        const auto result = stream->write (stream, bytes + written, state.getSize() - written);

        // Zero counts as failure too, since a stream that takes nothing would keep this loop
        // running for ever.
        if (result <= 0)
            return false;

        written += (size_t) result;
    }

    return true;
}

// [main-thread]. The stream is read to its end, then the processor takes the whole.
bool Plugin::loadState (const clap_istream_t* stream)
{
    if (!onMainThread() || stream == nullptr || stream->read == nullptr)
        return false;

    juce::MemoryBlock state;
    char chunk[4096];

    for (;;)
    {
        const auto result = stream->read (stream, chunk, sizeof (chunk));

        // Tested before the chunk is added, so the collected state never exceeds the limit and its
        // size fits the int passed below. Failing here leaves the processor's settings as they
        // were.
        if (result < 0 || (int64_t) state.getSize() + result > largestState)
            return false;

        // Zero is the end of the stream; a short read is not, so reading goes on after one.
        if (result == 0)
            break;

        state.append (chunk, (size_t) result);
    }

    processor->setStateInformation (state.getData(), (int) state.getSize());

    // The values have changed without any event, so the host is asked to read them all again.
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

// The echo feeds back a trace of noise with every repeat, so it never falls silent: an endless
// tail, unless the processor itself names a finite one. Main or audio thread.
uint32_t Plugin::tailFrames() const noexcept
{
    const double seconds = processor != nullptr ? processor->getTailLengthSeconds() : 0.0;

    // A tail of 2.5 seconds at 48000 Hz gives 120000 frames. Zero, negative, infinite and very
    // long tails fall through to the largest value, because CLAP takes anything from INT32_MAX up
    // as endless.
    if (seconds > 0.0 && std::isfinite (seconds) &&
        seconds * sampleRateHz < (double) std::numeric_limits<int32_t>::max())
        return (uint32_t) std::ceil (seconds * sampleRateHz);

    return std::numeric_limits<uint32_t>::max();
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Plugin::PlayHead::getPosition() const
{
    // Outside process the transport is null, so no position is given. Without a tempo the answer
    // is empty as well, even if the transport is playing.
    if (transport == nullptr || (transport->flags & CLAP_TRANSPORT_HAS_TEMPO) == 0)
        return {};

    PositionInfo position;
    position.setBpm (transport->tempo);
    position.setIsPlaying ((transport->flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    return position;
}

// [thread-safe]: the tables are built once and never change.
const void* Plugin::extension (const char* name) const noexcept
{
    static const clap_plugin_audio_ports_t audioPorts{
        [] (const clap_plugin_t* p, bool) -> uint32_t { return self (p).onMainThread() ? 1 : 0; },
        [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
        {
            auto& s = self (p);

            if (!s.onMainThread() || index != 0 || info == nullptr)
                return false;

            // The input follows the layout last selected; the output is stereo in both.
            const uint32_t channels = isInput ? (uint32_t) s.numInputChannels : 2;
            *info = {};
            info->id = 0;
            // Copying one byte less than the array holds leaves the zero from the cleared struct
            // as the terminator.
            std::strncpy (info->name, isInput ? "Input" : "Output", sizeof (info->name) - 1);
            info->flags = CLAP_AUDIO_PORT_IS_MAIN;
            info->channel_count = channels;
            info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
            // A host may share one buffer between input and output only if both have the same
            // channel count, so the mono layout names no pair.
            info->in_place_pair = s.numInputChannels == 2 ? 0 : CLAP_INVALID_ID;
            return true;
        },
    };

    static const clap_plugin_audio_ports_config_t audioPortsConfig{
        [] (const clap_plugin_t* p) -> uint32_t { return self (p).onMainThread() ? 2 : 0; },
        [] (const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* config)
        {
            if (!self (p).onMainThread() || index > 1 || config == nullptr)
                return false;

            // The position in the list is compared with the ID directly, which works because the
            // two are equal.
            const bool mono = index == monoInConfig;
            *config = {};
            config->id = mono ? monoInConfig : stereoInConfig;
            std::strncpy (config->name, mono ? "Mono in, stereo out" : "Stereo", sizeof (config->name) - 1);
            config->input_port_count = 1;
            config->output_port_count = 1;
            config->has_main_input = true;
            config->main_input_channel_count = mono ? 1 : 2;
            config->main_input_port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
            config->has_main_output = true;
            config->main_output_channel_count = 2;
            config->main_output_port_type = CLAP_PORT_STEREO;
            return true;
        },
        [] (const clap_plugin_t* p, clap_id config) { return self (p).selectLayout (config); },
    };

    static const clap_plugin_params_t params{
        [] (const clap_plugin_t* p) -> uint32_t { return self (p).onMainThread() ? numParameters : 0; },
        [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
        { return self (p).onMainThread() && info != nullptr && self (p).parameters->info (index, *info); },
        [] (const clap_plugin_t* p, clap_id id, double* value)
        { return self (p).onMainThread() && value != nullptr && self (p).parameters->value (id, *value); },
        [] (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t capacity)
        { return self (p).onMainThread() && self (p).parameters->text (id, value, text, capacity); },
        [] (const clap_plugin_t* p, clap_id id, const char* text, double* value) {
            // A null text is refused inside fromText; only the output pointer has to be checked
            // here.
            return self (p).onMainThread() && value != nullptr &&
                   self (p).parameters->fromText (id, text, *value);
        },
        [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
        { self (p).flush (in, out); },
    };

    static const clap_plugin_state_t state{
        [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return self (p).saveState (stream); },
        [] (const clap_plugin_t* p, const clap_istream_t* stream) { return self (p).loadState (stream); },
    };

    static const clap_plugin_latency_t latency{ [] (const clap_plugin_t*) -> uint32_t { return 0; } };

    static const clap_plugin_tail_t tail{ [] (const clap_plugin_t* p) { return self (p).tailFrames(); } };

    // Offline and real-time rendering sound the same; the processor is told which it is.
    static const clap_plugin_render_t render{
        [] (const clap_plugin_t*) { return false; },
        [] (const clap_plugin_t* p, clap_plugin_render_mode mode)
        {
            auto& s = self (p);

            // An unknown mode is refused and leaves the processor's setting alone.
            if (!s.onMainThread() || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE))
                return false;

            s.processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
            return true;
        },
    };

    if (name == nullptr)
        return nullptr;

    const auto is = [name] (const char* known) { return std::strcmp (name, known) == 0; };

    if (is (CLAP_EXT_AUDIO_PORTS))
        return &audioPorts;
    if (is (CLAP_EXT_AUDIO_PORTS_CONFIG))
        return &audioPortsConfig;
    if (is (CLAP_EXT_PARAMS))
        return &params;
    if (is (CLAP_EXT_STATE))
        return &state;
    if (is (CLAP_EXT_LATENCY))
        return &latency;
    if (is (CLAP_EXT_TAIL))
        return &tail;
    if (is (CLAP_EXT_RENDER))
        return &render;

    // The names answered here depend on the platform: file descriptors and timers on Linux, none
    // on Windows.
    if (const auto* loop = EventLoop::extension (name))
        return loop;

    // Asked last: it answers for the gui extension and returns null for every other name, which
    // tells the host that the extension is not supported.
    return Editor::extension (name);
}
} // namespace ysmer::clap
