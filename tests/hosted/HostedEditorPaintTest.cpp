// The built bundle's editor as the screen shows it, read back pixel by pixel at several
// sizes: the background, the knobs' bodies and pointers, the logotype's two colours and the
// hint line. Probes of the design's geometry, not stored pictures: the design scales as a
// whole with the width, so each probe is a rectangle of the 530 x 260 design scaled.
#include "HostedEditorSupport.h"

using namespace ysmer;
using namespace ysmer::test;

namespace
{
struct PaintCase
{
    juce::Point<int> size;
};

void PrintTo (const PaintCase& c, std::ostream* os)
{
    *os << c.size.x << "x" << c.size.y;
}

class HostedEditorPaint : public testing::TestWithParam<PaintCase>
{
protected:
    void SetUp() override
    {
        openEditor (opened, GetParam().size);
        ASSERT_NE (opened.window, nullptr);
        ASSERT_EQ (opened.size(), GetParam().size);
        picture = opened.window->capture();
        ASSERT_TRUE (picture.isValid());
        ASSERT_EQ (picture.getWidth(), GetParam().size.x);
        ASSERT_EQ (picture.getHeight(), GetParam().size.y);
    }

    float scale() const { return editor::layoutScale (opened.size().x); }
    juce::Rectangle<int> scaled (juce::Rectangle<int> base) const { return editor::scaled (base, scale()); }

    int whiteInHintArea (const juce::Image& image) const
    {
        return test::whiteInHintArea (image, opened.size());
    }
    int letterPixels() const { return test::letterPixels (opened.size().x); }

