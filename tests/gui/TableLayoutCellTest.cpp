/*
 * Checks how a table cell places child cells in rows and columns, and who owns those children. The
 * first test runs a list of cases: each is built as a table, laid out at the origin, and compared
 * with the expected cell origins and sizes and the table's size. The later tests cover removal,
 * destruction in either order, insertion points and automatic layout. A cell can be added only
 * while the table has a current row, and the last argument of AddCell says whether the table owns
 * it. A borrowed cell and its table must let go of each other whichever is destroyed first.
 */
#include "gui/TableLayoutCell.h"
#include "gui/LayoutOptions.h"

#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{

using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using Velto::Layout::CLayoutCell;
using Velto::Layout::CLayoutOptions;
using Velto::Layout::CTableLayoutCell;
using Velto::Layout::CTableRowSettings;
using Velto::Layout::ILayoutOptions;
using Velto::Layout::ITableLayoutRow;
namespace TableAlign = Velto::Core::Align;

using TableLeafCell = TessellarTest::CSizedLeafCell;

using TableCellSetup = std::function<void(TableLeafCell&, ILayoutOptions&)>;

// Cells are centred by default; this moves one to the corner of its slot, so its expected origin
// is simply where its column and row begin.
void TableTopLeft(TableLeafCell&, ILayoutOptions& o)
{
    o.SetHAlign(TableAlign::kHAlignLeft);
    o.SetVAlign(TableAlign::kVAlignTop);
}

struct TableCellCase
{
    C2DSize content;
    TableCellSetup setup;
    // Expected after layout, in absolute coordinates; with the table laid out at (0, 0) it is also
    // the offset within the table.
    C2DPoint origin;
    C2DSize size;
};

struct TableRowCase
{
    CTableRowSettings settings;
    std::vector<TableCellCase> cells;
};

struct TableCase
{
    const char* name;
    C2DSize preferred; // components < 0: that axis fits its content
    int hMargin;
    int vMargin;
    int hSpacing;
    int vSpacing;
    TableAlign::EHAlign internalHAlign;
    std::vector<TableRowCase> rows;
    C2DSize tableSize;
};

