#include "YsmerKestraneEditor2016.h"
#include "YsmerKestrane2016.h"
#include "YsmerKestraneEditorDesign.h"
#include "YsmerKestraneLookAndFeel.h"

#include <atomic>
#include <cmath>
#include <limits>

using namespace ysmer::design;

namespace
{
const juce::Colour panelBlue (0xFF466FB7);
const juce::Colour transparentPanelBlue (0x00466FB7);

// Every change of the process's default look goes through here: the framework's look and its
// windows are message-thread state, so a change from any other thread is a fault, which the
// framework's release build lets pass unseen. The module counts them for a host's tests to read
// (ysmerKestraneDefaultLookChanges below).
std::atomic<int> defaultLookChanges{ 0 }, defaultLookChangesOffMessageThread{ 0 };

void changeDefaultLook (juce::LookAndFeel* newDefault)
{
    ++defaultLookChanges;

    if (!juce::MessageManager::existsAndIsLockedByCurrentThread())
        ++defaultLookChangesOffMessageThread;

    juce::LookAndFeel::setDefaultLookAndFeel (newDefault);
}

// The one look shared by every editor of the loaded module, and the framework's default look
// while it lives (the editor's painting finds the embedded typeface through the default look).
// The framework deletes the holder at its shutdown (when the host releases the module's last
// instance), after every editor is gone.
//
// Making it the default is a message-thread operation. Hosts build editors on their UI thread,
// which the framework has made its message thread or which holds the message manager's lock;
// a host thread that has neither hands the change to the message thread rather than waiting for
// it, so a host that keeps its message thread waiting for this thread does not deadlock. At
// shutdown, on the message thread it first stops being the default so that any remaining window
// sees the change; on another thread it is left to the framework, whose default look is a weak
// reference that lets go of it as it is deleted (no window of ours remains by then, and no
// message thread may be left to ask).
class SharedLook : public juce::DeletedAtShutdown
{
public:
    SharedLook() = default;

    ~SharedLook() override
    {
        if (juce::MessageManager::existsAndIsLockedByCurrentThread() &&
            &juce::LookAndFeel::getDefaultLookAndFeel() == &look)
            changeDefaultLook (nullptr);

        clearSingletonInstance();
    }

    // Any thread. Returns the shared look, created on first use.
    static YsmerKestraneLookAndFeel& becomeDefault()
    {
        auto& shared = *getInstance();

        if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        {
            changeDefaultLook (&shared.look);
        }
        else if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        {
            messageManager->callAsync (
                []
                {
                    if (auto* stillThere = getInstanceWithoutCreating())
                        changeDefaultLook (&stillThere->look);
                });
        }

        return shared.look;
    }

    YsmerKestraneLookAndFeel look;

    // Editors may be built on more than one host thread at once.
    JUCE_DECLARE_SINGLETON (SharedLook, false)
};

JUCE_IMPLEMENT_SINGLETON (SharedLook)
} // namespace

// How many times the loaded module changed the process's default look, and how many of those
// changes were made off the message thread (always 0 in a sound module). Any thread.
extern "C" YSMER_TEST_EXPORT void
ysmerKestraneDefaultLookChanges (int* all, int* offMessageThread)
{
    *all = defaultLookChanges.load();
    *offMessageThread = defaultLookChangesOffMessageThread.load();
}

namespace
{
// Reads the digits after a control's tag as the C library's atoi would (leading white
// space, an optional sign, decimal digits up to the first other character, 0 without any
// digit), without its undefined behaviour on long runs: the value saturates instead.
long long readTagNumber (juce::String::CharPointerType p) noexcept
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');

    long long magnitude = 0;
    constexpr long long cap = (long long) std::numeric_limits<int>::max() + 1;

    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = juce::jmin (cap, magnitude * 10 + (long long) (*p - '0'));

    return negative ? -magnitude : magnitude;
}

int nearestSyncItem (float normalisedSync) noexcept
{
    return juce::roundToInt (normalisedSync * 23.0f);
}

// Our typeface sets wider than the narrow face the label boxes were drawn for, and a label's
// border does not shrink with the window: near the smallest size a caption or value would
// be cut to an ellipsis at the usual squeeze limit. Letting it narrow a little further keeps
// every text whole.
constexpr float labelSqueezeLimit = 0.55f;

