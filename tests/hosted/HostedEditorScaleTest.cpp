// The built bundle's editor on a high-density screen: the host gives the plug-in's view a
// display scale (IPlugViewContentScaleSupport) before attaching it, as hosts do there. The
// window takes the scaled size, the drawing is made at the screen's resolution (not a small
// picture blown up), the hint line and the resize corner work, and the size kept with the
// project stays in the design's units, so the project reopens at the same size on an
// ordinary screen.
#include "HostedEditorSupport.h"

using namespace ysmer;
using namespace ysmer::test;

namespace
{
struct ScaleCase
{
    float displayScale;
    juce::Point<int> window;
};

void PrintTo (const ScaleCase& c, std::ostream* os)
{
    *os << "scale " << c.displayScale;
}

class HostedEditorScale : public testing::TestWithParam<ScaleCase>
{
protected:
    void SetUp() override
    {
        openEditor (opened, std::nullopt, GetParam().displayScale);
        ASSERT_NE (opened.window, nullptr);
    }

    float displayScale() const { return GetParam().displayScale; }

    OpenedEditor opened;
};

enum class Shade
{
    black,
    background,
    between
};

Shade shadeOf (juce::Colour c)
{
    return isBlack (c) ? Shade::black : isBackground (c) ? Shade::background : Shade::between;
}
} // namespace

TEST_P (HostedEditorScale, ShowsAtTheScaledSizeAndKeepsTheDesignSizeInTheState)
{
    const auto expected = GetParam().window;
    EXPECT_EQ (opened.size(), expected);
    EXPECT_EQ (xServer().boundsOnScreen (opened.window->window()).getWidth(), expected.x);
    EXPECT_EQ (xServer().boundsOnScreen (opened.window->window()).getHeight(), expected.y);
    EXPECT_EQ (xServer().boundsOnScreen (opened.window->pluginWindow()).getWidth(), expected.x);
    EXPECT_EQ (xServer().boundsOnScreen (opened.window->pluginWindow()).getHeight(), expected.y);

    EXPECT_EQ (editor::storedEditorSize (*opened.hosted.instance),
               std::optional (juce::Point<int> (530, 260)));
}

TEST_P (HostedEditorScale, KnobEdgesAreDrawnAtTheScreensResolution)
{
    const auto picture = opened.window->capture();
    ASSERT_TRUE (picture.isValid());

    // The mix knob's body: centre (50, 122.5) and radius 30 in the design. Down the column
    // through its centre, below the pointer, the body's lower edge lies at 152.5 design units.
    // Drawn for the screen, the black ends within a pixel of that edge times the scale, with
    // at most one pixel of mixed colour; a picture made at the design size and enlarged
    // smears the edge over the scale's width in pixels (more at the half pixel there).
    const auto s = displayScale();
    const int column = (int) std::floor (50.0f * s);
    const float edge = 152.5f * s;
    const int top = (int) (146.0f * s), bottom = (int) (154.5f * s);

    int firstNotBlack = -1, mixed = 0;

    for (int y = top; y < bottom; ++y)
    {
        const auto shade = shadeOf (picture.getPixelAt (column, y));

        if (shade != Shade::black && firstNotBlack < 0)
            firstNotBlack = y;

        if (firstNotBlack >= 0)
        {
            EXPECT_NE (shade, Shade::black) << "black again at " << y;
            mixed += shade == Shade::between ? 1 : 0;
        }
    }

    EXPECT_NEAR ((float) firstNotBlack, edge, 1.0f);
    EXPECT_LE (mixed, 1) << "the edge is " << mixed << " pixels wide";
}

