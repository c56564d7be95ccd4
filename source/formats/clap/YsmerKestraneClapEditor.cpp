// The editor in the host's window: the gui extension. The processor's own editor, embedded in
// the window the host hands over (X11 or Win32), sized in the host's pixels at the host's scale
// and within the editor's own limits; a size the user drags at the editor's corner is asked of
// the host. Main thread only.

#include "YsmerKestraneClapPlugin.h"
#include "YsmerKestraneEditor2016.h"

#include <cmath>
#include <cstring>

namespace ysmer::clap
{
namespace
{
using Design = YsmerKestraneEditorComponent;

class EditorWindow final : public Editor, private juce::ComponentListener
{
public:
    explicit EditorWindow (Plugin& pluginIn)
        : plugin (pluginIn)
    {
        resizeLimits.setSizeLimits (Design::minWidth, Design::minHeight, Design::maxWidth, Design::maxHeight);
        resizeLimits.setFixedAspectRatio ((double) Design::baseWidth / (double) Design::baseHeight);
        prepareWindowSystem();
        view.reset (plugin.processor->createEditorIfNeeded());

        if (view != nullptr)
            view->addComponentListener (this);
    }

    ~EditorWindow() override
    {
        if (view != nullptr)
        {
            view->removeComponentListener (this);
            view->removeFromDesktop();
            // The processor forgets its editor before the editor goes, as every client does.
            plugin.processor->editorBeingDeleted (view.get());
        }

        view.reset();
    }

    bool valid() const { return view != nullptr; }

    bool setScale (double newScale)
    {
        if (!std::isfinite (newScale) || newScale <= 0.0)
            return false;

        scale = newScale;
        view->setScaleFactor ((float) scale);
        return true;
    }

    void size (uint32_t& width, uint32_t& height) const
    {
        width = toHost (view->getWidth());
        height = toHost (view->getHeight());
    }

    // The nearest size the editor can take to the one the host names, in the host's pixels.
    void adjust (uint32_t& width, uint32_t& height)
    {
        juce::Rectangle<int> bounds (0, 0, fromHost (width), fromHost (height));
        resizeLimits.checkBounds (bounds, view->getLocalBounds(), {}, false, false, true, true);
        width = toHost (bounds.getWidth());
        height = toHost (bounds.getHeight());
    }

    bool setSize (uint32_t width, uint32_t height)
    {
        adjust (width, height);
        const juce::ScopedValueSetter<bool> fromHostSide (applyingHostSize, true);
        view->setSize (fromHost (width), fromHost (height));
        return true;
    }

    bool setParent (const clap_window_t& window)
    {
        void* native = nativeWindowOf (window);

        if (native == nullptr)
            return false;

        view->setVisible (true);
        view->addToDesktop (0, native);
        return view->isOnDesktop();
    }

    void show (bool visible) { view->setVisible (visible); }

private:
    // The host's pixels of a length of the editor's: the framework's own rounding of a scaled
    // component (the smallest whole rectangle holding it), so the host's window and the
    // editor's agree to the pixel.
    uint32_t toHost (int logical) const
    {
        return (uint32_t) juce::jmax (1, (int) std::ceil (logical * scale - 1.0e-9));
    }

    // The longest length of the editor's that fits in `physical` of the host's pixels.
    int fromHost (uint32_t physical) const
    {
        int logical = juce::jmax (1, (int) std::floor (physical / scale));

        while (logical > 1 && toHost (logical) > physical)
            --logical;

        while (toHost (logical + 1) <= physical)
            ++logical;

        return logical;
    }

    // The user dragged the editor's corner: the host's window is asked to follow.
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (!wasResized || applyingHostSize || plugin.hostGui == nullptr ||
            plugin.hostGui->request_resize == nullptr)
            return;

        uint32_t width = 0, height = 0;
        size (width, height);
        plugin.hostGui->request_resize (plugin.host, width, height);
    }

    Plugin& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> view;
    juce::ComponentBoundsConstrainer resizeLimits;
    double scale = 1.0;
    bool applyingHostSize = false;
};

EditorWindow* windowOf (const clap_plugin_t* p)
{
    auto& plugin = Plugin::of (p);
    return plugin.onMainThread() ? static_cast<EditorWindow*> (plugin.editor.get()) : nullptr;
}

bool supported (const char* api, bool floating)
{
    return api != nullptr && !floating && std::strcmp (api, windowApi()) == 0;
}
} // namespace

const void* Editor::extension (const char* name) noexcept
{
    static const clap_plugin_gui_t gui{
        [] (const clap_plugin_t*, const char* api, bool floating) { return supported (api, floating); },
        [] (const clap_plugin_t*, const char** api, bool* floating)
        {
            *api = windowApi();
            *floating = false;
            return true;
        },
        [] (const clap_plugin_t* p, const char* api, bool floating)
        {
            auto& plugin = Plugin::of (p);

            if (!plugin.onMainThread() || plugin.editor != nullptr || !supported (api, floating))
                return false;

            auto window = std::make_unique<EditorWindow> (plugin);

            if (!window->valid())
                return false;

            plugin.editor = std::move (window);
            return true;
        },
        [] (const clap_plugin_t* p)
        {
            if (windowOf (p) != nullptr)
                Plugin::of (p).editor.reset();
        },
        [] (const clap_plugin_t* p, double scale)
        {
            auto* window = windowOf (p);
            return window != nullptr && window->setScale (scale);
        },
        [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
        {
            auto* window = windowOf (p);

            if (window == nullptr)
                return false;

            window->size (*width, *height);
            return true;
        },
        [] (const clap_plugin_t* p) { return windowOf (p) != nullptr; },
        [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
        {
            if (windowOf (p) == nullptr)
                return false;

            *hints = { true, true, true, (uint32_t) Design::baseWidth, (uint32_t) Design::baseHeight };
            return true;
        },
        [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
        {
            auto* window = windowOf (p);

            if (window == nullptr)
                return false;

            window->adjust (*width, *height);
            return true;
        },
        [] (const clap_plugin_t* p, uint32_t width, uint32_t height)
        {
            auto* window = windowOf (p);
            return window != nullptr && window->setSize (width, height);
        },
        [] (const clap_plugin_t* p, const clap_window_t* parent)
        {
            auto* window = windowOf (p);
            return window != nullptr && parent != nullptr && supported (parent->api, false) &&
                   window->setParent (*parent);
        },
        [] (const clap_plugin_t*, const clap_window_t*) { return false; },
        [] (const clap_plugin_t*, const char*) {},
        [] (const clap_plugin_t* p)
        {
            auto* window = windowOf (p);

            if (window != nullptr)
                window->show (true);

            return window != nullptr;
        },
        [] (const clap_plugin_t* p)
        {
            auto* window = windowOf (p);

            if (window != nullptr)
                window->show (false);

            return window != nullptr;
        },
    };

    return std::strcmp (name, CLAP_EXT_GUI) == 0 ? &gui : nullptr;
}
} // namespace ysmer::clap
