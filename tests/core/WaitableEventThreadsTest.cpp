/*
 * Checks two kinds of event with real threads and the monotonic clock. CEvent stays signalled
 * until Reset, so one signal lets through any number of waits; CWaitableEvent is cleared by the
 * wait it releases, so a signal lets through one. Wait takes milliseconds, with -1 for no limit,
 * and answers true after a time-out as well as after a signal. Telling the two apart therefore
 * takes elapsed time, IsSignalled or a wait without limit.
 */
#include "core/WaitableEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using Velto::System::AddMilliseconds;
using Velto::System::CEvent;
using Velto::System::CWaitableEvent;

namespace
{

using Clock = std::chrono::steady_clock;

// Only lower bounds on elapsed time are checked: a slow machine makes waits longer, never shorter.
template <class Event>
std::chrono::milliseconds TimeWait(Event& event, std::int32_t milliseconds, bool& result)
{
    const auto start = Clock::now();
    result = event.Wait(milliseconds);
    // The cast drops the fraction of a millisecond, so a result of 50 means that at least 50 full
    // milliseconds went by.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

struct CDeadlineCase
{
    timespec now;
    std::int32_t milliseconds;
    timespec deadline;
};

TEST(EventDeadline, CarriesNanosecondsIntoSeconds)
{
    // In the third row 999999999 ns + 1000000 ns = 1000999999 ns, which carries one second and
    // leaves 999999. The last row adds a whole day, whose length in nanoseconds would not fit in
    // 32 bits.
    const CDeadlineCase cases[] = {
        {{100, 700000000}, 1500, {102, 200000000}}, // x.7 s + 1.5 s
        {{100, 0}, 0, {100, 0}},
        {{100, 999999999}, 1, {101, 999999}},
        {{100, 500000000}, 500, {101, 0}}, // exactly one second carries
        {{5, 123456789}, 86400000, {86405, 123456789}},
    };
    for (const auto& c : cases)
    {
        const timespec deadline = AddMilliseconds(c.now, c.milliseconds);
        EXPECT_EQ(deadline.tv_sec, c.deadline.tv_sec) << c.milliseconds;
        EXPECT_EQ(deadline.tv_nsec, c.deadline.tv_nsec) << c.milliseconds;
    }
}

TEST(EventClock, TimedWaitsUseTheMonotonicClock)
{
    CEvent manual;
    CWaitableEvent automatic;
    EXPECT_EQ(manual.GetClock(), CLOCK_MONOTONIC);
    EXPECT_EQ(automatic.GetClock(), CLOCK_MONOTONIC);
}

TEST(ManualEvent, SignalledEventReleasesEveryWaitUntilReset)
{
    CEvent event(false);
    event.Signal();
    bool result = false;
    for (int i = 0; i < 3; ++i)
    {
        TimeWait(event, 10000, result);
        EXPECT_TRUE(result);
    }
    EXPECT_TRUE(event.IsSignalled());
    EXPECT_TRUE(event.Reset());
    EXPECT_FALSE(event.IsSignalled());

    CEvent born(true);
    EXPECT_TRUE(born.Wait(-1));
}

TEST(ManualEvent, SignalWakesEveryWaiter)
{
    CEvent event(false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back(
            [&]
            {
                if (event.Wait(-1))
                    ++woken;
            });
    // Threads that reach Wait only after this signal pass as well, because the event stays
    // signalled. The test therefore need not know that all four are already blocked.
    EXPECT_TRUE(event.Signal());
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 4);
}

// Rows run against both kinds of event.
template <class Event> class EventWaitTest : public ::testing::Test
{
};
using Events = ::testing::Types<CEvent, CWaitableEvent>;
TYPED_TEST_SUITE(EventWaitTest, Events);

TYPED_TEST(EventWaitTest, TimedWaitRunsItsTimeAndAnswersTrue)
{
    TypeParam event(false);
    bool result = false;
    EXPECT_GE(TimeWait(event, 50, result).count(), 50);
    EXPECT_TRUE(result);

    // 0 ms: an immediate time-out, also answered true.
    TimeWait(event, 0, result);
    EXPECT_TRUE(result);
    EXPECT_FALSE(event.IsSignalled());
}

TYPED_TEST(EventWaitTest, SignalFromAnotherThreadEndsAnUnlimitedWait)
{
    TypeParam event(false);
    std::atomic<bool> released{false};
    std::thread waiter(
        [&]
        {
            EXPECT_TRUE(event.Wait(-1));
            released = true;
        });
    // Holds whether or not the waiter has reached Wait yet, since nothing has signalled the event.
    EXPECT_FALSE(released.load());
    EXPECT_TRUE(event.Signal());
    waiter.join();
    EXPECT_TRUE(released.load());
}

TYPED_TEST(EventWaitTest, SignalEndsATimedWaitEarly)
{
    TypeParam event(false);
    std::thread waiter([&] { EXPECT_TRUE(event.Wait(600000)); });
    event.Signal();
    waiter.join(); // returns long before ten minutes, or the test run times out
}

TEST(AutoResetEvent, TwoSignalsReleaseOneWait)
{
    CWaitableEvent event(false);
    event.Signal();
    // Signals do not add up: the second one finds the event already signalled, so one wait uses up
    // both.
    event.Signal();
    EXPECT_TRUE(event.Wait(-1));
    EXPECT_FALSE(event.IsSignalled());

    bool result = false;
    EXPECT_GE(TimeWait(event, 30, result).count(), 30) << "the second wait must block";
    EXPECT_TRUE(result);

    CWaitableEvent born(true);
    // A zero wait answers true on a time-out too. The cleared state afterwards is what shows that
    // the wait took the signal.
    EXPECT_TRUE(born.Wait(0));
    EXPECT_FALSE(born.IsSignalled());
}

TEST(AutoResetEvent, SignalReleasesOneWaiterOnly)
{
    CWaitableEvent event(false);
    std::atomic<int> woken{0};
    std::thread first(
        [&]
        {
            event.Wait(-1);
            ++woken;
        });
    std::thread second(
        [&]
        {
            event.Wait(-1);
            ++woken;
        });

    event.Signal();
    while (woken.load() == 0)
        std::this_thread::yield();
    // Give a wrong second wake-up time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(woken.load(), 1);

    // The remaining waiter needs a signal of its own, or the joins below would never return.
    event.Signal();
    first.join();
    second.join();
    EXPECT_EQ(woken.load(), 2);
}

} // namespace