TEST(TableLayoutCell, PlacesAndSizesItsCells)
{
    // Does nothing, as the default options already centre. In the first case a cell 10 wide in the
    // 15 wide column at x 4 has 5 to spare, so it moves 2 to the right, to 6; the odd half is
    // dropped.
    const TableCellSetup centred = [](TableLeafCell&, ILayoutOptions&) {};
    const TableCellSetup bottom = [](TableLeafCell&, ILayoutOptions& o)
    { o.SetVAlign(TableAlign::kVAlignBottom); };
    const TableCellSetup hidden = [](TableLeafCell& c, ILayoutOptions& o)
    {
        TableTopLeft(c, o);
        // Runs while the cell is still visible, so the cell has its size before the layout passes
        // it over. The case expects it to stay at (0, 0) with its own 50 by 4.
        c.UpdateSize();
        c.SetVisible(false);
    };
    const auto flex = [](float f)
    {
        // Captures f by value, as the setup runs later, when flex has returned and its parameter
        // is gone.
        return TableCellSetup(
            [f](TableLeafCell& c, ILayoutOptions& o)
            {
                TableTopLeft(c, o);
                o.SetFlex(f);
            });
    };
    // Default settings make a row as high as its tallest cell. In the settings written out below,
    // the three values act as relative height, fixed height and flex, and -1 leaves either height
    // unused.
    const CTableRowSettings automatic;
    // Sums for the two row-height cases. Relative: 208 less two margins of 4 leaves 200, half of
    // that is 100, so the second row starts at 4 + 100 = 104. Fixed: a bottom-aligned cell 10 high
    // in a row of 30 starts at 20, the next row at 30 + 2 spacing = 32, and the table ends at 42.
    const TableCase cases[] = {
        // Columns as wide as their widest cell: 15, 20, 30; 2 × 2 + 2 × 4 + 65 = 77.
        {"columns and rows fit their largest cells",
         {-1, -1},
         4,
         3,
         2,
         1,
         TableAlign::kHAlignLeft,
         {{automatic,
           {{{10, 10}, centred, {6, 3}, {10, 10}},
            {{20, 10}, centred, {21, 3}, {20, 10}},
            {{30, 10}, centred, {43, 3}, {30, 10}}}},
          {automatic,
           {{{15, 5}, centred, {4, 14}, {15, 5}},
            {{5, 5}, centred, {28, 14}, {5, 5}},
            {{5, 5}, centred, {55, 14}, {5, 5}}}}},
         {77, 22}},
        {"a hidden cell takes no column",
         {-1, -1},
         0,
         0,
         0,
         0,
         TableAlign::kHAlignLeft,
         {{automatic,
           {{{10, 4}, TableTopLeft, {0, 0}, {10, 4}},
            {{50, 4}, hidden, {0, 0}, {50, 4}},
            {{20, 4}, TableTopLeft, {10, 0}, {20, 4}}}},
          {automatic, {{{5, 4}, TableTopLeft, {0, 4}, {5, 4}}, {{30, 4}, TableTopLeft, {10, 4}, {30, 4}}}}},
         {40, 8}},
        {"relative row height of the inner height",
         {20, 208},
         0,
         4,
         0,
         0,
         TableAlign::kHAlignLeft,
         {{{0.5f, -1, 0.0f}, {{{10, 10}, TableTopLeft, {0, 4}, {10, 10}}}},
          {automatic, {{{10, 10}, TableTopLeft, {0, 104}, {10, 10}}}}},
         {20, 208}},
        {"a fixed row height wins over its cells",
         {-1, -1},
         0,
         0,
         0,
         2,
         TableAlign::kHAlignLeft,
         {{{-1.0f, 30, 0.0f}, {{{10, 10}, bottom, {0, 20}, {10, 10}}}},
          {automatic, {{{10, 10}, TableTopLeft, {0, 32}, {10, 10}}}}},
         {10, 42}},
        // Rows share the 8 spare pixels as 2 and 6; bottom-aligned cells show each row's end.
        {"row flex 1 and 3",
         {10, 28},
         0,
         0,
         0,
         0,
         TableAlign::kHAlignLeft,
         {{{-1.0f, -1, 1.0f}, {{{10, 10}, bottom, {0, 2}, {10, 10}}}},
          {{-1.0f, -1, 3.0f}, {{{10, 10}, bottom, {0, 18}, {10, 10}}}}},
         {10, 28}},
        // 30 spare pixels over flex 1 and 3 (7.5 a unit): the rounding is carried, 8 + 22.
        {"cell flex 1 and 3",
         {50, 10},
         0,
         0,
         0,
         0,
         TableAlign::kHAlignLeft,
         {{automatic, {{{10, 10}, flex(1.0f), {0, 0}, {18, 10}}, {{10, 10}, flex(3.0f), {18, 0}, {32, 10}}}}},
         {50, 10}},
        // A negative flex takes no share: alone in its column it once divided by that column's zero.
        {"negative cell flex takes nothing",
         {50, 10},
         0,
         0,
         0,
         0,
         TableAlign::kHAlignLeft,
         {{automatic,
           {{{10, 10}, flex(-1.0f), {0, 0}, {10, 10}}, {{10, 10}, flex(1.0f), {10, 0}, {40, 10}}}}},
         {50, 10}},
        // Flex 1 and -1 must not cancel out: the positive row takes all 8 spare pixels.
        {"negative row flex takes nothing",
         {10, 28},
         0,
         0,
         0,
         0,
         TableAlign::kHAlignLeft,
         {{{-1.0f, -1, -1.0f}, {{{10, 10}, bottom, {0, 0}, {10, 10}}}},
          {{-1.0f, -1, 1.0f}, {{{10, 10}, bottom, {0, 18}, {10, 10}}}}},
         {10, 28}},
        {"relative width of the inner width and height of the row",
         {110, 40},
         5,
         0,
         0,
         0,
         TableAlign::kHAlignLeft,
         {{{-1.0f, 40, 0.0f},
           {{{10, 10},
             [](TableLeafCell& c, ILayoutOptions& o)
             {
                 TableTopLeft(c, o);
                 // The inner width is 110 less two margins of 5, so half of it gives 50; a quarter
                 // of the fixed row height of 40 gives 10.
                 o.SetRelativeWidth(0.5f);
                 o.SetRelativeHeight(0.25f);
             },
             {5, 0},
             {50, 10}}}}},
         {110, 40}},
        {"content aligned right inside a wider table",
         {100, -1},
         0,
         0,
         0,
         0,
         TableAlign::kHAlignRight,
         {{automatic, {{{20, 10}, TableTopLeft, {80, 0}, {20, 10}}}}},
         {100, 10}},
        {"content centred inside a wider table",
         {100, -1},
         0,
         0,
         0,
         0,
         TableAlign::kHAlignCenter,
         {{automatic, {{{20, 10}, TableTopLeft, {40, 0}, {20, 10}}}}},
         {100, 10}},
    };
    for (const TableCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTableLayoutCell table(c.preferred.GetWidth(), c.preferred.GetHeight(), c.hMargin, c.vMargin,
                               c.hSpacing, c.vSpacing);
        // Fitting is set for each axis by itself: {100, -1} keeps the width at 100 and takes the
        // height from the rows.
        table.SetFitWidth(c.preferred.GetWidth() < 0);
        table.SetFitHeight(c.preferred.GetHeight() < 0);
        table.SetInternalHAlign(c.internalHAlign);
        // Declared after the table, so the cells are destroyed first, while the table still lists
        // them. That works because a borrowed cell takes itself out of its table when it dies.
        std::vector<std::unique_ptr<TableLeafCell>> cells;
        std::vector<const TableCellCase*> expected;
        for (const TableRowCase& row : c.rows)
        {
            table.AddRow(row.settings);
            for (const TableCellCase& cell : row.cells)
            {
                cells.push_back(std::make_unique<TableLeafCell>(cell.content));
                // Filled in step with cells, so one index pairs a cell with its expectation. The
                // pointers stay valid because the cases are const and outlive the loop.
                expected.push_back(&cell);
                ILayoutOptions* options = table.AddCell(cells.back().get(), CLayoutOptions(), false);
                ASSERT_NE(nullptr, options);
                // The setup changes the options AddCell returned, which are the ones the table
                // lays out by; it has to run before Layout.
                cell.setup(*cells.back(), *options);
            }
        }
        table.Layout({0, 0});

        EXPECT_EQ(c.tableSize, table.GetSize());
        for (size_t i = 0; i < cells.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(expected[i]->origin, cells[i]->GetOrigin());
            EXPECT_EQ(expected[i]->size, cells[i]->GetSize());
        }
    }
}

