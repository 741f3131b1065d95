/*
 * Checks the layout cell that drives a native widget: it takes its size from the widget, then
 * writes position, size and visibility back to it when laid out. The scene supplies a window with
 * a content widget and a framed widget that has no parent yet; tests that depend on a parent
 * create it there first. Several tests nest the cell in rows and columns to see what a hidden or
 * separately repeated layout does to the widget. Cells and widgets are local objects, so the tests
 * take added cells out again before they end.
 */
#include "gui/WidgetLayoutCell.h"

#include "LightWidgetTestSupport.h"
#include "gui/LayoutCell.h"
#include "gui/LayoutOptions.h"

#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;
using Velto::GUI::CWidgetLayoutCell;
using Velto::Layout::CGroupLayoutCell;
using Velto::Layout::CLayoutOptions;

using NativeCellLeaf = TessellarTest::CSizedLeafCell;

// A widget with a frame: 2 points on the left, 3 on top, 4 in all on each axis.
class CFramedWidget final : public TessellarTest::CTestWidget
{
public:
    using CTestWidget::CTestWidget;
    // The frame is uneven on purpose, so that a mixed-up axis or side shows. A widget of 30 by 40
    // has a client area of 26 by 36 starting at (2, 3), which leaves 2 on the right and 1 at the
    // bottom.
    C2DRectangle GetClientRect() const override
    {
        const C2DSize size = GetSize();
        return C2DRectangle(2, 3, size.GetWidth() - 4, size.GetHeight() - 4);
    }
};

struct NativeCellScene
{
    // The content widget fills the window's client area. The framed widget gets a size but is not
    // created, so each test decides when it has a view.
    NativeCellScene() : window(log), content(log, "content", {0, 0, 0}), widget(log, "widget", {0, 0, 0})
    {
        window.SetSize(C2DSize(300, 200));
        window.Create(nullptr);
        content.SetSize(window.GetClientSize());
        content.Create(window);
        widget.SetSize(C2DSize(30, 40));
    }
    TessellarTest::CPoolScope pool;
    std::vector<std::string> log;
    TessellarTest::CTestFrameWindow window;
    TessellarTest::CTestWidget content;
    CFramedWidget widget;
};

} // namespace

TEST(WidgetLayoutCell, TakesTheWidgetSizeOnceAndPlacesItInItsParent)
{
    NativeCellScene scene;
    ASSERT_TRUE(scene.widget.Create(scene.content));
    CWidgetLayoutCell cell(scene.widget, 2, 2, 0, Velto::Layout::kLayoutHorizontal);
    cell.Layout({5, 6});
    // Fit flags off as built: the widget's frame never adds to the cell.
    EXPECT_EQ(C2DSize(30, 40), cell.GetSize());
    EXPECT_EQ(C2DPoint(5, 6), scene.widget.GetPosition());

    scene.widget.SetSize({50, 50}); // the widget resized by someone else
    // Without a pending change the cell could keep its earlier result; marking it invalid makes
    // Relayout write the size again. The cell goes back to the 30 by 40 it took from the widget,
    // not to the 50 by 50 set in between.
    cell.Invalidate();
    cell.Relayout();
    EXPECT_EQ(C2DSize(30, 40), scene.widget.GetSize());

    // The parent's client area starts at (2, 3): positions are made relative to it.
    CFramedWidget inner(scene.log, "inner", {0, 0, 0});
    inner.SetSize({10, 10});
    ASSERT_TRUE(inner.Create(scene.widget));
    CWidgetLayoutCell innerCell(inner, 0, 0, 0, Velto::Layout::kLayoutHorizontal);
    innerCell.Layout({7, 9});
    // The widget that holds the inner one has its client area at (2, 3), so the cell's (7, 9)
    // becomes (7 - 2, 9 - 3) = (5, 6).
    EXPECT_EQ(C2DPoint(5, 6), inner.GetPosition());
}

TEST(WidgetLayoutCell, AFittingAxisAddsTheWidgetsFrameAroundTheContent)
{
    NativeCellScene scene;
    NativeCellLeaf child({20, 10});
    CWidgetLayoutCell cell(scene.widget, 0, 0, 0, Velto::Layout::kLayoutHorizontal);
    cell.AddCell(&child, CLayoutOptions(), false);
    // Only the width fits its content; the height keeps the 40 taken from the widget.
    cell.SetFitWidth(true);
    cell.Layout({0, 0});
    // 20 of content, and 30 - 26 - 2 of frame.
    EXPECT_EQ(C2DSize(22, 40), cell.GetSize());
    EXPECT_EQ(C2DSize(22, 40), scene.widget.GetSize());
    cell.RemoveCell(&child, false);
}

TEST(WidgetLayoutCell, ANegativeCellSizeGivesTheWidgetZero)
{
    NativeCellScene scene;
    CWidgetLayoutCell cell(scene.widget, 0, 0, 0, Velto::Layout::kLayoutHorizontal);
    cell.SetFixedSize({-5, 10});
    cell.Layout({0, 0});
    // The negative width becomes 0 on its own; the height of 10 passes through unchanged.
    EXPECT_EQ(C2DSize(0, 10), scene.widget.GetSize());
}

