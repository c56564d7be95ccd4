// The editor in a Windows host: opened in a window of the host's, resized and closed while the
// audio runs and another thread moves the parameters, as a host's automation would; its
// picture held to the Linux editor's, at the design size and after the corner doubled it.
#include "HostedFixture.h"
#include "WindowsEditorPicture.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace ysmer;
using namespace ysmer::test;

namespace
{
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The host's window: a top-level component on the desktop holding the editor. Opaque, as a
// host's windows are: a see-through one is a layered window, painted only as a whole by the
// framework, and shows no child window (the plug-in's) beyond the size it was last painted at.
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor& e, juce::Point<int> topLeft = {})
        : editor (e)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setBounds ({ topLeft.x, topLeft.y, editor.getWidth(), editor.getHeight() });
        addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
        setVisible (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }
    juce::AudioProcessorEditor& editor;
};

// Audio blocks and parameter changes from two threads of their own until stopped.
struct Traffic
{
    explicit Traffic (juce::AudioPluginInstance& p)
        : plugin (p)
    {
        audio = std::thread (
            [this]
            {
                juce::AudioBuffer<float> buffer (2, 512);
                while (!stop)
                {
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (0, i, 0.3f * std::sin (0.05f * (float) i)),
                            buffer.setSample (1, i, 0.0f);
                    processHosted (plugin, buffer);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 512; ++i)
                            if (!std::isfinite (buffer.getSample (ch, i)))
                                broken = true;
                    ++blocks;
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
            });
        automation = std::thread (
            [this]
            {
                auto params = pluginParameters (plugin);
                juce::Random random (42);
                while (!stop)
                {
                    params[random.nextInt (params.size())]->setValueNotifyingHost (random.nextFloat());
                    ++changes;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
    }
    ~Traffic()
    {
        stop = true;
        audio.join();
        automation.join();
    }
    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop{ false }, broken{ false };
    std::atomic<int> blocks{ 0 }, changes{ 0 };
    std::thread audio, automation;
};

// The Linux editor's picture at the design size, as a host shows it (kestrane-snapshot's).
juce::Image linuxPicture()
{
    return juce::ImageFileFormat::loadFrom (juce::File (YSMER_LINUX_EDITOR_PICTURE));
}

// Where the editor draws text, in the 530 x 260 design: the captions, the value boxes, the
// sync list and the output mode button, the logotype, the version lines and the hint line.
// Glyphs may be rasterised differently from the Linux build's; everything else may not.
const juce::Rectangle<int> textBoxes[] = {
    { 15, 70, 70, 20 },   { 15, 155, 70, 20 },   { 95, 70, 70, 20 },    { 90, 155, 80, 20 },
    { 20, 180, 90, 22 },  { 115, 180, 70, 22 },  { 280, 70, 80, 20 },   { 285, 155, 70, 20 },
    { 175, 58, 100, 20 }, { 175, 180, 100, 22 }, { 365, 70, 70, 20 },   { 365, 155, 70, 20 },
    { 445, 70, 70, 20 },  { 445, 155, 70, 20 },  { 285, 180, 110, 22 }, { 390, 180, 70, 22 },
    { 20, 0, 267, 50 },   { 305, 0, 205, 45 },   { 25, 200, 500, 42 },
};

bool inTextBox (juce::Point<int> designPoint)
{
    for (const auto& box : textBoxes)
        if (box.contains (designPoint))
            return true;
    return false;
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

// Text's ink in a box: what is not the panel's blue. Its amount and its extent.
struct Ink
{
    int pixels = 0;
    juce::Rectangle<int> extent;
};

Ink inkIn (const juce::Image& picture, juce::Rectangle<int> box)
{
    const juce::Colour panel (0xFF466FB7);
    Ink ink;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (channelDistance (picture.getPixelAt (x, y), panel) > 24)
            {
                ++ink.pixels;
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                ink.extent = ink.extent.isEmpty() ? pixel : ink.extent.getUnion (pixel);
            }
    return ink;
}

// The Windows picture against the Linux one at the design size: every pixel outside the text
// boxes alike (within a rounding's worth), and in each box about as much ink in about the
// same place.
void expectSameLayout (const juce::Image& windows, const juce::Image& reference)
{
    ASSERT_EQ (windows.getBounds(), reference.getBounds());
    int differing = 0;
    juce::Point<int> firstDifference;

    for (int y = 0; y < reference.getHeight(); ++y)
        for (int x = 0; x < reference.getWidth(); ++x)
            if (!inTextBox ({ x, y }) &&
                channelDistance (windows.getPixelAt (x, y), reference.getPixelAt (x, y)) > 8)
                if (differing++ == 0)
                    firstDifference = { x, y };

    EXPECT_EQ (differing, 0)
        << "first at " << firstDifference.toString() << ": Windows 0x"
        << windows.getPixelAt (firstDifference.x, firstDifference.y).toDisplayString (false) << ", Linux 0x"
        << reference.getPixelAt (firstDifference.x, firstDifference.y).toDisplayString (false);

    for (const auto& box : textBoxes)
    {
        const auto expected = inkIn (reference, box), seen = inkIn (windows, box);
        EXPECT_NEAR (seen.pixels, expected.pixels, 0.15 * expected.pixels) << box.toString();
        EXPECT_LE (std::abs (seen.extent.getX() - expected.extent.getX()), 3) << box.toString();
        EXPECT_LE (std::abs (seen.extent.getRight() - expected.extent.getRight()), 3) << box.toString();
        EXPECT_LE (std::abs (seen.extent.getY() - expected.extent.getY()), 3) << box.toString();
        EXPECT_LE (std::abs (seen.extent.getBottom() - expected.extent.getBottom()), 3) << box.toString();
    }
}

// The picture at twice the design size against the Linux one: where the Linux picture is one
// colour over a 5 x 5 square (between and inside the shapes, away from their edges, which the
// doubled layout's rounding moves by a pixel, and from text), the doubled picture shows that
// colour at the square's centre doubled.
void expectSameLayoutDoubled (const juce::Image& windows, const juce::Image& reference)
{
    ASSERT_EQ (windows.getWidth(), 2 * reference.getWidth());
    ASSERT_EQ (windows.getHeight(), 2 * reference.getHeight());
    int compared = 0, differing = 0;
    juce::Point<int> firstDifference;

    for (int y = 2; y + 2 < reference.getHeight(); ++y)
        for (int x = 2; x + 2 < reference.getWidth(); ++x)
        {
            const auto colour = reference.getPixelAt (x, y);
            bool even = !inTextBox ({ x, y });

            for (int dy = -2; dy <= 2 && even; ++dy)
                for (int dx = -2; dx <= 2 && even; ++dx)
                    even = reference.getPixelAt (x + dx, y + dy) == colour;

            if (!even)
                continue;

            ++compared;
            if (channelDistance (windows.getPixelAt (2 * x + 1, 2 * y + 1), colour) > 8)
                if (differing++ == 0)
                    firstDifference = { x, y };
        }

    EXPECT_GT (compared, reference.getWidth() * reference.getHeight() / 4);
    EXPECT_EQ (differing, 0) << "first at design point " << firstDifference.toString();
}

void keepForLooking (const juce::Image& picture, const juce::String& name)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (picture, out);
}

} // namespace

TEST (WindowsHostedEditor, OpensResizesAndClosesWhileAudioAndAutomationRun)
{
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    auto& plugin = *hosted.instance;
    Traffic traffic (plugin);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 530);
        EXPECT_EQ (editor->getHeight(), 260);
        {
            HostWindow window (*editor);
            ASSERT_NE (window.getPeer(), nullptr);
            pump (150);
            editor->setSize (1060, 520);
            pump (150);
            EXPECT_EQ (editor->getWidth(), 1060);
            EXPECT_EQ (editor->getHeight(), 520);
            EXPECT_EQ (window.getWidth(), 1060);
            // The editor takes its size from its corner and the project, never from the host
            // (it does not offer the host resizing): the framework's host then keeps the view
            // at the plug-in's own size.
            EXPECT_EQ (win32::clientSize (win32::pluginWindowIn (window)), juce::Point<int> (530, 260));
            editor->setSize (353, 173);
            pump (150);
            EXPECT_EQ (editor->getWidth(), 353);
            editor->setSize (530, 260);
            pump (100);
            window.removeChildComponent (editor.get());
        }
        editor.reset();
        pump (50);
    }
    EXPECT_GT (traffic.blocks.load(), 10);
    EXPECT_GT (traffic.changes.load(), 10);
    EXPECT_FALSE (traffic.broken.load());
}

