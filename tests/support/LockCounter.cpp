#include "LockCounter.h"

#include <pthread.h>

// The C library's own entry point, under the second name it exports for it. Bound by its
// version, as that name has no default version to link against; resolving it at run time
// instead (dlsym) could itself lock or allocate.
extern "C" int ysmerLibcMutexLock (pthread_mutex_t* mutex);
#if defined(__x86_64__)
__asm__(".symver ysmerLibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
#elif defined(__aarch64__)
__asm__(".symver ysmerLibcMutexLock, __pthread_mutex_lock@GLIBC_2.17");
#endif

namespace
{
thread_local bool counting = false;
thread_local long numLocks = 0;
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counting)
        ++numLocks;

    return ysmerLibcMutexLock (mutex);
}

long ysmer::test::locksDuring (void (*work) (void*), void* context)
{
    numLocks = 0;
    counting = true;
    work (context);
    counting = false;
    return numLocks;
}
