/*
 * Keeps a tree of rectangles, all in port coordinates and linked by first-child and next-sibling
 * pointers; it passes calls such as SetPort down the tree and questions such as the background
 * colour up it. Redraw clips a view against its ancestors, takes a focus and paints the view
 * before its sub-views. The view that receives MouseDown and KeyDown picks the target and keeps
 * the one being edited in m_focus. SetPort has to come before any of these, since BeginFocus
 * throws without a port. All trees share the overlay, the table of postponed redraws and a single
 * saved back pattern.
 */
#include "protools/library/views/PlugInView.h"

#include <algorithm>
#include <cstring>

#include "platform/carbon/MacMouse.h"
#include "platform/carbon/MacResources.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/EditorEvents.h"
#include "protools/library/views/ViewServices.h"

namespace
{

constexpr int kMaxDeferred = 128;

struct DeferredRedraw
{
    CPlugInView* view;
    Rect rect;
};

DeferredRedraw g_deferred[kMaxDeferred];
SInt16 g_deferredCount = 0;
GrafPtr g_overlayPort = nullptr;
// Held in global coordinates, because each view that checks it may draw in a different port.
Rect g_overlayRect{};
PixPatHandle g_savedBackPattern = nullptr;

// Keeps one entry per view by growing its rectangle, so repeated drawing under an open menu does
// not fill the table. Rectangles (0,0)-(10,10) and (20,20)-(30,30) become (0,0)-(30,30). A 129th
// distinct view throws.
void Defer(CPlugInView* view, const Rect& rect)
{
    for (int i = 0; i < g_deferredCount; ++i)
    {
        if (g_deferred[i].view == view)
        {
            UnionRect(&g_deferred[i].rect, &rect, &g_deferred[i].rect);
            return;
        }
    }
    ThrowIfFalse(g_deferredCount < kMaxDeferred);
    g_deferred[g_deferredCount++] = {view, rect};
}

// A destroyed view must not be redrawn later from the table.
void ForgetDeferred(CPlugInView* view)
{
    int kept = 0;
    for (int i = 0; i < g_deferredCount; ++i)
    {
        if (g_deferred[i].view != view)
        {
            g_deferred[kept++] = g_deferred[i];
        }
    }
    g_deferredCount = static_cast<SInt16>(kept);
}

} // namespace

const RGBColor CPlugInView::kPressedColor{0x0000, 0x6666, 0xFFFF};

// SectRect sets the result to all zeros when the two do not overlap, so callers get an empty
// rectangle, not an inverted one.
Rect IntersectRect(const Rect& a, const Rect& b)
{
    Rect r;
    SectRect(&a, &b, &r);
    return r;
}

// Rectangles that merely share an edge do not meet: SectRect reports false for an empty
// intersection.
bool RectsMeet(const Rect& a, const Rect& b)
{
    Rect r;
    return SectRect(&a, &b, &r);
}

// Equal edges count as contained, so a view of exactly the same size as a sub-view still nests
// inside it.
bool RectContains(const Rect& outer, const Rect& inner)
{
    return outer.top <= inner.top && outer.left <= inner.left && outer.bottom >= inner.bottom &&
           outer.right >= inner.right;
}

CPlugInView::CPlugInView() : m_id(FourCC("NONE")), m_alive(std::make_shared<bool>(true)) {}

// Does not unlink the view from its parent, so a sub-view must go through RemoveSubView before it
// is deleted on its own.
CPlugInView::~CPlugInView()
{
    *m_alive = false;
    ForgetDeferred(this);
    // RemoveSubView moves m_firstSubView on to the next sibling, which is what ends this loop.
    while (CPlugInView* view = m_firstSubView)
    {
        RemoveSubView(view);
        delete view;
    }
    // Entries remain here when the tree is destroyed during a click: MouseDown then skips
    // EndFocus, and the saved clip regions have to be freed in its place.
    for (int i = m_focusDepth - 1; i >= 0; --i)
    {
        DisposeRgn(m_focusStack[i].clip);
    }
}

