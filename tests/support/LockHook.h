#pragma once

// Counts the blocking mutex locks of the calling thread inside a marked region. A test program
// that builds support/LockHook.cpp has pthread_mutex_lock replaced by one that counts while the
// calling thread holds an open CLockScope (try-locks are not counted). Used with CAllocationScope
// to show that an audio path does not wait.

namespace Velto::Tests
{

// ThreadSanitizer has its own pthread_mutex_lock that it must keep; there the locks are not counted.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kCountsLocks = false;
#else
inline constexpr bool kCountsLocks = true;
#endif

class CLockScope
{
public:
    // Starts counting on the calling thread, from zero. One scope per thread at a time.
    CLockScope();
    ~CLockScope();
    CLockScope(const CLockScope&) = delete;
    CLockScope& operator=(const CLockScope&) = delete;

    // Suspends counting (work of the test itself inside the region).
    void Pause();
    void Resume();

    int GetLocks() const;
};

} // namespace Velto::Tests
