#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "X11Window.h"

#include <functional>
#include <optional>

// The hosted plug-in's editor in a top-level window of its own, as a host shows it, and the
// editor's geometry as the user sees it. Shared by kestrane-snapshot and the editor tests.
namespace ysmer::editor
{
// The design every rectangle is given in; an editor of width w shows it scaled by w / 530.
constexpr int baseWidth = 530;
constexpr int baseHeight = 260;
constexpr int resizeCornerSize = 16; // pixels, at every size

float layoutScale (int editorWidth);

// A rectangle of the design at a scale: each coordinate multiplied in single precision and
// truncated toward zero on its own, as the editor lays itself out.
juce::Rectangle<int> scaled (juce::Rectangle<int> base, float scale);

struct NamedControl
{
    const char* name;
    juce::Rectangle<int> base; // in the design; empty for the resize corner
};

// The controls the pointer can be put over by name: the knobs, the sync list, the output
// mode button, and the resize corner ("Resizer").
const std::vector<NamedControl>& namedControls();

// Where a named control lies in an editor of the given size (the resize corner is the
// 16 x 16 square at the bottom right); nothing for an unknown name.
std::optional<juce::Rectangle<int>> controlBounds (const juce::String& name, juce::Point<int> editorSize);

// The editor size kept in the plug-in's settings (uiWidth, uiHeight), read from the state
// the host saves; nothing when the state holds no settings.
std::optional<juce::Point<int>> storedEditorSize (juce::AudioPluginInstance& plugin);

// Sets the editor size a later editor opens with, the way a project does: takes the host's
// state, changes uiWidth and uiHeight in the plug-in's settings inside it and restores it.
// On failure says why in `error`.
bool restoreEditorSize (juce::AudioPluginInstance& plugin, juce::Point<int> size, juce::String& error);

// Whether two pictures have the same size and the same pixels.
bool samePixels (const juce::Image& a, const juce::Image& b);

// Runs the message loop until `condition` holds or `timeoutMs` has passed; returns the
// condition's last answer. The hosted plug-in's windows and timers run on this loop too.
bool waitFor (const std::function<bool()>& condition, int timeoutMs);

// The hosted editor (createEditorIfNeeded) in a real top-level window that takes the
// editor's size. The editor is the plug-in's own window embedded in the host's; pictures
// and pointer events go through the X server. A display scale other than 1 is given to the
// plug-in's view as a host on a high-density screen does (IPlugViewContentScaleSupport),
// before the view is attached; the window then takes the scaled size.
class EditorWindow
{
public:
    EditorWindow (juce::AudioPluginInstance& plugin, x11::Connection& x, juce::Point<int> screenTopLeft = {},
                  float displayScale = 1.0f);
    ~EditorWindow();

    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

    // Why the window could not be shown, if so.
    const juce::String& error() const noexcept { return failure; }

    juce::AudioProcessorEditor* hostEditor() const noexcept { return editor.get(); }

    // The size the host's editor window took from the plug-in, in the screen's pixels.
    juce::Point<int> size() const;

    x11::WindowId window() const;
    x11::WindowId pluginWindow() const noexcept { return plugin; }

    // Waits until the plug-in's window is mapped inside ours at the editor's size and has
    // painted, and its picture has settled. False (with error()) on timeout.
    bool waitUntilShown (int timeoutMs);

    // Waits until consecutive pictures of the window are the same.
    bool waitUntilSettled (int timeoutMs);

    // The window as the screen shows it, the plug-in's window included.
    juce::Image capture() const;

    juce::Point<int> toScreen (juce::Point<int> inWindow) const;
    void movePointerTo (juce::Point<int> inWindow) const;
    // To a point of the screen outside this window.
    void movePointerAway() const;
    void setButtonDown (bool down) const;

private:
    struct TopLevel;

    x11::Connection& x11;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<TopLevel> top;
    x11::WindowId plugin = 0;
    juce::String failure;
};
} // namespace ysmer::editor
