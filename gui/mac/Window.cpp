/*
 * Connects C++ window objects with NSWindow instances in both directions. CWindow makes its own
 * native window from a run-time subclass that carries a pointer back to the object, while
 * CWindowAdapter takes over an existing window by switching its class and is found through a map.
 * Messages and notifications enter through the static functions of CWindowMethods, look up the C++
 * object and call its handlers, which can pass on to the saved superclass. Closing leads from
 * WillClose to OnNativeDestroyed, which notifies listeners, unbinds observers, modality and
 * timers, and cuts the link; a later dealloc then finds no object. Content widget, owner window
 * and modal state are held in CWindowBase.
 */
#include "gui/mac/Window.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/AutoreleasePool.h"
#include "core/CriticalSection.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/OSXNativeEvent.h"
#include "gui/mac/RuntimeClassRegistry.h"
#include "gui/mac/Widget.h"
#include "gui/mac/WidgetAdapter.h"
#include "platform/appkit/AppKit.h"

namespace Velto::GUI
{

using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;
using namespace Private;

namespace
{

// Adopted windows by handle, and the adapters to let go at unload.
struct AdoptedWindows
{
    System::CCriticalSection lock;
    std::unordered_map<const NSObject*, CWindowAdapter*, CPointerHash> windows;

    ~AdoptedWindows()
    {
        // Bundle unload: no window may keep a class of this bundle.
        std::vector<CWindowAdapter*> adapters;
        // Collected first and let go afterwards, because Detach takes the same lock and erases its
        // entry from the map, which would break a loop running over it.
        lock.Lock();
        for (auto& [handle, adapter] : windows)
        {
            adapters.push_back(adapter);
        }
        lock.Unlock();
        for (CWindowAdapter* adapter : adapters)
        {
            adapter->Detach();
            delete adapter;
        }
    }
};

AdoptedWindows& GetAdopted()
{
    // Made after the run-time class registry, so destroyed before it.
    CRuntimeClassRegistry::Instance();
    static AdoptedWindows adopted;
    return adopted;
}

CWindowBase* FindAdopted(const NSObject* handle)
{
    // The handle is compared by address and not dereferenced. Windows made by CWindow are not in
    // this map.
    AdoptedWindows& adopted = GetAdopted();
    adopted.lock.Lock();
    auto it = adopted.windows.find(handle);
    CWindowBase* window = it != adopted.windows.end() ? it->second : nullptr;
    adopted.lock.Unlock();
    return window;
}

} // namespace

// The functions CreateClass installs as Objective-C methods. The native window can outlive its C++
// object or the link to it, so a null result of WindowOf is a normal case that the methods have to
// handle.
struct CWindowMethods
{
    static CWindowBase* WindowOf(id self) { return CWindowBase::GetWindowFromHandle(self); }

    static void Key(id self, SEL selector, NSEvent* event)
    {
        // Handling a key may close the window (Escape does in CWindow) and thereby drop its last
        // reference. The extra reference keeps self valid until the handler has returned.
        self->retain();
        if (CWindowBase* window = WindowOf(self))
        {
            COSXNativeNSEvent native(self, selector, event);
            window->OnNativeKey(native);
        }
        self->release();
    }

    static BOOL AcceptsFirstResponder(id self, SEL selector)
    {
        return AskObject(WindowOf(self), self, selector, &CWindowBase::AcceptsFirstResponder, NO);
    }

    static BOOL CanBecomeKeyWindow(id self, SEL selector)
    {
        return AskObject(WindowOf(self), self, selector, &CWindowBase::CanBecomeKeyWindow, NO);
    }

    // Serves both "becomeKeyWindow" and "resignKeyWindow". The native implementation runs first,
    // so that listeners of m_focusChanged see the new state, and the object is looked up after it
    // in case the link was cut meanwhile.
    static void KeyWindowChange(id self, SEL selector)
    {
        objc_class* super = ClassAbove(self, selector, objc_imp(&KeyWindowChange));
        objc_msgSendSuperTyped<void>(self, super, selector);
        if (CWindowBase* window = WindowOf(self))
        {
            window->m_focusChanged.Notify();
        }
    }

    static BOOL ShouldClose(id self, SEL selector, id sender)
    {
        CWindowBase* window = WindowOf(self);
        if (window == nullptr)
        {
            return YES;
        }
        COSXNativeShouldCloseEvent event(self, selector, sender);
        window->CallNativeProc(event);
        // Closing only hides such a window: both kinds of modal run are ended, and NO keeps the
        // native window alive so that it can be shown again.
        if (window->m_hideOnClose)
        {
            window->SetVisible(false);
            window->StopModal();
            window->SetModal(false);
            return NO;
        }
        // Remembered for OnNativeDestroyed, which notifies m_closed only when this flag is set.
        window->m_closedByUser = true;
        return YES;
    }

