/*
 * Checks how the two viewers turn positions between 0 and 1 into positions on a curve or a
 * surface, and which events they pass on. A position is mapped to a value through the input axis,
 * put through the function, and mapped back through the output axis, with optional clipping. The
 * event tests record names in one shared list, so they fix the order as well as the number of
 * notifications. The reconnect tests then replace the object under a live viewer and check that
 * the old one has no more effect on it.
 */
#include "gui/widgets/CurveViewer.h"
#include "gui/widgets/SurfaceViewer.h"

#include "WidgetsTestSupport.h"
#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureSurface.h"
#include "math/LibraryFunction.h"

#include <gtest/gtest.h>

#include <memory>

using Velto::DataModel::Controls::CCurveViewer;
using Velto::DataModel::Controls::CSurfaceViewer;
using Velto::DataModel::Objects::CCaptureCurve;
using Velto::DataModel::Objects::CCaptureSurface;
using Velto::DataModel::Objects::IParamInfo;
using WidgetsTest::CEventLog;

namespace CurveTest
{

void SetRange(IParamInfo& info, double min, double max)
{
    info.SetMin(min);
    info.SetMax(max);
}

// The ranges decide the mapping: a position p stands for xMin + p * (xMax - xMin), and a result y
// is reported as (y - yMin) / (yMax - yMin).
std::unique_ptr<CCaptureCurve> MakeCurve(double xMin, double xMax, double yMin, double yMax)
{
    auto curve = std::make_unique<CCaptureCurve>(); // y = x
    SetRange(curve->GetCurveInfo().GetXInfo(), xMin, xMax);
    SetRange(curve->GetCurveInfo().GetYInfo(), yMin, yMax);
    return curve;
}

TEST(CurveViewer, OutputPositionOfTheIdentity)
{
    auto curve = MakeCurve(0, 1, 0, 1);
    CCurveViewer viewer(*curve);
    // Positions outside 0 to 1 are included because without clipping they have to pass through
    // unchanged.
    for (double p : {-0.5, 0.0, 0.3, 0.77, 1.0, 1.5})
        EXPECT_DOUBLE_EQ(viewer.GetOutputPosition(p, false), p) << p;
    EXPECT_DOUBLE_EQ(viewer.GetCurvePosition(0.3, true), 0.3);
    // Compares addresses, since both names must give the same configuration object and not an
    // equal one. This holds for a viewer that is not vertical.
    EXPECT_EQ(&viewer.GetInputConfig(), &viewer.GetXConfig());
    EXPECT_EQ(&viewer.GetOutputConfig(), &viewer.GetYConfig());
}

TEST(CurveViewer, ClipKeepsOutputInsideTheRange)
{
    auto curve = MakeCurve(0, 10, 2, 5);
    CCurveViewer viewer(*curve);
    // Position 1 is x = 10, so y is 10, far above the range 2 to 5. Clipped it becomes 1;
    // unclipped it is 8/3. At position 0 the value lies 2 below the range, giving -2/3.
    EXPECT_EQ(viewer.GetOutputPosition(1.0, true), 1.0);
    EXPECT_DOUBLE_EQ(viewer.GetOutputPosition(1.0, false), (10.0 - 2) / 3);
    EXPECT_EQ(viewer.GetOutputPosition(0.0, true), 0.0);
    EXPECT_DOUBLE_EQ(viewer.GetOutputPosition(0.0, false), -2.0 / 3);

    // A new function reaches the drawing through changed.
    CEventLog log;
    log.Listen(viewer.GetChangedEvent(), "changed");
    curve->SetValue(*Velto::Math::GetSquareFunction());
    EXPECT_EQ(log.Count("changed"), 1);
    // Position 0.2 is x = 2, whose square is 4, so the result is 2/3 of the way up the range.
    EXPECT_DOUBLE_EQ(viewer.GetOutputPosition(0.2, false), (4.0 - 2) / 3);
}

TEST(CurveViewer, EventsAndTheirOrder)
{
    auto curve = MakeCurve(0, 1, 0, 1);
    CCurveViewer viewer(*curve);
    CEventLog log;
    log.Listen(viewer.GetChangedEvent(), "changed");
    log.Listen(viewer.GetLayoutChangedEvent(), "layout");
    log.Listen(viewer.GetZoomChangedEvent(), "zoom");
    log.Listen(viewer.GetCaptureStartedEvent(), "started");
    log.Listen(viewer.GetCaptureEndedEvent(), "ended");

    viewer.SetVertical(true);
    viewer.SetVertical(true);
    // One pair for two calls: setting the same orientation again is silent. Layout comes before
    // changed, so a listener can refresh its geometry before it redraws.
    EXPECT_EQ(log.events, (std::vector<std::string>{"layout", "changed"}));
    EXPECT_TRUE(viewer.IsVertical());

    log.events.clear();
    viewer.GetYConfig().SetReverse(true);
    EXPECT_EQ(log.events, (std::vector<std::string>{"layout", "changed"}));

    log.events.clear();
    viewer.GetXConfig().SetZoom(3);
    // Zoom has its own event ahead of the usual pair, whereas reversing an axis raises the pair
    // alone.
    EXPECT_EQ(log.events, (std::vector<std::string>{"zoom", "layout", "changed"}));

    log.events.clear();
    curve->StartCapture();
    EXPECT_TRUE(viewer.IsCapturing());
    curve->StopCapture();
    viewer.NotifyChanged();
    // Starting and stopping a capture raise their own events; the changed entry at the end belongs
    // to NotifyChanged.
    EXPECT_EQ(log.events, (std::vector<std::string>{"started", "ended", "changed"}));

    // An axis of the curve's description changes: the configuration re-reads it.
    log.events.clear();
    curve->GetCurveInfo().GetYInfo().SetMax(2);
    EXPECT_EQ(log.events, (std::vector<std::string>{"layout", "changed"}));
}

TEST(CurveViewer, ReconnectLeavesOneListenerOnTheNewCurveOnly)
{
    auto first = MakeCurve(0, 1, 0, 1);
    auto second = MakeCurve(0, 4, 0, 8);
    auto third = MakeCurve(0, 2, 0, 2);
    CCurveViewer viewer(*first);
    // Moves the viewer once before anything is recorded, so that two abandoned curves, first and
    // third, can be tested below.
    viewer.Connect(*third);
    CEventLog log;
    log.Listen(viewer.GetChangedEvent(), "changed");
    log.Listen(viewer.GetCaptureStartedEvent(), "started");
    viewer.Connect(*second);
    EXPECT_EQ(log.Count("changed"), 3); // both axes re-described, then the connection itself
    EXPECT_EQ(&viewer.GetCurve(), second.get());
    // Position 0.5 is x = 2 on the second curve's range of 0 to 4, and y = 2 on its range of 0 to
    // 8 is 0.25.
    EXPECT_DOUBLE_EQ(viewer.GetOutputPosition(0.5, false), 2.0 / 8);

    log.events.clear();
    first->SetValue(*Velto::Math::GetSquareFunction());
    third->SetValue(*Velto::Math::GetSquareFunction());
    third->StartCapture();
    // The old curves are destroyed while the viewer lives on, which also shows that it no longer
    // depends on them.
    first.reset();
    third.reset();
    EXPECT_TRUE(log.events.empty());
    second->SetValue(*Velto::Math::GetSquareFunction());
    second->StartCapture();
    // Exactly one entry for each action: a listener connected twice would show here as a
    // duplicate.
    EXPECT_EQ(log.events, (std::vector<std::string>{"changed", "started"}));

    viewer.GetXConfig().SetPositionsCount(5);
    viewer.ResetPositionsCounts();
    EXPECT_EQ(viewer.GetXConfig().GetPositionsCount(), -1);
}

// Only the Z range varies between tests, so the position of a result is (x + y) / 2 divided by
// zMax.
std::unique_ptr<CCaptureSurface> MakeSurface(double zMax)
{
    auto surface = std::make_unique<CCaptureSurface>(); // z = (x + y) / 2
    SetRange(surface->GetSurfaceInfo().GetXInfo(), 0, 1);
    SetRange(surface->GetSurfaceInfo().GetYInfo(), 0, 1);
    SetRange(surface->GetSurfaceInfo().GetZInfo(), 0, zMax);
    return surface;
}

TEST(SurfaceViewer, PositionOfTheSurfaceValue)
{
    auto surface = MakeSurface(0.5);
    CSurfaceViewer viewer(*surface);
    // The average 0.3 on a range of 0 to 0.5 is 0.6. At the corner 1, 1 the value is twice the
    // range, so clipping decides between 1 and 2.
    EXPECT_DOUBLE_EQ(viewer.GetPosition(0.2, 0.4, true), 0.6);
    EXPECT_EQ(viewer.GetPosition(1, 1, true), 1.0);
    EXPECT_DOUBLE_EQ(viewer.GetPosition(1, 1, false), 2.0); // leaves the Z range
    viewer.GetYConfig().SetReverse(true);
    // Reversing Y turns 0.4 into 0.6, so the average becomes 0.4 and its position 0.8.
    EXPECT_DOUBLE_EQ(viewer.GetPosition(0.2, 0.4, true), 0.8);
}

TEST(SurfaceViewer, Events)
{
    auto surface = MakeSurface(1);
    CSurfaceViewer viewer(*surface);
    CEventLog log;
    log.Listen(viewer.GetChangedEvent(), "changed");
    log.Listen(viewer.GetConfigChangedEvent(), "config");
    log.Listen(viewer.GetZoomChangedEvent(), "zoom");

    viewer.GetYConfig().SetReverse(true);
    // Config stands where the curve viewer has layout: it precedes changed, and zoom precedes
    // both.
    EXPECT_EQ(log.events, (std::vector<std::string>{"config", "changed"}));
    log.events.clear();
    viewer.GetXConfig().SetZoom(2);
    EXPECT_EQ(log.events, (std::vector<std::string>{"zoom", "config", "changed"}));
    log.events.clear();
    surface->SetValue(*Velto::Math::GetAverageBinaryFunction());
    // A new function leaves the axes alone, so changed comes without config.
    EXPECT_EQ(log.events, (std::vector<std::string>{"changed"}));

    log.Listen(viewer.GetCaptureStartedEvent(), "started");
    log.events.clear();
    surface->StartCapture();
    EXPECT_TRUE(viewer.IsCapturing());
    EXPECT_EQ(log.events, (std::vector<std::string>{"started"}));
    surface->StopCapture();
}

TEST(SurfaceViewer, ReconnectMovesTheListeners)
{
    auto first = MakeSurface(1);
    auto second = MakeSurface(0.25);
    CSurfaceViewer viewer(*first);
    CEventLog log;
    log.Listen(viewer.GetChangedEvent(), "changed");
    viewer.Connect(*second);
    // Three axes account for all three events; the connection itself adds none, unlike the curve
    // viewer, where two axes and the connection make up the same number.
    EXPECT_EQ(log.Count("changed"), 3); // one per re-described axis
    EXPECT_EQ(&viewer.GetSurface(), second.get());
    log.events.clear();
    first->SetValue(*Velto::Math::GetAverageBinaryFunction());
    first->StartCapture();
    first.reset();
    EXPECT_TRUE(log.events.empty());
    // The average 0.25 fills the second surface's Z range of 0 to 0.25 exactly; the first surface
    // would have given 0.25.
    EXPECT_DOUBLE_EQ(viewer.GetPosition(0.25, 0.25, false), 1.0);

    viewer.GetZConfig().SetPositionsCount(3);
    viewer.ResetPositionsCounts();
    // -1 is the count of a continuous axis, the state to which the reset returns it.
    EXPECT_EQ(viewer.GetZConfig().GetPositionsCount(), -1);
}

} // namespace CurveTest
