#pragma once

// Helpers for tests of threads, loops and timers. Waits have generous real-time limits that only
// decide how long a broken build takes to fail; no result depends on the machine's speed.

#include "core/Command.h"
#include "core/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace TessellarTest
{

inline constexpr std::chrono::seconds kPatience{20};

// Polls until the condition holds; false when the patience runs out.
inline bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A command that counts its runs and remembers the thread of the last one.
class CCountingCommand : public Velto::Core::ICommand
{
public:
    explicit CCountingCommand(std::atomic<int>* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~CCountingCommand() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }

    void Execute() override
    {
        std::lock_guard guard(m_lock);
        m_thread = pthread_self();
        ++m_count;
        m_changed.notify_all();
    }

    int GetCount() const
    {
        std::lock_guard guard(m_lock);
        return m_count;
    }
    pthread_t GetThread() const
    {
        std::lock_guard guard(m_lock);
        return m_thread;
    }
    bool WaitForCount(int count) const
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, kPatience, [&] { return m_count >= count; });
    }

private:
    std::atomic<int>* m_destroyed;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    int m_count = 0;
    pthread_t m_thread{};
};

// A command that runs a function.
class CFunctionCommand : public Velto::Core::ICommand
{
public:
    explicit CFunctionCommand(std::function<void()> function, std::atomic<int>* destroyed = nullptr)
        : m_function(std::move(function)), m_destroyed(destroyed)
    {
    }
    ~CFunctionCommand() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }
    void Execute() override { m_function(); }

private:
    std::function<void()> m_function;
    std::atomic<int>* m_destroyed;
};

// Holds whoever passes it until it is opened.
class CGate
{
public:
    void Pass()
    {
        std::unique_lock guard(m_lock);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait_for(guard, kPatience, [&] { return m_open; });
    }
    void Open()
    {
        std::lock_guard guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    bool WaitForWaiters(int count)
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, kPatience, [&] { return m_waiting >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

// Records the order in which labelled commands ran.
class CRunLog
{
public:
    void Add(int label)
    {
        std::lock_guard guard(m_lock);
        m_labels.push_back(label);
    }
    std::vector<int> Get() const
    {
        std::lock_guard guard(m_lock);
        return m_labels;
    }

private:
    mutable std::mutex m_lock;
    std::vector<int> m_labels;
};

// Returns once the loop has examined its timers at the current time of a manual clock and run
// every timer that was due then. A timer of period 0 is due at every examination; its second run
// comes after a full pass that ran everything the previous examination found due.
inline void SettleTimers(Velto::System::CMessageLoop& loop)
{
    CCountingCommand probe;
    loop.AddTimer(0, &probe);
    EXPECT_TRUE(probe.WaitForCount(2)) << "the loop did not examine its timers";
    loop.RemoveTimer(&probe, false);
}

} // namespace TessellarTest