    // Runs on the window's own close notification. The modal run ends first, then listeners hear
    // of the closing while m_window is still usable, and OnNativeDestroyed cuts the link last. An
    // adapter deletes itself in that last call, so the object must not be used after it.
    static void WillClose(id self, SEL selector, id)
    {
        if (CWindowBase* window = WindowOf(self))
        {
            window->StopModal();
            window->m_willClose.Notify();
            window->OnWillClose();
            window->SetParentWindow(nullptr, false);
            COSXNativeEvent event(self, selector);
            CDummyEvent empty;
            window->OnNativeDestroyed(empty);
        }
    }

    static void ParentWillClose(id self, SEL, id)
    {
        if (CWindowBase* window = WindowOf(self))
        {
            // Sent when the owner set by SetParentWindow closes: the owned window goes with it.
            window->Destroy();
        }
    }

    // A window that is still linked gets its superclass "dealloc" from OnNativeDestroyed, so this
    // returns without sending it a second time. After an orderly close the link is already cut and
    // the call at the end does it.
    static void Dealloc(id self, SEL selector)
    {
        if (CWindowBase* window = WindowOf(self))
        {
            COSXNativeEvent event(self, selector);
            window->OnNativeDestroyed(event);
            return;
        }
        objc_msgSendSuperTyped<void>(self, ClassAbove(self, selector, objc_imp(&Dealloc)), selector);
    }

    static void Resized(id self, SEL, id)
    {
        if (CWindowBase* window = WindowOf(self))
        {
            // The position is read as well, since dragging the top or left edge changes the corner
            // along with the size. Both are stored before the handlers run, so that these read
            // current values.
            window->m_size = OSXGUIUtils::GetWindowSize(window->m_window);
            window->m_position = OSXGUIUtils::GetWindowPosition(window->m_window);
            window->OnResized();
            window->m_positionChanged.Notify();
            window->m_sizeChanged.Notify();
            CDummyEvent empty;
            window->m_nativeEvents.Notify(empty);
        }
    }

    static void Moved(id self, SEL, id)
    {
        if (CWindowBase* window = WindowOf(self))
        {
            window->m_position = OSXGUIUtils::GetWindowPosition(window->m_window);
            window->OnMoved();
            window->m_positionChanged.Notify();
            CDummyEvent empty;
            window->m_nativeEvents.Notify(empty);
        }
    }