void CPlugInView::Open()
{
    Initialize();
}

void CPlugInView::SetDialogItem(const std::uint8_t*) {}

// Takes over the view and appends it to the sibling chain. With nest set it descends into the
// first sub-view whose rectangle contains the new one, level by level, so rectangles must be set
// beforehand. The port is not handed on; a view added after SetPort has none until SetPort runs
// again.
void CPlugInView::AddSubView(CPlugInView* view, bool nest)
{
    if (view == nullptr)
    {
        return;
    }
    if (nest)
    {
        for (CPlugInView* sub = m_firstSubView; sub != nullptr; sub = sub->m_nextSibling)
        {
            if (RectContains(sub->m_rect, view->m_rect))
            {
                sub->AddSubView(view, true);
                return;
            }
        }
    }
    if (m_firstSubView != nullptr)
    {
        m_firstSubView->AddSibling(view);
        return;
    }
    m_firstSubView = view;
    view->SetParent(this);
    view->m_nextSibling = nullptr;
}

void CPlugInView::AddSibling(CPlugInView* view)
{
    if (view == nullptr)
    {
        return;
    }
    view->SetParent(m_parent);
    CPlugInView* last = this;
    while (last->m_nextSibling != nullptr)
    {
        last = last->m_nextSibling;
    }
    last->m_nextSibling = view;
    view->m_nextSibling = nullptr;
}

// Changes the back pointer alone; the parent's list of sub-views is maintained by AddSubView,
// AddSibling and RemoveSubView.
void CPlugInView::SetParent(CPlugInView* view)
{
    m_parent = view;
}

// Returns the deepest view under the point, or null outside this view. Where siblings overlap, the
// one added first wins. Disabled views are returned too; MouseDown deals with those.
CPlugInView* CPlugInView::FindViewAt(Point point)
{
    if (!PtInRect(point, &m_rect))
    {
        return nullptr;
    }
    for (CPlugInView* sub = m_firstSubView; sub != nullptr; sub = sub->m_nextSibling)
    {
        if (PtInRect(point, &sub->m_rect))
        {
            return sub->FindViewAt(point);
        }
    }
    return this;
}

void CPlugInView::SubViewMoved(CPlugInView*) {}

void CPlugInView::Deactivate()
{
    m_active = false;
    for (CPlugInView* sub = m_firstSubView; sub != nullptr; sub = sub->m_nextSibling)
    {
        sub->Deactivate();
    }
}

void CPlugInView::Activate()
{
    m_active = true;
    for (CPlugInView* sub = m_firstSubView; sub != nullptr; sub = sub->m_nextSibling)
    {
        sub->Activate();
    }
}

void CPlugInView::SetPort(GrafPtr port)
{
    m_port = port;
    if (port != nullptr)
    {
        Rect bounds;
        GetPortBounds(port, &bounds);
        // BeginFocus applies this origin each time, so the views keep their coordinates even if
        // the port's origin is changed in between.
        m_portOrigin = {bounds.top, bounds.left};
    }
    else if (m_focus != nullptr)
    {
        // Losing the port abandons the edit in progress. The focused view loses its port first, so
        // that a Redraw or Invalidate made while the edit ends returns early and does not draw
        // into a port that is being taken away.
        CPlugInView* focus = m_focus;
        if (focus != this)
        {
            focus->SetPort(nullptr);
        }
        focus->EndEditing(false);
        m_focus = nullptr;
    }
    for (CPlugInView* sub = m_firstSubView; sub != nullptr; sub = sub->m_nextSibling)
    {
        sub->SetPort(port);
    }
}

Rect CPlugInView::GetRect() const
{
    return m_rect;
}

void CPlugInView::Show()
{
    if (!IsHidden())
    {
        return;
    }
    Invalidate(m_rect);
    // Undoes the shift made by Hide. The rectangle is invalidated on both sides of the move, as
    // either the old or the new place is the visible one.
    OffsetBy(-16384, 0);
    Invalidate(m_rect);
}

