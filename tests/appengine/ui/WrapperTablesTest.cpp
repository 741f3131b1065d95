// The publishing tables over the skin elements' own owners: the window controller of a WINDOW
// element and the widget that hosts the whole skin.

#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "appengine/ui/GUISkinWidget.h"
#include "appengine/ui/WindowController.h"
#include "datamodel/CaptureCurve.h"
#include "datamodel/wrappers/FakePropertySink.h"
#include "datamodel/wrappers/LayoutWrappers.h"
#include "datamodel/wrappers/WidgetWrappers.h"
#include "gui/GenericWindow.h"
#include "gui/mac/Window.h"
#include "gui/widgets/3DXYZCurves.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "support/CountingCommand.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>

using namespace TessellarTest;
using Velto::AppEngine::CGUISkinWidget;
using Velto::AppEngine::CWindowController;
using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;

namespace
{

// What the WINDOW element queues on its controller: making the native window.
struct CMakeWindowCommand final : Velto::Core::ICommand
{
    explicit CMakeWindowCommand(Velto::GUI::CGenericWindow& w, int& n) : window(w), count(n) {}
    void Execute() override
    {
        // Counts runs of the command, not windows, so a second run would show up in the test even
        // if the native window already existed.
        ++count;
        window.Create(nullptr);
    }
    Velto::GUI::CGenericWindow& window;
    int& count;
};

} // namespace

TEST(WrapperTables, WindowControllerVisibleMakesTheWindowOnceAndModalNeverRunsInsideTheWrite)
{
    // Drained only after the inner scope ends, so the window, controller and sink are destroyed
    // while the pool still exists.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        Velto::GUI::CGenericWindow window;
        window.SetSize(C2DSize(120, 80));
        window.SetPosition(C2DPoint(40, 30));
        window.SetVisible(false);
        CWindowController controller(&window);
        int made = 0;
        controller.AddOpenCommand(&window, new CMakeWindowCommand(window, made));
        CFakePropertySink sink;
        EXPECT_EQ(Velto::DataModel::PublishWindowControllerProperties(sink, "dialog", controller,
                                                                     &window.GetVisibilityChangedEvent()),
                  2);
        EXPECT_EQ(sink.Names(), (std::set<std::string>{"dialog.visible", "dialog.modal"}));
        CFakePropertySink::Param* visible = sink.Writable("dialog.visible");
        CFakePropertySink::Param* modal = sink.Writable("dialog.modal");
        ASSERT_NE(visible, nullptr);
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(visible->GetInfo().GetDefault(), 0.0);
        EXPECT_EQ(window.GetHandle(), nullptr) << "publishing makes no window";

        // Modal is set before the first show, so the write to visible below is the one that could
        // start a modal run.
        modal->SetValue(1.0);
        EXPECT_TRUE(controller.IsModal());
        visible->SetValue(1.0);
        EXPECT_NE(window.GetHandle(), nullptr) << "the first show makes the window";
        EXPECT_TRUE(controller.IsVisible());
        // Writing the value it already has must not run the open command again.
        visible->SetValue(1.0);
        EXPECT_EQ(made, 1) << "opened once";
        EXPECT_EQ(visible->GetValue(), 1.0);
        EXPECT_EQ(NSApp->standInModalDepth(), 0u) << "no modal run inside the write";
        EXPECT_FALSE(window.IsInModalRun());

        // Modal is cleared first, so the next show is a plain one.
        modal->SetValue(0.0);
        visible->SetValue(0.0);
        EXPECT_FALSE(controller.IsVisible());
        EXPECT_EQ(visible->GetValue(), 0.0);
        visible->SetValue(1.0);
        EXPECT_EQ(made, 1) << "shown again, not made again";
        visible->SetValue(0.0);
        // A NaN write takes the description's default instead of an undefined conversion.
        visible->SetValue(std::numeric_limits<double>::quiet_NaN());
        // NaN compares unequal to zero, so a bare test against 0 would have shown the window; the
        // default of 0.0 keeps it hidden.
        EXPECT_FALSE(controller.IsVisible());
        // The sink disconnects first, while the controller and the window's event it was published
        // over still exist.
        sink.DisconnectAll();
        controller.Disconnect();
        // Work still queued on the application runs here, before the window and controller go out
        // of scope.
        NSApp->standInRunPending();
    }
    pool->drain();
}

