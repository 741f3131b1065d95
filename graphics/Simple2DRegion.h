#pragma once

// The area that needs drawing, on the platform's shape type. A region without a shape is empty:
// bounds (0, 0, 0, 0), and the modifying operations do nothing. GUI thread only.

#include "core/Geometry.h"

typedef struct HIShapeObject* HIMutableShapeRef;

namespace Velto::Graphics
{

using Velto::Core::C2DRectangle;
using Velto::Core::C2DVector;

class ISimple2DRegion
{
public:
    virtual C2DRectangle GetBounds() const = 0;
    virtual bool IsEmpty() const = 0;
    // The caller owns the copy.
    virtual ISimple2DRegion* Clone() const = 0;
    virtual void IntersectWith(const C2DRectangle& rectangle) = 0;
    virtual void Offset(const C2DVector& offset) = 0;
    // Bounds of the intersection; the region itself is unchanged.
    virtual C2DRectangle GetIntersectionBounds(const C2DRectangle& rectangle) const = 0;
    virtual ~ISimple2DRegion() = default;
};

class CSimple2DRegion : public virtual ISimple2DRegion
{
public:
    // Adopts a shape; with owned set it is released with the region.
    CSimple2DRegion(HIMutableShapeRef shape, bool owned);
    explicit CSimple2DRegion(const C2DRectangle& rectangle);
    ~CSimple2DRegion() override;
    CSimple2DRegion(const CSimple2DRegion&) = delete;
    CSimple2DRegion& operator=(const CSimple2DRegion&) = delete;

    C2DRectangle GetBounds() const override;
    bool IsEmpty() const override;
    ISimple2DRegion* Clone() const override;
    void IntersectWith(const C2DRectangle& rectangle) override;
    void Offset(const C2DVector& offset) override;
    C2DRectangle GetIntersectionBounds(const C2DRectangle& rectangle) const override;
    virtual void UnionWith(const C2DRectangle& rectangle);

    HIMutableShapeRef GetShape() const { return m_shape; }

private:
    HIMutableShapeRef m_shape;
    bool m_owned;
};

// A region of at most one rectangle, without a shape object: what a single dirty rectangle is as
// it is handed down a tree of light widgets, each cutting it to its own area. It stays exact,
// because a rectangle cut by a rectangle is a rectangle; an empty one has bounds (0, 0, 0, 0).
class CRectangleRegion final : public virtual ISimple2DRegion
{
public:
    explicit CRectangleRegion(const C2DRectangle& rectangle) : m_rectangle(Normal(rectangle)) {}

    C2DRectangle GetBounds() const override { return m_rectangle; }
    bool IsEmpty() const override { return m_rectangle.IsEmpty(); }
    ISimple2DRegion* Clone() const override { return new CRectangleRegion(m_rectangle); }
    void IntersectWith(const C2DRectangle& rectangle) override
    {
        m_rectangle = Normal(m_rectangle.GetIntersection(rectangle));
    }
    void Offset(const C2DVector& offset) override
    {
        if (!m_rectangle.IsEmpty())
            m_rectangle += offset;
    }
    C2DRectangle GetIntersectionBounds(const C2DRectangle& rectangle) const override
    {
        return Normal(m_rectangle.GetIntersection(rectangle));
    }

private:
    static C2DRectangle Normal(const C2DRectangle& rectangle)
    {
        return rectangle.IsEmpty() ? C2DRectangle() : rectangle;
    }

    C2DRectangle m_rectangle;
};

} // namespace Velto::Graphics
