// kestrane-render: renders audio files through the YsmerKestrane VST3 plug-in, loaded with the
// framework's VST3 host the way a DAW loads it. See --help.
#include "Demo.h"
#include "OutputFiles.h"
#include "Presets.h"
#include "Render.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <cstdlib>
#include <iostream>

namespace
{
using namespace kestrane;

// Printed as it stands by --help. Nothing ties it to the code, so option names, limits and
// defaults written here have to be changed by hand together with readFlag, readValueOption and the
// defaults in the option structs, and the exit statuses together with main.
const char* const usageText = R"(Usage:
  kestrane-render [options] INPUT OUTPUT
  kestrane-render [options] --out-dir FOLDER INPUT...
  kestrane-render --list [--preset NAME] [--set NAME=VALUE ...] [--state FILE] [--save-state FILE]
  kestrane-render --list-presets
  kestrane-render --demo FOLDER [--plugin PATH]

Renders audio files (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3, W64, RF64, CAF and the other
formats libsndfile reads, recognised by their content; mono or stereo) through the
YsmerKestrane VST3 plug-in into stereo files at the input's sample rate: WAV, AIFF or FLAC by
the output's extension. The echoes are rendered until they have died away (see --tail).

Options:
  --plugin PATH          YsmerKestrane.vst3 (default: in ~/.vst3, else in /usr/lib/vst3);
                         its description is kept in $XDG_CACHE_HOME/kestrane-render
                         (~/.cache/kestrane-render), read again when the bundle changes
  --set NAME=VALUE       set a parameter, e.g. --set shift=100Hz --set delay=250ms
                         --set feedback=60% --set sync=1/8. --set stereo=mono
                         (sync: Free, 1/64 ... 4/4T; stereo: mono or stereo)
                         units: Hz or kHz, ms or s, %; 1e3 and the like also read
  --automate NAME=T:V,...  move a parameter over time, as a DAW's automation lane: points of
                         time in seconds and value (e.g. shift=0:0Hz,4:200Hz), linear in
                         between (sync and stereo step), held after the last; two points at
                         one time make a step (shift=0:0Hz,2:0Hz,2:100Hz), three are refused;
                         not with --set of the same name; new values every 32 samples from
                         the start, whatever --block is
  --list                 print every parameter with its range, default and current value
  --preset NAME|FILE     start from a factory preset (its whole name in any letter case;
                         see --list-presets) or a .vstpreset file; --set values change it
  --list-presets         print the factory presets, one a line: name, two spaces, description
  --bpm X                host tempo for synced delays (default 120)
  --block N              host block size in samples (default 512)
  --tail SECONDS         the most the render goes on after the input ends (default 30): the
                         file ends one second after the last sample at or above -90 dBFS,
                         or after a second no louder than the setting's own noise where that
                         noise reaches -90 dBFS, or at the limit with a 50 ms fade if the
                         echoes still sound there; --tail 0 keeps the input's length (the
                         same fade if echoes sound)
  --format 16|24|float   output samples: 16 or 24-bit integer, 32-bit float (WAV only);
                         default 24
  --out-dir FOLDER       render every INPUT into FOLDER, under its own name (.wav unless
                         the input is .aiff or .flac; --out-ext EXT to choose); a missing
                         FOLDER is created when the folder it is in exists
  --jobs N               files rendered at once in a batch (default: the number of cores)
  --force                replace read-only output files (a replaced file keeps its
                         permissions: a read-only one stays read-only)
  -q, --quiet            print only warnings and errors
  --verbose              also say how the render was cut into blocks, where the plug-in's
                         description came from and what the setting gives on silence (not
                         with --quiet)
  --spectrogram FILE.png picture of the input and output spectra side by side
  --state FILE           load a saved state (.vstpreset) before the --set values
  --save-state FILE      save the state after the --set values (.vstpreset)
  --demo FOLDER          synthesise a test signal and render a few settings into FOLDER
                         (created like --out-dir's)
  -h, --help             show this text
  --version              show the tool's version

Exit status: 0 when every file was written; 2 when the command line cannot be understood (an
unknown option, a bad value, a wrong number of file names, options that conflict), found before
any file is read or written; 1 when it was understood but cannot be carried out (a missing or
unwritable folder, an unreadable, empty or damaged file, an unusable bundle); 128 + N when
stopped by signal N (130 for Ctrl-C, 143 for SIGTERM).
)";

