// The LV2 module through the framework's own LV2 host in this process, used as a host built on
// it uses it: buses as the host enables them from the description, the rates and block sizes
// hosts run at, the state carried into a new instance, the editor opened and closed and
// parameters changed from another thread while audio runs, and the stepped parameters' items.
#include "Lv2TestHost.h"
#include "YPlug_Kestrane.h"

// The editor test reaches the framework's X connection and its event loop's callbacks, which
// its X headers and this internal one declare.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// The framework's LV2 host loads the user's folder (~/.lv2) before any other, and a copy of the
// plug-in installed there would stand in for this build's: it starts with an empty home.
struct ScopedEmptyHome
{
    ScopedEmptyHome()
    {
        const auto home =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ysmer-lv2-host-home");
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedEmptyHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }

    const juce::String previous = juce::SystemStats::getEnvironmentVariable ("HOME", {});
};

struct HostedLv2
{
    juce::LV2PluginFormat format = (ScopedEmptyHome(), juce::LV2PluginFormat()); // outlives the instance
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

std::unique_ptr<HostedLv2> loadLv2 (double rateHz, int blockSize)
{
    auto hosted = std::make_unique<HostedLv2>();
    // A host scans its folders first: here the one LV2_PATH names, which holds this build's bundle.
    hosted->format.searchPathsForPlugins (
        juce::FileSearchPath (juce::SystemStats::getEnvironmentVariable ("LV2_PATH", {})), true, false);
    juce::OwnedArray<juce::PluginDescription> types;
    hosted->format.findAllTypesForFile (types, ysmer::lv2test::pluginUri);

    if (types.isEmpty())
    {
        ADD_FAILURE() << "the framework's LV2 host does not find " << ysmer::lv2test::pluginUri;
        return hosted;
    }

    juce::String error;
    hosted->instance = hosted->format.createInstanceFromDescription (*types[0], rateHz, blockSize, error);
    EXPECT_NE (hosted->instance, nullptr) << error;
    return hosted;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (128) == name)
            return parameter;

    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

// Runs `numSamples` of a tone through the instance in blocks; the output's peak, or NaN if
// any output sample is not finite.
float runTone (juce::AudioPluginInstance& instance, double rateHz, int blockSize, int numSamples)
{
    const int numChannels =
        juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i,
                                  0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f *
                                                   (float) (start + i) / (float) rateHz));

        instance.processBlock (buffer, midi);

        for (int channel = 0; channel < instance.getTotalNumOutputChannels(); ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const float sample = buffer.getSample (channel, i);

                if (!std::isfinite (sample))
                    return std::nanf ("");

                peak = std::max (peak, std::abs (sample));
            }
    }

    return peak;
}
} // namespace

TEST (Lv2FrameworkHost, MainBusesComeUpEnabledAndRunAtEveryRateAndBlockSize)
{
    for (const double rateHz : { 44100.0, 48000.0, 96000.0 })
        for (const int blockSize : { 1, 64, 512, 1024 })
        {
            SCOPED_TRACE (juce::String (rateHz) + " Hz, block " + juce::String (blockSize));
            auto hosted = loadLv2 (rateHz, blockSize);
            ASSERT_NE (hosted->instance, nullptr);
            auto& instance = *hosted->instance;

            // The host takes the buses from the description, as it does for every plug-in.
            ASSERT_EQ (instance.getBusCount (true), 1);
            ASSERT_EQ (instance.getBusCount (false), 1);
            EXPECT_TRUE (instance.getBus (true, 0)->isEnabled());
            EXPECT_TRUE (instance.getBus (false, 0)->isEnabled());
            EXPECT_EQ (instance.getTotalNumInputChannels(), 2);
            EXPECT_EQ (instance.getTotalNumOutputChannels(), 2);

            instance.prepareToPlay (rateHz, blockSize);
            const float peak = runTone (instance, rateHz, blockSize, 4096);
            ASSERT_TRUE (std::isfinite (peak));
            EXPECT_GT (peak, 0.1f); // half dry at the defaults: the tone comes through
            instance.releaseResources();
        }
}

