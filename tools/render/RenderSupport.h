#pragma once

// Small helpers every part of the render tool shares: file names in messages, levels and times
// as text, whether a signal asked the tool to stop, and work handed to the message thread.

#include "Render.h"

#include <juce_events/juce_events.h>

#include <exception>
#include <string>

namespace kestrane
{
inline std::string path (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

inline juce::String dbText (float db)
{
    return (db > 0.0f ? "+" : "") + juce::String (db, 1);
}

inline juce::String secondsText (double seconds)
{
    return juce::String (seconds, 2) + " s";
}

inline bool stopping()
{
    return stopSignal.load() != 0;
}

// Runs f on the message thread and waits for it; exceptions travel back to the caller.
template <typename Function>
void onMessageThread (Function&& f)
{
    auto* messages = juce::MessageManager::getInstance();
    if (messages->isThisTheMessageThread())
    {
        f();
        return;
    }

    juce::WaitableEvent done;
    std::exception_ptr failure;
    juce::MessageManager::callAsync (
        [&]
        {
            try
            {
                f();
            }
            catch (...)
            {
                failure = std::current_exception();
            }
            done.signal();
        });
    done.wait();
    if (failure)
        std::rethrow_exception (failure);
}
} // namespace kestrane
