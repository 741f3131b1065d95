/*
 * Holds the settings shared by group cells and settles a group's own size. Each setter calls
 * Invalidate only on a real change. UpdateSize then has the derived class compute the content
 * size, which it reports through SetContentSize, and chooses between content and preferred size
 * for each axis.
 */
#include "gui/BaseGroupLayoutCell.h"

#include <algorithm>

namespace Velto::Layout
{

CBaseGroupLayoutCell::CBaseGroupLayoutCell(int hMargin, int vMargin) : m_hMargin(hMargin), m_vMargin(vMargin)
{
}

// A cell that is not dirty keeps its size. Otherwise each axis is chosen separately: content of
// 200 by 50 with a preferred width of 300 and only the height fitted gives 300 by 50.
void CBaseGroupLayoutCell::UpdateSize()
{
    if (!IsDirty())
        return;
    ComputeContentSize(true);
    C2DSize size = m_contentSize;
    if (!m_fitWidth)
        size.SetWidth(m_preferredSize.GetWidth());
    if (!m_fitHeight)
        size.SetHeight(m_preferredSize.GetHeight());
    SetSize(size);
    ClearDirty();
}

// The entry's cell must not be null, so callers have to skip removed children first. Without
// update the child's current size is returned unchanged.
C2DSize CBaseGroupLayoutCell::GetChildSize(CChildEntry& entry, bool update)
{
    if (update)
        entry.cell->UpdateSize();
    C2DSize size = entry.cell->GetSize();
    if (update)
    {
        const C2DSize minimum = entry.cell->GetMinSize();
        // A relative value of 0 or more counts as set, a negative one as unset. A child 300 wide
        // with relative width 0.5 and minimum 40 reports 40; a negative minimum counts as 0.
        if (entry.options.GetRelativeWidth() >= 0.0f)
            size.SetWidth(std::max(0, minimum.GetWidth()));
        if (entry.options.GetRelativeHeight() >= 0.0f)
            size.SetHeight(std::max(0, minimum.GetHeight()));
    }
    return size;
}

void CBaseGroupLayoutCell::SetInternalAlignment(EHAlign hAlign, EVAlign vAlign)
{
    if (m_internalHAlign == hAlign && m_internalVAlign == vAlign)
        return;
    m_internalHAlign = hAlign;
    m_internalVAlign = vAlign;
    Invalidate();
}

void CBaseGroupLayoutCell::SetInternalHAlign(EHAlign align)
{
    if (m_internalHAlign == align)
        return;
    m_internalHAlign = align;
    Invalidate();
}

void CBaseGroupLayoutCell::SetInternalVAlign(EVAlign align)
{
    if (m_internalVAlign == align)
        return;
    m_internalVAlign = align;
    Invalidate();
}

void CBaseGroupLayoutCell::SetFitWidth(bool fit)
{
    if (m_fitWidth == fit)
        return;
    m_fitWidth = fit;
    Invalidate();
}

void CBaseGroupLayoutCell::SetFitHeight(bool fit)
{
    if (m_fitHeight == fit)
        return;
    m_fitHeight = fit;
    Invalidate();
}

void CBaseGroupLayoutCell::SetFitToContent(bool fit)
{
    // Both axes are compared and stored together, so changing the two costs a single Invalidate.
    if (m_fitWidth == fit && m_fitHeight == fit)
        return;
    m_fitWidth = fit;
    m_fitHeight = fit;
    Invalidate();
}

void CBaseGroupLayoutCell::SetPreferredSize(const C2DSize& size)
{
    if (m_preferredSize == size)
        return;
    m_preferredSize = size;
    Invalidate();
}

void CBaseGroupLayoutCell::SetHMargin(int margin)
{
    if (m_hMargin == margin)
        return;
    m_hMargin = margin;
    Invalidate();
}

void CBaseGroupLayoutCell::SetVMargin(int margin)
{
    if (m_vMargin == margin)
        return;
    m_vMargin = margin;
    Invalidate();
}

} // namespace Velto::Layout