TEST (Lv2FrameworkHost, StateSavedIsRestoredIntoANewInstance)
{
    auto first = loadLv2 (48000.0, 512);
    ASSERT_NE (first->instance, nullptr);
    first->instance->prepareToPlay (48000.0, 512);

    const std::pair<const char*, float> settings[] = {
        { "wetDry", 0.25f }, { "shift", 0.75f }, { "sync", 5.0f / 23.0f }, { "stereo", 0.0f }
    };

    for (const auto& [name, value] : settings)
        parameterNamed (*first->instance, name)->setValueNotifyingHost (value);

    runTone (*first->instance, 48000.0, 512, 1024);
    juce::MemoryBlock saved;
    first->instance->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = loadLv2 (48000.0, 512);
    ASSERT_NE (second->instance, nullptr);
    second->instance->prepareToPlay (48000.0, 512);
    second->instance->setStateInformation (saved.getData(), (int) saved.getSize());
    runTone (*second->instance, 48000.0, 512, 1024);

    juce::MemoryBlock restored;
    second->instance->getStateInformation (restored);
    EXPECT_EQ (restored, saved);

    // And the restored settings are not those of a fresh instance.
    auto fresh = loadLv2 (48000.0, 512);
    ASSERT_NE (fresh->instance, nullptr);
    juce::MemoryBlock freshState;
    fresh->instance->getStateInformation (freshState);
    EXPECT_NE (freshState, saved);
}

namespace
{
// Runs the message loop until every message posted before this call has been delivered (the
// framework's message queue is first in, first out).
void deliverPostedMessages()
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });

    while (!delivered->load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

// Has the X server handle every request made so far and this process's windows every event it
// sent in answer. A round trip alone leaves the events it brought in the client library's
// queue, where the message loop (which waits for the connection to become readable) may leave
// them for a long while: they are handed to the windows here and then.
void catchUpWithTheXServer()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
}

// The deepest window of that size under `window`, or 0: the plug-in's editor, which the host's
// embedding windows of the same size contain.
::Window deepestWindowOfSize (::Display* display, ::Window window, int width, int height)
{
    auto& x = *juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    ::Window found = 0;

    if (x.xQueryTree (display, window, &root, &parent, &children, &numChildren) != 0)
    {
        for (unsigned int i = 0; i < numChildren && found == 0; ++i)
            found = deepestWindowOfSize (display, children[i], width, height);

        if (children != nullptr)
            x.xFree (children);
    }

    XWindowAttributes attributes{};

    if (found == 0 && x.xGetWindowAttributes (display, window, &attributes) != 0 && attributes.width == width &&
        attributes.height == height && attributes.map_state == IsViewable)
        found = window;

    return found;
}

// Runs the message loop until the plug-in's editor (530 x 260) is viewable on the display,
// which the X server says once the host has mapped the window it embeds. The window, or 0
// after 30 s (a hang).
::Window waitForPluginWindow()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;

    for (;;)
    {
        ::Window found = 0;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            found = deepestWindowOfSize (display, DefaultRootWindow (display), 530, 260);
        }

        if (found != 0 || juce::Time::getMillisecondCounter() >= deadline)
            return found;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

// Closes the framework's LV2 host's editor and deletes it the way a careful host must. The
// host's window-embedding component answers each resize of the window it embeds with a message
// that calls back into the component later, and nothing withdraws that message when the
// component is deleted; and an embedding event still unhandled when the embedded window is
// detached attaches it again. So: every event the X server has sent handled while the editor
// shows its view (hidden, the editor lets go of its view's components), every embedded window
// detached (no message can be posted after that), the messages already posted delivered, and
// only then the editor deleted.
void closeAndDeleteEditor (juce::DocumentWindow& window, std::unique_ptr<juce::AudioProcessorEditor> editor)
{
    std::vector<juce::XEmbedComponent*> embedding;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* e = dynamic_cast<juce::XEmbedComponent*> (&c))
            embedding.push_back (e);

        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*editor);
    EXPECT_FALSE (embedding.empty()) << "the host's editor embeds no window";

    catchUpWithTheXServer();
    for (auto* e : embedding)
        e->removeClient();

    window.clearContentComponent();
    catchUpWithTheXServer();
    deliverPostedMessages();
    editor.reset();
}

