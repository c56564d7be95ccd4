// Owns the console: the tool's one-line messages, --quiet, and the progress line on a terminal.
#include "Console.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>
#include <vector>

namespace kestrane
{
namespace
{
// Progress of everything being rendered: a line on a terminal, nothing otherwise.
class Progress
{
public:
    void start (bool wanted, int numFiles, int numWorkers)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        enabled = wanted && isatty (STDERR_FILENO) == 1;
        files = numFiles;
        done = 0;
        fractions = std::vector<std::atomic<double>*> ((size_t) numWorkers, nullptr);
        started = juce::Time::getMillisecondCounterHiRes();
        // One second before the start, so the first unforced draw passes the 0.1 s limit at once.
        lastDrawn = -1.0;
    }

    void fileDone()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++done;
    }

    void track (int worker, std::atomic<double>* fraction)
    {
        // draw() reads through these pointers under the same lock. Once a worker's call with
        // nullptr returns, nothing reads its fraction any more and the variable may go out of
        // scope.
        const std::lock_guard<std::mutex> lock (mutex);
        // After stop() the list is empty, so a late call is ignored.
        if (worker >= 0 && worker < (int) fractions.size())
            fractions[(size_t) worker] = fraction;
    }

    // Called with the console's lock held.
    void draw (bool force)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (!enabled || quiet)
            return;

        const double elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        if (!force && elapsed - lastDrawn < 0.1)
            return;
        // Forced draws count too, so the next unforced one waits 0.1 s from whichever came last.
        lastDrawn = elapsed;

        // Finished files count as 1 each, running ones as their fraction: with 4 files, 1 done and
        // two at 0.5, the sum is 2, the bar half full with 15 of 30 marks.
        double sum = done;
        for (auto* fraction : fractions)
            if (fraction != nullptr)
                sum += fraction->load();
        // The clamp also keeps `filled` within 0 to 30; a negative remainder would become a huge
        // string length below.
        const double whole = files > 0 ? std::clamp (sum / files, 0.0, 1.0) : 1.0;
        const int filled = (int) std::lround (whole * 30.0);

        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (30 - filled), '-')
                  << "] " << juce::String (juce::roundToInt (whole * 100.0)).paddedLeft (' ', 3) << " %";
        if (files > 1)
            std::cerr << "  " << done << " of " << files << " files";
        // The escape sequence erases to the end of the line, removing what a longer earlier line
        // left there.
        std::cerr << "  " << juce::String (elapsed, 1) << " s elapsed\x1b[K" << std::flush;
        drawn = true;
    }

    // Called with the console's lock held.
    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Nothing is sent unless a line was drawn, so redirected output gets no control codes.
        if (drawn)
            std::cerr << "\r\x1b[K" << std::flush;
        drawn = false;
    }

    void stop()
    {
        // Must come before the lock: clear() takes the same mutex, which is not recursive.
        clear();
        const std::lock_guard<std::mutex> lock (mutex);
        enabled = false;
        fractions.clear();
    }

    bool quiet = false;

private:
    std::mutex mutex;
    bool enabled = false;
    bool drawn = false;
    int files = 0;
    int done = 0;
    std::vector<std::atomic<double>*> fractions;
    double started = 0.0;
    double lastDrawn = -1.0;
};

Progress progressLine;
// Taken before the progress line's own mutex in say() and redraw(); the reverse order elsewhere
// could deadlock.
std::mutex consoleMutex;

void say (std::ostream& stream, const juce::String& text)
{
    // Held from clearing to redrawing, so messages from several threads cannot mix with each other
    // or with the line. Each step flushes, which keeps stdout and stderr in order on a shared
    // terminal.
    const std::lock_guard<std::mutex> lock (consoleMutex);
    progressLine.clear();
    stream << text << "\n" << std::flush;
    // Forced, because the line has just been erased and the time limit could otherwise leave it
    // missing.
    progressLine.draw (true);
}
} // namespace

namespace console
{
void setQuiet (bool quiet)
{
    progressLine.quiet = quiet;
}

void result (const juce::String& line)
{
    if (!progressLine.quiet)
        say (std::cout, line);
}

void note (const std::string& text)
{
    if (!progressLine.quiet)
        say (std::cerr, "kestrane-render: note: " + juce::String (text));
}

void warning (const std::string& text)
{
    say (std::cerr, "kestrane-render: warning: " + juce::String (text));
}

void error (const std::string& text)
{
    say (std::cerr, "kestrane-render: " + juce::String (text));
}
} // namespace console

namespace progress
{
void start (bool wanted, int numFiles, int numWorkers)
{
    progressLine.start (wanted, numFiles, numWorkers);
}

void track (int worker, std::atomic<double>* fraction)
{
    progressLine.track (worker, fraction);
}

void fileDone()
{
    progressLine.fileDone();
}

void redraw()
{
    // Whoever holds the lock is either printing a message, which redraws the line itself, or
    // already redrawing, so skipping this turn loses nothing.
    if (!consoleMutex.try_lock())
        return;
    progressLine.draw (false);
    consoleMutex.unlock();
}

void stop()
{
    progressLine.stop();
}
} // namespace progress
} // namespace kestrane
