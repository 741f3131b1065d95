/*
 * Drives a stopwatch from a manual clock, so elapsed times are exact numbers rather than
 * tolerances. The watch is given its clock directly in some tests and picks up the current global
 * source in another, where a scope object swaps that source and puts it back. Conversions between
 * milliseconds and clock units follow the numerator and denominator the clock was built with.
 */
#include "core/PreciseCPUWatch.h"

#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"

#include <gtest/gtest.h>

namespace
{

using Velto::System::CManualTimeSource;
using Velto::System::CPreciseCPUWatch;
using Velto::System::CScopedTimeSource;

TEST(CPreciseCPUWatch, MeasuresOnTheManualClock)
{
    CManualTimeSource clock(1000);
    CPreciseCPUWatch watch(&clock);
    EXPECT_EQ(watch.GetElapsed(), 0u);
    watch.Start();
    clock.Advance(250);
    EXPECT_EQ(watch.GetElapsed(), 250u);
    watch.Stop();
    clock.Advance(1000);
    EXPECT_EQ(watch.GetElapsed(), 250u) << "a stopped watch keeps its time";
    EXPECT_FALSE(watch.IsRunning());
}

struct TimeBaseCase
{
    std::uint32_t numer;
    // One unit lasts numer / denom nanoseconds, so units = ms * 1,000,000 * denom / numer. With
    // 125/3, 100 ms gives 100,000,000 * 3 / 125 = 2,400,000; with 3/125, 1 ms gives 41,666,666.67,
    // which is cut to 41,666,666.
    std::uint32_t denom;
    double milliseconds;
    std::uint64_t units;
};

class WatchConversions : public testing::TestWithParam<TimeBaseCase>
{
};

TEST_P(WatchConversions, UseTheTimeBase)
{
    const TimeBaseCase& c = GetParam();
    CManualTimeSource clock(0, c.numer, c.denom);
    CPreciseCPUWatch watch(&clock);
    EXPECT_EQ(watch.MillisecondsToUnits(c.milliseconds), c.units);
    // The way back needs a tolerance because the fraction of a unit was dropped on the way in.
    EXPECT_NEAR(watch.UnitsToMilliseconds(static_cast<std::int64_t>(c.units)), c.milliseconds, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(TimeBases, WatchConversions,
                         testing::Values(TimeBaseCase{1, 1, 100.0, 100000000u},
                                         TimeBaseCase{125, 3, 100.0, 2400000u}, // 41.67 ns per unit
                                         TimeBaseCase{3, 125, 1.0, 41666666u}, TimeBaseCase{1, 1, 0.0, 0u}));

TEST(CPreciseCPUWatch, NegativeDurationsAreZeroUnits)
{
    CManualTimeSource clock;
    EXPECT_EQ(CPreciseCPUWatch(&clock).MillisecondsToUnits(-5.0), 0u);
}

TEST(TimeSource, SubstitutionIsScoped)
{
    Velto::System::ITimeSource& system = Velto::System::GetTimeSource();
    EXPECT_FALSE(system.IsManual());
    {
        CManualTimeSource clock(42);
        CScopedTimeSource scope(clock);
        EXPECT_EQ(&Velto::System::GetTimeSource(), &clock);
        CPreciseCPUWatch watch; // takes the current source
        EXPECT_EQ(&watch.GetTimeSource(), &clock);
        EXPECT_EQ(watch.GetNow(), 42u);
    }
    // The scope is declared after the clock and so is destroyed first: the global source never
    // points at a dead clock.
    EXPECT_EQ(&Velto::System::GetTimeSource(), &system);
}

TEST(TimeSource, SystemClockMovesForward)
{
    Velto::System::ITimeSource& system = Velto::System::GetTimeSource();
    // Two reads may fall on the same tick, so equal values are accepted.
    const std::uint64_t first = system.GetAbsoluteTime();
    EXPECT_LE(first, system.GetAbsoluteTime());
}

} // namespace
