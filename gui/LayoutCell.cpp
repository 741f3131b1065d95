/*
 * Keeps a cell's size, place and parent link, and turns changes to them into layout work. With
 * auto layout on, `Invalidate` recomputes the size and then either passes the work up to the
 * parent or places the cell again where it was. With auto layout off, it only leaves the cell
 * dirty, until `Layout` or `SetAutoLayout` catches up. Size and position listeners are held back
 * during that pass by `EnableEvents`, which compares against a snapshot at the end.
 */
#include "gui/LayoutCell.h"

namespace Velto::Layout
{

CLayoutCell::~CLayoutCell()
{
    // A parent that merely borrows this cell would otherwise keep an entry pointing at freed
    // memory and lay it out at its next change. Groups clear the link before they delete a child
    // they own, so this only reaches parents that are still using the cell.
    DetachFromParent();
}

void CLayoutCell::SetSize(const C2DSize& requested)
{
    // A fixed axis ignores the request but still passes through the limits. With maximum 200 and
    // minimum 250, a request of 300 becomes 200 and then 250.
    C2DSize size = m_size;
    if (!m_fixedWidth)
        size.SetWidth(requested.GetWidth());
    if (!m_fixedHeight)
        size.SetHeight(requested.GetHeight());

    // The minimum is applied last, so it wins over a smaller maximum.
    if (m_maxSize.GetWidth() >= 0 && size.GetWidth() > m_maxSize.GetWidth())
        size.SetWidth(m_maxSize.GetWidth());
    if (m_maxSize.GetHeight() >= 0 && size.GetHeight() > m_maxSize.GetHeight())
        size.SetHeight(m_maxSize.GetHeight());
    if (m_minSize.GetWidth() >= 0 && size.GetWidth() < m_minSize.GetWidth())
        size.SetWidth(m_minSize.GetWidth());
    if (m_minSize.GetHeight() >= 0 && size.GetHeight() < m_minSize.GetHeight())
        size.SetHeight(m_minSize.GetHeight());

    if (size == m_size)
        return;
    m_size = size;
    m_dirty = true;
    m_sizeChanged.Notify();
}

void CLayoutCell::Layout(const C2DPoint& origin)
{
    UpdateSize();
    Place(origin, C2DPoint(0, 0));
}

void CLayoutCell::Relayout()
{
    // `Layout` takes a reference, and placing may overwrite `m_origin` during the pass.
    const C2DPoint origin = m_origin;
    Layout(origin);
}

void CLayoutCell::SetParent(IGroupLayoutCell* parent, ILayoutOptions* options)
{
    m_parent = parent;
    m_options = options;
}

void CLayoutCell::DetachFromParent()
{
    if (!m_parent)
        return;
    IGroupLayoutCell* parent = m_parent;
    // The options live in the parent's entry, which `RemoveCell` drops, so the pointer is cleared
    // first. Passing false keeps even an owned cell alive, which the destructor relies on.
    m_options = nullptr;
    parent->RemoveCell(this, false);
    m_parent = nullptr;
}

void CLayoutCell::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    // Stays set while auto layout is off, so a later `Invalidate` still tells the parent, even if
    // the size is unchanged.
    m_visibilityChanged = true;
    Invalidate();
}

bool CLayoutCell::IsShown() const
{
    if (!m_visible)
        return false;
    return !m_parent || m_parent->IsShown();
}

void CLayoutCell::SetAutoLayout(bool autoLayout)
{
    m_autoLayout = autoLayout;
    if (autoLayout && m_dirty)
        Invalidate();
}

