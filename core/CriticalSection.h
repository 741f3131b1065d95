#pragma once

// The framework's mutex: recursive, with priority inheritance, so that a thread holding it while the
// audio thread waits runs at the audio thread's priority until it unlocks. It is the lock of the
// plug-in core, of the multi-thread event provider and of the queues and timers.
//
// Threads: every operation may be called from any thread; `Unlock` only by the thread that locked.
// The audio thread only uses `TryLock`.

#include "core/Lock.h"

#include <pthread.h>

namespace Velto::System
{

class CCriticalSection : public virtual Velto::Core::ILock
{
public:
    CCriticalSection();
    ~CCriticalSection() override;

    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    // A thread that already holds the mutex counts one more level.
    void Lock() override;
    void Unlock() override;
    // True when the mutex was acquired without waiting (also by the holder itself).
    virtual bool TryLock();

    // The attributes the mutex was created with, as read back from its attribute object:
    // PTHREAD_MUTEX_RECURSIVE, and PTHREAD_PRIO_INHERIT unless the system refused it (then
    // PTHREAD_PRIO_NONE; the mutex is still recursive).
    int GetType() const { return m_type; }
    int GetProtocol() const { return m_protocol; }

    pthread_mutex_t* GetNativeHandle() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
    int m_type = 0;
    int m_protocol = 0;
};

} // namespace Velto::System
