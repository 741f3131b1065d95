/*
 * Checks the parameters that links and connections build on: how they clamp and store values, when
 * they notify, and how capture gestures, copies and range changes behave. One typed suite runs the
 * same clamp table over the single-thread and the multi-thread parameter, and separate tests cover
 * where the two differ. Smaller tests cover the bare capture object, the scoped listener helper
 * and the adapter that presents a constant as a parameter.
 */
#include "datamodel/CaptureParam.h"
#include "datamodel/CallbackHelper.h"
#include "datamodel/Capture.h"
#include "datamodel/ConstantToCaptureParamAdapter.h"
#include "datamodel/MTCaptureParam.h"
#include "math/Constant.h"

#include "Counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "support/TestValues.h"

using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;
using Velto::Tests::CEventLog;

namespace
{

using TessellarTest::kNaN;

// Starts are not nested: two starts are ended by a single stop, and a repeated start or stop fires
// no event.
TEST(CaptureTest, EventsOnlyOnTransitions)
{
    Velto::Core::CCapture capture;
    CCounter started, ended;
    capture.GetCaptureStartedEvent().AddListener(&started.command);
    capture.GetCaptureEndedEvent().AddListener(&ended.command);
    EXPECT_FALSE(capture.IsCapturing());
    capture.StopCapture();
    capture.StartCapture();
    capture.StartCapture();
    EXPECT_TRUE(capture.IsCapturing());
    capture.StopCapture();
    capture.StopCapture();
    EXPECT_FALSE(capture.IsCapturing());
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(ended.count, 1);
    capture.GetCaptureStartedEvent().DetachListener(&started.command);
    capture.GetCaptureEndedEvent().DetachListener(&ended.command);
}

TEST(CallbackHelperTest, RemovesEveryEntryOfItsListener)
{
    Velto::Core::CEventProvider provider;
    CCounter counter;
    // Adding the same listener twice makes two entries, and each is called on Notify.
    provider.AddListener(&counter.command);
    provider.AddListener(&counter.command);
    {
        // The helper adds a third entry, so one Notify counts three. Its destructor removes all
        // three, including the two it did not add.
        Velto::CoreUtilities::CCallbackHelper helper(&provider, &counter.command);
        provider.Notify();
        EXPECT_EQ(counter.count, 3);
    }
    provider.Notify();
    EXPECT_EQ(counter.count, 3);
    EXPECT_FALSE(provider.HasListeners());
}

// ---------------------------------------------------------------------------------------------
// Clamping and notification, the same table for the single- and the multi-thread parameter.

struct SClampCase
{
    const char* name;
    double min, max;
    double initial; // set first (listeners not yet attached)
    double value;   // then this
    double stored;  // expected value afterwards
    int changed;    // value-changed notifications for the second set
};

// Empty on purpose: it exists to carry the parameter type for the typed tests.
template <class TParam> class ClampTest : public testing::Test
{
};

using ParamTypes = testing::Types<CCaptureParam, CMTCaptureParam>;
TYPED_TEST_SUITE(ClampTest, ParamTypes);

// Notification depends on the stored value, not the one passed in: 2 and then 3 in 0..1 both store
// 1, so the second set is silent. When the minimum lies above the maximum, the maximum wins, so 5
// in the range 10..0 stores 0. NaN must never be stored, as it would spread to whatever reads the
// parameter; it ends up as the maximum.
const SClampCase kClampCases[] = {
    {"inside", 0, 1, 0.5, 0.25, 0.25, 1},
    {"above max", 0, 1, 0.5, 2.0, 1.0, 1},
    {"below min", 0, 1, 0.5, -2.0, 0.0, 1},
    {"unchanged", 0, 1, 0.5, 0.5, 0.5, 0},
    {"same after clamping", 0, 1, 2.0, 3.0, 1.0, 0},
    {"NaN stores max", 0, 1, 0.5, kNaN, 1.0, 1},
    {"NaN at max", 0, 1, 1.0, kNaN, 1.0, 0},
    {"min above max", 10, 0, 7.0, 5.0, 0.0, 0},
    {"min above max, low", 10, 0, 0.0, -5.0, 0.0, 0},
    {"empty range", 3, 3, 0.0, 7.0, 3.0, 0},
    {"infinity", 0, 1, 0.5, std::numeric_limits<double>::infinity(), 1.0, 1},
};

TYPED_TEST(ClampTest, ClampsAndNotifiesOnlyOnChange)
{
    for (const SClampCase& c : kClampCases)
    {
        TypeParam param;
        param.GetParamInfo().SetMax(c.max);
        param.GetParamInfo().SetMin(c.min);
        // Needed for the multi-thread parameter too, which does not re-clamp when its range
        // changes: this set brings the value into range before counting starts.
        param.SetValue(c.initial);
        CCounter changed;
        param.GetValueChangedEvent().AddListener(&changed.command);
        param.SetValue(c.value);
        EXPECT_EQ(param.GetValue(), c.stored) << c.name;
        EXPECT_FALSE(std::isnan(param.GetValue())) << c.name;
        EXPECT_EQ(changed.count, c.changed) << c.name;
        param.GetValueChangedEvent().DetachListener(&changed.command);
    }
}

TYPED_TEST(ClampTest, GestureEventsOnTransitionsOnly)
{
    TypeParam param;
    CCounter started, ended;
    param.GetCaptureStartedEvent().AddListener(&started.command);
    param.GetCaptureEndedEvent().AddListener(&ended.command);
    param.StopCapture();
    param.StartCapture();
    param.StartCapture();
    EXPECT_TRUE(param.IsCapturing());
    param.StopCapture();
    EXPECT_FALSE(param.IsCapturing());
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(ended.count, 1);

    // A copy is not capturing and has no listeners.
    param.StartCapture();
    TypeParam copy(param);
    EXPECT_FALSE(copy.IsCapturing());
    copy.StartCapture();
    // The second start came from the original just before it was copied; the copy's own start adds
    // nothing, since listeners are not copied.
    EXPECT_EQ(started.count, 2);
    param.GetCaptureStartedEvent().DetachListener(&started.command);
    param.GetCaptureEndedEvent().DetachListener(&ended.command);
}

TYPED_TEST(ClampTest, CopyTakesDescriptionAndValue)
{
    TypeParam param;
    // The maximum is raised before the value is set, since each set clamps to the range in force
    // at that time.
    param.GetParamInfo().SetMax(10.0);
    param.GetParamInfo().SetName("Depth");
    param.SetValue(4.0);
    TypeParam copy(param);
    EXPECT_EQ(copy.GetValue(), 4.0);
    EXPECT_STREQ(copy.GetInfo().GetName(), "Depth");
    EXPECT_EQ(copy.GetInfo().GetMax(), 10.0);
    // The copy has a description object of its own, so changing one parameter's range cannot alter
    // the other's.
    EXPECT_NE(&copy.GetInfo(), &param.GetInfo());
}

TEST(CaptureParamTest, ValueSetFollowsValueChangedEveryTime)
{
    CCaptureParam param;
    param.GetParamInfo().SetMax(1.0);
    CEventLog log;
    log.Watch(param.GetValueChangedEvent(), "changed");
    log.Watch(param.GetValueSetEvent(), "set");
    param.SetValue(2.0);
    param.SetValue(2.0);
    // The first set stores 1, firing "changed" and then "set". The second clamps to the same 1 and
    // fires just "set", so that event reports each call and not each change.
    EXPECT_EQ(log.events, (std::vector<std::string>{"changed", "set", "set"}));
    EXPECT_EQ(param.GetValue(), 1.0);
}

TEST(CaptureParamTest, DescriptionChangesReclamp)
{
    CCaptureParam param;
    param.GetParamInfo().SetMax(1.0);
    param.SetValue(0.8);
    CCounter changed, set;
    param.GetValueChangedEvent().AddListener(&changed.command);
    param.GetValueSetEvent().AddListener(&set.command);

    param.GetParamInfo().SetMax(0.5);
    EXPECT_EQ(param.GetValue(), 0.5);
    EXPECT_EQ(changed.count, 1);
    // A range change can move the value, but it is not a set, so the value-set event stays silent.
    EXPECT_EQ(set.count, 0);

    param.GetParamInfo().SetName("unrelated");
    EXPECT_EQ(changed.count, 1);

    param.GetParamInfo().SetMin(0.7); // min above max: max wins
    EXPECT_EQ(param.GetValue(), 0.5);
    param.GetParamInfo().SetMax(2.0);
    // Clamping works on the stored 0.5 and not on the 0.8 once written: 0.8 would fit in 0.7..2,
    // but it is gone, and 0.5 is raised to 0.7.
    EXPECT_EQ(param.GetValue(), 0.7);
    EXPECT_EQ(changed.count, 2);
    param.GetValueChangedEvent().DetachListener(&changed.command);
    param.GetValueSetEvent().DetachListener(&set.command);
}

// Unlike the single-thread parameter, this one can hold a value outside its range after a range
// change, until the next set clamps it.
TEST(MTCaptureParamTest, DescriptionChangesDoNotReclamp)
{
    CMTCaptureParam param;
    param.GetParamInfo().SetMax(1.0);
    param.SetValue(0.8);
    param.GetParamInfo().SetMax(0.5);
    EXPECT_EQ(param.GetValue(), 0.8);
}

TEST(ConstantAdapterTest, EvaluatesTheConstant)
{
    // Without a constant the adapter still answers, with a value of 0 and no capture.
    const CConstantToCaptureParamAdapter empty;
    EXPECT_EQ(empty.GetValue(), 0.0);
    EXPECT_FALSE(empty.IsCapturing());

    Velto::Math::CConstant constant(2.5);
    // False leaves ownership with the caller, which is essential here because the constant lives
    // on the stack. It is declared first and so outlives the adapter.
    CConstantToCaptureParamAdapter borrowed(&constant, false);
    borrowed.GetParamInfo().SetMax(1.0);
    EXPECT_EQ(borrowed.GetValue(), 2.5) << "not clamped";
    constant.SetValue(-4.0);
    EXPECT_EQ(borrowed.GetValue(), -4.0) << "evaluated at each call";

    // With true the adapter takes over the heap object, which the test does not delete.
    const CConstantToCaptureParamAdapter owned(new Velto::Math::CConstant(7.0), true);
    EXPECT_EQ(owned.GetValue(), 7.0);
}

} // namespace
