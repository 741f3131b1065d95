/*
 * Tests a message loop that runs synchronous calls, queued asynchronous commands and periodic
 * timers on its own thread. The fixture gives each test a started loop on a manual clock, so
 * timers fall due only when a test advances the time. Gates hold the loop inside a command while a
 * test fills the queue, and the counting commands let it wait for runs instead of sleeping.
 * Commands passed with true belong to the loop and are deleted by it, while those passed with
 * false stay with the test and must outlive their use.
 */
#include "core/MessageLoop.h"

#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"

#include "TimingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{

using TessellarTest::CCountingCommand;
using TessellarTest::CFunctionCommand;
using TessellarTest::CGate;
using TessellarTest::CRunLog;
using TessellarTest::SettleTimers;
using TessellarTest::WaitUntil;
using Velto::System::CManualTimeSource;
using Velto::System::CMessageLoop;
using Velto::System::CScopedTimeSource;

// Every loop of these tests runs on a manual clock installed before it is made.
class MessageLoopTest : public testing::Test
{
protected:
    // Declaration order matters: members are destroyed in reverse, so the loop goes first, then
    // the scope that installed the clock, and the clock itself last.
    CManualTimeSource clock;
    CScopedTimeSource scope{clock};
    std::unique_ptr<CMessageLoop> loop = std::make_unique<CMessageLoop>();

    void SetUp() override { ASSERT_TRUE(loop->Start()); }

    // Occupies the loop until the gate opens.
    void Block(CGate& gate)
    {
        // The command keeps a reference to the gate, so the gate must live until the command has
        // passed it. Waiting for one waiter means the command has left the queue, so later queue
        // counts do not include it.
        loop->InvokeAsync(new CFunctionCommand([&gate] { gate.Pass(); }), true);
        ASSERT_TRUE(gate.WaitForWaiters(1));
    }
};

TEST_F(MessageLoopTest, SyncRunsOnLoopThreadAndInlineThere)
{
    EXPECT_FALSE(loop->IsInvokerThread());
    CCountingCommand inner;
    bool innerRanInline = false;
    pthread_t loopThread{};
    CFunctionCommand outer([&] {
        loopThread = pthread_self();
        EXPECT_TRUE(loop->IsInvokerThread());
        // Queuing this call would make the loop thread wait for itself, so it has to run in place.
        loop->InvokeSync(&inner, false);
        innerRanInline = inner.GetCount() == 1;
    });
    EXPECT_TRUE(loop->InvokeSync(&outer, false));
    EXPECT_TRUE(innerRanInline) << "a synchronous call on the loop thread runs at once";
    EXPECT_FALSE(pthread_equal(loopThread, pthread_self()));
}

TEST_F(MessageLoopTest, SyncOvertakesQueuedAsyncWork)
{
    CGate gate;
    Block(gate);
    CRunLog log;
    loop->InvokeAsync(new CFunctionCommand([&] { log.Add(1); }), true);
    loop->InvokeAsync(new CFunctionCommand([&] { log.Add(2); }), true);
    std::atomic<bool> syncReturned{false};
    std::thread caller([&] {
        CFunctionCommand sync([&] { log.Add(3); });
        EXPECT_TRUE(loop->InvokeSync(&sync, false));
        syncReturned = true;
    });
    // The three queued items are the two asynchronous commands and the synchronous one. Opening
    // the gate earlier could let the loop run 1 and 2 before the synchronous call had arrived.
    ASSERT_TRUE(WaitUntil([&] { return loop->GetQueuedCount() == 3; }));
    EXPECT_FALSE(syncReturned.load());
    gate.Open();
    caller.join();
    EXPECT_TRUE(syncReturned.load());
    // The caller returns as soon as 3 has run, so 1 and 2 may still be pending here.
    ASSERT_TRUE(WaitUntil([&] { return log.Get().size() == 3; }));
    EXPECT_EQ(log.Get(), (std::vector<int>{3, 1, 2}));
}

