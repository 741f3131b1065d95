#pragma once

// The Cocoa half of a native widget. A widget attaches one NSView (of a view class made at run
// time for its kind) to a parent view; the view's messages (mouse, keys, drawing, hit testing,
// first responder, frame changes, deallocation) reach the widget through the methods of that class
// and go to its mouse, keyboard and widget-events targets and its drawn content. Whatever the
// targets do not claim goes back to the Cocoa class the view class derives from (the saved class),
// so native controls built on it keep their own behaviour.
//
// A widget does not own its view (the superview does) and learns of its end through "dealloc";
// the widget object lives on without a view and can be created again.
//
// Threads: the GUI thread (the one that made the view), except Invalidate / InvalidateRect, which
// any thread may call: off the GUI thread they post the request through the widget's invoker.

#include <atomic>
#include <memory>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "gui/EventInterfaces.h"
#include "gui/mac/OSXThreadInvoker.h"
#include "gui/mac/OSXTimerProvider.h"

struct objc_class;
class NSCursor;
class NSObject;
class NSTrackingArea;
class NSView;
class NSWindow;

namespace Velto::Graphics
{
class IBitmap;
}

namespace Velto::GUI
{

namespace Private
{
class COSXNativeEvent;
class COSXNativeNSEvent;
class COSXNativeBoolReturnEvent;
class COSXNativeHitTestEvent;
class COSXNativeDrawEvent;
class COSXNativeBoolEvent;
} // namespace Private

class IWidgetGraphics;
struct CWidgetViewMethods;

class CWidgetBase : public IWindowProc
{
public:
    CWidgetBase();
    ~CWidgetBase() override;
    CWidgetBase(const CWidgetBase&) = delete;
    CWidgetBase& operator=(const CWidgetBase&) = delete;

    // The widget of a view of this bundle (its instance variable, else the adapted-view registry).
    static CWidgetBase* GetWidgetFromHandle(NSObject* handle);

    NSView* GetHandle() const { return m_view; }
    NSWindow* GetNativeWindow() const;

    // Geometry: top-down, relative to the native parent. Kept while there is no view.
    Core::C2DPoint GetPositionInParent() const;
    virtual void Move(const Core::C2DPoint& position);
    Core::C2DSize GetSize() const;
    virtual void SetSize(const Core::C2DSize& size);
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible);
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    float GetOpacity() const { return m_opacity; }
    void SetOpacity(float opacity);
    bool AcceptsMouse() const { return m_acceptsMouse; }
    void SetAcceptsMouse(bool accepts) { m_acceptsMouse = accepts; }
    bool IsMouseOver() const { return m_mouseOver; }
    bool HasFocus() const { return m_focus; }
    void SetFocus();
    void SetAcceptsKeyFocus(bool accepts) { m_acceptsKeyFocus = accepts; }
    bool CanBecomeKeyView() const { return m_acceptsKeyFocus; }
    void SetAutoRefresh(bool autoRefresh) { m_autoRefresh = autoRefresh; }
    void SetKeepTopOnResize(bool keep) { m_keepTopOnResize = keep; }
    // The cursor shown over the widget (null: the arrow). Not retained: shared system cursors.
    void SetCursor(NSCursor* cursor) { m_cursor = cursor; }

    // Any thread (see the class comment).
    void Invalidate();
    void InvalidateRect(const Core::C2DRectangle& rectangle);
    bool IsInGUIThread() const;
    bool IsRefreshPending() const { return m_refreshPending.load(std::memory_order_acquire); }

    virtual void Destroy();

    System::ITimerProvider& GetTimerProvider() { return m_timerProvider; }
    System::IThreadInvoker& GetThreadInvoker() { return m_threadInvoker; }
    COSXThreadInvoker& GetOSXThreadInvoker() { return m_threadInvoker; }

    Core::CEventProvider& GetSizeChangedEvent() { return m_sizeChanged; }
    Core::CEventProvider& GetPositionChangedEvent() { return m_positionChanged; }
    Core::CEventProvider& GetDestroyedEvent() { return m_destroyed; }
    Core::CEventProvider& GetFocusChangedEvent() { return m_focusChanged; }
    Core::CEventProvider& GetEnabledChangedEvent() { return m_enabledChanged; }
    Core::CEventProvider& GetMouseOverChangedEvent() { return m_mouseOverChanged; }
    Core::CEventProvider& GetWindowChangedEvent() { return m_windowChanged; }
    Core::TArgEventProvider<const IEvent&>& GetNativeEventProvider() { return m_nativeEvents; }
    // Notified when the widget object itself is being deleted (holders of plain pointers let go).
    Core::CEventProvider& GetDeletingEvent() { return m_deleting; }

    // The default handling: the saved class's implementation of the event's message.
    void CallNativeProc(INativeEvent& event) override;

    // The name of the instance variable that points from a view to its widget.
    static const char* GetWidgetIvarName();

protected:
    // The view class for the superclass and kind, made on first use (then found by name).
    objc_class* FindOrMakeViewClass(objc_class* superclass, const char* baseName);
    // Allocates the class pair and adds the methods; kinds extend it (base version first).
    virtual objc_class* MakeViewClass(objc_class* superclass, const char* name);
    void StartObservingView();
    void StopObservingView();
    void BindToCurrentThread();
    void HandleFrameChange();

