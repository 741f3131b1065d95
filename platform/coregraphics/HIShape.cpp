/*
 * Keeps areas of whole pixels as cairo regions and offers set operations, shifting, hit tests and
 * a walk over the rectangles through a C interface. Rectangles with fractional edges enter through
 * PixelsOf, which widens them to whole pixels, so the regions hold only integers. Intersection,
 * union and difference share Combine, which puts a new region into the result; offsetting and
 * adding a rectangle change the region in place.
 */
#include "platform/coregraphics/HIShape.h"

#include <cairo.h>

#include <cmath>

#include "platform/corefoundation/CFRuntime.h"

struct HIShapeObject : CFStandIn::CFRuntimeObject
{
    // Takes over the region, which the destructor destroys; code that replaces the pointer must
    // destroy the old region itself, as Combine does.
    explicit HIShapeObject(cairo_region_t* r) : region(r) {}
    ~HIShapeObject() override { cairo_region_destroy(region); }
    cairo_region_t* region;
};

namespace
{

constexpr OSStatus kParamErr = -50;

cairo_rectangle_int_t PixelsOf(const CGRect& rect)
{
    // Clamped to the 32-bit range so that a huge rectangle cannot overflow the conversion.
    auto clamp = [](double v) { return std::fmax(-1073741824.0, std::fmin(1073741824.0, v)); };
    // Edges are rounded outward before the size is taken: x 1.25 with width 2.5 ends at 3.75,
    // giving left 1, right 4 and width 3.
    double left = clamp(std::floor(rect.origin.x));
    double top = clamp(std::floor(rect.origin.y));
    double right = clamp(std::ceil(rect.origin.x + rect.size.width));
    double bottom = clamp(std::ceil(rect.origin.y + rect.size.height));
    // Edges that enclose no pixel give a zero size, which HIShapeUnionWithRect skips.
    if (!(right > left) || !(bottom > top))
        return cairo_rectangle_int_t{0, 0, 0, 0};
    return cairo_rectangle_int_t{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                 static_cast<int>(bottom - top)};
}

using RegionOp = cairo_status_t (*)(cairo_region_t*, const cairo_region_t*);

OSStatus Combine(HIShapeRef first, HIShapeRef second, HIMutableShapeRef result, RegionOp op)
{
    if (first == nullptr || second == nullptr || result == nullptr)
        return kParamErr;
    // The operation changes a copy of first, and the old result is destroyed only after second has
    // been read, so result may be the same object as either input.
    cairo_region_t* combined = cairo_region_copy(first->region);
    op(combined, second->region);
    cairo_region_destroy(result->region);
    result->region = combined;
    return 0;
}

} // namespace

extern "C"
{

    HIMutableShapeRef HIShapeCreateMutable(void) { return new HIShapeObject(cairo_region_create()); }

    HIMutableShapeRef HIShapeCreateMutableWithRect(const CGRect* rect)
    {
        if (rect == nullptr)
            return HIShapeCreateMutable();
        const cairo_rectangle_int_t pixels = PixelsOf(*rect);
        return new HIShapeObject(cairo_region_create_rectangle(&pixels));
    }

    HIMutableShapeRef HIShapeCreateMutableCopy(HIShapeRef shape)
    {
        return shape != nullptr ? new HIShapeObject(cairo_region_copy(shape->region)) : nullptr;
    }

    CGRect* HIShapeGetBounds(HIShapeRef shape, CGRect* bounds)
    {
        if (bounds == nullptr)
            return nullptr;
        cairo_rectangle_int_t extents{0, 0, 0, 0};
        // A null shape counts as empty here and keeps the zero extents.
        if (shape != nullptr && !cairo_region_is_empty(shape->region))
            cairo_region_get_extents(shape->region, &extents);
        *bounds = CGRectMake(extents.x, extents.y, extents.width, extents.height);
        return bounds;
    }

    Boolean HIShapeIsEmpty(HIShapeRef shape) { return shape == nullptr || cairo_region_is_empty(shape->region); }

    OSStatus HIShapeIntersect(HIShapeRef first, HIShapeRef second, HIMutableShapeRef result)
    {
        return Combine(first, second, result, cairo_region_intersect);
    }

    OSStatus HIShapeUnion(HIShapeRef first, HIShapeRef second, HIMutableShapeRef result)
    {
        return Combine(first, second, result, cairo_region_union);
    }

    OSStatus HIShapeDifference(HIShapeRef first, HIShapeRef second, HIMutableShapeRef result)
    {
        return Combine(first, second, result, cairo_region_subtract);
    }

    OSStatus HIShapeOffset(HIMutableShapeRef shape, CGFloat dx, CGFloat dy)
    {
        if (shape == nullptr)
            return kParamErr;
        // Shifts are rounded to the nearest pixel, halves away from zero (2.5 moves by 3, -2.5 by
        // -3), so the shape keeps its size.
        cairo_region_translate(shape->region, static_cast<int>(std::lround(dx)), static_cast<int>(std::lround(dy)));
        return 0;
    }

    OSStatus HIShapeUnionWithRect(HIMutableShapeRef shape, const CGRect* rect)
    {
        if (shape == nullptr || rect == nullptr)
            return kParamErr;
        const cairo_rectangle_int_t pixels = PixelsOf(*rect);
        if (pixels.width > 0 && pixels.height > 0)
            cairo_region_union_rectangle(shape->region, &pixels);
        return 0;
    }

    OSStatus HIShapeEnumerate(HIShapeRef shape, OptionBits, HIShapeEnumerateProcPtr proc, void* refcon)
    {
        if (shape == nullptr || proc == nullptr)
            return kParamErr;
        proc(kHIShapeEnumerateInit, shape, nullptr, refcon);
        OSStatus result = 0;
        // The count is taken once and rectangles are fetched by index from the live region, so
        // proc must not change the shape. Each rect pointer holds only during its call.
        const int count = cairo_region_num_rectangles(shape->region);
        for (int i = 0; i < count && result == 0; ++i)
        {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(shape->region, i, &r);
            const CGRect rect = CGRectMake(r.x, r.y, r.width, r.height);
            result = proc(kHIShapeEnumerateRect, shape, &rect, refcon);
        }
        proc(kHIShapeEnumerateTerminate, shape, nullptr, refcon);
        return result;
    }

    Boolean HIShapeContainsPoint(HIShapeRef shape, const CGPoint* point)
    {
        // Flooring gives the pixel that holds the point, also below zero (-0.5 is in pixel -1,
        // where a plain cast gives 0). A right edge at 4 is outside, 3.9 inside.
        return shape != nullptr && point != nullptr &&
               cairo_region_contains_point(shape->region, static_cast<int>(std::floor(point->x)),
                                           static_cast<int>(std::floor(point->y)));
    }

} // extern "C"