TEST_P (HostedEditorScale, TheHintLineExplainsTheKnobAndTheCornerUnderThePointer)
{
    auto& window = *opened.window;
    const auto size = opened.size();
    EXPECT_EQ (whiteInHintArea (window.capture(), size, displayScale()), 0);

    for (const char* control : { "Mix", "Resizer" })
    {
        SCOPED_TRACE (control);
        // The corner is 16 design units square on a scaled screen: its centre.
        const auto target = juce::String (control) == "Resizer"
                                ? size - juce::Point<int> (juce::roundToInt (8.0f * displayScale()),
                                                           juce::roundToInt (8.0f * displayScale()))
                                : opened.bounds (control).getCentre();
        window.movePointerTo (target);
        juce::Image hovered;
        EXPECT_TRUE (editor::waitFor (
            [&]
            {
                hovered = window.capture();
                return hovered.isValid() &&
                       whiteInHintArea (hovered, size, displayScale()) >= letterPixels (size.x);
            },
            editorTimeoutMs))
            << whiteInHintArea (hovered, size, displayScale()) << " white pixels in the hint line";

        window.movePointerAway();
        EXPECT_TRUE (editor::waitFor (
            [&]
            {
                const auto now = window.capture();
                return now.isValid() && whiteInHintArea (now, size, displayScale()) == 0;
            },
            editorTimeoutMs));
    }
}

TEST_P (HostedEditorScale, TheCornerResizesInDesignUnitsAndAnOrdinaryScreenReopensAtThatSize)
{
    auto& window = *opened.window;
    const auto s = displayScale();
    const auto start =
        opened.size() - juce::Point<int> (juce::roundToInt (8.0f * s), juce::roundToInt (8.0f * s));

    // 53 x 26 design units larger: the pointer moves that far times the scale.
    window.movePointerTo (start);
    window.setButtonDown (true);

    for (int step = 1; step <= 10; ++step)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        window.movePointerTo (start + juce::Point<int> (juce::roundToInt (5.3f * s * (float) step),
                                                        juce::roundToInt (2.6f * s * (float) step)));
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    window.setButtonDown (false);
    window.movePointerAway();

    EXPECT_TRUE (editor::waitFor (
        [&]
        {
            const auto now = editor::storedEditorSize (*opened.hosted.instance);
            return now.has_value() && now->x != 530;
        },
        editorTimeoutMs));
    EXPECT_TRUE (window.waitUntilSettled (editorTimeoutMs));
    const auto stored = editor::storedEditorSize (*opened.hosted.instance);
    ASSERT_TRUE (stored.has_value());
    EXPECT_NEAR (stored->x, 583, 3);
    EXPECT_NEAR ((float) stored->x / (float) stored->y, 530.0f / 260.0f, 0.01f);

    // The window follows at the scale.
    EXPECT_TRUE (editor::waitFor (
        [&]
        {
            return std::abs (opened.size().x - juce::roundToInt ((float) stored->x * s)) <= 1 &&
                   std::abs (opened.size().y - juce::roundToInt ((float) stored->y * s)) <= 1;
        },
        editorTimeoutMs))
        << opened.size().toString() << " for " << stored->toString();

    // Closed and opened again on an ordinary screen: the stored size, pixel for pixel.
    opened.window.reset();
    editor::EditorWindow ordinary (*opened.hosted.instance, xServer());
    ASSERT_TRUE (ordinary.waitUntilShown (editorTimeoutMs)) << ordinary.error();
    EXPECT_EQ (ordinary.size(), *stored);
    EXPECT_EQ (editor::storedEditorSize (*opened.hosted.instance), stored);
}

INSTANTIATE_TEST_SUITE_P (DisplayScales, HostedEditorScale,
                          testing::Values (ScaleCase{ 1.25f, { 663, 325 } }, ScaleCase{ 1.5f, { 795, 390 } },
                                           ScaleCase{ 2.0f, { 1060, 520 } }, ScaleCase{ 3.0f, { 1590, 780 } }),
                          [] (const auto& testInfo)
                          {
                              return "x" + juce::String (testInfo.param.displayScale).replaceCharacter ('.', '_')
                                               .toStdString();
                          });

