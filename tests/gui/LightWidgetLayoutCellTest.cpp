/*
 * Checks how a layout cell and the light widget it places agree on size, position and visibility.
 * A layout call goes to the cell or to a group above it, and the tests read the outcome from the
 * panel as well as from the cell. The cell starts from the panel's own size, and after that the
 * size flows the other way, from cell to panel. Cells are put together from objects the tests hold
 * themselves, so they are taken out again before those objects go out of scope.
 */
#include "gui/LightWidgetLayoutCell.h"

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
using Velto::GUI::CLightWidgetLayoutCell;
using Velto::Layout::CGroupLayoutCell;
using Velto::Layout::CLayoutOptions;

using WidgetCellLeaf = TessellarTest::CSizedLeafCell;

// The cell works on the panel and the panel writes to the log, so the members must stay in this
// order: they are built from top to bottom and destroyed in reverse.
struct LightWidgetCellFixture : ::testing::Test
{
    std::vector<std::string> log;
    TessellarTest::CPanel panel{log, "panel", C2DRectangle(C2DPoint(10, 20), C2DSize(30, 40))};
    CLightWidgetLayoutCell cell{panel, 2, 2, 0, Velto::Layout::kLayoutHorizontal};
};

TEST_F(LightWidgetCellFixture, TakesTheWidgetSizeOnceAndFromThenOnSizesTheWidget)
{
    cell.Layout({5, 6});
    EXPECT_EQ(C2DSize(30, 40), cell.GetSize());
    EXPECT_EQ(C2DPoint(5, 6), panel.GetPosition());

    // Graphics that grow on their own do not reach the cell; the next placement sizes them back.
    panel.SetSize({50, 50});
    cell.Invalidate();
    cell.Relayout();
    EXPECT_EQ(C2DSize(30, 40), cell.GetSize());
    EXPECT_EQ(C2DSize(30, 40), panel.GetSize());

    // A preferred size replaces the 30 x 40 taken from the panel, and the next layout passes it
    // on.
    cell.SetPreferredSize({60, 10});
    cell.Relayout();
    EXPECT_EQ(C2DSize(60, 10), panel.GetSize());
}

TEST_F(LightWidgetCellFixture, ChildrenAreLaidOutInTheWidgetsCoordinates)
{
    WidgetCellLeaf child({10, 10});
    cell.AddCell(&child, CLayoutOptions(), false)->SetVAlign(Velto::Core::Align::kVAlignTop);
    cell.SetOffset({3, 4});
    cell.Layout({100, 50});

    // The panel lands at origin plus offset, 100 + 3 and 50 + 4, while the cell's origin leaves
    // the offset out. The child starts at (2, 2) and not near (100, 50), because its coordinates
    // count from the widget's corner.
    EXPECT_EQ(C2DPoint(103, 54), panel.GetPosition());
    EXPECT_EQ(C2DPoint(100, 50), cell.GetOrigin());
    EXPECT_EQ(C2DPoint(2, 2), child.GetOrigin());
    EXPECT_EQ(C2DPoint(0, 0), child.GetPosition());
    cell.RemoveCell(&child, false);
}

TEST_F(LightWidgetCellFixture, ANegativeCellSizeGivesTheWidgetZero)
{
    // Each side is limited on its own: -5 becomes 0, and 10 passes unchanged.
    cell.SetFixedSize({-5, 10});
    cell.Layout({0, 0});
    EXPECT_EQ(C2DSize(0, 10), panel.GetSize());
}

TEST_F(LightWidgetCellFixture, TheWidgetShowsOnlyWhileWantedAndTheCellIsShown)
{
    CGroupLayoutCell group(0, 0, 0, 0, 0, Velto::Layout::kLayoutVertical);
    group.AddCell(&cell, CLayoutOptions(), false);
    group.SetVisible(false);

    // The wish is kept apart from the result: the cell reports the widget as wanted while the
    // hidden group keeps the panel hidden.
    cell.SetWidgetVisible(true);
    EXPECT_TRUE(cell.IsWidgetVisible());
    EXPECT_FALSE(panel.IsVisible());

    group.SetVisible(true);
    group.Layout({0, 0});
    EXPECT_TRUE(panel.IsVisible());

    cell.SetWidgetVisible(false);
    EXPECT_FALSE(panel.IsVisible());
    // Another layout of a shown group must not bring back a widget that is no longer wanted.
    group.Relayout();
    EXPECT_FALSE(panel.IsVisible());
    group.RemoveCell(&cell, false);
}

