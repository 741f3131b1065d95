/*
 * Keeps a tree of widgets that are drawn and fed input through one host. A change in a widget's
 * graphics enters at InvalidateRect and climbs parent by parent through InvalidateShown to the
 * host; drawing comes back down through CRecursiveGraphics, which draws a widget and then its
 * children. Input arrives at the light mouse and keyboard targets, which pass it to the widget's
 * own handler and then to listeners. The host and input manager are stored at the root only and
 * found by walking up, so a subtree must be forgotten before its link to the parent is cut.
 */
#include "gui/LightWidget.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "graphics/Simple2DRegion.h"
#include "gui/Cursor.h"
#include "platform/appkit/AppKit.h"

namespace Velto::GUI
{

using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;
using Core::C2DVector;

namespace
{

// Whether the rectangle and the one at origin of size share a pixel.
bool Meet(const C2DRectangle& a, const C2DPoint& origin, const C2DSize& size)
{
    // Widened to 64 bits, so that adding a width to a coordinate near the limit of int cannot
    // overflow.
    const std::int64_t x = origin.GetX();
    const std::int64_t y = origin.GetY();
    // Edges are half open: a rectangle at x 0 of width 10 covers 0 to 9, so an origin at x 10
    // fails 10 < 10 and does not meet it. Anything without width or height meets nothing.
    return size.GetWidth() > 0 && size.GetHeight() > 0 && a.GetWidth() > 0 && a.GetHeight() > 0 &&
           x < std::int64_t{a.GetX()} + a.GetWidth() && a.GetX() < x + size.GetWidth() &&
           y < std::int64_t{a.GetY()} + a.GetHeight() && a.GetY() < y + size.GetHeight();
}

} // namespace

// By Cocoa's rules arrowCursor returns an object the caller does not own, hence the retain before
// the CCursor is given it.
CLightWidget::CLightWidget() : m_cursor(new CCursor(static_cast<NSCursor*>(NSCursor::arrowCursor()->retain())))
{
}

CLightWidget::~CLightWidget()
{
    // The derived part (and with it the graphics) is gone: nothing here may draw, measure or
    // invalidate. The host forgets the whole subtree, the parent forgets this widget, and the
    // children leave without being told to redraw.
    ForgetSubtree(GetInputManager());
    // EraseChild only tidies the lists. RemoveChild would ask this widget for its rectangle, and
    // so for graphics that no longer exist.
    if (m_parent != nullptr)
    {
        m_parent->EraseChild(m_parent->FindChild(*this));
        m_parent = nullptr;
    }
    std::vector<CChild> children;
    children.swap(m_children);
    for (const CChild& entry : children)
    {
        // Cleared before the delete, so that the child's own destructor does not look for itself
        // in this parent.
        entry.widget->m_parent = nullptr;
        if (entry.owned)
        {
            delete entry.widget;
        }
    }
    m_recursiveGraphics.DropCache();
    delete m_cursor;
}

void CLightWidget::SetCursor(const ICursor* cursor)
{
    // Cloned before the old one goes: the cursor given may be the one held.
    ICursor* copy = cursor != nullptr ? cursor->Clone() : nullptr;
    delete m_cursor;
    m_cursor = copy;
}

// The base constructor cannot do this, because GetGraphics is pure virtual there. m_lastSize must
// be set before the first resize, since OnGraphicsSizeChanged takes the old area from it.
void CLightWidget::ConnectGraphics()
{
    GetGraphics().GetRedrawEvent().AddListener(m_invalidateListener);
    GetGraphics().GetSizeChangedEvent().AddListener(m_sizeListener);
    m_lastSize = GetGraphics().GetSize();
    MarkPlaceChanged();
}

// Must run while the graphics still exist, so it is too late for it in the base destructor.
void CLightWidget::DisconnectGraphics()
{
    GetGraphics().GetRedrawEvent().DetachListener(&m_invalidateListener);
    GetGraphics().GetSizeChangedEvent().DetachListener(&m_sizeListener);
}

// The graphics already report the new size here, so the old area has to come from m_lastSize.
// Shrinking from 100x20 to 60x20 invalidates 100x20 first, which uncovers what lay behind, and
// then 60x20. Only then is m_lastSize replaced.
void CLightWidget::OnGraphicsSizeChanged()
{
    InvalidateRect(C2DRectangle(C2DPoint(), m_lastSize));
    Invalidate();
    m_lastSize = GetGraphics().GetSize();
    MarkPlaceChanged();
}

// One state is shown at a time, the first that applies: disabled, mouse over, focused, normal. A
// focused widget under the mouse is therefore MouseOver and falls back to Focused when the mouse
// leaves. To be called after any change of m_enabled, m_mouseOver or the focus.
void CLightWidget::UpdateState()
{
    EWidgetState state = Normal;
    if (!m_enabled)
        state = Disabled;
    else if (m_mouseOver)
        state = MouseOver;
    else if (HasFocus())
        state = Focused;
    if (state != m_state)
    {
        m_state = state;
        m_stateChanged.Notify();
    }
}

void CLightWidget::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // A greyed-out control takes no keys or wheel turns. Its children keep theirs: a disabled
    // parent does not disable them here.
    if (!enabled && HasFocus())
        GetInputManager()->SetFocus(nullptr);
    UpdateState();
    m_enabledChanged.Notify();
}