// Follows the loaded flag from 0 to 1 across a real skin load, then writes an opacity and checks
// it on both the skin and the native window.
TEST(WrapperTables, SkinWidgetPublishesItsOpacityAndLoadedState)
{
    RegisterTestElements(Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        Velto::GUI::CFrameWindow window;
        window.SetSize(C2DSize(80, 60 + 22));
        window.Create(nullptr);
        Velto::GUI::CCustomWidget content{false};
        content.SetSize(C2DSize(80, 60));
        content.Create(window);
        window.SetVisible(true);
        CGUISkinWidget skin;

        CFakePropertySink sink;
        EXPECT_EQ(Velto::DataModel::PublishSkinWidgetProperties(sink, skin), 2);
        EXPECT_EQ(sink.Names(), (std::set<std::string>{"window.opacity", "window.loaded"}));
        EXPECT_EQ(sink.Writable("window.loaded"), nullptr) << "read only";
        EXPECT_EQ(sink.Get("window.loaded")->GetValue(), 0.0);
        CCounter loaded;
        // Attached before the load, or the event raised during Open would be missed.
        sink.Get("window.loaded")->GetValueChangedEvent().AddListener(&loaded);

        const auto path = TessellarTest::ProcessTempPath("wrapper-tables.xml");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Open reads it.
        std::ofstream(path) << R"(<SKIN><BOX color="#FF0000" width="10" height="10"/></SKIN>)";
        ASSERT_TRUE(skin.Open(content, path.string().c_str(), true));
        EXPECT_GE(loaded.count, 1) << "the widget's loaded event is relayed";
        EXPECT_EQ(sink.Get("window.loaded")->GetValue(), 1.0);

        sink.Writable("window.opacity")->SetValue(0.5);
        EXPECT_EQ(skin.GetSkinOpacity(), 0.5);
        // The native alpha is not the opacity itself: 0.5 gives 110 + 35.5 = 145.5, and 145.5 /
        // 255 is about 0.571.
        EXPECT_NEAR(window.GetHandle()->alphaValue(), (0.5 * 220.0 + 35.5) / 255.0, 1e-6);
        EXPECT_EQ(sink.Get("window.opacity")->GetValue(), 0.5);
        // The counter is declared after the sink and so destroyed before it; detaching keeps the
        // event from holding a dead listener.
        sink.Get("window.loaded")->GetValueChangedEvent().DetachListener(&loaded);
        sink.DisconnectAll();
        std::filesystem::remove(path);
    }
    pool->drain();
}

TEST(WrapperTables, ThreeDCurvesPublishVisibilityOpacityAndTheirPositionsCount)
{
    Velto::DataModel::Objects::CCaptureCurve x;
    Velto::DataModel::Objects::CCaptureCurve y;
    Velto::GUI::OpenGL::C3DXYZCurves curves(x, y);
    // Set before publishing, because the parameter takes its default from the count at that
    // moment.
    curves.SetPositionsCount(8);
    CFakePropertySink sink;
    EXPECT_EQ(Velto::DataModel::Publish3DObjectProperties(sink, "curves", curves), 2);
    // The count is published by a call of its own, which adds the third name to the two above.
    EXPECT_TRUE(Velto::DataModel::Publish3DCurvesPositionsCount(sink, "curves", curves));
    EXPECT_EQ(sink.Names(),
              (std::set<std::string>{"curves.visible", "curves.opacity", "curves.positions_count"}));
    EXPECT_EQ(sink.Get("curves.positions_count")->GetInfo().GetDefault(), 8.0) << "the current count";
    EXPECT_EQ(sink.Get("curves.positions_count")->GetInfo().GetMax(), 2147483647.0);

    CCounter changed;
    curves.GetChangedEvent().AddListener(&changed);
    // The fraction is dropped: 12.7 becomes 12, where rounding would give 13.
    sink.Writable("curves.positions_count")->SetValue(12.7);
    EXPECT_EQ(curves.GetPositionsCount(), 12) << "truncated";
    // Checked before the opacity and visibility writes, so the one event can only come from the
    // count.
    EXPECT_EQ(changed.count, 1) << "a new count redraws";
    sink.Writable("curves.opacity")->SetValue(0.25);
    EXPECT_EQ(curves.GetOpacity(), 0.25f);
    sink.Writable("curves.visible")->SetValue(0.0);
    EXPECT_FALSE(curves.IsVisible());
    // 1e300 is far beyond the float range of about 3.4e38, so the value is limited to the largest
    // float before it is converted; it is not limited to 1.
    sink.Writable("curves.opacity")->SetValue(1e300);
    EXPECT_EQ(curves.GetOpacity(), std::numeric_limits<float>::max()) << "never an undefined conversion";
    curves.GetChangedEvent().DetachListener(&changed);
    sink.DisconnectAll();
}