TEST_F(MessageLoopTest, OwnedWorkIsDeletedAfterRunOrOnClear)
{
    std::atomic<int> syncDestroyed{0};
    EXPECT_TRUE(loop->InvokeSync(new CCountingCommand(&syncDestroyed), true));
    EXPECT_EQ(syncDestroyed.load(), 1) << "an owned command is gone when the synchronous call returns";
    std::atomic<int> asyncDestroyed{0};
    loop->InvokeAsync(new CCountingCommand(&asyncDestroyed), true);
    EXPECT_TRUE(WaitUntil([&] { return asyncDestroyed.load() == 1; }));

    CGate gate;
    Block(gate);
    std::atomic<int> clearedDestroyed{0};
    loop->InvokeAsync(new CFunctionCommand([] { ADD_FAILURE() << "cleared work ran"; }, &clearedDestroyed), true);
    // Both commands count into the same number, so it reads 1 after Clear only if the owned one
    // was deleted and this one was left alone. Its own destructor runs at the end of the test,
    // while the counter still exists.
    CCountingCommand borrowed(&clearedDestroyed);
    loop->InvokeAsync(&borrowed, false);
    loop->Clear();
    EXPECT_EQ(clearedDestroyed.load(), 1) << "Clear deletes owned work only";
    gate.Open();
    CCountingCommand after;
    EXPECT_TRUE(loop->InvokeSync(&after, false));
    EXPECT_EQ(borrowed.GetCount(), 0);
}

TEST_F(MessageLoopTest, AsyncNeverRunsInline)
{
    CCountingCommand later;
    // Starts as true so that the check below also fails if the outer command never runs.
    bool ranInline = true;
    CFunctionCommand outer([&] {
        loop->InvokeAsync(&later, false);
        ranInline = later.GetCount() == 1;
    });
    loop->InvokeSync(&outer, false);
    EXPECT_FALSE(ranInline);
    EXPECT_TRUE(later.WaitForCount(1));
}

TEST_F(MessageLoopTest, SyncOnStoppedLoopReturnsUnrun)
{
    loop->Stop();
    EXPECT_FALSE(loop->IsRunning());
    std::atomic<int> destroyed{0};
    auto* command = new CCountingCommand(&destroyed);
    EXPECT_FALSE(loop->InvokeSync(command, true));
    EXPECT_EQ(destroyed.load(), 1) << "an owned command that cannot run is deleted";
}

TEST_F(MessageLoopTest, SyncWaitingWhenLoopStopsIsReleasedUnrun)
{
    CGate gate;
    Block(gate);
    // The value -1 means the call has not returned yet, which keeps that case apart from a
    // returned false.
    std::atomic<int> result{-1};
    CCountingCommand sync;
    std::thread caller([&] { result = loop->InvokeSync(&sync, false) ? 1 : 0; });
    ASSERT_TRUE(WaitUntil([&] { return loop->GetQueuedCount() == 1; }));

    // The stop is requested while the loop is still held at the gate. Once released, the loop ends
    // without taking the waiting call, and that call must return false rather than hang.
    loop->RequestStop();
    gate.Open();
    caller.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(sync.GetCount(), 0);
    loop->Stop();
}

TEST_F(MessageLoopTest, SyncWaitingWhenLoopIsClearedIsReleasedUnrun)
{
    CGate gate;
    Block(gate);
    std::atomic<int> result{-1};
    CCountingCommand sync;
    std::thread caller([&] { result = loop->InvokeSync(&sync, false) ? 1 : 0; });
    ASSERT_TRUE(WaitUntil([&] { return loop->GetQueuedCount() == 1; }));
    loop->Clear();
    caller.join(); // returns although the loop is still busy
    EXPECT_EQ(result.load(), 0);
    gate.Open();
    CCountingCommand drain; // the gate must outlive the command passing it
    EXPECT_TRUE(loop->InvokeSync(&drain, false));
}

TEST_F(MessageLoopTest, AsyncWorkSurvivesStopAndRunsAfterRestart)
{
    loop->Stop();
    CCountingCommand command;
    // A stopped loop still accepts asynchronous work and reports true, whereas a synchronous call
    // on it returns false at once.
    EXPECT_TRUE(loop->InvokeAsync(&command, false));
    ASSERT_TRUE(loop->Start());
    EXPECT_TRUE(command.WaitForCount(1));
}

TEST_F(MessageLoopTest, StopFromLoopThreadDoesNotWait)
{
    CRunLog log;
    loop->InvokeAsync(new CFunctionCommand([&] {
                          // Stop is called on the loop's own thread here, so waiting for that
                          // thread to end would never finish.
                          loop->Stop();
                          log.Add(1);
                      }),
                      true);
    loop->InvokeAsync(new CFunctionCommand([&] { log.Add(2); }), true);
    ASSERT_TRUE(WaitUntil([&] { return !loop->IsRunning(); }));
    EXPECT_EQ(log.Get(), (std::vector<int>{1})) << "the loop ends after the command that stopped it";
    ASSERT_TRUE(loop->Start());
    ASSERT_TRUE(WaitUntil([&] { return log.Get().size() == 2; }));
}

