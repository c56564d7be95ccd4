// The editor's controls and their wiring: what each control is set up with, what it
// sends the host when the user moves it, and how it follows the processor.
#include "EditorTestSupport.h"

#include <cmath>

#include "YsmerKestraneLookAndFeel.h"

using namespace ysmer::test;

namespace
{
// Opens real editors on real processors and checks both directions of the wiring. User actions go
// in through the controls' own mouse, keyboard and selection handlers, and come out as begin,
// value and end events in the host recorder. Processor changes come in through setParameter or a
// loaded state, and reach the controls only when refresh delivers the pending broadcast, which
// must send nothing back to the host. The tables of cases tie each control to its parameter index,
// and the knob table is shared by several tests.
struct KnobCase
{
    Child knob, valueBox;
    int index;
    const char* name;
    double interval;
    const char* suffix;
    const char* tooltip;
    juce::uint32 pointerArgb, bodyArgb;
};

// Indices 3 and 7 are missing because the list and the button hold those parameters. Tests that
// store something per parameter in an array of 8 leave those two slots unused.
const KnobCase knobCases[] = {
    { mixSlider, mixEditor, 0, "Mix", 0.001, "", "Mix: controls the wet/dry balance", 0xFFFFFFFF,
      0xFF000000 },
    { shiftSlider, shiftEditor, 1, "Shift", 0.0001, " Hz ",
      "Shift: sets the amount of frequency shifting in Hertz", 0xFF000000, 0xFFFFFFFF },
    { delaySlider, delayEditor, 2, "Delay", 0.001, "",
      "Delay: sets the delay of the frequency shifted signal", 0xFFFFFFFF, 0xFF000000 },
    { feedbackSlider, feedbackEditor, 4, "Feedback", 0.001, " %",
      "Feedback: controls level of feedback around the shifted delayed signal", 0xFFFFFFFF, 0xFF000000 },
    { lowCutSlider, lowCutEditor, 5, "LowCut", 0.001, " Hz ",
      "Low Cut: cuts the low frequencies in the delayed shifted signal", 0xFFFFFFFF, 0xFF000000 },
    { highCutSlider, highCutEditor, 6, "HighCut", 0.001, "",
      "High Cut: cuts the high frequencies in the delayed shifted signal", 0xFFFFFFFF, 0xFF000000 },
};

TEST (EditorControls, KnobsCarryTheirSettings)
{
    OpenEditor open;

    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.name);
        auto& knob = open.get<YsmerSlider> (c.knob);

        EXPECT_EQ (knob.getName(), c.name);
        EXPECT_EQ (knob.getComponentID(), "YParam" + juce::String (c.index));
        EXPECT_EQ (knob.getTooltip(), c.tooltip);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob.getMinimum(), 0.0);
        EXPECT_EQ (knob.getMaximum(), 1.0);
        EXPECT_EQ (knob.getInterval(), c.interval);
        EXPECT_EQ (knob.getTextValueSuffix(), c.suffix);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        // The processor hands out a float and the slider keeps a double, so the cast makes the
        // exact comparison one between equal types.
        EXPECT_EQ (knob.getDoubleClickReturnValue(),
                   (double) open.processor.getParameterDefaultValue (c.index));
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        // The knob holds the value snapped to its interval, not the raw parameter: with steps of
        // 0.001, the float nearest 0.3 (0.30000001...) shows as 0.3.
        EXPECT_DOUBLE_EQ (knob.getValue(), onKnobsGrid (knob, open.processor.getParameter (c.index)));
        EXPECT_EQ (knob.findColour (juce::Slider::rotarySliderFillColourId).getARGB(), c.pointerArgb);
        EXPECT_EQ (knob.findColour (juce::Slider::rotarySliderOutlineColourId).getARGB(), c.bodyArgb);
        EXPECT_EQ (knob.findColour (juce::Slider::textBoxTextColourId).getARGB(), 0xFFFFFFFFu);
        for (const auto id : { juce::Slider::textBoxBackgroundColourId, juce::Slider::textBoxOutlineColourId,
                               juce::Slider::textBoxHighlightColourId })
            EXPECT_EQ (knob.findColour (id).getARGB(), 0xFF466FB7u);

        auto& box = open.get<juce::Label> (c.valueBox);
        // The box shows the processor's own wording of the value; the knob's suffix plays no part
        // in it.
        EXPECT_EQ (box.getText(), open.processor.getParameterText (c.index));
        EXPECT_TRUE (box.isEditableOnSingleClick());
        EXPECT_TRUE (box.isEditableOnDoubleClick());
        // This setting is what makes leaving the box drop the typed text, so that only Return
        // commits it.
        EXPECT_TRUE (box.doesLossOfFocusDiscardChanges());
        EXPECT_EQ (box.getComponentID(), "");
    }
}