// Hides by moving the whole subtree 16384 to the right: a left edge of 100 becomes 16484, past the
// 8192 that IsHidden tests. Visible views must therefore stay left of 8192. Out there the view
// also misses every hit test and clip of the visible area, with no extra flag to check.
void CPlugInView::Hide()
{
    if (IsHidden())
    {
        return;
    }
    Invalidate(m_rect);
    OffsetBy(16384, 0);
    Invalidate(m_rect);
}

SInt32 CPlugInView::HandleKey(char, bool& handled)
{
    handled = false;
    return 0;
}

void CPlugInView::EndEditing(bool) {}

void CPlugInView::BeginEditing() {}

bool CPlugInView::CanEdit()
{
    return false;
}

// Moves the focus among the siblings of the focused view, wrapping at the ends; m_focus must not
// be null. With editable siblings A, B, C, D and the focus on C, forwards gives D and backwards
// gives B; from A, backwards wraps to D. If no other sibling qualifies, the focus is dropped.
void CPlugInView::ChangeFocusByTab(bool backwards)
{
    CPlugInView* current = m_focus;
    CPlugInView* parent = current->m_parent;
    CPlugInView* first = parent != nullptr ? parent->m_firstSubView : current;
    auto candidate = [current](CPlugInView* v) { return v != current && v->CanEdit() && v->IsEnabled(); };
    CPlugInView* chosen = nullptr;
    if (!backwards)
    {
        for (CPlugInView* v = current->m_nextSibling; v != nullptr && chosen == nullptr; v = v->m_nextSibling)
        {
            chosen = candidate(v) ? v : nullptr;
        }
        for (CPlugInView* v = first; v != nullptr && v != current && chosen == nullptr; v = v->m_nextSibling)
        {
            chosen = candidate(v) ? v : nullptr;
        }
    }
    else
    {
        // The chain has no backward links, so this walks it from the front and keeps the last
        // match before the current view.
        for (CPlugInView* v = first; v != nullptr && v != current; v = v->m_nextSibling)
        {
            chosen = candidate(v) ? v : chosen;
        }
        if (chosen == nullptr)
        {
            for (CPlugInView* v = current->m_nextSibling; v != nullptr; v = v->m_nextSibling)
            {
                chosen = candidate(v) ? v : chosen;
            }
        }
    }
    m_focus = chosen;
    if (chosen != nullptr)
    {
        chosen->BeginEditing();
    }
}

SInt32 CPlugInView::KeyDown(const EventRecord& event, bool& handled)
{
    BeginFocus(nullptr);
    // The low byte of a key event's message holds the character code.
    const char character = static_cast<char>(event.message & 0xFF);
    handled = false;
    if (m_focus != nullptr)
    {
        switch (character)
        {
        // Enter commits but keeps the view in editing; Return commits and gives up the focus.
        case 3:
            m_focus->EndEditing(true);
            m_focus->BeginEditing();
            handled = true;
            break;
        case 13:
            m_focus->EndEditing(true);
            m_focus = nullptr;
            handled = true;
            break;
        // Escape ends the edit without committing it.
        case 27:
            m_focus->EndEditing(false);
            m_focus = nullptr;
            handled = true;
            break;
        case 9:
            // The edit is committed first, because ChangeFocusByTab replaces m_focus without
            // telling the view that loses it.
            m_focus->EndEditing(true);
            handled = true;
            ChangeFocusByTab((event.modifiers & kShiftKeyModifier) != 0);
            break;
        default:
            // The focused view decides whether the key counts as handled; handled stays false if
            // it does not set it.
            m_focus->HandleKey(character, handled);
            break;
        }
    }
    EndFocus();
    return 0;
}

