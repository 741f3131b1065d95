/*
 * Declares cursors that are told apart by name and colours that hold four components. Both have
 * private constructors, so instances come only from the static getters, and neither has a setter
 * for its contents. A cursor takes effect through a call to its set method, after which the
 * current-cursor getter returns it.
 */
#pragma once

// Cursors of the AppKit stand-in: shared system cursors by name, and the current one.

#include <string>

#include "platform/appkit/AppKitTypes.h"

class NSCursor : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    static NSCursor* arrowCursor();
    static NSCursor* pointingHandCursor();
    static NSCursor* crosshairCursor();
    static NSCursor* resizeUpCursor();
    static NSCursor* resizeLeftRightCursor();
    static NSCursor* resizeUpDownCursor();
    static NSCursor* operationNotAllowedCursor();
    static NSCursor* IBeamCursor();
    static NSCursor* openHandCursor();
    static NSCursor* currentCursor();

    void set();
    const std::string& standInName() const { return m_name; }

private:
    explicit NSCursor(const char* name) : m_name(name) {}
    // Finds or creates the one cursor of that name; the name must not be null, since it becomes a
    // std::string key.
    static NSCursor* Shared(const char* name);
    std::string m_name;
};

// Colours: calibrated RGB components and the system colours the toolkit asks for.
class NSColor : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    // Autoreleased.
    static NSColor* colorWithCalibratedRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    // Each call makes a new object, so compare components, not pointers.
    static NSColor* textColor();
    static NSColor* textBackgroundColor();
    static NSColor* windowBackgroundColor();
    static NSColor* controlBackgroundColor();

    CGFloat redComponent() const { return m_r; }
    CGFloat greenComponent() const { return m_g; }
    CGFloat blueComponent() const { return m_b; }
    CGFloat alphaComponent() const { return m_a; }

private:
    NSColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) : m_r(r), m_g(g), m_b(b), m_a(a) {}
    CGFloat m_r, m_g, m_b, m_a;
};
