// kestrane-snapshot: a picture of the YsmerKestrane editor as a host shows it. The bundle is
// loaded with the framework's VST3 host, its editor opened in a real top-level window, and
// the window read back from the X server. See --help.
#include "DescriptionCache.h"
#include "HostedEditor.h"
#include "HostedPlugin.h"

#include <cstdlib>
#include <iostream>

namespace
{
const char* const usageText = R"(Usage:
  kestrane-snapshot [options] -o OUTPUT.png

Opens the YsmerKestrane editor through a VST3 host in a window of its own and writes the
window, as the screen shows it, to a PNG file. Needs an X display (e.g. xvfb-run -a).

Options:
  -o, --output FILE.png  the picture to write
  --plugin PATH          YsmerKestrane.vst3 (default: in ~/.vst3, else in /usr/lib/vst3)
  --size WxH             open the editor at this size (default: the plug-in's stored size,
                         530x260 for a new instance); 353x173 to 6095x2990, aspect 530:260
  --scale FACTOR         the display scale a host on a high-density screen gives the editor
                         (1 to 4, default 1); the picture is FACTOR times the size
  --hover NAME           put the pointer over a control so the hint line explains it:
                         Mix Delay Shift Feedback LowCut HighCut Sync OutputMode Resizer
  --timeout SECONDS      how long to wait for the editor to show (default 30)
  -h, --help             show this text
  --version              show the tool's version

Without --hover the pointer is kept off the window, so that no control shows a hint.

Exit status: 0 when the picture was written; 2 when the command line cannot be understood (an
unknown option, a bad value, an output not named .png); 1 when it cannot be carried out (no X
display, a missing folder, an unusable bundle, an editor that does not show).
)";

struct Options
{
    juce::File output, bundle;
    std::optional<juce::Point<int>> size;
    float scale = 1.0f;
    juce::String hover;
    int timeoutMs = 30000;
    bool help = false;
    bool version = false;
};

struct Failure
{
    juce::String message;
    int status;
};

juce::File fileArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

Options parse (const juce::StringArray& args)
{
    Options options;
    options.bundle = ysmer::defaultBundle (KESTRANE_BUILD_TREE_BUNDLE);

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto value = [&]
        {
            if (i + 1 >= args.size())
                throw Failure{ arg + " needs a value", 2 };
            return args[++i];
        };

        if (arg == "-h" || arg == "--help")
            options.help = true;
        else if (arg == "--version")
            options.version = true;
        else if (arg == "-o" || arg == "--output")
            options.output = fileArgument (value());
        else if (arg == "--plugin")
            options.bundle = fileArgument (value());
        else if (arg == "--size")
        {
            const auto text = value();
            const auto width = text.upToFirstOccurrenceOf ("x", false, false);
            const auto height = text.fromFirstOccurrenceOf ("x", false, false);

            if (!width.containsOnly ("0123456789") || !height.containsOnly ("0123456789") ||
                width.isEmpty() || height.isEmpty() || width.length() > 5 || height.length() > 5)
                throw Failure{ "--size " + text + ": expected WIDTHxHEIGHT, e.g. 1060x520", 2 };

            options.size = juce::Point<int> (width.getIntValue(), height.getIntValue());
        }
        else if (arg == "--scale")
        {
            const auto text = value();
            const auto factor = text.getFloatValue();

            if (!text.containsOnly ("0123456789.") || text.isEmpty() || factor < 1.0f || factor > 4.0f)
                throw Failure{ "--scale " + text + ": expected a factor from 1 to 4, e.g. 2", 2 };

            options.scale = factor;
        }
        else if (arg == "--hover")
        {
            options.hover = value();

            if (!ysmer::editor::controlBounds (options.hover,
                                               { ysmer::editor::baseWidth, ysmer::editor::baseHeight }))
            {
                juce::StringArray names;
                for (const auto& control : ysmer::editor::namedControls())
                    names.add (control.name);
                throw Failure{ "--hover " + options.hover + ": expected one of " + names.joinIntoString (" "),
                               2 };
            }
        }
        else if (arg == "--timeout")
        {
            const auto text = value();
            const auto seconds = text.getDoubleValue();

            if (!text.containsOnly ("0123456789.") || seconds <= 0.0 || seconds > 3600.0)
                throw Failure{ "--timeout " + text + ": expected seconds, more than 0", 2 };

            options.timeoutMs = (int) (seconds * 1000.0);
        }
        else
            throw Failure{ "unknown argument " + arg + " (see --help)", 2 };
    }

    if (options.help || options.version)
        return options;

    if (options.output == juce::File())
        throw Failure{ "no output file (-o OUTPUT.png; see --help)", 2 };

    // The picture is PNG data, so it goes under a PNG name, as the render tool's spectrogram does.
    if (!options.output.hasFileExtension (".png"))
        throw Failure{ "-o " + options.output.getFullPathName() + ": the tool writes PNG files (name it .png)",
                       2 };

    // The picture goes into a folder that is there, as the render tool's files do: a mistyped
    // path is named, not created.
    if (!options.output.getParentDirectory().isDirectory())
        throw Failure{ "-o " + options.output.getFullPathName() + ": the folder " +
                           options.output.getParentDirectory().getFullPathName() + " does not exist",
                       1 };

    return options;
}