// Expects event.where in the same coordinates as the view rectangles. The focus taken here stays
// open during the whole click, so the mouse loops below it run with the right port and origin.
SInt32 CPlugInView::MouseDown(const EventRecord& event)
{
    const LifeToken alive = GetLifeToken();
    BeginFocus(nullptr);
    CPlugInView* target = FindViewAt(event.where);
    // A click on a disabled view goes to its nearest enabled ancestor, or to nobody if there is
    // none.
    while (target != nullptr && !target->IsEnabled())
    {
        target = target->m_parent;
    }
    // Clicking anywhere but in the view being edited abandons its edit. This comes before the
    // click, so that the new target does not start while the old edit is open.
    if (m_focus != nullptr && m_focus != target)
    {
        m_focus->EndEditing(false);
        m_focus = nullptr;
    }
    if (target != nullptr)
    {
        if (target->CanEdit() && m_active)
        {
            m_focus = target;
        }
        target->Click(event);
    }
    // The click may have served host events that closed the window and destroyed the tree.
    if (*alive)
    {
        EndFocus();
    }
    return 0;
}

// Follows the button until release, showing the view pressed while the mouse is inside. A
// synthetic click, or a button already released, changes nothing.
void CPlugInView::TrackMouse(const EventRecord& event, bool synthetic)
{
    if (synthetic || !StillDown())
    {
        (void)event;
        return;
    }
    const LifeToken alive = GetLifeToken();
    bool inside = false;
    do
    {
        Point mouse;
        // GetMouse answers in the current port's local coordinates, so the loop depends on the
        // focus that MouseDown holds.
        GetMouse(&mouse);
        // True only when the mouse has crossed the edge since the last pass, so the view is
        // redrawn on a crossing and not on every pass.
        if (PtInRect(mouse, &m_rect) != inside)
        {
            inside = !inside;
            SetPressed(inside);
        }
        YieldViewGroup();
        if (!*alive)
        {
            return;
        }
    } while (StillDown());
    SetPressed(false);
}

// Drags a direct sub-view, keeping it at least one pixel inside this view, and reports each move
// through SubViewMoved.
void CPlugInView::DragSubView(const EventRecord& event, CPlugInView* view)
{
    const LifeToken alive = GetLifeToken();
    const LifeToken viewAlive = view->GetLifeToken();
    const Rect& v = view->m_rect;
    Rect bounds = m_rect;
    InsetRect(&bounds, 1, 1);
    // Turns the limits for the view into limits for the mouse by adding the grip offset. With this
    // view spanning 0 to 200 across, the sub-view 50 to 90 and the click at 60, the mouse may go
    // from 11 to 169, which puts the sub-view's left edge at 1 or its right edge at 199.
    bounds.top = static_cast<SInt16>(bounds.top + event.where.v - v.top);
    bounds.bottom = static_cast<SInt16>(bounds.bottom + event.where.v - v.bottom);
    bounds.left = static_cast<SInt16>(bounds.left + event.where.h - v.left);
    bounds.right = static_cast<SInt16>(bounds.right + event.where.h - v.right);
    view->m_dragging = true;
    Point last = event.where;
    while (StillDown())
    {
        Point mouse;
        GetMouse(&mouse);
        // A sub-view larger than this one gives an upper limit below the lower; std::clamp is
        // undefined for that, so std::max pins the mouse to the lower limit.
        mouse.v = std::clamp(mouse.v, bounds.top, std::max(bounds.top, bounds.bottom));
        mouse.h = std::clamp(mouse.h, bounds.left, std::max(bounds.left, bounds.right));
        if (mouse.h != last.h || mouse.v != last.v)
        {
            view->MoveAndRedraw(static_cast<SInt16>(mouse.h - last.h), static_cast<SInt16>(mouse.v - last.v));
            SubViewMoved(view);
            // Stores the clamped position, so the view waits at the edge until the mouse comes
            // back to the grip point.
            last = mouse;
        }
        YieldViewGroup();
        if (!*alive || !*viewAlive)
        {
            return;
        }
    }
    view->m_dragging = false;
}

