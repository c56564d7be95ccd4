#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "YsmerKestraneWindowEvents.h"
#include "YsmerSlider2013.h"

#include <array>
#include <optional>

class YsmerKestrane;

// The plug-in's window: six knobs, the sync list, the output-mode button, captions,
// value boxes and a hint line, laid out on a 530 x 260 design scaled as a whole.
// User actions reach the processor as host gestures; processor changes come back
// through its change broadcast and are shown without sending anything back.
class YsmerKestraneEditorComponent : public juce::AudioProcessorEditor,
                                     public juce::ChangeListener,
                                     public juce::Slider::Listener,
                                     public juce::ComboBox::Listener,
                                     public juce::Button::Listener,
                                     public juce::Label::Listener
{
public:
    explicit YsmerKestraneEditorComponent (YsmerKestrane* ownerFilter);
    ~YsmerKestraneEditorComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component& control) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;

    void setBoundsControls();
    void updateParametersFromFilter();

    void setScaleFactor (float newScale) override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // The design every rectangle and font size is given in, and the window's limits.
    static constexpr int baseWidth = 530;
    static constexpr int baseHeight = 260;
    static constexpr int minWidth = 353;
    static constexpr int minHeight = 173;
    static constexpr int maxWidth = 6095;
    static constexpr int maxHeight = 2990;

    float getLayoutScale() const noexcept { return layoutScale; }
    const juce::String& getHintText() const noexcept { return hintText; }

private:
    YsmerKestrane& getProcessor() const noexcept;

    // What the host records as automation: a value between the begin and end of a gesture.
    void beginGesture (int index);
    void sendValue (int index, float normalisedValue);
    void endGesture (int index);

    // A size taken from the processor (a saved state may hold anything) brought
    // inside the window's limits and aspect.
    juce::Rectangle<int> constrainedProcessorSize();
    void applyProcessorSize (bool layOutAlways);

    static float scaleForWidth (int width) noexcept;

    // A knob, its parameter and the value box beneath it.
    struct KnobRow
    {
        int index;
        YsmerSlider* knob;
        juce::Label* valueBox;
    };

    // The row of the knob a slider callback is about, by the knob's name; none for a slider
    // that is not one of ours.
    const KnobRow* rowOfKnob (const juce::Slider& slider) const;

    YsmerSlider mixSlider{ "Mix" }, shiftSlider{ "Shift" }, delaySlider{ "Delay" },
        feedbackSlider{ "Feedback" }, lowCutSlider{ "LowCut" }, highCutSlider{ "HighCut" };

    juce::Label mixLabel{ "hint", "Mix" }, shiftLabel{ "hint", "Shift" }, delayLabel{ "hint", "Delay" },
        feedbackLabel{ "hint", "Feedback" }, lowCutLabel{ "hint", "Low Cut" },
        highCutLabel{ "hint", "High Cut" }, syncLabel{ "hint", "Delay Sync:" },
        outputModeLabel{ "hint", "Output Mode:" };

    juce::Label mixEditor{ "Mix Editor", "50%" }, shiftEditor{ "hint", "0.00 Hz" },
        delayEditor{ "Delay Editor", "1 ms" }, feedbackEditor{ "Feedback Editor", "50%" },
        lowCutEditor{ "Low Cut Editor", "1 ms" }, highCutEditor{ "High Cut Editor", "1 ms" };

    juce::ComboBox syncComboBox{ "SyncComboBox" };
    juce::TextButton outputModeButton{ "stereo" };

    // The six knobs with their boxes, the shift value box first (it carries the captions' name).
    const std::array<KnobRow, 6> knobRows{ { { 1, &shiftSlider, &shiftEditor },
                                             { 0, &mixSlider, &mixEditor },
                                             { 2, &delaySlider, &delayEditor },
                                             { 4, &feedbackSlider, &feedbackEditor },
                                             { 5, &lowCutSlider, &lowCutEditor },
                                             { 6, &highCutSlider, &highCutEditor } } };

    // Input the window system has handed over but the framework has not yet seen reaches it
    // while the editor is open, in this window and in the application's menus and dialogs.
    ysmer::WindowEventsWatch windowEvents;

    juce::ComponentBoundsConstrainer resizeLimits;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;

    // The controls the hint line explains, in the order they are looked for under the
    // pointer; the resize corner has a fixed text instead of a tooltip.
    struct HoverRow
    {
        const juce::Component* control;
        juce::SettableTooltipClient* tooltip;
        int index;
    };

    std::array<HoverRow, 9> hoverRows{};

    // The size the window had when the host last changed its display scale, until the
    // message loop runs again: the bounds a host hands back right after a scale change are
    // its scaled size divided by the scale, rounded outward, and no size the user chose.
    std::optional<juce::Point<int>> sizeAtScaleChange;

    // The hint line's part of paint.
    void paintHint (juce::Graphics&);
    juce::Rectangle<int> hintArea() const;
    juce::Rectangle<int> hintAreaWithLetters (const juce::Font&);
    const HoverRow* hoverRowUnderPointer() const;
    void followPointer();

    int stereoState = 0;
    int hoverIndex = 0;
    int lastHoverIndex = 0;
    bool hintChanged = false;
    juce::String hintText;

    // The hint line and the pixels its letters reach beyond it: where the hint last painted
    // (what its next change has to paint over), and the letters' area of a text at a scale,
    // kept until either changes.
    juce::Rectangle<int> paintedHintArea;
    struct HintLetters
    {
        juce::String text;
        float scale = 0.0f;
        juce::Rectangle<int> area;
    } hintLetters;
    juce::String versionText;
    juce::String buildSuffix;
    float layoutScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YsmerKestraneEditorComponent)
};
