// The publishing tables over the widget library's own owners: parameter controls and meters, the
// viewer configurations and curve viewers, the graph and colour-map drawers, the scratch pad, the
// parameter buttons and switches with their pushable states, and the colour surface's draw style.

#include "FakePropertySink.h"
#include "WrappersTestSupport.h"
#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureSurface.h"
#include "datamodel/wrappers/DrawerWrappers.h"
#include "datamodel/wrappers/LayoutWrappers.h"
#include "datamodel/wrappers/WidgetWrappers.h"
#include "gui/widgets/3DColorSurface.h"
#include "gui/widgets/CurveGraphics.h"
#include "gui/widgets/CurveOverTimeColorMapDrawer.h"
#include "gui/widgets/GridGraphics.h"
#include "gui/widgets/ImageParamButton.h"
#include "gui/widgets/ImageParamToggleSwitch.h"
#include "gui/widgets/ParamControl.h"
#include "gui/widgets/ParamScratchPad.h"
#include "gui/widgets/SurfaceColorMapDrawer.h"
#include "gui/widgets/XYCurvesGraphics.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <string>

namespace WidgetLibraryTablesTests
{

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using namespace Velto::DataModel::GUIWidgets;
using TessellarTest::CCounter;
using TessellarTest::CFakePropertySink;
using TessellarTest::ExpectDescription;
using Velto::Core::C2DSize;
using Velto::DataModel::Controls::CCurveViewer;
using Velto::DataModel::Controls::CParamControl;
using Velto::DataModel::Controls::CParamViewer;
using Velto::DataModel::Controls::CParamViewerConfig;

// NaN compares false with both ends of a range and unequal to zero, so neither a clamp nor a plain
// non-zero check handles it. The tests below pin down what it becomes: 2.5, the default, for the
// control, false for the boolean properties written with it, and the published default for the two
// style properties.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The last argument becomes both the default and the current value, so a freshly published
// parameter has a description that matches its state. The range matters as much: the tests derive
// normalized positions from it, for example 2.5 within 0..10 gives 0.25.
std::unique_ptr<CCaptureParam> MakeParam(std::int32_t type, double min, double max, double value)
{
    auto param = std::make_unique<CCaptureParam>();
    // A reference into the parameter, so the setters below edit its own description and not a
    // copy.
    CParamInfo& info = param->GetParamInfo();
    info.SetType(type);
    info.SetMin(min);
    info.SetMax(max);
    info.SetDefault(value);
    // Set last, once type and range are in place, so the value goes into a fully described
    // parameter.
    param->SetValue(value);
    return param;
}

// Listens to one event while it lives.
class CListener
{
public:
    // Registering in the body is what makes this valid: members are initialized before the body
    // runs, so the counter exists by the time its address is handed out, although it is declared
    // after the event.
    explicit CListener(Core::IEventProvider& event) : m_event(event) { m_event.AddListener(&m_counter); }
    // Runs before m_counter is destroyed, so the event never holds a pointer to a dead counter. In
    // the tests this happens after DisconnectAll, so the event object has to outlast the
    // disconnection.
    ~CListener() { m_event.DetachListener(&m_counter); }
    int Count() const { return m_counter.count; }

private:
    // Not owned: the event must outlive the listener. The tests ensure this by creating the
    // listener after the sink that holds the published parameter, since locals are destroyed in
    // reverse order.
    Core::IEventProvider& m_event;
    CCounter m_counter;
};

// The published value is a position in 0..1, while the parameter keeps its own range. With 0..10,
// writing 0.5 stores 5 and the stored 2.5 reads back as 0.25. Writes and gestures go through the
// control, so its enabled state and its mirror capture both apply.
TEST(WidgetLibraryTables, ControlValueIsTheControlsPositionWithItsMirrorGesture)
{
    auto param = MakeParam(kParamTypeReal, 0, 10, 2.5);
    CParamControl control(*param);
    CFakePropertySink sink;
    ASSERT_TRUE(PublishParamControlValue(sink, "pad", "x_", control));
    // The prefix is placed between the id and the property name as given, so the underscore has to
    // be part of the prefix.
    EXPECT_EQ(sink.Names(), (std::set<std::string>{"pad.x_value"}));
    CFakePropertySink::Param& value = *sink.Writable("pad.x_value");
    ExpectDescription(value.GetInfo(), {"pad.x_value", kParamTypeReal, 0, 1, 0.25, "pad.x_value"});

    // Attached after publishing, so the count covers just the writes that follow. It is checked
    // right after the first one, before the clamped and NaN writes could add to it.
    CListener changed(value.GetValueChangedEvent());
    value.SetValue(0.5);
    EXPECT_EQ(param->GetValue(), 5.0) << "the control writes the value of the position";
    EXPECT_EQ(value.GetValue(), 0.5);
    EXPECT_EQ(changed.Count(), 1) << "the control's position event, relayed once";
    // Beyond the published range: 7 is held at position 1, which is the parameter's maximum of 10.
    value.SetValue(7.0);
    EXPECT_EQ(param->GetValue(), 10.0) << "the control keeps the position within 0..1";
    value.SetValue(kNaN);
    EXPECT_EQ(param->GetValue(), 2.5) << "NaN stands for the default";

    CListener started(value.GetCaptureStartedEvent());
    CListener ended(value.GetCaptureEndedEvent());
    value.StartCapture();
    EXPECT_TRUE(value.IsCapturing());
    EXPECT_TRUE(control.GetCapture().IsCapturing()) << "the control's mirror capture";
    EXPECT_FALSE(param->IsCapturing()) << "the parameter's own gesture stays with the control";
    value.StopCapture();
    EXPECT_FALSE(value.IsCapturing());
    EXPECT_EQ(started.Count(), 1);
    EXPECT_EQ(ended.Count(), 1);

    // Another party's gesture on the parameter shows on the published value.
    param->StartCapture();
    // The flag therefore has two sources, the control's mirror capture and the parameter's own
    // gesture. This second gesture brings the started count to 2.
    EXPECT_TRUE(value.IsCapturing());
    param->StopCapture();
    EXPECT_FALSE(value.IsCapturing());
    EXPECT_EQ(started.Count(), 2);

    // The parameter still holds 2.5 from the NaN write. Had the write of 1.0 been let through, it
    // would now read 10.
    control.SetEnabled(false);
    value.SetValue(1.0);
    EXPECT_EQ(param->GetValue(), 2.5) << "a disabled control writes nothing";
    sink.DisconnectAll();
    EXPECT_EQ(value.GetValue(), 0.25) << "disconnected: the description's default";
}

// The meter publishes a normalized reading of its parameter: for -10..10, the value 0 gives 10/20
// = 0.5 and 5 gives 15/20 = 0.75. There is no writable side, so changes and gestures are driven
// from the parameter itself.
TEST(WidgetLibraryTables, MeterValueFollowsTheParameterAndItsGestures)
{
    auto param = MakeParam(kParamTypeReal, -10, 10, 0);
    CParamViewer meter(*param);
    CFakePropertySink sink;
    ASSERT_TRUE(PublishParamViewerValue(sink, "meter", meter));
    // The sink returns null from Writable for a property published read-only, while Get still
    // finds it.
    EXPECT_EQ(sink.Writable("meter.value"), nullptr) << "read-only";
    CFakePropertySink::ConstParam& value = *sink.Get("meter.value");
    ExpectDescription(value.GetInfo(), {"meter.value", kParamTypeReal, 0, 1, 0.5, "meter.value"});

    CListener changed(value.GetValueChangedEvent());
    param->SetValue(5);
    EXPECT_EQ(value.GetValue(), 0.75);
    EXPECT_EQ(changed.Count(), 1);
    param->StartCapture();
    EXPECT_TRUE(value.IsCapturing());
    param->StopCapture();
    EXPECT_FALSE(value.IsCapturing());
    sink.DisconnectAll();
}

TEST(WidgetLibraryTables, ViewerConfigurationCountsAfterItsPositionsZoom)
{
    CParamInfo info;
    info.SetType(kParamTypeReal);
    info.SetMin(0);
    info.SetMax(1);
    CParamViewerConfig config(info);
    // Count, positions zoom and zoom are all set before publishing, because the published defaults
    // are taken from the configuration at that moment.
    config.SetPositionsCount(11);
    config.SetPositionsZoomEnabled(true);
    config.SetZoom(3);
    // Taken from the configuration instead of being written as a number, so the test relies just
    // on the zoomed count being above 11. It is the expected default of positions_count, whereas
    // writes to that property set the unzoomed count.
    const double zoomed = config.GetZoomedPositionsCount();
    ASSERT_GT(zoomed, 11.0) << "the positions zoom multiplies the count";

    CFakePropertySink sink;
    // The final argument, 8, becomes the published maximum of the zoom. The return value is the
    // number of properties published.
    EXPECT_EQ(PublishViewerConfigProperties(sink, "graph", "y_", config, 8), 3);
    EXPECT_EQ(sink.Names(),
              (std::set<std::string>{"graph.y_positions_count", "graph.y_zoom", "graph.y_offset"}));
    // The first field is also the lookup key in the loop below, so here it must be the full
    // property id. Elsewhere in the tests it can be a short label such as "style".
    const TessellarTest::SDescriptionCase descriptions[] = {
        {"graph.y_positions_count", kParamTypeInteger, 0, INT_MAX, zoomed, "graph.y_positions_count"},
        {"graph.y_zoom", kParamTypeReal, 1, 8, 3, "graph.y_zoom"},
        {"graph.y_offset", kParamTypeReal, 0, 1, 0, "graph.y_offset"},
    };
    for (const auto& d : descriptions)
        ExpectDescription(sink.Get(d.what)->GetInfo(), d);

    CFakePropertySink::Param& zoom = *sink.Writable("graph.y_zoom");
    CListener zoomChanged(zoom.GetValueChangedEvent());
    // Written twice on purpose: the first write moves the zoom from 3 to 4, the second leaves it
    // unchanged and must not raise the event again.
    zoom.SetValue(4);
    zoom.SetValue(4);
    EXPECT_EQ(config.GetZoom(), 4.0);
    EXPECT_EQ(zoomChanged.Count(), 1) << "the configuration's zoom event fires on a change only";
    zoom.SetValue(0.5);
    EXPECT_EQ(zoom.GetValue(), 1.0) << "the configuration raises a zoom below 1";

    sink.Writable("graph.y_offset")->SetValue(0.25);
    EXPECT_EQ(config.GetOffset(), 0.25);
    CFakePropertySink::Param& count = *sink.Writable("graph.y_positions_count");
    // Conversion drops the fraction toward zero, so 5.9 becomes 5 and -1.5 becomes -1, not -2. The
    // described minimum of 0 is not enforced on the write.
    count.SetValue(5.9);
    EXPECT_EQ(config.GetPositionsCount(), 5);
    count.SetValue(-1.5);
    EXPECT_EQ(config.GetPositionsCount(), -1) << "continuous";
    // Converting a double outside the int range is undefined in C++, so the limit has to be
    // applied before the cast.
    count.SetValue(1e300);
    EXPECT_EQ(config.GetPositionsCount(), INT_MAX) << "clamped to the int range, never undefined";
    sink.DisconnectAll();
}

TEST(WidgetLibraryTables, CurveViewerOrientationBehindACurvesPrefix)
{
    CCaptureCurve curve;
    CCurveViewer viewer(curve);
    CFakePropertySink sink;
    // The prefix brings its own dot, which adds a level to the id: xy, then y_curve, then
    // orientation.
    ASSERT_TRUE(PublishCurveViewerOrientation(sink, "xy", "y_curve.", viewer));
    CFakePropertySink::Param& orientation = *sink.Writable("xy.y_curve.orientation");
    ExpectDescription(orientation.GetInfo(),
                      {"orientation", kParamTypeBoolean, 0, 1, 0, "xy.y_curve.orientation"});
    CListener changed(orientation.GetValueChangedEvent());
    // A boolean property reads a non-zero number as true, so 0.5 is already on. Negative zero
    // equals zero and therefore means off.
    orientation.SetValue(0.5);
    EXPECT_TRUE(viewer.IsVertical());
    orientation.SetValue(-0.0);
    EXPECT_FALSE(viewer.IsVertical());
    EXPECT_EQ(changed.Count(), 2) << "no owner event: every write is announced";
    sink.DisconnectAll();
}

// The graph and colour-map widgets of the library over empty data, one of each.
struct SDrawerRig
{
    // Declaration order matters from here on: the widgets below bind to curve, surface and info in
    // their initializers, so those three must be constructed first and destroyed last.
    CCaptureCurve curve;
    CCaptureSurface surface;
    CParamInfo info;
    CGUICurveViewer curveGraph{curve};
    CXYCurvesViewer xyGraph{curve, curve};
    CGUIGrid grid{info, info};
    CGUICurveOverTimeColorMap overTime{nullptr, curve};
    CGUISurfaceColorMap surfaceMap{surface};
};

// One drawer and what it publishes under the id "d".
struct SDrawerCase
{
    // Doubles as the suffix of the generated test name, so it must be unique within the suite and
    // use just letters, digits or underscores, as GoogleTest requires.
    const char* what;
    std::function<int(CFakePropertySink&, SDrawerRig&)> publish;
    // The full expected set. Its size is also compared with the count the publisher returns, so a
    // new property has to be added here as well.
    std::set<std::string> names;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SDrawerCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const SDrawerCase& c, std::ostream* os)
{
    *os << c.what;
}

class DrawerTablesTest : public testing::TestWithParam<SDrawerCase>
{
};

// Runs once per drawer. The shared part is the pair of extra-pixel properties, which each drawer
// in the list publishes. Their default is 0 here because the rig gives its widgets neither a size
// nor a zoom.
TEST_P(DrawerTablesTest, PublishesItsRowsAndExtraPixelsAreReadOnly)
{
    const SDrawerCase& c = GetParam();
    SDrawerRig rig;
    CFakePropertySink sink;
    EXPECT_EQ(c.publish(sink, rig), static_cast<int>(c.names.size()));
    EXPECT_EQ(sink.Names(), c.names);
    for (const char* axis : {"d.x_extra_pixels", "d.y_extra_pixels"})
    {
        // A fatal assertion, because the pointer is dereferenced two lines further down.
        ASSERT_NE(sink.Get(axis), nullptr) << axis;
        EXPECT_EQ(sink.Writable(axis), nullptr) << axis;
        ExpectDescription(sink.Get(axis)->GetInfo(), {axis, kParamTypeInteger, 0, INT_MAX, 0, axis});
    }
    sink.DisconnectAll();
}

INSTANTIATE_TEST_SUITE_P(
    Drawers, DrawerTablesTest,
    testing::Values(
        SDrawerCase{"CurveGraph",
                    [](CFakePropertySink& s, SDrawerRig& r)
                    { return PublishCurveGraphProperties(s, "d", r.curveGraph.GetCurveGraphics()); },
                    {"d.anti_alias", "d.x_extra_pixels", "d.y_extra_pixels"}},
        SDrawerCase{
            "XYCurvesGraph",
            [](CFakePropertySink& s, SDrawerRig& r)
            { return PublishXYCurvesGraphProperties(s, "d", r.xyGraph.GetCurvesGraphics()); },
            {"d.anti_alias", "d.x_extra_pixels", "d.y_extra_pixels", "d.positions_count", "d.graph_style"}},
        SDrawerCase{"Grid",
                    [](CFakePropertySink& s, SDrawerRig& r)
                    { return PublishExtraPixels(s, "d", r.grid.GetGridGraphics()); },
                    {"d.x_extra_pixels", "d.y_extra_pixels"}},
        SDrawerCase{"CurveOverTimeColorMap",
                    [](CFakePropertySink& s, SDrawerRig& r)
                    { return PublishCurveOverTimeColorMapProperties(s, "d", r.overTime.GetDrawer()); },
                    {"d.paused", "d.x_extra_pixels", "d.y_extra_pixels"}},
        SDrawerCase{"SurfaceColorMap",
                    [](CFakePropertySink& s, SDrawerRig& r)
                    { return PublishExtraPixels(s, "d", r.surfaceMap.GetDrawer()); },
                    {"d.x_extra_pixels", "d.y_extra_pixels"}}),
    [](const testing::TestParamInfo<SDrawerCase>& info) { return std::string(info.param.what); });

// Extra pixels are the part of the zoomed drawing that exceeds the widget: width times (zoom - 1).
// Width 100 at zoom 3 gives 200, width 50 at zoom 3 gives 100, and width 50 at zoom 2 gives 50.
TEST(WidgetLibraryTables, ExtraPixelsFollowTheDrawersResizeAndZoom)
{
    CCaptureCurve curve;
    CGUICurveViewer graph(curve);
    CCurveGraphics& drawer = graph.GetCurveGraphics();
    // Size and zoom come before publishing so that the description captures 200 as its default,
    // the value that returns after disconnecting.
    drawer.SetSize(C2DSize(100, 40));
    graph.GetCurveViewer().GetXConfig().SetZoom(3);
    CFakePropertySink sink;
    ASSERT_EQ(PublishCurveGraphProperties(sink, "graph", drawer), 3);
    CFakePropertySink::ConstParam& x = *sink.Get("graph.x_extra_pixels");
    EXPECT_EQ(x.GetInfo().GetDefault(), 200.0) << "the current value";
    CListener changed(x.GetValueChangedEvent());
    drawer.SetSize(C2DSize(50, 40));
    EXPECT_EQ(x.GetValue(), 100.0);
    // A lower bound, not an exact count: the test does not fix how many notifications one resize
    // may cause.
    EXPECT_GE(changed.Count(), 1) << "the resize is announced";
    // A baseline, so that the zoom has to add a notification of its own.
    const int afterResize = changed.Count();
    graph.GetCurveViewer().GetXConfig().SetZoom(2);
    EXPECT_EQ(x.GetValue(), 50.0);
    EXPECT_GT(changed.Count(), afterResize) << "and so is the zoom";

    CFakePropertySink::Param& antiAlias = *sink.Writable("graph.anti_alias");
    antiAlias.SetValue(0.5);
    EXPECT_TRUE(drawer.IsAntiAlias());
    // The property is on from the write before, so false shows that NaN was actively turned into
    // off and not just ignored.
    antiAlias.SetValue(kNaN);
    EXPECT_FALSE(drawer.IsAntiAlias());
    sink.DisconnectAll();
    // The live value was 50 by now, so 200 can come just from the description captured at
    // publishing.
    EXPECT_EQ(x.GetValue(), 200.0) << "disconnected: the description's default";
}

TEST(WidgetLibraryTables, XYGraphStyleStaysWithinItsTwoStylesAndCountsPassTruncated)
{
    CCaptureCurve curve;
    CXYCurvesViewer graph(curve, curve);
    CXYCurvesGraphics& drawer = graph.GetCurvesGraphics();
    // Non-zero starting values, so the defaults checked below must have been read from the drawer.
    drawer.SetGraphStyle(1);
    drawer.SetPositionsCount(64);
    CFakePropertySink sink;
    ASSERT_EQ(PublishXYCurvesGraphProperties(sink, "xy", drawer), 5);
    ExpectDescription(sink.Get("xy.graph_style")->GetInfo(),
                      {"style", kParamTypeInteger, 0, 1, 1, "xy.graph_style"});
    ExpectDescription(sink.Get("xy.positions_count")->GetInfo(),
                      {"count", kParamTypeInteger, 0, INT_MAX, 64, "xy.positions_count"});

    // Fractions are dropped first, so 0.9 gives 0; what remains is held within 0..1, so 5 gives 1
    // and -2 gives 0. NaN ends at 1, the default captured when the style was published.
    const struct
    {
        double written;
        int style;
    } styles[] = {{0.9, 0}, {1.0, 1}, {5, 1}, {-2, 0}, {1e300, 1}, {-1e300, 0}, {kNaN, 1}};
    CFakePropertySink::Param& style = *sink.Writable("xy.graph_style");
    for (const auto& c : styles)
    {
        // Starts from the opposite style, so a write that is silently dropped fails the check
        // instead of passing by chance.
        drawer.SetGraphStyle(c.style == 0 ? 1 : 0);
        style.SetValue(c.written);
        EXPECT_EQ(drawer.GetGraphStyle(), c.style) << c.written;
        EXPECT_EQ(style.GetValue(), c.style) << c.written;
    }

    CFakePropertySink::Param& count = *sink.Writable("xy.positions_count");
    count.SetValue(2.9);
    EXPECT_EQ(drawer.GetPositionsCount(), 2);
    count.SetValue(-1e300);
    EXPECT_EQ(drawer.GetPositionsCount(), INT_MIN) << "the int range, never an undefined conversion";
    sink.DisconnectAll();
}

TEST(WidgetLibraryTables, PausedColourMapAndScratchPadRanges)
{
    CCaptureCurve curve;
    CGUICurveOverTimeColorMap map(nullptr, curve);
    auto x = MakeParam(kParamTypeReal, 0, 1, 0);
    auto y = MakeParam(kParamTypeReal, 0, 1, 0);
    auto z = MakeParam(kParamTypeReal, 0, 1, 0);
    CParamScratchPad pad(*x, *y, *z);
    // Three different ranges, set before publishing, so a mix-up of axes would show in the
    // defaults.
    pad.SetXPixelRange(200);
    pad.SetYPixelRange(100);
    pad.SetZPixelRange(50);
    CFakePropertySink sink;
    ASSERT_EQ(PublishCurveOverTimeColorMapProperties(sink, "map", map.GetDrawer()), 3);
    ASSERT_EQ(PublishScratchPadPixelRanges(sink, "pad", pad), 3);

    CFakePropertySink::Param& paused = *sink.Writable("map.paused");
    ExpectDescription(paused.GetInfo(), {"paused", kParamTypeBoolean, 0, 1, 0, "map.paused"});
    paused.SetValue(0.3);
    EXPECT_TRUE(map.GetDrawer().IsPaused());
    paused.SetValue(0.0);
    EXPECT_FALSE(map.GetDrawer().IsPaused());

    const TessellarTest::SDescriptionCase ranges[] = {
        {"pad.x_pixel_range", kParamTypeInteger, 0, INT_MAX, 200, "pad.x_pixel_range"},
        {"pad.y_pixel_range", kParamTypeInteger, 0, INT_MAX, 100, "pad.y_pixel_range"},
        {"pad.z_pixel_range", kParamTypeInteger, 0, INT_MAX, 50, "pad.z_pixel_range"},
    };
    for (const auto& r : ranges)
        ExpectDescription(sink.Get(r.what)->GetInfo(), r);
    // The fraction is dropped, so 320.7 is stored as 320.
    sink.Writable("pad.y_pixel_range")->SetValue(320.7);
    EXPECT_EQ(pad.GetYPixelRange(), 320);
    EXPECT_EQ(pad.GetXPixelRange(), 200) << "one axis only";
    sink.DisconnectAll();
}

// A parameter button or switch: its pushable state, and ".loop" where it has one (the buttons).
struct SButtonCase
{
    const char* what;
    std::function<std::unique_ptr<GUI::CLightWidget>(ICaptureParam&)> make;
    // Takes the base type because the cases share one test body. The widget passed in must come
    // from the same case's make, since the cast inside is unchecked.
    std::function<CPushableWidgetState&(GUI::CLightWidget&)> state;
    std::function<bool(CFakePropertySink&, GUI::CLightWidget&)> publishLoop; // null: no loop
    // Filled in together with publishLoop and called just when that one is set.
    std::function<bool(GUI::CLightWidget&)> isLoop;
};

// Builds the case for one widget type. Button needs a constructor taking an ICaptureParam and a
// GetPushableState method; loop support is detected and not declared by the caller.
template <class Button> SButtonCase ButtonCase(const char* what)
{
    SButtonCase c;
    c.what = what;
    c.make = [](ICaptureParam& param) { return std::make_unique<Button>(param); };
    c.state = [](GUI::CLightWidget& w) -> CPushableWidgetState&
    { return static_cast<Button&>(w).GetPushableState(); };
    // Decided at compile time. For a type without SetLoop the branch is discarded, so its calls to
    // PublishButtonLoop and IsLoop are not instantiated, and both functions stay empty, which the
    // test reads as "no loop".
    if constexpr (requires(Button & b) { b.SetLoop(true); })
    {
        c.publishLoop = [](CFakePropertySink& s, GUI::CLightWidget& w)
        { return PublishButtonLoop(s, "b", static_cast<Button&>(w)); };
        c.isLoop = [](GUI::CLightWidget& w) { return static_cast<Button&>(w).IsLoop(); };
    }
    return c;
}

void PrintTo(const SButtonCase& c, std::ostream* os)
{
    *os << c.what;
}

class ButtonTablesTest : public testing::TestWithParam<SButtonCase>
{
};

TEST_P(ButtonTablesTest, PushedNotifiesOncePerChangeAndLoopOnEveryWrite)
{
    const SButtonCase& c = GetParam();
    // Declared before the button, which is built on it, so the parameter is destroyed after the
    // button.
    auto param = MakeParam(kParamTypeBoolean, 0, 1, 0);
    std::unique_ptr<GUI::CLightWidget> button = c.make(*param);
    CPushableWidgetState& state = c.state(*button);
    CFakePropertySink sink;
    ASSERT_TRUE(PublishPushedState(sink, "b", state));
    CFakePropertySink::Param& pushed = *sink.Writable("b.pushed");
    ExpectDescription(pushed.GetInfo(), {"pushed", kParamTypeBoolean, 0, 1, 0, "Pushed"});
    CListener pushedChanged(pushed.GetValueChangedEvent());
    pushed.SetValue(1);
    EXPECT_TRUE(state.IsPushed());
    pushed.SetValue(1);
    EXPECT_EQ(pushedChanged.Count(), 1) << "the state's own event: a repeat changes nothing";
    // The state is pushed at this point, so turning NaN into false is a real change and raises the
    // second notification.
    pushed.SetValue(kNaN);
    EXPECT_FALSE(state.IsPushed());
    EXPECT_EQ(pushedChanged.Count(), 2);

    if (c.publishLoop)
    {
        ASSERT_TRUE(c.publishLoop(sink, *button));
        CFakePropertySink::Param& loop = *sink.Writable("b.loop");
        // Read from the button because the initial loop setting may differ between types; the
        // published default has to match whichever it is.
        const double current = c.isLoop(*button) ? 1.0 : 0.0;
        ExpectDescription(loop.GetInfo(), {"loop", kParamTypeBoolean, 0, 1, current, "Loop"});
        CListener loopChanged(loop.GetValueChangedEvent());
        // The three writes are 0, 1 and 1. The last repeats the stored value and still counts,
        // unlike the repeated push above, so the total is 3 whatever the initial setting was.
        loop.SetValue(0);
        EXPECT_FALSE(c.isLoop(*button));
        loop.SetValue(1);
        EXPECT_TRUE(c.isLoop(*button));
        EXPECT_EQ(loop.GetValue(), 1.0);
        loop.SetValue(1);
        EXPECT_EQ(loopChanged.Count(), 3) << "no owner event: every write is announced";
    }
    sink.DisconnectAll();
}

// A further button or switch is covered by adding one ButtonCase line here. The label becomes the
// test name, so it has to be unique.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonTablesTest,
    testing::Values(ButtonCase<CGUIImageParamButton>("ImageParamButton"),
                    ButtonCase<CGUIInvisibleParamButton>("InvisibleParamButton"),
                    ButtonCase<CGUIImageParamToggleSwitch>("ImageParamToggleSwitch"),
                    ButtonCase<CGUIInvisibleParamToggleSwitch>("InvisibleParamToggleSwitch")),
    [](const testing::TestParamInfo<SButtonCase>& info) { return std::string(info.param.what); });

