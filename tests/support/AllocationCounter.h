#pragma once

#include <type_traits>

// Counts this thread's heap traffic (every operator new and delete) while a
// scope asks for it. A plug-in module loaded into the process resolves operator
// new to this executable's replacement, so its allocations count too.
namespace ysmer::test
{
long allocationsDuring (void (*work) (void*), void* context);

template <typename Work>
long allocationsDuring (Work&& work)
{
    return allocationsDuring ([] (void* c) { (*static_cast<std::remove_reference_t<Work>*> (c))(); }, &work);
}
} // namespace ysmer::test
