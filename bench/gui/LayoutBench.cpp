// Relayout of a 500-cell table (25 rows of 20 cells, flexible columns) after one cell's content
// changed, against the same 500 cells laid out as a column of 25 rows, and against the first layout
// of the table. Compare within one run: the table keeps column widths across rows, which the nested
// groups do not, so its relayout costs a small multiple of the groups'.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "gui/GroupLayoutCell.h"
#include "gui/LayoutOptions.h"
#include "gui/TableLayoutCell.h"
#include "tests/gui/LayoutTestSupport.h"

using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using Velto::Layout::CGroupLayoutCell;
using Velto::Layout::CLayoutOptions;
using Velto::Layout::CTableLayoutCell;
using Velto::Layout::CTableRowSettings;

namespace
{

constexpr int kRows = 25;
constexpr int kColumns = 20;

// A leaf whose content size the benchmark changes.
using CLeaf = TessellarTest::CSizedLeafCell;
const C2DSize kLeafContent(30, 16);

CLayoutOptions CellOptions(int column)
{
    CLayoutOptions options;
    // Every fourth column takes the spare width.
    options.SetFlex(column % 4 == 0 ? 1.0f : 0.0f);
    return options;
}

struct CTable
{
    CTable() : table(800, 600, 4, 4, 2, 2)
    {
        for (int r = 0; r < kRows; ++r)
        {
            table.AddRow(CTableRowSettings{});
            for (int c = 0; c < kColumns; ++c)
            {
                leaves.push_back(std::make_unique<CLeaf>(kLeafContent));
                table.AddCell(leaves.back().get(), CellOptions(c), false);
            }
        }
    }
    CTableLayoutCell table;
    std::vector<std::unique_ptr<CLeaf>> leaves;
};

struct CGroups
{
    CGroups() : column(800, 600, 4, 4, 2, Velto::Layout::kLayoutVertical)
    {
        for (int r = 0; r < kRows; ++r)
        {
            auto* row = new CGroupLayoutCell(0, 0, 0, 0, 2, Velto::Layout::kLayoutHorizontal);
            row->SetFitWidth(true);
            row->SetFitHeight(true);
            column.AddCell(row, CLayoutOptions(), true);
            for (int c = 0; c < kColumns; ++c)
            {
                leaves.push_back(std::make_unique<CLeaf>(kLeafContent));
                row->AddCell(leaves.back().get(), CellOptions(c), false);
            }
        }
    }
    CGroupLayoutCell column;
    std::vector<std::unique_ptr<CLeaf>> leaves;
};

template <class Layout, class Root> void Relayout(benchmark::State& state, Root Layout::*root)
{
    auto layout = std::make_unique<Layout>();
    (layout.get()->*root).Layout(C2DPoint(0, 0));
    (layout.get()->*root).SetAutoLayout(true);
    CLeaf& changing = *layout->leaves[kColumns + 3];
    int width = 30;
    for (auto _ : state)
    {
        width = width == 30 ? 34 : 30;
        changing.SetContent(C2DSize(width, 16));
        changing.Invalidate();
    }
    benchmark::DoNotOptimize((layout.get()->*root).GetSize());
    // Let go of the borrowed leaves before anything is destroyed.
    (layout.get()->*root).SetAutoLayout(false);
    (layout.get()->*root).RemoveAll();
}

void BM_TableRelayout500(benchmark::State& state)
{
    Relayout<CTable>(state, &CTable::table);
}
BENCHMARK(BM_TableRelayout500);

// Baseline: the same cells in nested rows.
void BM_GroupRelayout500(benchmark::State& state)
{
    Relayout<CGroups>(state, &CGroups::column);
}
BENCHMARK(BM_GroupRelayout500);

void BM_TableFirstLayout500(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto layout = std::make_unique<CTable>();
        state.ResumeTiming();
        layout->table.Layout(C2DPoint(0, 0));
        benchmark::DoNotOptimize(layout->table.GetSize());
        state.PauseTiming();
        layout->table.RemoveAll();
        layout.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TableFirstLayout500);

} // namespace
