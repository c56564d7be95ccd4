/*
 * Replaces the global allocation operators with malloc and free versions that report to a
 * per-thread tally, which allocationsDuring zeroes, switches on around the work and returns; array
 * and sized forms forward to the single-object ones, so one call counts once.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local long count = 0;

void note() noexcept
{
    if (counting)
        ++count;
}
} // namespace

namespace ysmer::test
{
long allocationsDuring (void (*work) (void*), void* context)
{
    // Calls must not nest: an inner one zeroes the tally and switches counting off for the outer.
    count = 0;
    counting = true;
    work (context);
    counting = false;
    return count;
}
} // namespace ysmer::test

void* operator new (std::size_t size)
{
    note();

    // malloc (0) may return null, which would read as out of memory, so zero bytes become one.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new (size, std::nothrow);
}

void operator delete (void* p) noexcept
{
    // Deleting null counts too.
    note();
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    operator delete (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    operator delete (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    operator delete (p);
}
