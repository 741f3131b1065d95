#pragma once

// Many timers of different periods on one underlying timer. Periods are raised to multiples of
// 10 ms (at least 10 ms); the serializer ticks at their greatest common divisor and runs each
// command when its own period has elapsed, in registration order. A serializer that runs a skin's
// timers skips its ticks while the skin may not tick (beyond its share of the thread: its timers
// wait, later than their periods).
//
// Threads: no locks. Every operation, the destructor included, runs on the thread of the
// underlying provider that drives the serializer.

#include "core/Enable.h"
#include "core/EventProvider.h"
#include "core/TimerProvider.h"

#include <list>
#include <memory>

namespace Velto::Core
{
class CSkinActivity;
}

namespace Velto::System
{

class CTimerSerializer : public ITimerProvider, public Velto::Core::IEnable, private Velto::Core::ICommand
{
public:
    // Not registered with the provider until a timer is added.
    explicit CTimerSerializer(ITimerProvider* provider);
    // Unregisters from the underlying provider when registered.
    ~CTimerSerializer() override;

    CTimerSerializer(const CTimerSerializer&) = delete;
    CTimerSerializer& operator=(const CTimerSerializer&) = delete;

    // Appends an entry (no duplicate check) with the adjusted period.
    void AddTimer(std::int32_t milliseconds, Velto::Core::ICommand* command) override;
    // Removes the first entry of the command; may be called from a running command.
    void RemoveTimer(Velto::Core::ICommand* command, bool deleteCommand) override;

    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override { return m_enabled; }
    Velto::Core::IEventProvider& GetEventProvider() override { return m_enabledChanged; }

    void ResetCounters();
    // Moves to another underlying provider (disables, swaps, enables).
    void SetTimerProvider(ITimerProvider* provider);

    // The skin whose timers these are (null: none).
    void SetGate(std::shared_ptr<Velto::Core::CSkinActivity> skin) { m_gate = std::move(skin); }

    // -1 while no timer is registered.
    std::int32_t GetTickPeriod() const { return m_tick; }
    bool IsRegistered() const { return m_registered; }

    static std::int32_t AdjustPeriod(std::int32_t milliseconds);

private:
    struct CEntry
    {
        Velto::Core::ICommand* command;
        std::int32_t elapsed;
        std::int32_t period;
    };

    // The tick, called by the underlying provider.
    void Execute() override;

    void SetTick(std::int32_t tick);
    void Register();
    void Unregister();

    std::list<CEntry> m_timers;
    std::list<CEntry>::iterator m_walk;
    std::int32_t m_tick = -1;
    ITimerProvider* m_provider; // not owned
    bool m_enabled = true;
    bool m_registered = false;
    Velto::Core::CEventProvider m_enabledChanged;
    std::shared_ptr<Velto::Core::CSkinActivity> m_gate;
};

} // namespace Velto::System