// Where the window goes: the top left of the screen, unless the control the pointer is to
// be put over would then lie off the screen (a window larger than the screen): then the
// window is moved up and left until the control shows. Without a control, a window that would
// cover the whole screen starts one pixel in, so that the pointer has a place off it. What lies
// off the screen is still painted and captured whole.
juce::Point<int> windowPosition (const Options& options, juce::Point<int> editorSize,
                                 juce::Rectangle<int> screen)
{
    if (options.hover.isEmpty())
        return juce::Rectangle<int> (editorSize.x, editorSize.y).contains (screen) ? juce::Point<int> (1, 1)
                                                                                   : juce::Point<int>();

    const auto target = ysmer::editor::controlBounds (options.hover, editorSize);
    const auto margin = 8;
    const auto x = juce::jmin (0, screen.getRight() - margin - target->getRight());
    const auto y = juce::jmin (0, screen.getBottom() - margin - target->getBottom());
    return { x, y };
}

void writePng (const juce::Image& picture, const juce::File& target)
{
    // Written next to the target and renamed, so the file appears under its name only whole.
    const auto partial = target.getSiblingFile ("." + target.getFileName() + ".partial");
    bool written = false;

    {
        juce::FileOutputStream stream (partial);

        if (stream.openedOk())
        {
            stream.truncate();
            written = juce::PNGImageFormat().writeImageToStream (picture, stream);
            stream.flush();
            written = written && !stream.getStatus().failed();
        }
    }

    if (!written || !partial.moveFileTo (target))
    {
        partial.deleteFile();
        throw Failure{ "cannot write " + target.getFullPathName(), 1 };
    }
}

// The window's size in the screen's pixels for an editor size at a display scale.
juce::Point<int> scaledSize (juce::Point<int> size, float scale)
{
    return { juce::roundToInt ((float) size.x * scale), juce::roundToInt ((float) size.y * scale) };
}

juce::String sizeText (juce::Point<int> size)
{
    return juce::String (size.x) + "x" + juce::String (size.y);
}

void run (const Options& options)
{
    // A wrong --plugin is named before a display is even asked for.
    if (const auto problem = ysmer::bundleProblem (options.bundle); problem.isNotEmpty())
        throw Failure{ problem, 1 };

    ysmer::x11::Connection x11;

    if (!x11.isOpen())
        throw Failure{ x11.openError(), 1 };

    juce::String error;
    auto hosted = ysmer::loadHostedPlugin (options.bundle, 48000.0, 512, 2, error);

    if (hosted.instance == nullptr)
        throw Failure{ error, 1 };

    // The editor opens at the size stored in the plug-in's settings, and nothing a host
    // does to the view changes that: the editor does not declare itself resizable to the
    // host, so the framework's host window never calls IPlugView::onSize on it (it only
    // asks getSize), and checkSizeConstraint answers with the editor's current size; a host
    // window resized to 1060x520 keeps a 530x260 plug-in window in its corner. So the size
    // goes in the way a project brings it: through the state, before the editor opens.
    if (options.size.has_value() &&
        !ysmer::editor::restoreEditorSize (*hosted.instance, *options.size, error))
        throw Failure{ error, 1 };

    const auto storedSize =
        ysmer::editor::storedEditorSize (*hosted.instance)
            .value_or (juce::Point<int> (ysmer::editor::baseWidth, ysmer::editor::baseHeight));
    const auto expectedSize = scaledSize (storedSize, options.scale);

    juce::Image picture;
    juce::Point<int> shownSize;

    {
        ysmer::editor::EditorWindow window (
            *hosted.instance, x11, windowPosition (options, expectedSize, x11.screenBounds()), options.scale);
        // No hover effect from wherever the pointer happens to rest.
        window.movePointerAway();

        if (!window.waitUntilShown (options.timeoutMs))
            throw Failure{ window.error(), 1 };

        shownSize = window.size();

        if (options.size.has_value())
            if (const auto asked = scaledSize (*options.size, options.scale); shownSize != asked)
                std::cerr << "kestrane-snapshot: note: the editor opened at " << sizeText (shownSize)
                          << ", not " << sizeText (asked) << "\n";

        if (options.hover.isNotEmpty())
        {
            const auto before = window.capture();
            const auto target = ysmer::editor::controlBounds (options.hover, shownSize);
            window.movePointerTo (target->getCentre());

            // The control reacts to the pointer and the hint line follows with a repaint.
            const auto changed = ysmer::editor::waitFor (
                [&]
                {
                    const auto now = window.capture();
                    return now.isValid() && !ysmer::editor::samePixels (now, before);
                },
                juce::jmin (options.timeoutMs, 5000));

            if (!changed)
                std::cerr << "kestrane-snapshot: note: the picture did not change with the pointer over "
                          << options.hover << "\n";

            if (!window.waitUntilSettled (options.timeoutMs))
                throw Failure{ "the editor's picture did not settle", 1 };
        }
        else
        {
            // Once more now that the window is where it shows: a window larger than the screen
            // was placed to leave the pointer a place off it.
            window.movePointerAway();
            if (!window.waitUntilSettled (options.timeoutMs))
                throw Failure{ "the editor's picture did not settle", 1 };
        }

        picture = window.capture();
    }

    if (!picture.isValid())
        throw Failure{ "cannot read the editor's window", 1 };

    writePng (picture, options.output);
    std::cout << options.output.getFullPathName() << ": the editor at " << sizeText (shownSize)
              << (options.scale != 1.0f ? " (display scale " + juce::String (options.scale) + ")"
                                        : juce::String())
              << (options.hover.isNotEmpty() ? ", pointer over " + options.hover : juce::String()) << "\n";
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        const auto options = parse (args);

        if (options.help)
        {
            std::cout << usageText;
            return 0;
        }

        if (options.version)
        {
            std::cout << "kestrane-snapshot " KESTRANE_VERSION "\n";
            return 0;
        }

        juce::ScopedJuceInitialiser_GUI framework;
        run (options);
        return 0;
    }
    catch (const Failure& failure)
    {
        std::cerr << "kestrane-snapshot: " << failure.message << "\n";
        return failure.status;
    }
}
