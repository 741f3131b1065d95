/*
 * Turns requests into a pending flag that a repeating timer tick checks, so five requests between
 * two ticks cause one run.
 */
#include "core/TimerCommandAdapter.h"

#include "core/TimerProvider.h"

namespace Velto::System
{

CTimerCommandAdapter::CTimerCommandAdapter(ITimerProvider* provider, Velto::Core::ICommand* command,
                                           std::int32_t ownership)
    : m_provider(provider), m_command(command, ownership)
{
    RegisterTick();
}

CTimerCommandAdapter::~CTimerCommandAdapter()
{
    UnregisterTick();
    m_command.Reset();
}

void CTimerCommandAdapter::RegisterTick()
{
    m_tick = new Velto::Core::TCommand<CTimerCommandAdapter>(this, &CTimerCommandAdapter::OnTimer);
    if (m_provider)
        m_provider->AddTimer(m_refreshTime, m_tick);
}

void CTimerCommandAdapter::UnregisterTick()
{
    // The provider deletes the tick while removing it; without a provider that falls to the
    // adapter.
    if (m_provider)
        m_provider->RemoveTimer(m_tick, true);
    else
        delete m_tick;
    m_tick = nullptr;
}

void CTimerCommandAdapter::Execute()
{
    m_pending = true;
}

void CTimerCommandAdapter::OnTimer()
{
    if (!m_enabled || !m_pending)
        return;
    // Cleared before the command runs, so a request made by the command itself survives for the
    // next tick.
    m_pending = false;
    if (Velto::Core::ICommand* command = m_command.GetObject())
        command->Execute();
}

void CTimerCommandAdapter::SetRefreshTime(std::int32_t milliseconds)
{
    // The tick is replaced by a new one at the new period; a pending request is kept.
    UnregisterTick();
    m_refreshTime = milliseconds;
    RegisterTick();
}

} // namespace Velto::System
