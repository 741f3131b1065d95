/*
 * Checks a serializer that queues asynchronous commands and runs them as a batch when a timer
 * ticks. The fake provider holds the registrations and ticks only when told to, so no test waits
 * for real time. Queuing works before Start, but only Start registers the timer that empties the
 * queue. Synchronous calls skip the queue and go to the target invoker.
 */
#include "core/ThreadInvokerSerializer.h"

#include "FakeTimerProvider.h"
#include "TimingTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using TessellarTest::CCountingCommand;
using TessellarTest::CFakeInvoker;
using TessellarTest::CFakeTimerProvider;
using TessellarTest::CFunctionCommand;
using TessellarTest::CRunLog;
using Velto::System::CThreadInvokerSerializer;

class ThreadInvokerSerializerTest : public testing::Test
{
protected:
    CFakeTimerProvider provider;
    CFakeInvoker target;
    // The serializer comes last because members are destroyed in reverse order, and its destructor
    // still unregisters from the provider.
    CThreadInvokerSerializer serializer{&target, &provider, 50};
};

TEST_F(ThreadInvokerSerializerTest, NothingRunsBeforeStartAndTick)
{
    CCountingCommand command;
    EXPECT_TRUE(serializer.InvokeAsync(&command, false));
    EXPECT_EQ(provider.GetCount(), 0u);
    // Nothing is registered yet, so this tick cannot reach the queued command, which stays queued
    // until after Start.
    provider.TickAll();
    EXPECT_EQ(command.GetCount(), 0);

    serializer.Start();
    EXPECT_EQ(provider.GetCount(), 1u);
    EXPECT_EQ(command.GetCount(), 0) << "InvokeAsync never runs inline";
    provider.TickAll();
    EXPECT_EQ(command.GetCount(), 1);
}

TEST_F(ThreadInvokerSerializerTest, BatchRunsInOrderIncludingWorkItQueues)
{
    CRunLog log;
    // The commands are declared in reverse because the first one refers to the third.
    CFunctionCommand third([&] { log.Add(3); });
    CFunctionCommand second([&] { log.Add(2); });
    CFunctionCommand first([&] {
        log.Add(1);
        // This call is made while the batch is running. A single tick still yields 1, 2, 3, so
        // work added during the batch joins its end instead of waiting for the next tick.
        serializer.InvokeAsync(&third, false);
    });
    serializer.InvokeAsync(&first, false);
    serializer.InvokeAsync(&second, false);
    serializer.Start();
    provider.TickAll();
    EXPECT_EQ(log.Get(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ThreadInvokerSerializerTest, OwnedCommandsAreDeletedRunOrCleared)
{
    std::atomic<int> destroyed{0};
    serializer.InvokeAsync(new CCountingCommand(&destroyed), true);
    serializer.Start();
    provider.TickAll();
    EXPECT_EQ(destroyed.load(), 1);

    // Clear deletes owned commands without running them. The command reports a failure if
    // executed, and the later tick shows that nothing was left in the queue.
    auto* discarded = new CFunctionCommand([] { ADD_FAILURE() << "a cleared command ran"; }, &destroyed);
    serializer.InvokeAsync(discarded, true);
    serializer.Clear();
    EXPECT_EQ(destroyed.load(), 2);
    provider.TickAll();
}

TEST_F(ThreadInvokerSerializerTest, RefreshTimeReRegistersOnlyWhenStarted)
{
    // Before Start the new time is only stored. After Start it must replace the registration, so
    // the provider then shows a period of 120.
    serializer.SetRefreshTime(80);
    EXPECT_EQ(provider.GetCount(), 0u);
    serializer.Start();
    serializer.SetRefreshTime(120);
    EXPECT_EQ(provider.GetPeriod(provider.GetOnly()), 120);
    serializer.Stop();
    EXPECT_EQ(provider.GetCount(), 0u);
}

TEST_F(ThreadInvokerSerializerTest, SyncCallsGoStraightToTheTarget)
{
    CCountingCommand command;
    target.SetInvokerThread(true);
    // The answer is the one given to the fake target just above, so the serializer forwards the
    // question.
    EXPECT_TRUE(serializer.IsInvokerThread());
    EXPECT_TRUE(serializer.InvokeSync(&command, false));
    EXPECT_EQ(target.GetSyncCalls(), 1);
    EXPECT_EQ(command.GetCount(), 1);
}

TEST(CThreadInvokerSerializer, WithoutTargetSyncCallsFail)
{
    CFakeTimerProvider provider;
    CThreadInvokerSerializer serializer(nullptr, &provider, 50);
    std::atomic<int> destroyed{0};
    // Passing true hands the command over even when the call fails. It is deleted without a target
    // to run it, so the caller must not delete it again.
    EXPECT_FALSE(serializer.InvokeSync(new CCountingCommand(&destroyed), true));
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_FALSE(serializer.IsInvokerThread());
}

TEST(CThreadInvokerSerializer, DestructorUnregistersAndDiscards)
{
    CFakeTimerProvider provider;
    CFakeInvoker target;
    std::atomic<int> destroyed{0};
    {
        CThreadInvokerSerializer serializer(&target, &provider, 50);
        serializer.Start();
        // No tick follows, so the count of 1 after the block can only come from the destructor
        // discarding the queue.
        serializer.InvokeAsync(new CCountingCommand(&destroyed), true);
    }
    EXPECT_EQ(provider.GetCount(), 0u);
    EXPECT_EQ(destroyed.load(), 1);
}

} // namespace
