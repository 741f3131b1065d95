/*
 * Checks a curve that shows a parameter's recent past: X is time in seconds up to 0 at the newest
 * sample, Y is the parameter's value. Each tick samples the source at the manual clock's time into
 * a ring and notifies; reads interpolate linearly between samples and give the source's default
 * before the oldest one. Ring size follows from duration and refresh time, and changing either
 * empties the history. Pausing and disconnecting stop the sampling but keep what was gathered.
 */
#include "datamodel/CurveFromParamOverTime.h"
#include "datamodel/CaptureParam.h"

#include "Counter.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;

namespace
{

class CurveFromParamOverTimeTest : public Velto::Tests::CManualClockTest
{
protected:
    CurveFromParamOverTimeTest()
    {
        source.GetParamInfo().SetMax(10.0);
        source.GetParamInfo().SetDefault(5.0);
        curve = std::make_unique<CCurveFromParamOverTime>(source, timers);
        curve->GetValueChangedEvent().AddListener(&changed.command);
    }
    // The counter is declared last and so would be destroyed first; its command must leave the
    // curve's event before that happens.
    ~CurveFromParamOverTimeTest() override
    {
        curve->GetValueChangedEvent().DetachListener(&changed.command);
        curve.reset();
    }

    double At(double x) const { return curve->GetValue().GetValue(x); }

