/*
 * Runs queued commands and periodic timers on one thread. Callers put work in m_queue or m_timers
 * under that container's lock and signal m_wakeUp; Body runs RunLoop, which drains the queue and
 * the due list, then lets ComputeWait move expired timers to the due list and choose the next
 * sleep. A synchronous caller sleeps on a completion in its own stack frame, which the loop
 * signals after the run, or Clear or the end of Body signals unrun. Commands execute outside both
 * locks, so they may call back into the loop.
 */
#include "core/MessageLoop.h"

#include "core/TimeSource.h"

#include <algorithm>
#include <limits>

namespace Velto::System
{

CMessageLoop::CMessageLoop()
    : m_timeSource(&Velto::System::GetTimeSource()), m_clock(m_timeSource),
      m_stopHandler(this, &CMessageLoop::RequestStop), m_wakeUpHandler(this, &CMessageLoop::WakeUp),
      m_thread(new Velto::Core::TCommand<CMessageLoop>(this, &CMessageLoop::Body), Velto::Core::kOwned, false),
      m_timerSerializer(this)
{
    m_thread.SetStopHandler(&m_stopHandler);
    m_timeSource->AddWakeUp(&m_wakeUpHandler);
}

CMessageLoop::~CMessageLoop()
{
    // The order matters: the thread ends before Clear frees the timers it uses, and the wake-up
    // handler stays registered only while m_wakeUp still exists.
    Stop();
    Clear();
    m_timeSource->RemoveWakeUp(&m_wakeUpHandler);
}

bool CMessageLoop::Start()
{
    if (IsInvokerThread())
    {
        // A command that asked its own loop to stop changes its mind.
        m_running.store(true);
        return true;
    }
    // A thread still running with m_running false is on its way out, so that case goes on to the
    // join instead of counting as started.
    if (m_threadRunning.load() && m_running.load())
        return true;
    // A loop stopped from its own thread ends by itself: wait for that before starting anew.
    m_thread.Join(-1);
    m_running.store(true);
    if (m_thread.Start() != 0)
    {
        m_running.store(false);
        return false;
    }
    // Body signals this after it begins to accept synchronous calls, so an InvokeSync made right
    // after Start is not refused for being early.
    m_started.Wait(-1);
    return true;
}

void CMessageLoop::Stop()
{
    RequestStop();
    if (!IsInvokerThread())
        m_thread.Join(-1);
}

void CMessageLoop::RequestStop()
{
    // The flag changes before the signal, so a loop woken by it already sees the request to end.
    m_running.store(false);
    m_wakeUp.Signal();
}

void CMessageLoop::Run()
{
    m_running.store(true);
    Body();
}

void CMessageLoop::WakeUp()
{
    m_wakeUp.Signal();
}

bool CMessageLoop::IsInvokerThread() const
{
    // m_loopThread keeps the id of the last thread after the loop ends, so the running flag is
    // needed to tell whether that id still counts.
    return m_threadRunning.load() && pthread_equal(m_loopThread.load(), pthread_self()) != 0;
}

bool CMessageLoop::InvokeSync(Velto::Core::ICommand* command, bool owned)
{
    if (command == nullptr)
        return false;
    // Queueing from the loop's own thread would wait for itself, so the command runs here, ahead
    // of anything queued.
    if (IsInvokerThread())
    {
        command->Execute();
        if (owned)
            delete command;
        return true;
    }

    // Lives in this stack frame, so the loop must not touch it once done has been signalled.
    CSyncCompletion completion;
    {
        Velto::Core::CAutoLock guard(m_queueLock);
        // Tested under the lock that Body holds while it closes the queue: an entry either gets in
        // before the final sweep and is released by it, or is refused here.
        if (!m_acceptSync)
        {
            if (owned)
                delete command;
            return false;
        }
        // Going to the front also reverses waiting synchronous calls: with x queued, A and then B
        // give B, A, x.
        m_queue.push_front({Velto::Core::TOwnership<Velto::Core::ICommand>(command, owned ? 1 : 0), &completion});
    }
    m_wakeUp.Signal();
    completion.done.Wait(-1);
    return completion.ran;
}

bool CMessageLoop::InvokeAsync(Velto::Core::ICommand* command, bool owned)
{
    if (command == nullptr)
        return false;
    {
        Velto::Core::CAutoLock guard(m_queueLock);
        m_queue.push_back({Velto::Core::TOwnership<Velto::Core::ICommand>(command, owned ? 1 : 0), nullptr});
    }
    m_wakeUp.Signal();
    return true;
}

void CMessageLoop::EndSynchronousCalls(std::deque<CQueueEntry>& entries)
{
    // Outside the queue lock: deleting owned commands may run arbitrary destructors.
    for (CQueueEntry& entry : entries)
    {
        entry.command.Reset();
        if (entry.completion)
        {
            entry.completion->ran = false;
            entry.completion->done.Signal();
        }
    }
    entries.clear();
}

void CMessageLoop::Clear()
{
    std::deque<CQueueEntry> discarded;
    {
        Velto::Core::CAutoLock guard(m_queueLock);
        discarded.swap(m_queue);
    }
    EndSynchronousCalls(discarded);

    std::lock_guard guard(m_timerLock);
    // The due list holds the same pointers as m_timers, so it is emptied before the entries are
    // freed.
    m_due.clear();
    for (auto& [command, entry] : m_timers)
        ReleaseTimerEntry(entry);
    m_timers.clear();
}

std::size_t CMessageLoop::GetTimerCount() const
{
    std::lock_guard guard(m_timerLock);
    return m_timers.size();
}

std::size_t CMessageLoop::GetQueuedCount() const
{
    Velto::Core::CAutoLock guard(m_queueLock);
    return m_queue.size();
}

void CMessageLoop::AddTimer(std::int32_t milliseconds, Velto::Core::ICommand* command)
{
    if (command == nullptr)
        return;
    // A negative time counts as 0, and a timer with period 0 is due whenever ComputeWait examines
    // it.
    const std::uint64_t period = m_clock.MillisecondsToUnits(std::max(milliseconds, 0));
    {
        std::lock_guard guard(m_timerLock);
        // The command is the key, so adding it again changes the period and restarts the one
        // timer. A run that was due but had not begun is withdrawn.
        auto [it, inserted] = m_timers.try_emplace(command, nullptr);
        if (inserted)
            it->second = new CTimerEntry(m_timeSource);
        else
            RemoveFromDue(it->second);
        CTimerEntry* entry = it->second;
        entry->command = command;
        entry->period = period;
        entry->watch.StartAt(m_clock.GetNow());
    }
    m_wakeUp.Signal();
}

void CMessageLoop::RemoveTimer(Velto::Core::ICommand* command, bool deleteCommand)
{
    {
        std::unique_lock guard(m_timerLock);
        auto it = m_timers.find(command);
        if (it != m_timers.end())
        {
            CTimerEntry* entry = it->second;
            m_timers.erase(it);
            RemoveFromDue(entry);
            // Read before the release, which may delete the entry.
            const bool running = entry == m_runningTimer;
            ReleaseTimerEntry(entry);
            // Another thread waits for the run in progress, so the command may be deleted after
            // this returns; the loop thread itself cannot wait for its own run.
            if (running && !IsInvokerThread())
            {
                // The run number tells this run from a later one. If run 7 ends and run 8 begins
                // before this thread gets the lock back, m_runningTimer is set again, but 8
                // differs from 7 and the wait ends.
                const std::uint64_t run = m_timerRuns;
                m_timerRunEnded.wait(guard, [&] { return m_runningTimer == nullptr || m_timerRuns != run; });
            }
        }
    }
    if (deleteCommand)
        delete command;
}

void CMessageLoop::RemoveFromDue(CTimerEntry* entry)
{
    m_due.erase(std::remove(m_due.begin(), m_due.end(), entry), m_due.end());
}

void CMessageLoop::ReleaseTimerEntry(CTimerEntry* entry)
{
    // RunOneDueTimer still reads the entry after its command returns, so a running entry is only
    // marked here and deleted there.
    if (entry == m_runningTimer)
        entry->removed = true;
    else
        delete entry;
}

bool CMessageLoop::RunOneQueued()
{
    CQueueEntry entry;
    {
        Velto::Core::CAutoLock guard(m_queueLock);
        if (m_queue.empty())
            return false;
        entry = std::move(m_queue.front());
        m_queue.pop_front();
    }
    entry.command->Execute();
    // The owned command goes before the caller is released, so it is gone when InvokeSync returns.
    entry.command.Reset();
    if (entry.completion)
    {
        entry.completion->ran = true;
        entry.completion->done.Signal();
    }
    return true;
}

bool CMessageLoop::RunOneDueTimer()
{
    Velto::Core::ICommand* command = nullptr;
    CTimerEntry* entry = nullptr;
    {
        std::lock_guard guard(m_timerLock);
        if (m_due.empty())
            return false;
        entry = m_due.front();
        m_due.pop_front();
        // Restarting the watch before the command runs makes the period count from the start of
        // the run, not its end.
        entry->watch.StartAt(m_clock.GetNow());
        command = entry->command;
        // Set in the same lock hold that takes the entry off the due list, so RemoveTimer finds it
        // either waiting or running, never in between.
        m_runningTimer = entry;
        ++m_timerRuns;
    }
    command->Execute();
    {
        std::lock_guard guard(m_timerLock);
        m_runningTimer = nullptr;
        // If the command removed and re-added its own timer, m_timers holds a new entry by now,
        // and only the old one is freed.
        if (entry->removed)
            delete entry;
    }
    m_timerRunEnded.notify_all();
    return true;
}

// Returns the next sleep in milliseconds: 0 when a timer is due, -1 to sleep until signalled.
std::int32_t CMessageLoop::ComputeWait()
{
    const std::uint64_t begin = m_clock.GetNow();
    std::uint64_t earliest = std::numeric_limits<std::uint64_t>::max();
    bool anyTimer = false;
    bool anyDue = false;
    {
        std::lock_guard guard(m_timerLock);
        for (auto& [command, entry] : m_timers)
        {
            anyTimer = true;
            const std::uint64_t now = m_clock.GetNow();
            const std::uint64_t elapsed = entry->watch.GetElapsedAt(now);
            std::uint64_t remaining = 0;
            if (elapsed < entry->period)
            {
                remaining = entry->period - elapsed;
            }
            else
            {
                // Stopped at zero elapsed time, so it is not queued twice before it runs.
                entry->watch.StartAt(now);
                entry->watch.StopAt(now);
                m_due.push_back(entry);
            }
            // Remaining times are put on a common base, begin. A timer with 6 units left, examined
            // 1 unit after begin, counts as 7; if the scan ends 2 units after begin, the wait is 7
            // - 2 = 5.
            const std::uint64_t spent = now > begin ? now - begin : 0;
            earliest = std::min(earliest, remaining + spent);
        }
        anyDue = !m_due.empty();
    }
    if (!anyTimer)
        return -1;
    if (anyDue)
        return 0;
    // A manual clock moves only when told to, and wakes the loop when it does.
    if (m_timeSource->IsManual())
        return -1;
    const std::uint64_t now = m_clock.GetNow();
    const std::uint64_t spent = now > begin ? now - begin : 0;
    if (earliest <= spent)
        return 0;
    // The cast drops the fraction, so the loop may wake early, but never runs a timer early: it
    // finds time remaining and computes a new, shorter wait.
    const double ms = m_clock.UnitsToMilliseconds(static_cast<std::int64_t>(earliest - spent));
    return ms >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                           : static_cast<std::int32_t>(ms);
}

void CMessageLoop::RunLoop()
{
    while (m_running.load())
    {
        m_wakeUp.Wait(m_wait);
        // Timers are examined only once the queue and the due list are both empty, so commands
        // that keep queueing more work hold back newly expired timers.
        for (;;)
        {
            if (!m_running.load())
                return;
            // Two separate calls, not one joined by ||, which would skip the timers as long as the
            // queue had work.
            const bool ranQueued = RunOneQueued();
            const bool ranTimer = RunOneDueTimer();
            if (!ranQueued && !ranTimer)
                break;
        }
        if (!m_running.load())
            return;
        m_wait = ComputeWait();
    }
}

void CMessageLoop::Body()
{
    // The id is stored before the flag, because IsInvokerThread trusts the id once the flag is
    // set.
    m_loopThread.store(pthread_self());
    m_threadRunning.store(true);
    {
        Velto::Core::CAutoLock guard(m_queueLock);
        m_acceptSync = true;
    }
    // Timers registered while the loop was stopped are examined at once.
    m_wait = 0;
    m_started.Signal();

    RunLoop();

    // Synchronous callers waiting now would wait forever: release them, unrun.
    std::deque<CQueueEntry> unrun;
    {
        Velto::Core::CAutoLock guard(m_queueLock);
        // Closing and sweeping in one lock hold leaves no gap for a late synchronous entry.
        // Asynchronous entries stay in the queue for the next start.
        m_acceptSync = false;
        for (auto it = m_queue.begin(); it != m_queue.end();)
        {
            if (it->completion)
            {
                unrun.push_back(std::move(*it));
                it = m_queue.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
    EndSynchronousCalls(unrun);
    // Without the reset, the next Start could return on this run's signal before its own thread
    // had reached Body.
    m_started.Reset();
    m_threadRunning.store(false);
}

} // namespace Velto::System
