#include "LockCounter.h"

#include <pthread.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define YSMER_SANITIZER_OWNS_LOCKS 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define YSMER_SANITIZER_OWNS_LOCKS 1
#endif

namespace
{
thread_local bool counting = false;
thread_local long numLocks = 0;
} // namespace

// A sanitizer runtime stands in for the locking functions itself; there the count is not
// available.
#if !defined(YSMER_SANITIZER_OWNS_LOCKS)
// The C library's own entry point, under the second name it exports for it. Bound by its
// version, as that name has no default version to link against; resolving it at run time
// instead (dlsym) could itself lock or allocate.
extern "C" int ysmerLibcMutexLock (pthread_mutex_t* mutex);
#if defined(__x86_64__)
__asm__(".symver ysmerLibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
#elif defined(__aarch64__)
__asm__(".symver ysmerLibcMutexLock, __pthread_mutex_lock@GLIBC_2.17");
#endif

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counting)
        ++numLocks;

    return ysmerLibcMutexLock (mutex);
}
#endif

bool ysmer::test::lockCountingAvailable() noexcept
{
#if defined(YSMER_SANITIZER_OWNS_LOCKS)
    return false;
#else
    return true;
#endif
}

long ysmer::test::locksDuring (void (*work) (void*), void* context)
{
    numLocks = 0;
    counting = true;
    work (context);
    counting = false;
    return numLocks;
}
