// The test host's instances, threads and host callbacks (see ClapTestHost.h).

#include "ClapTestHost.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdlib>
#include <cstring>

namespace ysmer::clap_test
{
// Plays the CLAP host for the tests: it loads the module once per process, makes plug-in
// instances, drives them and records what they send back. HostedClap makes main-thread calls
// directly and hands audio calls to its AudioThread, which runs one job at a time. The plug-in's
// calls to the host arrive in the function tables of hostExtension, which note a call from a wrong
// thread as a violation instead of stopping. Output events and violations have a lock each,
// because both threads can add to them.
std::string modulePath()
{
    // A variable that is set but empty counts as not set, and YSMER_CLAP_FILE is used.
    if (const char* path = std::getenv ("YSMER_TEST_CLAP"); path != nullptr && *path != 0)
        return path;

    return YSMER_CLAP_FILE;
}

// The static initialiser runs on the first call, and C++ makes other threads wait for it. Its
// result is kept, null included: a failed load is not tried again, and later callers get the same
// error text.
const clap_plugin_entry_t* moduleEntry (std::string& error)
{
    static std::string loadError;
    static const clap_plugin_entry_t* entry = []() -> const clap_plugin_entry_t*
    {
        const auto path = modulePath();
        void* module = openModule (path, loadError);

        if (module == nullptr)
            return nullptr;

        const auto* found = static_cast<const clap_plugin_entry_t*> (moduleSymbol (module, "clap_entry"));

        if (found == nullptr)
        {
            loadError = "no clap_entry in " + path;
            return nullptr;
        }

        // The version is checked first, and || stops there if it does not fit, so init is called
        // only on an entry whose layout is known.
        if (!clap_version_is_compatible (found->clap_version) || !found->init (path.c_str()))
        {
            loadError = "clap_entry refused to start";
            return nullptr;
        }

        // The module stays loaded and initialised for the program's life; deinit at its end.
        std::atexit ([] { entry->deinit(); });
        return found;
    }();

    // After a successful load this text is empty, so the caller's error is cleared.
    error = loadError;
    return entry;
}

//==============================================================================
AudioThread::AudioThread()
{
    std::mutex started;
    // Locked before the thread starts: the new thread can set threadId and up only once the wait
    // below lets go of the mutex. The constructor returns only when up is true, so threadId is
    // known from then on.
    std::unique_lock<std::mutex> waiting (started);
    std::condition_variable ready;
    bool up = false;

    thread = std::thread (
        [&]
        {
            {
                std::lock_guard<std::mutex> hold (started);
                threadId = std::this_thread::get_id();
                up = true;
            }
            ready.notify_one();

            // The lock is given up only inside wait and is therefore held while a job runs. Calls
            // from other threads block until the job is done, and a job must not call start, wait
            // or run on its own AudioThread.
            std::unique_lock<std::mutex> guard (lock);

            for (;;)
            {
                // Both sides share this condition variable, so each wake tests the condition
                // again. A job posted before the thread got here is seen without a notification.
                wake.wait (guard, [this] { return pending != nullptr || quit; });

                // No job here means that quit ended the wait. Testing the job first lets one that
                // was handed over before quit still run.
                if (pending == nullptr)
                    return;

                (*pending)();
                // The null is the sign of completion that run and wait look for, so it comes after
                // the call.
                pending = nullptr;
                wake.notify_all();
            }
        });

    ready.wait (waiting, [&] { return up; });
}

// quit is set under the lock, so the worker cannot miss it between testing its condition and going
// to sleep. A running job holds that lock, so an endless job must be stopped before destruction.
AudioThread::~AudioThread()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        quit = true;
    }
    wake.notify_all();
    thread.join();
}

// Returns without waiting for the job to finish. The function is moved into background because
// pending is only a pointer, and the caller's object may be gone before the job runs. There is one
// slot, so call wait before handing over another job.
void AudioThread::start (std::function<void()> job)
{
    std::unique_lock<std::mutex> guard (lock);
    background = std::move (job);
    pending = &background;
    wake.notify_all();
}

