#pragma once

// Counts the allocations and frees of the calling thread inside a marked region. A test program
// that links tessellar_alloc_hook has its global operator new and delete replaced by ones that
// count while the calling thread holds an open CAllocationScope; other threads and code outside a
// scope only pass through to malloc and free. Used to show that an audio path does not allocate.

namespace Velto::Tests
{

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
    // Allocations and frees together.
    int GetTotal() const;
};

} // namespace Velto::Tests
