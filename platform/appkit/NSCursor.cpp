/*
 * Hands out cursors that live as long as the process and colours that are new on every call. The
 * cursor getters go through one name-keyed table, so equal names give the same object and pointers
 * can be compared. Setting a cursor only records it in a file-wide pointer, which the
 * current-cursor getter reads back. Colours keep no shared state and belong to the autorelease
 * pool.
 */
#include "platform/appkit/NSCursor.h"

#include <map>
#include <mutex>

namespace
{
objc_class g_cursorClass{"NSCursor", NSObject::classObject()};
objc_class g_colorClass{"NSColor", NSObject::classObject()};
NSCursor* g_currentCursor = nullptr;
} // namespace

Class NSCursor::classObject()
{
    return &g_cursorClass;
}

Class NSCursor::objectClass() const
{
    return classObject();
}

NSCursor* NSCursor::Shared(const char* name)
{
    static std::mutex lock;
    // Allocated once and never deleted, so cursors stay valid even while static objects are
    // destroyed at exit.
    static auto* cursors = new std::map<std::string, NSCursor*>();
    std::lock_guard<std::mutex> guard(lock);
    // Indexing adds a null entry for a new name; the reference lets the assignment below fill that
    // slot without a second lookup.
    NSCursor*& cursor = (*cursors)[name];
    if (cursor == nullptr)
    {
        cursor = new NSCursor(name);
    }
    return cursor;
}

NSCursor* NSCursor::arrowCursor() { return Shared("arrow"); }
NSCursor* NSCursor::pointingHandCursor() { return Shared("pointingHand"); }
NSCursor* NSCursor::crosshairCursor() { return Shared("crosshair"); }
NSCursor* NSCursor::resizeUpCursor() { return Shared("resizeUp"); }
NSCursor* NSCursor::resizeLeftRightCursor() { return Shared("resizeLeftRight"); }
NSCursor* NSCursor::resizeUpDownCursor() { return Shared("resizeUpDown"); }
NSCursor* NSCursor::operationNotAllowedCursor() { return Shared("operationNotAllowed"); }
NSCursor* NSCursor::IBeamCursor() { return Shared("IBeam"); }
NSCursor* NSCursor::openHandCursor() { return Shared("openHand"); }

NSCursor* NSCursor::currentCursor()
{
    // Until some cursor has been set, the arrow counts as current.
    return g_currentCursor != nullptr ? g_currentCursor : arrowCursor();
}

void NSCursor::set()
{
    g_currentCursor = this;
}

Class NSColor::classObject()
{
    return &g_colorClass;
}

Class NSColor::objectClass() const
{
    return classObject();
}

NSColor* NSColor::colorWithCalibratedRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
{
    auto* color = new NSColor(red, green, blue, alpha);
    // The caller must retain the colour to keep it beyond the current pool.
    color->autorelease();
    return color;
}

NSColor* NSColor::textColor() { return colorWithCalibratedRed(0, 0, 0, 1); }
NSColor* NSColor::textBackgroundColor() { return colorWithCalibratedRed(1, 1, 1, 1); }
// Dividing by 255.0 keeps the fraction, about 0.925; integer division would give 0, black.
NSColor* NSColor::windowBackgroundColor() { return colorWithCalibratedRed(236 / 255.0, 236 / 255.0, 236 / 255.0, 1); }
NSColor* NSColor::controlBackgroundColor() { return colorWithCalibratedRed(1, 1, 1, 1); }
