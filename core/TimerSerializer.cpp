/*
 * Runs many timers from one registration with an underlying provider. Adding or removing an entry
 * recomputes the common tick, and a changed tick re-registers this object while it is enabled.
 * Execute then walks the list at each tick, adds the tick to the elapsed times and runs the
 * commands that are due. A running command may remove entries because the walk position is a
 * member that removal can correct.
 */
#include "core/TimerSerializer.h"

#include "core/ScriptRun.h"

#include <climits>
#include <cstdint>
#include <numeric>

namespace Velto::System
{

CTimerSerializer::CTimerSerializer(ITimerProvider* provider) : m_walk(m_timers.end()), m_provider(provider)
{
}

CTimerSerializer::~CTimerSerializer()
{
    // Left registered, the provider would tick a destroyed object.
    Unregister();
}

std::int32_t CTimerSerializer::AdjustPeriod(std::int32_t milliseconds)
{
    if (milliseconds < 10)
        return 10;
    // Rounds up in 64 bits, so adding 9 cannot overflow: 25 becomes 30, and 2147483647 becomes
    // 2147483650, which is cut to 2147483640.
    const std::int64_t rounded = (static_cast<std::int64_t>(milliseconds) + 9) / 10 * 10;
    return rounded > INT32_MAX ? INT32_MAX / 10 * 10 : static_cast<std::int32_t>(rounded);
}

void CTimerSerializer::AddTimer(std::int32_t milliseconds, Velto::Core::ICommand* command)
{
    const std::int32_t period = AdjustPeriod(milliseconds);
    // Read before the push: the tick is -1 while the list is empty, and a gcd with it would give
    // 1. With 30 already there, adding 20 lowers the tick to 10.
    const bool wasEmpty = m_timers.empty();
    m_timers.push_back({command, 0, period});
    SetTick(wasEmpty ? period : std::gcd(m_tick, period));
}

void CTimerSerializer::RemoveTimer(Velto::Core::ICommand* command, bool deleteCommand)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
    {
        if (it->command != command)
            continue;
        if (it == m_walk)
            ++m_walk;
        m_timers.erase(it);
        break;
    }
    if (deleteCommand)
        delete command;

    if (m_timers.empty())
    {
        Unregister();
        SetTick(-1);
        return;
    }
    std::int32_t tick = 0;
    for (const CEntry& entry : m_timers)
        tick = std::gcd(tick, entry.period);
    SetTick(tick <= 9 ? 10 : tick);
}

void CTimerSerializer::SetTick(std::int32_t tick)
{
    if (tick == m_tick)
        return;
    m_tick = tick;
    if (m_enabled)
    {
        SetEnabled(false);
        SetEnabled(true);
    }
}

void CTimerSerializer::Register()
{
    if (m_provider == nullptr)
        return;
    m_provider->AddTimer(m_tick, this);
    m_registered = true;
}

void CTimerSerializer::Unregister()
{
    if (m_provider == nullptr || !m_registered)
        return;
    m_registered = false;
    m_provider->RemoveTimer(this, false);
}

void CTimerSerializer::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled && m_tick != -1)
        Register();
    else
        Unregister();
    m_enabledChanged.Notify();
}

void CTimerSerializer::ResetCounters()
{
    for (CEntry& entry : m_timers)
        entry.elapsed = 0;
}

void CTimerSerializer::SetTimerProvider(ITimerProvider* provider)
{
    // The old provider must drop this object while m_provider still points to it.
    SetEnabled(false);
    m_provider = provider;
    SetEnabled(true);
}

void CTimerSerializer::Execute()
{
    // Kept for the whole pass, since a command may add or remove timers and so change m_tick.
    const std::int32_t tick = m_tick;
    if (tick <= 0 || (m_gate != nullptr && !m_gate->MayTick()))
        return;
    // A command may remove entries, itself included: removal moves m_walk past the removed entry,
    // and the entry being run is never touched after its command returns.
    m_walk = m_timers.begin();
    while (m_walk != m_timers.end())
    {
        CEntry& entry = *m_walk++;
        entry.elapsed += tick;
        // The sum can pass the period after a tick change: with periods 20 and 30 and 10 elapsed,
        // removing the 30 makes the tick 20, the next sum is 30, and the surplus 10 is dropped.
        if (entry.elapsed >= entry.period)
        {
            entry.elapsed = 0;
            entry.command->Execute();
        }
    }
}

} // namespace Velto::System
