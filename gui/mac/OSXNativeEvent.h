#pragma once

// Cocoa messages wrapped as events. A native event records which message arrived (receiver,
// selector, arguments) so that the portable code can ask for the default behaviour: the
// superclass's implementation of the same message (CallSuper). Portable events build on them.
// All are made on the stack by a message handler, for one call, and own nothing.

#include "gui/EventInterfaces.h"
#include "gui/UserInput.h"
#include "platform/appkit/AppKitTypes.h"

#include <optional>

namespace Velto::GUI::Private
{

class COSXNativeEvent : public virtual IEvent, public INativeEvent
{
public:
    COSXNativeEvent(id receiver, SEL selector) : m_receiver(receiver), m_selector(selector) {}

    INativeEvent* GetNativeEvent() const override { return const_cast<COSXNativeEvent*>(this); }
    // Nothing when the selector or superclass is missing or the superclass does not respond.
    void CallSuper(objc_class* superclass) override;
    NSObject* GetReceiver() const override { return m_receiver; }
    const objc_selector* GetSelector() const override { return m_selector; }
    NSEvent* GetNSEvent() const override { return nullptr; }
    const void* GetArgument() const override { return nullptr; }

protected:
    // Whether the super-call can be made; the kinds then send with their arguments.
    bool CanCallSuper(objc_class* superclass) const;
    void CallSuperPlain(objc_class* superclass);