    OpenedEditor opened;
    juce::Image picture;
};

const PaintCase paintCases[] = { { { 353, 173 } }, { { 530, 260 } }, { { 1060, 520 } }, { { 2120, 1040 } } };

std::string caseName (const testing::TestParamInfo<PaintCase>& info)
{
    return "w" + std::to_string (info.param.size.x) + "_h" + std::to_string (info.param.size.y);
}
// A fresh folder for the tool's pictures, removed with the guard, also when an assertion ends the
// test early.
struct TemporaryFolder
{
    TemporaryFolder() { EXPECT_TRUE (folder.createDirectory()); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    const juce::File folder = juce::File::createTempFile ("kestrane-snapshot");
};

// One run of the snapshot tool with these arguments: its exit status and what it printed.
struct SnapshotRun
{
    bool finished = false;
    juce::uint32 exitCode = 0;
    juce::String output;
};

SnapshotRun runSnapshotTool (juce::StringArray arguments)
{
    arguments.insert (0, KESTRANE_SNAPSHOT_TOOL);
    juce::ChildProcess tool;
    SnapshotRun run;

    if (!tool.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = tool.readAllProcessOutput();
    run.finished = tool.waitForProcessToFinish (editorTimeoutMs);
    run.exitCode = tool.getExitCode();
    return run;
}

// The picture the tool writes of the bundle under test with these arguments (invalid if none),
// checking that the run succeeded without a note.
juce::Image snapshotPicture (juce::StringArray arguments)
{
    const TemporaryFolder folder;
    const auto picturePath = folder.file ("editor picture.png");
    arguments.addArray (
        { "--plugin", bundleUnderTest().getFullPathName(), "-o", picturePath.getFullPathName() });

    const auto run = runSnapshotTool (arguments);
    EXPECT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 0u) << run.output;
    EXPECT_FALSE (run.output.contains ("note:")) << run.output;

    return juce::ImageFileFormat::loadFrom (picturePath);
}
} // namespace

TEST_P (HostedEditorPaint, BackgroundIsTheBlueOfTheDesign)
{
    // Points of the design that no control, caption or text covers.
    const juce::Point<int> basePoints[] = { { 5, 55 },   { 525, 55 },  { 300, 30 },
                                            { 10, 195 }, { 265, 252 }, { 2, 2 } };

    for (const auto& base : basePoints)
    {
        const juce::Point<int> at ((int) ((float) base.x * scale()), (int) ((float) base.y * scale()));
        const auto colour = picture.getPixelAt (at.x, at.y);
        EXPECT_TRUE (isBackground (colour))
            << "design point " << base.toString() << ", pixel " << at.toString() << ": " << describe (colour);
    }
}

TEST_P (HostedEditorPaint, KnobsAreBlackWithAWhitePointerAndTheShiftKnobTheOtherWayRound)
{
    // A new instance: mix, feedback and shift at mid travel (pointer straight up), delay at
    // the start of its travel, low cut and high cut where their defaults lie.
    struct Probe
    {
        const char* control;
        int index;
        bool whitePointerOnBlack;
    };

    const Probe probes[] = {
        { "Mix", 0, true },    { "Delay", 2, true },   { "Feedback", 4, true },
        { "LowCut", 5, true }, { "HighCut", 6, true }, { "Shift", 1, false },
    };

    for (const auto& probe : probes)
    {
        const auto value = ysmer::pluginParameters (*opened.hosted.instance)[probe.index]->getValue();
        EXPECT_TRUE (
            knobShows (picture, Knob (opened.bounds (probe.control)), value, probe.whitePointerOnBlack))
            << probe.control << " at " << value;
    }
}

TEST_P (HostedEditorPaint, LogotypeIsWhiteThenBlackThenWhite)
{
    // The name's fragments are drawn into overlapping rectangles: white (20, 0, 30, 50) and
    // (39, 0, 120, 50), black (141, 0, 70, 50), white (207, 0, 80, 50). Where only one of them
    // reaches, only its colour shows.
    struct Band
    {
        const char* what;
        juce::Rectangle<int> base;
        bool white;
    };

    const Band bands[] = {
        { "first letter", { 20, 0, 19, 50 }, true },
        { "rest of the first word", { 50, 0, 91, 50 }, true },
        { "first half of the second word", { 159, 0, 48, 50 }, false },
        { "second half of the second word", { 211, 0, 76, 50 }, true },
    };

    for (const auto& band : bands)
    {
        SCOPED_TRACE (band.what);
        const auto area = scaled (band.base);
        const auto white = countPixels (picture, area, isWhite);
        const auto black = countPixels (picture, area, isBlack);
        EXPECT_GE (band.white ? white : black, letterPixels());
        EXPECT_EQ (band.white ? black : white, 0);
    }

    // Nothing else of the top band is black: the version line is white.
    EXPECT_EQ (countPixels (picture, scaled ({ 0, 0, 141, 50 }), isBlack), 0);
    EXPECT_EQ (countPixels (picture, scaled ({ 211, 0, 319, 50 }), isBlack), 0);
}

TEST_P (HostedEditorPaint, TheProductWordsHalvesEachReadWholeInTheirOwnColour)
{
    // From the black half's box to the end of the white half's: every column holds letters of
    // one half only, the black half's columns all left of the white half's, and at twice the
    // design size and more a column of bare background between the two (the face's own
    // spacing between two letters).
    const auto area = scaled ({ 141, 0, 160, 50 });
    int lastBlack = -1, firstWhite = -1;

    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        const auto column = area.withX (x).withWidth (1);
        const auto black = countPixels (picture, column, isBlack);
        const auto white = countPixels (picture, column, isWhite);
        EXPECT_FALSE (black > 0 && white > 0)
            << "column " << x << ": " << black << " black, " << white << " white";

        if (black > 0)
            lastBlack = x;

        if (white > 0 && firstWhite < 0)
            firstWhite = x;
    }

    ASSERT_GE (lastBlack, 0);
    ASSERT_GE (firstWhite, 0);
    EXPECT_LT (lastBlack, firstWhite);

    if (scale() < 2.0f)
        return;

    int bareColumns = 0;

    for (int x = lastBlack + 1; x < firstWhite; ++x)
        if (countPixels (picture, area.withX (x).withWidth (1), isBackground) == area.getHeight())
            ++bareColumns;

    EXPECT_GE (bareColumns, 1) << "between columns " << lastBlack << " and " << firstWhite;
}

