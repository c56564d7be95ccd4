#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "YsmerKestrane2016.h"
#include "YsmerKestraneEditor2016.h"

namespace juce
{
// The framework's own message pump (declared in its sources, not its headers).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace ysmer::test
{
// The editor's children in the order it creates them.
enum Child
{
    mixLabel,
    mixSlider,
    mixEditor,
    delayLabel,
    delaySlider,
    delayEditor,
    syncLabel,
    syncComboBox,
    feedbackLabel,
    feedbackSlider,
    feedbackEditor,
    shiftLabel,
    shiftSlider,
    shiftEditor,
    lowCutLabel,
    lowCutSlider,
    lowCutEditor,
    highCutLabel,
    highCutSlider,
    highCutEditor,
    outputModeLabel,
    outputModeButton,
    resizeCorner,
    numChildren
};

template <typename ComponentType>
ComponentType& child (juce::Component& editor, Child which)
{
    auto* component = dynamic_cast<ComponentType*> (editor.getChildComponent ((int) which));
    EXPECT_NE (component, nullptr) << "child " << (int) which;
    return *component;
}

// What a knob shows for a value: the framework snaps it to the knob's interval.
inline double onKnobsGrid (const juce::Slider& knob, double value)
{
    const double interval = knob.getInterval();
    return interval > 0.0 ? interval * std::floor (value / interval + 0.5) : value;
}

// Runs the message loop as a host's would, until the condition holds or the time is up.
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

inline void pumpMessagesFor (int durationMs)
{
    pumpMessagesUntil ([] { return false; }, durationMs);
}

// What a host hears from the processor: values and gesture edges, in order.
struct HostEvent
{
    enum Kind
    {
        begin,
        value,
        end
    } kind;
    int index;
    float normalisedValue;

    bool operator== (const HostEvent& other) const
    {
        return kind == other.kind && index == other.index &&
               (kind != value || normalisedValue == other.normalisedValue);
    }
};

inline std::ostream& operator<< (std::ostream& out, const HostEvent& e)
{
    const char* kinds[] = { "begin", "value", "end" };
    return out << kinds[e.kind] << "(" << e.index << (e.kind == HostEvent::value ? ", " : "")
               << (e.kind == HostEvent::value ? std::to_string (e.normalisedValue) : "") << ")";
}

struct HostRecorder : juce::AudioProcessorListener
{
    std::vector<HostEvent> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        events.push_back ({ HostEvent::value, index, newValue });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ HostEvent::begin, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ HostEvent::end, index, 0.0f });
    }

    int count (HostEvent::Kind kind) const
    {
        return (int) std::count_if (events.begin(), events.end(),
                                    [kind] (auto& e) { return e.kind == kind; });
    }
};

// A processor with its editor open, as a host has it: the editor comes from
// createEditorIfNeeded and is deleted the way a host deletes it. Host events are
// recorded only after the editor is built.
struct OpenEditor
{
    explicit OpenEditor (const std::function<void (YsmerKestrane&)>& beforeOpening = {})
    {
        if (beforeOpening)
            beforeOpening (processor);

        editor = dynamic_cast<YsmerKestraneEditorComponent*> (processor.createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
        processor.addListener (&host);
    }

    ~OpenEditor()
    {
        processor.removeListener (&host);
        processor.editorBeingDeleted (editor);
        delete editor;
    }

    template <typename ComponentType>
    ComponentType& get (Child which)
    {
        return child<ComponentType> (*editor, which);
    }

    // Delivers the processor's pending change broadcast now, as the message loop would.
    void refresh() { processor.dispatchPendingMessages(); }

    YsmerKestrane processor;
    HostRecorder host;
    YsmerKestraneEditorComponent* editor = nullptr;
};

// An open editor in a window of its own on the (virtual) display, as a host shows it.
struct EditorOnScreen : OpenEditor
{
    EditorOnScreen()
    {
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        pumpMessagesFor (100);
    }

    ~EditorOnScreen() { editor->removeFromDesktop(); }

    // Moves the pointer over a point of the editor and hands the window the move, as the
    // display's event would, then lets the window repaint.
    bool hover (juce::Point<int> local, const juce::String& expectedHint)
    {
        static juce::int64 time = juce::Time::currentTimeMillis();
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (
            editor->localPointToGlobal (local).toFloat());
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local.toFloat(),
                                             {}, juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time += 10);
        return pumpMessagesUntil ([&] { return editor->getHintText() == expectedHint; });
    }
};

// A press, a vertical drag and a release on a component, through its own mouse handlers.
inline void dragVertically (juce::Component& target, float pixelsUp, int steps = 5)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto start = target.getLocalBounds().getCentre().toFloat();
    const auto downTime = juce::Time::getCurrentTime();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    const auto event = [&] (juce::Point<float> position, bool dragged)
    {
        return juce::MouseEvent (source, position, left, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                 juce::Time::getCurrentTime(), start, downTime, 1, dragged);
    };

    target.mouseDown (event (start, false));

    for (int i = 1; i <= steps; ++i)
        target.mouseDrag (event (start.translated (0.0f, -pixelsUp * (float) i / (float) steps), true));

    target.mouseUp (event (start.translated (0.0f, -pixelsUp), true));
}
} // namespace ysmer::test
