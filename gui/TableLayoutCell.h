#pragma once

// A table of cells in rows: the n-th visible cell of every row lies in the n-th column; columns are
// as wide as their widest cell and rows as high as their tallest one unless a row has a fixed or
// relative height. Rows share spare height by flex, cells spare width by flex.

#include "gui/BaseGroupLayoutCell.h"

#include <list>
#include <vector>

namespace Velto::Layout
{

// A row handed out by a table; `Remove` has the table drop and destroy it.
class ITableLayoutRow
{
public:
    virtual void Remove() = 0;
    virtual ~ITableLayoutRow() = default;
};

// How one row is sized. Negative relative height and height: as high as its tallest visible cell.
struct CTableRowSettings
{
    float relativeHeight = -1.0f; // a fraction of the table's inner height
    int height = -1;              // pixels
    float flex = 0.0f;
};

class CTableLayoutCell : public CBaseGroupLayoutCell
{
public:
    CTableLayoutCell(int preferredWidth, int preferredHeight, int hMargin, int vMargin, int hSpacing,
                     int vSpacing);
    // Destroys every row: owned cells are deleted, borrowed ones are left without a parent.
    ~CTableLayoutCell() override;

    // Inserted before the row insertion point; the new row becomes the current row.
    ITableLayoutRow* AddRow(const CTableRowSettings& settings);
    virtual void RemoveRow(ITableLayoutRow* row);
    // Null: new rows go first and there is no current row.
    virtual void SetRowInsertAfter(ITableLayoutRow* row);
    virtual ITableLayoutRow* GetCurrentRow() const;

    // Cells go into the current row; without one `AddCell` returns null.
    ILayoutOptions* AddCell(ILayoutCell* cell, const CLayoutOptions& options, bool owned) override;
    void RemoveCell(ILayoutCell* cell, bool deleteIfOwned) override;
    void SetInsertAfter(ILayoutCell* cell) override;
    ILayoutCell* GetInsertAfter() const override;
    void RemoveAll() override;
    void SetAutoLayout(bool autoLayout) override;
    bool EnableEvents(bool enable) override;
    void Place(const C2DPoint& origin, const C2DPoint& position) override;

    int GetHSpacing() const { return m_hSpacing; }
    int GetVSpacing() const { return m_vSpacing; }
    int GetColumnCount() const { return m_columnCount; }
    int GetRowCount() const { return m_rowCount; }
    // As of the last layout pass.
    const std::vector<int>& GetColumnWidths() const { return m_columnWidths; }
    const std::vector<int>& GetRowHeights() const { return m_rowHeights; }

protected:
    void ComputeContentSize(bool updateChildren) override;

private:
    class CRow;
    using Rows = std::list<CRow*>;
    using Entries = std::list<CChildEntry>;

    // Unlinks the entry's cell from this table and deletes it when owned and asked.
    void ReleaseEntry(CChildEntry& entry, bool deleteIfOwned);
    void DestroyRow(CRow* row);
    CRow* CurrentRow() const;
    void SetRowInsertion(Rows::iterator insertion);
    int LargestCellCount() const;
    template <class F> void ForEachCell(F&& f);
    void ApplyRelativeSizes(std::vector<float>& columnFlex, float& rowFlexTotal, bool& changed);
    void ApplyFlex(const std::vector<float>& columnFlex, float rowFlexTotal);
    void PlaceCells(const C2DPoint& contentOrigin, const C2DPoint& toPosition);

    int m_hSpacing;
    int m_vSpacing;
    int m_columnCount = 0;
    int m_rowCount = 0;
    std::vector<int> m_columnWidths;
    std::vector<int> m_rowHeights;
    Rows m_rows;
    Entries::iterator m_cellInsertion; // into the current row's cells; meaningless without one
    Rows::iterator m_rowInsertion;     // the current row is the one just before it
};

} // namespace Velto::Layout
