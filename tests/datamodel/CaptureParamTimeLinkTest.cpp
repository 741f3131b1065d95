/*
 * Checks the link that lets a target glide to a new source value over a fixed time, 250 ms by
 * default, rather than jump. Setting the source starts a glide, and each Tick advances a manual
 * clock and lets the link's timer write the next value. A capture end on the source is held back
 * until the glide is over, so the target's gesture covers the whole movement. Tests therefore
 * depend on the order of source calls and ticks.
 */
#include "datamodel/CaptureParamTimeLink.h"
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

class CaptureParamTimeLinkTest : public Velto::Tests::CManualClockTest
{
protected:
    CaptureParamTimeLinkTest()
    {
        for (CCaptureParam* param : {&source, &target})
            param->GetParamInfo().SetMax(1.0);
        link = std::make_unique<CCaptureParamTimeLink>(&timers, &source, &target);
        link->SetEnabled(true);
        target.GetCaptureStartedEvent().AddListener(&targetStarted.command);
        target.GetCaptureEndedEvent().AddListener(&targetEnded.command);
    }
    ~CaptureParamTimeLinkTest() override
    {
        // Destroyed first, while the counters are still attached and alive, since destroying the
        // link can make the target fire its end event. If a test has already reset the link, this
        // does nothing.
        link.reset();
        target.GetCaptureStartedEvent().DetachListener(&targetStarted.command);
        target.GetCaptureEndedEvent().DetachListener(&targetEnded.command);
    }

    CCaptureParam source;
    CCaptureParam target;
    std::unique_ptr<CCaptureParamTimeLink> link;
    CCounter targetStarted, targetEnded;
};

TEST_F(CaptureParamTimeLinkTest, GlidesByElapsedTimeNotByTicks)
{
    EXPECT_EQ(link->GetRefreshTime(), 50);
    EXPECT_EQ(timers.GetCount(), 1u) << "the timer ticks from construction on";
    source.SetValue(1.0);
    EXPECT_EQ(target.GetValue(), 0.0) << "the glide starts at the next tick";
    EXPECT_TRUE(link->IsTransitioning());

    // Irregular ticks: the value follows the clock.
    struct SStep
    {
        std::uint32_t advance;
        double expected;
    };
    // The expected value is the summed time over 250 ms: 50 gives 0.2, 125 gives 0.5, 130 gives
    // 0.52, 230 gives 0.92 and 249 gives 0.996. Counting ticks instead would fail on these uneven
    // steps.
    const SStep steps[] = {{50, 0.2}, {75, 0.5}, {5, 0.52}, {100, 0.92}, {19, 0.996}};
    for (const SStep& step : steps)
    {
        Tick(step.advance);
        EXPECT_NEAR(target.GetValue(), step.expected, 1e-12);
        EXPECT_TRUE(link->IsTransitioning());
    }
    Tick(30); // 279 ms: past the duration
    EXPECT_EQ(target.GetValue(), 1.0) << "the end value itself, at the first tick past 250 ms";
    EXPECT_FALSE(link->IsTransitioning());
    Tick(50);
    EXPECT_EQ(target.GetValue(), 1.0);
}

// The new glide starts at 0.5 and takes the full 250 ms again: halfway at 0.25, then 0. Starting
// from the old source value, 1, would make the target jump.
TEST_F(CaptureParamTimeLinkTest, ANewValueDuringAGlideStartsFromWhereTheTargetIs)
{
    source.SetValue(1.0);
    Tick(125);
    EXPECT_DOUBLE_EQ(target.GetValue(), 0.5);
    source.SetValue(0.0); // back to the old value
    EXPECT_EQ(link->GetStartValue(), 0.5);
    Tick(125);
    EXPECT_DOUBLE_EQ(target.GetValue(), 0.25);
    Tick(125);
    EXPECT_EQ(target.GetValue(), 0.0);
    EXPECT_FALSE(link->IsTransitioning());
}

