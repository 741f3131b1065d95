#pragma once

// A precise timer whose ticks are delivered to another thread: its own message loop measures the
// periods, and a synchronised timer hands each tick to the target invoker (at most one delivery
// outstanding per timer). Disabling it stops its loop thread; enabling starts it again and the
// registered timers continue.
//
// Threads: `SetEnabled`, `AddTimer`, `RemoveTimer` and the destructor on the target invoker's
// thread; commands run there too.

#include "core/Enable.h"
#include "core/MTEventProvider.h"
#include "core/MessageLoop.h"
#include "core/TimerProvider.h"
#include "core/TimerWithThreadSynchronization.h"

namespace Velto::System
{

class IThreadInvoker;

class CThreadedTimer : public ITimerProvider, public Velto::Core::IEnable
{
public:
    CThreadedTimer(IThreadInvoker* target, bool enabled);
    // Stops the loop thread before the synchronised timers go, so no tick reaches a freed adapter.
    ~CThreadedTimer() override;

    CThreadedTimer(const CThreadedTimer&) = delete;
    CThreadedTimer& operator=(const CThreadedTimer&) = delete;

    void AddTimer(std::int32_t milliseconds, Velto::Core::ICommand* command) override;
    void RemoveTimer(Velto::Core::ICommand* command, bool deleteCommand) override;

    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override { return m_enabled; }
    Velto::Core::IEventProvider& GetEventProvider() override { return m_enabledChanged; }

    // Whether its loop thread runs.
    bool IsThreadRunning() const { return m_loop.IsRunning(); }

private:
    IThreadInvoker* m_target; // not owned
    CMessageLoop m_loop;
    CTimerWithThreadSynchronization m_timer;
    bool m_enabled;
    CMTEventProvider m_enabledChanged;
};

} // namespace Velto::System
