/*
 * Checks a surface built from timed snapshots of a curve: its X axis is time in seconds up to 0,
 * its Y axis is the curve's X and its Z axis the curve's Y. Each tick of the manual clock stores
 * one snapshot in a ring and notifies. Reads interpolate between snapshots and fall back to the
 * default curve for times before the oldest one. Changing the duration or the refresh time sizes
 * the ring again and empties it.
 */
#include "datamodel/CaptureSurfaceFromCurveOverTime.h"
#include "datamodel/CaptureCurve.h"
#include "math/Constant.h"

#include "Counter.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Math::CConstantFunction;
using Velto::Tests::CCounter;

namespace
{

class CaptureSurfaceFromCurveOverTimeTest : public Velto::Tests::CManualClockTest
{
protected:
    CaptureSurfaceFromCurveOverTimeTest()
    {
        curve.GetCurveInfo().GetXInfo().SetMax(4.0);
        curve.GetCurveInfo().GetYInfo().SetMax(10.0);
        curve.GetCurveInfo().GetYInfo().SetDefault(0.5);
        surface = std::make_unique<CCaptureSurfaceFromCurveOverTime>(curve, timers);
        surface->GetValueChangedEvent().AddListener(&changed.command);
    }
    // The counter is declared after the surface and so is destroyed before it, while the surface
    // still notifies during its own destruction. Detaching here keeps that last notification from
    // reaching a dead counter.
    ~CaptureSurfaceFromCurveOverTimeTest() override
    {
        // Null when a test has already destroyed the surface itself.
        if (surface)
            surface->GetValueChangedEvent().DetachListener(&changed.command);
    }

    double At(double x, double y) const { return surface->GetValue().GetValue(x, y); }

    CCaptureCurve curve; // y = x until set
    std::unique_ptr<CCaptureSurfaceFromCurveOverTime> surface;
    CCounter changed;
};

TEST_F(CaptureSurfaceFromCurveOverTimeTest, SizedAndDescribedFromTheCurve)
{
    // 10000 ms / 100 ms = 100 snapshots, rounded up to the next power of two, 128.
    EXPECT_EQ(surface->GetHistory().GetRingSize(), 128) << "10 s at 100 ms: 100 snapshots";
    EXPECT_EQ(surface->GetRefreshTime(), 100);
    const IConstSurfaceInfo& info = surface->GetInfo();
    EXPECT_STREQ(info.GetXInfo().GetName(), "time");
    EXPECT_DOUBLE_EQ(info.GetXInfo().GetMin(), -10.0);
    EXPECT_EQ(info.GetYInfo().GetMax(), 4.0) << "the curve's X axis";
    EXPECT_EQ(info.GetZInfo().GetMax(), 10.0) << "the curve's Y axis";
    curve.GetCurveInfo().GetYInfo().SetMax(20.0);
    EXPECT_EQ(info.GetZInfo().GetMax(), 20.0) << "follows the curve's description";
}

TEST_F(CaptureSurfaceFromCurveOverTimeTest, DefaultCurveUntilSnapshotsThenInterpolatesInTime)
{
    EXPECT_EQ(At(0.0, 3.0), 0.5);
    EXPECT_EQ(At(-1.0, 3.0), 0.5);
    Tick(100); // y = x
    curve.SetValue(CConstantFunction(2.0));
    Tick(100);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(At(0.0, 7.0), 2.0) << "the newest snapshot";
    // The snapshots are y = x at -0.1 s and the constant 2 at 0 s. At x = 1 they give 1 and 2, so
    // -0.05 s yields 1.5.
    EXPECT_DOUBLE_EQ(At(-0.05, 1.0), 1.5) << "halfway between x = 1 and 2";
    EXPECT_EQ(At(-0.5, 1.0), 0.5) << "before the oldest snapshot: the default curve";
}

TEST_F(CaptureSurfaceFromCurveOverTimeTest, DurationNotifiesAndEmptiesRefreshEmptiesSilently)
{
    Tick(100);
    changed.count = 0;
    surface->SetDuration(5000);
    EXPECT_EQ(changed.count, 1);
    // 5000 / 100 = 50 snapshots, rounded up to 64.
    EXPECT_EQ(surface->GetHistory().GetRingSize(), 64);
    EXPECT_EQ(surface->GetHistory().GetPointsCount(), 0);
    Tick(100);
    changed.count = 0;
    surface->SetRefreshTime(50);
    EXPECT_EQ(changed.count, 0);
    EXPECT_EQ(surface->GetHistory().GetPointsCount(), 0);
    // The duration is still 5000 ms, so a 50 ms period needs 100 snapshots and the ring grows to
    // 128.
    EXPECT_EQ(surface->GetHistory().GetRingSize(), 128);
}

TEST_F(CaptureSurfaceFromCurveOverTimeTest, DisconnectAndDestructionNotify)
{
    Tick(100);
    changed.count = 0;
    surface->Disconnect();
    EXPECT_EQ(changed.count, 1);
    // -5 s lies before the only snapshot, so this reads the default curve, which no longer has a Y
    // axis default to take its value from.
    EXPECT_EQ(At(-5.0, 3.0), 0.0) << "the default curve is 0 once disconnected";
    EXPECT_EQ(At(0.0, 3.0), 3.0) << "the snapshots stay";
    Tick(100);
    EXPECT_EQ(changed.count, 1) << "nothing sampled";

    surface->SetCurve(curve);
    EXPECT_EQ(changed.count, 2);
    // Connecting a curve again brings back its Y axis default of 0.5 for times without a snapshot.
    EXPECT_EQ(At(-5.0, 3.0), 0.5);
    surface.reset();
    EXPECT_EQ(changed.count, 3) << "destruction notifies once more";
    EXPECT_EQ(timers.GetCount(), 0u);
}

TEST_F(CaptureSurfaceFromCurveOverTimeTest, PausedTicksTakeNothing)
{
    surface->SetPaused(true);
    Tick(100);
    EXPECT_EQ(changed.count, 0);
    EXPECT_EQ(surface->GetHistory().GetPointsCount(), 0);
    surface->SetPaused(false);
    Tick(100);
    EXPECT_EQ(surface->GetHistory().GetPointsCount(), 1);
}

} // namespace
