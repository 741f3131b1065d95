/*
 * Forwards timer registrations to a synchronised timer driven by a private message loop, and
 * starts or stops that loop as it is enabled or disabled.
 */
#include "core/ThreadedTimer.h"

namespace Velto::System
{

CThreadedTimer::CThreadedTimer(IThreadInvoker* target, bool enabled)
    : m_target(target), m_timer(&m_loop, target), m_enabled(enabled)
{
    if (enabled)
        m_loop.Start();
}

CThreadedTimer::~CThreadedTimer()
{
    m_loop.Stop();
}

void CThreadedTimer::AddTimer(std::int32_t milliseconds, Velto::Core::ICommand* command)
{
    m_timer.AddTimer(milliseconds, command);
}

void CThreadedTimer::RemoveTimer(Velto::Core::ICommand* command, bool deleteCommand)
{
    m_timer.RemoveTimer(command, deleteCommand);
}

void CThreadedTimer::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        m_loop.Start();
    else
        m_loop.Stop();
    // Comes last, so listeners already find the new state and the loop switched.
    m_enabledChanged.Notify();
}

} // namespace Velto::System
