#pragma once

// The interfaces of everything on screen. Native widgets (one view each) are IWidgets, windows are
// IWindows; both are IObjects with the same property operations, each property with its change
// event. Shared bases are inherited virtually, so one object holds one of each. Positions are
// integers, top-down: relative to the native parent for widgets, to the top-left corner of the
// first screen for windows. GUI thread only.

#include <algorithm>
#include <cmath>

#include "core/Enable.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "graphics/2DGraphics.h"
#include "gui/EventInterfaces.h"

class NSView;
class NSWindow;

namespace Velto::Containers
{
template <class T> class IIterator;
}

namespace Velto::System
{
class ITimerProvider;
class IThreadInvoker;
} // namespace Velto::System

namespace Velto::GUI
{

class ICursor;
class CDefaultButtonManager;

// What a widget and a window share as native objects: they can exist without their native part.
class ISystemObject
{
public:
    virtual void Destroy() = 0;
    virtual Core::IEventProvider& GetDestroyedEvent() = 0;
    virtual bool IsCreated() const = 0;
    virtual Core::C2DSize GetClientSize() const = 0;
    virtual Core::C2DRectangle GetClientRect() const = 0;
    virtual System::ITimerProvider& GetTimerProvider() = 0;
    virtual System::IThreadInvoker& GetThreadInvoker() = 0;
    virtual ~ISystemObject() = default;
};

class IObject : public virtual Core::IEnable, public virtual Graphics::I2DSize
{
public:
    virtual Core::IEventProvider& GetEnabledChangedEvent() = 0;
    // The native window that holds the object (for a window: its owner), null when none.
    virtual NSWindow* GetOwnerHandle() const = 0;
    virtual void SetVisible(bool visible) = 0;
    // The stored flag.
    virtual bool IsVisible() const = 0;
    // Whether it really shows (asks the native object).
    virtual bool IsShown() const = 0;
    virtual Core::IEventProvider& GetVisibilityChangedEvent() = 0;
    virtual void SetPosition(const Core::C2DPoint& position) = 0;
    // By a displacement: x right, y down.
    virtual void Move(const Core::C2DVector& delta) = 0;
    virtual Core::C2DPoint GetPosition() const = 0;
    virtual void BringToFront() = 0;
    // Whether what lies behind shows through.
    virtual bool IsTransparent() const = 0;
    virtual void SetFocus(bool focus) = 0;
    virtual bool HasFocus() const = 0;
    virtual Core::IEventProvider& GetFocusChangedEvent() = 0;
    // Kept within [0, 1].
    virtual void SetOpacity(float opacity) = 0;
    virtual float GetOpacity() const = 0;
    virtual Core::IEventProvider& GetOpacityChangedEvent() = 0;
    virtual Core::TArgEventProvider<const IEvent&>& GetNativeEventProvider() = 0;

