/*
 * Registers itself with the timer service while enabled and passes ticks on as an event. The
 * service gets the period on registration, so a new period means registering again.
 */
#include "appengine/factory/AppEngineTimer.h"

#include "core/TimerProvider.h"

using namespace Velto;

CAppEngineTimer::CAppEngineTimer(System::ITimerProvider* timers) : m_timers(timers) {}

CAppEngineTimer::~CAppEngineTimer()
{
    // Muted first, so that the SetEnabled call below stops the timer without reaching listeners.
    m_enableChanged.SetEnabled(false);
    SetEnabled(false);
}

void CAppEngineTimer::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (m_timers != nullptr)
    {
        // The period is still 0 if none was set, so 1 is used instead.
        if (enabled)
            m_timers->AddTimer(m_period < 1 ? 1 : m_period, static_cast<Core::ICommand*>(this));
        else
            m_timers->RemoveTimer(static_cast<Core::ICommand*>(this), false);
    }
    m_enableChanged.Notify();
}

void CAppEngineTimer::SetRefreshTime(std::int32_t milliseconds)
{
    // A skin's "refresh_time_ms" of 0 or below would keep the GUI thread running the timer.
    if (milliseconds < 1)
        milliseconds = 1;
    // Compared after clamping: going from 1 to -5 changes nothing and keeps the running
    // registration.
    if (milliseconds == m_period)
        return;
    m_period = milliseconds;
    if (m_enabled && m_timers != nullptr)
    {
        m_timers->RemoveTimer(static_cast<Core::ICommand*>(this), false);
        m_timers->AddTimer(m_period, static_cast<Core::ICommand*>(this));
    }
}