// Paints the view first and its sub-views over it in chain order, each given the part of the area
// it covers.
void CPlugInView::Draw(const Rect& rect)
{
    DrawContents(rect);
    for (CPlugInView* sub = m_firstSubView; sub != nullptr; sub = sub->m_nextSibling)
    {
        Rect part;
        if (SectRect(&sub->m_rect, &rect, &part))
        {
            sub->Draw(part);
        }
    }
}

// Paints this view and what lies below it in the tree. Nothing behind it is painted, as just the
// top view erases; to uncover background, redraw from the top.
void CPlugInView::Redraw(const Rect* rect)
{
    if (m_port == nullptr)
    {
        return;
    }
    Rect area = IntersectRect(m_limitRect, m_rect);
    if (m_parent != nullptr)
    {
        Rect visible;
        m_parent->GetVisibleRect(visible);
        area = IntersectRect(area, visible);
    }
    if (rect != nullptr)
    {
        area = IntersectRect(area, *rect);
        if (EmptyRect(&area))
        {
            return;
        }
    }
    CFocusScope focus(*this, &area);
    Draw(area);
}

// Each view yields once after its sub-views, so the tree may be gone after any call in the loop;
// the token is tested before the sibling pointer is read.
void CPlugInView::Idle(std::intptr_t argument)
{
    const LifeToken alive = GetLifeToken();
    for (CPlugInView* sub = m_firstSubView; sub != nullptr; sub = sub->m_nextSibling)
    {
        sub->Idle(argument);
        if (!*alive)
        {
            return;
        }
    }
    YieldViewGroup();
}

void CPlugInView::SetPressed(bool pressed)
{
    if (pressed != m_pressed)
    {
        m_pressed = pressed;
        Redraw(nullptr);
    }
}

void CPlugInView::SetEnabled(bool enabled)
{
    m_enabled = enabled;
}

bool CPlugInView::IsEnabled()
{
    return m_enabled;
}

// Sub-views move along because their rectangles are in port coordinates, not relative to the
// parent. Nothing is invalidated or redrawn; the callers do that.
void CPlugInView::OffsetBy(SInt16 dh, SInt16 dv)
{
    OffsetRect(&m_rect, dh, dv);
    for (CPlugInView* sub = m_firstSubView; sub != nullptr; sub = sub->m_nextSibling)
    {
        sub->OffsetBy(dh, dv);
    }
}

void CPlugInView::GetForeColor(RGBColor& color)
{
    color = m_pressed ? kPressedColor : m_foreColor;
}

// The top view decides for the whole tree; m_backColor set on a sub-view has no effect here.
void CPlugInView::GetBackColor(RGBColor& color)
{
    if (m_parent != nullptr)
    {
        m_parent->GetBackColor(color);
    }
    else
    {
        color = m_backColor;
    }
}

void CPlugInView::SetForeColor(const RGBColor& color)
{
    m_foreColor = color;
}

void CPlugInView::SetBackColor(const RGBColor& color)
{
    m_backColor = color;
}

PixPatHandle CPlugInView::GetBackPattern()
{
    return m_parent != nullptr ? m_parent->GetBackPattern() : nullptr;
}

// Must be paired with EndBackPattern and not nested, since there is one saved pattern for all
// views. Without a pattern it sets plain white and saves nothing, so EndBackPattern has nothing to
// restore.
void CPlugInView::BeginBackPattern()
{
    PixPatHandle pattern = GetBackPattern();
    if (pattern == nullptr)
    {
        Pattern white;
        BackPat(GetQDGlobalsWhite(&white));
        return;
    }
    PixPatHandle saved = NewPixPat();
    if (saved == nullptr)
    {
        return;
    }
    GetPortBackPixPat(m_port, saved);
    if (g_savedBackPattern != nullptr)
    {
        DisposePixPat(g_savedBackPattern);
    }
    g_savedBackPattern = saved;
    SetPortBackPixPat(m_port, pattern);
}

void CPlugInView::EndBackPattern()
{
    if (g_savedBackPattern != nullptr)
    {
        SetPortBackPixPat(m_port, g_savedBackPattern);
        // The port keeps its own copy, so the saved handle is ours to dispose of.
        DisposePixPat(g_savedBackPattern);
        g_savedBackPattern = nullptr;
    }
}