// The host's editor of the instance, shown in `window` as a host opens it.
std::unique_ptr<juce::AudioProcessorEditor> showEditor (juce::AudioPluginInstance& instance, juce::DocumentWindow& window)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

    if (editor != nullptr)
    {
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
    }

    return editor;
}
} // namespace

TEST (Lv2FrameworkHost, EditorOpensAndClosesAndParametersChangeFromAnotherThreadWhileProcessing)
{
    // The host's window embedding dereferences the X display unchecked: without one it says so.
    // Under the tests' display script (YSMER_TEST_DISPLAY) a display is always there, so one
    // that does not open is a fault; only a run without the script has nothing to show on.
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
    {
        const auto testDisplay = juce::SystemStats::getEnvironmentVariable ("YSMER_TEST_DISPLAY", {});
        ASSERT_TRUE (testDisplay.isEmpty()) << "the tests' X display " << testDisplay << " could not be opened";
        GTEST_SKIP()
            << "no X display could be opened (DISPLAY is unset or names no server): the editor needs one";
    }

    auto hosted = loadLv2 (48000.0, 256);
    ASSERT_NE (hosted->instance, nullptr);
    auto& instance = *hosted->instance;
    instance.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop{ false };
    std::atomic<bool> allFinite{ true };
    std::thread audio (
        [&]
        {
            while (!stop.load())
                if (!std::isfinite (runTone (instance, 48000.0, 256, 256)))
                    allFinite = false;
        });

    auto* shift = parameterNamed (instance, "shift");
    auto* feedback = parameterNamed (instance, "feedback");
    ASSERT_NE (shift, nullptr);
    ASSERT_NE (feedback, nullptr);

    std::thread automation (
        [&]
        {
            for (int i = 0; i <= 400; ++i)
            {
                shift->setValueNotifyingHost ((float) (i % 100) / 100.0f);
                feedback->setValueNotifyingHost ((float) (i % 50) / 100.0f);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    for (int round = 0; round < 3; ++round)
    {
        juce::DocumentWindow window ("YsmerKestrane LV2", juce::Colours::black, 0);
        auto editor = showEditor (instance, window);
        ASSERT_NE (editor, nullptr);
        EXPECT_NE (waitForPluginWindow(), 0u) << "no editor of 530 x 260";
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        closeAndDeleteEditor (window, std::move (editor));
    }

    automation.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    stop = true;
    audio.join();

    EXPECT_TRUE (allFinite.load());
    EXPECT_FLOAT_EQ (shift->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (feedback->getValue(), 0.0f);
}

TEST (Lv2FrameworkHost, SyncAndOutputModeAreListsOfTheirItems)
{
    auto hosted = loadLv2 (48000.0, 512);
    ASSERT_NE (hosted->instance, nullptr);
    auto& instance = *hosted->instance;

    for (const char* name : { "wetDry", "shift", "delay", "feedback", "lowCut", "highCut" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (parameterNamed (instance, name)->isDiscrete());
    }

    // Each parameter once: the host sees the control ports and nothing else of them.
    for (const auto& name : ysmer::lv2test::parameterNames())
    {
        int count = 0;
        for (auto* parameter : instance.getParameters())
            count += parameter->getName (128) == juce::String (name) ? 1 : 0;
        EXPECT_EQ (count, 1) << name;
    }

    auto* sync = parameterNamed (instance, "sync");
    ASSERT_NE (sync, nullptr);
    EXPECT_TRUE (sync->isDiscrete());
    ASSERT_EQ (sync->getNumSteps(), 23);

    const char* const notes[] = { "Free",  "1/64",  "1/32",  "1/16",  "1/8",  "1/4",  "2/4",  "4/4",
                                  "8/4",   "1/64.", "1/32.", "1/16.", "1/8.", "1/4.", "2/4.", "4/4.",
                                  "1/64T", "1/32T", "1/16T", "1/8T",  "1/4T", "2/4T", "4/4T" };

    for (int item = 0; item < 23; ++item)
    {
        SCOPED_TRACE ("sync item " + juce::String (item));
        const float value = (float) item / 22.0f;
        EXPECT_EQ (sync->getText (value, 64), notes[item]);
        EXPECT_FLOAT_EQ (sync->getValueForText (notes[item]), value);
    }

    auto* stereo = parameterNamed (instance, "stereo");
    ASSERT_NE (stereo, nullptr);
    EXPECT_TRUE (stereo->isDiscrete());
    ASSERT_EQ (stereo->getNumSteps(), 2);
    EXPECT_EQ (stereo->getText (0.0f, 64), "mono");
    EXPECT_EQ (stereo->getText (1.0f, 64), "stereo");
    EXPECT_EQ (stereo->getValueForText ("mono"), 0.0f);
    EXPECT_EQ (stereo->getValueForText ("stereo"), 1.0f);
}

namespace
{
// A double click at a point of `window`, as the X server would deliver it, without moving the
// display's one pointer (which other tests may be using).
void doubleClick (::Display* display, ::Window window, int x, int y)
{
    auto& symbols = *juce::X11Symbols::getInstance();
    const ::Time start = 100000;

    for (int event = 0; event < 4; ++event)
    {
        XEvent e{};
        e.xbutton.type = event % 2 == 0 ? ButtonPress : ButtonRelease;
        e.xbutton.display = display;
        e.xbutton.window = window;
        e.xbutton.root = DefaultRootWindow (display);
        e.xbutton.time = start + (::Time) event * 40;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.button = Button1;
        e.xbutton.state = event % 2 == 0 ? 0 : Button1Mask;
        e.xbutton.same_screen = True;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            symbols.xSendEvent (display, window, True, event % 2 == 0 ? ButtonPressMask : ButtonReleaseMask, &e);
            symbols.xSync (display, False);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}
} // namespace

TEST (Lv2FrameworkHost, TheEditorMovesTheControlPortsThroughTheHost)
{
    auto hosted = loadLv2 (48000.0, 256);
    ASSERT_NE (hosted->instance, nullptr);
    auto& instance = *hosted->instance;
    instance.prepareToPlay (48000.0, 256);

    // The host moves the mix off its default; the plug-in takes it at the next block.
    auto* mix = parameterNamed (instance, "wetDry");
    ASSERT_NE (mix, nullptr);
    mix->setValueNotifyingHost (0.2f);
    runTone (instance, 48000.0, 256, 256);

    juce::DocumentWindow window ("YsmerKestrane LV2", juce::Colours::black, 0);
    auto editor = showEditor (instance, window);
    ASSERT_NE (editor, nullptr);

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    const auto pluginWindow = waitForPluginWindow();
    ASSERT_NE (pluginWindow, 0u) << "no editor of 530 x 260";

    // A double click on the mix knob returns it to its default, 50 %: the host's own control
    // follows, through the port the editor wrote (which this host hands to its next block).
    doubleClick (display, pluginWindow, 50, 122);
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;

    while (std::abs (mix->getValue() - 0.5f) > 1e-6f && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        runTone (instance, 48000.0, 256, 256);
    }

    EXPECT_NEAR (mix->getValue(), 0.5f, 1e-6f);
    EXPECT_EQ (mix->getCurrentValueAsText(), "50");

    closeAndDeleteEditor (window, std::move (editor));
}
