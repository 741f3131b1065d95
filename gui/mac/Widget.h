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
#include <vector>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "gui/EventInterfaces.h"
#include "gui/mac/OSXThreadInvoker.h"
#include "gui/mac/OSXTimerProvider.h"
#include "gui/mac/WidgetRoot.h"

struct objc_class;
struct NSKeyStops;
class NSCursor;
class NSObject;
class NSTrackingArea;
class NSView;
class NSWindow;

namespace Velto::Graphics
{
class IBitmap;
class IDrawSurface;
class CSimple2DRegion;
} // namespace Velto::Graphics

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

class CWidgetBase : public CWidgetRoot
{
public:
    CWidgetBase();
    ~CWidgetBase() override;

    // The widget of a view of this bundle (its instance variable, else the adapted-view registry).
    static CWidgetBase* GetWidgetFromHandle(NSObject* handle);

    NSWindow* GetNativeWindow() const;

    // The focus as the view's first-responder messages last reported it.
    bool HasFocus() const override { return m_focus; }
    void SetAcceptsKeyFocus(bool accepts) override { m_acceptsKeyFocus = accepts; }
    bool CanBecomeKeyView() const override { return m_acceptsKeyFocus; }
    void SetAutoRefresh(bool autoRefresh) override { m_autoRefresh = autoRefresh; }
    void SetDrawingMode(int) override {}
    void Update() override {}
    void SetKeepTopOnResize(bool keep) { m_keepTopOnResize = keep; }
    bool IsTransparent() const override;

    // Any thread (see the class comment).
    void Invalidate() override;
    void InvalidateRect(const Core::C2DRectangle& rectangle) override;
    bool IsInGUIThread() const;
    bool IsRefreshPending() const { return m_refreshPending.load(std::memory_order_acquire); }

    void Destroy() override;
    // Shows what is pending at once.
    void Refresh() override;

    System::ITimerProvider& GetTimerProvider() override { return m_timerProvider; }
    System::IThreadInvoker& GetThreadInvoker() override { return m_threadInvoker; }
    COSXThreadInvoker& GetOSXThreadInvoker() { return m_threadInvoker; }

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

    // A widget whose own gestures use Control with the left button (a 3D view pans with it) takes
    // a Control-click as it comes; every other one takes it as the right click it is on the Mac.
    virtual bool KeepsControlClick() const { return false; }
    // A widget made of parts that each take the keyboard (a tree of light widgets) tells the
    // window's Tab where they are (view coordinates) and which has it, and gives a part the
    // keyboard; false for a widget that is one key view or none.
    virtual bool GetKeyStops(NSKeyStops&) { return false; }
    virtual bool FocusKeyStop(int) { return false; }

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
    // GUI thread: the widget's picture changed in the rectangle (null: all over) and was
    // invalidated.
    virtual void NoteInvalidated(const Core::C2DRectangle* rectangle);

    void SetMouseOver(bool over);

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
    // The left button went down with Control here: a right press until it comes up.
    bool m_controlClick = false;
    std::atomic<bool> m_refreshPending{false};
    bool m_autoRefresh = false;
    Core::TCommand<CWidgetBase> m_refreshCommand{this, &CWidgetBase::Refresh};

    friend struct CWidgetViewMethods;
};

class CWindowBase;

class CWidget : public CWidgetBase, public ICreatableWidget
{
public:
    CWidget();
    ~CWidget() override;

    // Makes the view under a native parent view: false when the parent is no view or the
    // widget-events target refuses.
    bool CreateInHandle(NSObject* parentHandle);
    bool Create(CWidget& parent) { return CreateNative(static_cast<IWidget&>(parent)); }
    // As the content widget of a window.
    bool Create(CWindowBase& window);
    // Inside a light widget: placed by its position in the host, under the host's view.
    bool Create(ILightWidget& parent) override { return CreateNative(parent); }
    bool Create(IWidget& parent) override;
    bool Create(IWindow& parent) override { return CreateNative(parent); }

    void SetSize(const Core::C2DSize& size) override;

    // 1 draws straight into the view; 2 through a cached bitmap of the widget's size.
    void SetDrawingMode(int mode) override;
    int GetDrawingMode() const { return m_drawingMode; }
    const Graphics::IBitmap* GetCachedBitmap() const { return m_cachedBitmap.get(); }
    // Drawing mode 2 draws into the cached bitmap only what was invalidated since it was last
    // drawn there, and copies the rest: when the content changed without an invalidation (while
    // it could not be shown), the whole picture must be drawn again at the next draw.
    void MarkPictureStale();

    virtual IWidgetGraphics* GetGraphics() { return nullptr; }
    virtual IWidgetEventsTarget* GetWidgetEventsTarget() { return &m_eventsHandler; }
    virtual IMouseTarget* GetMouseTarget() { return &m_mouseTarget; }
    virtual IKeyboardTarget* GetKeyboardTarget() { return &m_keyboardTarget; }

    bool HitTestContent(const Core::C2DPoint& point);
    bool IsTransparent() const override;

protected:
    // False when the light widget's tree has no native host.
    virtual bool CreateNative(ILightWidget& parent);
    // Into the window's content view; the widget becomes the window's (borrowed) content widget
    // whatever the creation gives.
    virtual bool CreateNative(IWindow& parent);
    // Each widget kind makes its own view under the parent's view (as a rule with
    // CreateNativeView); a plain widget makes a plain view.
    virtual bool CreateNative(IWidget& parent);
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
    void NoteInvalidated(const Core::C2DRectangle* rectangle) override;

private:
    bool HasNativeTargets();
    // Draws what of the dirty rectangles is stale into the cached bitmap and copies the dirty
    // rectangles from it onto the surface.
    void DrawThroughCache(IWidgetGraphics& graphics, Graphics::IDrawSurface& surface,
                          const std::vector<Core::C2DRectangle>& dirty);

    CNativeWidgetEventsHandler m_eventsHandler{*this};
    CNativeMouseTarget m_mouseTarget{*this};
    CNativeKeyboardTarget m_keyboardTarget{*this};
    bool m_rightDown = false;
    bool m_leftDown = false;
    bool m_middleDown = false;
    unsigned long m_lastModifierFlags = 0;
    std::unique_ptr<Graphics::IBitmap> m_cachedBitmap;
    // What of the cached bitmap no longer shows the content (null: all of it).
    std::unique_ptr<Graphics::CSimple2DRegion> m_stale;
    int m_drawingMode = 1;
};

} // namespace Velto::GUI