void AudioThread::wait()
{
    std::unique_lock<std::mutex> guard (lock);
    wake.wait (guard, [this] { return pending == nullptr; });
}

// pending may point straight at the caller's function, with no copy, because run returns only
// after the worker has cleared it. For the same reason jobs can capture the caller's locals by
// reference.
void AudioThread::run (const std::function<void()>& job)
{
    std::unique_lock<std::mutex> guard (lock);
    pending = &job;
    wake.notify_all();
    wake.wait (guard, [this] { return pending == nullptr; });
}

//==============================================================================
namespace
{
// Turns the tests' events into a CLAP input list in order of time. The list's ctx points at this
// object, so it has to stay in place while the list is used; the list in a copy would still read
// the original.
struct InputEvents
{
    std::vector<clap_event_param_value_t> values;
    clap_input_events_t list{ this,
                              [] (const clap_input_events_t* l) -> uint32_t
                              { return (uint32_t) static_cast<const InputEvents*> (l->ctx)->values.size(); },
                              [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
                              {
                                  const auto& all = static_cast<const InputEvents*> (l->ctx)->values;
                                  // An index past the end gives null instead of reading outside
                                  // the vector.
                                  return index < all.size() ? &all[index].header : nullptr;
                              } };

    explicit InputEvents (const std::vector<ParamEvent>& events)
    {
        for (const auto& event : events)
        {
            clap_event_param_value_t value{};
            value.header = { sizeof (value), event.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE,
                             0 };
            value.param_id = event.id;
            value.note_id = -1;
            value.port_index = value.channel = value.key = -1;
            value.value = event.value;
            values.push_back (value);
        }

        // Events at the same sample keep the order the test gave them, so of two values for one
        // parameter the later one reaches the plug-in last.
        std::stable_sort (values.begin(), values.end(),
                          [] (const auto& a, const auto& b) { return a.header.time < b.header.time; });
    }
};

// Collects what the plug-in sends during a call. Values keep their number, while the begin and end
// of a gesture carry none and are stored with 0.0. Other event types are accepted but not
// recorded. The vector is held by reference and must outlive the list.
struct OutputList
{
    std::vector<OutputEvent>& into;
    clap_output_events_t list{ this, [] (const clap_output_events_t* l, const clap_event_header_t* header)
                               {
                                   auto& sink = static_cast<OutputList*> (l->ctx)->into;

                                   if (header->type == CLAP_EVENT_PARAM_VALUE)
                                   {
                                       // A CLAP event starts with its header, so once the type is
                                       // known the header's address can be read as the whole
                                       // event.
                                       const auto* value =
                                           reinterpret_cast<const clap_event_param_value_t*> (header);
                                       sink.push_back ({ header->type, value->param_id, value->value });
                                   }
                                   else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                                            header->type == CLAP_EVENT_PARAM_GESTURE_END)
                                   {
                                       const auto* gesture =
                                           reinterpret_cast<const clap_event_param_gesture_t*> (header);
                                       sink.push_back ({ header->type, gesture->param_id, 0.0 });
                                   }

                                   return true;
                               } };
};
} // namespace

// plugin is assigned in the last step, after init has succeeded. Each earlier return leaves its
// reason in error, and no half-made instance is ever exposed.
HostedClap::HostedClap()
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "YsmerKestrane test host";
    host.vendor = "Ysmer DSP, LLC";
    host.url = "https://ysmer-dsp.example";
    host.version = "1.0";
    host.get_extension = [] (const clap_host_t* h, const char* id) { return of (h).hostExtension (id); };
    host.request_restart = [] (const clap_host_t*) {};
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t*) {};

    const auto* entry = moduleEntry (error);

    if (entry == nullptr)
        return;

    const auto* factory =
        static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    // With exactly one plug-in in the factory, index 0 below is the one under test.
    if (factory == nullptr || factory->get_plugin_count (factory) != 1)
    {
        error = "the module offers no factory with one plug-in";
        return;
    }

    const auto* descriptor = factory->get_plugin_descriptor (factory, 0);
    // The plug-in may use this host address for its whole life, so the HostedClap must not move.
    // The callbacks are filled in above because create_plugin and init may already call them.
    const auto* made = factory->create_plugin (factory, &host, descriptor->id);

    if (made == nullptr)
    {
        error = "create_plugin refused";
        return;
    }

    if (!made->init (made))
    {
        // A plug-in that refused init still has to be destroyed, or it would leak.
        made->destroy (made);
        error = "init refused";
        return;
    }

    plugin = made;
}

