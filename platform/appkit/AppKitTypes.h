/*
 * Gives the CoreGraphics point, size and rectangle their Cocoa names, with inline helpers that
 * build, measure and combine rectangles by value and treat a side of zero or less as empty.
 */
#pragma once

// Geometry of the AppKit stand-in: Cocoa's bottom-up float coordinates.

#include <algorithm>

#include "platform/coregraphics/CoreGraphics.h"
#include "platform/objc/Runtime.h"

typedef CGPoint NSPoint;
typedef CGSize NSSize;
typedef CGRect NSRect;

inline NSPoint NSMakePoint(CGFloat x, CGFloat y) { return NSPoint{x, y}; }
inline NSSize NSMakeSize(CGFloat w, CGFloat h) { return NSSize{w, h}; }
inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return NSRect{{x, y}, {w, h}}; }
inline CGFloat NSMaxX(const NSRect& r) { return r.origin.x + r.size.width; }
inline CGFloat NSMaxY(const NSRect& r) { return r.origin.y + r.size.height; }
inline CGFloat NSMinY(const NSRect& r) { return r.origin.y; }
inline CGFloat NSMidY(const NSRect& r) { return r.origin.y + r.size.height / 2; }
inline CGFloat NSMidX(const NSRect& r) { return r.origin.x + r.size.width / 2; }
inline bool NSIsEmptyRect(const NSRect& r) { return r.size.width <= 0 || r.size.height <= 0; }
// Half-open: with origin 0 and width 10, x = 0 is inside and x = 10 is not, so of two rectangles
// sharing an edge just one holds a point on it.
inline bool NSPointInRect(const NSPoint& p, const NSRect& r)
{
    return p.x >= r.origin.x && p.x < NSMaxX(r) && p.y >= r.origin.y && p.y < NSMaxY(r);
}
inline NSRect NSIntersectionRect(const NSRect& a, const NSRect& b)
{
    const CGFloat x = std::max(a.origin.x, b.origin.x);
    const CGFloat y = std::max(a.origin.y, b.origin.y);
    const CGFloat r = std::min(NSMaxX(a), NSMaxX(b));
    const CGFloat t = std::min(NSMaxY(a), NSMaxY(b));
    // Rectangles that merely touch share no area: spans 0 to 10 and 10 to 20 give r = x = 10,
    // hence the zero rectangle.
    if (r <= x || t <= y)
    {
        return NSMakeRect(0, 0, 0, 0);
    }
    return NSMakeRect(x, y, r - x, t - y);
}
inline NSRect NSUnionRect(const NSRect& a, const NSRect& b)
{
    // An empty rectangle adds nothing; without this test one at (100, 100) would stretch the union
    // out to that point.
    if (NSIsEmptyRect(a))
    {
        return b;
    }
    if (NSIsEmptyRect(b))
    {
        return a;
    }
    const CGFloat x = std::min(a.origin.x, b.origin.x);
    const CGFloat y = std::min(a.origin.y, b.origin.y);
    return NSMakeRect(x, y, std::max(NSMaxX(a), NSMaxX(b)) - x, std::max(NSMaxY(a), NSMaxY(b)) - y);
}
inline bool NSEqualRects(const NSRect& a, const NSRect& b)
{
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

enum : NSInteger
{
    NSWindowBelow = -1,
    NSWindowOut = 0,
    NSWindowAbove = 1
};