TEST_P (HostedEditorPaint, HintLineIsEmptyAtRestAndExplainsTheKnobUnderThePointer)
{
    EXPECT_EQ (whiteInHintArea (picture), 0);

    auto& window = *opened.window;
    window.movePointerTo (opened.bounds ("Mix").getCentre());
    juce::Image hovered;
    EXPECT_TRUE (editor::waitFor (
        [&]
        {
            hovered = window.capture();
            return hovered.isValid() && whiteInHintArea (hovered) >= letterPixels();
        },
        editorTimeoutMs))
        << whiteInHintArea (hovered) << " white pixels in the hint line";

    // While hovered the knob's pointer dims: neither white nor black.
    const Knob mix (opened.bounds ("Mix"));
    const auto dimmed = mix.pixelAt (Knob::angleFor (0.5f), 0.75f);
    const auto colour = hovered.getPixelAt (dimmed.x, dimmed.y);
    EXPECT_FALSE (isWhite (colour) || isBlack (colour)) << describe (colour);

    window.movePointerAway();
    EXPECT_TRUE (editor::waitFor (
        [&]
        {
            const auto now = window.capture();
            return now.isValid() && whiteInHintArea (now) == 0;
        },
        editorTimeoutMs));
}

INSTANTIATE_TEST_SUITE_P (Sizes, HostedEditorPaint, testing::ValuesIn (paintCases), caseName);

namespace
{
// An editor of `size` (in the design's units) at a host's display scale.
struct LeaveCase
{
    juce::Point<int> size;
    float displayScale;
};

void PrintTo (const LeaveCase& c, std::ostream* os)
{
    *os << c.size.x << "x" << c.size.y << " at display scale " << c.displayScale;
}

class HostedEditorHover : public testing::TestWithParam<LeaveCase>
{
};

// How two pictures of the same size differ: the number of pixels and the rectangle they lie in.
juce::String differences (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return "sizes " + a.getBounds().toString() + " and " + b.getBounds().toString();

    int count = 0;
    juce::Rectangle<int> where;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                ++count;
                where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
            }

    return juce::String (count) + " pixels differ, within " + where.toString();
}

std::string leaveCaseName (const testing::TestParamInfo<LeaveCase>& info)
{
    return "w" + std::to_string (info.param.size.x) + "_x" +
           std::to_string ((int) (info.param.displayScale * 10.0f));
}

// The window's bottom band, from the hint line down, in a window `size` pixels large.
juce::Rectangle<int> bottomBand (juce::Point<int> size)
{
    return juce::Rectangle<int> (0, editor::scaled ({ 0, 200, 0, 0 }, editor::layoutScale (size.x)).getY(),
                                 size.x, size.y)
        .getIntersection ({ size.x, size.y });
}
} // namespace

// The hint's letters reach below its line (the descenders of "frequency shifting", at some
// roundings of the scaled rectangle), and so do the captions' into their borders. Once the
// pointer has been over a control, the whole window has painted again (as when a window that
// covered it goes away) and the pointer has left, the window's bottom band, from the hint line
// down, is pixel for pixel as it first showed: nothing of the hint left behind, nothing of the
// captions lost. (The knobs above repaint with the edge smoothing of another origin, a level
// or so apart.)
TEST_P (HostedEditorHover, LeavesTheWindowAsItFirstShowedOnceThePointerHasGone)
{
    const auto& param = GetParam();
    OpenedEditor opened;
    openEditor (opened, param.size, param.displayScale);
    ASSERT_NE (opened.window, nullptr);

    auto& window = *opened.window;
    const auto size = opened.size();
    const auto fresh = window.capture();
    ASSERT_TRUE (fresh.isValid());
    const auto band = bottomBand (size).getIntersection (fresh.getBounds());

    for (const char* control : { "Shift", "Delay", "Sync" })
    {
        SCOPED_TRACE (control);
        window.movePointerTo (opened.bounds (control).getCentre());
        juce::Image hovered;
        EXPECT_TRUE (editor::waitFor (
            [&]
            {
                hovered = window.capture();
                return hovered.isValid() &&
                       whiteInHintArea (hovered, size, param.displayScale) >= letterPixels (size.x);
            },
            editorTimeoutMs))
            << whiteInHintArea (hovered, size, param.displayScale) << " white pixels in the hint line";

        ASSERT_TRUE (exposeWholeWindow (window.pluginWindow()));
        ASSERT_TRUE (window.waitUntilSettled (editorTimeoutMs));

        window.movePointerAway();
        EXPECT_TRUE (editor::waitFor (
            [&]
            {
                const auto now = window.capture();
                return now.isValid() && whiteInHintArea (now, size, param.displayScale) == 0;
            },
            editorTimeoutMs));
        ASSERT_TRUE (window.waitUntilSettled (editorTimeoutMs));

        const auto after = window.capture();
        EXPECT_TRUE (editor::samePixels (fresh.getClippedImage (band), after.getClippedImage (band)))
            << differences (fresh.getClippedImage (band), after.getClippedImage (band)) << " of the band "
            << band.toString();
    }
}