    CCaptureParam source;
    std::unique_ptr<CCurveFromParamOverTime> curve;
    CCounter changed;
};

// One sizing example: points = duration / period, with the period raised to at least 1, and ring =
// that number rounded up to a power of two, at least 1. So 5000 / 50 = 100 gives 128, 1000 ms at
// period 0 counts as 1000 / 1 and gives 1024, 64 stays 64, and a duration of 0 gives 1.
struct SSizingCase
{
    std::int32_t duration, refresh;
    std::int32_t points; // asked for
    int ring;
};

TEST_F(CurveFromParamOverTimeTest, RingIsSizedFromDurationAndPeriod)
{
    EXPECT_EQ(curve->GetHistory().GetRingSize(), 256) << "10 s at 50 ms: 200 points";
    EXPECT_EQ(curve->GetRefreshTime(), 50);
    const SSizingCase cases[] = {
        {5000, 50, 100, 128}, {10000, 100, 100, 128}, {1000, 0, 1000, 1024}, {64, 1, 64, 64}, {0, 50, 0, 1}};
    for (const SSizingCase& c : cases)
    {
        curve->SetRefreshTime(c.refresh);
        // The ring is checked only after both settings are in place, since in between it is sized
        // from the new period and the previous case's duration.
        curve->SetDuration(c.duration);
        EXPECT_EQ(curve->GetHistory().GetRingSize(), c.ring) << c.duration << " ms at " << c.refresh;
        EXPECT_EQ(curve->GetRefreshTime(), c.refresh < 1 ? 1 : c.refresh);
        EXPECT_EQ(timers.GetPeriod(timers.GetOnly()), c.refresh < 1 ? 1 : c.refresh);
    }
    EXPECT_EQ(changed.count, 0) << "sizing notifies nothing";
}

TEST_F(CurveFromParamOverTimeTest, AxesDescribeTimeAndTheSource)
{
    const IConstCurveInfo& info = curve->GetInfo();
    EXPECT_STREQ(info.GetXInfo().GetName(), "time");
    EXPECT_STREQ(info.GetXInfo().GetUnit(), "s");
    EXPECT_DOUBLE_EQ(info.GetXInfo().GetMin(), -10.0);
    EXPECT_EQ(info.GetXInfo().GetMax(), 0.0);
    EXPECT_EQ(info.GetYInfo().GetMax(), 10.0);
    source.GetParamInfo().SetDefault(7.0);
    EXPECT_EQ(info.GetYInfo().GetDefault(), 7.0) << "the Y axis follows the source";
    EXPECT_EQ(At(-1.0), 7.0) << "and so does the default value";
}

TEST_F(CurveFromParamOverTimeTest, AnswersDefaultsUntilItHasSamplesThenInterpolates)
{
    EXPECT_EQ(At(-1.0), 5.0);
    EXPECT_EQ(At(0.0), 5.0);
    source.SetValue(2.0);
    Tick(50);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(At(0.0), 2.0) << "the newest sample";
    // With a single sample there is nothing to interpolate towards, so even 10 ms earlier counts
    // as before the history.
    EXPECT_EQ(At(-0.01), 5.0) << "one sample: the past is the default";
    source.SetValue(4.0);
    Tick(50);
    source.SetValue(8.0);
    Tick(100);
    EXPECT_DOUBLE_EQ(At(0.0), 8.0);
    // The samples are 2 at -0.15 s, 4 at -0.1 s and 8 at 0 s. Halfway between the last two gives
    // 6, and -0.125 s lies halfway between the first two and gives 3.
    EXPECT_DOUBLE_EQ(At(-0.05), 6.0);
    EXPECT_DOUBLE_EQ(At(-0.125), 3.0);
    EXPECT_NEAR(At(-0.15), 2.0, 1e-9) << "the oldest sample";
    EXPECT_EQ(At(-0.16), 5.0) << "before the oldest sample";
}

TEST_F(CurveFromParamOverTimeTest, PauseIsBridgedByAStraightLine)
{
    source.SetValue(0.0);
    Tick(50);
    curve->SetPaused(true);
    EXPECT_TRUE(curve->IsPaused());
    source.SetValue(10.0);
    Tick(1000);
    EXPECT_EQ(changed.count, 1) << "paused ticks add and tell nothing";
    curve->SetPaused(false);
    // The clock already moved on during the pause, so this tick samples at the current time, 1 s
    // after the sample of 0.
    Tick(0);
    EXPECT_EQ(At(0.0), 10.0);
    EXPECT_DOUBLE_EQ(At(-0.5), 5.0) << "halfway across the pause";
}

TEST_F(CurveFromParamOverTimeTest, ATickAtTheSameTimeAddsNothingButStillNotifies)
{
    source.SetValue(1.0);
    Tick(50);
    source.SetValue(9.0);
    Tick(0);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(curve->GetHistory().GetPointsCount(), 1);
    // The first sample taken at a given time wins: the 9.0 is dropped, although listeners are
    // still told.
    EXPECT_EQ(At(0.0), 1.0);
}

TEST_F(CurveFromParamOverTimeTest, TimeKeepsAdvancingAfterDaysOfRunning)
{
    // Ten days are 864000 s, where neighbouring 32-bit float values lie 0.0625 s apart. Time kept
    // that coarsely could not separate ticks 50 ms apart, and samples would be lost as duplicates.
    clock.Advance(10ull * 24 * 3600 * 1000000000ull); // ten days
    for (int i = 0; i < 4; ++i)
    {
        source.SetValue(i);
        Tick(50);
    }
    EXPECT_EQ(curve->GetHistory().GetPointsCount(), 4) << "every 50 ms tick is a new sample";
    // The newest samples are 2 at -0.05 s and 3 at 0 s, so the midpoint is 2.5.
    EXPECT_NEAR(At(-0.025), 2.5, 1e-6);
}

TEST_F(CurveFromParamOverTimeTest, ResizingEmptiesTheHistory)
{
    source.SetValue(3.0);
    Tick(50);
    Tick(50);
    curve->SetDuration(2000);
    EXPECT_EQ(curve->GetHistory().GetPointsCount(), 0);
    EXPECT_EQ(At(0.0), 5.0);
    // Fills the history again, so that the refresh time change below has something to empty.
    Tick(50);
    Tick(50);
    curve->SetRefreshTime(20);
    EXPECT_EQ(curve->GetHistory().GetPointsCount(), 0);
    Tick(20);
    EXPECT_EQ(At(0.0), 3.0) << "a new history starts";
}

TEST_F(CurveFromParamOverTimeTest, DisconnectedItSamplesNothingAndDefaultsToZero)
{
    source.SetValue(3.0);
    Tick(50);
    curve->Disconnect();
    EXPECT_EQ(curve->GetParam(), nullptr);
    Tick(50);
    EXPECT_EQ(changed.count, 1) << "ticks without a source tell nothing";
    EXPECT_EQ(At(0.0), 3.0) << "the samples stay";
    EXPECT_EQ(At(-1.0), 0.0);
    source.GetParamInfo().SetDefault(1.0);
    EXPECT_EQ(At(-1.0), 0.0) << "no longer listening to the source's description";

    CCaptureParam other;
    curve->SetParam(other);
    Tick(50);
    EXPECT_EQ(At(0.0), 0.0);
    // The old sample of 3.0 and the new one: connecting another source keeps the history, unlike
    // resizing.
    EXPECT_EQ(curve->GetHistory().GetPointsCount(), 2);
    curve->Disconnect(); // other goes first
}

} // namespace
