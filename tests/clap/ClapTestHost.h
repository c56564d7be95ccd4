#pragma once

// A small CLAP host of our own, on the CLAP headers alone: it loads the built module, makes
// instances and drives them as a host vendor's test host would. Every call it makes to the
// plug-in comes from the thread the format assigns it: main-thread calls from the thread that
// made the instance, audio-thread calls from a thread of the host's own. Every call the plug-in
// makes to the host is checked against the thread the format allows for it, and a wrong one is
// recorded (violations()).

#include <clap/clap.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ysmer::clap_test
{
// The module under test: the build's, unless YSMER_TEST_CLAP names another. Loaded once and
// initialised once for the whole test program, as hosts do.
const clap_plugin_entry_t* moduleEntry (std::string& error);
std::string modulePath();

// Per platform (ClapModuleLinux.cpp, ClapModuleWindows.cpp).
void* openModule (const std::string& path, std::string& error);
void* moduleSymbol (void* module, const char* name);
// The descriptors among `fds` that are ready to read, without waiting; nothing on Windows.
std::vector<int> readableFds (const std::vector<int>& fds);
// The platform's own window events for this thread (the Win32 message pump on Windows).
void dispatchPlatformEvents();

// One thread that runs what it is given, one job at a time, while the caller waits.
class AudioThread
{
public:
    AudioThread();
    ~AudioThread();
    void run (const std::function<void()>& job);
    // Starts a job that runs until it returns, without waiting; wait() waits for its end.
    void start (std::function<void()> job);
    void wait();
    std::thread::id id() const { return threadId; }

private:
    std::mutex lock;
    std::condition_variable wake;
    const std::function<void()>* pending = nullptr;
    std::function<void()> background;
    bool quit = false;
    std::thread::id threadId;
    std::thread thread;
};

struct ParamEvent
{
    uint32_t time;
    clap_id id;
    double value;
};

// What the plug-in sent the host: values and gestures.
struct OutputEvent
{
    uint16_t type;
    clap_id id;
    double value;
};

class HostedClap
{
public:
    // The instance on the module's one plug-in, initialised (not active).
    HostedClap();
    ~HostedClap();

    bool valid() const { return plugin != nullptr; }
    const clap_plugin_t* plugin = nullptr;
    std::string error;

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    // Main thread, then start_processing on the audio thread.
    bool activate (double sampleRateHz, uint32_t maxFrames);
    void deactivate();
    bool isActive() const { return active; }

    // One block on the audio thread; inputs and outputs are channel arrays of numFrames.
    clap_process_status process (const std::vector<const float*>& inputs,
                                 const std::vector<float*>& outputChannels, uint32_t numFrames,
                                 const std::vector<ParamEvent>& events = {});

    // Blocks of blockSize run on the audio thread one after another, each with a value event
    // for the shift, until stopAudio(); the main thread is free meanwhile. The outputs are kept
    // finite-checked: stopAudio() says whether every sample was a number.
    void startAudio (uint32_t blockSize);
    bool stopAudio();

    // The parameter flush on the main thread (only while not active).
    void flush (const std::vector<ParamEvent>& events);

    std::vector<uint8_t> saveState();
    bool loadState (const std::vector<uint8_t>& bytes, size_t chunkBytes = 7);

    // Runs on the audio thread, for tests of the plug-in's own thread checks.
    void onAudioThread (const std::function<void()>& job) { audio.run (job); }

    // The host's main loop, once: ready descriptors and due timers to the plug-in, the
    // platform's window events. Main thread.
    void runMainLoopOnce();

    std::vector<OutputEvent> takeOutputEvents();
    std::vector<std::string> violations();
    bool flushRequested() { return flushWanted.exchange (false); }
    int rescans() const { return numRescans.load(); }

    // The editor's size requests the plug-in made.
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    size_t numTimers() const { return timers.size(); }
    size_t numFds() const { return fds.size(); }

private:
    clap_process_status processHere (const std::vector<const float*>& inputs,
                                     const std::vector<float*>& outputChannels, uint32_t numFrames,
                                     const std::vector<ParamEvent>& events);
    void violation (const std::string& what);
    bool onMain() const { return std::this_thread::get_id() == mainThread; }
    bool onAudio() const { return std::this_thread::get_id() == audio.id(); }
    static HostedClap& of (const clap_host_t* host) { return *static_cast<HostedClap*> (host->host_data); }
    const void* hostExtension (const char* id);

    clap_host_t host{};
    std::thread::id mainThread = std::this_thread::get_id();
    AudioThread audio;
    bool active = false;
    bool processing = false;
    std::atomic<bool> audioRunning{ false };
    bool audioFinite = true;

    std::mutex outputLock;
    std::vector<OutputEvent> outputs;
    std::mutex violationLock;
    std::vector<std::string> recorded;
    std::atomic<bool> flushWanted{ false };
    std::atomic<int> numRescans{ 0 };

    struct Timer
    {
        uint32_t periodMs;
        std::chrono::steady_clock::time_point due;
    };
    std::map<clap_id, Timer> timers;
    clap_id nextTimer = 1;
    std::map<int, clap_posix_fd_flags_t> fds;
};
} // namespace ysmer::clap_test