void CLightWidget::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    // InvalidateRect reaches the host only for a shown widget. Hiding must therefore invalidate
    // before the flag changes, and showing after it.
    if (m_visible)
        Invalidate();
    m_visible = visible;
    MarkPlaceChanged();
    if (m_visible)
        Invalidate();
    m_visibilityChanged.Notify();
    NotifyShownChanged();
    if (!visible)
        DropFocusFromSubtree();
}

// Climbs from the focused widget towards the root instead of searching the subtree, so the cost is
// the depth of the tree and not the number of widgets.
void CLightWidget::DropFocusFromSubtree()
{
    // Keys typed at a hidden control would change what nobody sees.
    IInputManager* manager = GetInputManager();
    if (manager == nullptr)
        return;
    for (const CLightWidget* widget = manager->GetFocus(); widget != nullptr; widget = widget->m_parent)
    {
        if (widget == this)
        {
            manager->SetFocus(nullptr);
            return;
        }
    }
}

// A hidden ancestor or a missing host makes the whole subtree not shown, whatever the flags of the
// widgets in it say. m_host is asked at the root only.
bool CLightWidget::IsShown() const
{
    if (!m_visible)
        return false;
    if (m_parent != nullptr)
        return m_parent->IsShown();
    return m_host != nullptr && m_host->IsShown();
}

void CLightWidget::SetPosition(const C2DPoint& position)
{
    if (position == m_position)
        return;
    if (IsShown())
    {
        // Invalidation maps the area through m_position, so it is needed once for the place left
        // and once more for the place taken.
        Invalidate();
        m_position = position;
        MarkPlaceChanged();
        Invalidate();
    }
    else
    {
        m_position = position;
        MarkPlaceChanged();
    }
    m_positionChanged.Notify();
    // Descendants are told as well: their position in the parent is the same, but their position
    // in the host has moved along.
    NotifyPositionInHostChanged();
}

void CLightWidget::Move(const C2DVector& delta)
{
    if (delta == C2DVector())
        return;
    C2DPoint position = m_position;
    position += delta;
    SetPosition(position);
}

// Sums the positions up to and including the root's. A widget at (5, 5) in a root at (10, 20)
// answers (15, 25).
C2DPoint CLightWidget::GetPositionInHost() const
{
    C2DPoint position = m_position;
    for (const CLightWidget* ancestor = m_parent; ancestor != nullptr; ancestor = ancestor->m_parent)
        position += ancestor->m_position;
    return position;
}

bool CLightWidget::IsTransparent() const
{
    return GetGraphics().UsesAlpha() || m_opacity < 1.0f;
}

void CLightWidget::SetOpacity(float opacity)
{
    if (!TakeOpacity(m_opacity, opacity))
        return;
    // Opacity does not change the area covered, so one invalidation is enough, unlike in
    // SetPosition.
    if (IsShown())
        Invalidate();
    m_opacityChanged.Notify();
}

void CLightWidget::SetFocusOnHover(bool focus)
{
    if (focus == m_focusOnHover)
        return;
    m_focusOnHover = focus;
    // With the mouse already inside no further enter event is due, so the focus is taken at once.
    if (focus && m_mouseOver)
        SetFocus(true);
}

// Does nothing in a tree without an input manager. Giving up the focus clears it only when this
// widget holds it, so that SetFocus(false) cannot take it from another widget.
void CLightWidget::SetFocus(bool focus)
{
    IInputManager* manager = GetInputManager();
    if (manager == nullptr)
        return;
    if (focus)
        manager->SetFocus(this);
    else if (manager->GetFocus() == this)
        manager->SetFocus(nullptr);
}

