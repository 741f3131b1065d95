#pragma once

// A group that arranges its children in a row, a column, or a stack of layers, with margins,
// spacing between children, per-child alignment, fixed positions, sizes relative to the group and
// flex shares of the spare space.

#include "gui/BaseGroupLayoutCell.h"

#include <list>

namespace Velto::Layout
{

enum ELayoutType
{
    kLayoutHorizontal = 0,
    kLayoutVertical = 1,
    kLayoutStack = 2
};

class CGroupLayoutCell : public CBaseGroupLayoutCell
{
public:
    CGroupLayoutCell(int preferredWidth, int preferredHeight, int hMargin, int vMargin, int spacing,
                     ELayoutType type);
    // Drops every entry: owned children are deleted (without their `RemoveAll`), borrowed ones are
    // left without a parent.
    ~CGroupLayoutCell() override;

    ILayoutOptions* AddCell(ILayoutCell* cell, const CLayoutOptions& options, bool owned) override;
    void RemoveCell(ILayoutCell* cell, bool deleteIfOwned) override;
    void SetInsertAfter(ILayoutCell* cell) override;
    ILayoutCell* GetInsertAfter() const override;
    void RemoveAll() override;
    void SetAutoLayout(bool autoLayout) override;
    bool EnableEvents(bool enable) override;
    void Place(const C2DPoint& origin, const C2DPoint& position) override;

    void SetSpacing(int spacing);
    int GetSpacing() const { return m_spacing; }
    void SetLayoutType(ELayoutType type);
    ELayoutType GetLayoutType() const { return m_type; }
    // Rows wrap into further rows (columns into further columns) where the group is too small.
    void SetReflow(bool reflow);
    bool IsReflow() const { return m_reflow; }

protected:
    void ComputeContentSize(bool updateChildren) override;

private:
    using Entries = std::list<CChildEntry>;

    // Unlinks the entry's cell from this group and deletes it when owned and asked.
    void ReleaseEntry(CChildEntry& entry, bool deleteIfOwned);
    void ApplyRelativeSizes(bool& changed, float& flexTotal);
    void ApplyFlex(float flexTotal, bool& changed);
    void PlaceLine(const C2DPoint& contentOrigin, const C2DPoint& toPosition);
    void ComputeReflowContentSize(bool updateChildren);
    void PlaceReflow(const C2DPoint& contentOrigin, const C2DPoint& toPosition);
    void PlaceStack(const C2DPoint& contentOrigin, const C2DPoint& toPosition);

    Entries m_children;
    Entries::iterator m_insertion;
    int m_spacing;
    ELayoutType m_type;
    bool m_reflow = false;
};

} // namespace Velto::Layout
