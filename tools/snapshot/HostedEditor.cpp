/*
 * Hosts a plug-in's editor in a plain X11 window, so that a caller can find its controls, capture
 * its picture and drive the pointer over it. The free functions work without a window: some place
 * the named controls for a given editor size, others read or rewrite the size kept inside the
 * plug-in's saved state. EditorWindow attaches the editor when constructed. waitUntilShown then
 * finds the plug-in's own window and waits for a steady picture, so call it before trusting a
 * capture or a pointer position. The waits run the message loop themselves and therefore belong on
 * the message thread.
 */
#include "HostedEditor.h"

#include <cstring>

namespace ysmer::editor
{
// Only the width sets the scale, 1 at baseWidth; the height is never consulted.
float layoutScale (int editorWidth)
{
    return (float) editorWidth / (float) baseWidth;
}

// Each of the four numbers is scaled and truncated on its own. At scale 1.5, { 15, 90, 70, 65 }
// becomes { 22, 135, 105, 97 }: 22.5 and 97.5 lose their halves.
juce::Rectangle<int> scaled (juce::Rectangle<int> base, float scale)
{
    const auto times = [scale] (int value) { return (int) ((float) value * scale); };
    return { times (base.getX()), times (base.getY()), times (base.getWidth()), times (base.getHeight()) };
}

// Rectangles are in the unscaled layout, for an editor baseWidth wide. The list is built on the
// first call and shared afterwards, so the returned reference stays valid.
const std::vector<NamedControl>& namedControls()
{
    static const std::vector<NamedControl> controls{
        { "Mix", { 15, 90, 70, 65 } },
        { "Delay", { 95, 90, 70, 65 } },
        { "Shift", { 175, 78, 100, 100 } },
        { "Feedback", { 285, 90, 70, 65 } },
        { "LowCut", { 365, 90, 70, 65 } },
        { "HighCut", { 445, 90, 70, 65 } },
        { "Sync", { 115, 180, 70, 22 } },
        { "OutputMode", { 390, 180, 70, 22 } },
        { "Resizer", {} },
    };
    return controls;
}

// Names must match exactly, letter case included; an unknown name gives nullopt, not an empty
// rectangle.
std::optional<juce::Rectangle<int>> controlBounds (const juce::String& name, juce::Point<int> editorSize)
{
    for (const auto& control : namedControls())
    {
        if (name != control.name)
            continue;

        // An empty base marks the control that sticks to the bottom right corner. Its size stays
        // resizeCornerSize at any editor size, so it bypasses the scaling below.
        if (control.base.isEmpty())
            return juce::Rectangle<int> (editorSize.x - resizeCornerSize, editorSize.y - resizeCornerSize,
                                         resizeCornerSize, resizeCornerSize);

        return scaled (control.base, layoutScale (editorSize.x));
    }

    return std::nullopt;
}

//==============================================================================
namespace
{
constexpr const char* settingsTag = "MYPLUGINSETTINGS";
constexpr juce::uint32 xmlBlockMagic = 0x21324356; // the framework's XML-in-binary header

// The plug-in's component state inside the host's state: the framework's VST3 host keeps
// it as base64 in the "IComponent" child of its "VST3PluginState" document.
struct HostState
{
    std::unique_ptr<juce::XmlElement> document;
    // Points into document, which owns it: a change made here is part of the document when that is
    // written out again, and the pointer must not outlive it.
    juce::XmlElement* component = nullptr;
    juce::MemoryBlock componentState;

    // Our settings document inside the component state: where its block starts, how long
    // it is, and the document itself.
    size_t settingsOffset = 0, settingsLength = 0;
    // Set only when the whole search succeeded, so testing this one pointer is enough: when it is
    // not null, document, component and the two offsets are valid too.
    std::unique_ptr<juce::XmlElement> settings;

    explicit HostState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock hostState;
        plugin.getStateInformation (hostState);
        document = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

        if (document == nullptr || !document->hasTagName ("VST3PluginState"))
            return;

        component = document->getChildByName ("IComponent");

        if (component == nullptr)
            return;

        componentState.fromBase64Encoding (component->getAllSubText());
        const auto* bytes = static_cast<const char*> (componentState.getData());
        const auto size = componentState.getSize();