TEST(WidgetLayoutCell, TheWidgetShowsOnlyWhileWantedAndTheCellIsShown)
{
    NativeCellScene scene;
    CWidgetLayoutCell cell(scene.widget, 0, 0, 0, Velto::Layout::kLayoutHorizontal);
    CGroupLayoutCell group(0, 0, 0, 0, 0, Velto::Layout::kLayoutVertical);
    group.AddCell(&cell, CLayoutOptions(), false);
    // The group is hidden before the widget is asked to show, so the wish and the actual state can
    // differ.
    group.SetVisible(false);

    cell.SetWidgetVisible(true);
    // The cell remembers the wish although the hidden group keeps the widget itself invisible.
    // Once the group is shown and laid out, the widget follows.
    EXPECT_TRUE(cell.IsWidgetVisible());
    EXPECT_FALSE(scene.widget.IsVisible());
    group.SetVisible(true);
    group.Layout({0, 0});
    EXPECT_TRUE(scene.widget.IsVisible());
    group.RemoveCell(&cell, false);
}

// A row hidden when the window is first laid out has no worked-out size: placed while hidden, its
// widget must keep its own, which the cell takes once the row is shown.
TEST(WidgetLayoutCell, AWidgetInARowHiddenAtTheFirstLayoutKeepsItsSizeForWhenItIsShown)
{
    NativeCellScene scene;
    ASSERT_TRUE(scene.widget.Create(scene.content));
    CGroupLayoutCell column(0, 0, 0, 0, 0, Velto::Layout::kLayoutVertical);
    CGroupLayoutCell row(0, 0, 0, 0, 0, Velto::Layout::kLayoutHorizontal);
    row.SetFitWidth(false);
    // Only the width of this size counts: the row ends up 40 high, from its widget, and not 0.
    row.SetFixedWidth(C2DSize(100, 0));
    CWidgetLayoutCell cell(scene.widget, 0, 0, 0, Velto::Layout::kLayoutHorizontal);
    // AddCell returns the options kept for the cell. As the only cell in the row, with a flex of
    // 1, it takes the whole width of 100.
    row.AddCell(&cell, CLayoutOptions(), false)->SetFlex(1.0f);
    column.AddCell(&row, CLayoutOptions(), false);
    row.SetVisible(false);
    column.Layout({0, 0});
    // Turned on after the first layout, so that showing the row below lays everything out with no
    // further call to Layout.
    column.SetAutoLayout(true);
    EXPECT_FALSE(scene.widget.IsVisible());
    EXPECT_EQ(C2DSize(30, 40), scene.widget.GetSize());

    row.SetVisible(true);
    EXPECT_TRUE(scene.widget.IsVisible());
    EXPECT_EQ(C2DSize(100, 40), scene.widget.GetSize()) << "its own height, the row's width";
    column.RemoveCell(&row, false);
    row.RemoveCell(&cell, false);
}

TEST(WidgetLayoutCell, OverALightWidgetTreeTheReferenceIsAddedOnceThereIsAView)
{
    NativeCellScene scene;
    std::vector<std::string> log;
    TessellarTest::CPanel root(log, "root", C2DRectangle(0, 0, 100, 100));
    TessellarTest::CPanel anchor(log, "anchor", C2DRectangle(7, 8, 10, 10));
    root.AddChild(anchor, false);
    CWidgetLayoutCell cell(scene.widget, 0, 0, 0, Velto::Layout::kLayoutHorizontal);
    // The anchor sits at (7, 8) in its light widget tree. Once the widget has a view, the cell's
    // (1, 1) is counted from there, giving (8, 9).
    cell.SetPositionReference(&anchor);
    cell.Layout({1, 1});
    EXPECT_EQ(C2DPoint(1, 1), scene.widget.GetPosition()); // no view yet
    ASSERT_TRUE(scene.widget.Create(scene.content));
    cell.Relayout();
    EXPECT_EQ(C2DPoint(8, 9), scene.widget.GetPosition());
    // The anchor is destroyed before the root, so it has to leave the tree first.
    root.RemoveChild(anchor);
}

// As for a light widget: laid out again on its own, the widget stays where its parent put it.
TEST(WidgetLayoutCell, LaidOutAgainOnItsOwnItStaysWhereItsParentPutIt)
{
    NativeCellScene scene;
    ASSERT_TRUE(scene.widget.Create(scene.content));
    CGroupLayoutCell column(0, 0, 0, 0, 0, Velto::Layout::kLayoutVertical);
    NativeCellLeaf above({30, 25});
    CWidgetLayoutCell cell(scene.widget, 0, 0, 0, Velto::Layout::kLayoutHorizontal);
    NativeCellLeaf child({10, 10});
    column.AddCell(&above, CLayoutOptions(), false);
    column.AddCell(&cell, CLayoutOptions(), false);
    cell.AddCell(&child, CLayoutOptions(), false);
    // A fixed size keeps the cell at 30 by 40 when its child shrinks, so only the position is at
    // stake.
    cell.SetFixedSize({30, 40});
    column.Layout({4, 6});
    column.SetAutoLayout(true);
    // Holds the cell's own layout back until the child has changed; turning it on again below then
    // lays out this cell alone.
    cell.SetAutoLayout(false);
    // The column starts at (4, 6) and the leaf above is 25 high: 6 + 25 = 31.
    ASSERT_EQ(C2DPoint(4, 31), scene.widget.GetPosition());

    child.SetContent({8, 8});
    child.Invalidate();
    cell.SetAutoLayout(true);
    EXPECT_EQ(C2DPoint(4, 31), scene.widget.GetPosition());
    // The explicit call must agree with the automatic layout: neither may fall back to the cell's
    // own origin.
    cell.Relayout();
    EXPECT_EQ(C2DPoint(4, 31), scene.widget.GetPosition());
    cell.RemoveCell(&child, false);
    column.RemoveCell(&cell, false);
    column.RemoveCell(&above, false);
}