using UsageError = CommandLineError;

// Only stores the number, because little else may be done inside a signal handler. The work ends
// by itself when other code notices the stored value, and main turns it into the exit status.
void onSignal (int signalNumber)
{
    stopSignal.store (signalNumber);
}

// Reads the whole text as one number, both bounds included, and throws a usage error that names
// the option and the range.
double parseNumber (const std::string& option, const std::string& text, double lowest, double highest)
{
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);

    // strtod stops at the first character it cannot use, so a leftover such as the "x" in "5x"
    // shows as *end not being the terminator. It also accepts "inf" and "nan"; isfinite refuses
    // those, and NaN would otherwise pass both range comparisons.
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite (value) || value < lowest ||
        value > highest)
        throw UsageError (option + " " + text + ": expected a number from " +
                          juce::String (lowest).toStdString() + " to " +
                          juce::String (highest).toStdString());
    return value;
}

// What parse found on the command line, before run checks how the options go together. A
// default-constructed File for demoFolder or outDir means the option was not given, and run
// chooses its mode by comparing with that.
struct CommandLine
{
    RenderOptions options;
    std::vector<juce::File> files;
    juce::File demoFolder;
    juce::File outDir;
    juce::String outExtension;
    // 0 stands for "not given": --jobs itself accepts 1 to 1024, and run picks the number of
    // workers when this is still 0.
    int jobs = 0;
    bool pluginGiven = false;
    // Kept apart because tailSeconds has a usable value even without --tail, so the number alone
    // cannot tell run whether the user asked for it.
    bool tailGiven = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool listPresets = false;
};

// Splits at the first equals sign only, so any later one stays in the value. An empty name is
// refused here, while an empty value passes on to whatever reads the setting; `example` only fills
// in the error message.
Setting nameAndValue (const std::string& option, const std::string& text, const char* example)
{
    const auto equals = text.find ('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError (option + " " + text + ": expected NAME=VALUE, e.g. " + option + " " + example);
    return { juce::String (text.substr (0, equals)).trim(), juce::String (text.substr (equals + 1)) };
}

// A relative path is taken from the current directory; an absolute path is kept as it is, because
// getChildFile returns it unchanged.
juce::File fileArgument (const std::string& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (text));
}

// The options that take no value; false when `name` is none of them.
bool readFlag (const std::string& name, CommandLine& command)
{
    auto& options = command.options;
    if (name == "-h" || name == "--help")
        command.help = true;
    else if (name == "--version")
        command.version = true;
    else if (name == "--list")
        options.list = true;
    else if (name == "--list-presets")
        command.listPresets = true;
    else if (name == "--force")
        options.force = true;
    else if (name == "--quiet" || name == "-q")
        command.quiet = true;
    else if (name == "--verbose")
        options.verbose = true;
    else
        return false;
    // Reached only when a branch above matched, which tells parse to go on to the next argument
    // without trying the value options.
    return true;
}

// A whole number from `lowest` to `highest`, as parseNumber reads it.
int parseWholeNumber (const std::string& option, const std::string& text, double lowest, double highest,
                      const char* expected)
{
    // parseNumber has already applied the limits, so "1e3" arrives as 1000 and is accepted, while
    // "1.5" fails the floor test. The cast is exact as long as callers pass limits that fit an
    // int, as 1024 and 65536 do.
    const double number = parseNumber (option, text, lowest, highest);
    if (number != std::floor (number))
        throw UsageError (option + " " + text + ": " + expected);
    return (int) number;
}

