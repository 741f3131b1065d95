#include <gtest/gtest.h>

#include "core/ScriptRun.h"
#include "gui/mac/OSXThreadInvoker.h"
#include "gui/mac/OSXTimerProvider.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSThread.h"
#include "platform/corefoundation/CoreFoundationTesting.h"
#include "support/CountingCommand.h"

#include <memory>
#include <string>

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

// Appends its letter to a text as it runs.
class CNoting : public Velto::Core::ICommand
{
public:
    CNoting(std::string& text, char letter) : m_text(text), m_letter(letter) {}
    void Execute() override { m_text += m_letter; }

private:
    std::string& m_text;
    char m_letter;
};

// A modal run of a skin's script turns the loop inside the script: the work posted to the skin's
// window waits until the script has returned, then runs in the order it was posted. A call that
// waits for its answer is not held, and what is cancelled meanwhile never runs. A skin without
// script code (the product's own, under a file panel its action opened) holds nothing.
TEST(ThreadInvoker, PostedWorkWaitsWhileItsSkinRunsThenComesInOrder)
{
    using Velto::Core::CSkinWorkScope;
    const auto skin = std::make_shared<Velto::Core::CSkinActivity>();
    COSXThreadInvoker invoker;
    invoker.SetThread(NSThread::currentThread());
    invoker.SetGate(skin);
    std::string ran;
    CNoting a(ran, 'a');
    CNoting b(ran, 'b');
    CNoting c(ran, 'c');
    {
        const CSkinWorkScope running(skin, CSkinWorkScope::EKind::kAction, "the skin's action");
        invoker.InvokeAsync(&a, false);
        NSApp->standInRunPending();
        EXPECT_EQ(ran, "a") << "a skin without script code holds nothing";
    }
    ran.clear();
    skin->MarkScripted();
    {
        const CSkinWorkScope running(skin, CSkinWorkScope::EKind::kAction, "the skin's action");
        invoker.InvokeAsync(&a, false);
        invoker.InvokeAsync(&b, false);
        NSApp->standInRunPending();
        NSApp->standInRunPending();
        EXPECT_EQ(ran, "") << "held while the skin runs";
        EXPECT_TRUE(invoker.InvokeSync(&c, false));
        EXPECT_EQ(ran, "c");
    }
    // Handed to the loop again as the skin returned, not run inside its return.
    EXPECT_EQ(ran, "c");
    NSApp->standInRunPending();
    EXPECT_EQ(ran, "cab");

    int runs = 0;
    int deletions = 0;
    {
        const CSkinWorkScope running(skin, CSkinWorkScope::EKind::kAction, "the skin's action");
        invoker.InvokeAsync(new CTrackedCommand(runs, deletions), true);
        NSApp->standInRunPending();
        invoker.CancelAll();
    }
    NSApp->standInRunPending();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(deletions, 1);
    // Another skin's work holds nothing here.
    const auto other = std::make_shared<Velto::Core::CSkinActivity>();
    {
        const CSkinWorkScope running(other, CSkinWorkScope::EKind::kAction, "another skin's action");
        invoker.InvokeAsync(&a, false);
        NSApp->standInRunPending();
        EXPECT_EQ(ran, "caba");
    }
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

// The same for the ticks of the skin's window: none comes while the skin's script runs (a modal run
// of it turns the loop); the next comes on time once it has returned.
TEST(TimerProvider, TicksWaitWhileTheirSkinRuns)
{
    using Velto::Core::CSkinWorkScope;
    ManualClock clock;
    const auto skin = std::make_shared<Velto::Core::CSkinActivity>();
    COSXTimerProvider timers;
    timers.SetRunLoop(CFRunLoopGetCurrent());
    timers.SetGate(skin);
    TessellarTest::CCounter counter;
    timers.AddTimer(125, &counter);
    {
        skin->BeginScript();
        clock.Advance(0.125, NSModalPanelRunLoopMode);
        clock.Advance(0.125, NSModalPanelRunLoopMode);
        EXPECT_EQ(counter.count, 0);
        skin->EndScript();
    }
    clock.Advance(0.125);
    EXPECT_EQ(counter.count, 1);
    {
        const CSkinWorkScope closing(skin, CSkinWorkScope::EKind::kTeardown, "the skin was closed");
        clock.Advance(0.125);
        EXPECT_EQ(counter.count, 2) << "a teardown is no run of the skin's";
    }
    // A skin without script code: its action holds no tick.
    const auto unscripted = std::make_shared<Velto::Core::CSkinActivity>();
    timers.SetGate(unscripted);
    {
        const CSkinWorkScope acting(unscripted, CSkinWorkScope::EKind::kAction, "the skin's action");
        clock.Advance(0.125, NSModalPanelRunLoopMode);
        EXPECT_EQ(counter.count, 3);
    }
}
