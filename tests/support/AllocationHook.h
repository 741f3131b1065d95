#pragma once

// Counts what an audio path must not do on the calling thread inside a marked region: allocate,
// free, or wait for a lock. A test program that links tessellar_alloc_hook has its global operator
// new and delete, and the blocking lock calls of pthreads (mutex lock, read and write lock), replaced
// by ones that count while the calling thread holds an open CAllocationScope; other threads and code
// outside a scope only pass through. Try-locks are not counted: they never wait.
//
// Under ThreadSanitizer the lock calls belong to the sanitizer and are not counted (kCountsLocks).

namespace Velto::Tests
{

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kCountsLocks = false;
#else
inline constexpr bool kCountsLocks = true;
#endif

// Hands `pointer` to code the optimiser cannot see into. An allocation whose only use is its own
// free may be left out altogether (C++14 allows it, and optimised builds do it); a self-test of the
// hook passes its allocation through here so that the pair really happens.
inline void KeepObservable(const void* pointer)
{
    asm volatile("" : : "r"(pointer) : "memory");
}

class CAllocationScope
{
public:
    // Starts counting on the calling thread, from zero. One scope per thread at a time.
    CAllocationScope();
    ~CAllocationScope();
    CAllocationScope(const CAllocationScope&) = delete;
    CAllocationScope& operator=(const CAllocationScope&) = delete;

    // Suspends counting (work of the test itself inside the region).
    void Pause();
    void Resume();

    int GetAllocations() const;
    int GetFrees() const;
    int GetBlockingLocks() const;
    // Everything counted: allocations, frees and blocking locks. Zero is what an audio path owes.
    int GetTotal() const;
};

} // namespace Velto::Tests