// The options that take a value, reading it with `value()` only once the option is known;
// false when `name` is none of them.
template <typename Value>
bool readValueOption (const std::string& name, Value&& value, CommandLine& command)
{
    // value() may consume the next command-line argument, so a branch must call it exactly once
    // and only after the name has matched. Calling it ahead of the chain would swallow a file name
    // following an unknown option, or report a missing value instead of the unknown name.
    auto& options = command.options;
    if (name == "--plugin")
    {
        options.bundle = fileArgument (value());
        // Tells parse not to look for an installed bundle, and run not to warn about an older
        // install.
        command.pluginGiven = true;
    }
    else if (name == "--set")
        options.settings.push_back (nameAndValue (name, value(), "shift=100Hz"));
    else if (name == "--automate")
        options.automation.push_back (nameAndValue (name, value(), "shift=0:0Hz,4:200Hz"));
    else if (name == "--out-dir")
        command.outDir = fileArgument (value());
    else if (name == "--out-ext")
    {
        // Leading dots are dropped so that ".flac" and "flac" mean the same. The dots put around
        // the name in the check below keep a fragment from matching: "wa" becomes ".wa.", which is
        // not in the list. Letter case does not matter.
        command.outExtension = juce::String (value()).trimCharactersAtStart (".");
        if (!juce::String (".wav.aif.aiff.flac.").containsIgnoreCase ("." + command.outExtension + ".") ||
            command.outExtension.isEmpty())
            throw UsageError ("--out-ext " + command.outExtension.toStdString() +
                              ": expected wav, aiff or flac");
    }
    else if (name == "--jobs")
        command.jobs = parseWholeNumber (name, value(), 1.0, 1024.0, "expected a whole number");
    else if (name == "--bpm")
        options.bpm = parseNumber (name, value(), 1.0, 1000.0);
    else if (name == "--block")
        options.blockSize =
            parseWholeNumber (name, value(), 1.0, 65536.0, "expected a whole number of samples");
    else if (name == "--tail")
    {
        options.tailSeconds = parseNumber (name, value(), 0.0, 3600.0);
        command.tailGiven = true;
    }
    else if (name == "--format")
    {
        // Held in a local because a second call to value() would take another argument.
        const auto format = value();
        if (format == "16" || format == "int16")
            options.format = SampleFormat::int16;
        else if (format == "24" || format == "int24")
            options.format = SampleFormat::int24;
        else if (format == "float" || format == "float32" || format == "32")
            options.format = SampleFormat::float32;
        else
            throw UsageError ("--format " + format + ": expected 16, 24 or float");
    }
    else if (name == "--spectrogram")
        options.spectrogram = fileArgument (value());
    else if (name == "--state")
        options.stateIn = fileArgument (value());
    else if (name == "--preset")
        options.preset = juce::String (value());
    else if (name == "--save-state")
        options.stateOut = fileArgument (value());
    else if (name == "--demo")
        command.demoFolder = fileArgument (value());
    else
        return false;
    return true;
}

// Options that each read, but not together.
void checkCombinations (const CommandLine& command)
{
    if (command.quiet && command.options.verbose)
        throw UsageError ("--quiet and --verbose: give one of them");

    // Without --out-dir the extension would have no effect, since it is used only when run builds
    // output names inside that folder.
    if (command.outExtension.isNotEmpty() && command.outDir == juce::File())
        throw UsageError ("--out-ext " + command.outExtension.toStdString() +
                          ": goes with --out-dir FOLDER (a single OUTPUT's type is its own extension)");
}

