#pragma once

// An input event of the AppKit stand-in. Headless tests make them with the factories and hand them
// to a window (NSWindow::sendEvent); with a display the X11 bridge makes them from X11 events.

#include <string>

#include "platform/appkit/AppKitTypes.h"

class NSWindow;

enum NSEventType : NSUInteger
{
    NSLeftMouseDown = 1,
    NSLeftMouseUp = 2,
    NSRightMouseDown = 3,
    NSRightMouseUp = 4,
    NSMouseMoved = 5,
    NSLeftMouseDragged = 6,
    NSRightMouseDragged = 7,
    NSMouseEntered = 8,
    NSMouseExited = 9,
    NSKeyDown = 10,
    NSKeyUp = 11,
    NSFlagsChanged = 12,
    NSCursorUpdate = 17,
    NSScrollWheel = 22,
    NSOtherMouseDown = 25,
    NSOtherMouseUp = 26,
    NSOtherMouseDragged = 27
};

enum : NSUInteger
{
    NSShiftKeyMask = 1u << 17,
    NSControlKeyMask = 1u << 18,
    NSAlternateKeyMask = 1u << 19,
    NSCommandKeyMask = 1u << 20,
    NSFunctionKeyMask = 1u << 23
};

class NSEvent : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    // Autoreleased. `location` is in the window's base coordinates (bottom-up).
    static NSEvent* mouseEvent(NSEventType type, NSPoint location, NSUInteger modifierFlags, NSWindow* window,
                               NSInteger clickCount);
    static NSEvent* keyEvent(NSEventType type, NSUInteger modifierFlags, NSWindow* window, const char* characters,
                             unsigned short keyCode);
    // Positive deltas turn the wheel up and tilt it to the left (the document moves down, right).
    static NSEvent* scrollEvent(NSPoint location, NSUInteger modifierFlags, NSWindow* window, CGFloat deltaY,
                                CGFloat deltaX = 0);
    // The same event under another type (tracking messages carry the move that caused them).
    static NSEvent* retyped(const NSEvent& event, NSEventType type);

    NSEventType type() const { return m_type; }
    NSPoint locationInWindow() const { return m_location; }
    NSUInteger modifierFlags() const { return m_modifierFlags; }
    NSInteger clickCount() const { return m_clickCount; }
    unsigned short keyCode() const { return m_keyCode; }
    // UTF-8; the stand-in does not tell the two apart.
    const std::string& characters() const { return m_characters; }
    const std::string& charactersIgnoringModifiers() const { return m_characters; }
    CGFloat deltaX() const { return m_deltaX; }
    CGFloat deltaY() const { return m_deltaY; }
    NSWindow* window() const { return m_window; }

    // The pointer in screen coordinates (bottom-up), as last reported by an event, or where the
    // display's pointer went since.
    static NSPoint mouseLocation();
    static void setMouseLocation(NSPoint location);

private:
    NSEvent() = default;

    NSEventType m_type = NSMouseMoved;
    NSPoint m_location{0, 0};
    NSUInteger m_modifierFlags = 0;
    NSInteger m_clickCount = 0;
    unsigned short m_keyCode = 0;
    std::string m_characters;
    CGFloat m_deltaX = 0;
    CGFloat m_deltaY = 0;
    NSWindow* m_window = nullptr; // not retained
};
