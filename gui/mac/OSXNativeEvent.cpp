/*
 * Sends Cocoa messages on to a superclass and reads mouse, wheel and key data out of them. Each
 * kind of native event repeats its message with the argument it recorded, if it has one, after a
 * shared check that the call is possible. The portable input events refer to such a native event
 * and read its NSEvent when queried, so they must not outlive it. The two targets at the end go
 * the other way: they take the native event out of a portable one and pass it to a native
 * procedure.
 */
#include "gui/mac/OSXNativeEvent.h"

#include <cmath>

#include "gui/mac/OSXGUIUtils.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSView.h"

namespace Velto::GUI::Private
{

// A superclass without the method would answer the message with an unrecognised-selector
// exception, so the super-calls go through this test first. An inherited method counts as
// responding.
bool COSXNativeEvent::CanCallSuper(objc_class* superclass) const
{
    return m_selector != nullptr && superclass != nullptr && m_receiver != nullptr &&
           class_respondsToSelector(superclass, m_selector);
}

void COSXNativeEvent::CallSuperPlain(objc_class* superclass)
{
    if (CanCallSuper(superclass))
    {
        objc_msgSendSuperTyped<void>(m_receiver, superclass, m_selector);
    }
}

void COSXNativeEvent::CallSuper(objc_class* superclass)
{
    CallSuperPlain(superclass);
}

void COSXNativeBoolReturnEvent::CallSuper(objc_class* superclass)
{
    if (CanCallSuper(superclass))
    {
        // Overwrites what a handler set before. When the super-call cannot be made the earlier
        // result stands: NO, unless SetResult changed it.
        m_result = objc_msgSendSuperTyped<BOOL>(m_receiver, superclass, m_selector);
    }
}

void COSXNativeBoolEvent::CallSuper(objc_class* superclass)
{
    if (CanCallSuper(superclass))
    {
        objc_msgSendSuperTyped<void, BOOL>(m_receiver, superclass, m_selector, m_value);
    }
}

COSXNativeNSEvent::COSXNativeNSEvent(id receiver, SEL selector, id argument)
    : COSXNativeEvent(receiver, selector), m_event(OSXGUIUtils::AsEvent(argument))
{
    if (m_event == nullptr)
    {
        return;
    }
    switch (m_event->type())
    {
    case NSLeftMouseDown:
    case NSLeftMouseUp:
    case NSRightMouseDown:
    case NSRightMouseUp:
    case NSOtherMouseDown:
    case NSOtherMouseUp:
    case NSKeyDown:
    case NSKeyUp:
        // The scope is a member, so it closes when this event is destroyed, not when the
        // constructor returns.
        m_userInput.emplace();
        break;
    default:
        break;
    }
}

void COSXNativeNSEvent::CallSuper(objc_class* superclass)
{
    if (m_event != nullptr && CanCallSuper(superclass))
    {
        objc_msgSendSuperTyped<void, NSEvent*>(m_receiver, superclass, m_selector, m_event);
    }
}

void COSXNativeDrawEvent::CallSuper(objc_class* superclass)
{
    if (CanCallSuper(superclass))
    {
        objc_msgSendSuperTyped<void, NSRect>(m_receiver, superclass, m_selector, m_rect);
    }
}

void COSXNativeHitTestEvent::CallSuper(objc_class* superclass)
{
    if (CanCallSuper(superclass))
    {
        m_result = objc_msgSendSuperTyped<id, NSPoint>(m_receiver, superclass, m_selector, m_point);
    }
}

void COSXNativeNotificationEvent::CallSuper(objc_class* superclass)
{
    if (CanCallSuper(superclass))
    {
        objc_msgSendSuperTyped<void, id>(m_receiver, superclass, m_selector, m_notification);
    }
}

void COSXNativeShouldCloseEvent::CallSuper(objc_class* superclass)
{
    if (CanCallSuper(superclass))
    {
        objc_msgSendSuperTyped<BOOL, id>(m_receiver, superclass, m_selector, m_sender);
    }
}

Core::C2DPoint COSXMouseEvent::GetPosition() const
{
    return OSXGUIUtils::EventLocationInView(m_event.GetReceiver(), m_event.GetNSEvent());
}

bool COSXMouseEvent::IsModifierKeyPressed(int modifier) const
{
    return OSXGUIUtils::IsModifierDown(modifier, m_event.GetNSEvent());
}

bool COSXMouseEvent::IsButtonPressed(int button) const
{
    if (m_event.GetNSEvent() == nullptr)
    {
        return false;
    }
    // Buttons are numbered left, right, other, while the constructor takes its flags as left,
    // other, right.
    switch (button)
    {
    case 0: return m_left;
    case 1: return m_right;
    case 2: return m_other;
    default: return false;
    }
}

bool COSXMouseEvent::IsAnyButtonPressed() const
{
    // Number 3 reaches the default case and answers false, so the three flags decide the result.
    for (int button = 0; button < 4; ++button)
    {
        if (IsButtonPressed(button))
        {
            return true;
        }
    }
    return false;
}

int COSXMouseWheelEvent::GetDelta() const
{
    NSEvent* event = m_event.GetNSEvent();
    // The fraction is dropped toward zero: 1.7 gives 1, -1.7 gives -1 and a slow scroll of 0.4
    // gives 0.
    return event == nullptr ? 0 : static_cast<int>(std::trunc(static_cast<float>(event->deltaY())));
}

bool COSXMouseWheelEvent::IsModifierKeyPressed(int modifier) const
{
    return OSXGUIUtils::IsModifierDown(modifier, m_event.GetNSEvent());
}

int COSXKeyEvent::GetKeyCode() const
{
    return OSXGUIUtils::TranslateKey(m_event.GetNSEvent());
}

int COSXKeyEvent::GetCharacter() const
{
    NSEvent* event = m_event.GetNSEvent();
    // Empty text, or text longer than one element, has no single character to report and gives -1.
    if (event == nullptr || event->characters().size() != 1)
    {
        return -1;
    }
    return static_cast<signed char>(event->characters()[0]);
}

bool COSXKeyEvent::IsModifierKeyPressed(int modifier) const
{
    return OSXGUIUtils::IsModifierDown(modifier, m_event.GetNSEvent());
}

// The modifiers come from the real NSEvent, although GetNativeEvent hands out the empty event,
// through which no super-call is made.
bool COSXModifierKeyEvent::IsModifierKeyPressed(int modifier) const
{
    return OSXGUIUtils::IsModifierDown(modifier, m_event.GetNSEvent());
}

} // namespace Velto::GUI::Private

namespace Velto::GUI
{

void CNativeMouseTarget::Pass(const IEvent& event)
{
    if (INativeEvent* native = event.GetNativeEvent())
    {
        // Events built on the empty native event get here too, since their pointer is not null.
        m_proc.CallNativeProc(*native);
    }
}

void CNativeKeyboardTarget::Pass(const IEvent& event)
{
    if (INativeEvent* native = event.GetNativeEvent())
    {
        m_proc.CallNativeProc(*native);
    }
}

} // namespace Velto::GUI
