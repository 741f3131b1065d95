/*
 * Checks the two-way connection between two capture parameters: once enabled, a value change or a
 * capture start or stop in one object is carried to the other, by the mapping from first to second
 * and by its inverse on the way back. Tests typically set the ranges, build a connection, enable
 * it, then write into one object and read the other. Enabling, resuming and re-attaching copy from
 * first to second, so the starting values decide what both hold. The last test uses a parameter
 * that notifies on each set, to show that constraint recursion is bounded.
 */
#include "datamodel/CaptureParamConnection.h"
#include "datamodel/CaptureParam.h"
#include "math/MappingTypes.h"

#include "Counter.h"

#include <gtest/gtest.h>

using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;

namespace
{

class CaptureParamConnectionTest : public testing::Test
{
protected:
    // Changing a bound re-clamps the stored value, so a value of 0 given the range 100 to 200 is
    // already 100 when this returns.
    static void Range(CCaptureParam& param, double min, double max)
    {
        param.GetParamInfo().SetMax(max);
        param.GetParamInfo().SetMin(min);
    }

    CCaptureParam first;
    CCaptureParam second;
};

// The mapping cases: ranges, options, a value written into one object and what both then hold.
struct SMappingCase
{
    const char* name;
    double firstMin, firstMax, secondMin, secondMax;
    bool normalized, reverse, constraint;
    bool writeFirst; // else the second object is written
    double written;
    double expectedFirst, expectedSecond;
};

// Normalized rows map the position within the range: 0.25 of 0..1 reversed is 0.75, which is 75 in
// 0..100; backward, 10 is 0.1, reversed 0.9. Without normalizing, reverse mirrors in the
// receiver's range: 0 + 1 - 0.25 = 0.75. An empty source range has no position to compute and
// yields the receiver's minimum.
const SMappingCase kMappingCases[] = {
    {"clamped value sent back under constraint", 0, 1, 0, 0.2, false, false, true, true, 0.3, 0.2, 0.2},
    {"no constraint: first keeps its value", 0, 1, 0, 0.2, false, false, false, true, 0.3, 0.3, 0.2},
    {"normalized reverse forward", 0, 1, 0, 100, true, true, false, true, 0.25, 0.25, 75},
    {"normalized reverse backward", 0, 1, 0, 100, true, true, false, false, 10, 0.9, 10},
    {"reverse in the receiver's range", 0, 1, 0, 1, false, true, false, true, 0.25, 0.25, 0.75},
    {"normalized, empty source range", 3, 3, 100, 200, true, false, false, true, 3, 3, 100},
};

TEST_F(CaptureParamConnectionTest, MapsBothWays)
{
    for (const SMappingCase& c : kMappingCases)
    {
        SCOPED_TRACE(c.name);
        CCaptureParam a, b;
        Range(a, c.firstMin, c.firstMax);
        Range(b, c.secondMin, c.secondMax);
        // Enabling copies first into second, so first needs a known value. In the empty range row
        // the later write of 3 changes nothing, and 100 must already be there.
        a.SetValue(c.firstMin);
        // The constructor takes the second object before the first; swapping them would turn the
        // forward and backward rows around.
        CCaptureParamConnection connection(&b, &a); // second, first
        ASSERT_EQ(connection.GetFirst(), &a);
        connection.SetNormalized(c.normalized);
        connection.SetReverse(c.reverse);
        connection.SetConstraint(c.constraint);
        connection.SetEnabled(true);
        (c.writeFirst ? a : b).SetValue(c.written);
        EXPECT_NEAR(a.GetValue(), c.expectedFirst, 1e-12);
        EXPECT_NEAR(b.GetValue(), c.expectedSecond, 1e-12);
    }
}

TEST_F(CaptureParamConnectionTest, EnablingWritesFirstIntoSecondOnce)
{
    Range(first, 0, 1);
    Range(second, 0, 0.5);
    first.SetValue(0.7);
    second.SetValue(0.1);
    // Declared before the counter, the connection outlives it, which is why the listener is
    // detached at the end.
    CCaptureParamConnection connection(&second, &first);
    CCounter enabledChanged;
    connection.GetEventProvider().AddListener(&enabledChanged.command);
    EXPECT_EQ(second.GetValue(), 0.1) << "a new connection is disabled";
    connection.SetEnabled(true);
    connection.SetEnabled(true);
    EXPECT_EQ(second.GetValue(), 0.5) << "first written into second, clamped";
    EXPECT_EQ(first.GetValue(), 0.7) << "no constraint: first keeps its value";
    EXPECT_EQ(enabledChanged.count, 1);
    connection.GetEventProvider().DetachListener(&enabledChanged.command);
}

// Changes are added, not copied: first goes from 0.2 to 0.3, so second goes from 0.5 to 0.6. Were
// that change echoed, first would move on to 0.4. Backward, 0.6 to 0.4 takes 0.2 off first.
TEST_F(CaptureParamConnectionTest, DiffModeMovesByTheChangeAndDoesNotEcho)
{
    Range(first, 0, 1);
    Range(second, 0, 1);
    first.SetValue(0.2);
    second.SetValue(0.5);
    CCaptureParamConnection connection(&second, &first);
    connection.SetDiffMode(true);
    connection.SetConstraint(true); // no effect in diff mode
    connection.SetEnabled(true);
    EXPECT_NEAR(second.GetValue(), 0.5, 1e-12) << "enabling moves by no change";
    first.SetValue(0.3);
    EXPECT_DOUBLE_EQ(second.GetValue(), 0.6);
    EXPECT_DOUBLE_EQ(first.GetValue(), 0.3) << "the echo does nothing";
    second.SetValue(0.4);
    EXPECT_NEAR(first.GetValue(), 0.1, 1e-12);
    connection.SetDiffMode(false);
    EXPECT_NEAR(second.GetValue(), 0.1, 1e-12) << "leaving diff mode copies first into second";
}

TEST_F(CaptureParamConnectionTest, PausingStopsValuesButNotGestures)
{
    Range(first, 0, 1);
    Range(second, 0, 1);
    CCaptureParamConnection connection(&second, &first);
    connection.SetEnabled(true);
    connection.Pause(true);
    first.SetValue(0.4);
    EXPECT_EQ(second.GetValue(), 0.0);
    first.StartCapture();
    EXPECT_TRUE(second.IsCapturing()) << "gestures travel while paused";
    connection.Pause(false);
    EXPECT_EQ(second.GetValue(), 0.4) << "resuming copies first into second";
    EXPECT_TRUE(second.IsCapturing()) << "resuming forwards the running gesture again";
    first.StopCapture();
    EXPECT_FALSE(second.IsCapturing());

    // Now the gesture begins in second, so first holds the forwarded one and is the side that
    // disabling must release.
    second.StartCapture();
    EXPECT_TRUE(first.IsCapturing());
    connection.SetEnabled(false);
    EXPECT_FALSE(first.IsCapturing()) << "disabling ends a forwarded gesture";
    EXPECT_TRUE(second.IsCapturing()) << "but not the user's own, where it began";
    second.StopCapture();
}

TEST_F(CaptureParamConnectionTest, EnablingForwardsARunningGestureAndDisconnectEndsIt)
{
    Range(first, 0, 1);
    Range(second, 0, 1);
    // The gesture starts before the connection exists, so no start event can reach it; enabling
    // has to look at the current capture state.
    first.StartCapture();
    CCaptureParamConnection connection(&second, &first);
    connection.SetEnabled(true);
    EXPECT_TRUE(second.IsCapturing());
    connection.Disconnect();
    EXPECT_FALSE(second.IsCapturing());
    EXPECT_TRUE(connection.IsEnabled()) << "the state survives the change of objects";
    first.SetValue(0.9);
    EXPECT_EQ(second.GetValue(), 0.0) << "no listener left";

    // Values flow again only when both objects are set; the enabled state was kept, so no new
    // SetEnabled call is needed.
    connection.SetFirst(&first);
    connection.SetSecond(&second);
    EXPECT_EQ(second.GetValue(), 0.9) << "re-attached and synchronised";
}

TEST_F(CaptureParamConnectionTest, ResponseCurveAppliesItsInverseFromSecondToFirst)
{
    Range(first, 0, 1);
    Range(second, 0, 1);
    CCaptureParamConnection connection(&second, &first);
    connection.SetResponseCurve(4); // square root forward, square back
    connection.SetEnabled(true);
    // Forward, the root of 0.25 is 0.5; backward, 0.8 squared is 0.64.
    first.SetValue(0.25);
    EXPECT_DOUBLE_EQ(second.GetValue(), 0.5);
    second.SetValue(0.8);
    EXPECT_DOUBLE_EQ(first.GetValue(), 0.64);
}

// A parameter that notifies on every set, changed or not: constraint chains never settle on it.
class CEchoParam : public CCaptureParam
{
public:
    void SetValue(double value) override
    {
        // Counted before the notification below, because that notification can re-enter SetValue
        // through the connection.
        ++sets;
        CCaptureParam::SetValue(value);
        echo.Notify();
    }
    // Replaces the base class event, so listeners attach to the one that fires on unchanged values
    // too. The member is mutable because this const getter returns a non-const reference.
    Velto::Core::IEventProvider& GetValueChangedEvent() const override { return echo; }

    int sets = 0;
    mutable Velto::Core::CEventProvider echo;
};

TEST_F(CaptureParamConnectionTest, ConstraintChainThatNeverSettlesIsCut)
{
    CEchoParam a, b;
    Range(a, 0, 1);
    Range(b, 0, 1);
    CCaptureParamConnection connection(&b, &a);
    connection.SetConstraint(true);
    connection.SetEnabled(true);
    // Enabling has already written values, so the counts restart here and cover just the chain set
    // off by the next write.
    a.sets = b.sets = 0;
    a.SetValue(0.5);
    EXPECT_EQ(b.GetValue(), 0.5);
    // Each set notifies and triggers the opposite one, so without a depth limit the calls would
    // recurse without end.
    EXPECT_LE(a.sets + b.sets, CCaptureParamConnection::kMaxConstraintDepth + 2);
    EXPECT_GT(a.sets + b.sets, 2) << "constraint mode does follow nested changes";
}

} // namespace