        // The settings block may start at any byte, so each offset is tried. Writing the bound as
        // offset + 8 < size keeps the unsigned arithmetic from wrapping for states shorter than
        // the 8-byte header.
        for (size_t offset = 0; offset + 8 < size; ++offset)
        {
            if (juce::ByteOrder::littleEndianInt (bytes + offset) != xmlBlockMagic)
                continue;

            const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + offset + 4);

            if (offset + 8 + textLength > size)
                continue;

            auto parsed = juce::AudioProcessor::getXmlFromBinary (bytes + offset, (int) (size - offset));

            // The magic number alone proves little, as other data may contain it or another XML
            // block may come first. The search ends only at a block that parses and carries our
            // tag.
            if (parsed != nullptr && parsed->hasTagName (settingsTag))
            {
                settingsOffset = offset;
                settingsLength = 8 + textLength + 1; // the text is stored with its terminating zero
                settings = std::move (parsed);
                return;
            }
        }
    }
};

juce::uint32 bigEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + offset);
}

// The sum is made in 64 bits so that a negative delta works: a stored 100 with delta -5 becomes
// 95. The result is put back in big-endian byte order, overwriting the same four bytes.
void addToBigEndianAt (juce::MemoryBlock& block, size_t offset, juce::int64 delta)
{
    const auto value = (juce::uint32) ((juce::int64) bigEndianAt (block, offset) + delta);
    const auto stored = juce::ByteOrder::swapIfLittleEndian (value);
    block.copyFrom (&stored, offset, sizeof (stored));
}
} // namespace

// No settings document gives nullopt; a document without the attributes gives -1 for each missing
// one, so the two cases can be told apart.
std::optional<juce::Point<int>> storedEditorSize (juce::AudioPluginInstance& plugin)
{
    HostState state (plugin);

    if (state.settings == nullptr)
        return std::nullopt;

    return juce::Point<int> (state.settings->getIntAttribute ("uiWidth", -1),
                             state.settings->getIntAttribute ("uiHeight", -1));
}

// Changes the two size attributes and splices the new settings block into the otherwise unchanged
// component state, which goes back to the plug-in inside the host's document. The error text is
// written only on failure.
bool restoreEditorSize (juce::AudioPluginInstance& plugin, juce::Point<int> size, juce::String& error)
{
    HostState state (plugin);

    if (state.settings == nullptr)
    {
        error = "the plug-in's state holds no settings document";
        return false;
    }

    state.settings->setAttribute ("uiWidth", size.x);
    state.settings->setAttribute ("uiHeight", size.y);

    juce::MemoryBlock settingsBlock;
    juce::AudioProcessor::copyXmlToBinary (*state.settings, settingsBlock);

    const auto& old = state.componentState;
    // Three pieces: the bytes before the old block, the new block, the bytes after the old one.
    // The new block can differ in length, for instance when a width goes from three digits to
    // four, so overwriting in place would not do.
    juce::MemoryBlock edited;
    edited.append (old.getData(), state.settingsOffset);
    edited.append (settingsBlock.getData(), settingsBlock.getSize());
    edited.append (static_cast<const char*> (old.getData()) + state.settingsOffset + state.settingsLength,
                   old.getSize() - state.settingsOffset - state.settingsLength);

    // A state that may replace an older plug-in format wraps the settings in a header and a
    // bank whose byte counts (big-endian) include them: they grow or shrink with the block.
    const auto delta = (juce::int64) settingsBlock.getSize() - (juce::int64) state.settingsLength;

    if (old.getSize() >= 16 && bigEndianAt (old, 0) == juce::ByteOrder::bigEndianInt ("VstW"))
    {
        // The word at 4 counts the header bytes after the first 8, so a value of 8 puts the bank
        // at 16.
        const size_t bank = 8 + bigEndianAt (old, 4);

        // The last count fixed below occupies bank + 156 to bank + 159, so the bank's 160 bytes
        // must end before the settings begin. That part was copied unchanged, which is why offsets
        // found in the old state also hold in the edited one.
        if (bank + 160 <= state.settingsOffset &&
            bigEndianAt (old, bank) == juce::ByteOrder::bigEndianInt ("CcnK") &&
            bigEndianAt (old, bank + 8) == juce::ByteOrder::bigEndianInt ("FBCh"))
        {
            addToBigEndianAt (edited, bank + 4, delta);   // the bank's size
            addToBigEndianAt (edited, bank + 156, delta); // the chunk's size
        }
    }

    // The old text has to go first, since getAllSubText would otherwise return both encodings
    // joined together.
    state.component->deleteAllTextElements();
    state.component->addTextElement (edited.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (*state.document, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());

    // Setting the state reports no result, so the size is read back from a freshly fetched state
    // to learn whether the plug-in took it.
    const auto stored = storedEditorSize (plugin);

    if (!stored.has_value() || *stored != size)
    {
        error = "the plug-in did not take the editor size " + juce::String (size.x) + "x" +
                juce::String (size.y) + " from its state";
        return false;
    }

    return true;
}

// Invalid images never count as the same, not even two of them, so a failed capture cannot pass
// for a steady picture.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);

    // Compared row by row over the visible pixels only, because rows may be padded and the
    // padding's bytes mean nothing.
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y),
                         (size_t) (a.getWidth() * pa.pixelStride)) != 0)
            return false;

    return true;
}

