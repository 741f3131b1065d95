// The tables whose owners the skin elements and the widget library bring: stand-in owners shaped
// like theirs plug into the publishing templates; names, descriptions, relayed events and gestures.

#include "FakePropertySink.h"
#include "WrappersTestSupport.h"
#include "datamodel/Capture.h"
#include "datamodel/wrappers/LayoutWrappers.h"
#include "datamodel/wrappers/WidgetWrappers.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using TessellarTest::CCounter;
using TessellarTest::CFake3DObject;
using TessellarTest::CFakePropertySink;

namespace OwnerTablesTests
{

// Opacity has a setter but no event, and the loaded state has an event but no setter; the second
// is what makes "window.loaded" read-only in the test. The fields are public so that a test can
// change the state without going through an accessor.
class CFakeSkinWidget
{
public:
    double GetSkinOpacity() const { return opacity; }
    void SetSkinOpacity(double value) { opacity = value; }
    bool IsLoaded() const { return loaded; }
    Core::IEventProvider& GetLoadedEvent() { return loadedChanged; }
    double opacity = 0.8;
    bool loaded = false;
    Core::CEventProvider loadedChanged;
};

// Zoom and offset notify only on a real change, and the positions count has no event at all. Tests
// use this to tell an event relayed from the owner from one raised by the wrapper.
class CFakeConfig
{
public:
    void SetZoom(double value)
    {
        // The limit is applied before the comparison, so writing 0.5 while the zoom is already 1
        // changes nothing and fires nothing.
        value = value < 1 ? 1 : value;
        if (value != zoom)
        {
            zoom = value;
            zoomChanged.Notify();
        }
    }
    double GetZoom() const { return zoom; }
    void SetOffset(double value)
    {
        if (value != offset)
        {
            offset = value;
            offsetChanged.Notify();
        }
    }
    double GetOffset() const { return offset; }
    void SetPositionsCount(int value) { count = value; }
    int GetPositionsCount() const { return count; }
    // The factor is fixed and does not follow zoom. It makes this count differ from the plain one,
    // 100 against 50, so the test can see which getter supplied the default.
    int GetZoomedPositionsCount() const { return count * 2; }
    Core::IEventProvider& GetZoomChangedEvent() { return zoomChanged; }
    Core::IEventProvider& GetOffsetChangedEvent() { return offsetChanged; }
    double zoom = 2, offset = 0;
    int count = 50;
    Core::CEventProvider zoomChanged, offsetChanged;
};

// A control with a position, gesture members and a capture object, as the parameter controls have.
class CFakeControl
{
public:
    double GetPosition() const { return position; }
    void SetPosition(double value)
    {
        // Keeps the position within 0..1 and then notifies even when the value stays the same,
        // unlike the configuration above.
        position = value < 0 ? 0 : (value > 1 ? 1 : value);
        changed.Notify();
    }
    // The gesture members drive the same capture object that GetCapture returns, so a gesture
    // started through the wrapper comes back to it as an event of that object.
    void StartMirrorCapture() { capture.StartCapture(); }
    void StopMirrorCapture() { capture.StopCapture(); }
    Core::IEventProvider& GetPositionChangedEvent() { return changed; }
    Core::ICapture& GetCapture() { return capture; }
    double position = 0.5;
    Core::CEventProvider changed;
    Core::CCapture capture;
};

TEST(OwnerTables, SkinWidgetPublishesWindowOpacityAndLoaded)
{
    CFakeSkinWidget widget;
    CFakePropertySink sink;
    EXPECT_EQ(PublishSkinWidgetProperties(sink, widget), 2);
    // Comparing the whole set of names also catches a property published in addition to the
    // expected two.
    EXPECT_EQ(sink.Names(), (std::set<std::string>{"window.opacity", "window.loaded"}));
    EXPECT_STREQ(sink.Get("window.opacity")->GetInfo().GetName(), "Window Opacity");
    // The default equals the opacity the widget has when it is published.
    EXPECT_EQ(sink.Get("window.opacity")->GetInfo().GetDefault(), 0.8);
    EXPECT_STREQ(sink.Get("window.loaded")->GetInfo().GetName(), "Window Loaded");
    EXPECT_EQ(sink.Writable("window.loaded"), nullptr);
    sink.Writable("window.opacity")->SetValue(0.5);
    EXPECT_EQ(widget.opacity, 0.5);

    CCounter loaded;
    sink.Get("window.loaded")->GetValueChangedEvent().AddListener(&loaded);
    // The field is set directly and does not notify by itself, so the event is raised by hand on
    // the next line, as a loading owner would do.
    widget.loaded = true;
    widget.loadedChanged.Notify();
    EXPECT_EQ(loaded.count, 1);
    EXPECT_EQ(sink.Get("window.loaded")->GetValue(), 1.0);
    sink.Get("window.loaded")->GetValueChangedEvent().DetachListener(&loaded);
    sink.DisconnectAll();
}

TEST(OwnerTables, ViewerConfigurationBehindItsAxisPrefix)
{
    CFakeConfig config;
    CFakePropertySink sink;
    // The axis prefix goes behind the dot, giving "graph.x_zoom", and 16 becomes the upper limit
    // of the zoom. The result is the number of properties published.
    EXPECT_EQ(PublishViewerConfigProperties(sink, "graph", "x_", config, 16), 3);
    EXPECT_EQ(sink.Names(), (std::set<std::string>{"graph.x_positions_count", "graph.x_zoom", "graph.x_offset"}));
    const IConstParamInfo& count = sink.Get("graph.x_positions_count")->GetInfo();
    // The count has no practical upper limit, so its range ends at the largest int.
    EXPECT_EQ(count.GetMax(), static_cast<double>(INT_MAX));
    EXPECT_EQ(count.GetDefault(), 100.0) << "the count after the positions zoom";
    // No display name is supplied here; the full key serves as the name.
    EXPECT_STREQ(count.GetName(), "graph.x_positions_count");
    EXPECT_EQ(sink.Get("graph.x_zoom")->GetInfo().GetMax(), 16.0);
    EXPECT_EQ(sink.Get("graph.x_zoom")->GetInfo().GetDefault(), 2.0);

    CCounter zoom;
    sink.Get("graph.x_zoom")->GetValueChangedEvent().AddListener(&zoom);
    // The zoom starts at 2: the first write changes it to 4, the second finds 4 already stored and
    // stays silent. A wrapper raising its own event as well would push the count above 1.
    sink.Writable("graph.x_zoom")->SetValue(4);
    sink.Writable("graph.x_zoom")->SetValue(4);
    EXPECT_EQ(zoom.count, 1) << "the configuration's own event, fired on a change only";
    sink.Get("graph.x_zoom")->GetValueChangedEvent().DetachListener(&zoom);
    sink.DisconnectAll();
}

TEST(OwnerTables, ControlValueIsRealAndCarriesTheControlsGestures)
{
    CFakeControl control;
    CFakePropertySink sink;
    // The third argument is a part placed between the dot and "value"; empty, it gives plain
    // "knob.value". The assertion is fatal because the next line dereferences the published
    // parameter.
    ASSERT_TRUE(PublishParamControlValue(sink, "knob", "", control));
    CFakePropertySink::Param& value = *sink.Writable("knob.value");
    EXPECT_EQ(value.GetInfo().GetType(), kParamTypeReal);
    EXPECT_EQ(value.GetInfo().GetDefault(), 0.5);

    CCounter started, changed;
    value.GetCaptureStartedEvent().AddListener(&started);
    value.GetValueChangedEvent().AddListener(&changed);
    // The call goes from the wrapper to the control's gesture member, then to its capture object,
    // whose event returns to the wrapper's listeners. Exactly one start may arrive at the end of
    // that path.
    value.StartCapture();
    EXPECT_TRUE(control.capture.IsCapturing()) << "the gesture reaches the control";
    EXPECT_EQ(started.count, 1);
    value.SetValue(0.3);
    EXPECT_EQ(control.position, 0.3) << "a continuous value, not snapped to 0 or 1";
    // The fake notifies once per write, so a count of 1 shows that the wrapper relays this event
    // without adding one of its own.
    EXPECT_EQ(changed.count, 1);
    value.StopCapture();
    EXPECT_FALSE(value.IsCapturing());
    // The counters are declared after the sink and die before the wrappers it refers to, so they
    // are detached here.
    value.GetCaptureStartedEvent().DetachListener(&started);
    value.GetValueChangedEvent().DetachListener(&changed);
    sink.DisconnectAll();
}

// A meter and a curve viewer as the widget library shapes them.
class CFakeMeter
{
public:
    // There is no setter for the position, so the published value has nothing to write to.
    double GetPosition() const { return position; }
    Core::IEventProvider& GetPositionChangedEvent() { return changed; }
    Core::ICapture& GetCapture() { return capture; }
    bool IsVertical() const { return vertical; }
    void SetVertical(bool value) { vertical = value; }
    double position = 0.75;
    bool vertical = false;
    Core::CEventProvider changed;
    Core::CCapture capture;
};

TEST(OwnerTables, MeterValueIsReadOnlyAndFollowsTheMetersGestures)
{
    CFakeMeter meter;
    CFakePropertySink sink;
    ASSERT_TRUE(PublishParamViewerValue(sink, "meter", meter));
    // The same fake also plays the curve viewer, since it has the vertical flag. The part
    // "x_curve." brings its own dot and yields "xy.x_curve.orientation".
    ASSERT_TRUE(PublishCurveViewerOrientation(sink, "xy", "x_curve.", meter));
    EXPECT_EQ(sink.Writable("meter.value"), nullptr);
    EXPECT_EQ(sink.Get("meter.value")->GetInfo().GetType(), kParamTypeReal);
    EXPECT_EQ(sink.Get("meter.value")->GetInfo().GetDefault(), 0.75);
    // The gesture starts on the meter itself, not through the wrapper, which must still report it.
    meter.capture.StartCapture();
    EXPECT_TRUE(sink.Get("meter.value")->IsCapturing());
    meter.capture.StopCapture();
    EXPECT_FALSE(sink.Get("meter.value")->IsCapturing());

    // The conversion allocates the text and hands it over through the reference, so the caller has
    // to free it with delete[].
    char* text = nullptr;
    sink.Get("xy.x_curve.orientation")->GetInfo().GetValueToText().ValueToText(1.0, text);
    EXPECT_STREQ(text, "vertical");
    delete[] text;
    sink.Writable("xy.x_curve.orientation")->SetValue(1.0);
    EXPECT_TRUE(meter.vertical);
    sink.DisconnectAll();
}

// The values start at 1, so 0 is not a style and the published range must start at 1 too.
enum E3DDrawStyle
{
    kWireframe = 1,
    kSolid = 2
};

class CFakeSurface
{
public:
    E3DDrawStyle GetDrawStyle() const { return style; }
    // The cast accepts any int, so keeping the style valid is up to the wrapper in front of it.
    void SetDrawStyle(int value) { style = static_cast<E3DDrawStyle>(value); }
    E3DDrawStyle style = kSolid;
};

TEST(OwnerTables, ThreeDObjectsCurvesAndSurfaces)
{
    CFake3DObject object;
    CFakeSurface surface;
    CFakePropertySink sink;
    EXPECT_EQ(Publish3DObjectProperties(sink, "obj", object), 2);
    EXPECT_TRUE(Publish3DCurvesPositionsCount(sink, "obj", object));
    EXPECT_TRUE(Publish3DSurfaceDrawStyle(sink, "surf", surface));
    EXPECT_EQ(sink.Get("surf.draw_style")->GetValue(), 2.0);
    EXPECT_EQ(sink.Get("surf.draw_style")->GetInfo().GetMin(), 1.0);

    // NaN counts as false for a flag; a plain conversion to bool would make it true.
    sink.Writable("obj.visible")->SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(object.visible);
    // Truncation goes toward zero, so -1.5 becomes -1 and not -2, and no lower limit is applied to
    // the count.
    sink.Writable("obj.positions_count")->SetValue(-1.5);
    EXPECT_EQ(object.count, -1) << "a count passes truncated";
    // 1.9 is truncated to 1, 2 passes as it is, 0 is raised to the lower limit 1 and 7 is lowered
    // to 2.
    const struct
    {
        double written;
        E3DDrawStyle stored;
    } styles[] = {{1.9, kWireframe}, {2, kSolid}, {0, kWireframe}, {7, kSolid}};
    for (const auto& c : styles)
    {
        sink.Writable("surf.draw_style")->SetValue(c.written);
        EXPECT_EQ(surface.style, c.stored) << c.written;
    }
}

} // namespace OwnerTablesTests
