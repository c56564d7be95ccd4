// Owns batches: the jobs shared out over worker threads, each file's summary or error, the exit
// status, while the message thread serves the plug-in instances.
#include "Console.h"
#include "NoiseFloor.h"
#include "RenderSupport.h"

#include <thread>

namespace kestrane
{
int renderJobs (const std::vector<RenderJob>& jobs, const RenderOptions& batchOptions, int workers,
                bool countLine)
{
    // Every file of the batch has these settings: the setting's noise is measured once.
    auto options = batchOptions;
    options.noiseFloors = std::make_shared<pipeline::NoiseFloorCache>();

    workers = std::clamp (workers, 1, std::max (1, (int) jobs.size()));
    progress::start (options.progressOnTerminal, (int) jobs.size(), workers);

    std::atomic<size_t> next{ 0 };
    std::atomic<int> failures{ 0 }, written{ 0 }, interrupted{ 0 };
    std::atomic<int> running{ workers };
    std::vector<std::thread> threads;

    auto work = [&] (int worker)
    {
        std::atomic<double> fraction{ 0.0 };
        progress::track (worker, &fraction);

        for (size_t i = next++; i < jobs.size(); i = next++)
        {
            const auto& job = jobs[i];
            fraction.store (0.0);
            try
            {
                if (stopping())
                    throw ToolError ("interrupted; no output written");
                const auto summary = renderFile (job.input, job.output, options, &fraction);
                console::result (summary.describe (job.input, job.output, options.format));
                ++written;
            }
            catch (const std::exception& error)
            {
                console::error (jobs.size() > 1 && !juce::String (error.what()).contains (path (job.input))
                                    ? path (job.input) + ": " + error.what()
                                    : std::string (error.what()));
                ++failures;
                interrupted += stopping() ? 1 : 0;
            }
            fraction.store (0.0);
            progress::fileDone();
        }

        progress::track (worker, nullptr);
        if (--running == 0)
            juce::MessageManager::getInstance()->stopDispatchLoop();
    };

    for (int w = 0; w < workers; ++w)
        threads.emplace_back (work, w);

    // The message thread serves the instances (made, set up and destroyed here) until the last
    // worker is done.
    juce::MessageManager::getInstance()->runDispatchLoop();

    for (auto& thread : threads)
        thread.join();

    progress::stop();

    // A batch ends with what became of its files.
    if (countLine)
    {
        auto line = juce::String (written.load()) + " written";
        if (const int failed = failures.load() - interrupted.load(); failed > 0)
            line << ", " << failed << " failed";
        if (interrupted.load() > 0)
            line << ", " << interrupted.load() << " not written (interrupted)";
        console::result (line);
    }
    return failures.load() > 0 ? 1 : 0;
}
} // namespace kestrane