    virtual void OnNativeDealloc(Private::COSXNativeEvent& event);
    virtual void OnNativeInput(Private::COSXNativeNSEvent& event);
    virtual void OnTrackingEvent(Private::COSXNativeNSEvent& event);
    virtual void OnNativeDestroy(INativeEvent& event);
    virtual void OnFrameChanged();
    virtual void OnHitTest(Private::COSXNativeHitTestEvent& event);
    virtual void OnAcceptsFirstResponder(Private::COSXNativeBoolReturnEvent& event);
    virtual void OnBecomeFirstResponder(Private::COSXNativeBoolReturnEvent& event);
    virtual void OnResignFirstResponder(Private::COSXNativeBoolReturnEvent& event);
    virtual void OnEnableChanged(const IEnableEvent& event);
    virtual void OnMovedToWindow(INativeEvent& event);
    virtual void OnDraw(Private::COSXNativeDrawEvent& event);
    virtual bool IsTransparent() const;

    void Refresh();
    void SetMouseOver(bool over);

    NSView* m_view = nullptr;
    objc_class* m_savedClass = nullptr;
    COSXTimerProvider m_timerProvider;
    COSXThreadInvoker m_threadInvoker;
    NSTrackingArea* m_trackingArea = nullptr;
    NSObject* m_areaTracker = nullptr;
    bool m_focus = false;
    bool m_observing = false;
    Core::C2DSize m_lastSize;
    Core::C2DPoint m_lastPosition;
    bool m_acceptsKeyFocus = false;
    bool m_keepTopOnResize = false;
    std::atomic<bool> m_refreshPending{false};
    bool m_autoRefresh = false;
    Core::TCommand<CWidgetBase> m_refreshCommand{this, &CWidgetBase::Refresh};

    // State kept while there is no view (the portable root's).
    Core::C2DPoint m_position;
    Core::C2DSize m_size;
    bool m_visible = true;
    bool m_enabled = true;
    float m_opacity = 1.0f;
    bool m_acceptsMouse = true;
    bool m_mouseOver = false;
    NSCursor* m_cursor = nullptr;

    Core::CEventProvider m_sizeChanged;
    Core::CEventProvider m_positionChanged;
    Core::CEventProvider m_destroyed;
    Core::CEventProvider m_focusChanged;
    Core::CEventProvider m_enabledChanged;
    Core::CEventProvider m_mouseOverChanged;
    Core::CEventProvider m_windowChanged;
    Core::TArgEventProvider<const IEvent&> m_nativeEvents;
    Core::CEventProvider m_deleting;

    friend struct CWidgetViewMethods;
};

class CWindowBase;

class CWidget : public CWidgetBase
{
public:
    CWidget();
    ~CWidget() override;

    // Makes the view under a native parent view: false when the parent is no view or the
    // widget-events target refuses.
    bool CreateInHandle(NSObject* parentHandle);
    bool Create(CWidget& parent) { return CreateNative(parent); }
    // As the content widget of a window.
    bool Create(CWindowBase& window);

    void SetSize(const Core::C2DSize& size) override;

    // 1 draws straight into the view; 2 through a cached bitmap of the widget's size.
    void SetDrawingMode(int mode);
    int GetDrawingMode() const { return m_drawingMode; }
    const Graphics::IBitmap* GetCachedBitmap() const { return m_cachedBitmap.get(); }

    virtual IWidgetGraphics* GetGraphics() { return nullptr; }
    virtual IWidgetEventsTarget* GetWidgetEventsTarget() { return &m_eventsHandler; }
    virtual IMouseTarget* GetMouseTarget() { return &m_mouseTarget; }
    virtual IKeyboardTarget* GetKeyboardTarget() { return &m_keyboardTarget; }

    bool HitTestContent(const Core::C2DPoint& point);
    bool IsTransparent() const override;

protected:
    virtual bool CreateNative(CWidget& parent);
    bool CreateNativeView(NSObject* parentHandle, objc_class* superclass, const char* baseName);
    virtual bool NotifyCreated(const IWindowCreateEvent& event);

    void OnNativeInput(Private::COSXNativeNSEvent& event) override;
    void OnTrackingEvent(Private::COSXNativeNSEvent& event) override;
    void OnNativeDestroy(INativeEvent& event) override;
    void OnFrameChanged() override;
    void OnHitTest(Private::COSXNativeHitTestEvent& event) override;
    void OnAcceptsFirstResponder(Private::COSXNativeBoolReturnEvent& event) override;
    void OnBecomeFirstResponder(Private::COSXNativeBoolReturnEvent& event) override;
    void OnResignFirstResponder(Private::COSXNativeBoolReturnEvent& event) override;
    void OnEnableChanged(const IEnableEvent& event) override;
    void OnMovedToWindow(INativeEvent& event) override;
    void OnDraw(Private::COSXNativeDrawEvent& event) override;

private:
    bool HasNativeTargets();

    CNativeWidgetEventsHandler m_eventsHandler{*this};
    CNativeMouseTarget m_mouseTarget{*this};
    CNativeKeyboardTarget m_keyboardTarget{*this};
    bool m_rightDown = false;
    bool m_leftDown = false;
    bool m_middleDown = false;
    unsigned long m_lastModifierFlags = 0;
    std::unique_ptr<Graphics::IBitmap> m_cachedBitmap;
    int m_drawingMode = 1;
};

} // namespace Velto::GUI