void CPlugInView::GetControlIndex(SInt32& index)
{
    index = 0;
}

bool CPlugInView::IsProcessControl()
{
    return false;
}

bool CPlugInView::IsHighlighted()
{
    return m_parent != nullptr && m_parent->IsHighlighted();
}

// The question climbs to the top view, which by default answers zeros and an empty text. The text
// pointer may be null.
void CPlugInView::GetHighlightInfo(SInt16& color, SInt16& aux, char* text)
{
    if (m_parent != nullptr)
    {
        m_parent->GetHighlightInfo(color, aux, text);
        return;
    }
    color = 0;
    aux = 0;
    if (text != nullptr)
    {
        text[0] = '\0';
    }
}

// Get1Resource looks in the current resource file alone, whereas GetPixPat searches the whole
// chain of open files. The probe keeps a pattern with the same number in another file from being
// taken. The caller owns the result.
PixPatHandle CPlugInView::LoadPixPat(SInt16 id)
{
    Handle resource = Get1Resource(FourCC("ppat"), id);
    if (resource == nullptr)
    {
        return nullptr;
    }
    ReleaseResource(resource);
    return GetPixPat(id);
}

// Attach already walks the whole tree, so a sub-view opened on its own must not start it again.
void CPlugInView::Initialize()
{
    if (m_parent == nullptr)
    {
        Attach();
    }
}

void CPlugInView::Attach()
{
    for (CPlugInView* sub = m_firstSubView; sub != nullptr; sub = sub->m_nextSibling)
    {
        sub->Attach();
    }
}

void CPlugInView::Detach()
{
    for (CPlugInView* sub = m_firstSubView; sub != nullptr; sub = sub->m_nextSibling)
    {
        sub->Detach();
    }
}

// Does nothing below the top view, so sub-views draw over the background the top has already
// painted.
void CPlugInView::EraseBackground(const Rect& rect)
{
    if (m_parent != nullptr)
    {
        return;
    }
    RGBColor saved;
    ::GetBackColor(&saved);
    RGBColor back;
    GetBackColor(back);
    // EraseRect fills with the port's back colour and pattern, so both have to be in place before
    // it and restored after it.
    RGBBackColor(&back);
    BeginBackPattern();
    const Rect area = IntersectRect(rect, m_rect);
    EraseRect(&area);
    EndBackPattern();
    RGBBackColor(&saved);
}

void CPlugInView::DrawContents(const Rect& rect)
{
    EraseBackground(rect);
}

// A draggable view hands the drag to its parent, whose rectangle sets the limits, and does so even
// when disabled. The token is checked afterwards because the drag loop yields.
void CPlugInView::Click(const EventRecord& event)
{
    if (m_draggable)
    {
        const LifeToken alive = GetLifeToken();
        SetPressed(true);
        if (m_parent != nullptr)
        {
            m_parent->DragSubView(event, this);
        }
        if (*alive)
        {
            SetPressed(false);
        }
        return;
    }
    if (IsEnabled())
    {
        TrackMouse(event, event.message == kSyntheticClickMark);
    }
}

