#pragma once

// Counts the allocations, frees and blocking locks of the calling thread while open. The program
// links tessellar_alloc_hook.

#include "support/AllocationHook.h"
#include "support/LockHook.h"

namespace Velto::Tests
{

class CRealTimeRegion
{
public:
    CRealTimeRegion() = default;
    ~CRealTimeRegion() { Close(); }
    CRealTimeRegion(const CRealTimeRegion&) = delete;
    CRealTimeRegion& operator=(const CRealTimeRegion&) = delete;

    // The test's own work inside the region goes uncounted.
    void Pause()
    {
        m_locks.Pause();
        m_allocations.Pause();
    }
    void Resume()
    {
        m_allocations.Resume();
        m_locks.Resume();
    }
    void Close() { Pause(); }
    // Allocations and frees together.
    int Allocations() const { return m_allocations.GetTotal(); }
    int Locks() const { return m_locks.GetLocks(); }

private:
    CAllocationScope m_allocations;
    CLockScope m_locks;
};

} // namespace Velto::Tests
