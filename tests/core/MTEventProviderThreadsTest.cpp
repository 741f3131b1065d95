#include "core/MTEventProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace Velto::Core;
using Velto::System::CMTEventProvider;

namespace
{

// Records which thread ran which listener. The record is a plain vector on purpose: only the
// provider's lock guards it, so ThreadSanitizer reports a race if notifications overlap.
struct CThreadRunLog
{
    struct CRun
    {
        int thread;
        int listener;
    };
    std::vector<CRun> runs;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
};

class CRecorder : public ICommand
{
public:
    CRecorder(CThreadRunLog& log, int id) : m_log(log), m_id(id) {}
    void Execute() override
    {
        if (m_log.inside.fetch_add(1) != 0)
            m_log.overlapped = true;
        m_log.runs.push_back({t_thread, m_id});
        std::this_thread::yield(); // invite the other thread in
        m_log.inside.fetch_sub(1);
    }
    static thread_local int t_thread;

private:
    CThreadRunLog& m_log;
    int m_id;
};
thread_local int CRecorder::t_thread = 0;

TEST(MTEventProvider, NotificationsOfTwoThreadsNeverInterleave)
{
    constexpr int kListeners = 4;
    constexpr int kNotifications = 300;
    CThreadRunLog log;
    std::vector<std::unique_ptr<CRecorder>> recorders;
    CMTEventProvider provider;
    for (int i = 0; i < kListeners; ++i)
    {
        recorders.push_back(std::make_unique<CRecorder>(log, i));
        provider.AddListener(recorders.back().get());
    }

    std::atomic<bool> go{false};
    auto notifier = [&](int thread)
    {
        CRecorder::t_thread = thread;
        while (!go.load())
            std::this_thread::yield();
        for (int n = 0; n < kNotifications; ++n)
            provider.Notify();
    };
    std::thread first(notifier, 1);
    std::thread second(notifier, 2);
    go = true;
    first.join();
    second.join();

    EXPECT_FALSE(log.overlapped.load());
    ASSERT_EQ(log.runs.size(), static_cast<std::size_t>(2 * kNotifications * kListeners));
    // Each notification is one unbroken run of every listener, in order, on one thread.
    for (std::size_t start = 0; start < log.runs.size(); start += kListeners)
    {
        for (int i = 0; i < kListeners; ++i)
        {
            EXPECT_EQ(log.runs[start + i].listener, i) << "at run " << start + i;
            EXPECT_EQ(log.runs[start + i].thread, log.runs[start].thread) << "at run " << start + i;
        }
    }
}

TEST(MTEventProvider, ListenerAddedByAWaitingThreadRunsAfterTheNotification)
{
    CMTEventProvider provider;
    std::atomic<bool> adderStarted{false};
    std::atomic<bool> added{false};
    int lateRuns = 0; // guarded by the provider's lock
    bool addedBeforeEnd = true;

    struct CLate : ICommand
    {
        int& runs;
        explicit CLate(int& runs) : runs(runs) {}
        void Execute() override { ++runs; }
    } late(lateRuns);

    std::thread adder;
    ICommand* self = nullptr;
    struct CRemovesItself : ICommand
    {
        std::function<void()> body;
        void Execute() override { body(); }
    } removesItself;
    self = &removesItself;
    removesItself.body = [&]
    {
        provider.RemoveListener(self, false);
        adder = std::thread(
            [&]
            {
                adderStarted = true;
                provider.AddListener(&late);
                added = true;
            });
        while (!adderStarted.load())
            std::this_thread::yield();
        // The adder now waits for the lock (or is about to); it cannot get in before we are done.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        addedBeforeEnd = added.load();
    };
    provider.AddListener(&removesItself);

    provider.Notify();
    adder.join();
    EXPECT_FALSE(addedBeforeEnd);
    EXPECT_EQ(lateRuns, 0);
    EXPECT_TRUE(provider.HasListeners());

    provider.Notify();
    EXPECT_EQ(lateRuns, 1);
}

TEST(MTEventProvider, ListenerMaySetTheValueAgainOnItsOwnThread)
{
    CMTEventProvider provider;
    int value = 0;
    int seen = 0;
    struct CClamp : ICommand
    {
        std::function<void()> body;
        void Execute() override { body(); }
    } clamp;
    struct CWatch : ICommand
    {
        std::function<void()> body;
        void Execute() override { body(); }
    } watch;
    clamp.body = [&]
    {
        if (value > 10)
        {
            value = 10;
            provider.Notify(); // re-enters the lock on this thread
        }
    };
    watch.body = [&] { seen = value; };
    provider.AddListener(&clamp);
    provider.AddListener(watch); // the reference entry, which locks twice

    value = 15;
    std::thread writer([&] { provider.Notify(); });
    writer.join();
    EXPECT_EQ(seen, 10);
}

// Listeners come and go on one thread while another notifies; the list must stay consistent.
TEST(MTEventProvider, ListenersChangeWhileAnotherThreadNotifies)
{
    CMTEventProvider provider;
    std::atomic<int> runs{0};
    struct CCount : ICommand
    {
        std::atomic<int>& runs;
        explicit CCount(std::atomic<int>& runs) : runs(runs) {}
        void Execute() override { runs.fetch_add(1, std::memory_order_relaxed); }
    };
    CCount steady(runs);
    provider.AddListener(&steady);

    std::atomic<bool> stop{false};
    std::thread notifier(
        [&]
        {
            while (!stop.load())
                provider.Notify();
        });
    for (int i = 0; i < 2000; ++i)
    {
        ICommand* transient = new CCount(runs);
        provider.AddListener(transient);
        if (i % 2)
            provider.RemoveListener(transient, true);
        else
        {
            provider.DetachListener(transient);
            delete transient;
        }
    }
    stop = true;
    notifier.join();

    const int before = runs.load();
    provider.Notify();
    EXPECT_EQ(runs.load(), before + 1) << "only the steady listener is left";
}

// The audio thread publishes through providers that the user-interface thread holds now and then:
// its Notify must come back at once, and the holder must deliver what it missed, every time.
TEST(MTEventProvider, NotifyNeverWaitsAndTheHolderDeliversWhatItMissed)
{
    CMTEventProvider provider;
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    std::atomic<int> runsOnHolder{0};
    thread_local bool t_isHolder = false;
    struct CListener : ICommand
    {
        std::function<void()> body;
        void Execute() override { body(); }
    } listener;
    bool firstRun = true; // guarded by the provider's lock
    listener.body = [&]
    {
        runs.fetch_add(1);
        if (t_isHolder)
            runsOnHolder.fetch_add(1);
        if (!firstRun)
            return;
        firstRun = false;
        // The holder sits inside its own notification until the other thread is done.
        holding = true;
        while (!release.load())
            std::this_thread::yield();
    };
    provider.AddListener(&listener);

    std::thread holder(
        [&]
        {
            t_isHolder = true;
            provider.Notify();
        });
    while (!holding.load())
        std::this_thread::yield();
    constexpr int kMissed = 5;
    for (int i = 0; i < kMissed; ++i)
        provider.Notify(); // returns although the holder keeps the lock
    EXPECT_EQ(runs.load(), 1) << "nothing ran on the notifying thread";
    release = true;
    holder.join();

    EXPECT_EQ(runs.load(), 1 + kMissed);
    EXPECT_EQ(runsOnHolder.load(), 1 + kMissed);
    // Uncontended, the notifying thread runs its listeners itself.
    provider.Notify();
    EXPECT_EQ(runs.load(), 2 + kMissed);
    EXPECT_EQ(runsOnHolder.load(), 1 + kMissed);
}

} // namespace