    id m_receiver;
    SEL m_selector;
};

class COSXNativeBoolReturnEvent : public COSXNativeEvent
{
public:
    using COSXNativeEvent::COSXNativeEvent;
    void CallSuper(objc_class* superclass) override;
    BOOL GetResult() const { return m_result; }
    void SetResult(BOOL result) { m_result = result; }

private:
    BOOL m_result = NO;
};

// A yes-or-no message to a run-time class, put to the framework object of its receiver through one
// of the object's handlers; without an object the answer is `absent`.
template <class Object>
BOOL AskObject(Object* object, id receiver, SEL selector, void (Object::*handler)(COSXNativeBoolReturnEvent&),
               BOOL absent)
{
    if (object == nullptr)
    {
        return absent;
    }
    COSXNativeBoolReturnEvent event(receiver, selector);
    (object->*handler)(event);
    return event.GetResult();
}

class COSXNativeBoolEvent : public COSXNativeEvent
{
public:
    COSXNativeBoolEvent(id receiver, SEL selector, BOOL value) : COSXNativeEvent(receiver, selector), m_value(value) {}
    void CallSuper(objc_class* superclass) override;
    BOOL GetValue() const { return m_value; }

private:
    BOOL m_value;
};

// An input message (a mouse or key event). It lives exactly as long as a view or window handles the
// event, so a click or a key (not a move, a drag or the wheel) holds the user's input span open
// while the widgets handle it, with all they run before it returns.
class COSXNativeNSEvent : public COSXNativeEvent
{
public:
    COSXNativeNSEvent(id receiver, SEL selector, id argument);
    void CallSuper(objc_class* superclass) override;
    NSEvent* GetNSEvent() const override { return m_event; }

private:
    NSEvent* m_event;
    std::optional<CUserInputScope> m_userInput;
};

class COSXNativeDrawEvent : public COSXNativeEvent
{
public:
    COSXNativeDrawEvent(id receiver, SEL selector, NSRect rect) : COSXNativeEvent(receiver, selector), m_rect(rect) {}
    void CallSuper(objc_class* superclass) override;
    const void* GetArgument() const override { return &m_rect; }
    NSRect GetRect() const { return m_rect; }

private:
    NSRect m_rect;
};

class COSXNativeHitTestEvent : public COSXNativeEvent
{
public:
    COSXNativeHitTestEvent(id receiver, SEL selector, NSPoint point)
        : COSXNativeEvent(receiver, selector), m_point(point)
    {
    }
    void CallSuper(objc_class* superclass) override;
    const void* GetArgument() const override { return &m_point; }
    NSPoint GetPoint() const { return m_point; }
    id GetResult() const { return m_result; }
    void SetResult(id result) { m_result = result; }

private:
    NSPoint m_point;
    id m_result = nullptr;
};

class COSXNativeNotificationEvent : public COSXNativeEvent
{
public:
    COSXNativeNotificationEvent(id receiver, SEL selector, id notification)
        : COSXNativeEvent(receiver, selector), m_notification(notification)
    {
    }
    void CallSuper(objc_class* superclass) override;

private:
    id m_notification;
};

class COSXNativeShouldCloseEvent : public COSXNativeEvent
{
public:
    COSXNativeShouldCloseEvent(id receiver, SEL selector, id sender)
        : COSXNativeEvent(receiver, selector), m_sender(sender)
    {
    }
    void CallSuper(objc_class* superclass) override;
    BOOL GetResult() const { return m_result; }
    void SetResult(BOOL result) { m_result = result; }

private:
    id m_sender;
    BOOL m_result = YES;
};

// The empty native event: no message behind it, CallSuper does nothing.
class CDummyEvent : public virtual IEvent, public INativeEvent
{
public:
    INativeEvent* GetNativeEvent() const override { return const_cast<CDummyEvent*>(this); }
    void CallSuper(objc_class*) override {}
    NSObject* GetReceiver() const override { return nullptr; }
    const objc_selector* GetSelector() const override { return nullptr; }
    NSEvent* GetNSEvent() const override { return nullptr; }
    const void* GetArgument() const override { return nullptr; }
};

class COSXMouseEvent : public IMouseEvent
{
public:
    COSXMouseEvent(COSXNativeNSEvent& event, bool left, bool other, bool right)
        : m_event(event), m_left(left), m_other(other), m_right(right)
    {
    }
    INativeEvent* GetNativeEvent() const override { return &m_event; }
    // The location in the receiver view, top-down; (0, 0) without an NSEvent.
    Core::C2DPoint GetPosition() const override;
    bool IsModifierKeyPressed(int modifier) const override;
    bool IsButtonPressed(int button) const override;
    bool IsAnyButtonPressed() const override;

private:
    COSXNativeNSEvent& m_event;
    bool m_left;
    bool m_other;
    bool m_right;
};

class COSXMouseWheelEvent : public IMouseWheelEvent
{
public:
    explicit COSXMouseWheelEvent(COSXNativeNSEvent& event) : m_event(event) {}
    INativeEvent* GetNativeEvent() const override { return &m_event; }
    int GetDelta() const override;
    bool IsModifierKeyPressed(int modifier) const override;

private:
    COSXNativeNSEvent& m_event;
};

class COSXKeyEvent : public IKeyEvent
{
public:
    explicit COSXKeyEvent(COSXNativeNSEvent& event) : m_event(event) {}
    INativeEvent* GetNativeEvent() const override { return &m_event; }
    int GetKeyCode() const override;
    int GetCharacter() const override;
    bool IsModifierKeyPressed(int modifier) const override;
    int GetRepeatCount() const override { return 1; }

private:
    COSXNativeNSEvent& m_event;
};

class COSXModifierKeyEvent : public IKeyEvent
{
public:
    COSXModifierKeyEvent(COSXNativeNSEvent& event, int keyCode) : m_event(event), m_keyCode(keyCode) {}
    INativeEvent* GetNativeEvent() const override { return m_dummy.GetNativeEvent(); }
    int GetKeyCode() const override { return m_keyCode; }
    int GetCharacter() const override { return -1; }
    bool IsModifierKeyPressed(int modifier) const override;
    int GetRepeatCount() const override { return 1; }

private:
    COSXNativeNSEvent& m_event;
    int m_keyCode;
    CDummyEvent m_dummy;
};

class COSXPositionEvent : public IPositionEvent
{
public:
    explicit COSXPositionEvent(const Core::C2DPoint& point) : m_point(point) {}
    INativeEvent* GetNativeEvent() const override { return m_dummy.GetNativeEvent(); }
    Core::C2DPoint GetPosition() const override { return m_point; }

private:
    Core::C2DPoint m_point;
    CDummyEvent m_dummy;
};

class COSXSizeEvent : public ISizeEvent
{
public:
    explicit COSXSizeEvent(const Core::C2DSize& size) : m_size(size) {}
    INativeEvent* GetNativeEvent() const override { return m_dummy.GetNativeEvent(); }
    Core::C2DSize GetSize() const override { return m_size; }

private:
    Core::C2DSize m_size;
    CDummyEvent m_dummy;
};

class COSXOpenEvent : public IWindowCreateEvent
{
public:
    explicit COSXOpenEvent(const Core::C2DRectangle& rect) : m_rect(rect) {}
    INativeEvent* GetNativeEvent() const override { return m_dummy.GetNativeEvent(); }
    Core::C2DRectangle GetRect() const override { return m_rect; }

private:
    Core::C2DRectangle m_rect;
    CDummyEvent m_dummy;
};

class COSXEnableEvent : public IEnableEvent
{
public:
    explicit COSXEnableEvent(COSXNativeBoolEvent& event) : m_event(event) {}
    INativeEvent* GetNativeEvent() const override { return &m_event; }
    bool IsEnabled() const override { return m_event.GetValue(); }

private:
    COSXNativeBoolEvent& m_event;
};

// A plain event over a native event (enter, leave, focus and destruction messages).
class COSXPlainEvent : public IEvent
{
public:
    explicit COSXPlainEvent(INativeEvent& event) : m_event(event) {}
    INativeEvent* GetNativeEvent() const override { return &m_event; }

private:
    INativeEvent& m_event;
};

} // namespace Velto::GUI::Private