// The plug-in must be inactive before it is destroyed, so deactivate comes first; it does nothing
// if the test has already called it.
HostedClap::~HostedClap()
{
    if (plugin == nullptr)
        return;

    deactivate();
    plugin->destroy (plugin);
}

// Activation belongs to the main thread and start_processing to the audio thread. If only the
// second fails, the result is false but active stays true, so deactivate still undoes the
// activation.
bool HostedClap::activate (double sampleRateHz, uint32_t maxFrames)
{
    // The smallest block is given as 1 frame, so any length from 1 to maxFrames is within the
    // agreed range.
    if (!plugin->activate (plugin, sampleRateHz, 1, maxFrames))
        return false;

    active = true;
    audio.run ([this] { processing = plugin->start_processing (plugin); });
    return processing;
}

// Undoes activate in reverse order, and a second call returns at once. stop_processing is called
// only if processing had started, again on the audio thread.
void HostedClap::deactivate()
{
    if (!active)
        return;

    if (processing)
        audio.run ([this] { plugin->stop_processing (plugin); });

    processing = false;
    plugin->deactivate (plugin);
    active = false;
}

// Runs one block on the audio thread and waits for it. Event times count from the start of this
// block.
clap_process_status HostedClap::process (const std::vector<const float*>& inputs,
                                         const std::vector<float*>& outputChannels, uint32_t numFrames,
                                         const std::vector<ParamEvent>& events)
{
    clap_process_status status = CLAP_PROCESS_ERROR;
    audio.run ([&] { status = processHere (inputs, outputChannels, numFrames, events); });
    return status;
}

// Keeps the audio thread busy until stopAudio, so a test can use the main thread while sound runs.
// Until then a process, a flush or a deactivate would wait without end, because this job never
// gives up the audio thread.
void HostedClap::startAudio (uint32_t blockSize)
{
    audioRunning = true;
    audioFinite = true;
    audio.start (
        [this, blockSize]
        {
            std::vector<float> left (blockSize), right (blockSize), outLeft (blockSize), outRight (blockSize);

            for (uint32_t block = 0; audioRunning; ++block)
            {
                // The phase follows the running sample number, so the sine goes on smoothly
                // between blocks: with 64 samples a block, block 1 ends at 127 and block 2 starts
                // at 128.
                for (uint32_t i = 0; i < blockSize; ++i)
                    left[i] = right[i] = (float) std::sin (0.13 * (block * blockSize + i)) * 0.5f;

                // The value swings slowly between 0.1 and 0.9 and is sent as one event at the
                // middle sample of each block.
                const double shift = 0.5 + 0.4 * std::sin (block * 0.01);
                processHere ({ left.data(), right.data() }, { outLeft.data(), outRight.data() }, blockSize,
                             { { blockSize / 2, 49, shift } });

                // Once false, the flag stays false, so a single bad sample anywhere in the run
                // shows in stopAudio's result.
                for (uint32_t i = 0; i < blockSize; ++i)
                    audioFinite = audioFinite && std::isfinite (outLeft[i]) && std::isfinite (outRight[i]);
            }
        });
}

// The loop sees the flag after its current block. audioFinite is read only after wait, when no
// further block can change it.
bool HostedClap::stopAudio()
{
    audioRunning = false;
    audio.wait();
    return audioFinite;
}