TEST(TableLayoutCell, PositionsRunFromTheInnerLeftAndTheRowTop)
{
    // Margins 4 and 3, no space between columns, 2 between rows. The unequal values make a
    // mixed-up axis show in the results.
    CTableLayoutCell table(0, 0, 4, 3, 0, 2);
    TableLeafCell tall({10, 20});
    TableLeafCell low({10, 6});
    TableLeafCell next({10, 6});
    table.AddRow({});
    table.AddCell(&tall, CLayoutOptions(), false);
    table.AddCell(&low, CLayoutOptions(), false)->SetVAlign(TableAlign::kVAlignBottom);
    table.AddRow({});
    table.AddCell(&next, CLayoutOptions(), false);
    table.Layout({100, 200});

    // x is 100 + margin 4 + the first column's 10; y is 200 + margin 3 + 14, as a cell 6 high at
    // the bottom of a row 20 high starts 14 down.
    EXPECT_EQ(C2DPoint(114, 217), low.GetOrigin());
    // The position leaves out the table's origin, the margins and the row's own offset, so only
    // the column's 10 and the 14 within the row remain.
    EXPECT_EQ(C2DPoint(10, 14), low.GetPosition());
    // The second row starts below the first and the spacing: 200 + 3 + 20 + 2 = 225.
    EXPECT_EQ(C2DPoint(104, 225), next.GetOrigin());
    EXPECT_EQ(C2DPoint(0, 0), next.GetPosition());
}

TEST(TableLayoutCell, WithoutCellsTheTableKeepsItsPreviousContentSize)
{
    CTableLayoutCell table(0, 0, 1, 1, 0, 0);
    TableLeafCell a({10, 10});
    TableLeafCell b({20, 10});
    table.AddRow({});
    table.AddCell(&a, CLayoutOptions(), false);
    table.AddCell(&b, CLayoutOptions(), false);
    table.Layout({0, 0});
    // Columns of 10 and 20 plus a margin of 1 on each side give 32; one row of 10 plus its margins
    // gives 12.
    ASSERT_EQ(C2DSize(32, 12), table.GetSize());

    table.RemoveCell(&a, false);
    table.RemoveCell(&b, false);
    EXPECT_EQ(0, table.GetColumnCount());
    table.Relayout();
    // The columns are gone, yet laying out again without cells does not shrink the table to its
    // margins.
    EXPECT_EQ(C2DSize(32, 12), table.GetSize());
}