TEST (EditorControls, CaptionsValueBoxesListAndButtonCarryTheirSettings)
{
    OpenEditor open;

    const struct
    {
        Child caption;
        const char* text;
        juce::Justification justification;
    } captions[] = { { mixLabel, "Mix", juce::Justification::horizontallyCentred },
                     { delayLabel, "Delay", juce::Justification::horizontallyCentred },
                     { syncLabel, "Delay Sync:", juce::Justification::centredLeft },
                     { feedbackLabel, "Feedback", juce::Justification::horizontallyCentred },
                     { shiftLabel, "Shift", juce::Justification::horizontallyCentred },
                     { lowCutLabel, "Low Cut", juce::Justification::horizontallyCentred },
                     { highCutLabel, "High Cut", juce::Justification::horizontallyCentred },
                     { outputModeLabel, "Output Mode:", juce::Justification::centredLeft } };

    for (const auto& c : captions)
    {
        auto& caption = open.get<juce::Label> (c.caption);
        // All the captions carry this same name, so a name can't be used to find a particular one.
        // The child index is what tells them apart.
        EXPECT_EQ (caption.getName(), "hint");
        EXPECT_EQ (caption.getText(), c.text);
        EXPECT_EQ (caption.getJustificationType(), c.justification) << c.text;
        EXPECT_FALSE (caption.isEditable());
        EXPECT_EQ (caption.findColour (juce::Label::textColourId).getARGB(), 0xFFFFFFFFu);
    }

    // The shift box is the odd one out: it shares the captions' name instead of having one of its
    // own.
    const std::pair<Child, const char*> boxNames[] = {
        { mixEditor, "Mix Editor" },        { shiftEditor, "hint" },
        { delayEditor, "Delay Editor" },    { feedbackEditor, "Feedback Editor" },
        { lowCutEditor, "Low Cut Editor" }, { highCutEditor, "High Cut Editor" }
    };
    for (const auto& [box, name] : boxNames)
    {
        EXPECT_EQ (open.get<juce::Label> (box).getName(), name);
    }

    auto& sync = open.get<juce::ComboBox> (syncComboBox);
    EXPECT_EQ (sync.getName(), "SyncComboBox");
    EXPECT_EQ (sync.getComponentID(), "YParam3");
    EXPECT_EQ (sync.getTooltip(), "Delay Sync: sets the delay to a multiple of the current tempo");
    EXPECT_EQ (sync.getTextWhenNothingSelected(), "Free");
    EXPECT_EQ (sync.findColour (juce::ComboBox::textColourId).getARGB(), 0xFF000000u);
    // The alpha byte is zero, so these parts of the list are fully transparent and the window
    // behind shows through.
    for (const auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                           juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId })
        EXPECT_EQ (sync.findColour (id).getARGB(), 0x00466FB7u);

    // Order matters here, because the position decides the value sent: an item's ID, its position
    // plus one, is divided by 23. Position 13, "1/4.", has ID 14 and stands for 14/23.
    const char* items[] = { "Free",  "1/64",  "1/32",  "1/16",  "1/8",  "1/4",  "2/4",  "4/4",
                            "8/4",   "1/64.", "1/32.", "1/16.", "1/8.", "1/4.", "2/4.", "4/4.",
                            "1/64T", "1/32T", "1/16T", "1/8T",  "1/4T", "2/4T", "4/4T" };
    // A different count would make the loop below read items that don't exist, so the test stops
    // here.
    ASSERT_EQ (sync.getNumItems(), 23);
    for (int i = 0; i < 23; ++i)
    {
        // IDs start at 1 because the framework's list keeps 0 for "nothing selected".
        EXPECT_EQ (sync.getItemId (i), i + 1);
        EXPECT_EQ (sync.getItemText (i), items[i]);
    }

    auto& button = open.get<juce::TextButton> (outputModeButton);
    EXPECT_EQ (button.getName(), "stereo");
    EXPECT_EQ (button.getComponentID(), "YParam7");
    EXPECT_EQ (button.getTooltip(), "Output Mode: controls whether output is mono or stereo");
    // Capitalised when the editor is built; after a refresh the same mode reads "stereo" in lower
    // case.
    EXPECT_EQ (button.getButtonText(), "Stereo");
    EXPECT_TRUE (button.getToggleState());

    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (open.editor->getChildComponent (resizeCorner)),
               nullptr);
    // The Child enum is used as an index into the children, so a control added or removed in the
    // editor has to be matched there.
    EXPECT_EQ (open.editor->getNumChildComponents(), (int) numChildren);
}

