// kestrane-render: renders audio files through the YsmerKestrane VST3 plug-in, loaded with the
// framework's VST3 host the way a DAW loads it. See --help.
#include "Demo.h"
#include "Render.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

namespace
{
using namespace kestrane;

const char* const usageText = R"(Usage:
  kestrane-render [options] INPUT OUTPUT.wav
  kestrane-render --list [--set NAME=VALUE ...] [--state FILE] [--save-state FILE]
  kestrane-render --demo FOLDER [--plugin PATH]

Renders an audio file (WAV, AIFF, FLAC or Ogg Vorbis; mono or stereo) through the
YsmerKestrane VST3 plug-in and writes a stereo WAV file at the input's sample rate.

Options:
  --plugin PATH          the YsmerKestrane.vst3 bundle (default: ~/.vst3/YsmerKestrane.vst3)
  --set NAME=VALUE       set a parameter, e.g. --set shift=100Hz --set delay=250ms
                         --set feedback=60% --set sync=1/8. --set stereo=mono
                         (sync: Free, 1/64 ... 4/4T; stereo: mono or stereo)
  --list                 print every parameter with its range, default and current value
  --bpm X                host tempo for synced delays (default 120)
  --block N              host block size in samples (default 512)
  --tail SECONDS         render on after the input ends so the echoes decay; stops
                         early once the output has stayed below -90 dBFS for a second
  --format int24|float32 output sample format (default int24)
  --spectrogram FILE.png picture of the input and output spectra side by side
  --state FILE           load a saved state (.vstpreset) before the --set values
  --save-state FILE      save the state after the --set values (.vstpreset)
  --demo FOLDER          synthesise a test signal and render a few settings into FOLDER
  -h, --help             show this text
  --version              show the tool's version
)";

struct UsageError : ToolError
{
    using ToolError::ToolError;
};

void onSignal (int)
{
    stopRequested.store (true);
}

double parseNumber (const std::string& option, const std::string& text, double lowest, double highest)
{
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);

    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite (value) || value < lowest ||
        value > highest)
        throw UsageError (option + " " + text + ": expected a number from " +
                          juce::String (lowest).toStdString() + " to " +
                          juce::String (highest).toStdString());
    return value;
}

struct CommandLine
{
    RenderOptions options;
    std::vector<juce::File> files;
    juce::File demoFolder;
    bool help = false;
    bool version = false;
};

juce::File fileArgument (const std::string& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (text));
}

CommandLine parse (int argc, char** argv)
{
    CommandLine command;
    auto& options = command.options;
    bool pluginGiven = false;

    for (int i = 1; i < argc; ++i)
    {
        std::string argument = argv[i];

        if (argument.size() < 2 || argument[0] != '-' || argument == "--")
        {
            command.files.push_back (fileArgument (argument));
            continue;
        }

        // Both "--option value" and "--option=value".
        std::string name = argument;
        std::optional<std::string> inlineValue;
        if (const auto equals = argument.find ('=');
            argument.rfind ("--", 0) == 0 && equals != std::string::npos)
        {
            name = argument.substr (0, equals);
            inlineValue = argument.substr (equals + 1);
        }

        auto value = [&]() -> std::string
        {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argc)
                throw UsageError (name + ": needs a value (see --help)");
            return argv[++i];
        };

        if (name == "-h" || name == "--help")
            command.help = true;
        else if (name == "--version")
            command.version = true;
        else if (name == "--list")
            options.list = true;
        else if (name == "--plugin")
        {
            options.bundle = fileArgument (value());
            pluginGiven = true;
        }
        else if (name == "--set")
        {
            const auto setting = value();
            const auto equals = setting.find ('=');
            if (equals == std::string::npos || equals == 0)
                throw UsageError ("--set " + setting + ": expected NAME=VALUE, e.g. --set shift=100Hz");
            options.settings.push_back ({ juce::String (setting.substr (0, equals)).trim(),
                                          juce::String (setting.substr (equals + 1)) });
        }
        else if (name == "--bpm")
            options.bpm = parseNumber (name, value(), 1.0, 1000.0);
        else if (name == "--block")
        {
            const auto text = value();
            const double blockSize = parseNumber (name, text, 1.0, 65536.0);
            if (blockSize != std::floor (blockSize))
                throw UsageError (name + " " + text + ": expected a whole number of samples");
            options.blockSize = (int) blockSize;
        }
        else if (name == "--tail")
            options.tailSeconds = parseNumber (name, value(), 0.0, 3600.0);
        else if (name == "--format")
        {
            const auto format = value();
            if (format == "int24")
                options.format = SampleFormat::int24;
            else if (format == "float32")
                options.format = SampleFormat::float32;
            else
                throw UsageError ("--format " + format + ": expected int24 or float32");
        }
        else if (name == "--spectrogram")
            options.spectrogram = fileArgument (value());
        else if (name == "--state")
            options.stateIn = fileArgument (value());
        else if (name == "--save-state")
            options.stateOut = fileArgument (value());
        else if (name == "--demo")
            command.demoFolder = fileArgument (value());
        else
            throw UsageError ("unknown option " + name + " (see --help)");
    }

    if (!pluginGiven)
        options.bundle = defaultBundle();

    return command;
}

int run (int argc, char** argv)
{
    const auto command = parse (argc, argv);

    if (command.help)
    {
        std::cout << usageText;
        return 0;
    }

    if (command.version)
    {
        std::cout << "kestrane-render 1.2.8\n";
        return 0;
    }

    if (command.demoFolder != juce::File())
    {
        if (!command.files.empty())
            throw UsageError ("--demo writes its own files; give no INPUT or OUTPUT with it");
        runDemo (command.demoFolder, command.options);
        return 0;
    }

    if (command.files.empty())
    {
        const auto& options = command.options;
        if (!options.list && options.stateOut == juce::File())
            throw UsageError ("no INPUT and OUTPUT given (see --help)");
        if (options.spectrogram != juce::File() || options.tailSeconds > 0.0)
            throw UsageError ("--spectrogram and --tail need INPUT and OUTPUT");
        prepareWithoutRendering (options);
        return 0;
    }

    if (command.files.size() != 2)
        throw UsageError ("expected INPUT and OUTPUT, got " + std::to_string (command.files.size()) +
                          " file names (see --help)");

    const auto& input = command.files[0];
    const auto& output = command.files[1];
    const auto summary = renderFile (input, output, command.options);
    std::cout << summary.describe (input, output, command.options.format) << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
    std::signal (SIGHUP, onSignal);

    // The framework's VST3 host needs a message thread: this one.
    juce::ScopedJuceInitialiser_GUI framework;

    try
    {
        return run (argc, argv);
    }
    catch (const UsageError& error)
    {
        std::cerr << "kestrane-render: " << error.what() << "\n";
        return 2;
    }
    catch (const ToolError& error)
    {
        std::cerr << "kestrane-render: " << error.what() << "\n";
        return stopRequested.load() ? 130 : 1;
    }
}