    // The enabled-changed event under the name the enable interface knows it by.
    Core::IEventProvider& GetEventProvider() final { return GetEnabledChangedEvent(); }
};

// What SetOpacity keeps of a request: NaN changes nothing, others are brought into [0, 1] (drawing
// hands the opacity on as one byte, outside which it would wrap round). True when `held` changed.
inline bool TakeOpacity(float& held, float requested)
{
    if (std::isnan(requested))
        return false;
    requested = std::clamp(requested, 0.0f, 1.0f);
    if (requested == held)
        return false;
    held = requested;
    return true;
}

class IWidgetBase : public virtual IObject
{
public:
    virtual void SetFocusOnHover(bool focus) = 0;
    virtual bool GetFocusOnHover() const = 0;
    virtual bool IsMouseOver() const = 0;
    // The point is in the widget's own coordinates.
    virtual bool HitTest(const Core::C2DPoint& point) = 0;
    virtual Core::TArgEventProvider<const Core::C2DPoint&>& GetPointEvent() = 0;
    virtual Core::IEventProvider& GetMouseOverChangedEvent() = 0;
    virtual void SetAcceptsMouse(bool accepts) = 0;
    virtual bool AcceptsMouse() const = 0;
    // Any thread for native widgets (posted to the GUI thread).
    virtual void InvalidateRect(const Core::C2DRectangle& rectangle) = 0;
    virtual void Invalidate() = 0;
    // Keeps its own copy (null: none); the widget's own cursor may be given back to it.
    virtual void SetCursor(const ICursor* cursor) = 0;
    virtual const ICursor* GetCursor() const = 0;
    virtual Core::C2DPoint GetPositionInHost() const = 0;
    virtual Core::IEventProvider& GetPositionChangedEvent() = 0;
};

class IWidget : public virtual IWidgetBase, public virtual ISystemObject
{
public:
    virtual NSView* GetNativeHandle() const = 0;
    virtual void Update() = 0;
    virtual IWidget* GetParent() = 0;
    virtual void SetParent(IWidget& parent) = 0;
    // A new iterator, standing at its end; the caller deletes it.
    virtual Containers::IIterator<IWidget>* GetChildren() = 0;
    virtual void PlaceAbove(IWidget& sibling) = 0;
    virtual bool CanBecomeKeyView() const = 0;
    virtual void SetAcceptsKeyFocus(bool accepts) = 0;
    virtual Core::C2DPoint GetPositionInParent() const = 0;
    virtual Core::C2DPoint GetScreenPosition() const = 0;
    virtual Core::IEventProvider& GetWindowChangedEvent() = 0;
    virtual void Refresh() = 0;
    // 1 draws straight into the view; 2 through a kept bitmap of the widget's size.
    virtual void SetDrawingMode(int mode) = 0;
    virtual void SetAutoRefresh(bool autoRefresh) = 0;
};

class IWindow : public virtual IObject, public virtual ISystemObject
{
public:
    virtual NSWindow* GetHandle() const = 0;
    // Above every other window, and key.
    virtual void ShowOnTop() = 0;
    // The native window went after the user closed it.
    virtual Core::IEventProvider& GetClosedEvent() = 0;
    virtual Core::IEventProvider& GetPositionChangedEvent() = 0;
    // UTF-8; null gives the empty title.
    virtual void SetTitle(const char* title) = 0;
    // Valid until the next title change.
    virtual const char* GetTitle() = 0;
    virtual IWidget* GetContentWidget() = 0;
    virtual void SetContentWidget(IWidget* widget, bool owned) = 0;
    virtual CDefaultButtonManager& GetDefaultButtonManager() = 0;
    virtual void SetCloseOnEscape(bool close) = 0;
    virtual void SetOwner(NSWindow* owner) = 0;
    virtual void RunModal() = 0;
    virtual void StopModal() = 0;
    virtual void SetModal(bool modal) = 0;
};

// What a native widget made inside a light widget needs of it: the native widget hosting its tree
// and where the light widget lies there.
class ILightWidget
{
public:
    // Null while the tree is not hosted by a native widget.
    virtual IWidget* GetHostWidget() const = 0;
    virtual Core::C2DPoint GetPositionInHost() const = 0;
    virtual ~ILightWidget() = default;
};

// Something that makes its native part as a child of a parent of any kind: inside a light
// widget (under the native widget hosting its tree), under a widget, or in a window. Each answers
// whether the native part exists afterwards.
class IChildCreate
{
public:
    virtual bool Create(ILightWidget& parent) = 0;
    virtual bool Create(IWidget& parent) = 0;
    virtual bool Create(IWindow& parent) = 0;
    virtual ~IChildCreate() = default;
};

class ICreatableWidget : public virtual IWidget, public IChildCreate
{
};

class ICreatableWindow : public virtual IWindow, public IChildCreate
{
};

// A framework object standing in for a native object somebody else made.
class IObjectAdapter
{
public:
    // Lets go of the native object (giving it back its own class) without deleting either.
    virtual void Detach() = 0;
    virtual ~IObjectAdapter() = default;
};

// A push button as the default-button manager sees it.
class IButton : public virtual IWidget
{
public:
    // True makes it the button that Return clicks in its window.
    virtual void SetDefault(bool isDefault) = 0;
    virtual void PerformClick() = 0;
};

// The widget of a native view of this bundle (its own, else an adapter registered for the view);
// null for null and for views no widget of this bundle stands behind.
IWidget* GetWidgetFromHandle(NSObject* handle);
// The framework window of a native window (its own, else an adopted one); null when none.
IWindow* GetWindowFromHandle(NSObject* handle);

} // namespace Velto::GUI