    static id GetOwningWindow(id self, SEL)
    {
        CWindowBase* window = WindowOf(self);
        return window != nullptr ? window->GetParentWindow() : nullptr;
    }
};

// ---------------------------------------------------------------------------------------------
// CWindowBase

CWindowBase::CWindowBase()
{
    // Cocoa has to be set up this way before other calls to it when the host process is not itself
    // a Cocoa application.
    NSApplicationLoad();
    // A window stays hidden until it is shown, at a size that is seen when it is.
    m_visible = false;
    m_size = C2DSize(200, 100);
}

// Ends the native window too if it is still attached. An adapter has detached in its own
// destructor by then, so m_window is null here and the adopted window is not closed.
CWindowBase::~CWindowBase()
{
    NotifyDeleted();
    if (m_window != nullptr)
    {
        NSWindow* window = m_window;
        StopModal();
        SetModal(false);
        // The pointer in the native window is cleared before the close, so messages sent during
        // closing and deallocation do not reach an object that is half destroyed.
        object_setInstanceVariable(window, GetWindowIvarName(), nullptr);
        RemoveObservers();
        m_window = nullptr;
        m_savedSuperclass = nullptr;
        OSXGUIUtils::CloseWindow(window);
    }
    if (m_content != nullptr)
    {
        // Also without a native window: a borrowed content widget outlives the window.
        m_content->GetSizeChangedEvent().DetachListener(&m_contentListener);
        m_contentListenerRegistered = false;
        // Detached before a possible delete, so that the content's deleted event does not call
        // back into this destructor's window.
        m_content->GetDeletedEvent().DetachListener(&m_contentDeletingListener);
        if (m_contentOwned)
        {
            delete m_content;
        }
        m_content = nullptr;
    }
    m_threadInvoker.SetThread(nullptr);
    // Requests still waiting in the invoker could otherwise run against a deleted window.
    m_threadInvoker.CancelAll();
}

const char* CWindowBase::GetWindowIvarName()
{
    // Adding, setting and reading the variable must all use this one name. The string is static,
    // so the returned characters stay valid after the call.
    static const std::string name = CRuntimeClassRegistry::Instance().GetUniqueClassName("m_GUIWindowBaseMember");
    return name.c_str();
}

// Looks for the instance variable first and in the adopted map second. An adopted window was
// allocated before its class was switched and has no room for the variable. A handle that is no
// window gives null.
CWindowBase* CWindowBase::GetWindowFromHandle(NSObject* handle)
{
    if (OSXGUIUtils::AsWindow(handle) == nullptr)
    {
        return nullptr;
    }
    if (void* window = GetIvarPointer(handle, GetWindowIvarName()))
    {
        return static_cast<CWindowBase*>(window);
    }
    return FindAdopted(handle);
}

CWidgetBase* CWindowBase::GetContentWidget()
{
    if (m_window == nullptr)
    {
        return nullptr;
    }
    // Taken from the native content view and not from m_content, so it also gives a widget, made
    // as an adapter if needed, when the content was never set through SetContentWidget.
    return GetOrCreateWidget(m_window->contentView());
}

// Replaces the content and deletes the previous one if it was owned. Content that is null or no
// CWidgetRoot is ignored, and the old content then stays in place.
void CWindowBase::SetContentWidget(IWidget* content, bool owned)
{
    // The window follows the widget's own end and size through the root's events.
    auto* widget = dynamic_cast<CWidgetRoot*>(content);
    if (widget == nullptr)
    {
        return;
    }
    if (m_content != nullptr && m_contentListenerRegistered)
    {
        Core::ICommand* listener = &m_contentListener;
        m_content->GetSizeChangedEvent().DetachListener(listener);
        m_contentListenerRegistered = false;
    }
    if (m_content != nullptr)
    {
        m_content->GetDeletedEvent().DetachListener(&m_contentDeletingListener);
    }
    // The same widget may be set again, as CreateNativeWindow does to move existing content into a
    // new native window; it must survive that.
    if (m_content != nullptr && m_contentOwned && m_content != widget)
    {
        delete m_content;
    }
    m_content = widget;
    m_contentOwned = owned;
    // A borrowed content widget may be deleted before the window: forget it then.
    widget->GetDeletedEvent().AddListener(&m_contentDeletingListener);
    if (m_window != nullptr && widget->GetHandle() != nullptr)
    {
        NSView* view = widget->GetHandle();
        // Read before setContentView, which resizes the view to fit the window. Setting the
        // content size afterwards makes the window take the widget's size instead.
        const NSRect frame = view->frame();
        m_window->setContentView(view);
        m_window->setContentSize(frame.size);
    }
    // Attached after the native calls, so the size changes they cause do not come back through
    // this listener.
    widget->GetSizeChangedEvent().AddListener(&m_contentListener);
    m_contentListenerRegistered = true;
}

void CWindowBase::OnContentDeleting()
{
    if (m_content == nullptr)
    {
        return;
    }
    if (m_contentListenerRegistered)
    {
        m_content->GetSizeChangedEvent().DetachListener(&m_contentListener);
        m_contentListenerRegistered = false;
    }
    m_content->GetDeletedEvent().DetachListener(&m_contentDeletingListener);
    m_content = nullptr;
    // Without content there is nothing left to own; a stale flag would be wrong for the destructor
    // and for the next content.
    m_contentOwned = false;
}

// Ties the window to another one in one of two ways: as an AppKit child window, or as an owned
// window that watches for the owner's close. Any earlier tie of either kind is undone first, so a
// null handle simply releases the window.
void CWindowBase::SetParentWindow(NSWindow* handle, bool child)
{
    if (m_observedOwner != nullptr && m_window != nullptr)
    {
        // Must come before m_observedOwner is overwritten, since the removal has to name the same
        // owner the observer was added for.
        NSNotificationCenter::defaultCenter().removeObserver(m_window, NSWindowWillCloseNotification, m_observedOwner);
    }
    if (m_window != nullptr && m_window->parentWindow() != nullptr)
    {
        m_window->parentWindow()->removeChildWindow(m_window);
    }
    if (m_window != nullptr)
    {
        m_window->standInSetOwner(nullptr);
    }
    m_observedOwner = nullptr;
    NSWindow* owner = OSXGUIUtils::AsWindow(handle);
    if (owner == nullptr || m_window == nullptr)
    {
        return;
    }
    if (child)
    {
        owner->addChildWindow(m_window, NSWindowAbove);
    }
    else
    {
        // A desktop shows the window as the owner's (a dialog or panel of it).
        m_window->standInSetOwner(owner);
        // Kept only for the owned form; GetParentWindow finds the parent of a child window through
        // AppKit.
        m_observedOwner = owner;
        NSNotificationCenter::defaultCenter().addObserver(m_window, sel_registerName("CWindowBase_OnParentWillClose:"),
                                                          NSWindowWillCloseNotification, owner);
    }
    // The level is raised to the owner's but not lowered: with the owner at 3 a window at 0 goes
    // to 3, while a window at 3 with its owner at 0 stays at 3.
    if (m_window->level() < owner->level())
    {
        m_window->setLevel(owner->level());
    }
}

NSWindow* CWindowBase::GetParentWindow() const
{
    if (m_observedOwner != nullptr)
    {
        return m_observedOwner;
    }
    return m_window != nullptr ? m_window->parentWindow() : nullptr;
}

// Blocks until the modal session is stopped; the local pool collects what is autoreleased
// meanwhile.
void CWindowBase::RunModal()
{
    CAutoreleasePool pool;
    if (m_window == nullptr)
    {
        return;
    }
    // Set before the loop starts, because StopModal does nothing without it.
    m_inBlockingModalRun = true;
    NSWindow* window = m_window;
    // The window is released when closed, and it may be closed inside the modal loop; this
    // reference keeps the pointer valid for the rest of the run.
    window->retain();
    NSApp->runModalForWindow(window);
    m_inBlockingModalRun = false;
    window->release();
}

void CWindowBase::StopModal()
{
    if (m_inBlockingModalRun)
    {
        // Cleared before stopping, so further calls for the same run do nothing. A close calls
        // StopModal from WillClose and again from OnNativeDestroyed, and the second call must not
        // stop another window's session.
        m_inBlockingModalRun = false;
        NSApp->stopModal();
    }
}

void CWindowBase::SetModal(bool modal)
{
    // Makes the SetModal(false) calls on the closing paths harmless for a window that was not made
    // modal: NSApp is not told to stop anything.
    if (modal == m_modalRequested)
    {
        return;
    }
    m_modalRequested = modal;
    if (modal)
    {
        if (m_window != nullptr)
        {
            // Posted without waiting, so SetModal returns at once and the session begins from the
            // main run loop, in contrast to RunModal, which blocks its caller.
            NSPerformSelectorOnMainThread(NSApp, sel_registerName("runModalForWindow:"), m_window, false);
        }
    }
    else
    {
        NSApp->stopModal();
    }
}

void CWindowBase::Destroy()
{
    if (m_window == nullptr)
    {
        return;
    }
    NSWindow* window = m_window;
    OSXGUIUtils::CloseWindow(window);
    // Closing normally runs WillClose, and OnNativeDestroyed then clears m_window. When the handle
    // is still set here, that did not happen, and the essential part of the same teardown is done
    // now.
    if (m_window != nullptr)
    {
        m_destroyed.Notify();
        CDummyEvent empty;
        OnDestroy(empty);
        object_setInstanceVariable(m_window, GetWindowIvarName(), nullptr);
        RemoveObservers();
        m_window = nullptr;
        m_savedSuperclass = nullptr;
    }
}

// The common end for a close notification and for "dealloc". Listeners are told first, then the
// window is unbound, and the superclass is called last, because with a real "dealloc" event that
// call frees the native window.
void CWindowBase::OnNativeDestroyed(INativeEvent& event)
{
    if (m_closedByUser)
    {
        m_closedByUser = false;
        m_closed.Notify();
    }
    m_destroyed.Notify();
    StopModal();
    SetModal(false);
    COSXPlainEvent plain(event);
    OnDestroy(plain);
    // Needs m_window to be set still, which is why the handle is cleared only further down.
    RemoveObservers();
    m_nativeEvents.Notify(plain);
    // Copied to locals, since the members are cleared before the superclass call that needs both
    // values.
    NSWindow* window = m_window;
    objc_class* saved = m_savedSuperclass;
    if (window != nullptr)
    {
        object_setInstanceVariable(window, GetWindowIvarName(), nullptr);
    }
    m_window = nullptr;
    m_savedSuperclass = nullptr;
    m_observedOwner = nullptr;
    if (window != nullptr && saved != nullptr)
    {
        event.CallSuper(saved);
    }
}

void CWindowBase::OnNativeKey(COSXNativeNSEvent& event)
{
    // HandleKey may use the NSEvent without a check because events without one stop here.
    if (event.GetNSEvent() != nullptr)
    {
        HandleKey(event);
    }
}

// Undoes BindToCurrentThread: no request or timer may reach the window once its native half is
// gone.
void CWindowBase::OnDestroy(const IEvent&)
{
    m_threadInvoker.SetThread(nullptr);
    m_threadInvoker.CancelAll();
    m_timerProvider.SetRunLoop(nullptr);
}

void CWindowBase::HandleKey(COSXNativeNSEvent& event)
{
    CallNativeProc(event);
}

void CWindowBase::AcceptsFirstResponder(COSXNativeBoolReturnEvent& event)
{
    CallNativeProc(event);
}

void CWindowBase::CanBecomeKeyWindow(COSXNativeBoolReturnEvent& event)
{
    CallNativeProc(event);
}

// Starts the method search at the saved superclass, so the implementations added by CreateClass
// are not entered again. Without a linked window or a receiver the event is dropped silently.
void CWindowBase::CallNativeProc(INativeEvent& event)
{
    if (m_window != nullptr && m_savedSuperclass != nullptr && event.GetReceiver() != nullptr)
    {
        event.CallSuper(m_savedSuperclass);
    }
}

// Ties the invoker and the timers to the calling thread and its run loop, so a window has to be
// created or adopted on the thread that is to serve it.
void CWindowBase::BindToCurrentThread()
{
    m_threadInvoker.SetThread(NSThread::currentThread());
    m_timerProvider.SetRunLoop(CFRunLoopGetCurrent());
}

objc_class* CWindowBase::GetWindowClass(objc_class* superclass, const char* baseName)
{
    // Stored as a side effect on each call, also when the class already exists: every instance
    // needs it to forward messages and, for adapters, to switch the class back.
    m_savedSuperclass = superclass;
    return FindOrMakeSubclass(superclass, baseName,
                              [this](objc_class* cls, const char* name) { return CreateClass(cls, name); });
}

// Allocates the class pair and adds the methods but does not register it: instance variables can
// be added only before registration, and CWindow still has one to add. Null when the runtime
// refuses the name, for example because it is taken.
objc_class* CWindowBase::CreateClass(objc_class* superclass, const char* name)
{
    objc_class* cls = objc_allocateClassPair(superclass, name, 0);
    if (cls == nullptr)
    {
        return nullptr;
    }
    auto add = [cls](const char* selector, IMP imp, const char* types)
    { class_addMethod(cls, sel_registerName(selector), imp, types); };
    // The type strings must match the C functions: "v@:@" is a void method taking one object after
    // self and the selector, and "c@:" returns a BOOL as a signed char.
    add("keyDown:", objc_imp(&CWindowMethods::Key), "v@:@");
    add("keyUp:", objc_imp(&CWindowMethods::Key), "v@:@");
    add("acceptsFirstResponder", objc_imp(&CWindowMethods::AcceptsFirstResponder), "c@:");
    add("canBecomeKeyWindow", objc_imp(&CWindowMethods::CanBecomeKeyWindow), "c@:");
    add("becomeKeyWindow", objc_imp(&CWindowMethods::KeyWindowChange), "v@:");
    add("resignKeyWindow", objc_imp(&CWindowMethods::KeyWindowChange), "v@:");
    add("windowShouldClose:", objc_imp(&CWindowMethods::ShouldClose), "c@:@");
    // The names that start with CWindowBase_ are no AppKit selectors. The notification ones among
    // them must be spelled as in AddObservers and SetParentWindow, or the notification centre
    // would send the window a message it does not know.
    add("CWindowBase_OnWillClose:", objc_imp(&CWindowMethods::WillClose), "v@:@");
    add("CWindowBase_OnParentWillClose:", objc_imp(&CWindowMethods::ParentWillClose), "v@:@");
    add("dealloc", objc_imp(&CWindowMethods::Dealloc), "v@:");
    add("CWindowBase_OnResized:", objc_imp(&CWindowMethods::Resized), "v@:@");
    add("CWindowBase_OnMoved:", objc_imp(&CWindowMethods::Moved), "v@:@");
    add("CWindowBase_GetOwningWindow", objc_imp(&CWindowMethods::GetOwningWindow), "@@:");
    return cls;
}

void CWindowBase::AddObservers()
{
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    // The window observes itself, and passing it as the object as well limits this to its own
    // notifications.
    center.addObserver(m_window, sel_registerName("CWindowBase_OnResized:"), NSWindowDidResizeNotification, m_window);
    center.addObserver(m_window, sel_registerName("CWindowBase_OnMoved:"), NSWindowDidMoveNotification, m_window);
    center.addObserver(m_window, sel_registerName("CWindowBase_OnWillClose:"), NSWindowWillCloseNotification,
                       m_window);
}

void CWindowBase::RemoveObservers()
{
    if (m_window != nullptr)
    {
        NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
        center.removeObserver(m_window, NSWindowDidResizeNotification, m_window);
        center.removeObserver(m_window, NSWindowDidMoveNotification, m_window);
        center.removeObserver(m_window, NSWindowWillCloseNotification, m_window);
    }
    // Only the size listener goes. The content and its deleted listener stay, so the widget can be
    // put into a native window created later and is still forgotten if it is deleted first.
    if (m_content != nullptr && m_contentListenerRegistered)
    {
        m_content->GetSizeChangedEvent().DetachListener(&m_contentListener);
        m_contentListenerRegistered = false;
    }
    // Also releases the owner or parent, which works only while m_window is set; callers clear the
    // handle afterwards.
    SetParentWindow(nullptr, false);
}

// ---------------------------------------------------------------------------------------------
// CWindow

CWindow::CWindow() = default;

CWindow::~CWindow() = default;

// A light widget is represented by its host here; without a host there is no window to belong to
// and the creation fails.
bool CWindow::CreateNative(ILightWidget& parent)
{
    IWidget* host = parent.GetHostWidget();
    return host != nullptr && CreateNative(*host);
}

objc_class* CWindow::CreateClass(objc_class* superclass, const char* name)
{
    objc_class* cls = CWindowBase::CreateClass(superclass, name);
    // Room for the pointer back to the C++ object. CreateNativeWindow fills it, and
    // GetWindowFromHandle reads it.
    class_addIvar(cls, GetWindowIvarName(), sizeof(void*), kPointerIvarAlignment, "^v");
    return cls;
}

bool CWindow::CreateStandardWindow(NSWindow* parent)
{
    return CreateNativeWindow(parent, NSWindow::classObject(), "CWindow", NSTitledWindowMask | NSClosableWindowMask);
}

bool CWindow::CreateUtilityPanel(NSWindow* parent)
{
    const bool created = CreateNativeWindow(parent, NSPanel::classObject(), "CWindow",
                                            NSTitledWindowMask | NSClosableWindowMask | NSUtilityWindowMask);
    // The handle is tested because a failed or refused creation leaves no window whose buttons
    // could be hidden.
    if (m_window != nullptr)
    {
        m_window->standardWindowButton(NSWindowZoomButton)->setHidden(true);
        m_window->standardWindowButton(NSWindowMiniaturizeButton)->setHidden(true);
    }
    return created;
}

bool CWindow::CreateUtilityPanelWithoutClose(NSWindow* parent)
{
    const bool created =
        CreateNativeWindow(parent, NSPanel::classObject(), "CWindow", NSTitledWindowMask | NSUtilityWindowMask);
    if (m_window != nullptr)
    {
        m_window->standardWindowButton(NSWindowZoomButton)->setHidden(true);
        m_window->standardWindowButton(NSWindowMiniaturizeButton)->setHidden(true);
    }
    return created;
}

bool CWindow::CreateStyledWindow(NSWindow* parent, std::uint32_t flags)
{
    unsigned long mask = 0;
    const bool floating = (flags & kWindowFloating) != 0;
    // One row per style bit. A row that names two flags applies when either is set: title bar plus
    // resizable gives NSTitledWindowMask | NSResizableWindowMask, and so does title bar plus
    // maximize box.
    const struct
    {
        std::uint32_t flags;
        unsigned long mask;
    } styles[] = {{kWindowCloseBox, NSClosableWindowMask},
                  {kWindowMinimizeBox, NSMiniaturizableWindowMask},
                  {kWindowMaximizeBox | kWindowResizable, NSResizableWindowMask},
                  {kWindowTitleBar, NSTitledWindowMask},
                  {kWindowFloating, NSUtilityWindowMask}};
    for (const auto& style : styles)
    {
        if ((flags & style.flags) != 0)
        {
            mask |= style.mask;
        }
    }
    objc_class* cls = floating ? NSPanel::classObject() : NSWindow::classObject();
    const bool created = CreateNativeWindow(parent, cls, "CWindow", mask);
    if (m_window == nullptr)
    {
        return created;
    }
    const bool maximize = (flags & kWindowMaximizeBox) != 0;
    if (floating)
    {
        // Buttons of a floating panel are hidden step by step. With just a close box, zoom and
        // minimize disappear and close stays; with just a minimize box only zoom disappears; with
        // a maximize box nothing is hidden.
        if (!maximize)
        {
            m_window->standardWindowButton(NSWindowZoomButton)->setHidden(true);
            if ((flags & kWindowMinimizeBox) == 0)
            {
                m_window->standardWindowButton(NSWindowMiniaturizeButton)->setHidden(true);
                if ((flags & kWindowCloseBox) == 0)
                {
                    m_window->standardWindowButton(NSWindowCloseButton)->setHidden(true);
                }
            }
        }
    }
    else if (!maximize)
    {
        // A window that can be resized would otherwise offer zooming although no maximize box was
        // asked for; on a normal window the button stays visible but disabled.
        m_window->standardWindowButton(NSWindowZoomButton)->setEnabled(false);
    }
    return created;
}

// Builds the native window from the stored properties: position, size, visibility, title, opacity,
// default button and content may all be set before this call. False when the instance cannot be
// made or the events target refuses the window.
bool CWindow::CreateNativeWindow(NSWindow* parent, objc_class* nativeClass, const char* baseName,
                                 unsigned long styleMask)
{
    if (m_window != nullptr)
    {
        // Creating again replaces the present native window; the C++ object and its stored
        // properties remain.
        Destroy();
    }
    const C2DRectangle frameRect(m_position, m_size);
    const NSRect frame = OSXGUIUtils::RectToFrame(OSXGUIUtils::GetMainScreen(), frameRect);
    objc_class* cls = GetWindowClass(nativeClass, baseName);
    // The stored size is that of the outer frame, while the initializer wants the content area, so
    // the title bar and borders are taken off here.
    const NSRect content = NSWindow::contentRectForFrameRect(frame, styleMask);
    auto* window = static_cast<NSWindow*>(class_createInstance(cls, 0));
    if (window == nullptr)
    {
        m_savedSuperclass = nullptr;
        return false;
    }
    // The last argument defers the window's backing until it is first put on the screen.
    window->initWithContentRect(content, styleMask, NSBackingStoreBuffered, true);
    OSXGUIUtils::SetWindowPosition(window, m_position);
    // Cast to CWindowBase before it becomes a void pointer, because GetWindowFromHandle casts back
    // to exactly that type; another base could have a different address.
    object_setInstanceVariable(window, GetWindowIvarName(), static_cast<CWindowBase*>(this));
    window->setAutorecalculatesKeyViewLoop(true);
    m_window = window;
    BindToCurrentThread();
    AddObservers();
    // Closing gives up the reference that class_createInstance produced, so the C++ side must not
    // release the window as well.
    window->setReleasedWhenClosed(true);
    window->recalculateKeyViewLoop();
    // The default button cell belongs to the native window: give it to the new one.
    if (IButton* button = m_defaultButtons.GetDefaultButton())
    {
        m_defaultButtons.SetDefaultButton(button);
    }
    SetParentWindow(parent, false);
    if (m_visible)
    {
        window->orderFront();
    }
    window->setTitle(m_title.GetString());
    window->setAlphaValue(m_opacity);
    // Content set before the window existed is moved in now, and the window takes over that
    // content's size.
    if (m_content != nullptr && m_content->GetHandle() != nullptr)
    {
        SetContentWidget(m_content, m_contentOwned);
    }
    COSXOpenEvent event(frameRect);
    if (GetEventsTarget()->OnCreate(event))
    {
        // The events target may itself have closed the window while handling the creation; then
        // there is nothing to report as created.
        return m_window != nullptr;
    }
    Destroy();
    m_window = nullptr;
    return false;
}

void CWindow::OnDestroy(const IEvent& event)
{
    // The target is told before the base class unbinds the thread and the timers, so it can still
    // use them.
    GetEventsTarget()->OnDestroy(event);
    CWindowBase::OnDestroy(event);
}

// Answers YES without asking the superclass, because NSWindow refuses key status for a window
// without a title bar and such a window would get no keyboard input.
void CWindow::CanBecomeKeyWindow(COSXNativeBoolReturnEvent& event)
{
    event.SetResult(YES);
}

// True means the key moved the focus and is used up; HandleKey then stops.
bool CWindow::MoveFocusByTab(NSEvent* event)
{
    return m_window != nullptr && event != nullptr && m_window->standInTabKey(event);
}

// Decides where a key goes. A key-up goes to the owner if there is one. A key-down is tried as
// Escape, then as Tab, then goes to the owner; what is left reaches the native window class.
void CWindow::HandleKey(COSXNativeNSEvent& event)
{
    NSEvent* e = event.GetNSEvent();
    NSWindow* owner = GetParentWindow();
    if (e->type() == NSKeyUp && owner != nullptr && !m_forwardingKeyUp)
    {
        // The owner may send the event back to this window while handling it. The flag makes that
        // second arrival fall through to the native handling instead of circling between the two
        // windows.
        m_forwardingKeyUp = true;
        owner->sendEvent(e);
        m_forwardingKeyUp = false;
        return;
    }
    if (e->type() == NSKeyDown)
    {
        if (OSXGUIUtils::TranslateKey(e) == kKeyEscape && m_closeOnEscape)
        {
            Destroy();
            return;
        }
        // The window it belongs to has Tab of its own.
        if (MoveFocusByTab(e))
        {
            return;
        }
        if (owner != nullptr && !m_forwardingKeyDown)
        {
            NSWindow* window = m_window;
            m_forwardingKeyDown = true;
            owner->sendEvent(e);
            // The owner's handling of the key may have closed or deleted this window, so the
            // member is touched only if the native window still leads to this object. The pointer
            // itself can be asked because CWindowMethods::Key holds a reference.
            if (window != nullptr && GetWindowFromHandle(window) == this)
            {
                m_forwardingKeyDown = false;
            }
            return;
        }
    }
    CallNativeProc(event);
}

} // namespace Velto::GUI

