#include <gtest/gtest.h>

#include "gui/mac/OSXThreadInvoker.h"
#include "gui/mac/OSXTimerProvider.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSThread.h"
#include "platform/corefoundation/CoreFoundationTesting.h"
#include "support/CountingCommand.h"

using Velto::GUI::COSXThreadInvoker;
using Velto::GUI::COSXTimerProvider;

namespace
{

// Counts its runs and its deletion.
class CTrackedCommand : public Velto::Core::ICommand
{
public:
    CTrackedCommand(int& runs, int& deletions) : m_runs(runs), m_deletions(deletions) {}
    ~CTrackedCommand() override { ++m_deletions; }
    void Execute() override { ++m_runs; }

private:
    int& m_runs;
    int& m_deletions;
};

// A manual clock for the run-loop timers of one test.
struct ManualClock
{
    ManualClock() { CFStandIn::SetManualClock(true, 1000.0); }
    ~ManualClock() { CFStandIn::SetManualClock(false); }
    void Advance(double seconds, CFRunLoopMode mode = kCFRunLoopDefaultMode)
    {
        CFStandIn::AdvanceManualClock(seconds);
        while (CFRunLoopRunInMode(mode, 0, true) == kCFRunLoopRunHandledSource)
        {
        }
    }
};

} // namespace

TEST(ThreadInvoker, AnUnboundInvokerRefusesAndDeletesOwnedCommands)
{
    COSXThreadInvoker invoker;
    int runs = 0;
    int deletions = 0;
    EXPECT_FALSE(invoker.InvokeAsync(new CTrackedCommand(runs, deletions), true));
    EXPECT_FALSE(invoker.InvokeSync(new CTrackedCommand(runs, deletions), true));
    EXPECT_EQ(deletions, 2);
    CTrackedCommand borrowed(runs, deletions);
    EXPECT_FALSE(invoker.InvokeAsync(&borrowed, false));
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(runs, 0);
}

TEST(ThreadInvoker, AsyncRunsOnTheNextTurnAndSyncOnTheTargetThreadRunsAtOnce)
{
    COSXThreadInvoker invoker;
    invoker.SetThread(NSThread::currentThread());
    EXPECT_TRUE(invoker.IsInvokerThread());
    TessellarTest::CCounter counter;
    EXPECT_TRUE(invoker.InvokeAsync(&counter, false));
    EXPECT_EQ(counter.count, 0);
    NSApp->standInRunPending();
    EXPECT_EQ(counter.count, 1);
    EXPECT_TRUE(invoker.InvokeSync(&counter, false));
    EXPECT_EQ(counter.count, 2);
}

TEST(ThreadInvoker, CancelledInvocationsNeverRunEvenWhenTheirMessageArrivesLate)
{
    COSXThreadInvoker invoker;
    invoker.SetThread(NSThread::currentThread());
    int oldRuns = 0;
    int oldDeletions = 0;
    invoker.InvokeAsync(new CTrackedCommand(oldRuns, oldDeletions), true);
    invoker.CancelAll();
    EXPECT_EQ(oldDeletions, 1) << "an owned command goes with its cancelled invocation";
    // A newer invocation may get the same record address; the stale message must not run it twice.
    int newRuns = 0;
    int newDeletions = 0;
    invoker.InvokeAsync(new CTrackedCommand(newRuns, newDeletions), true);
    NSApp->standInRunPending();
    EXPECT_EQ(oldRuns, 0);
    EXPECT_EQ(newRuns, 1);
    EXPECT_EQ(newDeletions, 1);
    EXPECT_EQ(invoker.GetPendingCount(), 0u);
}

TEST(ThreadInvoker, AnInvokerGoneBeforeItsMessageRunsNothing)
{
    int runs = 0;
    int deletions = 0;
    {
        COSXThreadInvoker invoker;
        invoker.SetThread(NSThread::currentThread());
        invoker.InvokeAsync(new CTrackedCommand(runs, deletions), true);
    }
    EXPECT_EQ(deletions, 1);
    NSApp->standInRunPending();
    EXPECT_EQ(runs, 0);
}

TEST(ThreadInvoker, TheRealTimeThreadIsNeverMadeToWait)
{
    COSXThreadInvoker invoker;
    invoker.SetThread(NSThread::currentThread());
    int runs = 0;
    int deletions = 0;
    COSXThreadInvoker::SetCurrentThreadRealTime(true);
    EXPECT_FALSE(invoker.InvokeSync(new CTrackedCommand(runs, deletions), true));
    EXPECT_TRUE(invoker.InvokeAsync(new CTrackedCommand(runs, deletions), true)) << "posting is fine";
    COSXThreadInvoker::SetCurrentThreadRealTime(false);
    EXPECT_EQ(deletions, 1);
    NSApp->standInRunPending();
    EXPECT_EQ(runs, 1);
}

TEST(TimerProvider, TimersFireOnTheManualClockInEveryMode)
{
    ManualClock clock;
    COSXTimerProvider timers;
    timers.SetRunLoop(CFRunLoopGetCurrent());
    TessellarTest::CCounter counter;
    // Binary fractions of a second keep the clock arithmetic exact.
    timers.AddTimer(125, &counter);
    clock.Advance(0.0625);
    EXPECT_EQ(counter.count, 0);
    clock.Advance(0.0625);
    EXPECT_EQ(counter.count, 1);
    clock.Advance(0.125, NSModalPanelRunLoopMode);
    EXPECT_EQ(counter.count, 2) << "modal panels";
    clock.Advance(0.125, NSEventTrackingRunLoopMode);
    EXPECT_EQ(counter.count, 3) << "menu tracking";
    clock.Advance(0.4375);
    EXPECT_EQ(counter.count, 4) << "missed firings are skipped, not caught up";
    timers.RemoveTimer(&counter, false);
    clock.Advance(1.0);
    EXPECT_EQ(counter.count, 4);
}

TEST(TimerProvider, StartingTwiceRestartsWithTheNewPeriod)
{
    ManualClock clock;
    COSXTimerProvider timers;
    timers.SetRunLoop(CFRunLoopGetCurrent());
    TessellarTest::CCounter counter;
    timers.AddTimer(125, &counter);
    timers.AddTimer(375, &counter);
    EXPECT_EQ(timers.GetTimerCount(), 1u);
    clock.Advance(0.25);
    EXPECT_EQ(counter.count, 0);
    clock.Advance(0.125);
    EXPECT_EQ(counter.count, 1);
}

TEST(TimerProvider, StopWithDeleteDeletesEvenWithoutATimer)
{
    COSXTimerProvider timers;
    int runs = 0;
    int deletions = 0;
    timers.RemoveTimer(new CTrackedCommand(runs, deletions), true);
    EXPECT_EQ(deletions, 1);
    timers.RemoveTimer(nullptr, true);
}

TEST(TimerProvider, ATimerStartedUnboundFiresOnceALoopIsBound)
{
    ManualClock clock;
    COSXTimerProvider timers;
    TessellarTest::CCounter counter;
    timers.AddTimer(125, &counter);
    clock.Advance(0.25);
    EXPECT_EQ(counter.count, 0);
    timers.SetRunLoop(CFRunLoopGetCurrent());
    clock.Advance(0.125);
    EXPECT_EQ(counter.count, 1);
    timers.SetRunLoop(nullptr);
    clock.Advance(0.5);
    EXPECT_EQ(counter.count, 1);
}
