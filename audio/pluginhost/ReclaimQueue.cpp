/*
 * Carries pointers, each paired with the function that releases it, from pushing threads to
 * whichever thread drains. PushEntry claims a cell by advancing m_enqueue and PopEntry by
 * advancing m_dequeue; the cell's sequence number hands its contents from one to the other. Drain
 * empties the ring through PopEntry, whether called directly, by the timer command or by the
 * destructor. The shared queue keeps one such ring together with the message loop that drains it.
 */
#include "audio/pluginhost/ReclaimQueue.h"

#include "core/MessageLoopThread.h"
#include "core/TimerProvider.h"

#include <cstdint>

namespace Velto::Audio::PluginHost
{

namespace
{

// Doubles from 2 until the capacity fits: 5 gives 8, 8 stays 8, and zero or less gives 2. A power
// of two lets m_mask stand in for a modulo.
std::size_t RoundUpToPowerOfTwo(int capacity)
{
    std::size_t size = 2;
    while (size < static_cast<std::size_t>(capacity > 2 ? capacity : 2))
        size <<= 1;
    return size;
}

} // namespace

CReclaimQueue::CReclaimQueue(int capacity) : m_drainCommand(this, &CReclaimQueue::DrainOnTimer)
{
    const std::size_t size = RoundUpToPowerOfTwo(capacity);
    m_cells = std::make_unique<CCell[]>(size);
    m_mask = size - 1;
    for (std::size_t i = 0; i < size; ++i)
        m_cells[i].sequence.store(i, std::memory_order_relaxed);
}

CReclaimQueue::~CReclaimQueue()
{
    Attach(nullptr, 0);
    Drain();
}

// A bounded ring in which each cell's sequence number tells whose turn it is: equal to the
// position for a free cell, position + 1 for a filled one.
bool CReclaimQueue::PushEntry(void* item, ReleaseFunction release)
{
    std::size_t position = m_enqueue.load(std::memory_order_relaxed);
    CCell* cell = nullptr;
    for (;;)
    {
        cell = &m_cells[position & m_mask];
        const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
        // With 4 cells, position 4 falls on cell 0 again: sequence 4 means free, while 1 means
        // position 0's entry is still there, so the difference is -3 and the ring is full.
        const auto difference = static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position);
        if (difference == 0)
        {
            // A failed exchange loads the current value into position, so the loop simply tries
            // again.
            if (m_enqueue.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (difference < 0)
        {
            return false;
        }
        else
        {
            position = m_enqueue.load(std::memory_order_relaxed);
        }
    }
    cell->item = item;
    cell->release = release;
    // Publishes item and release: PopEntry's acquire load must not see this number before them.
    cell->sequence.store(position + 1, std::memory_order_release);
    return true;
}

bool CReclaimQueue::PopEntry(void*& item, ReleaseFunction& release)
{
    std::size_t position = m_dequeue.load(std::memory_order_relaxed);
    CCell* cell = nullptr;
    for (;;)
    {
        cell = &m_cells[position & m_mask];
        const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
        const auto difference =
            static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position + 1);
        if (difference == 0)
        {
            if (m_dequeue.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (difference < 0)
        {
            // Either empty, or a pusher has claimed this cell but not yet published it; later
            // entries then wait for another drain.
            return false;
        }
        else
        {
            position = m_dequeue.load(std::memory_order_relaxed);
        }
    }
    item = cell->item;
    release = cell->release;
    cell->item = nullptr;
    cell->release = nullptr;
    // Frees the cell for the next lap: with 4 cells, position 1 leaves 5.
    cell->sequence.store(position + m_mask + 1, std::memory_order_release);
    return true;
}

int CReclaimQueue::Drain()
{
    // Held while the releases run, so a release must not call Drain on this queue.
    std::lock_guard<std::mutex> lock(m_drainLock);
    int released = 0;
    void* item = nullptr;
    ReleaseFunction release = nullptr;
    while (PopEntry(item, release))
    {
        release(item);
        ++released;
    }
    return released;
}

void CReclaimQueue::Attach(System::ITimerProvider* provider, int milliseconds)
{
    std::lock_guard<std::mutex> lock(m_attachLock);
    if (m_provider != nullptr)
        m_provider->RemoveTimer(&m_drainCommand, false);
    m_provider = provider;
    if (m_provider != nullptr)
        m_provider->AddTimer(milliseconds > 0 ? milliseconds : 1, &m_drainCommand);
}

int CReclaimQueue::GetQueuedCount() const
{
    const std::size_t in = m_enqueue.load(std::memory_order_acquire);
    const std::size_t out = m_dequeue.load(std::memory_order_acquire);
    // The two loads are separate, so out may have overtaken in.
    return in > out ? static_cast<int>(in - out) : 0;
}

// The loop is let go of after the queue has detached from it and drained.
struct CSharedReclaimQueue::CState
{
    CState()
    {
        if (System::CMessageLoopThread* loop = messageLoop.GetInstance())
            queue.Attach(loop, CReclaimQueue::kSharedPeriodMilliseconds);
    }
    // Declared before the queue because members are destroyed in reverse order.
    System::TSharedMessageLoop messageLoop;
    CReclaimQueue queue;
};

CSharedReclaimQueue::CSharedReclaimQueue() : m_queue(&m_hold.GetInstance()->queue)
{
}

CSharedReclaimQueue::~CSharedReclaimQueue() = default;

int CSharedReclaimQueue::GetHoldCount()
{
    return Core::TSingletonInstance<CState, System::CCriticalSection>::GetUseCount();
}

} // namespace Velto::Audio::PluginHost
