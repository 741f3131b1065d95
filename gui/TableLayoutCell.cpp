/*
 * Lays out cells in rows whose columns share one width down the whole table. Rows and cells go in
 * at an insertion point, and the row just before that point is the current one. ComputeContentSize
 * measures columns and rows; Place then applies relative sizes, hands out the spare room by flex,
 * recounts after a pass that changed something, and positions the cells. These passes share
 * m_columnWidths and m_rowHeights, which need one item per column and per row, and they must all
 * skip the same cells, or a cell would be measured in one column and placed in another.
 */
#include "gui/TableLayoutCell.h"

#include <algorithm>
#include <numeric>

namespace Velto::Layout
{

// The table deletes its rows, and a row releases its entries, deleting the cells added as owned.
// The destructor calls back into the table, so a row must not outlive it.
class CTableLayoutCell::CRow : public virtual ITableLayoutRow
{
public:
    CRow(CTableLayoutCell& table, const CTableRowSettings& settings) : settings(settings), table(table) {}
    ~CRow() override
    {
        for (CChildEntry& entry : cells)
            table.ReleaseEntry(entry, true);
    }

    // Deletes this row: neither the row nor the options of its cells may be used afterwards.
    void Remove() override { table.RemoveRow(this); }

    // A fixed height wins over a relative one: height 30 with relativeHeight 0.5 is a fixed row of
    // 30. Only with both negative do the cells decide.
    bool IsAutomatic() const { return settings.height < 0 && settings.relativeHeight < 0.0f; }

