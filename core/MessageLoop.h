#pragma once

// A worker thread with a queue of commands and a set of precise periodic timers. Other threads
// hand it work synchronously or asynchronously (IThreadInvoker) and register timers with it
// (ITimerProvider). Timers are measured on the processor clock through the framework's time source
// (core/TimeSource.h), so they keep time independently of any GUI run loop, and tests can drive
// them with a manual clock.
//
// Order of work: a synchronous invocation overtakes queued asynchronous ones; queued commands and
// due timers alternate one by one. A timer's period counts from the start of its previous run and
// restarts only when the command actually runs, so a slow loop delays timers but never queues one
// twice.
//
// Synchronous calls never wait for a loop that will not run them: on a loop that is stopped, or
// that stops or is cleared while the call waits, `InvokeSync` returns false without running the
// command (an owned command is deleted).
//
// Threads: `InvokeSync`, `InvokeAsync`, `AddTimer`, `RemoveTimer`, `Clear` and `RequestStop` from
// any thread; `Start`, `Stop` and the destructor by the owner. Commands run with no loop lock held.
// `RemoveTimer` from another thread returns only after a run of that timer in progress has ended;
// from the loop thread (a timer removing itself) the entry is freed after its command returns.

#include "core/Command.h"
#include "core/CommandThread.h"
#include "core/CriticalSection.h"
#include "core/Ownership.h"
#include "core/PreciseCPUWatch.h"
#include "core/ThreadInvoker.h"
#include "core/TimerProvider.h"
#include "core/TimerSerializer.h"
#include "core/WaitableEvent.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Velto::System
{

class ITimeSource;

class CMessageLoop : public virtual IThreadInvoker, public virtual ITimerProvider
{
public:
    CMessageLoop();
    // Stops the loop, then discards queued work and timers. Never destroy a loop from its own
    // thread: its thread could not be waited for.
    ~CMessageLoop() override;

    CMessageLoop(const CMessageLoop&) = delete;
    CMessageLoop& operator=(const CMessageLoop&) = delete;

    // Starts the loop thread and waits until it runs. True when it runs.
    bool Start();
    // Ends the loop after the command in progress; waits for the thread unless called on it.
    // Queued asynchronous work stays queued for a later Start.
    void Stop();
    // Asks the loop to end; does not wait.
    void RequestStop();
    // Runs the loop on the calling thread until it is stopped (Stop does not wait for that thread).
    void Run();

    bool InvokeSync(Velto::Core::ICommand* command, bool owned) override;
    bool InvokeAsync(Velto::Core::ICommand* command, bool owned) override;
    bool IsInvokerThread() const override;

    void AddTimer(std::int32_t milliseconds, Velto::Core::ICommand* command) override;
    void RemoveTimer(Velto::Core::ICommand* command, bool deleteCommand) override;

    // Many timers on one loop timer.
    CTimerSerializer& GetTimerSerializer() { return m_timerSerializer; }

    // Discards queued work without running it (owned commands deleted, waiting synchronous callers
    // released with false) and frees every timer entry (commands are not deleted).
    void Clear();

    // Whether the loop body runs.
    bool IsRunning() const { return m_threadRunning.load(); }
    std::size_t GetTimerCount() const;
    // Entries waiting in the queue (a snapshot).
    std::size_t GetQueuedCount() const;

private:
    struct CSyncCompletion
    {
        CEvent done;
        bool ran = false; // written before done is signalled
    };
    struct CQueueEntry
    {
        Velto::Core::TOwnership<Velto::Core::ICommand> command;
        CSyncCompletion* completion = nullptr; // null for asynchronous entries
    };
    struct CTimerEntry
    {
        explicit CTimerEntry(ITimeSource* source) : watch(source) {}
        CPreciseCPUWatch watch;
        std::uint64_t period = 0;
        Velto::Core::ICommand* command = nullptr; // not owned
        bool removed = false;                     // freed by the loop once its run ends
    };

    void Body();
    void RunLoop();
    bool RunOneQueued();
    bool RunOneDueTimer();
    std::int32_t ComputeWait();
    void WakeUp();
    void EndSynchronousCalls(std::deque<CQueueEntry>& entries);
    // Under m_timerLock: frees the entry, or defers that when its command runs.
    void ReleaseTimerEntry(CTimerEntry* entry);
    void RemoveFromDue(CTimerEntry* entry);

    ITimeSource* m_timeSource;
    CPreciseCPUWatch m_clock; // conversions and readings of the loop's clock

    mutable CCriticalSection m_queueLock;
    std::deque<CQueueEntry> m_queue; // guarded by m_queueLock
    bool m_acceptSync = false;       // guarded by m_queueLock

    // The timer lock is a plain mutex with a condition: RemoveTimer waits on it for a run in
    // progress. No other loop lock is taken while it is held.
    mutable std::mutex m_timerLock;
    std::condition_variable m_timerRunEnded;
    std::unordered_map<Velto::Core::ICommand*, CTimerEntry*> m_timers; // guarded by m_timerLock
    std::deque<CTimerEntry*> m_due;                                    // guarded by m_timerLock
    CTimerEntry* m_runningTimer = nullptr;                             // guarded by m_timerLock
    std::uint64_t m_timerRuns = 0;                                     // guarded by m_timerLock

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_threadRunning{false};
    CWaitableEvent m_wakeUp;
    CEvent m_started;
    Velto::Core::TCommand<CMessageLoop> m_stopHandler;   // CThread::Stop asks the loop to end
    Velto::Core::TCommand<CMessageLoop> m_wakeUpHandler; // a manual clock moved
    CCommandThread m_thread;
    std::int32_t m_wait = -1; // loop thread only
    CTimerSerializer m_timerSerializer;
    std::atomic<ThreadId> m_loopThread{};
};

} // namespace Velto::System