TEST(TableLayoutCell, AChangedCellOptionRelaysTheTableOut)
{
    CTableLayoutCell table(0, 0, 0, 0, 0, 0);
    TableLeafCell wide({30, 10});
    TableLeafCell narrow({10, 10});
    table.AddRow({});
    table.AddCell(&wide, CLayoutOptions(), false);
    table.AddRow({});
    ILayoutOptions* options = table.AddCell(&narrow, CLayoutOptions(), false);
    table.Layout({0, 0});
    // Switched on after the first layout; from here a changed option moves cells without a call to
    // Layout.
    table.SetAutoLayout(true);
    // Both cells share one column 30 wide, so the narrow one is centred at (30 - 10) / 2 = 10.
    ASSERT_EQ(C2DPoint(10, 10), narrow.GetOrigin());

    options->SetHAlign(TableAlign::kHAlignRight);
    // Aligned right, it starts at 30 - 10 = 20.
    EXPECT_EQ(C2DPoint(20, 10), narrow.GetOrigin());
    // The cells are declared after the table and die before it; emptying the table first keeps
    // them from leaving one by one with automatic layout still on.
    table.RemoveAll();
}

// The fixture's table outlives the locals of a test body, so borrowed cells still in it at the end
// are destroyed first.
struct TableFixture : ::testing::Test
{
    CTableLayoutCell table{0, 0, 0, 0, 0, 0};
};

TEST_F(TableFixture, ACellNeedsACurrentRow)
{
    TableLeafCell cell({1, 1});
    // No row has been added yet, so the cell is refused and stays without a parent.
    EXPECT_EQ(nullptr, table.AddCell(&cell, CLayoutOptions(), false));
    EXPECT_FALSE(cell.HasParent());

    ITableLayoutRow* row = table.AddRow({});
    EXPECT_EQ(row, table.GetCurrentRow());
    // Null puts the insertion point before the first row. No row is current until another is
    // added, though the old row is still there.
    table.SetRowInsertAfter(nullptr);
    EXPECT_EQ(nullptr, table.GetCurrentRow());
    EXPECT_EQ(nullptr, table.AddCell(&cell, CLayoutOptions(), false));
}

TEST_F(TableFixture, RemovingTheOnlyRowLeavesNoRowsNoColumnsAndNoCells)
{
    // A bare pointer because the table takes ownership below; deleting it here as well would free
    // it twice.
    auto* owned = new TableLeafCell({5, 5});
    TableLeafCell borrowed({5, 5});
    ITableLayoutRow* row = table.AddRow({});
    table.AddCell(owned, CLayoutOptions(), true);
    table.AddCell(&borrowed, CLayoutOptions(), false);
    table.Layout({0, 0});

    row->Remove(); // ASan reports a leak if the owned cell survived
    EXPECT_EQ(0, table.GetRowCount());
    EXPECT_EQ(0, table.GetColumnCount());
    EXPECT_EQ(nullptr, table.GetCurrentRow());
    EXPECT_FALSE(borrowed.HasParent());
    EXPECT_EQ(nullptr, borrowed.GetOptions());
    // Laying out the emptied table must not touch the removed row or its cells.
    table.Relayout();
}

TEST_F(TableFixture, RemovingACellLeavesItWithoutAParentAndDeletesItOnlyWhenOwnedAndAsked)
{
    auto* kept = new TableLeafCell({10, 10});
    auto* deleted = new TableLeafCell({10, 10});
    table.AddRow({});
    table.AddCell(kept, CLayoutOptions(), true);
    table.AddCell(deleted, CLayoutOptions(), true);
    EXPECT_EQ(2, table.GetColumnCount());

    // False hands the cell back even though the table owned it, so the test has to delete it
    // itself.
    table.RemoveCell(kept, false);
    EXPECT_FALSE(kept->HasParent());
    EXPECT_EQ(nullptr, kept->GetOptions());
    EXPECT_EQ(1, table.GetColumnCount());
    // The insertion point is on the last cell added, which is still in the table, and removing the
    // other cell does not move it.
    EXPECT_EQ(deleted, table.GetInsertAfter());
    // Destroying the removed cell must not reach back into the table (ASan would see it).
    delete kept;

    table.RemoveCell(deleted, true);
    EXPECT_EQ(nullptr, table.GetInsertAfter());
}