bool CLightWidget::HasFocus() const
{
    const IInputManager* manager = GetInputManager();
    return manager != nullptr && manager->GetFocus() == this;
}

void CLightWidget::SetBuffered(bool buffered)
{
    m_buffered = buffered;
    if (!buffered)
        m_recursiveGraphics.DropCache();
}

// Cuts from the area what the sibling covers. The area, the clip and the sibling's position are
// all in the coordinates of the sibling's parent, and the area is handed back in them too. What
// remains is again a single rectangle.
void CLightWidget::Reduce(C2DRectangle& area, const CLightWidget& sibling, const C2DRectangle& clip)
{
    // The size seen at the sibling's last size change rules most siblings out without asking their
    // graphics. Were it stale, a sibling would only be left out of the reduction, which makes the
    // area larger than needed, never smaller.
    if (!sibling.m_visible || !Meet(area, sibling.m_position, sibling.m_lastSize))
        return;
    C2DRectangle covered = sibling.GetRect().GetIntersection(clip);
    // Whether the sibling is see-through matters only where it meets the area; asking costs more.
    if (covered.IsEmpty() || area.GetIntersection(covered).IsEmpty())
        return;
    if (!sibling.IsTransparent())
    {
        area.Subtract(covered);
        return;
    }
    // A see-through sibling hides nothing itself; only its opaque children do.
    const C2DPoint back = -sibling.m_position;
    // The children are placed relative to the sibling, so both rectangles move into its
    // coordinates: with the sibling at (30, 10), an area at (40, 15) becomes (10, 5). The covered
    // part then serves as the children's clip, since a child is not drawn outside its parent.
    area += back;
    covered += back;
    for (const CChild& entry : sibling.m_children)
    {
        // Leaves the loop and not the function, so that the shift below is undone on every path.
        if (area.IsEmpty())
            break;
        Reduce(area, *entry.widget, covered);
    }
    area += sibling.m_position;
}

// Entry point for redraw requests, also called by the graphics' redraw event. An empty rectangle
// is dropped without any event. Whether the widget is shown is asked once here, and
// InvalidateShown relies on the answer all the way up.
void CLightWidget::InvalidateRect(const C2DRectangle& rectangle)
{
    if (rectangle.IsEmpty())
        return;
    if (!IsShown())
    {
        NoteUnseenChange();
        return;
    }
    InvalidateShown(rectangle);
}

// Entry i of the parent's tail bounds covers child i and those after it, so a change of child 3
// spoils entries 0 to 3 and the stale mark rises to at least 4. The maximum keeps a higher mark
// set by another child.
void CLightWidget::MarkPlaceChanged()
{
    if (m_parent != nullptr)
        m_parent->m_tailStale = std::max(m_parent->m_tailStale, m_parent->FindChild(*this) + 1);
}

// Works from the back, each entry extending the one after it. With five children, a stale mark of
// 4 and from 2, it starts with entry 4, fills 3 and 2 and leaves the mark at 2; entries 0 and 1
// stay stale until asked for. Hidden and empty children add nothing, but still get an entry.
const std::vector<C2DRectangle>& CLightWidget::GetTailBounds(std::size_t from)
{
    // A differing count means that children came or went since the last time, so every entry is
    // rebuilt.
    if (m_tailBounds.size() != m_children.size())
    {
        m_tailBounds.resize(m_children.size());
        m_tailStale = m_children.size();
    }
    // MarkPlaceChanged can set the mark one past the end, as FindChild answers the list size for a
    // widget that is not in it.
    m_tailStale = std::min(m_tailStale, m_children.size());
    if (m_tailStale <= from)
        return m_tailBounds;
    C2DRectangle bounds = m_tailStale < m_tailBounds.size() ? m_tailBounds[m_tailStale] : C2DRectangle();
    for (std::size_t i = m_tailStale; i-- > from;)
    {
        const CLightWidget& child = *m_children[i].widget;
        const C2DRectangle own(child.m_position, child.m_lastSize);
        if (child.m_visible && !own.IsEmpty())
        {
            if (bounds.IsEmpty())
                bounds = own;
            else
                bounds.Unite(own);
        }
        m_tailBounds[i] = bounds;
    }
    m_tailStale = from;
    return m_tailBounds;
}