TEST(WidgetLibraryTables, SurfaceDrawStyleIsClampedIntoItsEnumeration)
{
    CCaptureSurface data;
    GUI::OpenGL::C3DColorSurface surface(data);
    surface.SetDrawStyle(GUI::OpenGL::k3DDrawSolid);
    CFakePropertySink sink;
    ASSERT_TRUE(Publish3DSurfaceDrawStyle(sink, "surface", surface));
    // Both publishers share the id "surface", so their properties sit side by side in one sink;
    // visible, used at the end, comes from this call.
    ASSERT_EQ(Publish3DObjectProperties(sink, "surface", surface), 2);
    CFakePropertySink::Param& style = *sink.Writable("surface.draw_style");
    ExpectDescription(style.GetInfo(), {"draw_style", kParamTypeInteger, 1, 2, 2, "surface.draw_style"});
    EXPECT_EQ(style.GetValue(), 2.0);

    // The enumeration starts at 1, with wireframe as 1 and solid as 2. So 1.9 is cut to 1, while
    // 0.0 and -1.5 are raised to 1 and 7.0 is lowered to 2. NaN gives solid, the default captured
    // when the style was published.
    const struct
    {
        double written;
        GUI::OpenGL::E3DDrawStyle stored;
    } cases[] = {{1.9, GUI::OpenGL::k3DDrawWireframe}, {2.0, GUI::OpenGL::k3DDrawSolid},
                 {0.0, GUI::OpenGL::k3DDrawWireframe}, {-1.5, GUI::OpenGL::k3DDrawWireframe},
                 {7.0, GUI::OpenGL::k3DDrawSolid},     {-1e300, GUI::OpenGL::k3DDrawWireframe},
                 {1e300, GUI::OpenGL::k3DDrawSolid},   {kNaN, GUI::OpenGL::k3DDrawSolid}};
    for (const auto& c : cases)
    {
        // Sets the other style first, so each row proves that the write took effect.
        surface.SetDrawStyle(c.stored == GUI::OpenGL::k3DDrawSolid ? GUI::OpenGL::k3DDrawWireframe
                                                                   : GUI::OpenGL::k3DDrawSolid);
        style.SetValue(c.written);
        EXPECT_EQ(surface.GetDrawStyle(), c.stored) << c.written;
    }
    sink.Writable("surface.visible")->SetValue(0.0);
    EXPECT_FALSE(surface.IsVisible());
    sink.DisconnectAll();
}

} // namespace WidgetLibraryTablesTests
