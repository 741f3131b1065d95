// What skins see of widgets and windows: the published names, descriptions and conversions over
// real native windows and widgets, a window controller shaped like the skin elements' one, and
// the rows of the viewer and control properties over stand-in owners.

#include "FakePropertySink.h"
#include "WrappersTestSupport.h"
#include "datamodel/wrappers/WidgetWrappers.h"
#include "gui/mac/Widget.h"
#include "gui/mac/WidgetTestSupport.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <string>

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using TessellarTest::CCounter;
using TessellarTest::CFakePropertySink;
using TessellarTest::CPoolScope;
using TessellarTest::ExpectDescription;
using TessellarTest::SDescriptionCase;

namespace WidgetWrappersTests
{

// Shaped like the skin elements' window controller: the window is opened on its first show, and
// modality is handed to the window, which queues its modal run.
class CFakeWindowController
{
public:
    // The window is borrowed: the controller keeps the bare pointer, so the window has to outlive
    // it. A null pointer is accepted; the controller then reads as hidden, ignores show requests
    // and just remembers modality.
    explicit CFakeWindowController(GUI::IWindow* window) : m_window(window) {}
    bool IsVisible() const { return m_window != nullptr && m_window->IsVisible(); }
    void SetVisible(bool visible)
    {
        if (m_window == nullptr)
            return;
        if (visible && !m_opened)
        {
            // Hiding does not clear this flag, so showing, hiding and showing again still counts
            // as one opening.
            m_opened = true;
            ++opens;
        }
        m_window->SetVisible(visible);
        // Hiding passes false here while m_modal keeps the request, so the next show makes the
        // window modal again without another write.
        m_window->SetModal(visible && m_modal);
    }
    bool IsModal() const { return m_modal; }
    void SetModal(bool modal)
    {
        if (modal == m_modal)
            return;
        m_modal = modal;
        // While the window is hidden this passes false and the request stays in m_modal until
        // SetVisible(true) hands it on. Modal first and visible second therefore ends in the same
        // state as the reverse order.
        if (m_window != nullptr)
            m_window->SetModal(m_modal && m_window->IsVisible());
    }
    int opens = 0;

private:
    GUI::IWindow* m_window;
    bool m_opened = false;
    bool m_modal = false;
};

// The window is fully set up before a test publishes it, because the published defaults are taken
// from its values at that moment. The members go in reverse order: the sink first, then the
// window, and the pool last.
struct WindowScene
{
    WindowScene()
    {
        window.SetPosition(C2DPoint(50, 40));
        window.SetSize(C2DSize(300, 200));
        window.SetTitle("Mixer");
        window.Create(nullptr);
    }
    // The body runs before any member is destroyed, so the properties are disconnected while the
    // window they refer to still exists.
    ~WindowScene() { sink.DisconnectAll(); }
    CPoolScope pool;
    GUI::CFrameWindow window;
    CFakePropertySink sink;
};

TEST(WidgetWrappers, AWindowPublishesItsPropertiesUnderItsId)
{
    WindowScene scene;
    EXPECT_EQ(PublishWindowProperties(scene.sink, "mixer", scene.window), 5);
    const std::set<std::string> expected{"mixer.focus", "mixer.opacity", "mixer.title", "mixer.h_position",
                                         "mixer.v_position"};
    EXPECT_EQ(scene.sink.Names(), expected);

    // Each row lists name, type, minimum, maximum, default and display name. The position defaults
    // 50 and 40 are the coordinates WindowScene gave the window before publishing. The display
    // name is the published name for focus and opacity but a fixed label for the positions.
    const SDescriptionCase rows[] = {{"mixer.focus", kParamTypeBoolean, 0, 1, 0, "mixer.focus"},
                                     {"mixer.opacity", kParamTypeReal, 0, 1, 1, "mixer.opacity"},
                                     {"mixer.h_position", kParamTypeInteger, 0, INT_MAX, 50, "H Position"},
                                     {"mixer.v_position", kParamTypeInteger, 0, INT_MAX, 40, "V Position"}};
    for (const SDescriptionCase& row : rows)
        ExpectDescription(scene.sink.Get(row.what)->GetInfo(), row);
    // The title is text, so it is fetched through the sink's string lookup and has no place in the
    // numeric rows above.
    EXPECT_STREQ(scene.sink.GetString("mixer.title")->GetInfo().GetDefaultValue(), "Mixer");
    EXPECT_STREQ(scene.sink.GetString("mixer.title")->GetInfo().GetName(), "mixer.title");
}

TEST(WidgetWrappers, OnlyNamesTheSkinRefersToAreMade)
{
    WindowScene scene;
    scene.sink.exposeAll = false;
    // Just one of the five window names is in this set. The entry "other.focus" must not let
    // "mixer.focus" through: the whole name has to match, id included.
    scene.sink.exposed = {"mixer.title", "other.focus"};
    EXPECT_EQ(PublishWindowProperties(scene.sink, "mixer", scene.window), 1);
    EXPECT_EQ(scene.sink.Names(), std::set<std::string>{"mixer.title"});
    // With the name filter off again, the count of 0 below can come from the empty id alone.
    scene.sink.exposeAll = true;
    EXPECT_EQ(PublishWindowProperties(scene.sink, "", scene.window), 0) << "an element without id publishes nothing";
}

TEST(WidgetWrappers, PositionWritesMoveOneCoordinate)
{
    WindowScene scene;
    PublishWindowProperties(scene.sink, "w", scene.window);
    // The fraction is cut off, not rounded: 300.6 becomes 300 and not 301. The y of 40 has to
    // survive, since a position write replaces one coordinate of the pair.
    scene.sink.Writable("w.h_position")->SetValue(300.6);
    EXPECT_EQ(scene.window.GetPosition(), C2DPoint(300, 40));
    // The row's minimum is 0, so a value just below it must end at 0.
    scene.sink.Writable("w.v_position")->SetValue(-0.5);
    EXPECT_EQ(scene.window.GetPosition(), C2DPoint(300, 0));
    EXPECT_EQ(scene.sink.Get("w.h_position")->GetValue(), 300.0);
    // NaN has no integer counterpart, so it is replaced before the conversion. The default is 50,
    // the x from before the write of 300, while y keeps the 0 written above.
    scene.sink.Writable("w.h_position")->SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(scene.window.GetPosition(), C2DPoint(50, 0)) << "NaN writes the default, the x when published";
}

TEST(WidgetWrappers, TitleAndOpacityGoToTheWindow)
{
    WindowScene scene;
    PublishWindowProperties(scene.sink, "w", scene.window);
    scene.sink.strings.at("w.title")->SetValue("Sends");
    EXPECT_STREQ(scene.window.GetTitle(), "Sends");
    EXPECT_STREQ(scene.sink.GetString("w.title")->GetValue(), "Sends");

    CCounter notified;
    scene.sink.Get("w.opacity")->GetValueChangedEvent().AddListener(&notified);
    // The window already has opacity 1, so a write clamped to 1 changes nothing and must not
    // notify. The write of 0.1 below gives the one expected notification.
    scene.sink.Writable("w.opacity")->SetValue(1.7);
    EXPECT_EQ(scene.window.GetOpacity(), 1.0f) << "the window clamps";
    scene.sink.Writable("w.opacity")->SetValue(0.1);
    // The window stores a float, so the value comes back as 0.1f widened to double, which differs
    // from the double 0.1. The expectation has to take the same detour.
    EXPECT_EQ(scene.sink.Get("w.opacity")->GetValue(), static_cast<double>(0.1f));
    EXPECT_EQ(notified.count, 1) << "only the real change reaches the window's event";
    // The counter is declared after the scene and is destroyed before it, so it must be detached
    // while both still exist.
    scene.sink.Get("w.opacity")->GetValueChangedEvent().DetachListener(&notified);
}

TEST(WidgetWrappers, VisibleOpensTheWindowOnceAndNeverRunsModallyInsideTheWrite)
{
    WindowScene scene;
    // Hidden before publishing, so that the default of "visible" is 0 and the first write of 1 is
    // a real show.
    scene.window.SetVisible(false);
    CFakeWindowController controller(&scene.window);
    EXPECT_EQ(PublishWindowControllerProperties(scene.sink, "w", controller,
                                                &scene.window.GetVisibilityChangedEvent()),
              2);
    CFakePropertySink::Param* visible = scene.sink.Writable("w.visible");
    CFakePropertySink::Param* modal = scene.sink.Writable("w.modal");
    EXPECT_EQ(visible->GetInfo().GetDefault(), 0.0);

    // The window is still hidden, so this write is merely remembered; the show on the next line
    // passes it on and the window queues its modal run.
    modal->SetValue(1.0);
    visible->SetValue(1.0);
    EXPECT_EQ(NSApp->standInModalDepth(), 0u) << "no modal run inside the write";
    // Writing the same value again reaches the controller with m_opened already set, so opens
    // stays at 1.
    visible->SetValue(1.0);
    EXPECT_EQ(controller.opens, 1);
    EXPECT_EQ(visible->GetValue(), 1.0);

    std::size_t depthSeen = 0;
    NSApp->standInSetModalIdleHook(
        [&]
        {
            depthSeen = NSApp->standInModalDepth();
            modal->SetValue(0.0); // the skin ends its dialog from within the run
            return true;
        });
    // The queued run takes place in this call. It calls the hook, whose write of 0 goes through
    // the controller to the window and ends the run, so the call can return.
    NSApp->standInRunPending();
    // The hook refers to locals of this test and must not stay installed after they are gone.
    NSApp->standInSetModalIdleHook(nullptr);
    EXPECT_EQ(depthSeen, 1u) << "the run happened from the loop";
    EXPECT_EQ(modal->GetValue(), 0.0);

    visible->SetValue(0.0);
    EXPECT_FALSE(scene.window.IsVisible());
}

TEST(WidgetWrappers, ASkinTornDownFromWithinItsModalRunLeavesNothingToReturnInto)
{
    CPoolScope pool;
    // Held by pointers and not in a WindowScene, because the hook below has to destroy them one by
    // one in the middle of the test.
    auto window = std::make_unique<GUI::CFrameWindow>();
    window->SetSize(C2DSize(200, 100));
    window->Create(nullptr);
    window->SetVisible(false);
    auto controller = std::make_unique<CFakeWindowController>(window.get());
    auto sink = std::make_unique<CFakePropertySink>();
    ASSERT_EQ(PublishWindowControllerProperties(*sink, "dialog", *controller, &window->GetVisibilityChangedEvent()), 2);
    sink->Writable("dialog.modal")->SetValue(1.0);
    sink->Writable("dialog.visible")->SetValue(1.0);
    ASSERT_EQ(NSApp->standInModalDepth(), 0u) << "no modal run inside the write";

    // The dialog's own button closes the whole skin: wrappers, controller and window go while the
    // run they asked for is under way.
    int idleCalls = 0;
    std::size_t depthAtTeardown = 0;
    NSApp->standInSetModalIdleHook(
        [&]
        {
            // Reached only if the run goes on after its window is gone. The count then fails the
            // check below, and the emptied pointers are not used a second time.
            if (++idleCalls > 1)
                return false;
            // Read before the teardown, while the run still counts.
            depthAtTeardown = NSApp->standInModalDepth();
            // Each object goes before the one it refers to: the wrappers use the controller and
            // the window's event, and the controller holds a bare pointer to the window.
            sink->DisconnectAll();
            sink.reset();
            controller.reset();
            window.reset();
            return true;
        });
    NSApp->standInRunPending();
    NSApp->standInSetModalIdleHook(nullptr);
    EXPECT_EQ(depthAtTeardown, 1u) << "the run came from the loop";
    EXPECT_EQ(idleCalls, 1) << "closing the window ended its run";
    EXPECT_EQ(NSApp->standInModalDepth(), 0u);
}

TEST(WidgetWrappers, AWidgetPublishesFocusOpacityAndMouseOver)
{
    CPoolScope pool;
    GUI::CWidget widget;
    CFakePropertySink sink;
    EXPECT_EQ(PublishWidgetProperties(sink, "knob", widget), 3);
    EXPECT_EQ(sink.Names(), (std::set<std::string>{"knob.focus", "knob.opacity", "knob.mouse_over"}));
    // A read-only property is still found by Get, as the next line shows; just the writable lookup
    // answers null.
    EXPECT_EQ(sink.Writable("knob.mouse_over"), nullptr) << "read-only";
    EXPECT_EQ(sink.Get("knob.mouse_over")->GetValue(), 0.0);
    sink.Writable("knob.opacity")->SetValue(0.5);
    EXPECT_EQ(widget.GetOpacity(), 0.5f);
    sink.DisconnectAll();
    // Once disconnected, the property answers its default and not the 0.5 the widget was just
    // given, so it no longer reads the widget.
    EXPECT_EQ(sink.Get("knob.opacity")->GetValue(), sink.Get("knob.opacity")->GetInfo().GetDefault());
}

// A viewer configuration and a control as the widget library shapes them.
class CFakeViewerConfig
{
public:
    int GetPositionsCount() const { return count; }
    void SetPositionsCount(int value) { count = value; }
    double GetZoom() const { return zoom; }
    // Values below 1 are raised to 1. There is no upper limit here, so the maximum of 10 checked
    // below comes from the published row.
    void SetZoom(double value) { zoom = value < 1 ? 1 : value; }
    int count = 0;
    double zoom = 1;
};

// Stores whatever it is given, so the position read by the test is exactly what the wrapper passed
// on.
class CFakeControl
{
public:
    double GetPosition() const { return position; }
    void SetPosition(double value) { position = value; }
    double position = 0.25;
};

TEST(WidgetWrappers, CountsAndControlPositionsAreNotSqueezedInto0To1)
{
    CFakeViewerConfig config;
    // Set before publishing, because the count at that moment becomes the default, 128. The sink
    // is declared after both owners and so goes before the objects its wrappers point to.
    config.count = 128;
    CFakeControl control;
    CFakePropertySink sink;
    ASSERT_TRUE(PublishParam(sink, "graph", WidgetRows::kPositionsCount, [&] {
        return new TViewerConfigIntWrapper<CFakeViewerConfig>(&config, &CFakeViewerConfig::GetPositionsCount,
                                                              &CFakeViewerConfig::SetPositionsCount);
    }));
    ASSERT_TRUE(PublishParam(sink, "graph", WidgetRows::ZoomRow(10), [&] {
        return new TViewerConfigDoubleWrapper<CFakeViewerConfig>(&config, &CFakeViewerConfig::GetZoom,
                                                                 &CFakeViewerConfig::SetZoom);
    }));
    ASSERT_TRUE(PublishParam(sink, "knob", WidgetRows::kControlValue, [&] {
        return new TParamControlValueWrapper<CFakeControl>(&control, &CFakeControl::GetPosition,
                                                           &CFakeControl::SetPosition);
    }));
    const IConstParamInfo& count = sink.Get("graph.positions_count")->GetInfo();
    EXPECT_EQ(count.GetMax(), static_cast<double>(INT_MAX));
    EXPECT_EQ(count.GetDefault(), 128.0);
    const IConstParamInfo& value = sink.Get("knob.value")->GetInfo();
    EXPECT_EQ(value.GetType(), kParamTypeReal);
    EXPECT_EQ(value.GetDefault(), 0.25);
    EXPECT_EQ(sink.Get("graph.zoom")->GetInfo().GetMin(), 1.0);
    EXPECT_EQ(sink.Get("graph.zoom")->GetInfo().GetMax(), 10.0);

    // Truncated like the window positions: 2.9 gives 2.
    sink.Writable("graph.positions_count")->SetValue(2.9);
    EXPECT_EQ(config.count, 2);
    // Converting a double beyond the int range is undefined in C++, so the limit must be applied
    // before the conversion.
    sink.Writable("graph.positions_count")->SetValue(1e30);
    EXPECT_EQ(config.count, INT_MAX) << "clamped to the int range, never undefined";
    // 0.375 is exact in binary, so the comparison needs no tolerance.
    sink.Writable("knob.value")->SetValue(0.375);
    EXPECT_EQ(control.position, 0.375);
}

} // namespace WidgetWrappersTests
