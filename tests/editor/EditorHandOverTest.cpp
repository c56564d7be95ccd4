// Host automation on the audio thread reaches an open editor without the audio thread
// taking a lock, allocating or calling into the system.
#include "EditorTestSupport.h"

#include <thread>

#include "AllocationCounter.h"
#include "LockCounter.h"

using namespace ysmer::test;

namespace
{
TEST (ChangeHandOver, AutomationOffTheMessageThreadTakesNoLockAndAllocatesNothing)
{
    OpenEditor open;
    long locks = -1, allocations = -1;

    // A host applying automation before each block: every parameter, many values.
    std::thread audio (
        [&]
        {
            auto automate = [&]
            {
                for (int step = 1; step <= 64; ++step)
                    for (int index = 0; index < 8; ++index)
                        open.processor.setParameter (index, (float) ((step * 7 + index * 3) % 64) / 64.0f);
            };

            locks = locksDuring (automate);
            allocations = allocationsDuring (automate);
            open.processor.setParameter (1, 0.8125f);
        });
    audio.join();

    EXPECT_EQ (allocations, 0);

    if (lockCountingAvailable())
    {
        EXPECT_EQ (locks, 0);

        // The counter does see the locks a message post takes.
        EXPECT_GT (locksDuring ([&] { open.processor.setParameter (1, 0.25f); }), 0);
    }
    open.processor.setParameter (1, 0.8125f);

    // The editor follows within a frame or two of the message loop.
    auto& shift = open.get<YsmerSlider> (shiftSlider);
    shift.setValue (0.0, juce::dontSendNotification);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return shift.getValue() == 0.8125; }));
    EXPECT_EQ (open.get<juce::Label> (shiftEditor).getText(), open.processor.getParameterText (1));
    EXPECT_TRUE (open.host.events.empty() || open.host.count (HostEvent::begin) == 0);
}

TEST (ChangeHandOver, AClosedEditorLeavesNothingRunning)
{
    YsmerKestrane processor;
    {
        OpenEditor first;
        (void) first;
    }

    struct Counter : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    } counter;

    // Without an open editor, a change from another thread stays a flag until one opens.
    processor.addChangeListener (&counter);
    std::thread ([&] { processor.setParameter (0, 0.3f); }).join();
    pumpMessagesFor (100);
    EXPECT_EQ (counter.count, 0);

    auto* editor = processor.createEditorIfNeeded();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counter.count == 1; }));
    processor.editorBeingDeleted (editor);
    delete editor;
    processor.removeChangeListener (&counter);
}
} // namespace
