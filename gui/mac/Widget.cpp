/*
 * Connects widgets to native views whose classes are made at run time. A view's method finds its
 * widget through an instance variable and calls a virtual handler, which passes the event to the
 * native class or translates it for the widget's mouse, keyboard and event targets. Creation binds
 * the widget to the current thread and starts observing the view; destruction from either side
 * undoes this. Invalidation from other threads is posted to the bound thread. Drawing is left to
 * the native class, done directly by the widget's graphics, or done through a bitmap that redraws
 * just its stale parts.
 */
#include "gui/mac/Widget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/AutoreleasePool.h"
#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "graphics/Simple2DRegion.h"
#include "gui/Cursor.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/OSXNativeEvent.h"
#include "gui/mac/RuntimeClassRegistry.h"
#include "gui/mac/WidgetAdapter.h"
#include "gui/mac/WidgetGraphics.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/coregraphics/HIShape.h"

namespace Velto::GUI
{

using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;
using namespace Private;

namespace
{

constexpr const char* kAreaTrackerBaseName = "CWidgetBase_AreaTrackerClass";
constexpr const char* kTrackerIvar = "m_CWidgetBase_widget";

// Invalidation asked for off the GUI thread, carried there by the invoker.
class CInvalidateCommand : public Core::ICommand
{
public:
    CInvalidateCommand(CWidgetBase& widget, const C2DRectangle& rect, bool whole)
        : m_widget(widget), m_rect(rect), m_whole(whole)
    {
    }
    void Execute() override
    {
        if (m_whole)
        {
            m_widget.Invalidate();
        }
        else
        {
            m_widget.InvalidateRect(m_rect);
        }
    }

private:
    // A plain reference: the widget's destructor cancels pending commands, so none must run after
    // it.
    CWidgetBase& m_widget;
    C2DRectangle m_rect;
    bool m_whole;
};

objc_class* AreaTrackerClass();

// The area of the rectangles, for a content to draw: one rectangle, the usual case, needs no
// shape object.
std::unique_ptr<Graphics::ISimple2DRegion> RegionOf(const std::vector<C2DRectangle>& rects)
{
    if (rects.size() == 1)
    {
        return std::make_unique<Graphics::CRectangleRegion>(rects.front());
    }
    // An empty list gives an empty region, not null.
    auto shape = std::make_unique<Graphics::CSimple2DRegion>(HIShapeCreateMutable(), true);
    for (const C2DRectangle& rect : rects)
    {
        shape->UnionWith(rect);
    }
    return shape;
}

// The rectangles of the shape, which do not overlap.
std::vector<C2DRectangle> RectanglesOf(HIShapeRef shape)
{
    std::vector<C2DRectangle> rects;
    HIShapeEnumerate(
        shape, kHIShapeParseFromTop | kHIShapeParseFromLeft,
        [](int message, HIShapeRef, const CGRect* rect, void* refcon) -> OSStatus
        {
            // The enumeration also announces its start and end, and those calls carry no
            // rectangle.
            if (message == kHIShapeEnumerateRect)
            {
                // The shapes passed here are built from integer rectangles, so the casts lose
                // nothing.
                static_cast<std::vector<C2DRectangle>*>(refcon)->emplace_back(
                    static_cast<int>(rect->origin.x), static_cast<int>(rect->origin.y),
                    static_cast<int>(rect->size.width), static_cast<int>(rect->size.height));
            }
            // Zero lets the enumeration go on; another value would end it.
            return 0;
        },
        &rects);
    return rects;
}

} // namespace

// The method implementations of the view classes and of the area tracker.
struct CWidgetViewMethods
{
    static CWidgetBase* WidgetOf(id self) { return CWidgetBase::GetWidgetFromHandle(self); }

    // The implementation above the run-time class's own (for views that have lost their widget).
    template <class R, class... A> static R Inherited(id self, SEL selector, IMP mine, A... args)
    {
        // The native class is normally remembered by the widget. With the widget gone, the search
        // starts from the implementation that is running now.
        return objc_msgSendSuperTyped<R, A...>(self, ClassAbove(self, selector, mine), selector, args...);
    }

    // A Control-click is the right click of the Mac's one-button mouse: the left press with
    // Control down reaches the widget (and through it the native class and the views behind) as a
    // right press, and so do its drags and its release, whether Control is still down by then.
    static NSEvent* AsRightClick(CWidgetBase& widget, NSEvent* event, SEL& selector)
    {
        if (event == nullptr)
        {
            return nullptr;
        }
        if (event->type() == NSLeftMouseDown)
        {
            // Decided at the press and kept until the release. Control-press gives
            // rightMouseDown:, a drag after Control is let go still gives rightMouseDragged:, and
            // the release gives rightMouseUp: and clears the flag.
            widget.m_controlClick =
                (event->modifierFlags() & NSControlKeyMask) != 0 && !widget.KeepsControlClick();
        }
        if (!widget.m_controlClick)
        {
            return event;
        }
        NSEventType type = NSRightMouseDown;
        const char* name = "rightMouseDown:";
        switch (event->type())
        {
        case NSLeftMouseDown:
            break;
        case NSLeftMouseDragged:
            type = NSRightMouseDragged;
            name = "rightMouseDragged:";
            break;
        case NSLeftMouseUp:
            widget.m_controlClick = false;
            type = NSRightMouseUp;
            name = "rightMouseUp:";
            break;
        default:
            // Events such as keys or the wheel keep their type during a Control-click.
            return event;
        }
        // The selector changes along with the type, so that a call passed to the native class
        // arrives at its right button method.
        selector = sel_registerName(name);
        return NSEvent::retyped(*event, type);
    }

    static void NativeInput(id self, SEL selector, NSEvent* event)
    {
        // A handler may destroy the widget and with it the last other reference to the view. The
        // view must last until the end of this method.
        self->retain();
        if (CWidgetBase* widget = WidgetOf(self))
        {
            event = AsRightClick(*widget, event, selector);
            COSXNativeNSEvent native(self, selector, event);
            if (native.GetNSEvent() != nullptr)
            {
                widget->OnNativeInput(native);
                // Asked again, since the handler may have deleted the widget or parted it from the
                // view. The old pointer is compared here, not followed.
                if (WidgetOf(self) == widget)
                {
                    widget->m_nativeEvents.Notify(native);
                }
            }
        }
        self->release();
    }

    static id HitTest(id self, SEL selector, NSPoint point)
    {
        CWidgetBase* widget = WidgetOf(self);
        if (widget == nullptr)
        {
            // Null makes a view without a widget invisible to the mouse, so the click goes to what
            // lies behind.
            return nullptr;
        }
        COSXNativeHitTestEvent event(self, selector, point);
        widget->OnHitTest(event);
        return event.GetResult();
    }