void CLightWidget::NoteUnseenChange()
{
    // A widget hidden itself, or under a hidden one, is invalidated when it shows again. Only a
    // visible tree whose host is not shown loses the change: the kept pictures of the way up
    // (buffered widgets, the host's) must be drawn anew.
    CLightWidget* root = this;
    for (CLightWidget* widget = this; widget != nullptr; widget = widget->m_parent)
    {
        if (!widget->m_visible)
            return;
        root = widget;
    }
    if (root->m_host == nullptr)
        return;
    // Only the pictures containing the change are out of date, so the walk goes up; caches of
    // widgets below this one stay valid.
    for (CLightWidget* widget = this; widget != nullptr; widget = widget->m_parent)
        widget->m_recursiveGraphics.MarkCacheDirty();
    root->m_host->NoteUnseenChange();
}

void CLightWidget::InvalidateShown(const C2DRectangle& rectangle)
{
    // Shown, so every ancestor is shown too: the walk up asks no more.
    if (m_parent != nullptr)
    {
        const C2DRectangle parentArea(C2DPoint(), m_parent->GetSize());
        C2DRectangle area = rectangle;
        // From here on in the parent's coordinates. A 50x20 rectangle at the origin of a widget at
        // (80, 10) becomes (80, 10) with size 50x20, and a 100x100 parent cuts it to 20x20.
        area += m_position;
        area = area.GetIntersection(parentArea);
        // Siblings drawn above this widget may hide part of the area. Where this widget stands in
        // the list is remembered from the last time, and looked up again when it moved.
        const auto& siblings = m_parent->m_children;
        m_indexInParent = m_parent->FindChild(*this);
        const std::vector<C2DRectangle>& tail = m_parent->GetTailBounds(m_indexInParent + 1);
        for (std::size_t above = m_indexInParent + 1; above < siblings.size() && !area.IsEmpty(); ++above)
        {
            // No sibling from here on reaches the area.
            if (!Meet(area, tail[above].GetOrigin(), tail[above].GetSize()))
                break;
            const CLightWidget& sibling = *siblings[above].widget;
            if (sibling.m_visible && Meet(area, sibling.m_position, sibling.m_lastSize))
                Reduce(area, sibling, parentArea);
        }
        // With nothing left of the area the climb ends here, and neither the ancestors nor the
        // host hear of the change.
        if (!area.IsEmpty())
            m_parent->InvalidateShown(area);
    }
    else if (m_host != nullptr)
    {
        m_host->InvalidateRect(rectangle);
    }
    // Sent with the full rectangle in this widget's coordinates even when the area ran empty,
    // because m_recursiveGraphics listens to it to mark its bitmap dirty. Ancestors and host have
    // been told by now, as the climb comes first.
    m_invalidateRect.Notify(rectangle);
    m_invalidated.Notify();
}

ILightWidgetHost* CLightWidget::GetHost() const
{
    return m_parent != nullptr ? m_parent->GetHost() : m_host;
}

IWidget* CLightWidget::GetHostWidget() const
{
    ILightWidgetHost* host = GetHost();
    return host != nullptr ? host->GetWidget() : nullptr;
}

IInputManager* CLightWidget::GetInputManager() const
{
    return m_parent != nullptr ? m_parent->GetInputManager() : m_inputManager;
}

// The manager is passed in so that it is looked up once for the whole subtree, and it must be
// fetched while the widget is still linked to its old tree.
void CLightWidget::ForgetSubtree(IInputManager* manager)
{
    if (manager == nullptr)
        return;
    manager->Forget(this);
    for (const CChild& entry : m_children)
        entry.widget->ForgetSubtree(manager);
}

void CLightWidget::SetHost(ILightWidgetHost* host, IInputManager* manager)
{
    ForgetSubtree(GetInputManager());
    if (m_parent != nullptr)
        m_parent->RemoveChild(*this);
    m_parent = nullptr;
    // Set after RemoveChild, which clears both the host and the input manager through SetParent.
    m_host = host;
    m_inputManager = manager;
}

// With an unchanged parent only the host's references and the root fields are cleared, and the
// owned flag is not looked at. RemoveChild depends on this: it calls here with m_parent already
// null, so the two do not call each other without end.
void CLightWidget::SetParent(CLightWidget* parent, bool owned)
{
    ForgetSubtree(GetInputManager());
    if (parent != m_parent)
    {
        if (m_parent != nullptr)
            m_parent->RemoveChild(*this);
        m_parent = parent;
        // Not yet among the new parent's children: appended without a search, so that a parent
        // of many children takes each in constant time.
        if (parent != nullptr)
            parent->AppendChild(*this, owned);
    }
    m_host = nullptr;
    m_inputManager = nullptr;
}