int floorToInt (float value) noexcept
{
    return (int) std::floor (value);
}
} // namespace

//==============================================================================
YsmerKestraneEditorComponent::YsmerKestraneEditorComponent (YsmerKestrane* ownerFilter)
    : juce::AudioProcessorEditor (ownerFilter)
{
    auto* MyLook = &SharedLook::becomeDefault();

    versionText = "1.2.8";
#if defined(__aarch64__) || defined(_M_ARM64)
    buildSuffix = " ARM";
#elif defined(__x86_64__) || defined(_M_X64)
    buildSuffix = " x64";
#endif

    auto& filter = getProcessor();

    const auto setUpCaption = [MyLook, this] (juce::Label& caption, juce::Justification justification)
    {
        addAndMakeVisible (caption);
        caption.setJustificationType (justification);
        caption.setColour (juce::Label::textColourId, juce::Colours::white);
        caption.setLookAndFeel (MyLook);
        caption.setMinimumHorizontalScale (labelSqueezeLimit);
    };

    const auto setUpKnob = [MyLook, &filter, this] (YsmerSlider& knob, int index, double interval,
                                                    const char* suffix, const char* tooltip, bool isShift)
    {
        addAndMakeVisible (knob);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setRange (0.0, 1.0, interval);
        knob.setPopupMenuEnabled (false);
        knob.setValue (filter.getParameter (index), juce::dontSendNotification);
        knob.setDoubleClickReturnValue (true, filter.getParameterDefaultValue (index));
        knob.setLookAndFeel (MyLook);
        knob.addListener (this);
        knob.setTextValueSuffix (suffix);

        knob.setColour (juce::Slider::rotarySliderFillColourId,
                        isShift ? juce::Colours::black : juce::Colours::white);
        knob.setColour (juce::Slider::rotarySliderOutlineColourId,
                        isShift ? juce::Colours::white : juce::Colours::black);
        knob.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
        knob.setColour (juce::Slider::textBoxBackgroundColourId, panelBlue);
        knob.setColour (juce::Slider::textBoxOutlineColourId, panelBlue);
        knob.setColour (juce::Slider::textBoxHighlightColourId, panelBlue);

        knob.setComponentID ("YParam" + juce::String (index));
        knob.setTooltip (tooltip);
    };

    const auto setUpValueBox = [MyLook, this] (juce::Label& box)
    {
        addAndMakeVisible (box);
        box.setJustificationType (juce::Justification::horizontallyCentred);
        box.setColour (juce::Label::textColourId, juce::Colours::white);
        box.setLookAndFeel (MyLook);
        box.setEditable (true, true, true);
        box.addListener (this);
        box.setMinimumHorizontalScale (labelSqueezeLimit);
    };

    const auto hideTextBox = [] (YsmerSlider& knob) {
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, knob.getTextBoxWidth(),
                              knob.getTextBoxHeight());
    };

    setUpCaption (mixLabel, juce::Justification::horizontallyCentred);
    setUpKnob (mixSlider, 0, 0.001, "", "Mix: controls the wet/dry balance", false);
    hideTextBox (mixSlider);
    setUpValueBox (mixEditor);

    setUpCaption (delayLabel, juce::Justification::horizontallyCentred);
    setUpKnob (delaySlider, 2, 0.001, "", "Delay: sets the delay of the frequency shifted signal", false);
    hideTextBox (delaySlider);
    setUpValueBox (delayEditor);

    setUpCaption (syncLabel, juce::Justification::centredLeft);

    addAndMakeVisible (syncComboBox);
    syncComboBox.setJustificationType (juce::Justification::centredLeft);
    for (const auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                           juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId })
        syncComboBox.setColour (id, transparentPanelBlue);
    syncComboBox.setColour (juce::ComboBox::textColourId, juce::Colours::black);
    syncComboBox.setTextWhenNothingSelected ("Free");
    syncComboBox.addListener (this);
    syncComboBox.setLookAndFeel (MyLook);

    static const char* const syncItems[] = { "Free",  "1/64", "1/32", "1/16",  "1/8",   "1/4",
                                             "2/4",   "4/4",  "8/4",  "1/64.", "1/32.", "1/16.",
                                             "1/8.",  "1/4.", "2/4.", "4/4.",  "1/64T", "1/32T",
                                             "1/16T", "1/8T", "1/4T", "2/4T",  "4/4T" };
    for (int id = 1; id <= 23; ++id)
        syncComboBox.addItem (syncItems[id - 1], id);

    syncComboBox.setComponentID ("YParam3");
    syncComboBox.setTooltip ("Delay Sync: sets the delay to a multiple of the current tempo");
    syncComboBox.setSelectedId (nearestSyncItem (filter.getParameter (3)), juce::dontSendNotification);

    setUpCaption (feedbackLabel, juce::Justification::horizontallyCentred);
    setUpKnob (feedbackSlider, 4, 0.001, " %",
               "Feedback: controls level of feedback around the shifted delayed signal", false);
    hideTextBox (feedbackSlider);
    setUpValueBox (feedbackEditor);

    setUpCaption (shiftLabel, juce::Justification::horizontallyCentred);
    setUpKnob (shiftSlider, 1, 0.0001, " Hz ", "Shift: sets the amount of frequency shifting in Hertz", true);
    setUpValueBox (shiftEditor);

    setUpCaption (lowCutLabel, juce::Justification::horizontallyCentred);
    setUpKnob (lowCutSlider, 5, 0.001, " Hz ",
               "Low Cut: cuts the low frequencies in the delayed shifted signal", false);
    setUpValueBox (lowCutEditor);

    setUpCaption (highCutLabel, juce::Justification::horizontallyCentred);
    setUpKnob (highCutSlider, 6, 0.001, "",
               "High Cut: cuts the high frequencies in the delayed shifted signal", false);
    setUpValueBox (highCutEditor);

    setUpCaption (outputModeLabel, juce::Justification::centredLeft);

    const float outputMode = filter.getParameter (7);
    addAndMakeVisible (outputModeButton);
    outputModeButton.addListener (this);
    outputModeButton.setLookAndFeel (MyLook);
    outputModeButton.setToggleState (floorToInt (outputMode) != 0, juce::dontSendNotification);
    outputModeButton.setButtonText (outputMode >= 0.5f ? "Stereo" : "Mono");
    outputModeButton.setComponentID ("YParam7");
    outputModeButton.setTooltip ("Output Mode: controls whether output is mono or stereo");

    stereoState = floorToInt (outputMode);
    hoverIndex = lastHoverIndex = 0;

    resizer = std::make_unique<juce::ResizableCornerComponent> (this, &resizeLimits);
    addAndMakeVisible (*resizer);
    hoverRows = { { { &mixSlider, &mixSlider, 1 },
                    { &delaySlider, &delaySlider, 2 },
                    { &shiftSlider, &shiftSlider, 3 },
                    { &feedbackSlider, &feedbackSlider, 4 },
                    { &lowCutSlider, &lowCutSlider, 5 },
                    { &highCutSlider, &highCutSlider, 6 },
                    { &syncComboBox, &syncComboBox, 7 },
                    { &outputModeButton, &outputModeButton, 8 },
                    { resizer.get(), nullptr, 9 } } };
    // Moves over the controls too, for the hint line.
    addMouseListener (this, true);
    resizeLimits.setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    resizeLimits.setFixedAspectRatio ((double) ((float) baseWidth / (float) baseHeight));

    // The first size: the one the processor keeps, within the window's limits.
    applyProcessorSize (true);

    filter.addChangeListener (this);
    filter.startChangeHandOver();

    for (const auto& row : knobRows)
        row.valueBox->setText (filter.getParameterText (row.index), juce::dontSendNotification);
}

