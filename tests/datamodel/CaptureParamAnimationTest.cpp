/*
 * Checks a parameter that stands in front of a target parameter: a write to it shows the
 * destination at once and moves the target there linearly, over 250 ms unless changed. Writes by
 * others to the target flow back and end a running glide, and gestures and the value range are
 * carried across too. Time advances only through Tick, so the values along a glide can be worked
 * out exactly. Each test starts connected, with the target at 0.2 in a range up to 1.0.
 */
#include "datamodel/CaptureParamAnimation.h"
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

class CaptureParamAnimationTest : public Velto::Tests::CManualClockTest
{
protected:
    // The target gets its range and value before the animation connects, and the counter is
    // attached last, so it counts only what happens after the setup.
    CaptureParamAnimationTest()
    {
        target.GetParamInfo().SetMax(1.0);
        target.SetValue(0.2);
        animation = std::make_unique<CCaptureParamAnimation>(&timers, &target);
        target.GetValueChangedEvent().AddListener(&targetChanged.command);
    }
    ~CaptureParamAnimationTest() override
    {
        // Released first, while the target it is connected to still exists.
        animation.reset();
        target.GetValueChangedEvent().DetachListener(&targetChanged.command);
    }

    CCaptureParam target;
    std::unique_ptr<CCaptureParamAnimation> animation;
    CCounter targetChanged;
};

TEST_F(CaptureParamAnimationTest, ConnectTakesTheTargetsValueWithoutAGlide)
{
    EXPECT_EQ(animation->GetValue(), 0.2);
    EXPECT_FALSE(animation->GetTimeLink().IsTransitioning());
    EXPECT_EQ(animation->GetInfo().GetMax(), 1.0);
    // Longer than a full glide, so a glide started by connecting would have written to the target
    // by now.
    Tick(300);
    EXPECT_EQ(targetChanged.count, 0);
}

TEST_F(CaptureParamAnimationTest, SetValueMakesTheTargetGlideByElapsedTime)
{
    animation->SetValue(1.0);
    EXPECT_EQ(animation->GetValue(), 1.0) << "the destination at once";
    EXPECT_EQ(target.GetValue(), 0.2);
    Tick(125);
    // Half of 250 ms covers half of the way: 0.2 + 0.5 * 0.8 = 0.6.
    EXPECT_DOUBLE_EQ(target.GetValue(), 0.6);
    EXPECT_EQ(animation->GetValue(), 1.0) << "the glide's own writes are not taken over";
    Tick(100);
    // 225 of 250 ms: 0.2 + 0.9 * 0.8 = 0.92.
    EXPECT_DOUBLE_EQ(target.GetValue(), 0.92);
    Tick(50);
    // 275 ms is past the end; the glide stops exactly on its destination.
    EXPECT_EQ(target.GetValue(), 1.0);
    EXPECT_FALSE(animation->GetTimeLink().IsTransitioning());
}

TEST_F(CaptureParamAnimationTest, ChangesByOthersAreTakenOverAtOnce)
{
    target.SetValue(0.3);
    EXPECT_EQ(animation->GetValue(), 0.3);
    EXPECT_FALSE(animation->GetTimeLink().IsTransitioning()) << "nothing glides";

    animation->SetValue(1.0);
    Tick(125);
    // The target stands at 0.6 here. A write that isn't the glide's own becomes the new value and
    // cancels the rest of the way to 1.0.
    target.SetValue(0.1); // someone else, during the glide
    EXPECT_EQ(animation->GetValue(), 0.1);
    Tick(200);
    EXPECT_EQ(target.GetValue(), 0.1) << "the glide stopped there";
}

TEST_F(CaptureParamAnimationTest, NotAnimatedTheTargetJumps)
{
    CCounter enabledChanged;
    animation->GetEventProvider().AddListener(&enabledChanged.command);
    animation->SetEnabled(false);
    animation->SetValue(0.5);
    EXPECT_EQ(target.GetValue(), 0.5);

    animation->SetDuration(1000);
    EXPECT_EQ(animation->GetTimeLink().GetDuration(), 0.0) << "stored only while not animated";
    animation->SetEnabled(true);
    EXPECT_EQ(animation->GetTimeLink().GetDuration(), 1000.0);
    // One for switching off and one for switching on; SetDuration adds none.
    EXPECT_EQ(enabledChanged.count, 2);
    animation->SetValue(1.0);
    Tick(500);
    // Half of the new 1000 ms, from 0.5 towards 1.0.
    EXPECT_DOUBLE_EQ(target.GetValue(), 0.75);
    animation->GetEventProvider().DetachListener(&enabledChanged.command);
}

TEST_F(CaptureParamAnimationTest, DescriptionFollowsTheTarget)
{
    target.GetParamInfo().SetMax(0.5);
    EXPECT_EQ(animation->GetInfo().GetMax(), 0.5);
}

TEST_F(CaptureParamAnimationTest, GestureReachesTheTargetAndEndsAfterTheGlide)
{
    animation->StartCapture();
    EXPECT_TRUE(target.IsCapturing());
    animation->SetValue(0.8);
    animation->StopCapture();
    // The end of the gesture is held back while the glide runs, so the glide's remaining writes
    // still fall inside it.
    EXPECT_TRUE(target.IsCapturing());
    Tick(300);
    EXPECT_FALSE(target.IsCapturing());
}

TEST_F(CaptureParamAnimationTest, DisconnectedItOnlyStoresAndNotifies)
{
    CCaptureParam other;
    other.GetParamInfo().SetMax(1.0);
    other.SetValue(0.9);
    // Connecting to another target needs no Disconnect first, and takes over its value.
    animation->Connect(other);
    EXPECT_EQ(animation->GetTarget(), &other);
    EXPECT_EQ(animation->GetValue(), 0.9);
    target.SetValue(0.4);
    EXPECT_EQ(animation->GetValue(), 0.9) << "the previous target was released";

    // Needed before the test ends too: the other parameter is a local and goes before the
    // fixture's animation.
    animation->Disconnect();
    CCounter changed;
    animation->GetValueChangedEvent().AddListener(&changed.command);
    animation->SetValue(0.1);
    EXPECT_EQ(changed.count, 1);
    Tick(300);
    EXPECT_EQ(other.GetValue(), 0.9);
    animation->GetValueChangedEvent().DetachListener(&changed.command);
}

} // namespace
