#pragma once

#include <type_traits>

// Counts this thread's mutex locks (pthread_mutex_lock, which every framework lock
// ends in) while a scope asks for it. The executable's definition takes the place of
// the C library's for the whole process, plug-in code included.
namespace ysmer::test
{
long locksDuring (void (*work) (void*), void* context);

// False in sanitized builds, whose runtime takes over the locking functions.
bool lockCountingAvailable() noexcept;

template <typename Work>
long locksDuring (Work&& work)
{
    return locksDuring ([] (void* c) { (*static_cast<std::remove_reference_t<Work>*> (c))(); }, &work);
}
} // namespace ysmer::test