// Sizes whose scaled hint rectangle ends on different fractions of a pixel, and host display
// scales.
INSTANTIATE_TEST_SUITE_P (SizesAndScales, HostedEditorHover,
                          testing::Values (LeaveCase{ { 353, 173 }, 1.0f }, LeaveCase{ { 530, 260 }, 1.0f },
                                           LeaveCase{ { 617, 302 }, 1.0f }, LeaveCase{ { 795, 390 }, 1.0f },
                                           LeaveCase{ { 1060, 520 }, 1.0f },
                                           LeaveCase{ { 2120, 1040 }, 1.0f }, LeaveCase{ { 530, 260 }, 1.5f },
                                           LeaveCase{ { 530, 260 }, 2.0f }, LeaveCase{ { 583, 286 }, 1.5f }),
                          leaveCaseName);

// The window made larger by its corner: the pointer stays on the corner, so the same hint is
// drawn again at each new scale, its letters reaching below the line at other rows. Once the
// pointer has gone, the bottom band is pixel for pixel as the window opened again at that size
// shows it: nothing of the hint's letters at any scale on the way left behind.
TEST (HostedEditorHover, LeavesNothingOfTheHintOnceTheCornerHasResizedTheWindow)
{
    OpenedEditor opened;
    openEditor (opened);
    ASSERT_NE (opened.window, nullptr);
    auto& window = *opened.window;
    const auto from = opened.size();
    ASSERT_EQ (from, juce::Point<int> (530, 260));

    const auto start = from - juce::Point<int> (8, 8);
    window.movePointerTo (start);
    EXPECT_TRUE (editor::waitFor (
        [&]
        {
            const auto now = window.capture();
            return now.isValid() && whiteInHintArea (now, from) >= letterPixels (from.x);
        },
        editorTimeoutMs));

    // 88 x 43 pixels larger, in steps as a hand drags.
    window.setButtonDown (true);

    for (int step = 1; step <= 11; ++step)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        window.movePointerTo (start + juce::Point<int> (8 * step, juce::roundToInt (3.9f * (float) step)));
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    window.setButtonDown (false);

    std::optional<juce::Point<int>> stored;
    EXPECT_TRUE (editor::waitFor (
        [&]
        {
            stored = editor::storedEditorSize (*opened.hosted.instance);
            const auto now = window.capture();
            return stored.has_value() && stored->x > from.x + 40 && opened.size() == *stored &&
                   now.isValid() && now.getWidth() == stored->x &&
                   whiteInHintArea (now, *stored) >= letterPixels (stored->x);
        },
        editorTimeoutMs))
        << "the window is " << opened.size().toString();
    ASSERT_TRUE (stored.has_value());
    const auto to = *stored;

    window.movePointerAway();
    EXPECT_TRUE (editor::waitFor (
        [&]
        {
            const auto now = window.capture();
            return now.isValid() && whiteInHintArea (now, to) == 0;
        },
        editorTimeoutMs));
    ASSERT_TRUE (window.waitUntilSettled (editorTimeoutMs));
    const auto left = window.capture().getClippedImage (bottomBand (to));
    opened.window.reset();

    editor::EditorWindow again (*opened.hosted.instance, xServer());
    again.movePointerAway();
    ASSERT_TRUE (again.waitUntilShown (editorTimeoutMs)) << again.error();
    ASSERT_EQ (again.size(), to);
    const auto expected = again.capture().getClippedImage (bottomBand (to));
    EXPECT_TRUE (editor::samePixels (expected, left))
        << differences (expected, left) << " of the band " << bottomBand (to).toString() << " at "
        << to.toString();
}