TEST_F(TableFixture, ADestroyedBorrowedCellLeavesTheTable)
{
    TableLeafCell stays({10, 10});
    auto goes = std::make_unique<TableLeafCell>(C2DSize(30, 10));
    table.AddRow({});
    table.AddCell(&stays, CLayoutOptions(), false);
    table.AddRow({});
    table.AddCell(goes.get(), CLayoutOptions(), false);
    table.Layout({0, 0});
    table.SetAutoLayout(true);
    // The single column takes the wider cell's 30, and two rows of 10 make 20.
    ASSERT_EQ(C2DSize(30, 20), table.GetSize());

    // Destroying the cell is enough: it leaves the table, and automatic layout shrinks the column
    // to 10 at once.
    goes.reset();
    EXPECT_EQ(1, table.GetColumnCount());
    EXPECT_EQ(C2DSize(10, 10), table.GetSize()); // the emptied row is automatic, so 0 high
    table.Relayout();                            // a stale entry would be read here
    // Taken out by hand while the table and the cell are both alive and automatic layout is still
    // on.
    table.RemoveCell(&stays, false);
}

TEST(TableLayoutCell, BorrowedCellsOutliveTheirTable)
{
    TableLeafCell borrowed({5, 5});
    {
        // The inner scope destroys the table while borrowed lives on; the second cell is owned and
        // goes with the table.
        CTableLayoutCell table(0, 0, 0, 0, 0, 0);
        table.AddRow({});
        table.AddCell(&borrowed, CLayoutOptions(), false);
        table.AddCell(new TableLeafCell({5, 5}), CLayoutOptions(), true);
        table.Layout({0, 0});
    }
    EXPECT_FALSE(borrowed.HasParent());
    borrowed.SetVisible(false); // would reach the destroyed table through a stale parent
}

TEST_F(TableFixture, InsertionPointsOrderRowsAndCells)
{
    // Each width is different, so the columns' positions tell which cells share a column.
    TableLeafCell a({1, 1});
    TableLeafCell b({2, 1});
    TableLeafCell c({4, 1});
    TableLeafCell d({8, 1});
    ITableLayoutRow* second = table.AddRow({});
    table.AddCell(&a, CLayoutOptions(), false)->SetHAlign(TableAlign::kHAlignLeft);
    // Null makes the next row the first one, ahead of the row that already holds a.
    table.SetRowInsertAfter(nullptr);
    ITableLayoutRow* first = table.AddRow({});
    table.AddCell(&b, CLayoutOptions(), false)->SetHAlign(TableAlign::kHAlignLeft);
    table.AddCell(&c, CLayoutOptions(), false)->SetHAlign(TableAlign::kHAlignLeft);
    EXPECT_EQ(first, table.GetCurrentRow());
    EXPECT_EQ(&c, table.GetInsertAfter());

    // A cell of another row makes that row current; null puts new cells first in it.
    table.SetInsertAfter(&a);
    EXPECT_EQ(second, table.GetCurrentRow());
    table.SetInsertAfter(nullptr);
    // Goes in front of a, which moves to the second column; a's width of 1 then no longer counts
    // in the first.
    table.AddCell(&d, CLayoutOptions(), false)->SetHAlign(TableAlign::kHAlignLeft);
    EXPECT_EQ(&d, table.GetInsertAfter());

    table.Layout({0, 0});
    // Rows: (b, c) then (d, a); columns 8 and 4 wide.
    EXPECT_EQ(C2DPoint(0, 0), b.GetOrigin());
    EXPECT_EQ(C2DPoint(8, 0), c.GetOrigin());
    EXPECT_EQ(C2DPoint(0, 1), d.GetOrigin());
    EXPECT_EQ(C2DPoint(8, 1), a.GetOrigin());

    // All four cells are borrowed, so this detaches them without deleting them, and the rows go
    // too.
    table.RemoveAll();
    EXPECT_FALSE(a.HasParent());
    EXPECT_EQ(0, table.GetRowCount());
    EXPECT_EQ(nullptr, table.GetCurrentRow());
}

} // namespace