TEST_F(CaptureParamTimeLinkTest, ZeroDurationJumps)
{
    source.SetValue(1.0);
    // Brings the glide to 0.2, so that setting the duration to zero has a running glide to finish.
    Tick(50);
    link->SetDuration(0);
    EXPECT_EQ(target.GetValue(), 1.0) << "the running glide finishes at once";
    EXPECT_FALSE(link->IsTransitioning());
    source.SetValue(0.3);
    EXPECT_EQ(target.GetValue(), 0.3) << "later changes jump without a tick";
}

TEST_F(CaptureParamTimeLinkTest, GestureEndWaitsForTheEndOfTheGlide)
{
    source.StartCapture();
    EXPECT_EQ(targetStarted.count, 1);
    source.SetValue(1.0);
    source.StopCapture();
    EXPECT_TRUE(target.IsCapturing()) << "the glide is still running";
    EXPECT_TRUE(link->IsCaptureEndPending());
    // At 200 ms the target is at 0.8. The next 50 ms reach exactly 250, which already counts as
    // the end and releases the held gesture.
    Tick(200);
    EXPECT_TRUE(target.IsCapturing());
    Tick(50);
    EXPECT_FALSE(target.IsCapturing());
    EXPECT_EQ(targetEnded.count, 1);

    // Without a glide the end is forwarded at once.
    source.StartCapture();
    source.StopCapture();
    EXPECT_EQ(targetStarted.count, 2);
    EXPECT_EQ(targetEnded.count, 2);
}

TEST_F(CaptureParamTimeLinkTest, GestureRestartedDuringTheGlideIsNotEndedByIt)
{
    source.StartCapture();
    source.SetValue(1.0);
    source.StopCapture();
    // Capturing again cancels the pending end. The target sees one unbroken gesture, which is why
    // it counts a single start and a single end.
    source.StartCapture(); // the user grabs the control again before the glide ends
    Tick(300);
    EXPECT_TRUE(target.IsCapturing()) << "the source is capturing again";
    source.StopCapture();
    EXPECT_FALSE(target.IsCapturing());
    EXPECT_EQ(targetStarted.count, 1);
    EXPECT_EQ(targetEnded.count, 1);
}

// The end of a glide is decided by elapsed time. Waiting for the target to reach 2 would never
// finish, because it clamps at 1, and the gesture would stay open.
TEST_F(CaptureParamTimeLinkTest, AClampingTargetStillEndsItsGesture)
{
    source.GetParamInfo().SetMax(2.0);
    source.StartCapture();
    source.SetValue(2.0); // the target stops at 1
    source.StopCapture();
    Tick(300);
    EXPECT_EQ(target.GetValue(), 1.0);
    EXPECT_FALSE(link->IsTransitioning());
    EXPECT_FALSE(target.IsCapturing()) << "the glide is over even though the end value was not reached";
}

TEST_F(CaptureParamTimeLinkTest, DetachingDuringAGlideEndsTheTargetsGesture)
{
    source.StartCapture();
    source.SetValue(1.0);
    source.StopCapture(); // the end waits for the glide
    // Nothing will finish the glide after this, so the held end is delivered at once; the later
    // tick must not deliver it again.
    link->Disconnect();
    EXPECT_FALSE(target.IsCapturing());
    EXPECT_EQ(targetEnded.count, 1);
    Tick(300);
    EXPECT_EQ(targetEnded.count, 1);
}

TEST_F(CaptureParamTimeLinkTest, RefreshTimeReRegistersOnlyOnAChange)
{
    // Counts registrations so far, including the one made when the link was constructed.
    const int adds = timers.GetAdds();
    link->SetRefreshTime(50);
    EXPECT_EQ(timers.GetAdds(), adds);
    link->SetRefreshTime(20);
    EXPECT_EQ(timers.GetAdds(), adds + 1);
    EXPECT_EQ(link->GetRefreshTime(), 20);
    link.reset();
    // Zero also shows that changing the refresh time replaced the old registration and did not
    // leave a second timer behind.
    EXPECT_EQ(timers.GetCount(), 0u) << "destruction unregisters the timer";
}

} // namespace