// Sorts the arguments into options and file names, in any order, and throws on the first it cannot
// read. Repeated --set and --automate options add up in the order given; for most others the last
// one wins. Whether the options fit together is left to checkCombinations and run.
CommandLine parse (int argc, char** argv)
{
    CommandLine command;
    auto& options = command.options;

    for (int i = 1; i < argc; ++i)
    {
        std::string argument = argv[i];

        // An argument too short to be an option, such as a lone dash, counts as a file name, as
        // does an empty one.
        if (argument.size() < 2 || argument[0] != '-' || argument == "--")
        {
            command.files.push_back (fileArgument (argument));
            continue;
        }

        // Both "--option value" and "--option=value".
        std::string name = argument;
        std::optional<std::string> inlineValue;
        // Only arguments starting with two dashes are split, and only at the first equals sign:
        // "--set=shift=100Hz" becomes the name "--set" and the value "shift=100Hz".
        if (const auto equals = argument.find ('=');
            argument.rfind ("--", 0) == 0 && equals != std::string::npos)
        {
            name = argument.substr (0, equals);
            inlineValue = argument.substr (equals + 1);
        }

        // Gives the inline value if there is one, otherwise moves the loop's own index on, so the
        // argument taken is not read again as an option or file. That also lets a value begin with
        // a dash, which the loop would otherwise treat as an option.
        auto value = [&]() -> std::string
        {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argc)
                throw UsageError (name + ": needs a value (see --help)");
            return argv[++i];
        };

        if (readFlag (name, command))
            continue;

        // An unknown option is named as such, whether a value follows it or not.
        if (!readValueOption (name, value, command))
            throw UsageError ("unknown option " + name + " (see --help)");
    }

    // Waits until the loop is over because --plugin may stand anywhere on the line.
    if (!command.pluginGiven)
        options.bundle = defaultBundle();
    options.descriptionCache = descriptionCacheFolder();

    return command;
}

