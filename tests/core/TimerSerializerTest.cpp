/*
 * Checks a serializer that serves many timers through a single registration with a timer provider.
 * The registration's period is the greatest common divisor of the timers' periods, and a timer
 * runs once enough ticks have added up to its own period. Adding or removing a timer can change
 * that divisor, which replaces the registration, and removing the last one ends it. The fake
 * provider ticks on demand, so run counts follow from arithmetic alone.
 */
#include "core/TimerSerializer.h"

#include "FakeTimerProvider.h"
#include "TimingTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using TessellarTest::CCountingCommand;
using TessellarTest::CFakeTimerProvider;
using TessellarTest::CFunctionCommand;
using Velto::System::CTimerSerializer;

struct PeriodCase
{
    int requested;
    int adjusted;
};

class TimerPeriodAdjustment : public testing::TestWithParam<PeriodCase>
{
};

TEST_P(TimerPeriodAdjustment, RaisesToMultipleOfTen)
{
    EXPECT_EQ(CTimerSerializer::AdjustPeriod(GetParam().requested), GetParam().adjusted);
}

// Periods are rounded up to the next multiple of ten, with 10 as the minimum: 11 becomes 20, and
// both -5 and 0 become 10. The largest int cannot be rounded up without overflowing, so it goes
// down to 2147483640.
INSTANTIATE_TEST_SUITE_P(Periods, TimerPeriodAdjustment,
                         testing::Values(PeriodCase{-5, 10}, PeriodCase{0, 10}, PeriodCase{5, 10}, PeriodCase{10, 10},
                                         PeriodCase{11, 20}, PeriodCase{25, 30}, PeriodCase{50, 50},
                                         PeriodCase{2147483647, 2147483640}));

class TimerSerializerTest : public testing::Test
{
protected:
    CFakeTimerProvider provider;
    CTimerSerializer serializer{&provider};

    void Tick(int times)
    {
        for (int i = 0; i < times; ++i)
            provider.TickAll();
    }
};

TEST_F(TimerSerializerTest, TicksAtGcdAndRunsEachAtItsPeriod)
{
    CCountingCommand every30, every50;
    serializer.AddTimer(30, &every30);
    EXPECT_EQ(serializer.GetTickPeriod(), 30);
    serializer.AddTimer(50, &every50);
    // The divisor of 30 and 50 is 10, so the first timer runs on every third tick and the second
    // on every fifth.
    EXPECT_EQ(serializer.GetTickPeriod(), 10);
    ASSERT_EQ(provider.GetCount(), 1u);
    EXPECT_EQ(provider.GetPeriod(provider.GetOnly()), 10);

    Tick(2);
    EXPECT_EQ(every30.GetCount(), 0);
    Tick(1);
    EXPECT_EQ(every30.GetCount(), 1);
    Tick(2);
    EXPECT_EQ(every50.GetCount(), 1);
    // The ticks so far are 2 + 1 + 2 + 25 = 30, at 10 ms each. That gives 300 / 30 = 10 runs and
    // 300 / 50 = 6 runs.
    Tick(25); // 300 ms in all
    EXPECT_EQ(every30.GetCount(), 10);
    EXPECT_EQ(every50.GetCount(), 6);

    // With only the 50 ms timer left the shared tick slows from 10 to 50, and the provider must be
    // given the new period.
    serializer.RemoveTimer(&every30, false);
    EXPECT_EQ(serializer.GetTickPeriod(), 50);
    EXPECT_EQ(provider.GetPeriod(provider.GetOnly()), 50);
}

TEST_F(TimerSerializerTest, RemovingLastUnregistersAndAddingRegistersAgain)
{
    CCountingCommand command;
    serializer.AddTimer(40, &command);
    EXPECT_TRUE(serializer.IsRegistered());
    serializer.RemoveTimer(&command, false);
    EXPECT_EQ(provider.GetCount(), 0u);
    // A tick period of -1 means that no timer is left.
    EXPECT_EQ(serializer.GetTickPeriod(), -1);
    EXPECT_FALSE(serializer.IsRegistered());

    serializer.AddTimer(70, &command);
    EXPECT_EQ(provider.GetPeriod(provider.GetOnly()), 70);
}

