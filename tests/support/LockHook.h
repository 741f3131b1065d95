#pragma once

// Counts the blocking locks of the calling thread inside a marked region, apart from the
// allocations: the same hook as CAllocationScope (support/AllocationHook.h), for tests that want the
// two figures separately. A program gets it by linking tessellar_alloc_hook.

#include "support/AllocationHook.h"

namespace Velto::Tests
{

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
