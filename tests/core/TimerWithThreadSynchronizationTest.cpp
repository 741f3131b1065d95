/*
 * Drives a CTimerWithThreadSynchronization by hand, without threads or real time. A tick of the
 * fake provider posts a delivery to the fake invoker's queue, and the command runs only when
 * RunAll empties that queue. The tests work in the gap between those two steps, where ticks may be
 * skipped and a posted delivery may outlive its command or the timer itself.
 */
#include "core/TimerWithThreadSynchronization.h"

#include "FakeTimerProvider.h"
#include "TimingTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using TessellarTest::CCountingCommand;
using TessellarTest::CFakeInvoker;
using TessellarTest::CFakeTimerProvider;
using Velto::System::CTimerWithThreadSynchronization;

TEST(CTimerWithThreadSynchronization, StalledTargetGetsOneDeliveryEverySeventeenTicks)
{
    CFakeTimerProvider provider;
    CFakeInvoker target;
    CTimerWithThreadSynchronization timer(&provider, &target);
    CCountingCommand command;
    timer.AddTimer(20, &command);
    ASSERT_EQ(provider.GetCount(), 1u);
    EXPECT_EQ(provider.GetPeriod(provider.GetOnly()), 20);

    provider.TickAll();
    EXPECT_EQ(target.GetQueued(), 1u);
    // Tick 1 posted the first delivery. Ticks 2 to 17 add nothing because it has not run yet, and
    // tick 18 posts the second, seventeen ticks after the first.
    for (int i = 0; i < 16; ++i)
        provider.TickAll();
    EXPECT_EQ(target.GetQueued(), 1u) << "sixteen ticks are skipped while a delivery is outstanding";
    provider.TickAll();
    EXPECT_EQ(target.GetQueued(), 2u);

    target.RunAll();
    EXPECT_EQ(command.GetCount(), 2);
    provider.TickAll();
    EXPECT_EQ(target.GetQueued(), 1u) << "a delivered tick makes the next one go out at once";
}

TEST(CTimerWithThreadSynchronization, ReAddingKeepsOneAdapter)
{
    CFakeTimerProvider provider;
    CFakeInvoker target;
    CTimerWithThreadSynchronization timer(&provider, &target);
    CCountingCommand command;
    timer.AddTimer(20, &command);
    timer.AddTimer(60, &command);
    ASSERT_EQ(provider.GetCount(), 1u);
    EXPECT_EQ(provider.GetPeriod(provider.GetOnly()), 60);
    // A null command adds no registration and leaves the existing one in place.
    timer.AddTimer(10, nullptr);
    EXPECT_EQ(provider.GetCount(), 1u);
}

TEST(CTimerWithThreadSynchronization, RemovedCommandIsNotRunByPostedDelivery)
{
    CFakeTimerProvider provider;
    CFakeInvoker target;
    CTimerWithThreadSynchronization timer(&provider, &target);
    std::atomic<int> destroyed{0};
    auto* command = new CCountingCommand(&destroyed);
    timer.AddTimer(20, command);
    provider.TickAll();
    ASSERT_EQ(target.GetQueued(), 1u);

    // True hands the deletion to the timer, which is why the command lives on the heap. One
    // delivery is already queued at this point.
    timer.RemoveTimer(command, true);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(provider.GetCount(), 0u);
    target.RunAll(); // must not touch the deleted command
}

TEST(CTimerWithThreadSynchronization, DeliveriesOutlivingTheTimerDoNothing)
{
    CFakeTimerProvider provider;
    CFakeInvoker target;
    CCountingCommand command;
    {
        CTimerWithThreadSynchronization timer(&provider, &target);
        timer.AddTimer(20, &command);
        provider.TickAll();
        ASSERT_EQ(target.GetQueued(), 1u);
    }
    EXPECT_EQ(provider.GetCount(), 0u) << "the destructor unregisters its adapters";
    target.RunAll();
    EXPECT_EQ(command.GetCount(), 0);
}

TEST(CTimerWithThreadSynchronization, CommandMayDestroyItsTimer)
{
    CFakeTimerProvider provider;
    CFakeInvoker target;
    auto timer = std::make_unique<CTimerWithThreadSynchronization>(&provider, &target);
    int runs = 0;
    TessellarTest::CFunctionCommand command([&] {
        ++runs;
        // Destroys the timer while its own delivery is still running the command, so the code that
        // called Execute must not touch the timer afterwards.
        timer.reset();
    });
    timer->AddTimer(20, &command);
    provider.TickAll();
    target.RunAll();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(timer, nullptr);
}

} // namespace
