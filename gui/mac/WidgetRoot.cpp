/*
 * Keeps a widget's properties usable with or without a native view. Setters such as SetPosition
 * and SetSize store the value in the object and pass it on when m_view is set; getters prefer the
 * view and fall back to the stored value. Parents and children are not stored at all: they are
 * derived from the view hierarchy on request, with adapters made for views that have no widget.
 * Destroy cuts the link to the view before removing it, after which the object answers from its
 * stored values again.
 */
#include "gui/mac/WidgetRoot.h"

#include <algorithm>
#include <optional>

#include "core/Iterator.h"
#include "gui/Cursor.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/WidgetAdapter.h"
#include "platform/appkit/AppKit.h"

namespace Velto::GUI
{

using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;
using Core::C2DVector;

namespace
{

// The widgets of a view's subviews, read afresh at every step (adapters made as needed).
class CChildIterator final : public Containers::IIterator<IWidget>
{
public:
    // Without a widget: always at its end.
    explicit CChildIterator(CWidgetBase* widget)
    {
        if (widget != nullptr)
            m_walk.emplace(*widget);
    }
    // Without a walk there is nothing to visit, so a loop over a widget that has no view ends
    // immediately.
    bool IsEnd() const override { return !m_walk || m_walk->IsEnd(); }
    void GoToEnd() override
    {
        if (m_walk)
            m_walk->GoToEnd();
    }
    void GoToFirst() override
    {
        if (m_walk)
            m_walk->GoToFirst();
    }
    void GoToNext() override
    {
        if (m_walk)
            m_walk->GoToNext();
    }
    // Valid only while IsEnd is false: at the end the walk's value is null and must not be
    // dereferenced.
    const IWidget& GetValue() const override { return *m_walk->GetValue(); }
    IWidget& GetValue() override { return *m_walk->GetValue(); }

private:
    // Optional because CWidgetIterator holds a reference and cannot exist without a widget.
    std::optional<CWidgetIterator> m_walk;
};

} // namespace

CWidgetRoot::~CWidgetRoot()
{
    // The derived destructors have already run here, so listeners told from this point must not
    // count on the Cocoa half of the widget.
    NotifyDeleted();
    m_view = nullptr;
    delete m_cursor;
    m_cursor = nullptr;
}

bool CWidgetRoot::IsContentView() const
{
    return m_view != nullptr && m_view->window() != nullptr && m_view->window()->contentView() == m_view;
}

void CWidgetRoot::SetEnabled(bool enabled)
{
    // A view that takes "setEnabled:" reports the change back through that message, which stores
    // the flag and notifies.
    if (m_view != nullptr && class_respondsToSelector(object_getClass(m_view), sel_registerName("setEnabled:")))
    {
        OSXGUIUtils::SetViewEnabled(m_view, enabled);
        return;
    }
    // Notifies on a real change only; setting the same value again is silent.
    if (m_enabled != enabled)
    {
        m_enabled = enabled;
        m_enabledChanged.Notify();
    }
}

NSWindow* CWidgetRoot::GetOwnerHandle() const
{
    return m_view != nullptr ? m_view->window() : nullptr;
}

void CWidgetRoot::ShowNative(bool visible)
{
    OSXGUIUtils::SetViewVisible(m_view, visible);
}

bool CWidgetRoot::IsShown() const
{
    return OSXGUIUtils::IsViewVisible(m_view);
}

void CWidgetRoot::SetPosition(const C2DPoint& position)
{
    // Stored even when the view does not move. A window's content view is placed by the window, so
    // it is left where it is.
    m_position = position;
    if (m_view != nullptr && !IsContentView() && position != GetPosition())
        OSXGUIUtils::SetViewPosition(m_view, position);
}

// With a view only the view is shifted and m_position keeps its old value; GetPosition reads the
// view in that case.
void CWidgetRoot::Move(const C2DVector& delta)
{
    if (m_view != nullptr)
        OSXGUIUtils::OffsetView(m_view, delta);
    else
        m_position += delta;
}

C2DPoint CWidgetRoot::GetPosition() const
{
    return m_view != nullptr ? OSXGUIUtils::GetViewPosition(m_view) : m_position;
}

void CWidgetRoot::BringToFront()
{
    OSXGUIUtils::BringViewToFront(m_view);
}

bool CWidgetRoot::IsTransparent() const
{
    return m_view == nullptr || !m_view->isOpaque();
}

void CWidgetRoot::SetFocus(bool focus)
{
    if (focus)
    {
        OSXGUIUtils::FocusView(m_view);
    }
    else if (HasFocus())
    {
        // A null responder hands the focus to the window itself. The HasFocus test above keeps
        // this call from taking the focus away from some other view.
        m_view->window()->makeFirstResponder(nullptr);
    }
}

bool CWidgetRoot::HasFocus() const
{
    return OSXGUIUtils::HasKeyboardFocus(m_view);
}

void CWidgetRoot::ApplyOpacity()
{
    if (m_view != nullptr)
        m_view->setAlphaValue(m_opacity);
    Invalidate();
}

bool CWidgetRoot::HitTest(const C2DPoint& point)
{
    return OSXGUIUtils::IsPointInView(m_view, point);
}

void CWidgetRoot::Invalidate()
{
    if (m_view != nullptr && IsShown())
        InvalidateRect(GetClientRect());
}

// Keeps a clone of its own, so the caller's cursor may go away afterwards; null removes the
// cursor.
void CWidgetRoot::SetCursor(const ICursor* cursor)
{
    // Copied before the old one goes: the cursor given may be the one held.
    ICursor* copy = cursor != nullptr ? cursor->Clone() : nullptr;
    delete m_cursor;
    m_cursor = copy;
}

IWidget* CWidgetRoot::GetParent()
{
    // May create an adapter for a parent view that has no widget yet; null when there is no parent
    // view.
    return GetOrCreateWidget(OSXGUIUtils::GetParentView(m_view));
}

// Needs both native views. Without one of them nothing happens, and the wish is not remembered for
// later.
void CWidgetRoot::SetParent(IWidget& parent)
{
    if (m_view != nullptr && parent.GetNativeHandle() != nullptr)
        OSXGUIUtils::SetViewParent(m_view, parent.GetNativeHandle());
}

Containers::IIterator<IWidget>* CWidgetRoot::GetChildren()
{
    // The caller must delete the iterator. It starts at its end, so GoToFirst comes before the
    // first GetValue. A root that is not a CWidgetBase gets an iterator without children.
    return new CChildIterator(m_view != nullptr ? dynamic_cast<CWidgetBase*>(this) : nullptr);
}

void CWidgetRoot::PlaceAbove(IWidget& sibling)
{
    OSXGUIUtils::PlaceViewAbove(m_view, sibling.GetNativeHandle());
}

C2DPoint CWidgetRoot::GetPositionInParent() const
{
    return m_view != nullptr ? OSXGUIUtils::GetViewPosition(m_view) : m_position;
}

C2DPoint CWidgetRoot::GetScreenPosition() const
{
    if (m_view == nullptr)
        return m_position;
    // The view's own origin (0, 0) is converted to the screen. Without a view the stored position
    // is returned as it is, with no conversion.
    C2DPoint point;
    OSXGUIUtils::ViewToScreenPoint(m_view, point);
    return point;
}

void CWidgetRoot::Destroy()
{
    if (m_view == nullptr)
        return;
    NSView* view = m_view;
    // Cleared before the removal, because the superview may hold the last reference: messages sent
    // while the view goes must find a widget without a view.
    m_view = nullptr;
    OSXGUIUtils::RemoveViewFromParent(view);
}

void CWidgetRoot::SetSize(const C2DSize& size)
{
    // Clamped per dimension: (-5, 30) is stored as (0, 30). The comparison below spares the view a
    // resize to the size it already has.
    m_size = C2DSize(std::max(0, size.GetWidth()), std::max(0, size.GetHeight()));
    if (m_view != nullptr && m_size != OSXGUIUtils::GetViewSize(m_view))
        OSXGUIUtils::SetViewSize(m_view, m_size);
}

C2DSize CWidgetRoot::GetSize() const
{
    return m_view != nullptr ? OSXGUIUtils::GetViewSize(m_view) : m_size;
}

C2DSize CWidgetRoot::GetClientSize() const
{
    return GetSize();
}

C2DRectangle CWidgetRoot::GetClientRect() const
{
    return C2DRectangle(C2DPoint(), GetSize());
}

IWidget* GetWidgetFromHandle(NSObject* handle)
{
    return CWidgetBase::GetWidgetFromHandle(handle);
}

} // namespace Velto::GUI