TEST (EditorControls, EveryEditorSharesOneLookThatIsTheDefault)
{
    // Only the address is kept between rounds, for comparison; it is not dereferenced after the
    // editors of that round are gone.
    juce::LookAndFeel* shared = nullptr;

    // Two instances' editors at once, closed and opened again: one look throughout.
    for (int round = 0; round < 2; ++round)
    {
        // Both editors live until the end of the round, so the second round starts after every
        // editor has been closed.
        OpenEditor a, b;
        auto* look = &a.editor->getLookAndFeel();

        EXPECT_NE (dynamic_cast<YsmerKestraneLookAndFeel*> (look), nullptr);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), look);

        for (auto* open : { &a, &b })
            for (int i = 0; i < numChildren; ++i)
            {
                EXPECT_EQ (&open->editor->getChildComponent (i)->getLookAndFeel(), look) << i;
            }

        if (shared != nullptr)

        {
            EXPECT_EQ (look, shared);
        }

        shared = look;
    }
}
} // namespace

//==============================================================================
namespace
{
// Found by the test framework through the argument's type. Without it a failing case would be
// printed as raw bytes.
void PrintTo (const KnobCase& c, std::ostream* out)
{
    *out << c.name;
}

class KnobGestures : public testing::TestWithParam<KnobCase>
{
};

TEST_P (KnobGestures, ADragSendsOneGestureForItsParameterOnly)
{
    const auto c = GetParam();
    OpenEditor open;
    auto& knob = open.get<YsmerSlider> (c.knob);
    // Gives every knob the same size, so the drag starts from the same centre whichever knob is
    // tested, the larger shift knob included.
    knob.setBounds (0, 0, 70, 65);
    const double before = knob.getValue();

    // Five moves of 8 pixels each, all within one press. A gesture opened per move instead of per
    // press would show up in the counts below.
    dragVertically (knob, 40.0f);

    // One begin, at least one value and one end. Fewer would make front, back and the second event
    // from the end meaningless.
    ASSERT_GE (open.host.events.size(), 3u);
    EXPECT_EQ (open.host.events.front(), (HostEvent{ HostEvent::begin, c.index, 0.0f }));
    EXPECT_EQ (open.host.events.back(), (HostEvent{ HostEvent::end, c.index, 0.0f }));
    EXPECT_EQ (open.host.count (HostEvent::begin), 1);
    EXPECT_EQ (open.host.count (HostEvent::end), 1);

    for (const auto& e : open.host.events)

    {
        EXPECT_EQ (e.index, c.index) << e;
    }

    // Up is more; what the host heard last is what the knob and the processor hold.
    EXPECT_GT (knob.getValue(), before);
    // The last event is the end, so the one before it is the final value. The knob's double is
    // narrowed because the host hears floats.
    EXPECT_EQ (open.host.events[open.host.events.size() - 2].normalisedValue, (float) knob.getValue());
    EXPECT_EQ (open.processor.getParameter (c.index), (float) knob.getValue());
    EXPECT_EQ (open.get<juce::Label> (c.valueBox).getText(), open.processor.getParameterText (c.index));

    // The broadcast that follows sets the knob again and sends nothing back.
    const auto heard = open.host.events.size();
    // The drag left a broadcast pending. If setting the knob from it notified the host, automation
    // would be written back each time it is read.
    open.refresh();
    EXPECT_EQ (open.host.events.size(), heard);
    EXPECT_EQ (open.processor.getParameter (c.index), (float) knob.getValue());
}

// The knob's name becomes part of the test's name, which must be letters and digits only; "LowCut"
// fits where "Low Cut" would not.
INSTANTIATE_TEST_SUITE_P (Knobs, KnobGestures, testing::ValuesIn (knobCases),
                          [] (const testing::TestParamInfo<KnobCase>& knob)
                          { return std::string (knob.param.name); });

TEST (EditorRefresh, FollowsAutomationOfEveryParameterWithoutSendingAnything)
{
    OpenEditor open;
    // The value for index 3 is chosen to hit item 14 exactly, and the 0 at index 7 switches the
    // button away from stereo, the mode it opens in.
    const float values[8] = { 0.1f, 0.8f, 0.3f, 14.0f / 23.0f, 0.9f, 0.2f, 0.4f, 0.0f };

    for (int i = 0; i < 8; ++i)
        open.processor.setParameter (i, values[i]);

    // setParameter alone leaves the controls as they were; the pending change reaches them here.
    open.refresh();
    EXPECT_TRUE (open.host.events.empty());

    for (const auto& c : knobCases)
    {
        auto& knob = open.get<YsmerSlider> (c.knob);
        EXPECT_DOUBLE_EQ (knob.getValue(), onKnobsGrid (knob, values[c.index])) << c.name;
        EXPECT_EQ (open.get<juce::Label> (c.valueBox).getText(), open.processor.getParameterText (c.index));
    }

    EXPECT_EQ (open.get<juce::ComboBox> (syncComboBox).getSelectedId(), 14);
    EXPECT_EQ (open.get<juce::TextButton> (outputModeButton).getButtonText(), "mono");
    EXPECT_FALSE (open.get<juce::TextButton> (outputModeButton).getToggleState());
}

TEST (EditorSync, ShowsTheItemOfTheValueAndChoosingOneSendsItsValue)
{
    // The value each item sends selects that item again; 0 selects nothing and reads "Free".
    for (const int item : { 0, 1, 7, 14, 23 })
    {
        OpenEditor open;
        // Dividing by 23 is the inverse of what the editor does on showing the value: 7/23 is
        // about 0.304 and selects item 7.
        open.processor.setParameter (3, (float) item / 23.0f);
        open.refresh();

        auto& sync = open.get<juce::ComboBox> (syncComboBox);
        EXPECT_EQ (sync.getSelectedId(), item);
        // With nothing selected the framework only paints the placeholder "Free", and getText
        // stays empty. Item 1, also called "Free", returns its text as usual.
        EXPECT_EQ (sync.getText(), item == 0 ? juce::String() : sync.getItemText (item - 1));
        EXPECT_TRUE (open.host.events.empty());
    }

    OpenEditor open;
    auto& sync = open.get<juce::ComboBox> (syncComboBox);
    EXPECT_EQ (sync.getSelectedId(), 0);

    for (const int item : { 1, 7, 14 })
    {
        // Drops the events of the previous item, so that the comparison below sees one gesture
        // alone.
        open.host.events.clear();
        // Synchronous notification runs the editor's callback inside this call, so the events can
        // be compared on the next lines without running the message loop.
        sync.setSelectedId (item, juce::sendNotificationSync);

        const std::vector<HostEvent> expected = { { HostEvent::begin, 3, 0.0f },
                                                  { HostEvent::value, 3, (float) item / 23.0f },
                                                  { HostEvent::end, 3, 0.0f } };
        EXPECT_EQ (open.host.events, expected);

        open.refresh();
        EXPECT_EQ (sync.getSelectedId(), item);
    }
}

// The list's keyboard, as a user steps through it: each step the framework hands on later,
// from the message loop, and each reaches the host as a gesture of its own, ended, for the
// item it lands on.
TEST (EditorSync, ItemsPickedWithTheKeyboardAreEachOneEndedGesture)
{
    OpenEditor open;
    // Starts in the middle of the list so that steps in both directions have an item to land on.
    open.processor.setParameter (3, 7.0f / 23.0f);
    open.refresh();
    auto& sync = open.get<juce::ComboBox> (syncComboBox);
    ASSERT_EQ (sync.getSelectedId(), 7);

    // Each step starts from where the last one ended: 7 down to 8, back up to 7, then up to 6.
    for (const auto& [key, item] :
         { std::pair{ juce::KeyPress::downKey, 8 }, std::pair{ juce::KeyPress::upKey, 7 },
           std::pair{ juce::KeyPress::upKey, 6 } })
    {
        SCOPED_TRACE (item);
        open.host.events.clear();
        EXPECT_TRUE (sync.keyPressed (juce::KeyPress (key)));
        // The end event is the last of the three, so waiting for it means the whole gesture has
        // arrived. Checking straight after the key press would find no events yet.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return open.host.count (HostEvent::end) > 0; }));

        const std::vector<HostEvent> expected = { { HostEvent::begin, 3, 0.0f },
                                                  { HostEvent::value, 3, (float) item / 23.0f },
                                                  { HostEvent::end, 3, 0.0f } };
        EXPECT_EQ (open.host.events, expected);
        EXPECT_EQ (sync.getSelectedId(), item);
        // Delivers this step's broadcast before the next key, so a late one can't move the
        // selection in between.
        open.refresh();
    }
}

// A host loading a project: the settings arrive as a state, and every knob and value box, the
// last of them as much as the first, shows what the state holds.
TEST (EditorRefresh, FollowsAStateLoadInEveryKnobAndValueBox)
{
    // A second processor writes the state, so the one under test can know these values only from
    // loading it.
    YsmerKestrane saved;
    const float values[8] = { 0.15f, 0.9f, 0.6f, 0.0f, 0.35f, 0.7f, 0.05f, 1.0f };

    for (int i = 0; i < 8; ++i)
        saved.setParameter (i, values[i]);

    juce::MemoryBlock state;
    saved.getStateInformation (state);

    OpenEditor open;
    // Taken before the load and indexed by parameter, to show later that each box really changed.
    juce::String textsBefore[8];
    for (const auto& c : knobCases)
        textsBefore[c.index] = open.get<juce::Label> (c.valueBox).getText();

    open.processor.setStateInformation (state.getData(), (int) state.getSize());
    open.refresh();
    EXPECT_TRUE (open.host.events.empty());

    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.name);
        auto& box = open.get<juce::Label> (c.valueBox);
        // Guards against values that happen to read like the defaults, with which the next check
        // would pass even if the box had not been updated.
        EXPECT_NE (box.getText(), textsBefore[c.index]);
        EXPECT_EQ (box.getText(), saved.getParameterText (c.index));
        auto& knob = open.get<YsmerSlider> (c.knob);
        EXPECT_DOUBLE_EQ (knob.getValue(), onKnobsGrid (knob, values[c.index]));
    }
}

