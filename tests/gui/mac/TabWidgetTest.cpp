/*
 * Drives a native tab widget with simulated clicks and keys, then checks the index it reports,
 * which page view is attached and the picture it draws. A shared scene builds the window, the root
 * and two loose pages; each test creates the tab widget itself, because an index set before
 * creation is one of the cases. Pages join the view tree through AddTab, and expectations are read
 * both from the widget and from the native tab view beneath it, so a stored index can be told from
 * a real selection.
 */
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "gui/mac/TabWidget.h"
#include "platform/appkit/NSTabView.h"
#include "support/GoldenImage.h"

using namespace TessellarTest;
using Velto::Graphics::CColor;
using Velto::GUI::Widgets::CTabWidget;

namespace
{

struct TabScene
{
    // Leaves the tab widget uncreated and the pages without a parent. A test has to call
    // tabs.Create(root) before it uses TabView() or ClickTab().
    TabScene()
        : root(log, "root", CColor(236, 236, 236)), general(log, "general", CColor(120, 170, 230)),
          input(log, "input", CColor(230, 160, 90)), window(log)
    {
        window.SetPosition(C2DPoint(40, 40));
        window.SetSize(C2DSize(220, 140 + 22));
        window.Create(nullptr);
        root.SetSize(C2DSize(220, 140));
        root.Create(window);
        tabs.SetPosition(C2DPoint(10, 10));
        tabs.SetSize(C2DSize(200, 120));
        // Pages as big as the content area under the strip.
        general.SetSize(C2DSize(192, 88));
        input.SetSize(C2DSize(192, 88));
    }
    NSWindow* Native() { return window.GetHandle(); }
    NSTabView* TabView() { return static_cast<NSTabView*>(tabs.GetHandle()); }
    void ClickTab(int index)
    {
        // The tab's rectangle is relative to the tab view, so the view's own offset of 10,10 in
        // the root is added to reach window content coordinates. A tab at x 20 that is 60 wide is
        // clicked at 10 + 20 + 30 = 60.
        const NSRect tab = TabView()->standInTabRect(index);
        const int x = 10 + static_cast<int>(tab.origin.x + tab.size.width / 2);
        const int y = 10 + static_cast<int>(tab.origin.y + tab.size.height / 2);
        SendMouse(Native(), NSLeftMouseDown, x, y);
        SendMouse(Native(), NSLeftMouseUp, x, y);
    }

    CPoolScope pool;
    // Declared ahead of the widgets built with it, so it is destroyed after them.
    std::vector<std::string> log;
    CTestWidget root;
    CTestWidget general;
    CTestWidget input;
    CTabWidget tabs;
    CTestFrameWindow window;
};

} // namespace

TEST(NativeTabWidget, TheFirstPageIsSelectedAndTheUsersChoiceIsFollowed)
{
    TabScene scene;
    ASSERT_TRUE(scene.tabs.Create(scene.root));
    // With no tab to select, a new widget answers -1; the first AddTab moves this to 0 without any
    // call to select.
    EXPECT_EQ(scene.tabs.GetCurrentTab(), -1);
    scene.tabs.AddTab(scene.general, "General");
    EXPECT_EQ(scene.tabs.GetCurrentTab(), 0);
    scene.tabs.AddTab(scene.input, "Control Input");
    scene.window.SetVisible(true);

    scene.ClickTab(1);
    EXPECT_EQ(scene.tabs.GetCurrentTab(), 1);
    EXPECT_NE(scene.input.GetHandle()->superview(), nullptr);
    EXPECT_EQ(scene.general.GetHandle()->superview(), nullptr) << "only the selected page shows";
    // Keys move between tabs while the tab view has the focus.
    SendKey(scene.Native(), NSKeyDown, "\xEF\x9C\x82");
    EXPECT_EQ(scene.tabs.GetCurrentTab(), 0);

    // Beyond the last tab or negative: stored, nothing selected; reading answers the selection.
    scene.tabs.SetCurrentTab(5);
    EXPECT_EQ(scene.tabs.GetCurrentTab(), 0);
    scene.tabs.SetCurrentTab(-1);
    EXPECT_EQ(scene.tabs.GetCurrentTab(), 0);
    scene.tabs.SetCurrentTab(1);
    EXPECT_EQ(scene.tabs.GetCurrentTab(), 1);

    // Removing every tab reports no selection on the way.
    scene.tabs.RemoveAllTabs();
    EXPECT_EQ(scene.TabView()->numberOfTabViewItems(), 0);
    // The view is empty, yet the answer stays at 1, the index selected before the removal, and
    // does not return to the -1 of a new widget. An answer of 0 or more therefore does not prove
    // that a tab exists.
    EXPECT_EQ(scene.tabs.GetCurrentTab(), 1);
}

TEST(NativeTabWidget, AnIndexSetBeforeAnyTabExistsIsNotReappliedByTabsAddedLater)
{
    TabScene scene;
    scene.tabs.SetCurrentTab(1);
    ASSERT_TRUE(scene.tabs.Create(scene.root));
    // No tab exists at creation; the first page added is selected, as always.
    scene.tabs.AddTab(scene.general, "General");
    scene.tabs.AddTab(scene.input, "Control Input");
    EXPECT_EQ(scene.tabs.GetCurrentTab(), 0);
    scene.tabs.SetCurrentTab(1);
    // Asks the native view and not the widget, which shows that the index reached the real
    // selection.
    EXPECT_EQ(scene.TabView()->indexOfTabViewItem(scene.TabView()->selectedTabViewItem()), 1);
}

TEST(NativeTabWidget, ATabViewDrawsItsStripAndTheSelectedPage)
{
    TabScene scene;
    ASSERT_TRUE(scene.tabs.Create(scene.root));
    scene.tabs.AddTab(scene.general, "General");
    scene.tabs.AddTab(scene.input, "Control Input");
    scene.tabs.SetCurrentTab(1);
    scene.window.SetVisible(true);
    // Drawing is done on demand: without this the pixels read below could predate the tab change.
    scene.Native()->displayIfNeeded();
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = scene.Native()->standInPixels(&width, &height);
    EXPECT_TRUE(MatchesGolden(CopyPixels(pixels, width, height, width), "gui/mac/native_tabs", 8));
}