// The condition is tested before the clock and once more after the deadline, so even a timeout of
// 0 tries it twice. Conditions may have side effects and may run the message loop themselves,
// which can stretch the wait past the deadline.
bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        if (condition())
            return true;

        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

//==============================================================================
// The host's top-level window: nothing but the editor, and the editor's size.
struct EditorWindow::TopLevel : public juce::Component
{
    // Opaque promises that paint covers the whole area, which the black fill does. waitUntilShown
    // relies on that same black to recognise an editor that has not painted yet.
    TopLevel() { setOpaque (true); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Keeps the window at the editor's size when the editor resizes itself; waitUntilShown needs
    // the two to agree.
    void childBoundsChanged (juce::Component* child) override
    {
        if (child != nullptr)
            setSize (child->getWidth(), child->getHeight());
    }
};

// On failure the constructor returns early with the reason in failure and no window made. The
// object remains usable: size() is then empty, window() is 0 and waitUntilShown returns false,
// leaving the reason in place.
EditorWindow::EditorWindow (juce::AudioPluginInstance& instance, x11::Connection& x,
                            juce::Point<int> screenTopLeft, float displayScale)
    : x11 (x)
{
    if (!x11.isOpen())
    {
        failure = x11.openError();
        return;
    }

    editor.reset (instance.createEditorIfNeeded());

    if (editor == nullptr)
    {
        failure = "the plug-in created no editor";
        return;
    }

    // The framework's host hands this to the view's content scale and sizes its window to
    // the view's scaled size.
    if (displayScale != 1.0f)
        editor->setScaleFactor (displayScale);

    top = std::make_unique<TopLevel>();
    top->setName ("YsmerKestrane");
    top->setVisible (false);
    top->addAndMakeVisible (*editor);
    top->setBounds (editor->getBounds().withPosition (screenTopLeft));
    top->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);

    // Before the window is mapped, so that everything it ever shows is kept whole.
    if (auto* peer = top->getPeer())
        x11.keepContentsOffScreen ((x11::WindowId) peer->getNativeHandle());

    // Showing the window makes the host attach the plug-in's view to it.
    top->setVisible (true);
}

EditorWindow::~EditorWindow()
{
    // The editor goes first (the host detaches the plug-in's view from our window), then
    // the window.
    if (top != nullptr && editor != nullptr)
        top->removeChildComponent (editor.get());

    editor.reset();
    top.reset();
}

juce::Point<int> EditorWindow::size() const
{
    return editor != nullptr ? juce::Point<int> (editor->getWidth(), editor->getHeight())
                             : juce::Point<int>();
}

x11::WindowId EditorWindow::window() const
{
    if (top != nullptr)
        if (auto* peer = top->getPeer())
            return (x11::WindowId) peer->getNativeHandle();

    return 0;
}