TEST (WindowsHostedEditor, ShowsTheLinuxEditorsPictureAndFollowsItsCornerToTwiceTheSize)
{
    const auto reference = linuxPicture();
    ASSERT_TRUE (reference.isValid()) << YSMER_LINUX_EDITOR_PICTURE;
    auto hosted = loadOrFail();
    ASSERT_NE (hosted.instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (hosted.instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // Below where the other tests' windows open (the tests of a run share Wine's desktop, and
    // the drag goes to whichever window is under the pointer), with room to double.
    HostWindow window (*editor, { 40, 620 });
    pump (300);

    const auto pluginWindow = win32::pluginWindowIn (window);
    ASSERT_NE (pluginWindow, window.getPeer()->getNativeHandle());
    ASSERT_EQ (win32::clientSize (pluginWindow), juce::Point<int> (530, 260));
    const auto designSize = win32::capture (pluginWindow);
    keepForLooking (designSize, "windows-editor.png");
    expectSameLayout (designSize, reference);

    // The corner grip, dragged as a user does, by the design's size again.
    win32::dragWithLeftButton (pluginWindow, { 522, 252 }, { 1052, 512 });
    pump (300);
    EXPECT_EQ (win32::clientSize (pluginWindow), juce::Point<int> (1060, 520));
    EXPECT_EQ (editor->getWidth(), 1060);
    EXPECT_EQ (window.getHeight(), 520);
    const auto doubled = win32::capture (pluginWindow);
    keepForLooking (doubled, "windows-editor-1060x520.png");
    expectSameLayoutDoubled (doubled, reference);
    window.removeChildComponent (editor.get());
}
