// The curve and surface value parameters: a function object read back at the values of position
// parameters, following the function's value axis, capturing while any observed object is.

#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureCurveValueParam.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureSurface.h"
#include "datamodel/CaptureSurfaceValueParam.h"
#include "math/Constant.h"

#include "Counter.h"

#include <gtest/gtest.h>

using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;

namespace
{

// Supplies two position parameters, a curve and a surface, each with its own value range and
// default, so that a test can tell from the numbers which axis a value parameter follows. Watch
// must be called before the changes a test wants counted.
class CaptureValueParamTest : public testing::Test
{
protected:
    CaptureValueParamTest()
    {
        for (CCaptureParam* param : {&x, &y})
            param->GetParamInfo().SetMax(10.0);
        curve.GetCurveInfo().GetYInfo().SetMax(1.0);
        curve.GetCurveInfo().GetYInfo().SetDefault(0.5);
        surface.GetSurfaceInfo().GetZInfo().SetMax(2.0);
        surface.GetSurfaceInfo().GetZInfo().SetDefault(0.25);
    }

    // The value event is passed separately because it is not reached through the capture
    // interface, which provides the gesture events used here.
    void Watch(const Velto::Core::IConstCapture& object, Velto::Core::IEventProvider& valueChanged)
    {
        valueChanged.AddListener(&changed.command);
        object.GetCaptureStartedEvent().AddListener(&started.command);
        object.GetCaptureEndedEvent().AddListener(&ended.command);
    }

    // The observed objects are fixture members and the value parameters are locals of the tests,
    // so a value parameter is destroyed before anything it listens to.
    CCaptureParam x, y;
    CCaptureCurve curve;     // y = x
    CCaptureSurface surface; // (x + y) / 2
    CCounter changed, started, ended;
};

TEST_F(CaptureValueParamTest, CurveValueFollowsCurvePositionAndYAxis)
{
    CCaptureCurveValueParam param(&curve, &x);
    Watch(param, param.GetValueChangedEvent());
    EXPECT_EQ(param.GetInfo().GetMax(), 1.0) << "the curve's Y axis";
    EXPECT_EQ(param.GetInfo().GetDefault(), 0.5);
    x.SetValue(4.0);
    // The curve is y = x, so position 4 reads as 4 although the Y axis ends at 1.
    EXPECT_EQ(param.GetValue(), 4.0) << "not clamped to the description";
    curve.SetValue(Velto::Math::CConstantFunction(0.7));
    EXPECT_EQ(param.GetValue(), 0.7);
    // One notification for the move of x and one for the new curve; reading the value causes none.
    EXPECT_EQ(changed.count, 2);
    curve.GetCurveInfo().GetYInfo().SetMax(3.0);
    EXPECT_EQ(param.GetInfo().GetMax(), 3.0);

    param.SetCurve(nullptr);
    // The default outlives the curve: the 0.5 of its Y axis stays in the parameter's description
    // after detaching.
    EXPECT_EQ(param.GetValue(), 0.5) << "without a curve: the default of the last Y axis";
    curve.SetValue(Velto::Math::CConstantFunction(0.1));
    EXPECT_EQ(changed.count, 2) << "detached";
    param.GetValueChangedEvent().DetachListener(&changed.command);
}

TEST_F(CaptureValueParamTest, SurfaceValueFollowsSurfacePositionsAndZAxis)
{
    CCaptureSurfaceValueParam param(&surface, &x, &y);
    Watch(param, param.GetValueChangedEvent());
    EXPECT_EQ(param.GetInfo().GetMax(), 2.0) << "the surface's Z axis";
    x.SetValue(2.0);
    y.SetValue(6.0);
    // (2 + 6) / 2 = 4, again above the axis maximum of 2.
    EXPECT_EQ(param.GetValue(), 4.0);
    EXPECT_EQ(changed.count, 2);
    surface.GetSurfaceInfo().GetZInfo().SetMin(-1.0);
    EXPECT_EQ(param.GetInfo().GetMin(), -1.0);
    param.Disconnect();
    // As with the curve, the Z axis default of 0.25 answers once the surface is gone.
    EXPECT_EQ(param.GetValue(), 0.25);
    x.SetValue(3.0);
    EXPECT_EQ(changed.count, 2);
}

TEST_F(CaptureValueParamTest, OneParameterAsBothPositionsStillNotifiesAfterOneIsDetached)
{
    // x is attached in both roles. Replacing it as the Y position must take away just that one
    // role, otherwise moving x would no longer notify; a leftover registration would show up as a
    // count of 2.
    CCaptureSurfaceValueParam param(&surface, &x, &x);
    Watch(param, param.GetValueChangedEvent());
    param.SetYParam(&y);
    x.SetValue(1.0);
    EXPECT_EQ(changed.count, 1);
}

// Gestures: the first start and the last end are published; detaching a capturing object ends
// its part, so the value parameter is not left capturing.
TEST_F(CaptureValueParamTest, CurveValueCapturesWhileEitherObjectDoes)
{
    CCaptureCurveValueParam param(&curve, &x);
    Watch(param, param.GetValueChangedEvent());
    x.StartCapture();
    // A second object joins while the gesture is already open, so no further start is published.
    curve.StartCapture();
    EXPECT_EQ(started.count, 1);
    // The curve is still capturing, so this stop must not end the value parameter's gesture.
    x.StopCapture();
    EXPECT_TRUE(param.IsCapturing());
    EXPECT_EQ(ended.count, 0);
    curve.StopCapture();
    EXPECT_FALSE(param.IsCapturing());
    EXPECT_EQ(ended.count, 1);

    curve.StartCapture();
    param.SetCurve(nullptr);
    EXPECT_FALSE(param.IsCapturing()) << "detaching the capturing curve ends the gesture";
    EXPECT_EQ(ended.count, 2);
    // The curve's own stop comes after detaching and must not be counted as another end.
    curve.StopCapture();
    EXPECT_EQ(ended.count, 2);
}

TEST_F(CaptureValueParamTest, SurfaceValueCapturesWhileAnyObjectDoes)
{
    CCaptureSurfaceValueParam param(&surface, &x, &y);
    Watch(param, param.GetValueChangedEvent());
    surface.StartCapture();
    y.StartCapture();
    x.StartCapture();
    surface.StopCapture();
    y.StopCapture();
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(ended.count, 0);
    // Only x is still capturing at this point. Disconnecting drops its part, which was the last
    // one, and so publishes the single end.
    param.Disconnect();
    EXPECT_FALSE(param.IsCapturing());
    EXPECT_EQ(ended.count, 1);
    x.StopCapture();
    EXPECT_EQ(ended.count, 1);
}

} // namespace
