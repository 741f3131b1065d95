/*
 * Checks a timer that keeps time on its own thread and hands ticks to a message loop standing in
 * for the GUI thread. Time comes from a manual clock installed before the loop starts, so a timer
 * falls due only when a test advances it. The timer is created, changed and destroyed on the
 * loop's thread through OnGui. Deliveries pass through the loop's queue, so tests wait for a count
 * or flush the queue before they judge the result.
 */
#include "core/ThreadedTimer.h"

#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"

#include "TimingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

using TessellarTest::CCountingCommand;
using TessellarTest::CFunctionCommand;
using TessellarTest::CGate;
using TessellarTest::WaitUntil;
using Velto::System::CManualTimeSource;
using Velto::System::CMessageLoop;
using Velto::System::CScopedTimeSource;
using Velto::System::CThreadedTimer;

// The threaded timer delivers to a "GUI" loop; its own operations are made on that loop's thread.
class ThreadedTimerTest : public testing::Test
{
protected:
    // The order matters for destruction: the timer goes first, then the loop, and only then the
    // clock that both may still ask for the time.
    CManualTimeSource clock;
    CScopedTimeSource scope{clock};
    CMessageLoop gui;
    std::unique_ptr<CThreadedTimer> timer;

    void SetUp() override
    {
        ASSERT_TRUE(gui.Start());
        OnGui([&] { timer = std::make_unique<CThreadedTimer>(&gui, true); });
    }
    void TearDown() override
    {
        // The timer has to go on the loop's thread, before the members are destroyed on the test's
        // thread. If a test has already reset it, this does nothing.
        OnGui([&] { timer.reset(); });
    }

    void OnGui(const std::function<void()>& function)
    {
        // The call returns only after the loop has run the command, so both the command and the
        // function may refer to the caller's locals.
        CFunctionCommand command(function);
        ASSERT_TRUE(gui.InvokeSync(&command, false));
    }
};

TEST_F(ThreadedTimerTest, DeliversTicksOnTheTargetThread)
{
    CCountingCommand tick;
    OnGui([&] { timer->AddTimer(20, &tick); });
    EXPECT_TRUE(timer->IsThreadRunning());
    clock.AdvanceMilliseconds(20);
    ASSERT_TRUE(tick.WaitForCount(1));
    pthread_t guiThread{};
    OnGui([&] { guiThread = pthread_self(); });
    // The command recorded the thread it ran on. It must be the loop's thread and not the timer's
    // own.
    EXPECT_TRUE(pthread_equal(tick.GetThread(), guiThread));
    clock.AdvanceMilliseconds(20);
    EXPECT_TRUE(tick.WaitForCount(2));
    // The command is a local of the test, so it is removed with false, which leaves its deletion
    // to the scope.
    OnGui([&] { timer->RemoveTimer(&tick, false); });
}

TEST_F(ThreadedTimerTest, DisablingStopsTheThreadAndEnablingResumesTimers)
{
    CCountingCommand tick;
    int notifications = 0;
    CFunctionCommand listener([&] { ++notifications; });
    timer->GetEventProvider().AddListener(&listener);
    OnGui([&] { timer->AddTimer(20, &tick); });

    OnGui([&] { timer->SetEnabled(false); });
    EXPECT_FALSE(timer->IsEnabled());
    EXPECT_FALSE(timer->IsThreadRunning());
    clock.AdvanceMilliseconds(100);
    // This empty call waits behind whatever is already queued. A tick delivered despite the
    // disabled state would have run by the time the count is read.
    OnGui([] {});
    EXPECT_EQ(tick.GetCount(), 0);

    OnGui([&] { timer->SetEnabled(true); });
    EXPECT_TRUE(timer->IsThreadRunning());
    EXPECT_TRUE(tick.WaitForCount(1)) << "the overdue timer runs once the thread is back";
    OnGui([&] { timer->SetEnabled(true); }); // unchanged: no notification
    // One notification comes from disabling and one from enabling. Adding the timer and repeating
    // the same state add none.
    EXPECT_EQ(notifications, 2);
    timer->GetEventProvider().DetachListener(&listener);
    OnGui([&] { timer->RemoveTimer(&tick, false); });
}

TEST_F(ThreadedTimerTest, DeliveriesQueuedBehindABusyTargetOutliveTheTimer)
{
    CCountingCommand tick;
    OnGui([&] { timer->AddTimer(10, &tick); });
    CGate gate;
    gui.InvokeAsync(new CFunctionCommand([&] { gate.Pass(); }), true);
    // The loop is now held inside the gate command, so what is queued from here on stays queued
    // until Open.
    ASSERT_TRUE(gate.WaitForWaiters(1));
    clock.AdvanceMilliseconds(10);
    ASSERT_TRUE(WaitUntil([&] { return gui.GetQueuedCount() >= 1; })) << "a delivery waits behind the gate";

    // Destroy the timer from the GUI thread once the gate opens, ahead of the queued delivery.
    std::atomic<bool> destroyed{false};
    CFunctionCommand destroy([&] {
        timer.reset();
        destroyed = true;
    });
    // The synchronous call blocks until the loop is free, and this thread must stay free to open
    // the gate, so the call needs a thread of its own.
    std::thread caller([&] { gui.InvokeSync(&destroy, false); });
    // Two queued entries mean that both the delivery and the destruction wait behind the gate.
    // Opening it earlier could let the delivery run while the timer still exists.
    ASSERT_TRUE(WaitUntil([&] { return gui.GetQueuedCount() >= 2; }));
    gate.Open();
    caller.join();
    EXPECT_TRUE(destroyed.load());
    OnGui([] {}); // the stale delivery has run by now
    // The delivery was queued while the timer lived, but it must neither touch the destroyed timer
    // nor run the command.
    EXPECT_EQ(tick.GetCount(), 0);
}

TEST(ThreadedTimer, StartsDisabledWithoutThread)
{
    CMessageLoop gui;
    CThreadedTimer timer(&gui, false);
    EXPECT_FALSE(timer.IsEnabled());
    EXPECT_FALSE(timer.IsThreadRunning());
}

} // namespace