YsmerKestraneEditorComponent::~YsmerKestraneEditorComponent()
{
    juce::PopupMenu::dismissAllActiveMenus();
    removeMouseListener (this);

    auto& filter = getProcessor();
    filter.removeChangeListener (this);
    filter.stopChangeHandOver();

    resizer.reset();
}

YsmerKestrane& YsmerKestraneEditorComponent::getProcessor() const noexcept
{
    return static_cast<YsmerKestrane&> (processor);
}

// The plug-in speaks the framework's index-based parameter interface on purpose (its
// host IDs and saved projects depend on it), which the framework marks as old.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

void YsmerKestraneEditorComponent::beginGesture (int index)
{
    getProcessor().beginParameterChangeGesture (index);
}

void YsmerKestraneEditorComponent::sendValue (int index, float normalisedValue)
{
    getProcessor().setParameterNotifyingHost (index, normalisedValue);
}

void YsmerKestraneEditorComponent::endGesture (int index)
{
    getProcessor().endParameterChangeGesture (index);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

//==============================================================================
void YsmerKestraneEditorComponent::paint (juce::Graphics& g)
{
    const float s = layoutScale;
    const auto area = [s] (int x, int y, int w, int h) { return scaledRectangle (s, x, y, w, h); };

    g.fillAll (panelBlue);

    // The logotype: the maker's word in white, the product's word in two colours. The
    // fragments' boxes were drawn for a narrower face than ours. Each fragment starts where
    // its box does and is narrowed only when it is wider than its box (rather than cut to an
    // ellipsis); the product word's second half is set where the face's own spacing after
    // the first half puts it, so neither half paints over a letter of the other.
    const auto logotypeFont = editorFont (40.0f * s);

    const auto drawFragment =
        [&g, &logotypeFont] (const juce::String& text, juce::Colour colour, juce::Rectangle<float> box)
    {
        auto font = logotypeFont;
        const float naturalWidth = font.getStringWidthFloat (text);

        if (naturalWidth > box.getWidth() && box.getWidth() > 0.0f)
            font.setHorizontalScale (0.995f * box.getWidth() / naturalWidth);

        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, box, juce::Justification::bottomLeft, true);
        return font;
    };

    drawFragment ("Y", juce::Colours::white, area (20, 0, 30, 50).toFloat());
    drawFragment ("smer", juce::Colours::white, area (39, 0, 120, 50).toFloat());

    const auto firstHalfBox = area (141, 0, 70, 50).toFloat();
    const auto firstHalfFont = drawFragment ("Kest", juce::Colours::black, firstHalfBox);

    // The advance from "Kest" to "rane" within the whole word, kerning included.
    const float secondHalfX = firstHalfBox.getX() + firstHalfFont.getStringWidthFloat ("Kestrane") -
                              firstHalfFont.getStringWidthFloat ("rane");
    drawFragment ("rane", juce::Colours::white, area (207, 0, 80, 50).toFloat().withX (secondHalfX));

    g.setColour (juce::Colours::white);
    g.setFont (editorFont (16.0f * s));
    YsmerKestraneLookAndFeel::drawFittedTextWhole (
        g, "Version " + versionText + buildSuffix + "\nhttps://ysmer-dsp.example", area (305, 0, 205, 45),
        juce::Justification::bottomRight, 2, 0.7f);

    paintHint (g);
}

