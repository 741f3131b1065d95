#pragma once

// Stand-in for the shapes of HIToolbox: areas made of rectangles, over cairo regions. Coordinates
// are whole pixels; a rectangle with fractional edges covers every pixel it touches.

#include <cstdint>

#include "platform/coregraphics/CoreGraphics.h"

extern "C"
{

    typedef std::int32_t OSStatus;
    typedef const struct HIShapeObject* HIShapeRef;
    typedef struct HIShapeObject* HIMutableShapeRef;

    HIMutableShapeRef HIShapeCreateMutable(void);
    HIMutableShapeRef HIShapeCreateMutableWithRect(const CGRect* rect);
    HIMutableShapeRef HIShapeCreateMutableCopy(HIShapeRef shape);
    // The bounding box (an empty shape answers a zero rectangle); also written to *bounds.
    CGRect* HIShapeGetBounds(HIShapeRef shape, CGRect* bounds);
    Boolean HIShapeIsEmpty(HIShapeRef shape);
    // result may be one of the inputs. 0 on success, -50 for a null argument.
    OSStatus HIShapeIntersect(HIShapeRef first, HIShapeRef second, HIMutableShapeRef result);
    OSStatus HIShapeUnion(HIShapeRef first, HIShapeRef second, HIMutableShapeRef result);
    OSStatus HIShapeDifference(HIShapeRef first, HIShapeRef second, HIMutableShapeRef result);
    OSStatus HIShapeOffset(HIMutableShapeRef shape, CGFloat dx, CGFloat dy);
    Boolean HIShapeContainsPoint(HIShapeRef shape, const CGPoint* point);
    // Adds a rectangle to the shape in place.
    OSStatus HIShapeUnionWithRect(HIMutableShapeRef shape, const CGRect* rect);

    // The shape's rectangles, which do not overlap, top to bottom and left to right: the procedure
    // hears kHIShapeEnumerateInit, then kHIShapeEnumerateRect once per rectangle, then
    // kHIShapeEnumerateTerminate; a rectangle message answering other than 0 ends the walk (the
    // terminate message still comes) and that answer is returned.
    typedef std::uint32_t OptionBits;
    enum
    {
        kHIShapeEnumerateInit = 1,
        kHIShapeEnumerateRect = 2,
        kHIShapeEnumerateTerminate = 3
    };
    enum
    {
        kHIShapeParseFromTop = 0,
        kHIShapeParseFromLeft = 0
    };
    typedef OSStatus (*HIShapeEnumerateProcPtr)(int message, HIShapeRef shape, const CGRect* rect, void* refcon);
    OSStatus HIShapeEnumerate(HIShapeRef shape, OptionBits options, HIShapeEnumerateProcPtr proc, void* refcon);

} // extern "C"
