#pragma once

// What every group cell shares: margins, a preferred size used on axes that do not fit their
// content, the alignment of the content as a whole inside a larger group, and the command that lays
// the group out again when a child's options change.

#include "core/Command.h"
#include "gui/LayoutCell.h"
#include "gui/LayoutOptions.h"

namespace Velto::Layout
{

// One child of a group: the cell (null once removed), the group's copy of its options, and whether
// the group deletes the cell when it drops the entry.
struct CChildEntry
{
    ILayoutCell* cell = nullptr;
    CLayoutOptions options;
    bool owned = false;
};

// A child takes part in a layout while it is visible.
inline bool CountsInLayout(const CChildEntry& entry)
{
    return entry.cell && entry.cell->IsVisible();
}

// Only a positive flex takes a share of spare space. A negative one would turn the share around and
// could leave a column whose largest flex is 0 to divide by; NaN gives no share either.
inline float PositiveFlex(float flex)
{
    return flex > 0.0f ? flex : 0.0f;
}

// Layout positions and shares round halves away from zero.
inline int RoundToNearest(double x)
{
    return static_cast<int>(x < 0.0 ? x - 0.5 : x + 0.5);
}

class CBaseGroupLayoutCell : public CLayoutCell, public virtual IGroupLayoutCell
{
public:
    ~CBaseGroupLayoutCell() override = default;

    void UpdateSize() override;

    void SetInternalAlignment(EHAlign hAlign, EVAlign vAlign) override;
    void SetInternalHAlign(EHAlign align) override;
    EHAlign GetInternalHAlign() const override { return m_internalHAlign; }
    void SetInternalVAlign(EVAlign align) override;
    EVAlign GetInternalVAlign() const override { return m_internalVAlign; }
    void SetFitWidth(bool fit) override;
    void SetFitHeight(bool fit) override;
    void SetFitToContent(bool fit);
    void SetPreferredSize(const C2DSize& size) override;
    void SetHMargin(int margin) override;
    int GetHMargin() const override { return m_hMargin; }
    void SetVMargin(int margin) override;
    int GetVMargin() const override { return m_vMargin; }

    bool IsFitWidth() const { return m_fitWidth; }
    bool IsFitHeight() const { return m_fitHeight; }
    C2DSize GetPreferredSize() const { return m_preferredSize; }
    C2DSize GetContentSize() const { return m_contentSize; }

protected:
    CBaseGroupLayoutCell(int hMargin, int vMargin);

    // Recomputes the content size; with `updateChildren` the children update their own sizes first.
    virtual void ComputeContentSize(bool updateChildren) = 0;
    // A relatively sized axis asks for no more than the child's minimum: the group decides it.
    virtual C2DSize GetChildSize(CChildEntry& entry, bool update);

    void SetContentSize(const C2DSize& size) { m_contentSize = size; }
    Velto::Core::ICommand& GetRelayoutCommand() { return m_relayout; }

private:
    void OnOptionsChanged() { Invalidate(); }

    Velto::Core::TCommand<CBaseGroupLayoutCell> m_relayout{this, &CBaseGroupLayoutCell::OnOptionsChanged};
    int m_hMargin;
    int m_vMargin;
    C2DSize m_preferredSize;
    EHAlign m_internalHAlign = Velto::Core::Align::kHAlignLeft;
    EVAlign m_internalVAlign = Velto::Core::Align::kVAlignTop;
    bool m_fitWidth = true;
    bool m_fitHeight = true;
    C2DSize m_contentSize;
};

} // namespace Velto::Layout
