#pragma once

// Counts the allocations and frees of the calling thread inside a marked region, through the
// replaced global operator new and delete of the threads test program
// (MTRefCountCaptureObjectFactoryThreadsTest.cpp). Other threads and unmarked code are not counted.

namespace Velto::Tests
{

class CAllocationScope
{
public:
    // Starts counting on the calling thread, from zero.
    CAllocationScope();
    ~CAllocationScope();
    CAllocationScope(const CAllocationScope&) = delete;
    CAllocationScope& operator=(const CAllocationScope&) = delete;

    // Suspends counting (work of the test itself inside the region).
    void Pause();
    void Resume();

    int GetAllocations() const;
    int GetFrees() const;
};

} // namespace Velto::Tests
