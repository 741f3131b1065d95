/*
 * Implements a drawing region on a mutable HIShape, converting between integer rectangles and the
 * shape's floating-point ones. Cutting works through a temporary region built from the rectangle,
 * whose destructor releases its shape. Each operation checks for a missing shape before calling
 * the platform.
 */
#include "graphics/Simple2DRegion.h"

#include "platform/coregraphics/HIShape.h"

namespace Velto::Graphics
{

namespace
{

// The new shape belongs to the caller, which is why the rectangle constructor marks it as owned.
HIMutableShapeRef ShapeOf(const C2DRectangle& r)
{
    const CGRect rect = CGRectMake(r.GetX(), r.GetY(), r.GetWidth(), r.GetHeight());
    return HIShapeCreateMutableWithRect(&rect);
}

C2DRectangle BoundsOf(HIShapeRef shape)
{
    if (shape == nullptr)
        return C2DRectangle();
    CGRect bounds;
    HIShapeGetBounds(shape, &bounds);
    // Sizes are rounded to the nearest integer, 9.6 to 10, while the origin is truncated toward
    // zero.
    return C2DRectangle(static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                        static_cast<int>(bounds.size.width + 0.5), static_cast<int>(bounds.size.height + 0.5));
}

} // namespace

CSimple2DRegion::CSimple2DRegion(HIMutableShapeRef shape, bool owned) : m_shape(shape), m_owned(owned) {}

CSimple2DRegion::CSimple2DRegion(const C2DRectangle& rectangle) : m_shape(ShapeOf(rectangle)), m_owned(true) {}

CSimple2DRegion::~CSimple2DRegion()
{
    if (m_owned && m_shape != nullptr)
        CFRelease(m_shape);
}

C2DRectangle CSimple2DRegion::GetBounds() const { return BoundsOf(m_shape); }

bool CSimple2DRegion::IsEmpty() const { return m_shape == nullptr || HIShapeIsEmpty(m_shape); }

ISimple2DRegion* CSimple2DRegion::Clone() const
{
    // The copy of a region without a shape gets a real, empty one, so unlike its source it can
    // grow through UnionWith.
    if (m_shape == nullptr)
        return new CSimple2DRegion(C2DRectangle());
    return new CSimple2DRegion(HIShapeCreateMutableCopy(m_shape), true);
}

void CSimple2DRegion::IntersectWith(const C2DRectangle& rectangle)
{
    if (m_shape == nullptr)
        return;
    CSimple2DRegion other(rectangle);
    // The region's shape is both operand and destination, so the pointer GetShape returns stays
    // the same.
    HIShapeIntersect(m_shape, other.m_shape, m_shape);
}

void CSimple2DRegion::UnionWith(const C2DRectangle& rectangle)
{
    if (m_shape == nullptr)
        return;
    const CGRect rect = CGRectMake(rectangle.GetX(), rectangle.GetY(), rectangle.GetWidth(), rectangle.GetHeight());
    HIShapeUnionWithRect(m_shape, &rect);
}

void CSimple2DRegion::Offset(const C2DVector& offset)
{
    if (m_shape != nullptr)
        HIShapeOffset(m_shape, offset.GetX(), offset.GetY());
}

C2DRectangle CSimple2DRegion::GetIntersectionBounds(const C2DRectangle& rectangle) const
{
    if (m_shape == nullptr)
        return C2DRectangle();
    CSimple2DRegion other(rectangle);
    // The result is written into the temporary's shape, which is what leaves this region
    // untouched.
    HIShapeIntersect(m_shape, other.m_shape, other.m_shape);
    return other.GetBounds();
}

} // namespace Velto::Graphics