// A press and a release of the left button over the output-mode button.
void click (OpenEditor& open)
{
    auto& button = open.get<juce::TextButton> (outputModeButton);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();

    // Press and release share one position and one time, and the dragged flag stays false, so the
    // button sees a plain click at its centre.
    const auto event = [&] (juce::ModifierKeys mods)
    {
        return juce::MouseEvent (source, centre, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button, now,
                                 centre, now, 1, false);
    };

    // The button's own mouse handlers are protected in the framework; through the base class they
    // are public and still reach the button's versions.
    juce::Component& target = button;
    target.mouseDown (event (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    // The left button is still set on the release, as the framework reports the buttons that were
    // held.
    target.mouseUp (event (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
}

// One row follows the button through two clicks. The text is listed separately after the click and
// after the refresh, because the click writes "Mono" or "Stereo" and the refresh writes the
// lower-case form.
struct OutputModeCase
{
    float start;
    bool fromAutomation;
    const char* textBefore;
    bool toggleBefore;
    float firstSent;
    const char* textAfterClick;
    const char* textAfterRefresh;
    float secondSent;
};

void PrintTo (const OutputModeCase& c, std::ostream* out)
{
    *out << "from " << c.start << (c.fromAutomation ? " by automation" : "");
}

class OutputModeClicks : public testing::TestWithParam<OutputModeCase>
{
};

TEST_P (OutputModeClicks, EachClickSendsTheOtherModeAsOneGesture)
{
    const auto c = GetParam();
    // The starting value takes one of two routes: set before the editor exists, so the constructor
    // reads it, or set on the open editor and shown by a refresh.
    OpenEditor open (
        [&] (YsmerKestrane& p)
        {
            if (!c.fromAutomation)
                p.setParameter (7, c.start);
        });

    if (c.fromAutomation)
    {
        open.processor.setParameter (7, c.start);
        open.refresh();
    }

    auto& button = open.get<juce::TextButton> (outputModeButton);
    EXPECT_EQ (button.getButtonText(), c.textBefore);
    EXPECT_EQ (button.getToggleState(), c.toggleBefore);

    click (open);
    const std::vector<HostEvent> first = { { HostEvent::begin, 7, 0.0f },
                                           { HostEvent::value, 7, c.firstSent },
                                           { HostEvent::end, 7, 0.0f } };
    EXPECT_EQ (open.host.events, first);
    EXPECT_EQ (button.getButtonText(), c.textAfterClick);
    EXPECT_EQ (button.getToggleState(), c.toggleBefore); // a click leaves the toggle alone

    // The broadcast that follows shows the mode as the processor has it.
    open.refresh();
    EXPECT_EQ (button.getButtonText(), c.textAfterRefresh);
    // The toggle state catches up only now. It follows the value the first click sent, and the
    // second click works from it.
    EXPECT_EQ (button.getToggleState(), c.firstSent != 0.0f);

    open.host.events.clear();
    click (open);
    ASSERT_EQ (open.host.events.size(), 3u);
    // Event 1 lies between begin and end. Sending the opposite value here shows that the button
    // alternates: from 0.7 the first click sends 1 and the second 0.
    EXPECT_EQ (open.host.events[1], (HostEvent{ HostEvent::value, 7, c.secondSent }));
}

INSTANTIATE_TEST_SUITE_P (
    Starts, OutputModeClicks,
    testing::Values (OutputModeCase{ 1.0f, false, "Stereo", true, 0.0f, "Mono", "mono", 1.0f },
                     OutputModeCase{ 0.0f, false, "Mono", false, 1.0f, "Stereo", "stereo", 0.0f },
                     // Between the two: shown as stereo, but the button counts it as mono.
                     OutputModeCase{ 0.7f, true, "stereo", false, 1.0f, "Stereo", "stereo", 0.0f }));

//==============================================================================
// Typing into a value box: the framework's label editor, committed with Return.
juce::TextEditor& startTyping (juce::Label& box, const juce::String& text)
{
    box.showEditor();
    auto* typing = box.getCurrentTextEditor();
    EXPECT_NE (typing, nullptr);
    // False keeps the change silent, so that nothing is reported before the text is committed.
    typing->setText (text, false);
    return *typing;
}

// The shown text is written out in full here, so the expected format doesn't depend on the
// processor under test.
struct TypedCase
{
    Child box, knob;
    int index;
    const char* typed;
    const char* shown;
};

void PrintTo (const TypedCase& c, std::ostream* out)
{
    *out << "parameter " << c.index << " typed \"" << c.typed << "\"";
}

class TypedEntry : public testing::TestWithParam<TypedCase>
{
};

TEST_P (TypedEntry, ReturnSetsTheParameterAsOneGestureAndShowsTheProcessorsText)
{
    const auto c = GetParam();
    // Needs a real window, because the text editor takes the keyboard focus, which a component
    // that is not on screen can't hold.
    EditorOnScreen open;
    auto& box = open.get<juce::Label> (c.box);
    // One slot per parameter index. The values are taken before typing and compared at the end, to
    // catch a box wired to a second knob.
    double otherKnobs[8] = {};
    for (const auto& k : knobCases)
        otherKnobs[k.index] = open.get<YsmerSlider> (k.knob).getValue();

    auto& typing = startTyping (box, c.typed);
    typing.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The framework delivers Return through the message loop, so the box is still being edited
    // until messages have run.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !box.isBeingEdited(); }));

    // Asks the processor to read the same text, so the event must carry the very float its parser
    // yields.
    const float expected = open.processor.getParameterValueFromTextNormalized (c.index, c.typed);
    const std::vector<HostEvent> gesture = { { HostEvent::begin, c.index, 0.0f },
                                             { HostEvent::value, c.index, expected },
                                             { HostEvent::end, c.index, 0.0f } };
    EXPECT_EQ (open.host.events, gesture);
    EXPECT_EQ (box.getText(), c.shown);
    // The line above fixes the wording; this one ties it to the processor's present value, so a
    // box that merely kept suitable text would not pass.
    EXPECT_EQ (box.getText(), open.processor.getParameterText (c.index));
    auto& knob = open.get<YsmerSlider> (c.knob);
    EXPECT_DOUBLE_EQ (knob.getValue(), onKnobsGrid (knob, open.processor.getParameter (c.index)));

    for (const auto& k : knobCases)
        if (k.index != c.index)
        {
            EXPECT_EQ (open.get<YsmerSlider> (k.knob).getValue(), otherKnobs[k.index]) << k.name;
        }
}

INSTANTIATE_TEST_SUITE_P (
    Boxes, TypedEntry,
    testing::Values (TypedCase{ mixEditor, mixSlider, 0, "25", "25.0 %" },
                     TypedCase{ shiftEditor, shiftSlider, 1, "-1000 Hz", "-1000.00 Hz" },
                     TypedCase{ delayEditor, delaySlider, 2, "1000", "1000.00 ms" },
                     TypedCase{ feedbackEditor, feedbackSlider, 4, "+100 %", "100.00 %" },
                     TypedCase{ lowCutEditor, lowCutSlider, 5, "3000", "3000 Hz" },
                     TypedCase{ highCutEditor, highCutSlider, 6, "50 Hz", "50 Hz" },
                     // Unreadable text reads as the range's start.
                     TypedCase{ mixEditor, mixSlider, 0, "loud", "0.0 %" }));

TEST (TypedEntry, LosingFocusOrAnUnchangedTextSendsNothing)
{
    EditorOnScreen open;
    auto& box = open.get<juce::Label> (mixEditor);
    const auto shown = box.getText();
    const float before = open.processor.getParameter (0);

    auto& typing = startTyping (box, "75");
    // Focus may arrive a few messages later. Giving it away before the editor has it would do
    // nothing, and the box would stay open.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return typing.hasKeyboardFocus (false); }));
    typing.giveAwayKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !box.isBeingEdited(); }));

    // The second half commits the text the box already showed. Return with no change must not open
    // a gesture, or a host could record automation for it.
    auto& again = startTyping (box, shown);
    again.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !box.isBeingEdited(); }));

    // One check covers both halves, as the recorder has not been cleared in between.
    EXPECT_TRUE (open.host.events.empty());
    EXPECT_EQ (box.getText(), shown);
    EXPECT_EQ (open.processor.getParameter (0), before);
}