//==============================================================================
// A window made large by its size reads as the same window made large by a host's display
// scale: each caption, value, the list's text and the button's text stands where it does
// there and is as wide, within a pixel or two of rounding. (The design's fixed pixels, the
// labels' borders among them, scale with the rest.)
namespace
{
struct SizeAgainstScale
{
    float displayScale;
    juce::Point<int> size; // the design size times the scale
};

void PrintTo (const SizeAgainstScale& c, std::ostream* os)
{
    *os << c.size.x << "x" << c.size.y << " against display scale " << c.displayScale;
}

class HostedEditorTextsAtSize : public testing::TestWithParam<SizeAgainstScale>
{
};

struct TextBox
{
    const char* what;
    juce::Rectangle<int> base;
    bool whiteText; // else dark text on the background
};

const TextBox textBoxes[] = {
    { "Mix caption", { 15, 70, 70, 20 }, true },
    { "Delay caption", { 95, 70, 70, 20 }, true },
    { "Feedback caption", { 280, 70, 80, 20 }, true },
    { "Shift caption", { 175, 58, 100, 20 }, true },
    { "Low Cut caption", { 365, 70, 70, 20 }, true },
    { "High Cut caption", { 445, 70, 70, 20 }, true },
    { "Delay Sync caption", { 20, 180, 90, 22 }, true },
    { "Output Mode caption", { 285, 180, 110, 22 }, true },
    { "mix value", { 15, 155, 70, 20 }, true },
    { "delay value", { 90, 155, 80, 20 }, true },
    { "feedback value", { 285, 155, 70, 20 }, true },
    { "shift value", { 175, 180, 100, 22 }, true },
    { "low cut value", { 365, 155, 70, 20 }, true },
    { "high cut value", { 445, 155, 70, 20 }, true },
    { "sync list", { 115, 180, 70, 22 }, false },
    { "output mode button", { 390, 180, 70, 22 }, false },
};

// The first and one past the last column of `area` that hold letters.
juce::Range<int> inkColumns (const juce::Image& picture, juce::Rectangle<int> area, bool whiteText)
{
    const auto isInk = [whiteText] (juce::Colour c)
    { return whiteText ? isWhite (c) : c.getRed() <= 0x40 && c.getGreen() <= 0x50 && c.getBlue() <= 0x80; };

    juce::Range<int> columns;

    for (int x = area.getX(); x < area.getRight(); ++x)
        if (countPixels (picture, area.withX (x).withWidth (1), isInk) > 0)
            columns = columns.isEmpty() ? juce::Range<int> (x, x + 1) : columns.getUnionWith ({ x, x + 1 });

    return columns;
}

juce::Image pictureOf (std::optional<juce::Point<int>> size, float displayScale)
{
    OpenedEditor opened;
    openEditor (opened, size, displayScale);
    return opened.window != nullptr ? opened.window->capture() : juce::Image();
}
} // namespace

TEST_P (HostedEditorTextsAtSize, EveryTextStandsAndReadsAsAtTheDisplayScale)
{
    const auto& param = GetParam();
    const auto bySize = pictureOf (param.size, 1.0f);
    const auto byScale = pictureOf (juce::Point<int> (530, 260), param.displayScale);
    ASSERT_TRUE (bySize.isValid());
    ASSERT_TRUE (byScale.isValid());
    ASSERT_EQ (bySize.getBounds(), byScale.getBounds());

    for (const auto& box : textBoxes)
    {
        SCOPED_TRACE (box.what);
        const auto area = editor::scaled (box.base, param.displayScale);
        const auto atSize = inkColumns (bySize, area, box.whiteText);
        const auto atScale = inkColumns (byScale, area, box.whiteText);
        ASSERT_FALSE (atScale.isEmpty());
        ASSERT_FALSE (atSize.isEmpty());

        // Two pixels for the edges' rounding; a text 11 % wider is 15 pixels wider at twice
        // the design size.
        EXPECT_NEAR (atSize.getStart(), atScale.getStart(), 2);
        EXPECT_NEAR (atSize.getEnd(), atScale.getEnd(), 2);
        EXPECT_NEAR ((float) atSize.getLength() / (float) atScale.getLength(), 1.0f, 0.02f)
            << atSize.getLength() << " pixels wide, " << atScale.getLength() << " at the display scale";
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, HostedEditorTextsAtSize,
                          testing::Values (SizeAgainstScale{ 1.5f, { 795, 390 } },
                                           SizeAgainstScale{ 2.0f, { 1060, 520 } },
                                           SizeAgainstScale{ 4.0f, { 2120, 1040 } }),
                          [] (const testing::TestParamInfo<SizeAgainstScale>& c)
                          { return "x" + std::to_string ((int) (c.param.displayScale * 10.0f)); });