bool CLightWidget::AddChild(CLightWidget& child, bool owned)
{
    if (child.m_parent != this)
    {
        child.SetParent(this, owned);
        return owned;
    }
    for (CChild& entry : m_children)
    {
        if (entry.widget == &child)
        {
            entry.owned = owned;
            return owned;
        }
    }
    // The child names this widget as its parent but is not in the list, so it is appended like a
    // new one.
    AppendChild(child, owned);
    return owned;
}

void CLightWidget::AppendChild(CLightWidget& child, bool owned)
{
    child.m_indexInParent = m_children.size();
    m_children.push_back({&child, owned});
    // The new last child belongs to the bounds of every entry. Marking all of them also covers an
    // append followed by a removal, after which the counts match again although the entries are
    // old.
    m_tailStale = m_children.size();
    InvalidateRect(child.GetRect());
}

// The index is checked against the list before it is trusted, since it may stem from another
// parent. Callers must be ready for the list size as the answer for a widget that is not a child.
std::size_t CLightWidget::FindChild(const CLightWidget& child) const
{
    // Each child knows its index as long as no sibling before it left; then it is looked up.
    if (child.m_indexInParent < m_children.size() && m_children[child.m_indexInParent].widget == &child)
        return child.m_indexInParent;
    return static_cast<std::size_t>(
        std::find_if(m_children.begin(), m_children.end(), [&child](const CChild& e) { return e.widget == &child; }) -
        m_children.begin());
}

void CLightWidget::EraseChild(std::size_t at)
{
    if (at >= m_children.size())
        return;
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(at));
    // The entries after it still hold; those before it counted the child.
    if (m_tailBounds.size() == m_children.size() + 1)
        m_tailBounds.erase(m_tailBounds.begin() + static_cast<std::ptrdiff_t>(at));
    // Entries behind the removed one moved down by one, and so does a stale mark behind it:
    // removing child 2 turns a mark of 5 into 4. A mark of 1 rises to 2, because entries 0 and 1
    // had counted the child.
    m_tailStale = std::max(at, m_tailStale > at ? m_tailStale - 1 : m_tailStale);
    for (std::size_t i = at; i < m_children.size(); ++i)
        m_children[i].widget->m_indexInParent = i;
}

bool CLightWidget::RemoveChild(CLightWidget& child)
{
    const std::size_t at = FindChild(child);
    if (at == m_children.size())
        return false;
    const bool owned = m_children[at].owned;
    EraseChild(at);
    // Out of the list already: its host forgets it now, and SetParent need not look for it again
    // (a search through every remaining sibling).
    child.ForgetSubtree(child.GetInputManager());
    child.m_parent = nullptr;
    child.SetParent(nullptr, true);
    // The child keeps its position and size when it leaves, so its rectangle still names the area
    // it uncovers here.
    InvalidateRect(child.GetRect());
    return owned;
}

void CLightWidget::RemoveAllChildren()
{
    // The removed widgets must not stay named anywhere: as focus, capture or hover of the host,
    // nor (for borrowed ones) as having this widget for parent.
    IInputManager* manager = GetInputManager();
    std::vector<CChild> children;
    children.swap(m_children);
    m_tailBounds.clear();
    m_tailStale = 0;
    for (const CChild& entry : children)
    {
        // Read before the delete below, as the rectangle needs the child's graphics.
        InvalidateRect(entry.widget->GetRect());
        entry.widget->ForgetSubtree(manager);
        // Cleared before the delete, so that the child's destructor does not turn to this parent's
        // list.
        entry.widget->m_parent = nullptr;
        if (entry.owned)
            delete entry.widget;
    }
}

// Leaves the parent and joins it again at the end of the list. The parent is kept in a local
// because RemoveChild clears m_parent, and the owned answer is handed back so that ownership stays
// as it was. On the way the host forgets the focus, capture and hover of the subtree.
void CLightWidget::BringToFront()
{
    CLightWidget* parent = m_parent;
    if (parent == nullptr)
        return;
    const bool owned = parent->RemoveChild(*this);
    parent->AddChild(*this, owned);
    if (IsShown())
        Invalidate();
}

// Goes to the whole subtree, including children that are hidden themselves and whose shown state
// did not change. A listener has to ask IsShown.
void CLightWidget::NotifyShownChanged()
{
    m_shownChanged.Notify();
    for (const CChild& entry : m_children)
        entry.widget->NotifyShownChanged();
}

void CLightWidget::NotifyPositionInHostChanged()
{
    m_positionInHostChanged.Notify();
    for (const CChild& entry : m_children)
        entry.widget->NotifyPositionInHostChanged();
}

