/*
 * Hosts a tree of light widgets, which have no native view of their own, inside one AppKit-backed
 * widget. Mouse events go to the widget holding the capture or the one found under the pointer,
 * translated into its coordinates; key events go to the widget the input manager holds as focused.
 * Light and native focus follow each other, and m_losingNativeFocus keeps a loss on one side from
 * bouncing back endlessly. Size and enabled state are mirrored between the root and the native
 * widget. Focus, capture and hover are plain pointers, so a widget that goes away has to be passed
 * to Forget.
 */
#include "gui/LightWidgetAdapter.h"

#include <algorithm>

#include "graphics/Color.h"
#include "graphics/DrawSurface.h"
#include "graphics/Simple2DRegion.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/OSXNativeEvent.h"
#include "gui/mac/WidgetAdapter.h"
#include "platform/appkit/AppKit.h"

namespace Velto::GUI
{

using Core::C2DPoint;
using Core::C2DRectangle;

// With owned set, the destructor deletes the root; otherwise the root has to outlive the adapter.
// The first size and enabled state are taken from the root, so the native widget starts out
// matching the tree.
CLightWidgetAdapter::CLightWidgetAdapter(CLightWidget& root, bool owned) : m_root(root), m_ownsRoot(owned)
{
    SetDrawingMode(2);
    m_root.SetHost(this, &m_inputManager);
    m_root.GetEnabledChangedEvent().AddListener(m_enableListener);
    m_root.GetGraphics().GetSizeChangedEvent().AddListener(m_sizeListener);
    SetSize(m_root.GetSize());
    SetEnabled(m_root.IsEnabled());
}

CLightWidgetAdapter::~CLightWidgetAdapter()
{
    // The listeners are members of the adapter, and a root it does not own may live on: left
    // attached, they would be called after their destruction.
    m_root.GetEnabledChangedEvent().DetachListener(&m_enableListener);
    m_root.GetGraphics().GetSizeChangedEvent().DetachListener(&m_sizeListener);
    m_root.SetParent(nullptr, true);
    if (m_ownsRoot)
        delete &m_root;
}

// Returns the deepest widget that takes the mouse at point, which is in widget's own coordinates.
// Children are tried from last to first, so the later one wins where siblings overlap. For a 10 by
// 10 child at (25, 15), the point (30, 20) becomes (5, 5) and is inside, while (35, 20) becomes
// (10, 5) and is outside, as the far edges do not count.
CLightWidget* CLightWidgetAdapter::FindWidgetAt(CLightWidget& widget, const C2DPoint& point)
{
    if (!widget.IsShown())
        return nullptr;
    for (std::size_t i = widget.GetChildCount(); i-- > 0;)
    {
        CLightWidget& child = widget.GetChild(i);
        if (!child.IsShown())
            continue;
        const C2DPoint local = point - child.GetPosition();
        const Core::C2DSize size = child.GetSize();
        if (local.GetX() >= 0 && local.GetX() < size.GetWidth() && local.GetY() >= 0 && local.GetY() < size.GetHeight())
        {
            // A child that contains the point but refuses it does not end the search: earlier
            // siblings and then the widget itself still get their turn.
            if (CLightWidget* found = FindWidgetAt(child, local))
                return found;
        }
    }
    // Asked only after the children, so a disabled or mouse-blind container still lets its
    // children be found.
    if (!widget.IsEnabled() || !widget.AcceptsMouse())
        return nullptr;
    return widget.HitTest(point) ? &widget : nullptr;
}

// Tells the focused widget of the loss directly. By the time the native loss comes back, the light
// focus is already empty, so the widget does not hear of it twice.
void CLightWidgetAdapter::DropFocus()
{
    // Cleared before the widget hears of it, so that it does not see itself still focused.
    if (CLightWidget* focused = m_inputManager.TakeFocus())
    {
        CEvent empty;
        focused->GetLightKeyboardTarget().OnFocusLost(empty);
    }
    if (HasFocus())
        ResignNativeFocus();
}

void CLightWidgetAdapter::ResignNativeFocus()
{
    // Resigning comes back as a focus loss, which clears the light focus and would resign again.
    if (m_losingNativeFocus || m_view == nullptr || m_view->window() == nullptr)
        return;
    m_losingNativeFocus = true;
    // A null responder makes the window itself the first responder.
    m_view->window()->makeFirstResponder(nullptr);
    m_losingNativeFocus = false;
}

void CLightWidgetAdapter::ClearContent()
{
    // The focus goes first, since the focused widget may be among the children removed below and
    // must still be there to hear of the loss.
    DropFocus();
    m_mouseTarget.ForgetHovered(nullptr);
    m_root.RemoveAllChildren();
}

namespace
{

// Walks parents before children and children by index, which gives the order of the key stops. A
// hidden widget drops its whole subtree; a disabled, unfocusable or fully clipped one drops only
// itself.
void CollectKeyStops(CLightWidget& widget, std::vector<CLightWidget*>& out)
{
    if (!widget.IsShown())
        return;
    if (widget.IsFocusable() && widget.IsEnabled() && !GetVisibleRectInHost(widget).IsEmpty())
        out.push_back(&widget);
    for (std::size_t i = 0; i < widget.GetChildCount(); ++i)
        CollectKeyStops(widget.GetChild(i), out);
}

// The ring of a focused light widget: inside its edge, so that its own redraws cover it, in the
// colour the native controls show their focus in (as cairo makes theirs).
constexpr int kFocusRingWidth = 2;
const Graphics::CColor kFocusRingColour(64, 128, 243);

void DrawFocusRing(Graphics::IDrawSurface& surface, const C2DRectangle& ring)
{
    surface.SetFillColor(kFocusRingColour);
    // Capped at half of each side so that opposite bars never overlap. A 20 by 10 ring gets bars 2
    // thick: top and bottom 20 by 2, sides 2 by 6 between them. A ring 1 wide gives 0 and is
    // filled whole instead.
    const int width = std::min({kFocusRingWidth, ring.GetWidth() / 2, ring.GetHeight() / 2});
    if (width <= 0)
    {
        surface.FillRectangle(ring);
        return;
    }
    const int x = ring.GetX();
    const int y = ring.GetY();
    const int w = ring.GetWidth();
    const int h = ring.GetHeight();
    surface.FillRectangle(C2DRectangle(x, y, w, width));
    surface.FillRectangle(C2DRectangle(x, y + h - width, w, width));
    surface.FillRectangle(C2DRectangle(x, y + width, width, h - 2 * width));
    surface.FillRectangle(C2DRectangle(x + w - width, y + width, width, h - 2 * width));
}

} // namespace

// Built afresh on each call. An index handed out by GetKeyStops means the same widget in
// FocusKeyStop only as long as the tree keeps its stops.
std::vector<CLightWidget*> CLightWidgetAdapter::GetKeyStopWidgets() const
{
    std::vector<CLightWidget*> widgets;
    CollectKeyStops(m_root, widgets);
    return widgets;
}

// m_focusShown is set by FocusKeyStop and cleared by a mouse press or the loss of native focus, so
// a focus set by a click shows no ring.
bool CLightWidgetAdapter::ShowsFocusRing() const
{
    const CLightWidget* focused = m_inputManager.GetFocus();
    return m_focusShown && focused != nullptr && focused->IsFocusable() && HasFocus();
}

// Asks for a redraw whether or not the ring is showing, so it serves both to draw a new ring and
// to wipe an old one. Null is accepted, so callers can pass the current focus unchecked.
void CLightWidgetAdapter::InvalidateFocusRing(const CLightWidget* widget)
{
    if (widget == nullptr || !widget->IsFocusable())
        return;
    const C2DRectangle ring = GetVisibleRectInHost(*widget);
    if (!ring.IsEmpty())
        CWidgetBase::InvalidateRect(ring);
}

bool CLightWidgetAdapter::GetKeyStops(NSKeyStops& stops)
{
    if (m_view == nullptr)
        return true;
    const std::vector<CLightWidget*> widgets = GetKeyStopWidgets();
    const CLightWidget* focused = m_inputManager.GetFocus();
    // stops.focused must come in negative: the test after the loop takes that to mean that no stop
    // has the focus.
    for (std::size_t i = 0; i < widgets.size(); ++i)
    {
        if (widgets[i] == focused)
            stops.focused = static_cast<NSInteger>(i);
        stops.parts.push_back(OSXGUIUtils::RectToView(m_view, GetVisibleRectInHost(*widgets[i])));
    }
    // A press took the focus to what Tab passes over (a value, a picture): Tab goes on from there.
    if (stops.focused < 0 && focused != nullptr)
    {
        const C2DRectangle at = GetVisibleRectInHost(*focused);
        if (!at.IsEmpty())
            stops.focusedAt = OSXGUIUtils::RectToView(m_view, at);
    }
    return true;
}

bool CLightWidgetAdapter::FocusKeyStop(int part)
{
    const std::vector<CLightWidget*> widgets = GetKeyStopWidgets();
    if (part < 0 || static_cast<std::size_t>(part) >= widgets.size())
        return false;
    m_focusShown = true;
    CLightWidget* widget = widgets[static_cast<std::size_t>(part)];
    widget->SetFocus(true);
    // The input manager invalidates rings only when the focus changes. A widget that a press had
    // already focused gets its ring through this call.
    InvalidateFocusRing(widget);
    return true;
}

void CLightWidgetAdapter::SetAcceptsMouse(bool accepts)
{
    // The root's flag alone would leave its children reachable, as FindWidgetAt asks each widget
    // only for itself. The adapter's own flag makes CTreeGraphics::HitTest fail for the whole
    // tree.
    m_root.SetAcceptsMouse(accepts);
    CWidgetBase::SetAcceptsMouse(accepts);
}

const ICursor* CLightWidgetAdapter::GetCursor() const
{
    const CLightWidget* hovered = m_mouseTarget.GetHovered();
    return hovered != nullptr ? hovered->GetCursor() : nullptr;
}

bool CLightWidgetAdapter::IsShown() const
{
    return IsVisible() && m_view != nullptr && OSXGUIUtils::IsViewVisible(m_view);
}

bool CLightWidgetAdapter::IsInKeyWindow() const
{
    return GUI::IsInKeyWindow(*this);
}

void CLightWidgetAdapter::ConvertToScreen(C2DPoint& point) const
{
    WidgetToScreen(*this, point);
}

void CLightWidgetAdapter::OnRootSizeChanged()
{
    // The way from root to native widget; CEventsTarget::OnSize is the way back.
    SetSize(m_root.GetSize());
}

void CLightWidgetAdapter::OnRootEnabledChanged()
{
    SetEnabled(m_root.IsEnabled());
}

// Input manager

CLightWidget* CLightWidgetAdapter::CInputManager::SetFocus(CLightWidget* widget)
{
    // The new focus is stored before anyone is told, so handlers called from here already see it.
    // The old widget hears of its loss before the new one hears of its gain.
    CLightWidget* previous = m_focus;
    m_focus = widget;
    if (previous != widget)
    {
        m_adapter.InvalidateFocusRing(previous);
        m_adapter.InvalidateFocusRing(widget);
    }
    if (previous != nullptr && previous != widget)
    {
        CEvent empty;
        previous->GetLightKeyboardTarget().OnFocusLost(empty);
    }
    // True when the native focus has to follow: a widget is focused but the view is not, or the
    // reverse. The gain then reaches the widget through CAdapterKeyboardTarget::OnFocusGained, and
    // returning early keeps it from being told twice. Moving between two widgets of a focused view
    // skips this and notifies directly, as does an adapter with no native handle yet.
    if ((widget != nullptr) != m_adapter.HasFocus() && m_adapter.GetHandle() != nullptr)
    {
        // The native focus change comes back through the adapter's keyboard target.
        if (widget != nullptr)
            m_adapter.CWidgetRoot::SetFocus(true);
        else
            m_adapter.ResignNativeFocus();
        return previous;
    }
    if (widget != nullptr)
    {
        CEvent empty;
        widget->GetLightKeyboardTarget().OnFocusGained(empty);
    }
    return previous;
}

CLightWidget* CLightWidgetAdapter::CInputManager::SetCapture(CLightWidget* widget)
{
    CLightWidget* previous = m_capture;
    m_capture = widget;
    return previous;
}

void CLightWidgetAdapter::CInputManager::Forget(const CLightWidget* widget)
{
    // The widget is only compared here and gets no focus loss, unlike in SetFocus.
    if (m_focus == widget)
        m_focus = nullptr;
    if (m_capture == widget)
        m_capture = nullptr;
    m_adapter.m_mouseTarget.ForgetHovered(widget);
}

CLightWidget* CLightWidgetAdapter::CInputManager::TakeFocus()
{
    // Sends no events and leaves the native focus alone; DropFocus does both after this.
    CLightWidget* focused = m_focus;
    m_focus = nullptr;
    return focused;
}

// Mouse target

CLightWidget* CLightWidgetAdapter::CAdapterMouseTarget::Find(const IMouseEvent& event) const
{
    return FindWidgetAt(m_adapter.m_root, event.GetPosition());
}

namespace
{
// Shifts the event into the widget's coordinates: for a widget at (40, 10) in the host, (45, 12)
// becomes (5, 2).
CTranslatedMouseEvent For(const CLightWidget& widget, const IMouseEvent& event)
{
    return CTranslatedMouseEvent(event, -widget.GetPositionInHost());
}
} // namespace

void CLightWidgetAdapter::CAdapterMouseTarget::Press(const IMouseEvent& event, Handler handler)
{
    // The mouse has the user's hand: the focus it moves, or leaves, shows no ring.
    if (m_adapter.m_focusShown)
    {
        m_adapter.m_focusShown = false;
        m_adapter.InvalidateFocusRing(m_adapter.m_inputManager.GetFocus());
    }
    CLightWidget* target = Find(event);
    // The pressed widget gets the following drags and the release even outside its bounds. The
    // capture is set before the handler runs, so that a widget removed by its own handler can
    // still be taken out of it by Forget. A press on no widget clears the capture.
    m_adapter.m_inputManager.SetCapture(target);
    if (target != nullptr)
        (target->GetLightMouseTarget().*handler)(For(*target, event));
}

void CLightWidgetAdapter::CAdapterMouseTarget::Release(const IMouseEvent& event, Handler release, Handler click)
{
    // Without a capture the release goes to the widget under the pointer, but no click follows, as
    // the click requires the widget to hold the capture. No hit test is made for the click, so its
    // position may lie outside the widget.
    CLightWidget* captured = m_adapter.m_inputManager.GetCapture();
    CLightWidget* widget = captured != nullptr ? captured : Find(event);
    if (widget != nullptr)
    {
        (widget->GetLightMouseTarget().*release)(For(*widget, event));
        // The release handler may have removed the widget: the capture then no longer names it.
        if (widget == m_adapter.m_inputManager.GetCapture())
            (widget->GetLightMouseTarget().*click)(For(*widget, event));
    }
    // With two buttons down, letting go of one keeps the capture until the other comes up too.
    if (!event.IsAnyButtonPressed())
        m_adapter.m_inputManager.SetCapture(nullptr);
}

void CLightWidgetAdapter::CAdapterMouseTarget::OnLeftDoubleClick(const IMouseEvent& event)
{
    if (CLightWidget* target = Find(event))
        target->GetLightMouseTarget().OnLeftDoubleClick(For(*target, event));
}

void CLightWidgetAdapter::CAdapterMouseTarget::OnRightDoubleClick(const IMouseEvent& event)
{
    // The captured widget comes first here, while a left double click goes by position alone.
    CLightWidget* widget = m_adapter.m_inputManager.GetCapture();
    if (widget == nullptr)
        widget = Find(event);
    if (widget != nullptr)
        widget->GetLightMouseTarget().OnRightDoubleClick(For(*widget, event));
}

void CLightWidgetAdapter::CAdapterMouseTarget::OnMouseEnter(const IEvent& event)
{
    m_hovered = nullptr;
    // Only a mouse event carries a position to search at; with another kind the hover stays empty
    // until the next move.
    const auto* mouseEvent = dynamic_cast<const IMouseEvent*>(&event);
    if (mouseEvent == nullptr)
        return;
    if (CLightWidget* target = Find(*mouseEvent))
    {
        target->GetLightMouseTarget().OnMouseEnter(For(*target, *mouseEvent));
        m_hovered = target;
    }
}

void CLightWidgetAdapter::CAdapterMouseTarget::OnMouseMove(const IMouseEvent& event)
{
    // Leave events go out first, then the target gets either an enter or a move, not both. With
    // the capture on a widget 50 wide, a move to x = 60 sends it a leave and then a move; coming
    // back to x = 40 sends an enter.
    CLightWidget* captured = m_adapter.m_inputManager.GetCapture();
    CLightWidget* widget = captured != nullptr ? captured : Find(event);
    if (widget != nullptr && widget == captured && widget->IsMouseOver())
    {
        const CTranslatedMouseEvent translated = For(*widget, event);
        if (!widget->HitTest(translated.GetPosition()))
        {
            widget->GetLightMouseTarget().OnMouseLeave(translated);
            m_hovered = nullptr;
        }
    }
    if (m_hovered != nullptr && m_hovered != widget)
    {
        CLightWidget* left = m_hovered;
        m_hovered = nullptr;
        left->GetLightMouseTarget().OnMouseLeave(CEvent(event.GetNativeEvent()));
    }
    if (widget == nullptr)
        return;
    const CTranslatedMouseEvent translated = For(*widget, event);
    if (m_hovered == widget)
    {
        widget->GetLightMouseTarget().OnMouseMove(translated);
        return;
    }
    // The captured widget still follows the pointer outside its bounds, but does not count as
    // hovered there.
    if (widget == captured && !widget->HitTest(translated.GetPosition()))
    {
        widget->GetLightMouseTarget().OnMouseMove(translated);
        return;
    }
    m_hovered = widget;
    widget->GetLightMouseTarget().OnMouseEnter(translated);
}

void CLightWidgetAdapter::CAdapterMouseTarget::OnMouseLeave(const IEvent& event)
{
    CLightWidget* left = m_hovered;
    m_hovered = nullptr;
    if (left != nullptr)
        left->GetLightMouseTarget().OnMouseLeave(event);
}

void CLightWidgetAdapter::CAdapterMouseTarget::OnMouseDrag(const IMouseEvent& event)
{
    CLightWidget* widget = m_adapter.m_inputManager.GetCapture();
    if (widget == nullptr)
        return;
    const CTranslatedMouseEvent translated = For(*widget, event);
    // Enter comes before the drag and leave after it, so a drag that crosses the edge is delivered
    // while the widget counts as hovered.
    if (m_hovered == nullptr && widget->HitTest(translated.GetPosition()))
    {
        m_hovered = widget;
        widget->GetLightMouseTarget().OnMouseEnter(translated);
    }
    widget->GetLightMouseTarget().OnMouseDrag(translated);
    if (m_hovered != nullptr && widget->IsMouseOver() && !widget->HitTest(translated.GetPosition()))
    {
        m_hovered = nullptr;
        widget->GetLightMouseTarget().OnMouseLeave(translated);
    }
}

void CLightWidgetAdapter::CAdapterMouseTarget::OnMouseWheel(const IMouseWheelEvent& event)
{
    m_adapter.OnWheel(event);
}

// The wheel goes to the widget under the pointer, whatever holds the capture or the focus. The
// position is read anew from the native event, so a wheel event without one is dropped.
void CLightWidgetAdapter::OnWheel(const IMouseWheelEvent& event)
{
    INativeEvent* native = event.GetNativeEvent();
    NSEvent* located = native != nullptr ? native->GetNSEvent() : nullptr;
    if (located == nullptr || m_view == nullptr)
        return;
    if (CLightWidget* under = FindWidgetAt(m_root, OSXGUIUtils::EventLocationInView(m_view, located)))
        under->GetLightMouseTarget().OnMouseWheel(event);
}

void CLightWidgetAdapter::OnNativeInput(Private::COSXNativeNSEvent& event)
{
    NSEvent* e = event.GetNSEvent();
    switch (e->type())
    {
    case NSKeyDown:
        // Tab that the focused light widget does not take moves the focus on, as a native
        // control's does (and not up to the window, which may hand its keys to another).
        if (OSXGUIUtils::TranslateKey(e) == kKeyTab && m_view != nullptr)
        {
            Private::COSXKeyEvent key(event);
            if (!m_keyboardTarget.AcceptsKeyEvent(key) && m_view->standInTabKey(e))
                return;
        }
        CWidget::OnNativeInput(event);
        return;
    case NSRightMouseDown:
        // Decided once, at the press, and kept until the button comes up, so that press, drags and
        // release all go the same way. A press over no widget, or over one that does not take
        // right clicks, is left to the native view.
        if (!m_rightPassedOn)
        {
            const CLightWidget* under = FindWidgetAt(m_root, OSXGUIUtils::EventLocationInView(m_view, e));
            m_rightPassedOn = under == nullptr || !under->TakesRightClick();
        }
        break;
    case NSRightMouseDragged:
        break;
    case NSRightMouseUp:
        if (!m_rightPassedOn)
            break;
        // Cleared before the call, so that a right press arriving during it is decided afresh.
        m_rightPassedOn = false;
        CallNativeProc(event);
        return;
    default:
        CWidget::OnNativeInput(event);
        return;
    }
    if (m_rightPassedOn)
        CallNativeProc(event);
    else
        CWidget::OnNativeInput(event);
}

// Keyboard target

IKeyboardTarget* CLightWidgetAdapter::CAdapterKeyboardTarget::Focused() const
{
    // With no light focus, the key handlers below accept nothing and drop the event.
    CLightWidget* focused = m_adapter.m_inputManager.GetFocus();
    return focused != nullptr ? &focused->GetLightKeyboardTarget() : nullptr;
}

bool CLightWidgetAdapter::CAdapterKeyboardTarget::AcceptsKeyEvent(const IKeyEvent& event)
{
    IKeyboardTarget* target = Focused();
    return target != nullptr && target->AcceptsKeyEvent(event);
}

void CLightWidgetAdapter::CAdapterKeyboardTarget::OnKeyDown(const IKeyEvent& event)
{
    if (IKeyboardTarget* target = Focused())
        target->OnKeyDown(event);
}

void CLightWidgetAdapter::CAdapterKeyboardTarget::OnKeyUp(const IKeyEvent& event)
{
    if (IKeyboardTarget* target = Focused())
        target->OnKeyUp(event);
}

void CLightWidgetAdapter::CAdapterKeyboardTarget::OnFocusGained(const IEvent& event)
{
    // The light focus may have been set before the native one arrived, and the ring shows only
    // once both are there, so it needs a redraw now.
    m_adapter.InvalidateFocusRing(m_adapter.m_inputManager.GetFocus());
    if (IKeyboardTarget* target = Focused())
        target->OnFocusGained(event);
}

void CLightWidgetAdapter::CAdapterKeyboardTarget::OnFocusLost(const IEvent&)
{
    // Back by a click or by Tab, the focus shows as it comes then.
    m_adapter.m_focusShown = false;
    // Raised so that clearing the light focus does not resign the native one again. The old value
    // is put back, not false, because this may run inside ResignNativeFocus, which still needs the
    // flag. SetFocus is what tells the widget of the loss.
    const bool wasLosing = m_adapter.m_losingNativeFocus;
    m_adapter.m_losingNativeFocus = true;
    m_adapter.m_inputManager.SetFocus(nullptr);
    m_adapter.m_inputManager.SetCapture(nullptr);
    m_adapter.m_losingNativeFocus = wasLosing;
}

// Widget events

void CLightWidgetAdapter::CEventsTarget::OnSize(const ISizeEvent& event)
{
    m_adapter.m_root.SetSize(event.GetSize());
    CNativeWidgetEventsHandler::OnSize(event);
}

void CLightWidgetAdapter::CEventsTarget::OnEnable(const IEnableEvent& event)
{
    m_adapter.m_root.SetEnabled(event.IsEnabled());
    CNativeWidgetEventsHandler::OnEnable(event);
}

void CLightWidgetAdapter::CEventsTarget::OnDestroy(const IEvent& event)
{
    // Done before the base handler, so the focused widget hears of the loss ahead of the native
    // teardown.
    m_adapter.DropFocus();
    CNativeWidgetEventsHandler::OnDestroy(event);
}

// Drawn content

void CLightWidgetAdapter::CTreeGraphics::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region)
{
    // The tree is drawn first and the ring over it, so that no widget covers the ring.
    m_adapter.m_root.GetRecursiveGraphics().Draw(surface, region);
    if (!m_adapter.ShowsFocusRing())
        return;
    const C2DRectangle ring = GetVisibleRectInHost(*m_adapter.m_inputManager.GetFocus());
    if (ring.IsEmpty())
        return;
    // The clip to the region's bounds applies to the ring alone; restoring the state takes it off
    // again.
    surface.SaveState();
    if (region != nullptr)
        surface.ClipToRect(region->GetBounds());
    DrawFocusRing(surface, ring);
    surface.RestoreState();
}

bool CLightWidgetAdapter::CTreeGraphics::HitTest(const C2DPoint& point) const
{
    // Fails over spots where no light widget takes the mouse, even inside the view's bounds.
    return m_adapter.AcceptsMouse() && FindWidgetAt(m_adapter.m_root, point) != nullptr;
}

void CLightWidgetAdapter::CTreeGraphics::SetSize(const Core::C2DSize& size)
{
    m_adapter.m_root.SetSize(size);
}

} // namespace Velto::GUI