//==============================================================================
// A host on a high-density screen scales the whole window; sizes stay in the design's units.
void YsmerKestraneEditorComponent::setScaleFactor (float newScale)
{
    sizeAtScaleChange = juce::Point<int> (getWidth(), getHeight());
    juce::AudioProcessorEditor::setScaleFactor (newScale);

    juce::MessageManager::callAsync (
        [editor = juce::Component::SafePointer<YsmerKestraneEditorComponent> (this)]
        {
            if (editor != nullptr)
                editor->sizeAtScaleChange.reset();
        });
}

void YsmerKestraneEditorComponent::resized()
{
    // The framework's wrapper gives the window its old scaled size divided by the new scale,
    // rounded outward (583 x 286 at 1.5 comes back as 584 x 286); that pixel is not the
    // user's, and stored it would grow the window on every reopening.
    if (sizeAtScaleChange.has_value() && *sizeAtScaleChange != juce::Point<int> (getWidth(), getHeight()) &&
        std::abs (getWidth() - sizeAtScaleChange->x) <= 1 &&
        std::abs (getHeight() - sizeAtScaleChange->y) <= 1)
    {
        setSize (sizeAtScaleChange->x, sizeAtScaleChange->y);
        return;
    }

    if (resizer != nullptr)
        resizer->setBounds (getWidth() - 16, getHeight() - 16, 16, 16);

    auto& filter = getProcessor();

    if (getWidth() != filter.uiWidth)
    {
        filter.uiWidth = getWidth();
        filter.uiHeight = getHeight();
        layoutScale = scaleForWidth (getWidth());
        setBoundsControls();
    }
}