void CLightWidget::Publish(const IEvent& event)
{
    // A listener that reacts by sending the widget another event does not hear it again.
    if (m_publishing)
        return;
    // An event arriving while the flag is set is dropped for the listeners and not queued.
    m_publishing = true;
    m_nativeEvents.Notify(event);
    m_publishing = false;
}

C2DPoint CLightWidget::GetScreenPosition() const
{
    const ILightWidgetHost* host = GetHost();
    if (host == nullptr)
        return {};
    C2DPoint position = GetPositionInHost();
    host->ConvertToScreen(position);
    return position;
}

void ConvertToScreenPoint(const CLightWidget& widget, C2DPoint& point)
{
    const ILightWidgetHost* host = widget.GetHost();
    if (host == nullptr)
        return;
    point += widget.GetPositionInHost();
    host->ConvertToScreen(point);
}

C2DRectangle GetVisibleRectInHost(const CLightWidget& widget)
{
    if (!widget.IsVisible())
        return {};
    C2DRectangle visible(widget.GetPosition(), widget.GetSize());
    for (const CLightWidget* ancestor = widget.GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        if (!ancestor->IsVisible())
            return {};
        // Moved into the coordinates the ancestor's own rectangle is in, then cut by it. A 50x20
        // widget at (-10, 0) in a 200x200 parent at (100, 100) becomes (90, 100) and is cut to
        // 40x20 at (100, 100).
        visible += ancestor->GetPosition();
        visible = visible.GetIntersection(C2DRectangle(ancestor->GetPosition(), ancestor->GetSize()));
    }
    return visible;
}

bool CreateInLightWidget(ICreatableWidget& widget, ILightWidget& lightWidget)
{
    IWidget* host = lightWidget.GetHostWidget();
    if (host == nullptr)
        return false;
    // The native widget goes under the host's native widget and not under the light one, so it has
    // to be moved by the light widget's whole offset in the host.
    widget.Move(C2DVector(C2DPoint(), lightWidget.GetPositionInHost()));
    return widget.Create(*host);
}

// Recursive graphics

CLightWidget::CRecursiveGraphics::CRecursiveGraphics(CLightWidget& owner) : m_owner(owner)
{
    // Relies on the member order of CLightWidget: m_invalidateRect is declared before
    // m_recursiveGraphics, so it exists already here and still exists when the destructor
    // detaches.
    m_owner.m_invalidateRect.AddListener(m_listener);
}

CLightWidget::CRecursiveGraphics::~CRecursiveGraphics()
{
    m_owner.m_invalidateRect.DetachListener(&m_listener);
    DropCache();
}

// The null pointer makes the next Draw that needs a bitmap create one and fill it.
void CLightWidget::CRecursiveGraphics::DropCache()
{
    delete m_cache;
    m_cache = nullptr;
}

// Sends no redraw event, unlike OnInvalidate: it serves trees whose host is not shown.
void CLightWidget::CRecursiveGraphics::MarkCacheDirty()
{
    m_cacheDirty = true;
}

void CLightWidget::CRecursiveGraphics::OnInvalidate(const C2DRectangle& rectangle)
{
    m_cacheDirty = true;
    m_redraw.Notify(rectangle);
}

// Draws the owner first and then the children in list order, so later ones cover earlier ones. The
// region is in the owner's coordinates, and each child gets its part in its own.
void CLightWidget::CRecursiveGraphics::DrawContent(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion& region)
{
    m_owner.GetGraphics().Draw(surface, &region);
    // A child outside the region's bounds has nothing to draw; one rectangle cut to a child is one
    // rectangle again, which needs no shape of its own.
    const C2DRectangle bounds = region.GetBounds();
    const bool rectangle = dynamic_cast<const Graphics::CRectangleRegion*>(&region) != nullptr;
    for (const CChild& entry : m_owner.m_children)
    {
        CLightWidget& child = *entry.widget;
        if (!child.IsVisible())
            continue;
        const C2DPoint position = child.GetPosition();
        // A child that starts right of or below the bounds misses them whatever its size: most
        // children of a large parent are passed over without asking their graphics for it.
        if (position.GetX() >= std::int64_t{bounds.GetX()} + bounds.GetWidth() ||
            position.GetY() >= std::int64_t{bounds.GetY()} + bounds.GetHeight())
            continue;
        const C2DSize size = child.GetSize();
        if (!Meet(bounds, position, size))
            continue;
        C2DRectangle overlap = bounds.GetIntersection(C2DRectangle(position, size));
        // Into the child's coordinates: bounds of 100x100 and a 50x20 child at (80, 10) overlap in
        // 20x20 at (80, 10), which becomes 20x20 at (0, 0).
        overlap += C2DVector(-position);
        std::unique_ptr<Graphics::ISimple2DRegion> clipped;
        Graphics::CRectangleRegion part(overlap);
        const Graphics::ISimple2DRegion* childRegion = &part;
        if (!rectangle)
        {
            clipped.reset(region.Clone());
            clipped->Offset(C2DVector(-position));
            clipped->IntersectWith(C2DRectangle(C2DPoint(), size));
            // The bounds can meet the child where the region itself has a gap.
            if (clipped->IsEmpty())
                continue;
            childRegion = clipped.get();
        }
        surface.Translate(C2DVector(position));
        child.m_recursiveGraphics.Draw(surface, childRegion);
        // The child's Draw saves and restores the surface only after the first shift, so the shift
        // is undone by hand; otherwise the next sibling would be drawn out of place.
        surface.Translate(C2DVector(-position));
    }
}