namespace
{
// Counts the ends of gestures the host's side of the plug-in reports.
struct GestureEnds : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++count; }

    std::atomic<int> count{ 0 };
};
} // namespace

// The pointer that drags a knob may leave the control, and the window, before the button is
// let go: no control sees it come or go, and the hint changes only when the knob, moving,
// repaints the window beneath it. The hint it then leaves behind goes all the same: once the
// button is up, the knob back at its value and the pointer gone, the bottom band is pixel for
// pixel as it first showed.
TEST (HostedEditorHover, LeavesNothingOfTheHintWhenADragTakesThePointerOutOfTheWindow)
{
    OpenedEditor opened;
    openEditor (opened);
    ASSERT_NE (opened.window, nullptr);
    auto& window = *opened.window;
    const auto size = opened.size();
    const auto fresh = window.capture();
    ASSERT_TRUE (fresh.isValid());
    const auto band = bottomBand (size);

    auto& plugin = *opened.hosted.instance;
    auto* shift = pluginParameters (plugin)[1];
    const auto before = shift->getValue();

    const auto start = opened.bounds ("Shift").getCentre();
    window.movePointerTo (start);
    EXPECT_TRUE (editor::waitFor (
        [&]
        {
            const auto now = window.capture();
            return now.isValid() && whiteInHintArea (now, size) >= letterPixels (size.x);
        },
        editorTimeoutMs));

    // Straight down and out of the window's bottom, in steps as a hand drags.
    GestureEnds gestureEnds;
    plugin.addListener (&gestureEnds);
    window.setButtonDown (true);

    for (int step = 1; step <= 12; ++step)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        window.movePointerTo (start + juce::Point<int> (0, 15 * step));
    }

    EXPECT_TRUE (editor::waitFor (
        [&]
        {
            const auto now = window.capture();
            return shift->getValue() != before && now.isValid() && whiteInHintArea (now, size) == 0;
        },
        editorTimeoutMs))
        << "the drag did not move the knob and clear the hint";
    window.setButtonDown (false);
    window.movePointerAway();
    EXPECT_TRUE (editor::waitFor ([&] { return gestureEnds.count.load() > 0; }, editorTimeoutMs))
        << "the host saw no end of the drag";
    plugin.removeListener (&gestureEnds);

    // The knob back at its value, as automation brings it: the value, then the next block.
    shift->setValueNotifyingHost (before);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    processHosted (plugin, buffer);
    const Knob knob (opened.bounds ("Shift"));
    juce::Image shown;
    EXPECT_TRUE (editor::waitFor (
        [&]
        {
            shown = window.capture();
            return shown.isValid() && knobShows (shown, knob, before, false);
        },
        editorTimeoutMs))
        << knobShows (shown, knob, before, false).message();
    ASSERT_TRUE (window.waitUntilSettled (editorTimeoutMs));
    const auto after = window.capture();
    EXPECT_TRUE (editor::samePixels (fresh.getClippedImage (band), after.getClippedImage (band)))
        << differences (fresh.getClippedImage (band), after.getClippedImage (band)) << " of the band "
        << band.toString();
}

TEST (SnapshotTool, WritesTheEditorAtTheAskedSizeWithTheHintOfTheHoveredControl)
{
    const auto picture = snapshotPicture ({ "--size", "1060x520", "--hover", "Feedback" });
    ASSERT_TRUE (picture.isValid());
    ASSERT_EQ (picture.getWidth(), 1060);
    ASSERT_EQ (picture.getHeight(), 520);

    EXPECT_TRUE (isBackground (picture.getPixelAt (10, 110))) << describe (picture.getPixelAt (10, 110));
    EXPECT_GE (countPixels (picture, editor::scaled ({ 25, 204, 500, 38 }, 2.0f), isWhite), 48);

    // The hovered knob dims its pointer, the others keep theirs white.
    const auto pointerAt = [&] (const char* control)
    {
        const Knob knob (*editor::controlBounds (control, { 1060, 520 }));
        const auto p = knob.pixelAt (Knob::angleFor (0.5f), 0.75f);
        return picture.getPixelAt (p.x, p.y);
    };
    EXPECT_FALSE (isWhite (pointerAt ("Feedback"))) << describe (pointerAt ("Feedback"));
    EXPECT_TRUE (isWhite (pointerAt ("Mix"))) << describe (pointerAt ("Mix"));
}

