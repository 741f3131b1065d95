#pragma once

// The periodic event of a TIMER element: while enabled, every tick of the model's timer service
// notifies the elapsed event (published as "<id>.elapsed"). The period goes to the service
// unchanged; the service decides the actual tick.
//
// Threads: ticks arrive on the timer service's thread; no locks.

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "core/RefreshTime.h"

#include <cstdint>

namespace Velto::System
{
class ITimerProvider;
}

class CAppEngineTimer : public virtual Velto::Core::IRefreshTime,
                        public virtual Velto::Core::IEnable,
                        public virtual Velto::Core::ICommand
{
public:
    // Borrowed; created stopped, with period 0.
    explicit CAppEngineTimer(Velto::System::ITimerProvider* timers);
    // Stops without telling the enable listeners.
    ~CAppEngineTimer() override;

    CAppEngineTimer(const CAppEngineTimer&) = delete;
    CAppEngineTimer& operator=(const CAppEngineTimer&) = delete;

    void SetRefreshTime(std::int32_t milliseconds) override;
    std::int32_t GetRefreshTime() const override { return m_period; }
    Velto::Core::IEventProvider& GetElapsedEvent() { return m_elapsed; }

    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override { return m_enabled; }
    Velto::Core::IEventProvider& GetEventProvider() override { return m_enableChanged; }
    Velto::Core::IEventProvider& GetEnableEvent() { return m_enableChanged; }

    // One tick.
    void Execute() override { m_elapsed.Notify(); }

private:
    Velto::Core::CEventProvider m_enableChanged;
    Velto::Core::CEventProvider m_elapsed;
    Velto::System::ITimerProvider* m_timers;
    std::int32_t m_period = 0;
    bool m_enabled = false;
};
