/*
 * Replaces pthread_mutex_lock with a version that adds to a per-thread count while a scope is
 * open, then calls the real function found through dlsym.
 */
#include "LockHook.h"

#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local bool t_counting = false;
thread_local int t_locks = 0;
} // namespace

#if !defined(__SANITIZE_THREAD__)
namespace
{
using LockFunction = int (*)(pthread_mutex_t*);
LockFunction g_realLock = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (t_counting)
        ++t_locks;
    // A lock may be taken before this file's initialisers have run, when the pointer is still
    // null.
    if (g_realLock == nullptr)
        g_realLock = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return g_realLock(mutex);
}
#endif

namespace Velto::Tests
{

CLockScope::CLockScope()
{
    t_locks = 0;
    t_counting = true;
}

CLockScope::~CLockScope()
{
    t_counting = false;
}

void CLockScope::Pause()
{
    t_counting = false;
}

void CLockScope::Resume()
{
    // Keeps the count so far; only the constructor resets it.
    t_counting = true;
}

int CLockScope::GetLocks() const
{
    return t_locks;
}

} // namespace Velto::Tests