// Picks one mode from the command line and carries it out: help, version, preset list, demo, a run
// without files, or a render of one or more jobs. The order of the checks matters: mistakes in the
// command line are to be found before a folder is made or a render starts, so a new check belongs
// ahead of prepareOutputFolder and renderJobs.
int run (int argc, char** argv)
{
    const auto command = parse (argc, argv);

    // Comes before the combination checks, so help and version still answer when other options
    // conflict; an argument that parse cannot read has already thrown by then.
    if (command.help)
    {
        std::cout << usageText;
        return 0;
    }

    if (command.version)
    {
        std::cout << "kestrane-render " KESTRANE_VERSION "\n";
        return 0;
    }

    checkCombinations (command);

    if (command.listPresets)
    {
        if (!command.files.empty())
            throw UsageError ("--list-presets takes no file names: it prints the factory presets and "
                              "renders nothing (drop --list-presets to render)");
        // These would ask for a second mode in the same run, and this branch returns before
        // reaching them, so they are refused rather than dropped silently.
        if (command.demoFolder != juce::File() || command.options.list ||
            command.options.stateOut != juce::File())
            throw UsageError ("--list-presets prints the factory presets only; give --demo, --list or "
                              "--save-state without it");
        printPresetList();
        return 0;
    }

    // Set only once the help, version and preset list branches have returned, so --quiet does not
    // reach their output, and before the first step that may print notes.
    console::setQuiet (command.quiet);

    // Every setting is read before anything is loaded or written: a typing mistake costs nothing.
    checkSettings (command.options);

    if (command.demoFolder != juce::File())
    {
        if (!command.files.empty())
            throw UsageError ("--demo writes its own files; give no INPUT or OUTPUT with it");
        // runDemo copies these options for each of its renders and puts its own settings, tempo,
        // picture and caption in the copy; the bundle and block size stay as given here.
        runDemo (command.demoFolder, command.options);
        return 0;
    }

    if (command.options.list && !command.files.empty())
        throw UsageError ("--list takes no file names: it prints the parameters and renders nothing "
                          "(drop --list to render)");

    // Without files there are two valid reasons to go on, --list and --save-state. Since --list
    // with files was refused above, listing always ends in this branch.
    if (command.files.empty())
    {
        const auto& options = command.options;
        if (!options.list && options.stateOut == juce::File())
            throw UsageError ("no INPUT and OUTPUT given (see --help)");
        // These shape a render, and nothing is rendered here, so giving them points to a forgotten
        // file name.
        if (options.spectrogram != juce::File() || command.tailGiven || command.outDir != juce::File())
            throw UsageError ("--spectrogram, --tail and --out-dir need files to render");
        prepareWithoutRendering (options);
        return 0;
    }

    std::vector<RenderJob> jobs;
    if (command.outDir == juce::File())
    {
        // Without --out-dir the two names are told apart by position alone: the first is read, the
        // second written.
        if (command.files.size() != 2)
            throw UsageError ("expected INPUT and OUTPUT, got " + std::to_string (command.files.size()) +
                              (command.files.size() == 1 ? " file name" : " file names") +
                              " (several inputs go with --out-dir FOLDER; see --help)");
        jobs.push_back ({ command.files[0], command.files[1] });
    }
    else
    {
        // Full paths of the outputs so far. Inputs from different folders can share a name, and so
        // can different formats: a/take.wav and b/take.mp3 both become take.wav in the folder.
        // With several workers both could be writing that file at once, so the clash is refused up
        // front.
        std::set<juce::String> outputs;
        for (const auto& input : command.files)
        {
            auto extension = command.outExtension;
            // An AIFF or FLAC input keeps its own extension and the rest become WAV: take.flac
            // gives take.flac, take.mp3 gives take.wav. substring (1) removes the dot that
            // getFileExtension includes, as the dot is added again below.
            if (extension.isEmpty())
                extension = input.hasFileExtension (".aif;.aiff;.flac")
                                ? input.getFileExtension().substring (1)
                                : juce::String ("wav");
            const auto output =
                command.outDir.getChildFile (input.getFileNameWithoutExtension() + "." + extension);
            if (!outputs.insert (output.getFullPathName()).second)
                throw UsageError ("--out-dir: two inputs would both be written to " +
                                  output.getFullPathName().toStdString());
            jobs.push_back ({ input, output });
        }
    }

    // There is a single picture path for the whole batch, so with several jobs each picture would
    // replace the one before.
    if (jobs.size() > 1 && command.options.spectrogram != juce::File())
        throw UsageError ("--spectrogram draws one render: give one INPUT with it");

    // Every output's name is checked before the first file is read: a name the tool cannot
    // write is a mistake in what was typed, whichever file it belongs to.
    for (const auto& job : jobs)
        checkOutput (job.output, job.input, command.options.format, "output");
    // The check above leaves exactly one job when a picture is wanted, so front() is the input it
    // belongs to.
    if (command.options.spectrogram != juce::File())
        checkPictureName (command.options.spectrogram, jobs.front().input);

    // Comes after all the name checks so that a command line refused by them does not leave a
    // newly made folder behind.
    if (command.outDir != juce::File())
        prepareOutputFolder (command.outDir, "--out-dir");

    // Concerns only a bundle the tool found by itself; with --plugin the choice was the user's.
    if (!command.pluginGiven)
        if (const auto warning = olderInstallWarning (command.options.bundle); !warning.empty())
            console::warning (warning);

    // One file takes one worker; only a batch asks for the number of cores (which reads
    // /proc/cpuinfo, a few milliseconds on a virtual machine).
    const int workers =
        command.jobs > 0 || jobs.size() == 1 ? std::max (command.jobs, 1) : juce::SystemStats::getNumCpus();
    // renderJobs limits the workers to the number of jobs, so --jobs 8 with three files starts
    // three. The closing count is asked for whenever --out-dir is given, even with one input. The
    // result is 1 if any file failed, else 0.
    return renderJobs (jobs, command.options, workers, command.outDir != juce::File());
}
} // namespace

// Sets up signals and the framework, then turns the outcome of run into the exit status. The
// framework object has to outlive run, because renderJobs runs its message loop on this thread.
int main (int argc, char** argv)
{
    // Installed before any work starts, so that an interruption during a render is recorded
    // instead of ending the process on the spot.
    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
    std::signal (SIGHUP, onSignal);

    // The framework's VST3 host needs a message thread: this one.
    juce::ScopedJuceInitialiser_GUI framework;

    int status = 0;
    try
    {
        status = run (argc, argv);
    }
    catch (const CommandLineError& error)
    {
        console::error (error.what());
        // Returns at once, so a command line that was not understood gives 2 even if a signal has
        // arrived meanwhile.
        return 2;
    }
    catch (const ToolError& error)
    {
        console::error (error.what());
        // Falls through to the signal check instead of returning: when an interruption is what
        // made the work fail, the status becomes 130 for Ctrl-C (128 + 2) and not 1.
        status = 1;
    }

    // Stopped by a signal: the shell's convention, 128 + the signal's number.
    return stopSignal.load() != 0 ? 128 + stopSignal.load() : status;
}
