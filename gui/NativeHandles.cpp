/*
 * Takes requests on native handles to the framework object behind them, found afresh through
 * GetWidgetFromHandle or WindowOf, and falls back to the OSXGUIUtils helpers when that lookup
 * finds nothing. Some calls skip the lookup and work natively whatever stands behind the handle:
 * stacking one view above another, converting points, finding a parent view, sizing or closing a
 * window, and reading a window's size and screen position. No state is kept here between calls, so
 * the route depends on what the handle has behind it at that moment.
 */
#include "gui/NativeHandles.h"

#include "gui/WidgetInterfaces.h"
#include "gui/mac/CarbonHosting.h"
#include "gui/mac/OSXGUIUtils.h"
#include "platform/appkit/AppKit.h"

namespace Velto::GUI
{

using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;
using Core::C2DVector;

namespace
{

// Null when no framework window stands behind the handle, which is what sends the callers below to
// their native branch.
IWindow* WindowOf(NSObject* window)
{
    return GetWindowFromHandle(window);
}

} // namespace

// The delta is an offset, not a target: (5, -3) moves the view 5 to the right and 3 up, because y
// runs down.
void MoveWidget(NSObject* view, const C2DPoint& delta)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        widget->Move(C2DVector(delta));
    else
        OSXGUIUtils::OffsetView(view, C2DVector(delta));
}

void ShowWidget(NSObject* view, bool visible)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        widget->SetVisible(visible);
    else
        OSXGUIUtils::SetViewVisible(view, visible);
}

void EnableWidget(NSObject* view, bool enabled)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        widget->SetEnabled(enabled);
    else
        OSXGUIUtils::SetViewEnabled(view, enabled);
}

void SetWidgetSize(NSObject* view, const C2DSize& size)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        widget->SetSize(size);
    else
        OSXGUIUtils::SetViewSize(view, size);
}

// The two routes differ in reach: a widget runs its own Destroy, while a plain view is taken out
// of its parent.
void DestroyWidget(NSObject* view)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        widget->Destroy();
    else
        OSXGUIUtils::RemoveViewFromParent(view);
}

void BringWidgetToFront(NSObject* view)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        widget->BringToFront();
    else
        OSXGUIUtils::BringViewToFront(view);
}

// Stacking is done on the native views even when both have widgets, so no widget method is called
// here.
void PlaceWidgetAbove(NSObject* view, NSObject* other)
{
    OSXGUIUtils::PlaceViewAbove(view, other);
}

void FocusWidget(NSObject* view)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        widget->SetFocus(true);
    else
        OSXGUIUtils::FocusView(view);
}

// The point is converted in place: the caller's screen coordinates are overwritten.
void ScreenToView(NSObject* view, C2DPoint& point)
{
    OSXGUIUtils::ScreenToViewPoint(view, point);
}

void ViewToScreen(NSObject* view, C2DPoint& point)
{
    OSXGUIUtils::ViewToScreenPoint(view, point);
}

void SetWidgetParent(NSObject* view, NSObject* parent)
{
    IWidget* child = GetWidgetFromHandle(view);
    IWidget* parentWidget = GetWidgetFromHandle(parent);
    // With a widget on one side only, such as a framework view put into a foreign host's view, the
    // native views are joined and the child's SetParent is not called.
    if (child != nullptr && parentWidget != nullptr)
        child->SetParent(*parentWidget);
    else
        OSXGUIUtils::SetViewParent(view, parent);
}

bool IsWidgetShown(NSObject* view)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        return widget->IsShown();
    // AsView is asked first, so a handle that is not a view answers false before its visibility is
    // looked at.
    return OSXGUIUtils::AsView(view) != nullptr && OSXGUIUtils::IsViewVisible(view);
}

bool IsWidgetOpaque(NSObject* view)
{
    // The widget keeps the opposite notion, transparency, hence the negation; the native view is
    // asked for opacity directly.
    if (IWidget* widget = GetWidgetFromHandle(view))
        return !widget->IsTransparent();
    NSView* native = OSXGUIUtils::AsView(view);
    return native != nullptr && native->isOpaque();
}

C2DPoint GetWidgetPositionInParent(NSObject* view)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        return widget->GetPositionInParent();
    // A plain view has a single position, so this and GetWidgetPosition give the same answer for
    // it; a widget is asked through two separate methods.
    return OSXGUIUtils::GetViewPosition(view);
}

C2DPoint GetWidgetPosition(NSObject* view)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        return widget->GetPosition();
    return OSXGUIUtils::GetViewPosition(view);
}

C2DPoint GetWidgetScreenPosition(NSObject* view)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        return widget->GetScreenPosition();
    C2DPoint point;
    // Converts a default-constructed point in place, so the answer is where that point of the view
    // lies on the screen.
    OSXGUIUtils::ViewToScreenPoint(view, point);
    return point;
}

C2DSize GetWidgetSize(NSObject* view)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        return widget->GetSize();
    return OSXGUIUtils::GetViewSize(view);
}

C2DSize GetWidgetClientSize(NSObject* view)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        return widget->GetClientSize();
    // A plain view has no separate client area here: its whole size counts, as it does in
    // GetWidgetClientRect.
    return OSXGUIUtils::GetViewSize(view);
}

C2DRectangle GetWidgetClientRect(NSObject* view)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        return widget->GetClientRect();
    return C2DRectangle(C2DPoint(), OSXGUIUtils::GetViewSize(view));
}

// The answer is a native view, to be passed back into these functions, which look up its widget if
// it has one.
NSView* GetParentWidgetHandle(NSObject* view)
{
    return OSXGUIUtils::GetParentView(view);
}

NSWindow* GetWidgetWindow(NSObject* view)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        return widget->GetOwnerHandle();
    return OSXGUIUtils::GetViewWindow(view);
}

