// Instances made and released on a host thread of the host's own, as hosts do, while the editor
// of another instance is open on the host's UI thread; and the module's last instance released
// on such a thread after an editor was shown. The framework's message-thread rules hold on
// every path: its debug build reports a broken one as an assertion, which fails the test run.
#include "HostedEditorSupport.h"
#include "Vst3Module.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace ysmer;
using namespace ysmer::test;
using namespace Steinberg;

namespace
{
// One instance as a host makes one on its own thread: the component and the controller
// created and initialised, the component switched on and off, both terminated and released.
// Says what failed, or nothing.
juce::String makeAndReleaseInstance (IPluginFactory& factory)
{
    auto component = createObject<Vst::IComponent> (factory, 0);
    auto controller = createObject<Vst::IEditController> (factory, 1);

    if (component == nullptr || controller == nullptr)
        return "the factory made no component or no controller";

    if (component->initialize (nullptr) != kResultOk || controller->initialize (nullptr) != kResultOk)
        return "an instance did not initialise";

    // The main buses switched on first, as a host does before it starts processing.
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    component->setActive (true);
    component->setActive (false);
    controller->terminate();
    component->terminate();
    return {};
}

// The module's own record of changes of the process's default look (all, and those made off
// the message thread), which the framework's release build would let pass unseen.
struct DefaultLookChanges
{
    int all = -1, offMessageThread = -1;
};

DefaultLookChanges defaultLookChanges (Vst3Module& module)
{
    DefaultLookChanges changes;
    using Read = void (*) (int*, int*);

    if (auto read = (Read) module.library.getFunction ("ysmerKestraneDefaultLookChanges"))
        read (&changes.all, &changes.offMessageThread);

    return changes;
}

// Runs `work` on a thread of its own while this thread, the host's UI thread, keeps running
// the message loop (the open editor and the plug-in's messages need it); returns the
// failures `work` reported.
juce::StringArray runOnHostThread (const std::function<void (juce::StringArray&)>& work)
{
    std::atomic<bool> finished{ false };
    juce::StringArray failures;

    std::thread hostThread (
        [&]
        {
            work (failures);
            finished = true;
        });

    const bool inTime = editor::waitFor ([&] { return finished.load(); }, editorTimeoutMs);
    hostThread.join();

    if (!inTime)
        failures.add ("the host thread did not finish within the time limit");

    return failures;
}
} // namespace

TEST (HostedThreadedStart, InstancesMadeAndReleasedOnAHostThreadWhileAnEditorIsOpen)
{
    OpenedEditor opened;
    openEditor (opened);
    ASSERT_NE (opened.window, nullptr);

    const auto failures = runOnHostThread (
        [] (juce::StringArray& found)
        {
            Vst3Module module (bundleUnderTest());

            if (module.factory == nullptr)
            {
                found.add ("the module gave no factory");
                return;
            }

            // Several, and two alive at once, as a host loading a project does.
            for (int round = 0; round < 4; ++round)
            {
                const auto first = makeAndReleaseInstance (*module.factory);
                auto alive = createObject<Vst::IComponent> (*module.factory, 0);
                const auto second = makeAndReleaseInstance (*module.factory);

                for (const auto& failure : { first, second })
                    if (failure.isNotEmpty())
                        found.add (failure);

                if (alive == nullptr || alive->initialize (nullptr) != kResultOk)
                    found.add ("an instance did not initialise");
                else
                    alive->terminate();
            }

            // The open editor made the look the default, on the message thread; nothing here did.
            const auto changes = defaultLookChanges (module);

            if (changes.all < 1 || changes.offMessageThread != 0)
                found.add ("default look changes: " + juce::String (changes.all) +
                           ", off the message thread " + juce::String (changes.offMessageThread));
        });

    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");

    // The open editor goes on painting and following its processor.
    EXPECT_TRUE (opened.window->waitUntilSettled (editorTimeoutMs)) << opened.window->error();
}

TEST (HostedThreadedStart, LastInstanceReleasedOnAHostThreadAfterAnEditorWasShown)
{
    std::mutex step;
    std::condition_variable stepChanged;
    bool moduleHeld = false, editorGone = false;

    std::thread hostThread;
    {
        OpenedEditor opened;
        openEditor (opened);
        ASSERT_NE (opened.window, nullptr);

        // The host thread holds the module while the UI thread closes the editor and lets go
        // of its instance, so the module's last instance goes on the host thread.
        hostThread = std::thread (
            [&]
            {
                Vst3Module module (bundleUnderTest());
                {
                    std::unique_lock<std::mutex> lock (step);
                    moduleHeld = true;
                    stepChanged.notify_all();
                    stepChanged.wait (lock, [&] { return editorGone; });
                }

                if (module.factory != nullptr)
                {
                    EXPECT_EQ (makeAndReleaseInstance (*module.factory), juce::String());
                }

                // The last instance went here, and the shared look with it: that it stops being
                // the default is left to the framework, never done from this thread.
                const auto changes = defaultLookChanges (module);
                EXPECT_GE (changes.all, 1) << "the module does not count its default look changes";
                EXPECT_EQ (changes.offMessageThread, 0) << "the default look changed off the message thread";
            });

        std::unique_lock<std::mutex> lock (step);
        stepChanged.wait (lock, [&] { return moduleHeld; });
    }

    {
        const std::lock_guard<std::mutex> lock (step);
        editorGone = true;
        stepChanged.notify_all();
    }

    // The plug-in may still post to the message loop while it shuts down.
    editor::waitFor ([] { return false; }, 200);
    hostThread.join();
}