// Audio thread.
clap_process_status HostedClap::processHere (const std::vector<const float*>& inputs,
                                             const std::vector<float*>& outputChannels, uint32_t numFrames,
                                             const std::vector<ParamEvent>& events)
{
    // The event lists live on this stack frame, which is enough because process uses them only
    // during the call.
    InputEvents in (events);
    std::vector<OutputEvent> sent;
    OutputList out{ sent };

    clap_audio_buffer_t input{};
    // CLAP has one buffer type for inputs and outputs, so the const has to be cast away for the
    // input side.
    input.data32 = const_cast<float**> (inputs.data());
    input.channel_count = (uint32_t) inputs.size();
    clap_audio_buffer_t output{};
    // data32 asks for an array of pointers that is not const. The copy supplies it; the sample
    // buffers themselves are still the caller's.
    std::vector<float*> outs (outputChannels);
    output.data32 = outs.data();
    output.channel_count = (uint32_t) outs.size();

    clap_event_transport_t transport{};
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    // Only the tempo is announced as valid. The transport is not flagged as playing, and the
    // remaining fields stay zero.
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO;
    transport.tempo = 120.0;

    clap_process_t block{};
    // -1 tells the plug-in that this host offers no steady sample clock.
    block.steady_time = -1;
    block.frames_count = numFrames;
    block.transport = &transport;
    block.audio_inputs = &input;
    block.audio_outputs = &output;
    block.audio_inputs_count = 1;
    block.audio_outputs_count = 1;
    block.in_events = &in.list;
    block.out_events = &out.list;

    const auto status = plugin->process (plugin, &block);
    // The lock is taken after process has returned, so the plug-in never runs under it and
    // takeOutputEvents need not wait for a whole block.
    std::lock_guard<std::mutex> guard (outputLock);
    outputs.insert (outputs.end(), sent.begin(), sent.end());
    return status;
}

// CLAP ties flush to the audio thread while the plug-in is active and to the main thread
// otherwise, so active decides where it runs. In both cases the flush is complete on return.
void HostedClap::flush (const std::vector<ParamEvent>& events)
{
    InputEvents in (events);
    std::vector<OutputEvent> sent;
    OutputList out{ sent };
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);

    if (active)
        audio.run ([&] { params->flush (plugin, &in.list, &out.list); });
    else
        params->flush (plugin, &in.list, &out.list);

    std::lock_guard<std::mutex> guard (outputLock);
    outputs.insert (outputs.end(), sent.begin(), sent.end());
}

// Gives an empty vector if there is no state extension or the save fails; bytes written before a
// failure are thrown away.
std::vector<uint8_t> HostedClap::saveState()
{
    std::vector<uint8_t> bytes;
    clap_ostream_t stream{ &bytes,
                           [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
                           {
                               auto& into = *static_cast<std::vector<uint8_t>*> (s->ctx);
                               const auto* from = static_cast<const uint8_t*> (data);
                               // A host may take less than it is offered.
                               const auto taken = std::min<uint64_t> (size, 5);
                               into.insert (into.end(), from, from + taken);
                               return (int64_t) taken;
                           } };
    const auto* state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);

    if (state == nullptr || !state->save (plugin, &stream))
        return {};

    return bytes;
}