TEST_F(TimerSerializerTest, TickChangeNotifiesEnabledEventTwice)
{
    int notifications = 0;
    CFunctionCommand listener([&] { ++notifications; });
    serializer.GetEventProvider().AddListener(&listener);
    CCountingCommand a, b;
    serializer.AddTimer(20, &a);
    // The first timer changes the tick, which notifies twice. The second leaves the divisor of 20
    // and 40 at 20, so the registration is kept and the count stays at 2.
    EXPECT_EQ(notifications, 2);
    serializer.AddTimer(40, &b); // gcd stays 20
    EXPECT_EQ(notifications, 2);
    serializer.GetEventProvider().DetachListener(&listener);
}

TEST_F(TimerSerializerTest, DisabledRunsNothingUntilEnabled)
{
    CCountingCommand command;
    serializer.AddTimer(10, &command);
    serializer.SetEnabled(false);
    EXPECT_FALSE(serializer.IsEnabled());
    // Disabling removes the registration but keeps the timer entry, so the command runs again
    // after enabling without being added anew.
    EXPECT_EQ(provider.GetCount(), 0u);
    serializer.SetEnabled(true);
    Tick(1);
    EXPECT_EQ(command.GetCount(), 1);
}

TEST_F(TimerSerializerTest, CommandMayRemoveItselfOrTheNextDuringTick)
{
    CCountingCommand last;
    CCountingCommand victim;
    std::atomic<int> selfDeleted{0};
    // The pointer is declared first because the lambda captures it by reference and reads it only
    // when it runs, after the assignment.
    CFunctionCommand* removeSelf = nullptr;
    // The command asks for its own deletion while it is executing, so the serializer must not use
    // it after it returns.
    removeSelf = new CFunctionCommand([&] { serializer.RemoveTimer(removeSelf, true); }, &selfDeleted);
    auto* removeNext = new CFunctionCommand([&] { serializer.RemoveTimer(&victim, false); });

    // The timers run in the order they were added. The victim has to come after removeNext, or it
    // would already have run when it is removed.
    serializer.AddTimer(10, removeSelf);
    serializer.AddTimer(10, removeNext);
    serializer.AddTimer(10, &victim);
    serializer.AddTimer(10, &last);
    Tick(1);

    EXPECT_EQ(selfDeleted.load(), 1);
    EXPECT_EQ(victim.GetCount(), 0) << "a command removed before its turn must not run";
    EXPECT_EQ(last.GetCount(), 1) << "the walk continues after removals";
    // This command is still listed after the tick. Removing it with true also deletes it, which
    // nothing else in the test does.
    serializer.RemoveTimer(removeNext, true);
}

TEST_F(TimerSerializerTest, ResetCountersRestartsEveryPeriod)
{
    CCountingCommand command;
    serializer.AddTimer(30, &command);
    serializer.AddTimer(10, &command); // a second entry of the same command
    Tick(2);
    // After two ticks the 30 ms entry stands at 20 ms, and the reset puts it back to zero. Without
    // it the next tick would run that entry and the count below would be 5 instead of 4. The fifth
    // tick runs both entries, which gives 6.
    serializer.ResetCounters();
    Tick(2);
    EXPECT_EQ(command.GetCount(), 4) << "the 10 ms entry ran each tick, the 30 ms entry not yet";
    Tick(1);
    EXPECT_EQ(command.GetCount(), 6);
}

TEST(CTimerSerializer, DestructorUnregisters)
{
    CFakeTimerProvider provider;
    CCountingCommand command;
    {
        CTimerSerializer serializer(&provider);
        serializer.AddTimer(10, &command);
        EXPECT_EQ(provider.GetCount(), 1u);
    }
    EXPECT_EQ(provider.GetCount(), 0u);
}

TEST(CTimerSerializer, SetTimerProviderMovesRegistration)
{
    CFakeTimerProvider first, second;
    CTimerSerializer serializer(&first);
    CCountingCommand command;
    serializer.AddTimer(20, &command);
    // Changing the provider moves the live registration with its period of 20, and the old
    // provider keeps nothing that could still call the serializer.
    serializer.SetTimerProvider(&second);
    EXPECT_EQ(first.GetCount(), 0u);
    EXPECT_EQ(second.GetPeriod(second.GetOnly()), 20);
}

} // namespace