void CLayoutCell::Invalidate()
{
    m_dirty = true;
    if (!m_autoLayout)
        return;

    // The previous state is kept so that a nested pass leaves switching events on to the outermost
    // one.
    const bool eventsWereEnabled = EnableEvents(false);
    const C2DSize before = m_size;

    UpdateSize();

    // A relatively sized axis belongs to the parent: the cell's own update must not change it.
    if (m_options && m_options->GetFlex() == 0.0f)
    {
        // If the parent gave a width of 100 and the content asks for 140, the width returns to 100
        // here, and the parent is not invalidated for it.
        C2DSize size = m_size;
        if (m_options->GetRelativeWidth() >= 0.0f)
            size.SetWidth(before.GetWidth());
        if (m_options->GetRelativeHeight() >= 0.0f)
            size.SetHeight(before.GetHeight());
        SetSize(size);
    }

    if (m_visibilityChanged)
    {
        if (m_parent)
            m_parent->Invalidate();
        else
            PlaceAgain();
    }
    else if (m_size != before && m_parent && m_visible)
    {
        m_parent->Invalidate();
    }
    else
    {
        PlaceAgain();
    }

    m_visibilityChanged = false;
    if (eventsWereEnabled)
        EnableEvents(true);
}

bool CLayoutCell::EnableEvents(bool enable)
{
    const bool previous = m_eventsEnabled;
    if (enable == previous)
        return previous;

    m_eventsEnabled = enable;
    m_sizeChanged.SetEnabled(enable);
    m_positionChanged.SetEnabled(enable);
    if (enable)
    {
        // One notification for the whole pass, none when it ended where it began.
        if (GetSize() != m_sizeSnapshot)
            m_sizeChanged.Notify();
        if (GetPosition() != m_positionSnapshot)
            m_positionChanged.Notify();
    }
    else
    {
        // A size going 100, 140, 100 between here and re-enabling matches the snapshot and
        // notifies nobody.
        m_positionSnapshot = GetPosition();
        m_sizeSnapshot = GetSize();
    }
    return previous;
}

void CLayoutCell::SetFixed(bool width, bool height, const C2DSize& size)
{
    // Fixing accumulates: fixing the width and later the height leaves both fixed.
    m_fixedWidth = m_fixedWidth || width;
    m_fixedHeight = m_fixedHeight || height;

    C2DSize fixed = m_size;
    if (width)
        fixed.SetWidth(size.GetWidth());
    if (height)
        fixed.SetHeight(size.GetHeight());
    if (fixed == m_size)
        return;
    // Written directly because `SetSize` would ignore the axes just fixed; the limits are
    // therefore not applied here.
    m_size = fixed;
    OnSizeChanged();
}

void CLayoutCell::SetFixedSize(const C2DSize& size)
{
    SetFixed(true, true, size);
}

void CLayoutCell::SetFixedHeight(const C2DSize& size)
{
    SetFixed(false, true, size);
}

void CLayoutCell::SetFixedWidth(const C2DSize& size)
{
    SetFixed(true, false, size);
}

void CLayoutCell::OnSizeChanged()
{
    m_dirty = true;
    m_sizeChanged.Notify();
    if (!m_autoLayout)
        return;
    if (m_parent)
        m_parent->Invalidate();
    else
        PlaceAgain();
}

void CLayoutCell::SetMaxSize(const C2DSize& size)
{
    if (m_maxSize == size)
        return;
    m_maxSize = size;
    Invalidate();
}

void CLayoutCell::SetMinSize(const C2DSize& size)
{
    if (m_minSize == size)
        return;
    m_minSize = size;
    Invalidate();
}

void CLayoutCell::SetOffset(const C2DVector& offset)
{
    if (m_offset == offset)
        return;
    m_offset = offset;
    // Runs even without auto layout, since an offset changes no size.
    PlaceAgain();
}

void CLayoutCell::StorePlacement(const C2DPoint& origin, const C2DPoint& position)
{
    // Stored before the comparison: when only the parent moves, the origin changes but position
    // listeners hear nothing.
    m_origin = origin;
    if (m_position == position)
        return;
    m_position = position;
    m_positionChanged.Notify();
}

} // namespace Velto::Layout