    Entries cells;
    CTableRowSettings settings;
    // Counts hidden cells too. The table's m_columnCount is the largest of these counts, so a
    // column index within a row stays inside m_columnWidths.
    int cellCount = 0;
    CTableLayoutCell& table;
};

CTableLayoutCell::CTableLayoutCell(int preferredWidth, int preferredHeight, int hMargin, int vMargin,
                                   int hSpacing, int vSpacing)
    : CBaseGroupLayoutCell(hMargin, vMargin), m_hSpacing(hSpacing), m_vSpacing(vSpacing),
      m_rowInsertion(m_rows.end())
{
    // Still clean of auto layout here, so this only stores the size.
    SetPreferredSize(C2DSize(preferredWidth, preferredHeight));
}

CTableLayoutCell::~CTableLayoutCell()
{
    // Done while the cells are still there to be told, and before RemoveAll invalidates the table.
    SetAutoLayout(false);
    RemoveAll();
}

// Undoes what AddCell set up: the listener, the parent link and, if asked, the ownership. With
// deleteIfOwned false an owned cell survives and becomes the caller's to delete. The entry itself
// stays in its row until the caller drops it.
void CTableLayoutCell::ReleaseEntry(CChildEntry& entry, bool deleteIfOwned)
{
    Velto::Core::ICommand* relayout = &GetRelayoutCommand();
    entry.options.GetChangedEvent().RemoveListener(relayout, false);
    if (!entry.cell)
        return;
    // Cleared first, so that a cell being deleted does not try to leave this table again, and a
    // borrowed one outliving its row does not point at it.
    entry.cell->SetParent(nullptr, nullptr);
    if (entry.owned && deleteIfOwned)
        delete entry.cell;
    entry.cell = nullptr;
}

void CTableLayoutCell::DestroyRow(CRow* row)
{
    delete row;
}

CTableLayoutCell::CRow* CTableLayoutCell::CurrentRow() const
{
    // With the insertion point at the very front there is no row before it, so there is no current
    // row even in a filled table.
    if (m_rows.empty() || m_rowInsertion == m_rows.begin())
        return nullptr;
    return *std::prev(Rows::const_iterator(m_rowInsertion));
}

void CTableLayoutCell::SetRowInsertion(Rows::iterator insertion)
{
    m_rowInsertion = insertion;
    // Without a current row m_cellInsertion keeps its old value, which may belong to a deleted
    // row: check CurrentRow before using it.
    if (CRow* current = CurrentRow())
        m_cellInsertion = current->cells.end();
}

int CTableLayoutCell::LargestCellCount() const
{
    int largest = 0;
    for (const CRow* row : m_rows)
        largest = std::max(largest, row->cellCount);
    return largest;
}

// Visits hidden cells as well and skips entries without a cell. The callback must not add or
// remove rows or cells while the lists are being walked.
template <class F> void CTableLayoutCell::ForEachCell(F&& f)
{
    for (CRow* row : m_rows)
        for (CChildEntry& entry : row->cells)
            if (entry.cell)
                f(entry);
}

ITableLayoutRow* CTableLayoutCell::AddRow(const CTableRowSettings& settings)
{
    CRow* row = new CRow(*this, settings);
    // The new row lands just before the insertion point and so becomes current, and rows added in
    // sequence keep their order. With rows A and B and the point after A, adding C and then D
    // gives A, C, D, B.
    m_rows.insert(m_rowInsertion, row);
    m_cellInsertion = row->cells.end();
    ++m_rowCount;
    Invalidate();
    return row;
}

void CTableLayoutCell::RemoveRow(ITableLayoutRow* row)
{
    auto it = std::find_if(m_rows.begin(), m_rows.end(),
                           [row](const CRow* candidate)
                           { return static_cast<const ITableLayoutRow*>(candidate) == row; });
    if (it != m_rows.end())
    {
        CRow* removed = *it;
        m_rows.erase(it);
        --m_rowCount;
        // Only a row as long as the longest can lower the column count: with rows of 3 and 2
        // cells, removing the second leaves 3, removing the first recounts to 2.
        if (removed->cellCount >= m_columnCount)
            m_columnCount = LargestCellCount();
        DestroyRow(removed);
        // The old insertion points may have belonged to the removed row, so both are set afresh
        // and the last row becomes current.
        SetRowInsertion(m_rows.end());
        Invalidate();
        return;
    }
    SetRowInsertion(m_rows.end());
}

void CTableLayoutCell::SetRowInsertAfter(ITableLayoutRow* row)
{
    if (row == GetCurrentRow())
        return;
    auto it = std::find_if(m_rows.begin(), m_rows.end(),
                           [row](const CRow* candidate)
                           { return static_cast<const ITableLayoutRow*>(candidate) == row; });
    // Null, or a row that is not in this table, puts the next row first and leaves no current row
    // until one is added.
    SetRowInsertion(row && it != m_rows.end() ? std::next(it) : m_rows.begin());
}

ITableLayoutRow* CTableLayoutCell::GetCurrentRow() const
{
    return CurrentRow();
}

ILayoutOptions* CTableLayoutCell::AddCell(ILayoutCell* cell, const CLayoutOptions& options, bool owned)
{
    CRow* row = CurrentRow();
    // Nothing has been taken over at this point: on a null answer a cell meant to be owned still
    // belongs to the caller.
    if (!cell || !row)
        return nullptr;
    auto it = row->cells.emplace(m_cellInsertion);
    it->cell = cell;
    it->options = options;
    it->owned = owned;
    // The cell and the caller both get the address of the entry's own copy of the options, so an
    // entry must not move in memory while it is in the row. Changes made through that address
    // relayout the table; changes to the argument do not.
    cell->SetParent(this, &it->options);
    ++row->cellCount;
    m_columnCount = std::max(m_columnCount, row->cellCount);
    Invalidate();
    it->options.GetChangedEvent().AddListener(GetRelayoutCommand());
    return &it->options;
}

void CTableLayoutCell::RemoveCell(ILayoutCell* cell, bool deleteIfOwned)
{
    if (!cell)
        return;
    for (CRow* row : m_rows)
    {
        auto it = std::find_if(row->cells.begin(), row->cells.end(),
                               [cell](const CChildEntry& entry) { return entry.cell == cell; });
        if (it == row->cells.end())
            continue;
        // The removed cell must not keep pointing at this table or at the options dropped with it.
        ReleaseEntry(*it, deleteIfOwned);
        row->cells.erase(it);
        --row->cellCount;
        m_columnCount = LargestCellCount();
        // The cell insertion point belongs to the current row and may have been the erased entry;
        // a removal from another row leaves it valid.
        if (row == CurrentRow())
            m_cellInsertion = row->cells.end();
        Invalidate();
        return;
    }
}

void CTableLayoutCell::SetInsertAfter(ILayoutCell* cell)
{
    if (cell == GetInsertAfter())
        return;
    if (!cell)
    {
        if (CRow* current = CurrentRow())
            m_cellInsertion = current->cells.begin();
        return;
    }
    for (auto rowIt = m_rows.begin(); rowIt != m_rows.end(); ++rowIt)
    {
        Entries& cells = (*rowIt)->cells;
        auto it = std::find_if(cells.begin(), cells.end(),
                               [cell](const CChildEntry& entry) { return entry.cell == cell; });
        if (it == cells.end())
            continue;
        // Moves both points together: the row holding the cell becomes current, so the next cell
        // follows this one and the next row follows this row.
        m_rowInsertion = std::next(rowIt);
        m_cellInsertion = std::next(it);
        return;
    }
    SetRowInsertion(m_rows.end());
}

ILayoutCell* CTableLayoutCell::GetInsertAfter() const
{
    const CRow* current = CurrentRow();
    // Null has two meanings here: no current row, or a point before the first cell of the current
    // row.
    if (!current || current->cells.empty() ||
        Entries::const_iterator(m_cellInsertion) == current->cells.begin())
        return nullptr;
    return std::prev(Entries::const_iterator(m_cellInsertion))->cell;
}

void CTableLayoutCell::RemoveAll()
{
    // Each row is unlinked before it is destroyed, so a cell deleted with it finds no stale row.
    while (!m_rows.empty())
    {
        CRow* row = m_rows.front();
        m_rows.pop_front();
        DestroyRow(row);
    }
    m_columnCount = 0;
    m_rowCount = 0;
    // Empty lists match the zero counts, so Place runs through an emptied table without measuring
    // it.
    m_columnWidths.clear();
    m_rowHeights.clear();
    m_rowInsertion = m_rows.end();
    Invalidate();
}

void CTableLayoutCell::SetAutoLayout(bool autoLayout)
{
    CLayoutCell::SetAutoLayout(autoLayout);
    ForEachCell([autoLayout](CChildEntry& entry) { entry.cell->SetAutoLayout(autoLayout); });
}

bool CTableLayoutCell::EnableEvents(bool enable)
{
    const bool previous = CLayoutCell::EnableEvents(enable);
    ForEachCell([enable](CChildEntry& entry) { entry.cell->EnableEvents(enable); });
    // The answer is the table's own earlier state; those of the cells are not reported, which is
    // why Place collects them one by one.
    return previous;
}

// With updateChildren true this is a fresh measure, with false a recount after Place has changed
// sizes. A table without any cell returns early and keeps its previous sizes.
void CTableLayoutCell::ComputeContentSize(bool updateChildren)
{
    if (m_columnCount == 0)
        return;
    m_columnWidths.assign(static_cast<size_t>(m_columnCount), 0);
    // Resized rather than cleared, unlike the widths: in a recount a relative row must keep the
    // height that Place gave it.
    m_rowHeights.resize(static_cast<size_t>(m_rowCount), 0);

    size_t i = 0;
    for (CRow* row : m_rows)
    {
        int& rowHeight = m_rowHeights[i++];
        if (row->IsAutomatic())
            rowHeight = 0;
        size_t column = 0;
        for (CChildEntry& entry : row->cells)
        {
            // A skipped cell takes no column, so the cells after it move left: with the middle one
            // of three skipped, the third is measured in the second column.
            if (!CountsInLayout(entry))
                continue;
            const C2DSize cs = GetChildSize(entry, updateChildren);
            m_columnWidths[column] = std::max(m_columnWidths[column], cs.GetWidth());
            if (row->IsAutomatic())
                rowHeight = std::max(rowHeight, cs.GetHeight());
            ++column;
        }
    }

    int height = (m_rowCount - 1) * m_vSpacing + 2 * GetVMargin();
    i = 0;
    for (CRow* row : m_rows)
    {
        int& rowHeight = m_rowHeights[i++];
        if (row->settings.height >= 0)
        {
            rowHeight = row->settings.height;
            height += rowHeight;
            continue;
        }
        if (row->settings.relativeHeight >= 0.0f && updateChildren)
            rowHeight = 0;
        // In a fresh measure relative rows add nothing, as their height comes from the table
        // later; in a recount those above zero add the height they have now. Fixed rows were added
        // above in both cases.
        if (updateChildren ? row->IsAutomatic() : row->settings.relativeHeight != 0.0f)
            height += rowHeight;
    }
    // Columns of 40 and 60 with a spacing of 5 and margins of 10 give 5 + 20 + 100 = 125.
    const int width = (m_columnCount - 1) * m_hSpacing + 2 * GetHMargin() +
                      std::accumulate(m_columnWidths.begin(), m_columnWidths.end(), 0);
    SetContentSize(C2DSize(width, height));
}

void CTableLayoutCell::ApplyRelativeSizes(std::vector<float>& columnFlex, float& rowFlexTotal, bool& changed)
{
    const C2DSize table = GetSize();
    size_t i = 0;
    for (CRow* row : m_rows)
    {
        int& rowHeight = m_rowHeights[i++];
        if (row->settings.relativeHeight >= 0.0f && row->settings.height < 0)
        {
            // A share of the height inside the margins, with the fraction cut off; row spacing is
            // not taken out. A table 200 high with margins of 10 gives a row of 0.5 a height of
            // 90.
            rowHeight = static_cast<int>(row->settings.relativeHeight *
                                         static_cast<float>(table.GetHeight() - 2 * GetVMargin()));
            changed = true;
        }
        rowFlexTotal += PositiveFlex(row->settings.flex);
        size_t column = 0;
        for (CChildEntry& entry : row->cells)
        {
            if (!CountsInLayout(entry))
                continue;
            const CLayoutOptions& o = entry.options;
            const C2DSize current = entry.cell->GetSize();
            C2DSize wanted = current;
            if (o.GetRelativeWidth() >= 0.0f)
                wanted.SetWidth(static_cast<int>(o.GetRelativeWidth() *
                                                 static_cast<float>(table.GetWidth() - 2 * GetHMargin())));
            if (o.GetRelativeHeight() >= 0.0f)
                wanted.SetHeight(static_cast<int>(o.GetRelativeHeight() * static_cast<float>(rowHeight)));
            if (wanted != current)
            {
                entry.cell->SetSize(wanted);
                changed = true;
            }
            // A column's flex is the largest among its cells, while rows add theirs up in
            // rowFlexTotal, since each row holds a single flex of its own.
            columnFlex[column] = std::max(columnFlex[column], PositiveFlex(o.GetFlex()));
            ++column;
        }
    }
}

void CTableLayoutCell::ApplyFlex(const std::vector<float>& columnFlex, float rowFlexTotal)
{
    const C2DSize table = GetSize();
    bool changed = false;

    // Shares given to rows whose height a recount would derive again from their cells.
    std::vector<int> rowShares(m_rowHeights.size(), 0);
    // Negative when the content is larger than the table: the shares are then negative and the
    // flexible rows shrink.
    const int spareHeight = table.GetHeight() - GetContentSize().GetHeight();
    if (spareHeight != 0)
    {
        const double perUnit = rowFlexTotal != 0.0f ? spareHeight / static_cast<double>(rowFlexTotal) : 0.0;
        double carried = 0.0;
        size_t i = 0;
        for (CRow* row : m_rows)
        {
            const size_t index = i++;
            const float flex = PositiveFlex(row->settings.flex);
            if (flex == 0.0f)
                continue;
            // The rounding error is carried to the next row so that the shares add up to the spare
            // height: 10 over three rows of flex 1 gives 3, 4 and 3.
            carried += flex * perUnit;
            const int share = RoundToNearest(carried);
            carried -= share;
            m_rowHeights[index] += share;
            // A relative row is left out because a recount keeps its height, share included.
            if (row->settings.relativeHeight < 0.0f || row->settings.height >= 0)
                rowShares[index] = share;
            changed = changed || share != 0;
        }
    }

    const float columnFlexTotal = std::accumulate(columnFlex.begin(), columnFlex.end(), 0.0f);
    const double perUnit = columnFlexTotal != 0.0f ? (table.GetWidth() - GetContentSize().GetWidth()) /
                                                         static_cast<double>(columnFlexTotal)
                                                   : 0.0;
    size_t i = 0;
    for (CRow* row : m_rows)
    {
        const int rowHeight = m_rowHeights[i++];
        double carried = 0.0;
        size_t column = 0;
        for (CChildEntry& entry : row->cells)
        {
            if (!CountsInLayout(entry))
                continue;
            const CLayoutOptions& o = entry.options;
            const C2DSize current = entry.cell->GetSize();
            C2DSize wanted = current;
            const float flex = PositiveFlex(o.GetFlex());
            if (flex != 0.0f)
            {
                carried += perUnit * flex;
                const int share = RoundToNearest(carried);
                carried -= share;
                // A cell gets the part of the column that its flex is of the column's flex, plus
                // its share of the spare width. In a column 80 wide with flex 2 and 10 spare per
                // unit, a cell of flex 1 becomes 40 + 10 = 50 and one of flex 2 becomes 80 + 20 =
                // 100. The divisor is not zero, being at least this cell's flex.
                wanted.SetWidth(RoundToNearest(flex * m_columnWidths[column] / columnFlex[column]) +
                                share);
            }
            // Applied a second time because the row may just have gained or lost height by its
            // flex.
            if (o.GetRelativeHeight() >= 0.0f)
                wanted.SetHeight(static_cast<int>(o.GetRelativeHeight() * static_cast<float>(rowHeight)));
            if (wanted != current)
            {
                entry.cell->SetSize(wanted);
                changed = true;
            }
            ++column;
        }
    }
    if (!changed)
        return;

    ComputeContentSize(false);
    // The recount derives automatic and fixed rows from their cells and settings again, which
    // would take their flex share back: give it to them once more.
    int given = 0;
    // A fixed row of 30 with a share of 12 is back at 30 after the recount; this makes it 42 and
    // the content 12 higher.
    for (size_t r = 0; r < rowShares.size(); ++r)
    {
        m_rowHeights[r] += rowShares[r];
        given += rowShares[r];
    }
    if (given != 0)
        SetContentSize(C2DSize(GetContentSize().GetWidth(), GetContentSize().GetHeight() + given));
}

void CTableLayoutCell::Place(const C2DPoint& origin, const C2DPoint& position)
{
    StorePlacement(origin, position);
    const C2DVector offset = GetOffset();
    const C2DPoint contentOrigin(origin.GetX() + offset.GetX(), origin.GetY() + offset.GetY());
    // Turns a cell's x into one counted from the inner area: with the content origin at 110 and a
    // margin of 5, a cell at 115 gets position 0.
    const C2DPoint toPosition(-contentOrigin.GetX() - GetHMargin(), -contentOrigin.GetY() - GetVMargin());

    std::vector<ILayoutCell*> eventsWereEnabled;
    // The passes below may size a cell twice, so cell events stay off until all are placed. Only
    // cells that had them on are noted, so one that was silent before stays silent.
    ForEachCell(
        [&eventsWereEnabled](CChildEntry& entry)
        {
            if (entry.cell->EnableEvents(false))
                eventsWereEnabled.push_back(entry.cell);
        });

    const auto countsMatch = [this]
    {
        return static_cast<size_t>(m_columnCount) == m_columnWidths.size() &&
               static_cast<size_t>(m_rowCount) == m_rowHeights.size();
    };
    if (!countsMatch())
        ComputeContentSize(true);
    // Checked again because measuring does nothing while no row has a cell; the table then places
    // nothing.
    if (countsMatch())
    {
        std::vector<float> columnFlex(m_columnWidths.size(), 0.0f);
        float rowFlexTotal = 0.0f;
        bool changed = false;
        ApplyRelativeSizes(columnFlex, rowFlexTotal, changed);
        // ApplyFlex takes the spare room from the content size, which has to include the relative
        // sizes by then.
        if (changed)
            ComputeContentSize(false);
        ApplyFlex(columnFlex, rowFlexTotal);
        PlaceCells(contentOrigin, toPosition);
    }

    for (ILayoutCell* cell : eventsWereEnabled)
        cell->EnableEvents(true);
}

void CTableLayoutCell::PlaceCells(const C2DPoint& c, const C2DPoint& d)
{
    const C2DSize table = GetSize();
    const C2DSize content = GetContentSize();
    // The content size includes both margins, so the spare room is what lies beyond them: 100 high
    // with content of 60 and align 1 starts 20 lower. When the content is larger, the spare is
    // negative and centred or end-aligned content starts before the margin.
    const auto aligned = [](int start, int spare, int align)
    {
        if (align == 2)
            return start + spare;
        if (align == 1)
            return start + spare / 2;
        return start;
    };
    int y = aligned(c.GetY() + GetVMargin(), table.GetHeight() - content.GetHeight(),
                    static_cast<int>(GetInternalVAlign()));
    const int x0 = aligned(c.GetX() + GetHMargin(), table.GetWidth() - content.GetWidth(),
                           static_cast<int>(GetInternalHAlign()));

    size_t i = 0;
    for (CRow* row : m_rows)
    {
        const int rowHeight = m_rowHeights[i++];
        int x = x0;
        size_t column = 0;
        for (CChildEntry& entry : row->cells)
        {
            if (!entry.cell)
                continue;
            if (!entry.cell->IsVisible())
            {
                // A hidden cell is still placed, because Place is where a cell such as
                // CLightWidgetLayoutCell hides its widget. It takes no column, in step with the
                // measuring passes.
                entry.cell->Place(C2DPoint(0, 0), C2DPoint(0, 0));
                continue;
            }
            const CLayoutOptions& o = entry.options;
            const C2DSize s = entry.cell->GetSize();
            const int boxWidth = m_columnWidths[column];
            // The cell is aligned inside its column's box: 60 wide in a box of 100 at x 10, it
            // lands at 10, at 30 when centred and at 50 when right-aligned.
            int cx = x;
            if (o.GetHAlign() == Velto::Core::Align::kHAlignRight)
                cx = x + boxWidth - s.GetWidth();
            else if (o.GetHAlign() == Velto::Core::Align::kHAlignCenter)
                cx = x + (boxWidth - s.GetWidth()) / 2;
            int cy = y;
            if (o.GetVAlign() == Velto::Core::Align::kVAlignBottom)
                cy = y + rowHeight - s.GetHeight();
            else if (o.GetVAlign() == Velto::Core::Align::kVAlignCenter)
                cy = y + (rowHeight - s.GetHeight()) / 2;
            // Positions run from the inner area's left and from the row's top.
            entry.cell->Place(C2DPoint(cx, cy), C2DPoint(cx + d.GetX(), cy - y));
            x += boxWidth + m_hSpacing;
            ++column;
        }
        // Every row moves y on by the spacing, even one with nothing visible, as the content
        // height counts it.
        y += rowHeight + m_vSpacing;
    }
}

} // namespace Velto::Layout