namespace Velto::GUI
{

// ---------------------------------------------------------------------------------------------
// CWindowAdapter

CWindowAdapter::CWindowAdapter(NSWindow* window)
{
    m_window = window;
    objc_class* cls = GetWindowClass(object_getClass(window), "GUIWindowAdapter");
    object_setClass(window, cls);
    BindToCurrentThread();
    AddObservers();
    m_size = OSXGUIUtils::GetWindowSize(window);
    m_position = OSXGUIUtils::GetWindowPosition(window);
    m_visible = window->isVisible();
    AdoptedWindows& adopted = GetAdopted();
    adopted.lock.Lock();
    // This entry is the link from window to adapter; until it exists, GetWindowFromHandle finds
    // nothing and the installed methods treat the window as unlinked.
    adopted.windows[window] = this;
    adopted.lock.Unlock();
}

CWindowAdapter::~CWindowAdapter()
{
    if (m_window != nullptr)
    {
        // Let go of a window still attached: it keeps living with its own class.
        Detach();
    }
}

// Gives the window back without closing it and without deleting the adapter. A second call does
// nothing.
void CWindowAdapter::Detach()
{
    if (m_window == nullptr)
    {
        return;
    }
    NSWindow* window = m_window;
    // Before the class switch: the observed selectors exist only in the run-time subclass, and a
    // notification arriving afterwards would hit a class that does not know them.
    RemoveObservers();
    if (m_savedSuperclass != nullptr)
    {
        object_setClass(window, m_savedSuperclass);
    }
    AdoptedWindows& adopted = GetAdopted();
    adopted.lock.Lock();
    adopted.windows.erase(window);
    adopted.lock.Unlock();
    // With no handle left, the base destructor does not close the window.
    m_window = nullptr;
    m_savedSuperclass = nullptr;
}

void CWindowAdapter::OnNativeDestroyed(INativeEvent& event)
{
    // The window goes on with its own class: its "dealloc" (or whatever else ends it) must not
    // reach this adapter, which goes now.
    NSWindow* window = m_window;
    objc_class* saved = m_savedSuperclass;
    Detach();
    // Detach cleared the handle, but the base teardown and its listeners still work with it, so it
    // is put back for that call. The saved class stays null, which keeps the base from calling the
    // superclass itself.
    m_window = window;
    CWindowBase::OnNativeDestroyed(event);
    m_window = nullptr;
    static const SEL dealloc = sel_registerName("dealloc");
    // Only "dealloc" must still be carried out by the window's own class, or the window would not
    // be freed. When a close notification led here, the window simply goes on closing.
    if (window != nullptr && saved != nullptr && event.GetSelector() == dealloc)
    {
        event.CallSuper(saved);
    }
    delete this;
}

// Returns the existing object for a window that has one, whether made by CWindow or adopted
// earlier. A new adapter deletes itself when its window ends, so the caller does not own the
// result; null when the handle is no window.
CWindowBase* AdoptWindow(NSObject* handle)
{
    NSWindow* window = OSXGUIUtils::AsWindow(handle);
    if (window == nullptr)
    {
        return nullptr;
    }
    if (CWindowBase* existing = CWindowBase::GetWindowFromHandle(window))
    {
        return existing;
    }
    return new CWindowAdapter(window);
}

// Counts adapters only; windows created by CWindow are not included.
std::size_t GetAdoptedWindowCount()
{
    AdoptedWindows& adopted = GetAdopted();
    adopted.lock.Lock();
    const std::size_t count = adopted.windows.size();
    adopted.lock.Unlock();
    return count;
}

} // namespace Velto::GUI
