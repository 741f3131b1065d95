#pragma once

// Coalesces bursts of requests into at most one run per tick: `Execute` only marks the command
// as pending; the next tick of the timer runs it once.
//
// Threads: no locks. Every operation runs on the thread of the timer provider.

#include "core/Command.h"
#include "core/Ownership.h"
#include "core/RefreshTime.h"

namespace Velto::System
{

class ITimerProvider;

class CTimerCommandAdapter : public virtual Velto::Core::ICommand, public virtual Velto::Core::IRefreshTime
{
public:
    static constexpr std::int32_t kDefaultRefreshTime = 50;

    // Registers its tick with the provider at 50 ms. With ownership 1 the command is deleted with
    // the adapter.
    CTimerCommandAdapter(ITimerProvider* provider, Velto::Core::ICommand* command, std::int32_t ownership);
    // Unregisters and deletes the tick, then releases the command.
    ~CTimerCommandAdapter() override;

    CTimerCommandAdapter(const CTimerCommandAdapter&) = delete;
    CTimerCommandAdapter& operator=(const CTimerCommandAdapter&) = delete;

    // Marks the command as pending.
    void Execute() override;

    void SetRefreshTime(std::int32_t milliseconds) override;
    std::int32_t GetRefreshTime() const override { return m_refreshTime; }

    // While paused, ticks run nothing and a pending request stays pending.
    void SetPaused(bool paused) { m_enabled = !paused; }
    bool IsPaused() const { return !m_enabled; }
    bool IsPending() const { return m_pending; }

    // The tick.
    virtual void OnTimer();

private:
    void RegisterTick();
    void UnregisterTick();

    bool m_pending = false;
    ITimerProvider* m_provider; // not owned
    Velto::Core::TOwnership<Velto::Core::ICommand> m_command;
    Velto::Core::TCommand<CTimerCommandAdapter>* m_tick = nullptr; // owned
    bool m_enabled = true;
    std::int32_t m_refreshTime = kDefaultRefreshTime;
};

} // namespace Velto::System