float YsmerKestraneEditorComponent::scaleForWidth (int width) noexcept
{
    // A host may force any size on the window; the drawing never scales to nothing or beyond
    // the largest window.
    return (float) juce::jlimit (minWidth, maxWidth, width) / (float) baseWidth;
}

juce::Rectangle<int> YsmerKestraneEditorComponent::constrainedProcessorSize()
{
    const auto& filter = getProcessor();
    juce::Rectangle<int> bounds (getX(), getY(), filter.uiWidth, filter.uiHeight);

    // The corner's own rules, as if dragged from the design size: within the limits, on the
    // aspect, keeping the width of a size wider than the design and the height of a taller one.
    resizeLimits.checkBounds (bounds, { getX(), getY(), baseWidth, baseHeight }, {}, false, false, true,
                              true);
    return bounds;
}

void YsmerKestraneEditorComponent::applyProcessorSize (bool layOutAlways)
{
    const auto target = constrainedProcessorSize();
    const int previousWidth = getWidth();

    setSize (target.getWidth(), target.getHeight());

    if (layOutAlways || getWidth() != previousWidth)
    {
        layoutScale = scaleForWidth (getWidth());
        setBoundsControls();
    }

    // A stored size the window could not take is replaced by the one it took.
    auto& filter = getProcessor();
    filter.uiWidth = getWidth();
    filter.uiHeight = getHeight();
}

void YsmerKestraneEditorComponent::setBoundsControls()
{
    const struct
    {
        juce::Component* control;
        int x, y, w, h;
    } layout[] = {
        { &mixLabel, 15, 70, 70, 20 },           { &mixSlider, 15, 90, 70, 65 },
        { &mixEditor, 15, 155, 70, 20 },         { &delayLabel, 95, 70, 70, 20 },
        { &delaySlider, 95, 90, 70, 65 },        { &delayEditor, 90, 155, 80, 20 },
        { &syncLabel, 20, 180, 90, 22 },         { &syncComboBox, 115, 180, 70, 22 },
        { &feedbackLabel, 280, 70, 80, 20 },     { &feedbackSlider, 285, 90, 70, 65 },
        { &feedbackEditor, 285, 155, 70, 20 },   { &shiftLabel, 175, 58, 100, 20 },
        { &shiftEditor, 175, 180, 100, 22 },     { &shiftSlider, 175, 78, 100, 100 },
        { &lowCutLabel, 365, 70, 70, 20 },       { &lowCutSlider, 365, 90, 70, 65 },
        { &lowCutEditor, 365, 155, 70, 20 },     { &highCutLabel, 445, 70, 70, 20 },
        { &highCutSlider, 445, 90, 70, 65 },     { &highCutEditor, 445, 155, 70, 20 },
        { &outputModeLabel, 285, 180, 110, 22 }, { &outputModeButton, 390, 180, 70, 22 },
    };

    const auto labelFont = editorFont (20.0f * layoutScale);
    const auto labelBorder = YsmerKestraneLookAndFeel::labelBorderAtScale (layoutScale);

    for (const auto& row : layout)
    {
        row.control->setBounds (scaledRectangle (layoutScale, row.x, row.y, row.w, row.h));

        if (auto* label = dynamic_cast<juce::Label*> (row.control))
        {
            label->setFont (labelFont);
            label->setBorderSize (labelBorder);
        }
        else if (auto* knob = dynamic_cast<juce::Slider*> (row.control))
            knob->setTextBoxStyle (juce::Slider::NoTextBox, false, knob->getTextBoxWidth(),
                                   knob->getTextBoxHeight());
    }
}

