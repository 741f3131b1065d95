#pragma once

// Thread wake-up events over a mutex and a condition variable: the manual-reset CEvent (thread
// start-up, synchronous invocation) and the auto-reset CWaitableEvent (the message loop's wake-up).
//
// Timed waits run on the monotonic clock, so setting the wall clock neither stretches nor cuts them.
// A wait answers true both when it was signalled and when its time ran out; false only when the
// system wait itself failed. Callers re-examine their own state after every wait.
//
// Threads: every operation may be called from any thread. The events' mutexes are held only for the
// flag and the wait itself; nothing else runs under them. Never wait on the audio thread.

#include <cstdint>
#include <ctime>
#include <pthread.h>

namespace Velto::System
{

// The absolute time `milliseconds` (0 or more) after `now`, nanoseconds kept below one second.
timespec AddMilliseconds(const timespec& now, std::int32_t milliseconds);

// Manual reset: once signalled, every wait returns at once until `Reset`.
class CEvent
{
public:
    explicit CEvent(bool signalled = false);
    virtual ~CEvent();

    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Sets the flag and wakes every waiter; true when the wake-up succeeded.
    bool Signal();
    // Clears the flag; always true.
    bool Reset();
    // Waits until signalled; a negative time waits without limit. Does not clear the flag.
    bool Wait(std::int32_t milliseconds);

    bool IsSignalled() const;
    // The clock of the timed waits, read back from the condition's attributes.
    clockid_t GetClock() const { return m_clock; }

private:
    pthread_cond_t m_condition;
    mutable pthread_mutex_t m_mutex;
    bool m_signalled; // guarded by m_mutex
    clockid_t m_clock = CLOCK_REALTIME;
};

// Auto reset: a successful wait consumes the signal. The flag is a bool, not a count: two signals
// before a wait release one waiter.
class CWaitableEvent
{
public:
    explicit CWaitableEvent(bool signalled = false);
    virtual ~CWaitableEvent();

    CWaitableEvent(const CWaitableEvent&) = delete;
    CWaitableEvent& operator=(const CWaitableEvent&) = delete;

    // Sets the flag and wakes one waiter; true when the wake-up succeeded.
    bool Signal();
    // Waits until signalled and clears the flag; a negative time waits without limit.
    bool Wait(std::int32_t milliseconds);

    bool IsSignalled() const;
    clockid_t GetClock() const { return m_clock; }

private:
    pthread_cond_t m_condition;
    mutable pthread_mutex_t m_mutex;
    bool m_signalled; // guarded by m_mutex
    clockid_t m_clock = CLOCK_REALTIME;
};

} // namespace Velto::System
