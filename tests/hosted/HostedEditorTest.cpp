// The built bundle's editor as a host opens it: through the framework's VST3 host, in a real
// top-level window on the tests' X server, driven by real pointer events. The size it opens
// at, a knob drag as the host's automation sees it, host changes shown by the knobs, and
// editors opened and closed again without leaving anything behind.
#include "HostedEditorSupport.h"

#include <map>
#include <mutex>

using namespace ysmer;
using namespace ysmer::test;

namespace
{
// What the host's side of the plug-in reports, per parameter index.
class HostEvents : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        add (changes, index);
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        add (begins, index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        add (ends, index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, int> count (const std::map<int, int>& which) const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return which;
    }

    std::map<int, int> begins, ends, changes;

private:
    void add (std::map<int, int>& which, int index)
    {
        std::lock_guard<std::mutex> lock (mutex);
        ++which[index];
    }

    mutable std::mutex mutex;
};

struct SizeCase
{
    const char* name;
    std::optional<juce::Point<int>> restored;
    juce::Point<int> expected;
};

void PrintTo (const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostedEditorSize : public testing::TestWithParam<SizeCase>
{
};
} // namespace

TEST_P (HostedEditorSize, OpensAtTheSizeInTheState)
{
    const auto& param = GetParam();
    OpenedEditor opened;
    openEditor (opened, param.restored);
    ASSERT_NE (opened.window, nullptr);

    EXPECT_EQ (opened.size(), param.expected);
    EXPECT_EQ (xServer().boundsOnScreen (opened.window->window()).getWidth(), param.expected.x);
    EXPECT_EQ (xServer().boundsOnScreen (opened.window->window()).getHeight(), param.expected.y);
    EXPECT_EQ (xServer().boundsOnScreen (opened.window->pluginWindow()).getWidth(), param.expected.x);
    EXPECT_EQ (xServer().boundsOnScreen (opened.window->pluginWindow()).getHeight(), param.expected.y);

    // Opening the editor keeps the size the state holds.
    EXPECT_EQ (editor::storedEditorSize (*opened.hosted.instance), std::optional (param.expected));
}

INSTANTIATE_TEST_SUITE_P (
    Sizes, HostedEditorSize,
    testing::Values (SizeCase{ "new_instance", std::nullopt, { 530, 260 } },
                     SizeCase{ "restored_1060x520", juce::Point<int> (1060, 520), { 1060, 520 } },
                     SizeCase{ "restored_minimum_353x173", juce::Point<int> (353, 173), { 353, 173 } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (HostedEditor, DraggingTheMixKnobIsOneGestureOfThatParameterOnTheHostSide)
{
    OpenedEditor opened;
    openEditor (opened);
    ASSERT_NE (opened.window, nullptr);
    auto& plugin = *opened.hosted.instance;
    auto* mix = pluginParameters (plugin)[0];
    const auto before = mix->getValue();

    HostEvents events;
    plugin.addListener (&events);

    // Press on the knob's centre, drag 60 pixels up in steps as a hand does, release.
    const auto start = opened.bounds ("Mix").getCentre();
    auto& window = *opened.window;
    window.movePointerTo (start);
    window.setButtonDown (true);

    for (int step = 1; step <= 12; ++step)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        window.movePointerTo (start - juce::Point<int> (0, 5 * step));
    }

    window.setButtonDown (false);
    EXPECT_TRUE (editor::waitFor (
        [&] { return events.count (events.ends).count (mix->getParameterIndex()) > 0; }, editorTimeoutMs));
    // Anything else the release brings has arrived once the editor's picture is still.
    window.movePointerAway();
    EXPECT_TRUE (window.waitUntilSettled (editorTimeoutMs));
    plugin.removeListener (&events);

    // Up is more: the whole travel takes 250 pixels of vertical drag.
    EXPECT_NEAR (mix->getValue(), before + 60.0f / 250.0f, 0.03f);

    const std::map<int, int> oneForMix{ { mix->getParameterIndex(), 1 } };
    EXPECT_EQ (events.count (events.begins), oneForMix);
    EXPECT_EQ (events.count (events.ends), oneForMix);

    const auto changes = events.count (events.changes);
    ASSERT_EQ (changes.size(), 1u) << "changes reported for other parameters";
    EXPECT_EQ (changes.begin()->first, mix->getParameterIndex());
    EXPECT_GE (changes.begin()->second, 1);
}

namespace
{
struct KnobCase
{
    const char* control;
    int index;
    float value;
};

void PrintTo (const KnobCase& c, std::ostream* os)
{
    *os << c.control << " at " << c.value;
}
} // namespace

TEST (HostedEditor, KnobsFollowValuesTheHostSets)
{
    OpenedEditor opened;
    openEditor (opened);
    ASSERT_NE (opened.window, nullptr);
    auto& plugin = *opened.hosted.instance;

    const KnobCase cases[] = {
        { "Mix", 0, 0.0f },       { "Mix", 0, 1.0f },    { "Mix", 0, 0.5f },     { "Delay", 2, 0.75f },
        { "Feedback", 4, 0.25f }, { "LowCut", 5, 1.0f }, { "HighCut", 6, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::PrintToString (c));
        // As automation arrives: the value, then the next audio block.
        pluginParameters (plugin)[c.index]->setValueNotifyingHost (c.value);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        processHosted (plugin, buffer);

        const Knob knob (opened.bounds (c.control));
        juce::Image picture;
        const auto shown = editor::waitFor (
            [&]
            {
                picture = opened.window->capture();
                return picture.isValid() && knobShows (picture, knob, c.value, true);
            },
            editorTimeoutMs);
        EXPECT_TRUE (shown) << knobShows (picture, knob, c.value, true).message();
    }
}

TEST (HostedEditor, OpeningClosingAndReopeningEditorsOfTwoInstancesLeavesNothingBehind)
{
    ASSERT_TRUE (xServer().isOpen()) << xServer().openError();

    // The whole story once more in a process of its own, where what the framework's leak
    // detector (debug builds) and LeakSanitizer (sanitized builds) find shows at its end.
    const char* const childMarker = "YSMER_EDITOR_LIFETIME_CHILD";
    const bool isChild = juce::SystemStats::getEnvironmentVariable (childMarker, {}).isNotEmpty();

    const auto windowsBefore = xServer().countWindowsOfThisProcess();

    {
        auto first = loadOrFail();
        auto second = loadOrFail();
        ASSERT_NE (first.instance, nullptr);
        ASSERT_NE (second.instance, nullptr);

        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round == 0 ? "opening" : "reopening");
            {
                editor::EditorWindow a (*first.instance, xServer());
                editor::EditorWindow b (*second.instance, xServer(), { 600, 0 });
                ASSERT_TRUE (a.waitUntilShown (editorTimeoutMs)) << a.error();
                ASSERT_TRUE (b.waitUntilShown (editorTimeoutMs)) << b.error();
                EXPECT_NE (a.pluginWindow(), b.pluginWindow());
                // Each editor: the host's window and the plug-in's.
                EXPECT_EQ (xServer().countWindowsOfThisProcess(), windowsBefore + 4);
            }

            EXPECT_TRUE (editor::waitFor (
                [&] { return xServer().countWindowsOfThisProcess() == windowsBefore; }, editorTimeoutMs))
                << xServer().countWindowsOfThisProcess() - windowsBefore << " windows left open";
        }
    }

    EXPECT_EQ (xServer().countWindowsOfThisProcess(), windowsBefore);

    if (isChild)
        return;

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto* const info = testing::UnitTest::GetInstance()->current_test_info();
    juce::StringArray command{ self.getFullPathName(), juce::String ("--gtest_filter=") +
                                                           info->test_suite_name() + "." + info->name() };

    setenv (childMarker, "1", 1);
    juce::ChildProcess child;
    const auto started =
        child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    unsetenv (childMarker);
    ASSERT_TRUE (started);

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (editorTimeoutMs));
    EXPECT_EQ (child.getExitCode(), 0u) << output;

    for (const char* report : { "Leaked objects detected", "LeakSanitizer", "AddressSanitizer" })
        EXPECT_FALSE (output.contains (report)) << output;
}
