#pragma once

// Collects asynchronous work from any thread and runs it in batches on each tick of a timer (the
// thread of the timer provider). Synchronous calls go straight to the target invoker.
//
// Threads: `InvokeAsync` and `Clear` from any thread; `Start`, `Stop`, `SetRefreshTime` and the
// destructor on the timer provider's thread. Lock order: run lock, then queue lock; no lock of
// the queue is held while a command runs, so a running command may queue more work.

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/Ownership.h"
#include "core/RefreshTime.h"
#include "core/ThreadInvoker.h"

#include <atomic>
#include <deque>

namespace Velto::System
{

class ITimerProvider;

class CThreadInvokerSerializer : public IThreadInvoker, public Velto::Core::IRefreshTime, private Velto::Core::ICommand
{
public:
    // Not started: queued work waits for Start and the next tick.
    CThreadInvokerSerializer(IThreadInvoker* target, ITimerProvider* provider, std::int32_t refreshMilliseconds);
    // Stops (unregisters its tick), then discards queued work.
    ~CThreadInvokerSerializer() override;

    CThreadInvokerSerializer(const CThreadInvokerSerializer&) = delete;
    CThreadInvokerSerializer& operator=(const CThreadInvokerSerializer&) = delete;

    // The target's answer; false (the command deleted when owned) without a target.
    bool InvokeSync(Velto::Core::ICommand* command, bool owned) override;
    // Queues the command; never runs it inline.
    bool InvokeAsync(Velto::Core::ICommand* command, bool owned) override;
    bool IsInvokerThread() const override;

    void SetRefreshTime(std::int32_t milliseconds) override;
    std::int32_t GetRefreshTime() const override { return m_refreshTime; }

    void Start();
    void Stop();
    bool IsStarted() const { return m_started.load(); }
    // Discards queued work without running it (owned commands deleted); waits for a batch in
    // progress.
    void Clear();

private:
    // The tick: runs the queue, including what the batch itself queues.
    void Execute() override;

    std::deque<Velto::Core::TOwnership<Velto::Core::ICommand>> m_queue; // guarded by m_queueLock
    ITimerProvider* m_provider; // not owned
    IThreadInvoker* m_target;   // not owned, may be null
    CCriticalSection m_queueLock;
    CCriticalSection m_runLock;
    std::int32_t m_refreshTime;
    std::atomic<bool> m_started{false};
};

} // namespace Velto::System
