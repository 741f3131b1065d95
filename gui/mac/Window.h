#pragma once

// The native side of a framework window: an NSWindow (or NSPanel) whose class is a subclass made
// at run time, so that the window's key, focus, close, resize, move and dealloc messages reach the
// framework object. Cocoa releases the native window when it closes; the framework object
// survives it and can create a new one. A window owns its content widget when it was set owned.
// Main thread only.

#include <cstdint>

#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "gui/EventInterfaces.h"
#include "gui/mac/OSXThreadInvoker.h"
#include "gui/mac/OSXTimerProvider.h"
#include "gui/mac/Widget.h"
#include "gui/mac/WindowRoot.h"

struct objc_class;
class NSObject;
class NSWindow;

namespace Velto::GUI
{

namespace Private
{
class COSXNativeEvent;
class COSXNativeNSEvent;
class COSXNativeBoolReturnEvent;
} // namespace Private

struct CWindowMethods;

class CWindowBase : public CWindowRoot
{
public:
    CWindowBase();
    ~CWindowBase() override;

    // The framework window of a native window (its instance variable), null when none.
    static CWindowBase* GetWindowFromHandle(NSObject* handle);
    static const char* GetWindowIvarName();

    // The widget of the native window's content view (an adapter when it has none of its own).
    CWidgetBase* GetContentWidget() override;
    // Widgets of this toolkit only (others are refused); null does nothing.
    void SetContentWidget(IWidget* widget, bool owned) override;

    void SetOwner(NSWindow* owner) override { SetParentWindow(owner, false); }
    void SetParentWindow(NSWindow* window, bool child);
    NSWindow* GetParentWindow() const;

    // A blocking modal run of the window (returns when it is stopped).
    void RunModal() override;
    void StopModal() override;
    // Asks for a modal run later (on the next turn of the main loop), never inside this call.
    void SetModal(bool modal) override;
    bool IsInModalRun() const { return m_inBlockingModalRun; }

    // Closes the native window (the framework object stays).
    void Destroy() override;

    System::ITimerProvider& GetTimerProvider() override { return m_timerProvider; }
    System::IThreadInvoker& GetThreadInvoker() override { return m_threadInvoker; }

    Core::CEventProvider& GetWillCloseEvent() { return m_willClose; }

    void CallNativeProc(INativeEvent& event) override;

protected:
    objc_class* GetWindowClass(objc_class* superclass, const char* baseName);
    virtual objc_class* CreateClass(objc_class* superclass, const char* name);
    void AddObservers();
    void RemoveObservers();
    virtual void OnNativeDestroyed(INativeEvent& event);
    void OnNativeKey(Private::COSXNativeNSEvent& event);
    virtual void OnDestroy(const IEvent& event);
    virtual void HandleKey(Private::COSXNativeNSEvent& event);
    virtual void OnResized() {}
    virtual void OnMoved() {}
    virtual void AcceptsFirstResponder(Private::COSXNativeBoolReturnEvent& event);
    virtual void CanBecomeKeyWindow(Private::COSXNativeBoolReturnEvent& event);
    virtual void OnWillClose() {}
    void BindToCurrentThread();
    void OnContentDeleting();

    objc_class* m_savedSuperclass = nullptr;
    COSXTimerProvider m_timerProvider;
    COSXThreadInvoker m_threadInvoker;
    bool m_contentListenerRegistered = false;
    NSWindow* m_observedOwner = nullptr;
    bool m_inBlockingModalRun = false;
    bool m_modalRequested = false;
    Core::TCommand<CWindowBase> m_contentDeletingListener{this, &CWindowBase::OnContentDeleting};
    Core::CEventProvider m_willClose;