// As for a native widget: placed while its row is hidden, the panel keeps its own size.
TEST_F(LightWidgetCellFixture, AWidgetInARowHiddenAtTheFirstLayoutKeepsItsSizeForWhenItIsShown)
{
    CGroupLayoutCell column(0, 0, 0, 0, 0, Velto::Layout::kLayoutVertical);
    CGroupLayoutCell row(0, 0, 0, 0, 0, Velto::Layout::kLayoutHorizontal);
    row.SetFitWidth(false);
    row.SetFixedWidth(C2DSize(100, 0));
    row.AddCell(&cell, CLayoutOptions(), false)->SetFlex(1.0f);
    column.AddCell(&row, CLayoutOptions(), false);
    row.SetVisible(false);
    column.Layout({0, 0});
    // No layout call follows the row's SetVisible(true) below, so the new size has to come from
    // the automatic layout switched on here.
    column.SetAutoLayout(true);
    EXPECT_FALSE(panel.IsVisible());
    EXPECT_EQ(C2DSize(30, 40), panel.GetSize());

    row.SetVisible(true);
    EXPECT_TRUE(panel.IsVisible());
    EXPECT_EQ(C2DSize(100, 40), panel.GetSize()) << "its own height, the row's width";
    column.RemoveCell(&row, false);
    row.RemoveCell(&cell, false);
}


// A cell that lays itself out again without its parent (its size is fixed, so a change inside it
// does not reach the parent) stays where the parent put it, whichever way it comes to it.
TEST_F(LightWidgetCellFixture, LaidOutAgainOnItsOwnItStaysWhereItsParentPutIt)
{
    struct Case
    {
        const char* way;
        void (*again)(CLightWidgetLayoutCell& cell, WidgetCellLeaf& child);
    };
    const Case cases[] = {
        {"relaid out", [](CLightWidgetLayoutCell& cell, WidgetCellLeaf&) { cell.Relayout(); }},
        {"its content changed while its layout was off",
         [](CLightWidgetLayoutCell& cell, WidgetCellLeaf& child)
         {
             // With its layout off the cell doesn't react to the child's new size; switching it on
             // again makes up for that, with no call to the column.
             cell.SetAutoLayout(false);
             child.SetContent({8, 8});
             child.Invalidate();
             cell.SetAutoLayout(true);
         }},
    };
    for (const Case& c : cases)
    {
        // The column and both leaves are new for each case, but the cell and panel belong to the
        // fixture and are shared by the cases.
        CGroupLayoutCell column(0, 0, 0, 0, 0, Velto::Layout::kLayoutVertical);
        WidgetCellLeaf above({30, 25});
        WidgetCellLeaf child({10, 10});
        column.AddCell(&above, CLayoutOptions(), false);
        column.AddCell(&cell, CLayoutOptions(), false);
        cell.AddCell(&child, CLayoutOptions(), false);
        cell.SetFixedSize({30, 40});
        column.Layout({4, 6});
        column.SetAutoLayout(true);
        cell.SetAutoLayout(true);
        // The column starts at y = 6 and the leaf above is 25 high, so the cell belongs at 6 + 25
        // = 31. If this fails, the checks after the change would mean nothing.
        ASSERT_EQ(C2DPoint(4, 31), panel.GetPosition()) << c.way;

        c.again(cell, child);
        EXPECT_EQ(C2DPoint(4, 31), panel.GetPosition()) << c.way;
        EXPECT_EQ(C2DPoint(4, 31), cell.GetOrigin()) << c.way;
        cell.RemoveCell(&child, false);
        column.RemoveCell(&cell, false);
        column.RemoveCell(&above, false);
    }
}

} // namespace