//==============================================================================
int YsmerKestraneEditorComponent::getControlParameterIndex (juce::Component& control)
{
    const auto id = control.getComponentID();

    if (!id.startsWith ("YParam"))
        return -1;

    // A wrapper uses the answer as a parameter index: anything but one of ours is no answer.
    const auto number = readTagNumber (id.trimCharactersAtStart ("YParam").getCharPointer());
    return number >= 0 && number < YPlug_Kestrane::numParameters ? (int) number : -1;
}

void YsmerKestraneEditorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateParametersFromFilter();
}

const YsmerKestraneEditorComponent::KnobRow*
YsmerKestraneEditorComponent::rowOfKnob (const juce::Slider& slider) const
{
    for (const auto& row : knobRows)
        if (row.knob->getName() == slider.getName())
            return &row;

    return nullptr;
}

void YsmerKestraneEditorComponent::sliderValueChanged (juce::Slider* slider)
{
    if (const auto* row = rowOfKnob (*slider))
    {
        sendValue (row->index, (float) slider->getValue());
        row->valueBox->setText (getProcessor().getParameterText (row->index), juce::dontSendNotification);
    }
}

void YsmerKestraneEditorComponent::sliderDragStarted (juce::Slider* slider)
{
    if (const auto* row = rowOfKnob (*slider))
        beginGesture (row->index);
}

void YsmerKestraneEditorComponent::sliderDragEnded (juce::Slider* slider)
{
    if (const auto* row = rowOfKnob (*slider))
        endGesture (row->index);
}

void YsmerKestraneEditorComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &syncComboBox)
        return;

    // Item k stands for k / 23, so "Free" sends 1/23 rather than 0.
    beginGesture (3);
    sendValue (3, (float) syncComboBox.getSelectedId() / 23.0f);
    endGesture (3);
}

void YsmerKestraneEditorComponent::buttonClicked (juce::Button* button)
{
    if (button != &outputModeButton)
        return;

    float value;

    if (stereoState == 1)
    {
        stereoState = 0;
        outputModeButton.setButtonText ("Mono");
        value = 0.0f;
    }
    else
    {
        stereoState = 1;
        outputModeButton.setButtonText ("Stereo");
        value = 1.0f;
    }

    beginGesture (7);
    sendValue (7, value);
    endGesture (7);
}

void YsmerKestraneEditorComponent::labelTextChanged (juce::Label* label)
{
    for (const auto& row : knobRows)
    {
        if (row.valueBox != label)
            continue;

        auto& filter = getProcessor();
        beginGesture (row.index);
        const float value = filter.getParameterValueFromTextNormalized (row.index, label->getText());
        sendValue (row.index, value);
        row.knob->setValue (filter.getParameter (row.index), juce::dontSendNotification);
        label->setText (filter.getParameterText (row.index), juce::dontSendNotification);
        endGesture (row.index);
        return;
    }
}

// Message thread. Holds the callback lock, which the audio thread waits on, only while
// reading numbers; the texts are made from those numbers and the controls set after it is
// released, so a knob and its value box always show the same reading.
void YsmerKestraneEditorComponent::updateParametersFromFilter()
{
    auto& filter = getProcessor();

    float values[YPlug_Kestrane::numParameters] = {};
    float valuesInUnits[YPlug_Kestrane::numParameters] = {};

    {
        const juce::ScopedLock lock (filter.getCallbackLock());

        for (const int index : { 0, 1, 2, 4, 5, 6, 7, 3 })
            values[index] = filter.getParameter (index);

        for (const auto& row : knobRows)
            valuesInUnits[row.index] =
                filter.engine.parameters[row.index].value.load (std::memory_order_relaxed);
    }

    for (const auto& row : knobRows)
    {
        row.knob->setValue (values[row.index], juce::dontSendNotification);
        row.valueBox->setText (YsmerKestrane::textForValue (row.index, valuesInUnits[row.index]),
                               juce::dontSendNotification);
    }

    const float outputMode = values[7];
    outputModeButton.setToggleState (floorToInt (outputMode) != 0, juce::dontSendNotification);
    outputModeButton.setButtonText (outputMode >= 0.5f ? "stereo" : "mono");
    stereoState = floorToInt (outputMode);

    syncComboBox.setSelectedId (nearestSyncItem (values[3]), juce::dontSendNotification);

    applyProcessorSize (false);
}