    friend struct CWindowMethods;
};

// Style flags of CreateStyledWindow.
enum EWindowStyle : std::uint32_t
{
    kWindowCloseBox = 1,
    kWindowMinimizeBox = 2,
    kWindowMaximizeBox = 4,
    kWindowBorderless = 8,
    kWindowSystemMenu = 16,
    kWindowTitleBar = 32,
    kWindowFloating = 64,
    kWindowResizable = 128
};

class CWindow : public CWindowBase, public ICreatableWindow
{
public:
    CWindow();
    ~CWindow() override;

    // Creates the native window with the given parent (null: none).
    bool Create(NSWindow* parent) { return CreateWindow(parent); }
    // Owned by the window of the light widget's host; false when the light widget is not hosted.
    bool Create(ILightWidget& parent) override { return CreateNative(parent); }
    // Owned by the widget's window.
    bool Create(IWidget& parent) override { return CreateNative(parent); }
    // Owned by the parent window.
    bool Create(IWindow& parent) override { return CreateNative(parent); }

    virtual IWidgetEventsTarget* GetEventsTarget() { return &m_eventsTarget; }
    virtual IKeyboardTarget* GetKeyboardTarget() { return &m_keyboardTarget; }

    bool CreateStandardWindow(NSWindow* parent);
    bool CreateUtilityPanel(NSWindow* parent);
    bool CreateUtilityPanelWithoutClose(NSWindow* parent);
    // A floating utility panel with a title and nothing to close, minimise or zoom it.
    bool CreateFloatingPanel(NSWindow* parent) { return CreateUtilityPanelWithoutClose(parent); }
    bool CreateStyledWindow(NSWindow* parent, std::uint32_t flags);
    bool CreateNativeWindow(NSWindow* parent, objc_class* nativeClass, const char* baseName, unsigned long styleMask);

protected:
    virtual bool CreateNative(ILightWidget& parent);
    virtual bool CreateNative(IWindow& parent) { return CreateWindow(parent.GetHandle()); }
    virtual bool CreateNative(IWidget& parent) { return CreateWindow(parent.GetOwnerHandle()); }
    // Each concrete window creates its native window with one of the variants.
    virtual bool CreateWindow(NSWindow* parent) = 0;
    objc_class* CreateClass(objc_class* superclass, const char* name) override;
    void OnDestroy(const IEvent& event) override;
    void HandleKey(Private::COSXNativeNSEvent& event) override;
    // Tab and Shift-Tab that no control took move the keyboard among this window's own controls
    // (from none, to the first); true when the key was one of them. A window that hands its other
    // keys to another window keeps these.
    bool MoveFocusByTab(NSEvent* event);
    void CanBecomeKeyWindow(Private::COSXNativeBoolReturnEvent& event) override;

private:
    CNativeWidgetEventsHandler m_eventsTarget{*this};
    CNativeKeyboardTarget m_keyboardTarget{*this};
    bool m_forwardingKeyDown = false;
    bool m_forwardingKeyUp = false;
};

// A window somebody else made, adopted: its class is switched in place to a run-time subclass of
// its own class (and back when the adapter lets go), so its messages reach the framework. Made by
// AdoptWindow; deletes itself when its window is destroyed; the adapters left at unload are
// detached and deleted.
class CWindowAdapter final : public CWindowBase, public IObjectAdapter
{
public:
    ~CWindowAdapter() override;
    // Gives the window its own class back and lets go of it; the adapter is not deleted.
    void Detach() override;

private:
    explicit CWindowAdapter(NSWindow* window);
    void OnNativeDestroyed(INativeEvent& event) override;

    friend CWindowBase* AdoptWindow(NSObject* handle);
};

// The framework window of a native window: its own, else a new adapter. Null for null or a handle
// that is no window. Never owned by the caller.
CWindowBase* AdoptWindow(NSObject* handle);
std::size_t GetAdoptedWindowCount();

// The toolkit's ready-made top-level window: titled and closable, neither resizable nor
// miniaturizable.
class CFrameWindow : public CWindow
{
protected:
    bool CreateWindow(NSWindow* parent) override { return CreateStandardWindow(parent); }
};

} // namespace Velto::GUI