bool WidgetHasFocus(NSObject* view)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        return widget->HasFocus();
    return OSXGUIUtils::HasKeyboardFocus(view);
}

// A widget decides by its own HitTest, which may refuse a point inside its bounds; a plain view
// goes by the native test.
bool WidgetHitTest(NSObject* view, const C2DPoint& point)
{
    if (IWidget* widget = GetWidgetFromHandle(view))
        return widget->HitTest(point);
    return OSXGUIUtils::IsPointInView(view, point);
}

void SetWindowPosition(NSObject* window, const C2DPoint& position)
{
    if (IWindow* framework = WindowOf(window))
        framework->SetPosition(position);
    else
        OSXGUIUtils::SetWindowPosition(window, position);
}

void OffsetWindow(NSObject* window, const C2DPoint& delta)
{
    if (IWindow* framework = WindowOf(window))
        framework->Move(C2DVector(delta));
    else
        OSXGUIUtils::MoveWindowBy(window, C2DVector(delta));
}

void SetWindowSize(NSObject* window, const C2DSize& size)
{
    OSXGUIUtils::SetWindowSize(window, size);
}

// Sets the size of the content, where SetWindowSize sets that of the window; neither goes through
// the framework window.
void SetWindowClientSize(NSObject* window, const C2DSize& size)
{
    OSXGUIUtils::SetWindowContentSize(window, size);
}

void SetWindowVisible(NSObject* window, bool visible)
{
    if (IWindow* framework = WindowOf(window))
        framework->SetVisible(visible);
    else
        OSXGUIUtils::ShowWindow(window, visible);
}

void DestroyWindow(NSObject* window)
{
    OSXGUIUtils::CloseWindow(window);
}

void SetWindowOpacity(NSObject* window, float opacity)
{
    if (IWindow* framework = WindowOf(window))
        framework->SetOpacity(opacity);
    else
        OSXGUIUtils::SetWindowAlpha(window, opacity);
}

bool IsWindowVisible(NSObject* window)
{
    if (IWindow* framework = WindowOf(window))
        return framework->IsShown();
    return OSXGUIUtils::IsWindowVisible(window);
}

bool IsWindowOpaque(NSObject* window)
{
    if (IWindow* framework = WindowOf(window))
        return !framework->IsTransparent();
    return OSXGUIUtils::IsWindowOpaque(window);
}

C2DSize GetWindowSize(NSObject* window)
{
    return OSXGUIUtils::GetWindowSize(window);
}

C2DPoint GetWindowScreenPosition(NSObject* window)
{
    return OSXGUIUtils::GetWindowPosition(window);
}

NSWindow* GetParentWindow(NSObject* window)
{
    if (IWindow* framework = WindowOf(window))
        return framework->GetOwnerHandle();
    return OSXGUIUtils::GetOwningWindow(window);
}

void ShowCarbonChildWithParent(NSWindow* window)
{
    // Null for a window without a Carbon window behind it, which is then left untouched, so the
    // call can be made for other windows too.
    WindowRef carbon = GetCarbonWindowRef(window);
    if (carbon == nullptr)
        return;
    // Both steps go through the functions above, so a framework parent answers with its own
    // IsShown. The state is read once and not watched: call again after the parent is shown or
    // hidden. Without a parent the Carbon window is hidden.
    if (IsWindowVisible(GetParentWindow(window)))
        ShowWindow(carbon);
    else
        HideWindow(carbon);
}

void SetWindowParent(NSObject* window, NSObject* parent)
{
    // The owner is handed over as a native window, even when it has a framework window of its own.
    if (IWindow* framework = WindowOf(window))
        framework->SetOwner(OSXGUIUtils::AsWindow(parent));
    else
        OSXGUIUtils::SetOwningWindow(window, parent);
}

void GetWindowTitle(NSObject* window, Core::CCharString& title)
{
    if (IWindow* framework = WindowOf(window))
        title = framework->GetTitle();
    else
        OSXGUIUtils::GetWindowTitle(window, title);
}

NSWindow* GetKeyWindow()
{
    return OSXGUIUtils::GetKeyWindow();
}

C2DPoint GetRectanglePosition(const C2DRectangle& rectangle)
{
    return C2DPoint(rectangle.GetX(), rectangle.GetY());
}

void ShowInfoMessage(NSObject* owner, const char* text, const char* title)
{
    OSXGUIUtils::ShowInfoMessage(owner, text, title);
}

void ShowWarningMessage(NSObject* owner, const char* text, const char* title)
{
    OSXGUIUtils::ShowWarningMessage(owner, text, title);
}

void ShowErrorMessage(NSObject* owner, const char* text, const char* title)
{
    OSXGUIUtils::ShowErrorMessage(owner, text, title);
}

int ShowMessageBox(const CMessageBoxParams& params)
{
    return OSXGUIUtils::ShowMessageBox(params);
}

// The cursor is borrowed, unlike the one from GetStandardCursor: a caller that keeps it must
// retain it.
NSCursor* GetCurrentCursor()
{
    return NSCursor::currentCursor();
}

void SetCurrentCursor(NSObject* cursor)
{
    OSXGUIUtils::SetCursor(cursor);
}

C2DPoint GetMouseScreenPosition()
{
    return OSXGUIUtils::GetMouseScreenPosition();
}

NSCursor* LoadCursor(const char* name)
{
    return OSXGUIUtils::LoadCustomCursor(name);
}

NSCursor* GetStandardCursor(int kind)
{
    return OSXGUIUtils::CreateSystemCursor(kind);
}

Graphics::CColor GetSystemColor(int kind)
{
    return OSXGUIUtils::GetSystemColor(kind);
}

} // namespace Velto::GUI
