/*
 * Test doubles that replace real time and real threads with explicit calls. Code under test hands
 * its commands to a timer provider or an invoker; the test later calls TickAll or RunAll to
 * execute them on its own thread, and reads the counters to see what was requested. Commands are
 * held as raw pointers, so who deletes one is decided per call by deleteCommand or owned. Neither
 * class locks anything.
 */
#pragma once

// A timer provider driven by hand: it records registrations and ticks them when told to.

#include "core/Command.h"
#include "core/ThreadInvoker.h"
#include "core/TimerProvider.h"

#include <deque>
#include <map>
#include <vector>

namespace TessellarTest
{

class CFakeTimerProvider : public Velto::System::ITimerProvider
{
public:
    void AddTimer(std::int32_t milliseconds, Velto::Core::ICommand* command) override
    {
        // Adding a command again replaces its period but still counts: adding it at 10 and then 20
        // leaves one entry with period 20 and m_adds at 2.
        m_periods[command] = milliseconds;
        ++m_adds;
    }
    void RemoveTimer(Velto::Core::ICommand* command, bool deleteCommand) override
    {
        m_periods.erase(command);
        ++m_removes;
        if (deleteCommand)
            delete command;
    }

    bool IsRegistered(Velto::Core::ICommand* command) const { return m_periods.count(command) != 0; }
    int GetPeriod(Velto::Core::ICommand* command) const
    {
        auto it = m_periods.find(command);
        return it == m_periods.end() ? -1 : it->second;
    }
    std::size_t GetCount() const { return m_periods.size(); }
    int GetAdds() const { return m_adds; }
    int GetRemoves() const { return m_removes; }

    // Ticks every registered command once (a snapshot: removals during the tick are honoured).
    void TickAll()
    {
        // Execute may add or remove timers, and erasing the current entry would invalidate a loop
        // running over the map itself. Commands added during the tick wait for the next TickAll.
        std::vector<Velto::Core::ICommand*> commands;
        for (auto& [command, period] : m_periods)
            commands.push_back(command);
        for (Velto::Core::ICommand* command : commands)
            if (IsRegistered(command))
                command->Execute();
    }
    // The only registration, for providers that drive one serializer.
    Velto::Core::ICommand* GetOnly() const { return m_periods.size() == 1 ? m_periods.begin()->first : nullptr; }

private:
    // Keyed by address, so TickAll runs in pointer order, not in order of registration.
    std::map<Velto::Core::ICommand*, int> m_periods;
    int m_adds = 0;
    int m_removes = 0;
};

// An invoker whose queue runs only when the test says so.
class CFakeInvoker : public Velto::System::IThreadInvoker
{
public:
    ~CFakeInvoker() override { Discard(); }

    bool InvokeSync(Velto::Core::ICommand* command, bool owned) override
    {
        ++m_syncCalls;
        command->Execute();
        if (owned)
            delete command;
        return true;
    }
    bool InvokeAsync(Velto::Core::ICommand* command, bool owned) override
    {
        m_queue.push_back({command, owned});
        return true;
    }
    bool IsInvokerThread() const override { return m_isInvokerThread; }

    std::size_t GetQueued() const { return m_queue.size(); }
    int GetSyncCalls() const { return m_syncCalls; }
    void SetInvokerThread(bool value) { m_isInvokerThread = value; }

    void RunAll()
    {
        while (!m_queue.empty())
        {
            // The entry is copied and popped before it runs, because Execute may queue more
            // commands or call Discard. Commands queued meanwhile run in this same RunAll, so one
            // that always requeues itself would keep the loop going.
            Entry entry = m_queue.front();
            m_queue.pop_front();
            entry.command->Execute();
            if (entry.owned)
                delete entry.command;
        }
    }
    void Discard()
    {
        for (Entry& entry : m_queue)
            if (entry.owned)
                delete entry.command;
        // Clearing drops the pointers just deleted, so that the Discard in the destructor cannot
        // delete them twice.
        m_queue.clear();
    }

private:
    struct Entry
    {
        Velto::Core::ICommand* command;
        bool owned;
    };
    std::deque<Entry> m_queue;
    int m_syncCalls = 0;
    bool m_isInvokerThread = false;
};

} // namespace TessellarTest
