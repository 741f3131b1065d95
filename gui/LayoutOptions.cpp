/*
 * Holds the layout settings of one child and tells listeners when one of them really changes. Each
 * setter compares first, stores next and notifies last, so a listener that reads the getters finds
 * the new value. The float setters share SetFloat, while copying goes through CopyValues, which
 * bypasses the setters and notifies nobody.
 */
#include "gui/LayoutOptions.h"

namespace Velto::Layout
{

CLayoutOptions::CLayoutOptions(const CLayoutOptions& other) : ILayoutOptions()
{
    CopyValues(other);
}

CLayoutOptions& CLayoutOptions::operator=(const CLayoutOptions& other)
{
    if (this != &other)
        CopyValues(other);
    return *this;
}

// m_changed stays out of the copy, so each object keeps its own listeners. A field added to the
// class must be added here too, or copies lose it.
void CLayoutOptions::CopyValues(const CLayoutOptions& other)
{
    m_hAlign = other.m_hAlign;
    m_vAlign = other.m_vAlign;
    m_hPosition = other.m_hPosition;
    m_vPosition = other.m_vPosition;
    m_hPositionSet = other.m_hPositionSet;
    m_vPositionSet = other.m_vPositionSet;
    m_relativeWidth = other.m_relativeWidth;
    m_relativeHeight = other.m_relativeHeight;
    m_flex = other.m_flex;
}

void CLayoutOptions::SetVAlign(EVAlign align)
{
    if (m_vAlign == align)
        return;
    m_vAlign = align;
    m_changed.Notify();
}

void CLayoutOptions::SetHAlign(EHAlign align)
{
    if (m_hAlign == align)
        return;
    m_hAlign = align;
    m_changed.Notify();
}

void CLayoutOptions::SetHPosition(int position)
{
    // Setting 0 on fresh options still notifies: the stored position is 0 already, but
    // m_hPositionSet is false.
    if (m_hPositionSet && m_hPosition == position)
        return;
    m_hPosition = position;
    m_hPositionSet = true;
    m_changed.Notify();
}

void CLayoutOptions::SetVPosition(int position)
{
    if (m_vPositionSet && m_vPosition == position)
        return;
    m_vPosition = position;
    m_vPositionSet = true;
    m_changed.Notify();
}

void CLayoutOptions::SetFloat(float& field, float value)
{
    // Exact comparison on purpose: any change of the stored value relays the parent out. A NaN is
    // no change at all and is not stored, so a layout never computes with one.
    if (field == value || value != value)
        return;
    field = value;
    m_changed.Notify();
}

void CLayoutOptions::SetRelativeWidth(float fraction)
{
    SetFloat(m_relativeWidth, fraction);
}

void CLayoutOptions::SetRelativeHeight(float fraction)
{
    SetFloat(m_relativeHeight, fraction);
}

void CLayoutOptions::SetFlex(float flex)
{
    SetFloat(m_flex, flex);
}

} // namespace Velto::Layout