// Hands the bytes over in pieces of at most chunkBytes. This must be at least 1, since a read of 0
// bytes means the end of the stream.
bool HostedClap::loadState (const std::vector<uint8_t>& bytes, size_t chunkBytes)
{
    struct Reader
    {
        const std::vector<uint8_t>& bytes;
        size_t chunk, position = 0;
    } reader{ bytes, chunkBytes };

    clap_istream_t stream{
        &reader,
        [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
        {
            auto& r = *static_cast<Reader*> (s->ctx);
            // The smallest of the request, the chunk and the rest wins: 100 bytes in chunks of 7
            // give 14 reads of 7 and one of 2. After that the rest is 0, which signals the end.
            const auto n = std::min<uint64_t> ({ size, (uint64_t) r.chunk, r.bytes.size() - r.position });
            std::memcpy (data, r.bytes.data() + r.position, (size_t) n);
            r.position += (size_t) n;
            return (int64_t) n;
        }
    };
    const auto* state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    return state != nullptr && state->load (plugin, &stream);
}

// One turn of the main loop, without waiting: ready descriptors, then timers that are due, then
// the platform's own events. A test calls it again and again on the main thread.
void HostedClap::runMainLoopOnce()
{
    const auto* fdSupport = extension<clap_plugin_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT);
    // The numbers are copied because on_fd may register or remove descriptors, which would upset a
    // loop over the map itself. The count below skips those removed by an earlier call in the same
    // turn.
    std::vector<int> watched;

    for (const auto& [fd, flags] : fds)
        watched.push_back (fd);

    for (const int fd : readableFds (watched))
        if (fdSupport != nullptr && fds.count (fd) != 0)
            fdSupport->on_fd (plugin, fd, CLAP_POSIX_FD_READ);

    const auto* timerSupport = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
    const auto now = std::chrono::steady_clock::now();
    // Due timers are gathered first for the same reason: on_timer may add or remove timers, and
    // one removed meanwhile must not be called.
    std::vector<clap_id> due;

    for (auto& [id, timer] : timers)
        if (timer.due <= now)
        {
            // The next time counts from now and not from the missed one, so a late turn gives one
            // call and no burst: a 10 ms timer found 35 ms late fires once and is due again in 10
            // ms.
            timer.due = now + std::chrono::milliseconds (timer.periodMs);
            due.push_back (id);
        }

    for (const auto id : due)
        if (timerSupport != nullptr && timers.count (id) != 0)
            timerSupport->on_timer (plugin, id);

    dispatchPlatformEvents();
}

// The exchange leaves the list empty, so each event is handed out once and the next call returns
// only newer ones.
std::vector<OutputEvent> HostedClap::takeOutputEvents()
{
    std::lock_guard<std::mutex> guard (outputLock);
    return std::exchange (outputs, {});
}

// Returns a copy made under the lock and keeps the record, so it can be asked repeatedly.
std::vector<std::string> HostedClap::violations()
{
    std::lock_guard<std::mutex> guard (violationLock);
    return recorded;
}

void HostedClap::violation (const std::string& what)
{
    std::lock_guard<std::mutex> guard (violationLock);
    recorded.push_back (what);
}