void CLightWidget::CRecursiveGraphics::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region)
{
    if (!m_owner.IsVisible())
        return;
    const C2DSize size = GetSize();
    std::unique_ptr<Graphics::ISimple2DRegion> whole;
    const Graphics::ISimple2DRegion* drawRegion = region;
    // A buffered widget is drawn whole whatever region is asked for, because its bitmap also
    // serves later calls with other regions.
    if (region == nullptr || m_owner.m_buffered)
    {
        whole = std::make_unique<Graphics::CSimple2DRegion>(C2DRectangle(C2DPoint(), size));
        drawRegion = whole.get();
    }
    surface.SaveState();
    surface.ClipToRect((region != nullptr ? region : drawRegion)->GetBounds());
    // Rounded to the nearest step: 0.5 gives 128. An opacity of 0.999 gives 255 and can take the
    // direct way, while 0.001 gives 0 and draws nothing.
    const int alpha = static_cast<int>(m_owner.m_opacity * 255.0f + 0.5f);
    if (!m_owner.m_buffered && alpha == 255)
    {
        DrawContent(surface, *drawRegion);
    }
    else if (alpha != 0)
    {
        // Buffered widgets and those with a group opacity come here. The latter are composed in
        // the bitmap first, so that the alpha applies once to the finished picture and overlapping
        // children do not show through each other.
        if (m_cache != nullptr && m_cache->GetSize() != size)
            DropCache();
        if (m_cache == nullptr)
        {
            m_cacheDirty = true;
            m_cache = new Graphics::CDIBBitmap(size, 32);
        }
        const bool transparent = m_owner.IsTransparent();
        if (m_cacheDirty || !m_owner.m_buffered)
        {
            // See-through pixels do not overwrite what the bitmap held before, so the old picture
            // has to go first.
            if (transparent)
                m_cache->Clear();
            std::unique_ptr<Graphics::IDrawSurface> cacheSurface(m_cache->CreateDrawSurface(0));
            if (cacheSurface != nullptr)
                DrawContent(*cacheSurface, *drawRegion);
            m_cacheDirty = false;
        }
        // The bitmap uses the owner's coordinates, so the source and target origins are the same.
        C2DRectangle area(C2DPoint(), size);
        if (region != nullptr)
            area = region->GetIntersectionBounds(area);
        if (transparent)
            surface.DrawBitmap(*m_cache, area.GetOrigin(), area.GetOrigin(), area.GetSize(), static_cast<unsigned char>(alpha));
        else
            surface.DrawBitmap(*m_cache, area.GetOrigin(), area.GetOrigin(), area.GetSize());
    }
    surface.RestoreState();
}

// Answers whether anything is hit and not which widget, so the order of the children does not
// matter. The point is moved into each child's coordinates.
bool CLightWidget::CRecursiveGraphics::HitTest(const C2DPoint& point)
{
    if (m_owner.GetGraphics().HitTest(point))
        return true;
    for (const CChild& entry : m_owner.m_children)
    {
        if (entry.widget->m_recursiveGraphics.HitTest(point - entry.widget->GetPosition()))
            return true;
    }
    return false;
}

// Light mouse target

void CLightWidget::CLightMouseTarget::Press(const IMouseEvent& event, void (IMouseTarget::*handler)(const IMouseEvent&))
{
    // The state is updated before the handler runs, so handler and listeners already see the
    // widget as hovered. The focus is asked for last, after both have had the press.
    m_owner.m_mouseOver = true;
    m_owner.UpdateState();
    (m_owner.GetMouseTarget().*handler)(event);
    m_owner.Publish(event);
    m_owner.SetFocus(true);
}