    static BOOL AcceptsFirstResponder(id self, SEL selector)
    {
        return AskObject(WidgetOf(self), self, selector, &CWidgetBase::OnAcceptsFirstResponder, NO);
    }

    // Becoming or resigning first responder: the focus follows what the widget answers.
    static BOOL FirstResponderChange(id self, SEL selector,
                                     void (CWidgetBase::*handler)(COSXNativeBoolReturnEvent&), bool focus)
    {
        CWidgetBase* widget = WidgetOf(self);
        const BOOL result = AskObject(widget, self, selector, handler, YES);
        // The focus changes, and is announced, when the change was accepted and differs from the
        // present state. A refused or repeated change notifies nobody.
        if (widget != nullptr && result && widget->m_focus != focus)
        {
            widget->m_focus = focus;
            widget->m_focusChanged.Notify();
        }
        return result;
    }

    static BOOL BecomeFirstResponder(id self, SEL selector)
    {
        return FirstResponderChange(self, selector, &CWidgetBase::OnBecomeFirstResponder, true);
    }

    static BOOL ResignFirstResponder(id self, SEL selector)
    {
        return FirstResponderChange(self, selector, &CWidgetBase::OnResignFirstResponder, false);
    }

    static BOOL CanBecomeKeyView(id self, SEL)
    {
        CWidgetBase* widget = WidgetOf(self);
        return widget == nullptr ? YES : widget->m_acceptsKeyFocus;
    }

    // A widget whose parts take the keyboard one after the other says so to the window's Tab;
    // any other leaves it to its native class.
    static BOOL KeyStops(id self, SEL selector, NSKeyStops* stops)
    {
        CWidgetBase* widget = WidgetOf(self);
        if (widget != nullptr && stops != nullptr && widget->GetKeyStops(*stops))
            return YES;
        return Inherited<BOOL>(self, selector, objc_imp(&KeyStops), stops);
    }

    static BOOL FocusKeyStop(id self, SEL selector, NSInteger part)
    {
        CWidgetBase* widget = WidgetOf(self);
        if (widget != nullptr && widget->FocusKeyStop(static_cast<int>(part)))
            return YES;
        return Inherited<BOOL>(self, selector, objc_imp(&FocusKeyStop), part);
    }

    static void Dealloc(id self, SEL selector)
    {
        if (CWidgetBase* widget = WidgetOf(self))
        {
            COSXNativeEvent event(self, selector);
            widget->OnNativeDealloc(event);
            // OnNativeDealloc has already run the native class's dealloc. Going on to the
            // inherited call would end the object twice.
            return;
        }
        Inherited<void>(self, selector, objc_imp(&Dealloc));
    }

    static void SetEnabled(id self, SEL selector, BOOL enabled)
    {
        CWidgetBase* widget = WidgetOf(self);
        if (widget == nullptr)
        {
            return;
        }
        COSXNativeBoolEvent native(self, selector, enabled);
        // The native control changes first. The handler then runs on each call, while the
        // notification below is sent when the value really changed.
        widget->CallNativeProc(native);
        COSXEnableEvent event(native);
        widget->OnEnableChanged(event);
        if (widget->m_enabled != static_cast<bool>(enabled))
        {
            widget->m_enabled = enabled;
            widget->m_enabledChanged.Notify();
        }
    }

    static void FrameChanged(id self, SEL, id)
    {
        if (CWidgetBase* widget = WidgetOf(self))
        {
            widget->HandleFrameChange();
        }
    }

    static void DidMoveToWindow(id self, SEL selector)
    {
        CWidgetBase* widget = WidgetOf(self);
        if (widget == nullptr)
        {
            Inherited<void>(self, selector, objc_imp(&DidMoveToWindow));
            return;
        }
        COSXNativeEvent event(self, selector);
        widget->CallNativeProc(event);
        widget->OnMovedToWindow(event);
        widget->m_windowChanged.Notify();
    }

    static BOOL IsOpaque(id self, SEL selector)
    {
        CWidgetBase* widget = WidgetOf(self);
        if (widget == nullptr)
        {
            return Inherited<BOOL>(self, selector, objc_imp(&IsOpaque));
        }
        // AppKit does not draw what lies behind an opaque view, so a widget that shows anything
        // through must answer NO or stale pixels would remain there.
        return !widget->IsTransparent();
    }

    static BOOL AcceptsFirstMouse(id self, SEL, NSEvent*)
    {
        // With a widget, the click that activates the window also reaches the view instead of
        // being used up.
        return WidgetOf(self) != nullptr;
    }

    static void DrawRect(id self, SEL selector, NSRect rect)
    {
        if (CWidgetBase* widget = WidgetOf(self))
        {
            COSXNativeDrawEvent event(self, selector, rect);
            widget->OnDraw(event);
        }
    }

    static BOOL ShouldNotMoveWhileResize(id self, SEL)
    {
        CWidgetBase* widget = WidgetOf(self);
        // HandleFrameChange asks this of the subviews when their superview's height changes.
        return widget != nullptr && widget->m_keepTopOnResize;
    }