TEST (SnapshotTool, WritesTheEditorAtAHostsDisplayScale)
{
    const auto picture = snapshotPicture ({ "--scale", "1.5", "--hover", "Sync" });
    ASSERT_TRUE (picture.isValid());
    ASSERT_EQ (picture.getWidth(), 795);
    ASSERT_EQ (picture.getHeight(), 390);

    // The list's hint is in the bottom line.
    EXPECT_GE (whiteInHintArea (picture, { 795, 390 }, 1.5f), letterPixels (795));
}

TEST (SnapshotTool, RefusesUnknownControlsAndBadSizesInOneLine)
{
    const char* const badArguments[][2] = { { "--hover", "Volume" },
                                            { "--size", "big" },
                                            { "--size", "530" },
                                            { "--scale", "0.5" },
                                            { "--scale", "two" } };

    for (const auto& bad : badArguments)
    {
        SCOPED_TRACE (std::string (bad[0]) + " " + bad[1]);
        const auto run = runSnapshotTool ({ bad[0], bad[1], "-o", "unused.png" });
        ASSERT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, 2u);
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
        EXPECT_TRUE (run.output.startsWith ("kestrane-snapshot: ")) << run.output;
    }

    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("unused.png").exists());
}

// Without --hover the pointer is kept off the window, also where the window is larger than the
// screen and covers it whole (the pointer would otherwise rest on whatever control lies there).
TEST (SnapshotTool, WindowLargerThanTheScreenShowsNoHintUnlessAsked)
{
    const auto picture = snapshotPicture ({ "--size", "2650x1300" });
    ASSERT_TRUE (picture.isValid());
    ASSERT_EQ (picture.getWidth(), 2650);
    EXPECT_EQ (whiteInHintArea (picture, { 2650, 1300 }), 0);
}

// One rule for the exit status: 2 for a command line that cannot be understood (a picture not
// named .png among them: PNG data under another name), 1 for one that cannot be carried out.
TEST (SnapshotTool, ExitStatusSaysWhetherTheCommandLineOrTheWorkFailed)
{
    const TemporaryFolder temporary;
    ASSERT_TRUE (temporary.folder.isDirectory());
    const auto& folder = temporary.folder;
    const struct
    {
        std::vector<juce::String> arguments;
        juce::uint32 status;
        juce::String says;
    } cases[] = {
        { { "-o", folder.getChildFile ("x.jpg").getFullPathName() }, 2, "writes PNG files (name it .png)" },
        { { "--scale", "3", "-o", folder.getChildFile ("x.PNG.gif").getFullPathName() }, 2, "writes PNG files" },
        { { "--bogus", "-o", folder.getChildFile ("x.png").getFullPathName() }, 2, "unknown argument --bogus" },
        { { "--plugin", "/", "-o", folder.getChildFile ("x.png").getFullPathName() }, 1, "not a VST3 bundle" },
        { { "--plugin", folder.getFullPathName(), "-o", folder.getChildFile ("x.png").getFullPathName() },
          1,
          "not a VST3 bundle" },
        { { "--version" }, 0, "kestrane-snapshot 1.2.8" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray arguments;
        for (const auto& argument : c.arguments)
            arguments.add (argument);
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto run = runSnapshotTool (arguments);
        ASSERT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, c.status) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
    }
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// -o names a file in a folder that is there: a missing folder is refused, as the render tool
// refuses one, and nothing is created (not even at the root).
TEST (SnapshotTool, RefusesAnOutputInAMissingFolder)
{
    const auto folder =
        juce::File ("/kestrane-snapshot-missing-" + juce::String (juce::Random().nextInt64()));
    const auto target = folder.getChildFile ("x.png");
    const auto run =
        runSnapshotTool ({ "--plugin", bundleUnderTest().getFullPathName(), "-o", target.getFullPathName() });
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 1u) << run.output;
    EXPECT_TRUE (run.output.contains ("the folder " + folder.getFullPathName() + " does not exist"))
        << run.output;
    EXPECT_FALSE (folder.exists());
}