void CLightWidget::CLightMouseTarget::OnLeftButtonDown(const IMouseEvent& event)
{
    Press(event, &IMouseTarget::OnLeftButtonDown);
}

void CLightWidget::CLightMouseTarget::OnRightButtonDown(const IMouseEvent& event)
{
    Press(event, &IMouseTarget::OnRightButtonDown);
}

// Defines the handlers that need no bookkeeping: the widget's own handler runs first, then the
// listeners. The event type is a parameter because the wheel event has its own.
#define VELTO_LIGHT_PASS(Handler, Event)                                                                               \
    void CLightWidget::CLightMouseTarget::Handler(const Event& event)                                                 \
    {                                                                                                                  \
        m_owner.GetMouseTarget().Handler(event);                                                                       \
        m_owner.Publish(event);                                                                                        \
    }
VELTO_LIGHT_PASS(OnLeftButtonUp, IMouseEvent)
VELTO_LIGHT_PASS(OnLeftClick, IMouseEvent)
VELTO_LIGHT_PASS(OnLeftDoubleClick, IMouseEvent)
VELTO_LIGHT_PASS(OnRightButtonUp, IMouseEvent)
VELTO_LIGHT_PASS(OnRightClick, IMouseEvent)
VELTO_LIGHT_PASS(OnRightDoubleClick, IMouseEvent)
VELTO_LIGHT_PASS(OnMouseDrag, IMouseEvent)
VELTO_LIGHT_PASS(OnMouseWheel, IMouseWheelEvent)
VELTO_LIGHT_PASS(OnMouseMove, IMouseEvent)
#undef VELTO_LIGHT_PASS

void CLightWidget::CLightMouseTarget::OnMouseEnter(const IEvent& event)
{
    // Flag and state change before anyone is told, so whoever reacts reads the new values.
    m_owner.m_mouseOver = true;
    m_owner.UpdateState();
    m_owner.GetMouseTarget().OnMouseEnter(event);
    m_owner.Publish(event);
    m_owner.m_mouseOverChanged.Notify();
    const ILightWidgetHost* host = m_owner.GetHost();
    if (m_owner.m_focusOnHover && host != nullptr && host->IsInKeyWindow())
        m_owner.SetFocus(true);
}

void CLightWidget::CLightMouseTarget::OnMouseLeave(const IEvent& event)
{
    // Leaving does not give up the focus, not even one gained by hovering; UpdateState then falls
    // back to Focused.
    m_owner.m_mouseOver = false;
    m_owner.UpdateState();
    m_owner.GetMouseTarget().OnMouseLeave(event);
    m_owner.Publish(event);
    m_owner.m_mouseOverChanged.Notify();
}

// Light keyboard target

bool CLightWidget::CLightKeyboardTarget::AcceptsKeyEvent(const IKeyEvent& event)
{
    // The answer is taken before the listeners run and does not depend on them. They hear the
    // event even when the widget refuses it.
    const bool accepts = m_owner.GetKeyboardTarget().AcceptsKeyEvent(event);
    m_owner.Publish(event);
    return accepts;
}

void CLightWidget::CLightKeyboardTarget::OnKeyDown(const IKeyEvent& event)
{
    m_owner.GetKeyboardTarget().OnKeyDown(event);
    m_owner.Publish(event);
}

void CLightWidget::CLightKeyboardTarget::OnKeyUp(const IKeyEvent& event)
{
    m_owner.GetKeyboardTarget().OnKeyUp(event);
    m_owner.Publish(event);
}

void CLightWidget::CLightKeyboardTarget::FocusChanged(const IEvent& event, void (IKeyboardTarget::*handler)(const IEvent&))
{
    // UpdateState asks the input manager who has the focus, so the manager must have recorded the
    // change before it calls here.
    m_owner.UpdateState();
    (m_owner.GetKeyboardTarget().*handler)(event);
    m_owner.Publish(event);
    m_owner.m_focusChanged.Notify();
}

void CLightWidget::CLightKeyboardTarget::OnFocusGained(const IEvent& event)
{
    FocusChanged(event, &IKeyboardTarget::OnFocusGained);
}

void CLightWidget::CLightKeyboardTarget::OnFocusLost(const IEvent& event)
{
    FocusChanged(event, &IKeyboardTarget::OnFocusLost);
}

} // namespace Velto::GUI