// Each call must be matched by EndFocus. Calls may nest up to four deep per view; a fifth throws.
// A null rect means the whole visible part of the view.
void CPlugInView::BeginFocus(const Rect* rect)
{
    ThrowIfNull(m_port);
    ThrowIfFalse(m_focusDepth < 4);
    RgnHandle savedClip = ThrowIfNull(NewRgn());
    GrafPtr savedPort;
    ::GetPort(&savedPort);
    ::SetPort(m_port);
    PenMode(patCopy);
    TextMode(patCopy);
    GetClip(savedClip);
    Rect bounds;
    // The bounds still show the old origin here; after SetOrigin it could no longer be saved for
    // EndFocus.
    GetPortBounds(m_port, &bounds);
    SetOrigin(m_portOrigin.h, m_portOrigin.v);
    m_focusStack[m_focusDepth++] = {savedPort, {bounds.top, bounds.left}, savedClip};

    Rect clip = IntersectRect(m_limitRect, m_rect);
    if (m_parent != nullptr)
    {
        Rect visible;
        m_parent->GetVisibleRect(visible);
        clip = IntersectRect(clip, visible);
    }
    if (rect != nullptr)
    {
        clip = IntersectRect(clip, *rect);
    }
    // The menu's own port is exempt, so that the menu itself can be drawn.
    if (g_overlayPort != nullptr && g_overlayPort != m_port)
    {
        Point topLeft{g_overlayRect.top, g_overlayRect.left};
        Point bottomRight{g_overlayRect.bottom, g_overlayRect.right};
        // GlobalToLocal uses the current port and origin, so this has to follow SetPort and
        // SetOrigin to be comparable with the clip.
        GlobalToLocal(&topLeft);
        GlobalToLocal(&bottomRight);
        const Rect overlay{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
        if (RectsMeet(overlay, clip))
        {
            RgnHandle clipRegion = NewRgn();
            RgnHandle overlayRegion = NewRgn();
            RectRgn(clipRegion, &clip);
            RectRgn(overlayRegion, &overlay);
            DiffRgn(clipRegion, overlayRegion, clipRegion);
            SetClip(clipRegion);
            DisposeRgn(clipRegion);
            DisposeRgn(overlayRegion);
            // Recorded for any focus that touches the menu's area, including those taken by
            // Invalidate or KeyDown, and not just for drawing.
            Defer(this, clip);
            return;
        }
    }
    ClipRect(&clip);
}

void CPlugInView::EndFocus()
{
    ThrowIfFalse(m_focusDepth > 0);
    const FocusEntry entry = m_focusStack[--m_focusDepth];
    // Origin and clip belong to the port being left, so they are restored before the previous port
    // becomes current. Code run inside the focus must have left that port current.
    SetOrigin(entry.origin.h, entry.origin.v);
    SetClip(entry.clip);
    DisposeRgn(entry.clip);
    ::SetPort(entry.port);
}

// Intersects the rectangles and limits of the view and all its ancestors. A view from 50 to 150 in
// a parent from 0 to 100 is visible from 50 to 100.
void CPlugInView::GetVisibleRect(Rect& rect) const
{
    rect = IntersectRect(m_limitRect, m_rect);
    if (m_parent != nullptr)
    {
        Rect visible;
        m_parent->GetVisibleRect(visible);
        rect = IntersectRect(rect, visible);
    }
}

void CPlugInView::Invalidate(const Rect& rect)
{
    if (m_port == nullptr)
    {
        return;
    }
    // InvalWindowRect takes local coordinates, so the view's origin must be set for the rectangle
    // to land in the right place.
    CFocusScope focus(*this, nullptr);
    InvalWindowRect(GetWindowFromPort(m_port), &rect);
}

void CPlugInView::InvalidateView()
{
    Invalidate(m_rect);
}

void CPlugInView::MoveTo(SInt16 h, SInt16 v)
{
    MoveBy(static_cast<SInt16>(h - m_rect.left), static_cast<SInt16>(v - m_rect.top));
}

void CPlugInView::MoveBy(SInt16 dh, SInt16 dv)
{
    if (dh == 0 && dv == 0)
    {
        return;
    }
    Invalidate(m_rect);
    OffsetBy(dh, dv);
    Invalidate(m_rect);
}

// Moves the view and repaints at once, without waiting for an update event. Without a port it just
// shifts the rectangles.
void CPlugInView::MoveAndRedraw(SInt16 dh, SInt16 dv)
{
    if (m_port == nullptr)
    {
        OffsetBy(dh, dv);
        return;
    }
    if (dh == 0 && dv == 0)
    {
        return;
    }
    CFocusScope focus(*this, nullptr);
    const Rect old = m_rect;
    OffsetBy(dh, dv);
    const Rect now = m_rect;
    // Measures the actual move, since an override of OffsetBy may move the view by a different
    // amount.
    const SInt16 realH = static_cast<SInt16>(now.left - old.left);
    const SInt16 realV = static_cast<SInt16>(now.top - old.top);
    Rect a = old;
    Rect b{};
    // Splits the uncovered area into two strips that do not overlap. Moving (0,0)-(100,100) by 10
    // across and 20 down leaves a as the top 20 rows and b as the left 10 columns from row 20 to
    // 100. Without overlap, a is the whole old rectangle and b stays empty.
    if (RectsMeet(old, now))
    {
        if (realV >= 0)
        {
            a.bottom = now.top;
        }
        else
        {
            a.top = now.bottom;
        }
        b = old;
        if (realH >= 0)
        {
            b.right = now.left;
        }
        else
        {
            b.left = now.right;
        }
        if (realH != 0 && realV != 0)
        {
            if (realV >= 0)
            {
                b.top = now.top;
            }
            else
            {
                b.bottom = now.bottom;
            }
        }
    }
    Redraw(&now);
    CPlugInView* top = this;
    while (top->m_parent != nullptr)
    {
        top = top->m_parent;
    }
    // The uncovered strips are painted from the top view, which alone erases the background.
    // Redraw skips an empty strip.
    top->Redraw(&a);
    top->Redraw(&b);
}

// Unlinks without deleting, so ownership passes to the caller. Pass a direct sub-view: for any
// other view the chain is left as it is, yet the view's parent and sibling pointers are still
// cleared.
void CPlugInView::RemoveSubView(CPlugInView* view)
{
    if (view == nullptr)
    {
        return;
    }
    if (m_firstSubView == view)
    {
        m_firstSubView = view->m_nextSibling;
    }
    else
    {
        for (CPlugInView* sub = m_firstSubView; sub != nullptr; sub = sub->m_nextSibling)
        {
            if (sub->m_nextSibling == view)
            {
                sub->m_nextSibling = view->m_nextSibling;
                break;
            }
        }
    }
    view->SetParent(nullptr);
    view->m_nextSibling = nullptr;
}

// Checks all direct sub-views before descending, so a direct one wins over a deeper one with the
// same ID. NONE is the ID of views that were given none, so it finds nothing.
CPlugInView* CPlugInView::FindSubView(OSType id)
{
    if (id == FourCC("NONE"))
    {
        return nullptr;
    }
    for (CPlugInView* sub = m_firstSubView; sub != nullptr; sub = sub->m_nextSibling)
    {
        if (sub->m_id == id)
        {
            return sub;
        }
    }
    for (CPlugInView* sub = m_firstSubView; sub != nullptr; sub = sub->m_nextSibling)
    {
        if (CPlugInView* found = sub->FindSubView(id))
        {
            return found;
        }
    }
    return nullptr;
}

void CPlugInView::SetOverlay(GrafPtr port, const Rect* rect)
{
    g_overlayPort = port;
    if (rect != nullptr)
    {
        g_overlayRect = *rect;
        Point topLeft{rect->top, rect->left};
        Point bottomRight{rect->bottom, rect->right};
        // Converts through the current port, which must be the one the rectangle is local to.
        LocalToGlobal(&topLeft);
        LocalToGlobal(&bottomRight);
        g_overlayRect = {topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
    }
    if (port == nullptr)
    {
        while (g_deferredCount > 0)
        {
            // The entry is copied and taken off before the redraw, which may itself change the
            // table. With g_overlayPort already null, BeginFocus defers nothing new and the loop
            // ends.
            const DeferredRedraw entry = g_deferred[--g_deferredCount];
            entry.view->Redraw(&entry.rect);
        }
    }
}

SInt16 CPlugInView::UsePlugInResFile()
{
    return UseViewResourceFile();
}

void CPlugInView::RestoreResFile(SInt16 file)
{
    RestoreViewResourceFile(file);
}