    static void Tracking(id self, SEL selector, NSEvent* nsEvent)
    {
        // Here self is the tracker object and not the view, so the widget comes from the tracker's
        // own instance variable. The view may be gone while the tracker lives on.
        auto* widget = static_cast<CWidgetBase*>(GetIvarPointer(self, kTrackerIvar));
        if (widget == nullptr || widget->m_view == nullptr)
        {
            return;
        }
        NSView* view = widget->m_view;
        COSXNativeNSEvent event(view, selector, nsEvent);
        NSEvent* e = event.GetNSEvent();
        if (e == nullptr)
        {
            return;
        }
        const bool moved = e->type() == NSMouseMoved;
        const bool entered = e->type() == NSMouseEntered;
        if (moved || entered)
        {
            // The tracking area reports the pointer even where another view covers this one. A hit
            // test from the top of the hierarchy tells whether this view is really the one under
            // the pointer.
            NSView* top = view;
            while (top->superview() != nullptr)
            {
                top = top->superview();
            }
            // The topmost view's frame is in the window's base coordinates.
            NSView* hit = top->hitTest(e->locationInWindow());
            if (hit != view)
            {
                if (moved && widget->m_mouseOver)
                {
                    widget->OnTrackingEvent(event);
                    // The handler normally ends the hover itself. If it still counts the point as
                    // inside, or does nothing, the state is cleared here.
                    if (widget->m_mouseOver)
                    {
                        widget->SetMouseOver(false);
                    }
                }
                return;
            }
            // Set again at each move, since the pointer may come back from a covering view that
            // showed another cursor.
            NSCursor* cursor = widget->m_cursor != nullptr ? widget->m_cursor->GetNativeCursor() : nullptr;
            (cursor != nullptr ? cursor : NSCursor::arrowCursor())->set();
        }
        widget->OnTrackingEvent(event);
        widget->m_nativeEvents.Notify(event);
    }
};

namespace
{

// The widgets share this class, which is registered on the first call and found by name later.
// What differs is the widget pointer in each instance.
objc_class* AreaTrackerClass()
{
    CRuntimeClassRegistry& registry = CRuntimeClassRegistry::Instance();
    const std::string name = registry.GetUniqueClassName(kAreaTrackerBaseName);
    if (objc_class* existing = FindClass(name.c_str()))
    {
        return existing;
    }
    objc_class* cls = objc_allocateClassPair(NSObject::classObject(), name.c_str(), 0);
    for (const char* selector : {"mouseMoved:", "mouseEntered:", "mouseExited:", "cursorUpdate:"})
    {
        class_addMethod(cls, sel_registerName(selector), objc_imp(&CWidgetViewMethods::Tracking), "v@:@");
    }
    class_addIvar(cls, kTrackerIvar, sizeof(void*), kPointerIvarAlignment, "^v");
    registry.RegisterClass(cls);
    return cls;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CWidgetBase

CWidgetBase::CWidgetBase()
{
    // Prepares AppKit in a process whose main program did not start it, before any native object
    // is made.
    NSApplicationLoad();
    m_areaTracker = class_createInstance(AreaTrackerClass(), 0);
    object_setInstanceVariable(m_areaTracker, kTrackerIvar, this);
}

CWidgetBase::~CWidgetBase()
{
    NotifyDeleted();
    if (m_view != nullptr)
    {
        NSView* view = m_view;
        // Cleared before the view is removed: if the removal deallocates the view, its methods
        // find null here and do not call virtual handlers of a widget that is half destroyed.
        object_setInstanceVariable(view, GetWidgetIvarName(), nullptr);
        // Needs m_view to take the observer and the tracking area off, so it comes before the
        // pointer is cleared.
        StopObservingView();
        m_view = nullptr;
        m_savedClass = nullptr;
        // References that the removal autoreleases end with this pool, not at some later turn of
        // the event loop.
        CAutoreleasePool pool;
        view->removeFromSuperview();
    }
    if (m_trackingArea != nullptr)
    {
        m_trackingArea->release();
        m_trackingArea = nullptr;
    }
    // The tracking messages check this pointer, so a tracker that something else still holds does
    // nothing.
    object_setInstanceVariable(m_areaTracker, kTrackerIvar, nullptr);
    m_areaTracker->release();
    m_threadInvoker.SetThread(nullptr);
    // Queued invalidations refer to this widget and must not outlive it.
    m_threadInvoker.CancelAll();
}

const char* CWidgetBase::GetWidgetIvarName()
{
    // Worked out once and kept in a static string, so the returned pointer stays valid. Making the
    // class and reading the variable must use the same name.
    static const std::string name = CRuntimeClassRegistry::Instance().GetUniqueClassName("m_GUIWidgetBaseMember");
    return name.c_str();
}

CWidgetBase* CWidgetBase::GetWidgetFromHandle(NSObject* handle)
{
    // Objects that are not views are turned away before the instance variable is read.
    if (OSXGUIUtils::AsView(handle) == nullptr)
    {
        return nullptr;
    }
    if (void* widget = GetIvarPointer(handle, GetWidgetIvarName()))
    {
        return static_cast<CWidgetBase*>(widget);
    }
    // Views of other classes have no such variable, but a widget may be attached to them through
    // an adapter.
    return FindAdaptedWidget(handle);
}

NSWindow* CWidgetBase::GetNativeWindow() const
{
    return m_view != nullptr ? m_view->window() : nullptr;
}

bool CWidgetBase::IsInGUIThread() const
{
    return m_threadInvoker.IsInvokerThread();
}

void CWidgetBase::Invalidate()
{
    if (m_view == nullptr)
    {
        return;
    }
    if (!IsInGUIThread())
    {
        // Native views may be touched on their own thread alone, so the call is repeated there.
        // The command is allocated because it runs after this method has returned.
        m_threadInvoker.InvokeAsync(new CInvalidateCommand(*this, C2DRectangle(), true), true);
        return;
    }
    m_view->setNeedsDisplay(true);
    NoteInvalidated(nullptr);
    // exchange returns the previous value: the first invalidation gets false and posts a refresh,
    // and those after it get true and post nothing until Refresh clears the flag. Ten
    // invalidations in a row thus lead to one refresh.
    if (m_autoRefresh && !m_refreshPending.exchange(true, std::memory_order_acq_rel))
    {
        // The flag takes the result of the posting, so after a failure the next invalidation tries
        // again. The refresh command is a member and is used again and again, unlike the allocated
        // one above.
        m_refreshPending.store(m_threadInvoker.InvokeAsync(&m_refreshCommand, false), std::memory_order_release);
    }
}

void CWidgetBase::InvalidateRect(const C2DRectangle& rectangle)
{
    if (m_view == nullptr)
    {
        return;
    }
    if (!IsInGUIThread())
    {
        m_threadInvoker.InvokeAsync(new CInvalidateCommand(*this, rectangle, false), true);
        return;
    }
    OSXGUIUtils::InvalidateViewRect(m_view, rectangle);
    // The rectangle is passed on so that a cached picture goes stale in that part and not as a
    // whole.
    NoteInvalidated(&rectangle);
    if (m_autoRefresh && !m_refreshPending.exchange(true, std::memory_order_acq_rel))
    {
        m_refreshPending.store(m_threadInvoker.InvokeAsync(&m_refreshCommand, false), std::memory_order_release);
    }
}

void CWidgetBase::Refresh()
{
    // Cleared before drawing: an invalidation made by the drawing itself can then post another
    // refresh.
    m_refreshPending.store(false, std::memory_order_release);
    if (m_view != nullptr)
    {
        m_view->displayIfNeeded();
    }
}

void CWidgetBase::Destroy()
{
    if (m_view == nullptr)
    {
        return;
    }
    NSView* view = m_view;
    // The superview may hold the last other reference. The steps after the removal still write to
    // the view.
    view->retain();
    OSXGUIUtils::RemoveViewFromParent(view);
    if (m_view == view)
    {
        // The removal did not deallocate the view: let go of it here.
        m_destroyed.Notify();
        CDummyEvent event;
        // Runs while m_view is still set, so that handlers can use the view one last time.
        OnNativeDestroy(event);
        // Must come before the release below: if that ends the view, its dealloc finds no pointer
        // here and does not announce the destruction a second time.
        object_setInstanceVariable(view, GetWidgetIvarName(), nullptr);
        StopObservingView();
        m_view = nullptr;
        m_savedClass = nullptr;
        m_keepTopOnResize = false;
    }
    view->release();
}

void CWidgetBase::CallNativeProc(INativeEvent& event)
{
    if (m_view != nullptr && m_savedClass != nullptr)
    {
        // m_savedClass is the native class above the run-time one, so the event gets its native
        // behaviour without coming back to the widget. Without a view, the event is left as it is.
        event.CallSuper(m_savedClass);
    }
}

objc_class* CWidgetBase::FindOrMakeViewClass(objc_class* superclass, const char* baseName)
{
    m_savedClass = superclass;
    // The class is made through the virtual MakeViewClass, which is how a derived widget such as
    // the text box adds its own methods.
    return FindOrMakeSubclass(superclass, baseName,
                              [this](objc_class* cls, const char* name) { return MakeViewClass(cls, name); });
}

objc_class* CWidgetBase::MakeViewClass(objc_class* superclass, const char* name)
{
    objc_class* cls = objc_allocateClassPair(superclass, name, 0);
    // Allocation fails when a class of that name already exists.
    if (cls == nullptr)
    {
        return nullptr;
    }
    // The type strings name the result first, then the object and the selector, then the
    // arguments: "v@:@" returns nothing and takes one object, "c@:" returns a BOOL and takes none.
    auto add = [cls](const char* selector, IMP imp, const char* types)
    { class_addMethod(cls, sel_registerName(selector), imp, types); };
    for (const char* selector : {"mouseDown:", "mouseDragged:", "mouseUp:", "rightMouseDown:", "rightMouseDragged:",
                                 "rightMouseUp:", "otherMouseDown:", "otherMouseDragged:", "otherMouseUp:"})
    {
        add(selector, objc_imp(&CWidgetViewMethods::NativeInput), "v@:@");
    }
    add("hitTest:", objc_imp(&CWidgetViewMethods::HitTest), "@@:{CGPoint=dd}");
    add("acceptsFirstResponder", objc_imp(&CWidgetViewMethods::AcceptsFirstResponder), "c@:");
    add("becomeFirstResponder", objc_imp(&CWidgetViewMethods::BecomeFirstResponder), "c@:");
    add("resignFirstResponder", objc_imp(&CWidgetViewMethods::ResignFirstResponder), "c@:");
    add("canBecomeKeyView", objc_imp(&CWidgetViewMethods::CanBecomeKeyView), "c@:");
    add("standInKeyStops:", objc_imp(&CWidgetViewMethods::KeyStops), "c@:^v");
    add("standInFocusKeyStop:", objc_imp(&CWidgetViewMethods::FocusKeyStop), "c@:q");
    for (const char* selector : {"keyDown:", "keyUp:", "flagsChanged:", "scrollWheel:"})
    {
        add(selector, objc_imp(&CWidgetViewMethods::NativeInput), "v@:@");
    }
    add("dealloc", objc_imp(&CWidgetViewMethods::Dealloc), "v@:");
    add("setEnabled:", objc_imp(&CWidgetViewMethods::SetEnabled), "v@:c");
    // The selector must stay the same as the one StartObservingView registers with the
    // notification centre.
    add("CWidgetBase_OnFrameChanged:", objc_imp(&CWidgetViewMethods::FrameChanged), "v@:@");
    add("viewDidMoveToWindow", objc_imp(&CWidgetViewMethods::DidMoveToWindow), "v@:");
    add("isOpaque", objc_imp(&CWidgetViewMethods::IsOpaque), "c@:");
    add("acceptsFirstMouse:", objc_imp(&CWidgetViewMethods::AcceptsFirstMouse), "c@:@");
    add("drawRect:", objc_imp(&CWidgetViewMethods::DrawRect), "v@:{CGRect={CGPoint=dd}{CGSize=dd}}");
    add("twaExtShouldNotMoveWhileResize", objc_imp(&CWidgetViewMethods::ShouldNotMoveWhileResize), "c@:");
    // One pointer back to the widget: a pointer's size and alignment on this platform.
    class_addIvar(cls, GetWidgetIvarName(), sizeof(void*), kPointerIvarAlignment, "^v");
    return cls;
}

void CWidgetBase::StartObservingView()
{
    if (m_view == nullptr)
    {
        return;
    }
    // Limited to notifications from this very view, so frame changes of other views do not arrive
    // here.
    NSNotificationCenter::defaultCenter().addObserver(m_view, sel_registerName("CWidgetBase_OnFrameChanged:"),
                                                      NSViewFrameDidChangeNotification, m_view);
    // Without this the view posts no frame notifications, and the widget would not learn of its
    // new size.
    m_view->setPostsFrameChangedNotifications(true);
    if (m_trackingArea != nullptr)
    {
        m_trackingArea->release();
    }
    m_trackingArea = new NSTrackingArea(m_view->bounds(), 1603, m_areaTracker);
    m_view->addTrackingArea(m_trackingArea);
    m_observing = true;
}

void CWidgetBase::StopObservingView()
{
    // The view is needed to take off the observer and the area, while the area's reference is
    // released either way. A repeated call finds nothing left to do.
    if (m_observing && m_view != nullptr)
    {
        NSNotificationCenter::defaultCenter().removeObserver(m_view, NSViewFrameDidChangeNotification, m_view);
        if (m_trackingArea != nullptr)
        {
            m_view->removeTrackingArea(m_trackingArea);
        }
    }
    if (m_trackingArea != nullptr)
    {
        m_trackingArea->release();
        m_trackingArea = nullptr;
    }
    m_observing = false;
}

void CWidgetBase::BindToCurrentThread()
{
    // The thread that creates the view becomes the widget's GUI thread: queued commands and timers
    // run there from now on.
    m_threadInvoker.SetThread(NSThread::currentThread());
    m_timerProvider.SetRunLoop(CFRunLoopGetCurrent());
}

void CWidgetBase::HandleFrameChange()
{
    if (m_view == nullptr)
    {
        return;
    }
    const C2DSize size = GetSize();
    const C2DPoint position = GetPositionInParent();
    const bool sizeChanged = size != m_lastSize;
    const bool positionChanged = position != m_lastPosition;
    // The y of the topmost row in a view that counts from the bottom, and 0 for an empty view.
    // Growing from 100 to 150 gives 99 and 149, so subviews move up by 50: one whose upper edge
    // was at 90 goes to 140 and stays 10 below the top.
    const int oldTop = std::max(m_lastSize.GetHeight() - 1, 0);
    const int newTop = std::max(size.GetHeight() - 1, 0);
    if (!m_view->isFlipped() && oldTop != newTop)
    {
        // Bottom-up coordinates: keep the subviews' distance to the top edge.
        const std::vector<NSView*> subviews = m_view->subviews();
        for (NSView* sub : subviews)
        {
            const SEL ask = sel_registerName("twaExtShouldNotMoveWhileResize");
            // A subview with the method answers for itself. One without it is moved only if a
            // widget belongs to it, so plain native views stay under the control of whoever placed
            // them.
            const bool declines = class_respondsToSelector(object_getClass(sub), ask)
                                      ? objc_msgSendTyped<BOOL>(sub, ask)
                                      : GetWidgetFromHandle(sub) == nullptr;
            if (!declines)
            {
                NSRect frame = sub->frame();
                frame.origin.y += newTop - oldTop;
                sub->setFrameOrigin(frame.origin);
            }
        }
    }
    // Stored after the subviews were moved by the old values, and before anyone is told: a
    // listener that changes the frame again then starts from the right size and position.
    m_lastSize = size;
    m_lastPosition = position;
    m_size = size;
    m_position = position;
    if (m_trackingArea != nullptr)
    {
        // The area covers the visible view, whatever its size.
    }
    // Called at each frame notification, even for an unchanged frame. The size and position events
    // below are limited to real changes.
    OnFrameChanged();
    if (sizeChanged)
    {
        m_sizeChanged.Notify();
    }
    if (positionChanged)
    {
        m_positionChanged.Notify();
    }
    CDummyEvent empty;
    m_nativeEvents.Notify(empty);
}

void CWidgetBase::SetMouseOver(bool over)
{
    if (m_mouseOver != over)
    {
        m_mouseOver = over;
        m_mouseOverChanged.Notify();
    }
}

void CWidgetBase::OnNativeDealloc(COSXNativeEvent& event)
{
    NSView* view = m_view;
    // The listeners and OnNativeDestroy still see the view. Then m_view and m_savedClass are
    // cleared, before the native dealloc, so that nothing reaches the dying object; the class is
    // copied first because that last call needs it. The widget itself lives on and can be created
    // again.
    m_destroyed.Notify();
    OnNativeDestroy(event);
    StopObservingView();
    m_nativeEvents.Notify(event);
    objc_class* saved = m_savedClass;
    m_view = nullptr;
    m_savedClass = nullptr;
    m_keepTopOnResize = false;
    // The native class's own "dealloc" ends the object.
    if (saved != nullptr)
    {
        event.CallSuper(saved);
    }
    else if (view != nullptr)
    {
        // Without a native class to call, the object is ended directly.
        view->destroyNow();
    }
}

void CWidgetBase::OnNativeInput(COSXNativeNSEvent& event)
{
    CallNativeProc(event);
}

void CWidgetBase::OnTrackingEvent(COSXNativeNSEvent&) {}

void CWidgetBase::OnNativeDestroy(INativeEvent&)
{
    // What was queued belonged to the thread of the old view; the next creation binds the widget
    // again.
    m_threadInvoker.SetThread(nullptr);
    m_threadInvoker.CancelAll();
    m_timerProvider.SetRunLoop(nullptr);
    // A cancelled refresh will not clear this flag. Left at true, it would keep later
    // invalidations from posting a refresh.
    m_refreshPending.store(false, std::memory_order_release);
}

void CWidgetBase::OnFrameChanged() {}

void CWidgetBase::OnHitTest(COSXNativeHitTestEvent& event)
{
    CallNativeProc(event);
}

void CWidgetBase::OnAcceptsFirstResponder(COSXNativeBoolReturnEvent& event)
{
    CallNativeProc(event);
}

void CWidgetBase::OnBecomeFirstResponder(COSXNativeBoolReturnEvent& event)
{
    CallNativeProc(event);
}

void CWidgetBase::OnResignFirstResponder(COSXNativeBoolReturnEvent& event)
{
    CallNativeProc(event);
}

void CWidgetBase::OnEnableChanged(const IEnableEvent&) {}

void CWidgetBase::OnMovedToWindow(INativeEvent&) {}

void CWidgetBase::OnDraw(COSXNativeDrawEvent& event)
{
    CallNativeProc(event);
}

void CWidgetBase::NoteInvalidated(const C2DRectangle*) {}

bool CWidgetBase::IsTransparent() const
{
    // The base class knows no content, so opacity alone decides. CWidget also asks its graphics
    // and the native class.
    return m_opacity < 1.0f;
}

// ---------------------------------------------------------------------------------------------
// CWidget

// Without a cursor of its own the widget shows the arrow.
CWidget::CWidget() = default;

CWidget::~CWidget()
{
    m_cachedBitmap.reset();
}

bool CWidget::CreateInHandle(NSObject* parentHandle)
{
    return CreateNativeView(parentHandle, NSView::classObject(), "CWidget");
}

bool CWidget::Create(IWidget& parent)
{
    return CreateNative(parent);
}

bool CWidget::Create(CWindowBase& window)
{
    return CreateNative(static_cast<IWindow&>(window));
}

bool CWidget::CreateNative(ILightWidget& parent)
{
    IWidget* host = parent.GetHostWidget();
    if (host == nullptr)
    {
        return false;
    }
    // A light widget has no view, so the view goes into its host, and the position is shifted to
    // the host's coordinates: a widget at (5, 5) in a parent at (20, 10) moves to (25, 15).
    Move(Core::C2DVector(C2DPoint(), parent.GetPositionInHost()));
    return Create(*host);
}

bool CWidget::CreateNative(IWindow& parent)
{
    IWidget* content = parent.GetContentWidget();
    bool created = false;
    if (content != nullptr)
    {
        // The view needs a superview at creation, so it is made inside the present content and
        // then becomes the content itself. Without a present content nothing is created, and the
        // result is false.
        created = Create(*content);
    }
    parent.SetContentWidget(this, false);
    return created;
}

bool CWidget::CreateNative(IWidget& parent)
{
    return CreateNativeView(parent.GetNativeHandle(), NSView::classObject(), "CWidget");
}

bool CWidget::CreateNativeView(NSObject* parentHandle, objc_class* superclass, const char* baseName)
{
    // Creating again replaces the earlier view, with the full round of destroy notifications.
    if (m_view != nullptr)
    {
        Destroy();
    }
    // Nothing told the cached picture what changed while there was no view.
    m_stale.reset();
    const C2DPoint position = GetPositionInParent();
    const C2DSize size = GetSize();
    NSView* parent = OSXGUIUtils::AsView(parentHandle);
    objc_class* cls = FindOrMakeViewClass(superclass, baseName);
    const NSRect frame = OSXGUIUtils::RectToView(parent, C2DRectangle(position, size));
    auto* view = static_cast<NSView*>(class_createInstance(cls, 0));
    if (view == nullptr)
    {
        m_savedClass = nullptr;
        return false;
    }
    view->initWithFrame(frame);
    // Set after initWithFrame, so that messages sent during initialisation find no widget. The
    // cast matters: the pointer is read back from void* as CWidgetBase* and must be stored as
    // exactly that.
    object_setInstanceVariable(view, GetWidgetIvarName(), static_cast<CWidgetBase*>(this));
    view->setHidden(!m_visible);
    // The run-time class has setEnabled: in any case, but a plain NSView does not, so the native
    // class is asked as well. Calling it directly sets the state without the widget's own
    // notifications.
    if (class_respondsToSelector(object_getClass(view), sel_registerName("setEnabled:")) &&
        class_respondsToSelector(m_savedClass, sel_registerName("setEnabled:")))
    {
        objc_msgSendSuperTyped<void, BOOL>(view, m_savedClass, sel_registerName("setEnabled:"), m_enabled);
    }
    if (parent == nullptr)
    {
        // Nothing to hold the view: let it go without reaching this widget.
        object_setInstanceVariable(view, GetWidgetIvarName(), nullptr);
        view->release();
        m_savedClass = nullptr;
        return false;
    }
    parent->addSubview(view);
    m_view = view;
    view->setAlphaValue(m_opacity);
    // Must precede OnCreate, whose code may already invalidate the widget or post work to its
    // thread.
    BindToCurrentThread();
    COSXOpenEvent created(C2DRectangle(position, size));
    // The target can refuse the creation. The reference from creation is then given up first,
    // while the superview still holds the view, and Destroy takes the view out.
    if (!NotifyCreated(created))
    {
        view->release();
        Destroy();
        return false;
    }
    StartObservingView();
    // With the last size equal to the present one, HandleFrameChange sees no change of height and
    // leaves subviews made in OnCreate where they are. The size event is therefore sent by hand
    // after it.
    m_lastSize = GetSize();
    HandleFrameChange();
    m_sizeChanged.Notify();
    view->release(); // the superview holds it now
    // A handler called above may already have destroyed the view again.
    return m_view != nullptr;
}

bool CWidget::NotifyCreated(const IWindowCreateEvent& event)
{
    return GetWidgetEventsTarget()->OnCreate(event);
}

void CWidget::SetSize(const C2DSize& size)
{
    CWidgetBase::SetSize(size);
    if (m_view == nullptr)
    {
        if (IWidgetGraphics* graphics = GetGraphics())
        {
            // Without a view no frame change will come to report the size, so the graphics gets it
            // here.
            graphics->SetSize(m_size);
        }
    }
}

void CWidget::SetDrawingMode(int mode)
{
    if (mode == m_drawingMode)
    {
        return;
    }
    m_drawingMode = mode;
    // Mode 2 is the one that draws through the bitmap; in any other its memory is not needed.
    if (mode != 2)
    {
        m_cachedBitmap.reset();
    }
    m_stale.reset();
}

void CWidget::MarkPictureStale()
{
    // No region stands for a picture that is stale as a whole. The next cached drawing then draws
    // the entire dirty area and starts a new region.
    m_stale.reset();
}

void CWidget::NoteInvalidated(const C2DRectangle* rectangle)
{
    // Everything is stale already, so there is nothing to add.
    if (m_stale == nullptr)
    {
        return;
    }
    if (rectangle == nullptr)
    {
        m_stale.reset();
    }
    else
    {
        // Only the widget's own area is ever drawn and taken off again.
        m_stale->UnionWith(rectangle->GetIntersection(C2DRectangle(C2DPoint(0, 0), GetSize())));
    }
}

bool CWidget::IsTransparent() const
{
    if (m_opacity < 1.0f)
    {
        return true;
    }
    if (IWidgetGraphics* graphics = const_cast<CWidget*>(this)->GetGraphics())
    {
        return graphics->UsesAlpha();
    }
    if (m_view != nullptr && m_savedClass != nullptr)
    {
        // Asks the native class directly: the view's own isOpaque calls this function, and a
        // normal message would recurse without end.
        return !objc_msgSendSuperTyped<BOOL>(m_view, m_savedClass, sel_registerName("isOpaque"));
    }
    return true;
}

bool CWidget::HitTestContent(const C2DPoint& point)
{
    if (!AcceptsMouse())
    {
        return false;
    }
    if (!IsTransparent())
    {
        return true;
    }
    IWidgetGraphics* graphics = GetGraphics();
    // An opaque widget is hit anywhere in its area. A see-through one leaves the decision to its
    // graphics, and without graphics it counts as hit too.
    return graphics == nullptr || graphics->HitTest(point);
}

bool CWidget::HasNativeTargets()
{
    // Compares addresses: both targets must still be the built-in ones. As soon as one is
    // replaced, the widget and not the native class answers the focus questions.
    return GetKeyboardTarget() == &m_keyboardTarget && GetMouseTarget() == &m_mouseTarget;
}

void CWidget::OnNativeInput(COSXNativeNSEvent& event)
{
    NSEvent* e = event.GetNSEvent();
    IMouseTarget* mouse = GetMouseTarget();
    IKeyboardTarget* keyboard = GetKeyboardTarget();
    const NSInteger clicks = e->clickCount();
    switch (e->type())
    {
    case NSLeftMouseDown:
    {
        m_leftDown = true;
        COSXMouseEvent mouseEvent(event, true, m_middleDown, m_rightDown);
        // The click count grows with quick clicks, and odd ones start a new pair. Counts 1, 2, 3,
        // 4 give a press, nothing, a press, nothing; the even ones show up at the release as
        // double clicks.
        if (clicks % 2 == 1)
        {
            mouse->OnLeftButtonDown(mouseEvent);
        }
        break;
    }
    case NSLeftMouseUp:
    {
        const bool wasDown = m_leftDown;
        m_leftDown = false;
        COSXMouseEvent mouseEvent(event, false, m_middleDown, m_rightDown);
        mouse->OnLeftButtonUp(mouseEvent);
        // A release whose press did not arrive here ends no click.
        if (wasDown)
        {
            if (clicks % 2 == 1)
            {
                mouse->OnLeftClick(mouseEvent);
            }
            else if (clicks != 0)
            {
                mouse->OnLeftDoubleClick(mouseEvent);
            }
        }
        break;
    }
    case NSRightMouseDown:
    {
        COSXMouseEvent mouseEvent(event, m_leftDown, m_middleDown, m_rightDown);
        m_rightDown = true;
        if (clicks % 2 == 1)
        {
            mouse->OnRightButtonDown(mouseEvent);
        }
        break;
    }
    case NSRightMouseUp:
    {
        const bool wasDown = m_rightDown;
        m_rightDown = false;
        COSXMouseEvent mouseEvent(event, m_leftDown, m_middleDown, false);
        mouse->OnRightButtonUp(mouseEvent);
        if (wasDown)
        {
            if (clicks % 2 == 1)
            {
                mouse->OnRightClick(mouseEvent);
            }
            else if (clicks == 2)
            {
                mouse->OnRightDoubleClick(mouseEvent);
            }
        }
        break;
    }
    case NSLeftMouseDragged:
    case NSRightMouseDragged:
    case NSOtherMouseDragged:
    {
        COSXMouseEvent mouseEvent(event, m_leftDown, m_middleDown, m_rightDown);
        mouse->OnMouseDrag(mouseEvent);
        break;
    }
    case NSScrollWheel:
    {
        // The toolkit's wheel is vertical only: a wheel tilted sideways would reach the controls
        // as a turn of nothing (a gesture on their value that changes nothing). It goes to the
        // native class instead, which passes it on to a scroll view around.
        if (e->deltaY() == 0 && e->deltaX() != 0)
        {
            CallNativeProc(event);
            break;
        }
        COSXMouseWheelEvent wheel(event);
        mouse->OnMouseWheel(wheel);
        break;
    }
    case NSKeyDown:
    case NSKeyUp:
    {
        COSXKeyEvent key(event);
        if (keyboard->AcceptsKeyEvent(key))
        {
            if (e->type() == NSKeyDown)
            {
                keyboard->OnKeyDown(key);
            }
            else
            {
                keyboard->OnKeyUp(key);
            }
        }
        else
        {
            // A declined key goes to the native class, which can pass it along the responder
            // chain.
            CallNativeProc(event);
        }
        break;
    }
    case NSFlagsChanged:
    {
        const unsigned long flags = e->modifierFlags();
        // Modifier keys send no key-down or key-up of their own; these are derived from the flags.
        // The two keys listed reach the keyboard target, the others go to the native class alone.
        const struct
        {
            unsigned long bit;
            int code;
        } modifiers[] = {{NSAlternateKeyMask, kKeyAlt}, {NSShiftKeyMask, kKeyShift}};
        for (const auto& modifier : modifiers)
        {
            // The exclusive or leaves the bits that changed. Shift pressed: the bit differs and is
            // set, so a key-down follows. Shift released: it differs and is clear, so a key-up
            // follows.
            if (((flags ^ m_lastModifierFlags) & modifier.bit) == 0)
            {
                continue;
            }
            COSXModifierKeyEvent key(event, modifier.code);
            if (keyboard->AcceptsKeyEvent(key))
            {
                if ((flags & modifier.bit) != 0)
                {
                    keyboard->OnKeyDown(key);
                }
                else
                {
                    keyboard->OnKeyUp(key);
                }
            }
        }
        // Stored even if the target declined the key, or the same change would be found again at
        // the next event.
        m_lastModifierFlags = flags;
        CallNativeProc(event);
        break;
    }
    default:
        if (m_view != nullptr)
        {
            CallNativeProc(event);
        }
        break;
    }
}

void CWidget::OnTrackingEvent(COSXNativeNSEvent& event)
{
    NSEvent* e = event.GetNSEvent();
    if (e == nullptr)
    {
        return;
    }
    // Leaving the area ends the hover without a hit test, and the target hears of it once, since
    // m_mouseOver is cleared before the call.
    if (e->type() == NSMouseExited)
    {
        if (m_mouseOver)
        {
            m_mouseOver = false;
            COSXPlainEvent plain(event);
            GetMouseTarget()->OnMouseLeave(plain);
            m_mouseOverChanged.Notify();
        }
        return;
    }
    // Entering the area is not yet entering the widget: see-through parts do not count. The first
    // move that hits the content makes the enter event.
    if (e->type() != NSMouseMoved)
    {
        return;
    }
    COSXMouseEvent mouseEvent(event, m_leftDown, m_middleDown, m_rightDown);
    if (HitTestContent(mouseEvent.GetPosition()))
    {
        if (!m_mouseOver)
        {
            m_mouseOver = true;
            COSXPlainEvent plain(event);
            GetMouseTarget()->OnMouseEnter(plain);
            m_mouseOverChanged.Notify();
        }
        GetMouseTarget()->OnMouseMove(mouseEvent);
    }
    else if (m_mouseOver)
    {
        // The pointer is still in the view's area but over a part that is not content, so for the
        // target it has left.
        m_mouseOver = false;
        GetMouseTarget()->OnMouseLeave(mouseEvent);
        m_mouseOverChanged.Notify();
    }
}

void CWidget::OnNativeDestroy(INativeEvent& event)
{
    COSXPlainEvent plain(event);
    // The target hears of it first, while the invoker and the timers still work; the base class
    // then shuts them down.
    GetWidgetEventsTarget()->OnDestroy(plain);
    CWidgetBase::OnNativeDestroy(event);
}

void CWidget::OnFrameChanged()
{
    COSXSizeEvent size(GetSize());
    GetWidgetEventsTarget()->OnSize(size);
    const NSRect frame = m_view->frame();
    COSXPositionEvent position(C2DPoint(static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y)));
    GetWidgetEventsTarget()->OnMove(position);
}

void CWidget::OnHitTest(COSXNativeHitTestEvent& event)
{
    CallNativeProc(event);
    // A hit on a subview stands as it is. The widget's content is asked only when the native test
    // chose this very view.
    if (event.GetResult() == m_view && m_view != nullptr)
    {
        NSView* superview = m_view->superview();
        NSPoint local = event.GetPoint();
        if (superview != nullptr)
        {
            // A hit test gives its point in the superview's coordinates. Without a superview it
            // counts as window coordinates, which a null source view stands for.
            local = m_view->convertPointFromView(local, superview);
        }
        else
        {
            local = m_view->convertPointFromView(local, nullptr);
        }
        if (!HitTestContent(OSXGUIUtils::PointFromView(m_view, local)))
        {
            // No result lets the click go to whatever lies behind the see-through part.
            event.SetResult(nullptr);
        }
    }
}

void CWidget::OnAcceptsFirstResponder(COSXNativeBoolReturnEvent& event)
{
    if (HasNativeTargets())
    {
        CallNativeProc(event);
    }
    else
    {
        // A widget with its own targets wants the keyboard, which a plain native view would
        // decline.
        event.SetResult(YES);
    }
}

void CWidget::OnBecomeFirstResponder(COSXNativeBoolReturnEvent& event)
{
    COSXPlainEvent plain(event);
    // The target is told before the answer is set. With the built-in targets, the answer is left
    // as the target's call made it.
    GetKeyboardTarget()->OnFocusGained(plain);
    if (!HasNativeTargets())
    {
        event.SetResult(YES);
    }
}

void CWidget::OnResignFirstResponder(COSXNativeBoolReturnEvent& event)
{
    COSXPlainEvent plain(event);
    GetKeyboardTarget()->OnFocusLost(plain);
    if (!HasNativeTargets())
    {
        event.SetResult(YES);
    }
}

void CWidget::OnEnableChanged(const IEnableEvent& event)
{
    GetWidgetEventsTarget()->OnEnable(event);
}

void CWidget::OnMovedToWindow(INativeEvent& event)
{
    COSXPlainEvent plain(event);
    GetWidgetEventsTarget()->OnMovedToWindow(plain);
}

void CWidget::OnDraw(COSXNativeDrawEvent& event)
{
    IWidgetGraphics* graphics = GetGraphics();
    if (graphics == nullptr)
    {
        // A widget without graphics keeps the picture of its native class.
        CallNativeProc(event);
        return;
    }
    NSGraphicsContext* current = NSGraphicsContext::currentContext();
    if (current == nullptr || m_view == nullptr)
    {
        return;
    }
    // The changes to the coordinates must not leak into later drawing, so each way out from here
    // restores the state.
    current->saveGraphicsState();
    CGContextRef context = current->graphicsPort();
    if (!m_view->isFlipped() && context != nullptr)
    {
        // The toolkit counts y from the top, this view from the bottom. Moving by the height and
        // mirroring maps y to height - y: in a view 100 high, y 10 lands at 90. The text matrix is
        // mirrored too, or letters would stand upside down.
        CGContextSetTextMatrix(context, CGAffineTransformMake(1, 0, 0, -1, 0, 0));
        CGContextTranslateCTM(context, 0, m_view->bounds().size.height);
        CGContextScaleCTM(context, 1, -1);
    }
    Graphics::IAdaptedDrawSurface* surface = Graphics::CreateDrawSurface(context);
    if (surface == nullptr)
    {
        current->restoreGraphicsState();
        return;
    }
    std::vector<C2DRectangle> dirty;
    for (const NSRect& rect : m_view->getRectsBeingDrawn())
    {
        const C2DRectangle local = OSXGUIUtils::RectFromView(m_view, rect);
        if (!local.IsEmpty())
            dirty.push_back(local);
    }
    if (m_drawingMode == 2)
    {
        DrawThroughCache(*graphics, *surface, dirty);
    }
    else
    {
        graphics->Draw(*surface, RegionOf(dirty).get());
    }
    // The context belongs to the current graphics context, so the surface must let go of it before
    // it is deleted.
    surface->DetachNativeContext();
    delete surface;
    current->restoreGraphicsState();
}

void CWidget::DrawThroughCache(IWidgetGraphics& graphics, Graphics::IDrawSurface& surface,
                               const std::vector<C2DRectangle>& dirty)
{
    const C2DSize size = GetSize();
    // A bitmap of another size is of no use, since its pixels match the widget's one to one.
    if (m_cachedBitmap && m_cachedBitmap->GetSize() != size)
    {
        m_cachedBitmap.reset();
    }
    if (!m_cachedBitmap && size.GetWidth() > 0 && size.GetHeight() > 0)
    {
        m_cachedBitmap = std::make_unique<Graphics::CDIBBitmap>(size, 32);
        // The new bitmap shows nothing yet, so all of it counts as stale.
        m_stale.reset();
    }
    // An empty widget has no bitmap, and without dirty rectangles there is nothing to copy.
    if (!m_cachedBitmap || dirty.empty())
    {
        return;
    }
    // The dirty area as rectangles that do not overlap, so that no pixel is drawn or copied twice
    // (twice over would blend a see-through pixel with itself).
    Graphics::CSimple2DRegion dirtyArea(HIShapeCreateMutable(), true);
    for (const C2DRectangle& rect : dirty)
    {
        dirtyArea.UnionWith(rect);
    }
    // Only what of it changed since it was drawn into the bitmap is drawn again. It is no longer
    // stale from here on: what the drawing itself invalidates is stale again afterwards.
    Graphics::CSimple2DRegion redraw(HIShapeCreateMutableCopy(dirtyArea.GetShape()), true);
    if (m_stale != nullptr)
    {
        // Dirty and stale together is what must be drawn; dirty parts that are up to date are just
        // copied. With no stale region yet, the whole dirty area is drawn and the region starts as
        // the full widget.
        HIShapeIntersect(redraw.GetShape(), m_stale->GetShape(), redraw.GetShape());
    }
    else
    {
        m_stale = std::make_unique<Graphics::CSimple2DRegion>(C2DRectangle(C2DPoint(0, 0), size));
    }
    // For a new 100 by 100 bitmap with its left half dirty, that half is drawn and the right half
    // stays stale. If the whole view is dirty next, the content draws the right half and the copy
    // covers both.
    HIShapeDifference(m_stale->GetShape(), redraw.GetShape(), m_stale->GetShape());
    std::vector<C2DRectangle> pieces = RectanglesOf(redraw.GetShape());
    // With nothing stale in the dirty area the content is not asked at all, and the bitmap is
    // copied as it is.
    if (!pieces.empty())
    {
        // Pieces close together are drawn as their bounding box, which needs one simple clip
        // and is given to the content as one rectangle: what it redraws besides was up to date
        // and stays so.
        const C2DRectangle box = redraw.GetBounds();
        // Counted in 64 bits: an area of 50000 by 50000 would already overflow an int.
        std::int64_t covered = 0;
        for (const C2DRectangle& rect : pieces)
        {
            covered += std::int64_t{rect.GetWidth()} * rect.GetHeight();
        }
        // The box may cover at most twice the pieces' area. Two 10 by 10 pieces with a gap of 10
        // between them give a box of 300 against 400, so it is used; in opposite corners of a 100
        // by 100 widget the box would be 10000, and they stay apart.
        if (pieces.size() > 1 && std::int64_t{box.GetWidth()} * box.GetHeight() <= 2 * covered)
        {
            pieces.assign(1, box);
        }
        // Only those rectangles are cleared, and the content draws clipped to them: the rest of
        // the bitmap keeps what it shows.
        if (IsTransparent())
        {
            for (const C2DRectangle& rect : pieces)
            {
                Graphics::ClearBitmapRect(*m_cachedBitmap, rect);
            }
        }
        if (Graphics::IDrawSurface* bitmapSurface = m_cachedBitmap->CreateDrawSurface(0))
        {
            // The bitmap's context outlives this surface: its clip must not.
            bitmapSurface->SaveState();
            if (pieces.size() == 1)
            {
                bitmapSurface->ClipToRect(pieces.front());
            }
            else
            {
                std::vector<CGRect> clip;
                clip.reserve(pieces.size());
                for (const C2DRectangle& rect : pieces)
                {
                    clip.push_back(CGRectMake(rect.GetX(), rect.GetY(), rect.GetWidth(), rect.GetHeight()));
                }
                // Clips to the union of the pieces in one call; clipping to one after the other
                // would leave just their intersection.
                CGContextClipToRects(bitmapSurface->GetNativeContext(), clip.data(), clip.size());
            }
            graphics.Draw(*bitmapSurface, RegionOf(pieces).get());
            bitmapSurface->RestoreState();
            delete bitmapSurface;
        }
    }
    // The view draws clipped to exactly its dirty rectangles: one copy of their bounding box
    // puts each dirty pixel on it once.
    const C2DRectangle box = dirtyArea.GetBounds();
    // Source and target start at the same point, since the bitmap uses the widget's own
    // coordinates.
    surface.DrawBitmap(*m_cachedBitmap, box.GetOrigin(), box.GetOrigin(), box.GetSize(), 255);
}

} // namespace Velto::GUI
