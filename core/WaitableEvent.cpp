/*
 * Builds two kinds of event from a flag, a mutex and a condition variable, with shared helpers for
 * waiting, signalling and reading the flag. CEvent wakes all its waiters and stays signalled until
 * Reset, while CWaitableEvent wakes one and its Wait clears the flag. Each event keeps the clock
 * its condition was set up with, because timed waits must compute their deadline on that same
 * clock.
 */
#include "core/WaitableEvent.h"

#include <cerrno>

namespace Velto::System
{

namespace
{

constexpr long kNanosecondsPerSecond = 1000000000L;

clockid_t InitCondition(pthread_cond_t& condition)
{
    // Holds the default clock of a condition; it is read back after the request for the monotonic
    // one, so the result names the clock in effect even if the request was refused.
    clockid_t clock = CLOCK_REALTIME;
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_condattr_getclock(&attributes, &clock);
    pthread_cond_init(&condition, &attributes);
    pthread_condattr_destroy(&attributes);
    return clock;
}

// The wait of both events, with the mutex held throughout; `consume` clears the flag after it.
bool WaitFor(pthread_cond_t& condition, pthread_mutex_t& mutex, bool& signalled, clockid_t clock,
             std::int32_t milliseconds, bool consume)
{
    bool ok = true;
    pthread_mutex_lock(&mutex);
    if (!signalled)
    {
        if (milliseconds < 0)
        {
            while (!signalled && ok)
                ok = pthread_cond_wait(&condition, &mutex) == 0;
        }
        else
        {
            timespec now{};
            clock_gettime(clock, &now);
            // The deadline is absolute, so repeated wake-ups do not lengthen the wait. With 0
            // milliseconds it is already due, which makes the call a poll.
            const timespec deadline = AddMilliseconds(now, milliseconds);
            // Loop over spurious wake-ups and over signals another waiter consumed first.
            while (!signalled)
            {
                const int result = pthread_cond_timedwait(&condition, &mutex, &deadline);
                // A timeout is not a failure: ok stays true, so the caller gets the same answer as
                // after a signal.
                if (result == ETIMEDOUT)
                    break;
                if (result != 0)
                {
                    ok = false;
                    break;
                }
            }
        }
    }
    // Cleared before the mutex is released, so no second waiter can take the same signal. Signals
    // sent before a wait do not add up: two of them release one consuming wait.
    if (consume && ok)
        signalled = false;
    pthread_mutex_unlock(&mutex);
    return ok;
}

bool SetAndWake(pthread_cond_t& condition, pthread_mutex_t& mutex, bool& signalled, bool all)
{
    // Setting the flag under the mutex keeps a waiter from missing the wake-up between its check
    // of the flag and its sleep.
    pthread_mutex_lock(&mutex);
    signalled = true;
    const int result = all ? pthread_cond_broadcast(&condition) : pthread_cond_signal(&condition);
    pthread_mutex_unlock(&mutex);
    return result == 0;
}

bool ReadFlag(pthread_mutex_t& mutex, const bool& signalled)
{
    pthread_mutex_lock(&mutex);
    const bool value = signalled;
    pthread_mutex_unlock(&mutex);
    return value;
}

} // namespace

timespec AddMilliseconds(const timespec& now, std::int32_t milliseconds)
{
    timespec deadline{};
    deadline.tv_sec = now.tv_sec + milliseconds / 1000;
    // One carry is enough for a normalised time, as the sum stays below two seconds: 5 s 800000000
    // ns plus 1500 ms gives 6 s 1300000000 ns, then 7 s 300000000 ns.
    deadline.tv_nsec = now.tv_nsec + static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= kNanosecondsPerSecond)
    {
        deadline.tv_nsec -= kNanosecondsPerSecond;
        deadline.tv_sec += 1;
    }
    return deadline;
}

// ---------------------------------------------------------------------------------------------

CEvent::CEvent(bool signalled) : m_signalled(signalled)
{
    m_clock = InitCondition(m_condition);
    pthread_mutex_init(&m_mutex, nullptr);
}

CEvent::~CEvent()
{
    // No thread may still be waiting here: destroying a condition that has waiters is undefined.
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
}

bool CEvent::Signal()
{
    return SetAndWake(m_condition, m_mutex, m_signalled, true);
}

bool CEvent::Reset()
{
    pthread_mutex_lock(&m_mutex);
    // A waiter that was woken but has not yet retaken the mutex finds the flag cleared and goes on
    // waiting.
    m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
    return true;
}

bool CEvent::Wait(std::int32_t milliseconds)
{
    return WaitFor(m_condition, m_mutex, m_signalled, m_clock, milliseconds, false);
}

bool CEvent::IsSignalled() const
{
    return ReadFlag(m_mutex, m_signalled);
}

// ---------------------------------------------------------------------------------------------

CWaitableEvent::CWaitableEvent(bool signalled) : m_signalled(signalled)
{
    m_clock = InitCondition(m_condition);
    pthread_mutex_init(&m_mutex, nullptr);
}

CWaitableEvent::~CWaitableEvent()
{
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
}

bool CWaitableEvent::Signal()
{
    // Waking one thread suffices, since the first to get the mutex consumes the flag.
    return SetAndWake(m_condition, m_mutex, m_signalled, false);
}

bool CWaitableEvent::Wait(std::int32_t milliseconds)
{
    return WaitFor(m_condition, m_mutex, m_signalled, m_clock, milliseconds, true);
}

bool CWaitableEvent::IsSignalled() const
{
    return ReadFlag(m_mutex, m_signalled);
}

} // namespace Velto::System
