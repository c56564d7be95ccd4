#pragma once

// The editor's parameter changes on their way to the host: the main thread adds them, and
// whichever call sends the plug-in's events to the host (process on the audio thread, or the
// parameter flush) takes them, never two of those at once. A fixed ring without locks or
// allocation.

#include <atomic>
#include <cstdint>

namespace ysmer::clap
{
struct EditorChange
{
    enum class Kind : uint8_t
    {
        begin,
        value,
        end
    };

    Kind kind = Kind::value;
    int index = 0;
    float normalised = 0.0f;
};

class EditorChanges
{
public:
    // Main thread. False when the ring is full (the change is dropped; the processor already
    // holds the value, the host sees it at its next read).
    bool push (const EditorChange& change) noexcept
    {
        const auto tail = written.load (std::memory_order_relaxed);

        if (tail - read.load (std::memory_order_acquire) >= capacity)
            return false;

        ring[tail % capacity] = change;
        written.store (tail + 1, std::memory_order_release);
        return true;
    }

    // The sending side: the oldest change not yet taken, which stays until pop.
    const EditorChange* front() const noexcept
    {
        const auto head = read.load (std::memory_order_relaxed);
        return head == written.load (std::memory_order_acquire) ? nullptr : &ring[head % capacity];
    }

    void pop() noexcept { read.store (read.load (std::memory_order_relaxed) + 1, std::memory_order_release); }

private:
    static constexpr uint32_t capacity = 1024;
    EditorChange ring[capacity];
    std::atomic<uint32_t> written{ 0 }, read{ 0 };
};
} // namespace ysmer::clap
