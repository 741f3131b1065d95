/*
 * Drives CThread, CCommandThread and the free thread functions with real threads. Where a test
 * inspects a thread during its run, a gate first parks the routine, so the checks do not race with
 * its end. State shared with a routine lives on the test's stack and is declared before the
 * thread, so it outlives the run. Joining comes before results are read, except where the test is
 * about not joining.
 */
#include "core/CommandThread.h"
#include "core/Thread.h"

#include "TimingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using TessellarTest::CCountingCommand;
using TessellarTest::CFunctionCommand;
using TessellarTest::CGate;
using Velto::System::CCommandThread;
using Velto::System::CThread;

struct CRoutineState
{
    CGate gate;
    std::atomic<int> runs{0};
    std::atomic<bool> sawItself{false};
    // GatedRoutine uses this pointer without a check, so it has to be set before the thread
    // starts.
    CThread* thread = nullptr;
};

void PlainGatedRoutine(void* raw)
{
    auto* state = static_cast<CRoutineState*>(raw);
    // The run is counted before the gate, so once a waiter is seen at the gate the count already
    // includes it.
    ++state->runs;
    state->gate.Pass();
}

void GatedRoutine(void* raw)
{
    auto* state = static_cast<CRoutineState*>(raw);
    state->sawItself = state->thread->IsCurrentThread();
    PlainGatedRoutine(raw);
}

TEST(CThread, RunsRoutineAndJoins)
{
    CRoutineState state;
    // The last argument false leaves the thread unstarted, which gives time to fill in
    // state.thread before Start.
    CThread thread(&GatedRoutine, &state, false);
    state.thread = &thread;
    EXPECT_FALSE(thread.IsCurrentThread()) << "a thread never started is nobody's";
    ASSERT_EQ(thread.Start(), 0);
    // Waiting until the routine stands at the gate makes the IsRunning checks below certain, since
    // it cannot end before Open.
    ASSERT_TRUE(state.gate.WaitForWaiters(1));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.IsCurrentThread());

    thread.Join(100); // any time-out but -1 returns at once, even while the thread runs
    EXPECT_TRUE(thread.IsRunning());

    state.gate.Open();
    thread.Join(-1);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(state.runs.load(), 1);
    EXPECT_TRUE(state.sawItself.load());
    EXPECT_FALSE(thread.IsCurrentThread());
}

TEST(CThread, StartsAgainAfterItEnded)
{
    CRoutineState state;
    state.gate.Open();
    CThread thread(&GatedRoutine, &state, false);
    state.thread = &thread;
    ASSERT_EQ(thread.Start(), 0);
    // The test waits for the end of the run without joining, so the second Start has to deal with
    // a finished but unjoined thread.
    ASSERT_TRUE(TessellarTest::WaitUntil([&] { return !thread.IsRunning(); }));
    ASSERT_EQ(thread.Start(), 0) << "an ended run is joined before the next starts";
    thread.Join(-1);
    EXPECT_EQ(state.runs.load(), 2);
}

TEST(CThread, SecondStartWhileRunningIsRefused)
{
    CRoutineState state;
    // The thread starts inside the constructor, before a pointer to it could be stored in the
    // state, so the routine must be the one that does not use that pointer.
    CThread thread(&PlainGatedRoutine, &state, true);
    ASSERT_TRUE(state.gate.WaitForWaiters(1));
    // The refused Start reports EBUSY and leaves the current run alone. The run count of 1 after
    // the join confirms that no second run took place.
    EXPECT_EQ(thread.Start(), EBUSY);
    state.gate.Open();
    thread.Join(-1);
    EXPECT_EQ(state.runs.load(), 1);
}

struct CStoppable
{
    CThread* thread = nullptr;
    std::atomic<int> wakeUps{0};
    std::atomic<bool> ended{false};
};

void CooperativeRoutine(void* raw)
{
    auto* self = static_cast<CStoppable*>(raw);
    // The loop ends only when it sees the stop request. The flag set after it would stay false if
    // the thread were cancelled from outside.
    while (!self->thread->IsStopRequested())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    self->ended = true;
}

TEST(CThread, StopIsCooperative)
{
    CStoppable state;
    CThread thread(&CooperativeRoutine, &state, false);
    state.thread = &thread;
    CFunctionCommand wakeUp([&] { ++state.wakeUps; });
    thread.SetStopHandler(&wakeUp);
    ASSERT_EQ(thread.Start(), 0);
    thread.Stop();
    // The count is read right after Stop returns, with no wait, so the handler must have run
    // within that call.
    EXPECT_EQ(state.wakeUps.load(), 1) << "Stop runs the handler that wakes the routine";
    thread.Join(-1);
    EXPECT_TRUE(state.ended.load()) << "the routine ended by itself, no cancellation";
}

TEST(CCommandThread, RunsCommandAndReleasesOwnedBody)
{
    std::atomic<int> destroyed{0};
    auto* owned = new CCountingCommand(&destroyed);
    {
        CCommandThread thread(owned, Velto::Core::kOwned, true);
        thread.Join(-1);
        // The command is read inside the block because the thread object deletes an owned body
        // when it is destroyed.
        EXPECT_EQ(owned->GetCount(), 1);
    }
    EXPECT_EQ(destroyed.load(), 1);

    // The borrowed command shares the destroyed counter but lives until the end of the test, so
    // the counter must still be 1 after its thread is gone.
    CCountingCommand borrowed(&destroyed);
    {
        CCommandThread thread(&borrowed, Velto::Core::kBorrowed, false);
        EXPECT_EQ(thread.Start(), 0);
        thread.Join(-1);
    }
    EXPECT_EQ(borrowed.GetCount(), 1);
    EXPECT_EQ(destroyed.load(), 1) << "a borrowed body survives its thread";
}

TEST(ThreadFunctions, IdentifyAndJoinThreads)
{
    using namespace Velto::System;
    const ThreadId self = GetCurrentThreadId();
    EXPECT_TRUE(IsSameThread(self, pthread_self()));
    ThreadId other{};
    std::atomic<bool> done{false};
    pthread_t raw{};
    struct Args
    {
        ThreadId* out;
        std::atomic<bool>* done;
    } args{&other, &done};
    ASSERT_EQ(pthread_create(
                  &raw, nullptr,
                  [](void* p) -> void* {
                      auto* a = static_cast<Args*>(p);
                      *a->out = GetCurrentThreadId();
                      *a->done = true;
                      return nullptr;
                  },
                  &args),
              0);
    // The new thread writes through pointers to this function's locals, so it must be joined
    // before they are read or go out of scope.
    JoinThread(raw);
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(IsSameThread(self, other));
    EXPECT_TRUE(SetThreadPriority(self, 0.5f)) << "within the current policy's range";
}

} // namespace
