/*
 * Defines the abstract events, the targets that receive them, and default targets that lean on
 * native handling. A sender calls a target method with a const event; a target that wants the
 * native behaviour takes the event's INativeEvent and gives it to an IWindowProc. The event
 * interfaces inherit virtually, so an object that implements several of them still has a single
 * IEvent base and converts to it without ambiguity. Code that goes from IEvent back to a more
 * specific event therefore needs dynamic_cast, as static_cast cannot leave a virtual base.
 */
#pragma once

// The portable side of input: events and the targets that receive them. The native layer
// implements the events over Cocoa messages and hands them to a widget's or window's targets; the
// light-widget adapter passes them on, translated, to the light widgets. Events live for one call:
// receivers must not keep them.

#include "core/Geometry.h"

// Declared by name only, so portable code can include this header without the Objective-C runtime
// or AppKit headers; pointers to incomplete types are enough here.
struct objc_class;
struct objc_selector;
class NSObject;
class NSEvent;

namespace Velto::GUI
{

class INativeEvent;

class IEvent
{
public:
    // Returns a non-const pointer from a const event, because targets receive const events while
    // IWindowProc::CallNativeProc takes a non-const reference.
    virtual INativeEvent* GetNativeEvent() const = 0;
    virtual ~IEvent() = default;
};

// The Cocoa message behind an event: the default behaviour is its superclass's implementation.
class INativeEvent
{
public:
    // The caller names the class at which the method lookup starts. An ordinary message to the
    // receiver would find the overriding method again instead of the inherited one.
    virtual void CallSuper(objc_class* superclass) = 0;
    virtual NSObject* GetReceiver() const = 0;
    virtual const objc_selector* GetSelector() const = 0;
    virtual NSEvent* GetNSEvent() const = 0;
    // Untyped: what it points to has to be known from the message, so check the selector before
    // casting.
    virtual const void* GetArgument() const = 0;
    virtual ~INativeEvent() = default;
};

class IPositionEvent : public virtual IEvent
{
public:
    virtual Core::C2DPoint GetPosition() const = 0;
};

class IMouseEvent : public virtual IPositionEvent
{
public:
    // 0 Alt/Option, 1 Shift, 2 Control.
    virtual bool IsModifierKeyPressed(int modifier) const = 0;
    // 0 left, 1 right, 2 other.
    virtual bool IsButtonPressed(int button) const = 0;
    virtual bool IsAnyButtonPressed() const = 0;
};

// Has no position, unlike IMouseEvent: it derives from IEvent directly, so a wheel handler cannot
// ask the event where the pointer is.
class IMouseWheelEvent : public virtual IEvent
{
public:
    virtual int GetDelta() const = 0;
    virtual bool IsModifierKeyPressed(int modifier) const = 0;
};

// Key codes of the toolkit.
enum EKeyCode
{
    // The values are written out, so an entry inserted in the middle does not shift the others.
    kKeyCharacter = 0,
    kKeyReturn = 1,
    kKeySpace = 2,
    kKeyTab = 3,
    kKeyEscape = 4,
    kKeyShift = 5,
    kKeyAlt = 6,
    kKeyUp = 7,
    kKeyDown = 8,
    kKeyLeft = 9,
    kKeyRight = 10,
    kKeyPageUp = 11,
    kKeyPageDown = 12,
    kKeyDelete = 13,
    kKeyBackspace = 14,
    kKeyUnrecognised = 15
};

class IKeyEvent : public virtual IEvent
{
public:
    virtual int GetKeyCode() const = 0;
    // The character's low 8 bits, -1 when the event is not exactly one character.
    virtual int GetCharacter() const = 0;
    virtual bool IsModifierKeyPressed(int modifier) const = 0;
    virtual int GetRepeatCount() const = 0;
};

class ISizeEvent : public virtual IEvent
{
public:
    virtual Core::C2DSize GetSize() const = 0;
};

class IWindowCreateEvent : public virtual IEvent
{
public:
    virtual Core::C2DRectangle GetRect() const = 0;
};

class IEnableEvent : public virtual IEvent
{
public:
    virtual bool IsEnabled() const = 0;
};

// The default handling of a view or window: the native class's own implementation.
class IWindowProc
{
public:
    // Takes the native event and not the IEvent, so a target calls GetNativeEvent first.
    virtual void CallNativeProc(INativeEvent& event) = 0;
    virtual ~IWindowProc() = default;
};

// All methods are pure, so a receiver implements the whole set or derives from a class that does.
// Enter and leave carry a plain IEvent, without position or button state, while the button, click,
// drag and move methods get an IMouseEvent.
class IMouseTarget
{
public:
    virtual void OnLeftButtonDown(const IMouseEvent& event) = 0;
    virtual void OnLeftButtonUp(const IMouseEvent& event) = 0;
    virtual void OnLeftClick(const IMouseEvent& event) = 0;
    virtual void OnLeftDoubleClick(const IMouseEvent& event) = 0;
    virtual void OnRightButtonDown(const IMouseEvent& event) = 0;
    virtual void OnRightButtonUp(const IMouseEvent& event) = 0;
    virtual void OnRightClick(const IMouseEvent& event) = 0;
    virtual void OnRightDoubleClick(const IMouseEvent& event) = 0;
    virtual void OnMouseDrag(const IMouseEvent& event) = 0;
    virtual void OnMouseWheel(const IMouseWheelEvent& event) = 0;
    virtual void OnMouseEnter(const IEvent& event) = 0;
    virtual void OnMouseMove(const IMouseEvent& event) = 0;
    virtual void OnMouseLeave(const IEvent& event) = 0;
    virtual ~IMouseTarget() = default;
};

class IKeyboardTarget
{
public:
    // The one method here that answers the sender; the key and focus methods return nothing and so
    // cannot refuse an event.
    virtual bool AcceptsKeyEvent(const IKeyEvent& event) = 0;
    virtual void OnKeyDown(const IKeyEvent& event) = 0;
    virtual void OnKeyUp(const IKeyEvent& event) = 0;
    virtual void OnFocusGained(const IEvent& event) = 0;
    virtual void OnFocusLost(const IEvent& event) = 0;
    virtual ~IKeyboardTarget() = default;
};

// OnCreate is the one call that can stop something. The others report a change and have no return
// value to object with.
class IWidgetEventsTarget
{
public:
    // False refuses the creation.
    virtual bool OnCreate(const IWindowCreateEvent& event) = 0;
    virtual void OnDestroy(const IEvent& event) = 0;
    virtual void OnSize(const ISizeEvent& event) = 0;
    virtual void OnMove(const IPositionEvent& event) = 0;
    virtual void OnEnable(const IEnableEvent& event) = 0;
    virtual void OnMovedToWindow(const IEvent& event) = 0;
    virtual ~IWidgetEventsTarget() = default;
};

// The default targets: every event goes back to the native default handling.
class CNativeMouseTarget : public IMouseTarget
{
public:
    // Keeps a reference, so the proc must outlive this target.
    explicit CNativeMouseTarget(IWindowProc& proc) : m_proc(proc) {}
    void OnLeftButtonDown(const IMouseEvent& event) override { Pass(event); }
    void OnLeftButtonUp(const IMouseEvent& event) override { Pass(event); }
    // Clicks and double clicks end here, while the button down and up events go through Pass.
    void OnLeftClick(const IMouseEvent&) override {}
    void OnLeftDoubleClick(const IMouseEvent&) override {}
    void OnRightButtonDown(const IMouseEvent& event) override { Pass(event); }
    void OnRightButtonUp(const IMouseEvent& event) override { Pass(event); }
    void OnRightClick(const IMouseEvent&) override {}
    void OnRightDoubleClick(const IMouseEvent&) override {}
    void OnMouseDrag(const IMouseEvent& event) override { Pass(event); }
    void OnMouseWheel(const IMouseWheelEvent& event) override { Pass(event); }
    // Enter, move and leave are dropped as well, so a target that wants hover behaviour overrides
    // these three.
    void OnMouseEnter(const IEvent&) override {}
    void OnMouseMove(const IMouseEvent&) override {}
    void OnMouseLeave(const IEvent&) override {}

private:
    // Takes the common base, which lets mouse and wheel events share one path.
    void Pass(const IEvent& event);
    IWindowProc& m_proc;
};

class CNativeKeyboardTarget : public IKeyboardTarget
{
public:
    explicit CNativeKeyboardTarget(IWindowProc& proc) : m_proc(proc) {}
    // Declines when asked, for whichever key it is. A key event that is delivered all the same
    // still goes through Pass.
    bool AcceptsKeyEvent(const IKeyEvent&) override { return false; }
    void OnKeyDown(const IKeyEvent& event) override { Pass(event); }
    void OnKeyUp(const IKeyEvent& event) override { Pass(event); }
    void OnFocusGained(const IEvent& event) override { Pass(event); }
    void OnFocusLost(const IEvent& event) override { Pass(event); }

private:
    void Pass(const IEvent& event);
    IWindowProc& m_proc;
};

class CNativeWidgetEventsHandler : public IWidgetEventsTarget
{
public:
    explicit CNativeWidgetEventsHandler(IWindowProc& proc) : m_proc(proc) {}
    // Lets the creation go ahead. The notifications below are ignored and not passed to the proc,
    // unlike the key and focus events above.
    bool OnCreate(const IWindowCreateEvent&) override { return true; }
    void OnDestroy(const IEvent&) override {}
    void OnSize(const ISizeEvent&) override {}
    void OnMove(const IPositionEvent&) override {}
    void OnEnable(const IEnableEvent&) override {}
    void OnMovedToWindow(const IEvent&) override {}

private:
    IWindowProc& m_proc;
};

} // namespace Velto::GUI