TEST_F(MessageLoopTest, TimerRunsEveryPeriodFromItsLastRun)
{
    CCountingCommand timer;
    loop->AddTimer(100, &timer);
    // With a period of 100 the timer is silent at 99 and runs at 100. It is silent again at 160
    // and runs a second time at 200.
    clock.AdvanceMilliseconds(99);
    SettleTimers(*loop);
    EXPECT_EQ(timer.GetCount(), 0);
    clock.AdvanceMilliseconds(1);
    ASSERT_TRUE(timer.WaitForCount(1));
    EXPECT_FALSE(pthread_equal(timer.GetThread(), pthread_self()));

    clock.AdvanceMilliseconds(60);
    SettleTimers(*loop);
    EXPECT_EQ(timer.GetCount(), 1);
    clock.AdvanceMilliseconds(40);
    ASSERT_TRUE(timer.WaitForCount(2));
    loop->RemoveTimer(&timer, false);
    EXPECT_EQ(loop->GetTimerCount(), 0u);
}

TEST_F(MessageLoopTest, ReAddingChangesPeriodAndRestartsCount)
{
    CCountingCommand timer;
    loop->AddTimer(100, &timer);
    clock.AdvanceMilliseconds(80);
    // The new period counts from the moment of re-adding, at 80, so the run is due at 330. At 280
    // nothing has run, although the first registration would have been due at 100.
    loop->AddTimer(250, &timer);
    EXPECT_EQ(loop->GetTimerCount(), 1u);
    clock.AdvanceMilliseconds(200);
    SettleTimers(*loop);
    EXPECT_EQ(timer.GetCount(), 0);
    clock.AdvanceMilliseconds(50);
    ASSERT_TRUE(timer.WaitForCount(1));
    loop->RemoveTimer(&timer, false);
}

TEST_F(MessageLoopTest, SlowTimerRunsAgainOnceRightAfter)
{
    // Touched only on the loop thread, so it needs no atomic. The first run starts at 100 and
    // moves the clock to 450, more than a period later, so a second run follows at once. The
    // periods missed in between are not made up for, which leaves the count at 2.
    int runs = 0;
    CCountingCommand observed;
    CFunctionCommand slow([&] {
        // The first run takes three and a half periods.
        if (++runs == 1)
            clock.AdvanceMilliseconds(350);
        observed.Execute();
    });
    loop->AddTimer(100, &slow);
    clock.AdvanceMilliseconds(100);
    ASSERT_TRUE(observed.WaitForCount(2));
    SettleTimers(*loop);
    EXPECT_EQ(observed.GetCount(), 2) << "a late timer is never queued twice";
    loop->RemoveTimer(&slow, false);
}

TEST_F(MessageLoopTest, TimeBaseOtherThanNanoseconds)
{
    // Shows that periods are converted to the units of the time source: one unit short of 10
    // milliseconds must not fire the timer, and the last unit must. The loop is made after the
    // inner scope so that it uses this clock instead of the fixture's.
    CManualTimeSource ticks(0, 125, 3);
    CScopedTimeSource ticksScope(ticks);
    CMessageLoop other;
    ASSERT_TRUE(other.Start());
    CCountingCommand timer;
    other.AddTimer(10, &timer);
    ticks.Advance(ticks.MillisecondsToUnits(10) - 1);
    SettleTimers(other);
    EXPECT_EQ(timer.GetCount(), 0);
    ticks.Advance(1);
    EXPECT_TRUE(timer.WaitForCount(1));
    other.RemoveTimer(&timer, false);
}

TEST_F(MessageLoopTest, TimerMayRemoveItselfAndDeleteItself)
{
    std::atomic<int> destroyed{0};
    std::atomic<int> runs{0};
    // The lambda refers to this variable, not to its value, so it sees the real pointer, which is
    // set before the timer is registered.
    CFunctionCommand* self = nullptr;
    self = new CFunctionCommand(
        [&] {
            ++runs;
            // Called from inside the command being removed, so it cannot wait for that run to end
            // as a removal from another thread does.
            loop->RemoveTimer(self, true);
        },
        &destroyed);
    loop->AddTimer(10, self);
    clock.AdvanceMilliseconds(10);
    ASSERT_TRUE(WaitUntil([&] { return destroyed.load() == 1; }));
    clock.AdvanceMilliseconds(50);
    SettleTimers(*loop);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(loop->GetTimerCount(), 0u);
}

