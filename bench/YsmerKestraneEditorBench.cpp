// The editor's message-thread costs: the refresh after a parameter change (and how long it
// holds the callback lock, which the audio thread waits on), a full layout, a paint of the
// whole window with the software renderer, and the one-time loading of the typeface.
#include <benchmark/benchmark.h>

#include <pthread.h>

#include <atomic>
#include <chrono>

#include "EmbeddedTypeface.h"
#include "YsmerKestrane2016.h"
#include "YsmerKestraneEditor2016.h"
#include "YsmerKestraneLookAndFeel.h"

//==============================================================================
// Times how long one chosen mutex is held, by standing in for the C library's lock and
// unlock (bound by version, as those second names have no default version).
extern "C" int ysmerLibcLock (pthread_mutex_t*);
extern "C" int ysmerLibcUnlock (pthread_mutex_t*);
__asm__(".symver ysmerLibcLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver ysmerLibcUnlock, __pthread_mutex_unlock@GLIBC_2.2.5");

namespace
{
std::atomic<void*> watchedMutex{ nullptr };
std::chrono::steady_clock::time_point lockedAt;
double heldSeconds = 0.0;
long timesHeld = 0;
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    const int result = ysmerLibcLock (mutex);

    if (mutex == watchedMutex.load (std::memory_order_relaxed))
        lockedAt = std::chrono::steady_clock::now();

    return result;
}

extern "C" int pthread_mutex_unlock (pthread_mutex_t* mutex)
{
    if (mutex == watchedMutex.load (std::memory_order_relaxed))
    {
        heldSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - lockedAt).count();
        ++timesHeld;
    }

    return ysmerLibcUnlock (mutex);
}

namespace
{
struct Framework
{
    juce::ScopedJuceInitialiser_GUI initialiser;
};

struct OpenEditor
{
    explicit OpenEditor (int width = 530, int height = 260)
    {
        processor.uiWidth = width;
        processor.uiHeight = height;
        editor.reset (dynamic_cast<YsmerKestraneEditorComponent*> (processor.createEditorIfNeeded()));
    }

    ~OpenEditor() { processor.editorBeingDeleted (editor.get()); }

    Framework framework;
    YsmerKestrane processor;
    std::unique_ptr<YsmerKestraneEditorComponent> editor;
};

// New values each time, so every text is formatted afresh as after real automation.
void moveEveryParameter (YsmerKestrane& processor, int step)
{
    for (int index = 0; index < 8; ++index)
        processor.setParameter (index, (float) ((step * 7 + index * 13) % 100) / 100.0f);
}

void BM_EditorRefresh (benchmark::State& state)
{
    OpenEditor open;
    int step = 0;

    // The framework's lock wraps one mutex of the C library, at its start.
    watchedMutex = (void*) &open.processor.getCallbackLock();
    heldSeconds = 0.0;
    timesHeld = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        moveEveryParameter (open.processor, ++step);
        state.ResumeTiming();

        open.editor->updateParametersFromFilter();
    }

    watchedMutex = nullptr;
    state.counters["lock_held_ns"] = timesHeld > 0 ? 1e9 * heldSeconds / (double) timesHeld : 0.0;
}
BENCHMARK (BM_EditorRefresh)->Unit (benchmark::kMicrosecond);

// A corner drag between 530 x 260 and one step wider: every control moves and every label
// takes a new font each time.
void BM_EditorLayout (benchmark::State& state)
{
    OpenEditor open;
    bool wider = false;

    for (auto _ : state)
    {
        wider = !wider;
        open.editor->setSize (wider ? 532 : 530, wider ? 261 : 260);
    }
}
BENCHMARK (BM_EditorLayout)->Unit (benchmark::kMicrosecond);

// The whole window, controls included, as the host's repaint draws it.
void BM_EditorPaint (benchmark::State& state)
{
    const int scale = (int) state.range (0);
    OpenEditor open (530 * scale, 260 * scale);
    juce::Image image (juce::Image::ARGB, open.editor->getWidth(), open.editor->getHeight(), true,
                       juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        open.editor->paintEntireComponent (g, true);
    }

    state.SetLabel ((juce::String (open.editor->getWidth()) + " x " + juce::String (open.editor->getHeight()))
                        .toStdString());
}
BENCHMARK (BM_EditorPaint)->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond);

// What the first editor of a process pays for the typeface.
void BM_TypefaceLoad (benchmark::State& state)
{
    Framework framework;
    const auto embedded = ysmer::embeddedTypeface();

    for (auto _ : state)
    {
        juce::MemoryInputStream stream (embedded.data, embedded.numBytes, false);
        juce::Typeface::Ptr typeface (new juce::CustomTypeface (stream));
        benchmark::DoNotOptimize (typeface.get());
    }
}
BENCHMARK (BM_TypefaceLoad)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
