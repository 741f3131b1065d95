#pragma once

// Where the audio thread leaves references it must not drop itself. Releasing the last reference
// to a slot's property value destroys the value and, with it, maybe the hosted plug-in: that may
// free memory, take locks or wait for the plug-in's own threads, none of which the audio thread
// may do. So the audio side pushes the reference here and a non-real-time thread releases it later.
//
// The queue is a bounded ring of fixed capacity made at construction; Push takes no lock and
// allocates nothing (several audio threads may push at once). Drain runs off the audio thread:
// directly, or every period on a timer provider (a message loop) the queue is attached to.
// CSharedReclaimQueue holds the process-wide queue, drained every 50 ms by the shared message-loop
// thread while anything holds it.
//
// Threads: Push from any thread (audio threads); Drain, Attach and the destructor off the audio
// thread. Drains are serialised among themselves.

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/SingletonInstance.h"
#include "datamodel/RefCountItem.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

namespace Velto::System
{
class ITimerProvider;
}

namespace Velto::Audio::PluginHost
{

class CReclaimQueue
{
public:
    static constexpr int kDefaultCapacity = 4096;
    static constexpr int kSharedPeriodMilliseconds = 50;

    // The capacity is rounded up to a power of two (at least 2).
    explicit CReclaimQueue(int capacity = kDefaultCapacity);
    CReclaimQueue(const CReclaimQueue&) = delete;
    CReclaimQueue& operator=(const CReclaimQueue&) = delete;
    // Detaches from its timer provider, then releases everything still queued.
    ~CReclaimQueue();

    // Any thread: queues one reference to release later. False when the queue is full: the caller
    // still holds the reference.
    template <class T> bool Push(Core::IRefCountItem<T>* item)
    {
        return item == nullptr || PushEntry(item, &ReleaseItem<T>);
    }

    // Off the audio thread: releases every queued reference; answers how many.
    int Drain();
    // Off the audio thread: drains every `milliseconds` on the provider's thread (null detaches).
    // The provider must outlive the attachment.
    void Attach(System::ITimerProvider* provider, int milliseconds);
    // A snapshot.
    int GetQueuedCount() const;
    int GetCapacity() const { return static_cast<int>(m_mask + 1); }

private:
    using ReleaseFunction = void (*)(void*);

    struct CCell
    {
        std::atomic<std::size_t> sequence{0};
        void* item = nullptr;
        ReleaseFunction release = nullptr;
    };

    template <class T> static void ReleaseItem(void* item)
    {
        static_cast<Core::IRefCountItem<T>*>(item)->Release();
    }

    bool PushEntry(void* item, ReleaseFunction release);
    void DrainOnTimer() { Drain(); }
    bool PopEntry(void*& item, ReleaseFunction& release);

    std::unique_ptr<CCell[]> m_cells;                  // fixed at construction; a cell belongs to
                                                       // whoever its sequence number lets in
    std::size_t m_mask;                                // fixed at construction
    alignas(64) std::atomic<std::size_t> m_enqueue{0}; // pushers (audio threads)
    alignas(64) std::atomic<std::size_t> m_dequeue{0}; // drainers (under m_drainLock)
    std::mutex m_drainLock;
    std::mutex m_attachLock;
    System::ITimerProvider* m_provider = nullptr; // m_attachLock
    Core::TCommand<CReclaimQueue> m_drainCommand;
};

// A hold on the process-wide queue. The first hold makes it, attached to the shared message loop;
// the last one lets go of it on its own thread, which drains what is still queued and deletes it.
// The holders are the inserts' slots, so what they retired is released while the inserts close:
// never by a static destroyed at the process's exit, when the hosted plug-ins' own statics may be
// gone already and releasing a plug-in would call into code that no longer stands.
//
// Threads: made and destroyed off the audio thread, never on the shared message loop's own; Get
// from any thread while held.
class CSharedReclaimQueue
{
public:
    CSharedReclaimQueue();
    ~CSharedReclaimQueue();
    CSharedReclaimQueue(const CSharedReclaimQueue&) = delete;
    CSharedReclaimQueue& operator=(const CSharedReclaimQueue&) = delete;

    CReclaimQueue& Get() const { return *m_queue; }
    // How many holds there are now (0: no queue).
    static int GetHoldCount();

private:
    struct CState;
    Core::TSingletonInstance<CState, System::CCriticalSection> m_hold;
    CReclaimQueue* m_queue;
};

} // namespace Velto::Audio::PluginHost