//==============================================================================
TEST (ControlParameterIndex, AnswersFromTheControlsTag)
{
    OpenEditor open;
    auto& editor = *open.editor;

    // The eight tagged controls answer 0 to 7, in parameter order and not in child order: shift is
    // 1 although delay comes earlier among the children. Value boxes, captions and the corner
    // answer -1.
    const std::pair<Child, int> controls[] = {
        { mixSlider, 0 },      { shiftSlider, 1 },  { delaySlider, 2 },   { syncComboBox, 3 },
        { feedbackSlider, 4 }, { lowCutSlider, 5 }, { highCutSlider, 6 }, { outputModeButton, 7 },
        { mixEditor, -1 },     { mixLabel, -1 },    { resizeCorner, -1 }
    };
    for (const auto& [which, index] : controls)
    {
        EXPECT_EQ (editor.getControlParameterIndex (*editor.getChildComponent (which)), index) << (int) which;
    }

    EXPECT_EQ (editor.getControlParameterIndex (editor), -1);

    // Only 0 to 7 are accepted, so 8 and -1 both give -1. Digits are read up to the first other
    // character, which makes "YParam3x" 3, and leading zeros count for nothing, which makes
    // "YParam007" 7. The tag is case-sensitive and must be whole.
    const std::pair<const char*, int> ids[] = {
        { "YParam", 0 }, // the tag alone
        { "YParam5", 5 },
        { "YParam 3", 3 },
        { "YParam+2", 2 },
        { "YParam3x", 3 },
        { "YParamaram6", 6 }, // every leading tag character goes, not just the tag
        { "YParam-0", 0 },
        { "YParam8", -1 },
        { "YParam-1", -1 },
        { "YParam007", 7 },
        { "YParam99999999999999999999999", -1 }, // no overflow on a long run of digits
        { "YParam-99999999999999999999999", -1 },
        { "YPara1", -1 },
        { "yparam1", -1 },
        { "XParam1", -1 },
        { "", -1 },
    };

    // A bare component that is not a child of the editor: the answer has to come from the ID
    // alone, not from the control's place or type.
    juce::Component control;
    for (const auto& [id, index] : ids)
    {
        control.setComponentID (id);
        EXPECT_EQ (editor.getControlParameterIndex (control), index) << id;
    }
}
} // namespace