// Each host function checks the thread the format allows it on before it does anything.
const void* HostedClap::hostExtension (const char* id)
{
    // The tables are static and shared by all instances, so their addresses stay valid for a
    // plug-in that keeps them. Each callback finds its own instance through the host pointer it
    // receives.
    static const clap_host_thread_check_t threadCheck{
        [] (const clap_host_t* h) { return of (h).onMain(); },
        [] (const clap_host_t* h) { return of (h).onAudio(); },
    };

    static const clap_host_params_t params{
        [] (const clap_host_t* h, clap_param_rescan_flags)
        {
            if (!of (h).onMain())
                of (h).violation ("params.rescan off the main thread");

            // The rescan is counted even when it came from the wrong thread.
            ++of (h).numRescans;
        },
        [] (const clap_host_t* h, clap_id, clap_param_clear_flags)
        {
            if (!of (h).onMain())
                of (h).violation ("params.clear off the main thread");
        },
        [] (const clap_host_t* h)
        {
            // This request is barred from the audio thread only; other threads besides the main
            // one may make it.
            if (of (h).onAudio())
                of (h).violation ("params.request_flush on the audio thread");

            of (h).flushWanted = true;
        },
    };

    static const clap_host_state_t state{ [] (const clap_host_t* h)
                                          {
                                              if (!of (h).onMain())
                                                  of (h).violation ("state.mark_dirty off the main thread");
                                          } };

    static const clap_host_latency_t latency{ [] (const clap_host_t* h)
                                              {
                                                  if (!of (h).onMain())
                                                      of (h).violation (
                                                          "latency.changed off the main thread");
                                              } };

    static const clap_host_tail_t tail{ [] (const clap_host_t* h)
                                        {
                                            // The rule is the other way round here: a change of
                                            // tail belongs to the audio thread.
                                            if (!of (h).onAudio())
                                                of (h).violation ("tail.changed off the audio thread");
                                        } };

    static const clap_host_timer_support_t timerSupport{
        [] (const clap_host_t* h, uint32_t periodMs, clap_id* timer)
        {
            auto& self = of (h);

            if (!self.onMain())
            {
                self.violation ("timer-support.register_timer off the main thread");
                return false;
            }

            *timer = self.nextTimer++;
            // A period of 0 is raised to 1 ms. The timer is due at once, so its first call comes
            // in the next turn of the main loop.
            self.timers[*timer] = { std::max<uint32_t> (periodMs, 1), std::chrono::steady_clock::now() };
            return true;
        },
        [] (const clap_host_t* h, clap_id timer)
        {
            auto& self = of (h);

            if (!self.onMain())
            {
                self.violation ("timer-support.unregister_timer off the main thread");
                return false;
            }

            // erase returns how many entries it removed, so an unknown id gives false.
            return self.timers.erase (timer) == 1;
        },
    };

    static const clap_host_posix_fd_support_t fdSupport{
        [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
        {
            auto& self = of (h);

            if (!self.onMain())
            {
                self.violation ("posix-fd-support.register_fd off the main thread");
                return false;
            }

            // A second registration is noted as a violation, yet it still replaces the flags and
            // succeeds.
            if (self.fds.count (fd) != 0)
                self.violation ("posix-fd-support.register_fd of a descriptor already registered");

            self.fds[fd] = flags;
            return true;
        },
        [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
        {
            auto& self = of (h);

            if (!self.onMain())
                self.violation ("posix-fd-support.modify_fd off the main thread");

            // Only a registered descriptor can be changed; for another one the answer is false and
            // no entry is made.
            if (self.fds.count (fd) == 0)
                return false;

            self.fds[fd] = flags;
            return true;
        },
        [] (const clap_host_t* h, int fd)
        {
            auto& self = of (h);

            if (!self.onMain())
                self.violation ("posix-fd-support.unregister_fd off the main thread");

            return self.fds.erase (fd) == 1;
        },
    };

    // Changed resize hints are ignored, and requests to show or hide the window are refused.
    static const clap_host_gui_t gui{
        [] (const clap_host_t*) {},
        [] (const clap_host_t* h, uint32_t width, uint32_t height)
        {
            auto& self = of (h);

            if (!self.onMain())
                self.violation ("gui.request_resize off the main thread (this host answers there only)");

            // The size is only recorded for the test to read; true tells the plug-in that the
            // request was accepted.
            self.resizeRequests.emplace_back (width, height);
            return true;
        },
        [] (const clap_host_t*) { return false; },
        [] (const clap_host_t*) { return false; },
        [] (const clap_host_t* h, bool)
        {
            if (!of (h).onMain())
                of (h).violation ("gui.closed off the main thread");
        },
    };

    // The text is compared, not the address, because the plug-in's module has its own copies of
    // the id strings.
    const auto is = [id] (const char* known) { return std::strcmp (id, known) == 0; };

    if (is (CLAP_EXT_THREAD_CHECK))
        return &threadCheck;
    if (is (CLAP_EXT_PARAMS))
        return &params;
    if (is (CLAP_EXT_STATE))
        return &state;
    if (is (CLAP_EXT_LATENCY))
        return &latency;
    if (is (CLAP_EXT_TAIL))
        return &tail;
    if (is (CLAP_EXT_TIMER_SUPPORT))
        return &timerSupport;
    if (is (CLAP_EXT_POSIX_FD_SUPPORT))
        return &fdSupport;
    if (is (CLAP_EXT_GUI))
        return &gui;

    // Null tells the plug-in that this host does not offer the extension.
    return nullptr;
}
} // namespace ysmer::clap_test
