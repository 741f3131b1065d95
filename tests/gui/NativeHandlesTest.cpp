/*
 * Checks the free functions that take raw view and window handles. The scene builds a window, a
 * content widget, a child widget and one foreign view that has no widget; the tests call the
 * functions on a handle and read the result back through the widget or the native object. A handle
 * with a widget must change the widget's own state, while a foreign one is handled on the view or
 * window itself. The cursor test needs no scene, only a pool.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/NativeHandles.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/WidgetTestSupport.h"
#include "support/CountingCommand.h"

namespace
{

using TessellarTest::C2DPoint;
using TessellarTest::C2DRectangle;
using TessellarTest::C2DSize;

struct NativeHandlesScene
{
    NativeHandlesScene() : window(log), content(log, "content", {0, 0, 0}), child(log, "child", {0, 0, 0})
    {
        // Built from the top down: content takes its size from the window and is created in it
        // before child is placed in content.
        window.SetSize(C2DSize(200, 150));
        window.Create(nullptr);
        content.SetSize(window.GetClientSize());
        content.Create(window);
        child.Place(content, C2DRectangle(10, 20, 30, 40));
        // The fractions fall on either side of the rounding: 10.5 goes up to 11 and 10.4 down to
        // 10.
        foreign = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 10.5, 10.4));
        content.GetHandle()->addSubview(foreign);
        foreign->release(); // the superview holds it
    }
    // First member, so it is built before and destroyed after everything else here; log in turn
    // outlives the window and widgets that take it.
    TessellarTest::CPoolScope pool;
    std::vector<std::string> log;
    TessellarTest::CTestFrameWindow window;
    TessellarTest::CTestWidget content;
    TessellarTest::CTestWidget child;
    // Not owned: valid only while the content view keeps it as a subview.
    NSView* foreign = nullptr;
};

} // namespace

TEST(NativeHandles, AViewWithAWidgetGoesThroughTheWidget)
{
    NativeHandlesScene scene;
    NSView* view = scene.child.GetHandle();
    TessellarTest::CCounter hidden;
    scene.child.GetVisibilityChangedEvent().AddListener(&hidden);
    Velto::GUI::ShowWidget(view, false);
    EXPECT_EQ(1, hidden.count); // the widget's own flag and event, not only the view's
    EXPECT_FALSE(scene.child.IsVisible());
    EXPECT_FALSE(Velto::GUI::IsWidgetShown(view));

    Velto::GUI::MoveWidget(view, C2DPoint(5, -3));
    // A relative move: the child starts at (10, 20), so (5, -3) takes it to (15, 17).
    EXPECT_EQ(C2DPoint(15, 17), Velto::GUI::GetWidgetPosition(view));
    Velto::GUI::SetWidgetSize(view, C2DSize(7, 8));
    EXPECT_EQ(C2DSize(7, 8), Velto::GUI::GetWidgetSize(view));
    EXPECT_EQ(C2DRectangle(0, 0, 7, 8), Velto::GUI::GetWidgetClientRect(view));
    EXPECT_EQ(scene.window.GetHandle(), Velto::GUI::GetWidgetWindow(view));
    EXPECT_EQ(scene.content.GetHandle(), Velto::GUI::GetParentWidgetHandle(view));
    EXPECT_EQ(nullptr, Velto::GUI::GetParentWidgetHandle(scene.content.GetHandle()));
}

TEST(NativeHandles, AViewWithoutAWidgetIsHandledNatively)
{
    NativeHandlesScene scene;
    // Each dimension taken to the nearest whole point.
    EXPECT_EQ(C2DSize(11, 10), Velto::GUI::GetWidgetSize(scene.foreign));
    Velto::GUI::ShowWidget(scene.foreign, false);
    EXPECT_TRUE(scene.foreign->isHidden());
    EXPECT_FALSE(Velto::GUI::IsWidgetShown(scene.foreign));
    // A framework child under a foreign parent: the native re-parenting.
    NSView* parent = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 100));
    scene.content.GetHandle()->addSubview(parent);
    parent->release();
    Velto::GUI::SetWidgetParent(scene.child.GetHandle(), parent);
    EXPECT_EQ(parent, scene.child.GetHandle()->superview());
    // The change of parent keeps the position the child was placed at.
    EXPECT_EQ(C2DPoint(10, 20), Velto::GUI::GetWidgetPositionInParent(scene.child.GetHandle()));
    // A null handle counts as not shown and has the default size.
    EXPECT_FALSE(Velto::GUI::IsWidgetShown(nullptr));
    EXPECT_EQ(C2DSize(), Velto::GUI::GetWidgetSize(nullptr));
}

TEST(NativeHandles, WindowsAndTheirOpacity)
{
    NativeHandlesScene scene;
    NSWindow* framework = scene.window.GetHandle();
    Velto::GUI::SetWindowOpacity(framework, 0.5f);
    // 0.5 has an exact float form, so plain equality holds if the value passes through unchanged.
    EXPECT_EQ(0.5f, scene.window.GetOpacity());
    EXPECT_FALSE(Velto::GUI::IsWindowOpaque(framework));
    Velto::GUI::SetWindowVisible(framework, true);
    EXPECT_TRUE(scene.window.IsVisible());
    EXPECT_TRUE(Velto::GUI::IsWindowVisible(framework));
    Velto::GUI::SetWindowPosition(framework, C2DPoint(30, 40));
    Velto::GUI::OffsetWindow(framework, C2DPoint(1, 2));
    EXPECT_EQ(C2DPoint(31, 42), scene.window.GetPosition());
    scene.window.SetTitle("Mixer");
    Velto::Core::CCharString title;
    Velto::GUI::GetWindowTitle(framework, title);
    EXPECT_STREQ("Mixer", title.GetString());

    NSWindow* foreign = NSWindow::alloc()->initWithContentRect(NSMakeRect(10, 10, 200, 100), NSTitledWindowMask,
                                                               NSBackingStoreBuffered, true);
    EXPECT_TRUE(Velto::GUI::IsWindowOpaque(foreign));
    foreign->setAlphaValue(0.25);
    EXPECT_FALSE(Velto::GUI::IsWindowOpaque(foreign));
    Velto::GUI::DestroyWindow(foreign);
}

TEST(NativeHandles, CursorsAndColours)
{
    TessellarTest::CPoolScope pool;
    for (int kind : {0, 3, 8, 9, 11, 99, -1})
    {
        SCOPED_TRACE(kind);
        NSCursor* cursor = Velto::GUI::GetStandardCursor(kind);
        EXPECT_EQ(NSCursor::arrowCursor(), cursor);
        // The caller holds a reference even to a shared system cursor, so each one returned is
        // released once.
        cursor->release();
    }
    NSCursor* hand = Velto::GUI::GetStandardCursor(1);
    EXPECT_EQ(NSCursor::pointingHandCursor(), hand);
    hand->release();
    EXPECT_EQ(nullptr, Velto::GUI::LoadCursor("hand.cur"));
    EXPECT_EQ(Velto::GUI::OSXGUIUtils::GetSystemColor(0), Velto::GUI::GetSystemColor(0));
}