TEST_F(MessageLoopTest, RemoveFromAnotherThreadWaitsForRunInProgress)
{
    CGate gate;
    std::atomic<bool> finished{false};
    std::atomic<int> destroyed{0};
    CCountingCommand other;
    auto* timer = new CFunctionCommand(
        [&] {
            gate.Pass();
            // Registering another timer takes the timer lock while the remover below waits: with
            // two lock orders this deadlocked.
            loop->AddTimer(500, &other);
            finished = true;
        },
        &destroyed);
    loop->AddTimer(10, timer);
    clock.AdvanceMilliseconds(10);
    ASSERT_TRUE(gate.WaitForWaiters(1));

    std::atomic<bool> finishedWhenRemoved{false};
    std::thread remover([&] {
        loop->RemoveTimer(timer, true);
        // Read only after RemoveTimer has returned, so it is true only if the removal waited for
        // the run in progress.
        finishedWhenRemoved = finished.load();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // let the remover start waiting
    gate.Open();
    remover.join();
    EXPECT_TRUE(finishedWhenRemoved.load()) << "RemoveTimer returned while the command still ran";
    EXPECT_EQ(destroyed.load(), 1);
    // The timer registered during the run is still there. It belongs to the test and must be taken
    // out before it goes out of scope.
    EXPECT_EQ(loop->GetTimerCount(), 1u);
    loop->RemoveTimer(&other, false);
}

TEST_F(MessageLoopTest, SerializerUnregisteringDuringItsTickIsSafe)
{
    Velto::System::CTimerSerializer& serializer = loop->GetTimerSerializer();
    CCountingCommand observed;
    // Naming the command inside its own initializer is fine because the lambda holds a reference
    // and uses it only when the timer runs.
    CFunctionCommand once([&] {
        observed.Execute();
        serializer.RemoveTimer(&once, false); // the last timer: the serializer leaves the loop
    });
    // The serializer is driven from the loop thread only.
    CFunctionCommand add([&] { serializer.AddTimer(30, &once); });
    loop->InvokeSync(&add, false);
    // The serializer appears in the loop as a single timer of its own, and that timer goes away
    // once the serializer has none left.
    EXPECT_EQ(loop->GetTimerCount(), 1u);
    clock.AdvanceMilliseconds(30);
    ASSERT_TRUE(observed.WaitForCount(1));
    // The command counts its run before it removes itself, so the loop's timer may still be
    // registered when the wait above returns.
    ASSERT_TRUE(WaitUntil([&] { return loop->GetTimerCount() == 0u; }));
    clock.AdvanceMilliseconds(100);
    SettleTimers(*loop);
    EXPECT_EQ(observed.GetCount(), 1);
}

TEST_F(MessageLoopTest, ClearFreesTimersWithoutDeletingCommands)
{
    CCountingCommand a, b;
    loop->AddTimer(10, &a);
    loop->AddTimer(20, &b);
    loop->Clear();
    EXPECT_EQ(loop->GetTimerCount(), 0u);
    clock.AdvanceMilliseconds(100);
    SettleTimers(*loop);
    EXPECT_EQ(a.GetCount() + b.GetCount(), 0);
}

TEST_F(MessageLoopTest, DestructionWithQueuedWorkAndTimers)
{
    std::atomic<int> destroyed{0};
    CGate gate;
    Block(gate);
    loop->InvokeAsync(new CCountingCommand(&destroyed), true);
    CCountingCommand timer;
    loop->AddTimer(10, &timer);
    // With the stop requested before the gate opens, the queued command is still waiting when the
    // loop is destroyed, and the destructor has to delete it. The timer command is borrowed, so
    // the loop must be gone before it is.
    loop->RequestStop();
    gate.Open();
    loop.reset();
    EXPECT_EQ(destroyed.load(), 1);
}

// Uses no fixture, so no manual clock is installed and the timer follows real time.
TEST(MessageLoopRealClock, TimerAndWorkRunOnTheSystemClock)
{
    CMessageLoop loop;
    ASSERT_TRUE(loop.Start());
    CCountingCommand timer;
    loop.AddTimer(1, &timer);
    EXPECT_TRUE(timer.WaitForCount(3));
    // The timer command is declared after the loop and so is destroyed before it. Left registered,
    // it could be run after its end.
    loop.RemoveTimer(&timer, false);
    CCountingCommand work;
    EXPECT_TRUE(loop.InvokeSync(&work, false));
    EXPECT_EQ(work.GetCount(), 1);
}

} // namespace