bool EditorWindow::waitUntilShown (int timeoutMs)
{
    if (editor == nullptr)
        return false;

    const auto shown = [this]
    {
        // The plug-in's window is the largest framework window below ours (the host's
        // framework may keep small helper windows of its own there).
        plugin = 0;
        // Starting from 0 with a strict comparison passes over windows without area, and of
        // equally large ones the first is kept.
        int largest = 0;

        for (auto candidate : x11.frameworkWindowsBelow (window()))
        {
            const auto area = x11.boundsOnScreen (candidate);

            if (area.getWidth() * area.getHeight() > largest)
            {
                largest = area.getWidth() * area.getHeight();
                plugin = candidate;
            }
        }

        if (plugin == 0 || !x11.isMapped (plugin))
            return false;

        // The editor component, the plug-in's window and our window change size at different
        // moments, so all three must agree before a picture is worth taking.
        const auto editorSize = size();
        const auto pluginBounds = x11.boundsOnScreen (plugin);
        const auto windowBounds = x11.boundsOnScreen (window());

        if (pluginBounds.getWidth() != editorSize.x || pluginBounds.getHeight() != editorSize.y ||
            windowBounds.getWidth() != editorSize.x || windowBounds.getHeight() != editorSize.y)
            return false;

        // Until the plug-in paints, its window shows the host's black.
        const auto picture = capture();

        if (!picture.isValid())
            return false;

        // Every seventh pixel in both directions is enough to find painted content, and a single
        // one that is not opaque black ends the search.
        for (int y = 0; y < picture.getHeight(); y += 7)
            for (int x = 0; x < picture.getWidth(); x += 7)
                if (picture.getPixelAt (x, y).getARGB() != 0xFF000000)
                    return true;

        return false;
    };

    // The last try leaves its finding in plugin, which selects the message: 0 means no window was
    // found at all. The settling below gets the full timeout again, so the call can take about
    // twice timeoutMs.
    if (!waitFor (shown, timeoutMs))
    {
        failure = plugin == 0 ? "the plug-in's window did not appear in the host's window"
                              : "the plug-in's window did not show at the editor's size " +
                                    juce::String (size().x) + "x" + juce::String (size().y);
        return false;
    }

    if (!waitUntilSettled (timeoutMs))
    {
        failure = "the editor's picture did not settle";
        return false;
    }

    return true;
}

bool EditorWindow::waitUntilSettled (int timeoutMs)
{
    // Settled: the same picture three times running, with the message loop (and with it
    // the plug-in's repaints) running for a while between the pictures.
    auto previous = capture();
    int sameInARow = 0;

    return waitFor (
        [&]
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
            auto current = capture();
            // Counts equal neighbours, not pictures: two equal comparisons in a row mean three
            // equal pictures. A difference starts the count again from 0.
            sameInARow = samePixels (previous, current) ? sameInARow + 1 : 0;
            previous = std::move (current);
            return sameInARow >= 2;
        },
        timeoutMs);
}

juce::Image EditorWindow::capture() const
{
    return x11.capture (window());
}

// The window's position is asked for on each call, so the result holds after a move. A window at
// (100, 50) turns (15, 90) into (115, 140).
juce::Point<int> EditorWindow::toScreen (juce::Point<int> inWindow) const
{
    return x11.boundsOnScreen (window()).getPosition() + inWindow;
}

void EditorWindow::movePointerTo (juce::Point<int> inWindow) const
{
    x11.movePointer (toScreen (inWindow));
}

void EditorWindow::movePointerAway() const
{
    const auto screen = x11.screenBounds();
    const auto ours = x11.boundsOnScreen (window());
    // A rectangle's right and bottom edges lie one past its last pixel, hence the 1s: on a
    // 1920x1080 screen at the origin the first candidate is (1919, 1079).
    const juce::Point<int> candidates[] = { screen.getBottomRight() - juce::Point<int> (1, 1),
                                            screen.getBottomLeft() - juce::Point<int> (0, 1),
                                            screen.getTopRight() - juce::Point<int> (1, 0),
                                            screen.getTopLeft() };

    // Takes the first screen corner outside our window; if the window covers all four, the pointer
    // stays where it is.
    for (const auto& candidate : candidates)
    {
        if (!ours.contains (candidate))
        {
            x11.movePointer (candidate);
            return;
        }
    }
}

// Takes no position, so bring the pointer to its place with movePointerTo first, and pair each
// press with a release.
void EditorWindow::setButtonDown (bool down) const
{
    x11.setButton1Down (down);
}
} // namespace ysmer::editor
