/*
 * Builds input events and keeps the last known pointer position. The factories fill in a new
 * event's fields and autorelease it, leaving fields that do not apply at their defaults; callers
 * then read it through getters only. The pointer position is separate from any event: it is shared
 * by the whole process, guarded by a mutex, and refreshed from the display bridge when it is read.
 */
#include "platform/appkit/NSEvent.h"

#include <mutex>

#include "platform/appkit/X11Bridge.h"

namespace
{
objc_class g_eventClass{"NSEvent", NSObject::classObject()};
std::mutex g_mouseLock;
NSPoint g_mouse{0, 0};

id MakeEvent()
{
    // Creating an event through the run-time class yields null; only the factories make events.
    return nullptr;
}
} // namespace

Class NSEvent::classObject()
{
    // The static initialiser registers the class exactly once, on first use, even if several
    // threads arrive together.
    static const bool registered = []
    {
        objc_registerBuiltInClass(&g_eventClass, &MakeEvent);
        return true;
    }();
    (void)registered;
    return &g_eventClass;
}

Class NSEvent::objectClass() const
{
    return classObject();
}

NSEvent* NSEvent::mouseEvent(NSEventType type, NSPoint location, NSUInteger modifierFlags, NSWindow* window,
                             NSInteger clickCount)
{
    auto* event = new NSEvent();
    event->m_type = type;
    event->m_location = location;
    event->m_modifierFlags = modifierFlags;
    event->m_window = window;
    event->m_clickCount = clickCount;
    event->autorelease();
    return event;
}

NSEvent* NSEvent::keyEvent(NSEventType type, NSUInteger modifierFlags, NSWindow* window, const char* characters,
                           unsigned short keyCode)
{
    auto* event = new NSEvent();
    event->m_type = type;
    event->m_modifierFlags = modifierFlags;
    event->m_window = window;
    // A std::string cannot be built from null, so null becomes empty text.
    event->m_characters = characters != nullptr ? characters : "";
    event->m_keyCode = keyCode;
    event->autorelease();
    return event;
}

NSEvent* NSEvent::scrollEvent(NSPoint location, NSUInteger modifierFlags, NSWindow* window, CGFloat deltaY,
                              CGFloat deltaX)
{
    // The event comes back already autoreleased; a second autorelease here would release it once
    // too often.
    NSEvent* event = mouseEvent(NSScrollWheel, location, modifierFlags, window, 0);
    event->m_deltaX = deltaX;
    event->m_deltaY = deltaY;
    return event;
}

NSEvent* NSEvent::retyped(const NSEvent& original, NSEventType type)
{
    // A copy is made so that the original, which may still be in use, keeps its type.
    auto* event = new NSEvent();
    event->m_type = type;
    event->m_location = original.m_location;
    event->m_modifierFlags = original.m_modifierFlags;
    event->m_window = original.m_window;
    event->m_clickCount = original.m_clickCount;
    event->m_keyCode = original.m_keyCode;
    event->m_characters = original.m_characters;
    event->m_deltaX = original.m_deltaX;
    event->m_deltaY = original.m_deltaY;
    event->autorelease();
    return event;
}

NSPoint NSEvent::mouseLocation()
{
    // On a display the pointer may have left our windows, which then hear nothing of where it went.
    NSPoint moved;
    // The bridge is asked before the lock is taken, so the mutex is never held during that call.
    // The point is used only when the answer is true; otherwise the stored position stands.
    const bool fromDisplay = AppKitStandIn::CX11Bridge::PointerMoved(moved);
    std::lock_guard<std::mutex> guard(g_mouseLock);
    if (fromDisplay)
    {
        g_mouse = moved;
    }
    return g_mouse;
}

void NSEvent::setMouseLocation(NSPoint location)
{
    std::lock_guard<std::mutex> guard(g_mouseLock);
    g_mouse = location;
}
