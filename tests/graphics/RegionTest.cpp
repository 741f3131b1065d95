// Regions against cairo's own region operations on random rectangles, and their edge cases.

#include <cairo.h>

#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "graphics/Simple2DRegion.h"
#include "platform/coregraphics/HIShape.h"

using namespace Velto::Graphics;

namespace
{

C2DRectangle ExtentsOf(const cairo_region_t* region)
{
    if (cairo_region_is_empty(region))
        return C2DRectangle();
    cairo_rectangle_int_t r;
    cairo_region_get_extents(region, &r);
    return C2DRectangle(r.x, r.y, r.width, r.height);
}

TEST(Regions, FollowCairoRegionOperations)
{
    std::mt19937 random(107);
    std::uniform_int_distribution<int> position(-50, 150), extent(0, 60), operation(0, 3);
    for (int run = 0; run < 50; ++run)
    {
        const C2DRectangle start(position(random), position(random), extent(random), extent(random));
        CSimple2DRegion region(start);
        const cairo_rectangle_int_t first{start.GetX(), start.GetY(), start.GetWidth(), start.GetHeight()};
        cairo_region_t* reference = cairo_region_create_rectangle(&first);
        for (int step = 0; step < 20; ++step)
        {
            const C2DRectangle r(position(random), position(random), extent(random), extent(random));
            const cairo_rectangle_int_t cr{r.GetX(), r.GetY(), r.GetWidth(), r.GetHeight()};
            switch (operation(random))
            {
            case 0:
                region.UnionWith(r);
                cairo_region_union_rectangle(reference, &cr);
                break;
            case 1:
                region.IntersectWith(r);
                cairo_region_intersect_rectangle(reference, &cr);
                break;
            case 2:
                region.Offset(C2DVector(r.GetX() / 10, r.GetY() / 10));
                cairo_region_translate(reference, r.GetX() / 10, r.GetY() / 10);
                break;
            default:
            {
                cairo_region_t* probe = cairo_region_copy(reference);
                cairo_region_intersect_rectangle(probe, &cr);
                EXPECT_EQ(region.GetIntersectionBounds(r), ExtentsOf(probe));
                cairo_region_destroy(probe);
                break;
            }
            }
            ASSERT_EQ(region.GetBounds(), ExtentsOf(reference)) << "run " << run << " step " << step;
            ASSERT_EQ(region.IsEmpty(), static_cast<bool>(cairo_region_is_empty(reference)));
            // The shape itself, not only its bounds.
            for (int probe = 0; probe < 20; ++probe)
            {
                const int x = position(random), y = position(random);
                const CGPoint point{x + 0.5, y + 0.5};
                ASSERT_EQ(static_cast<bool>(HIShapeContainsPoint(region.GetShape(), &point)),
                          static_cast<bool>(cairo_region_contains_point(reference, x, y)));
            }
        }
        cairo_region_destroy(reference);
    }
}

TEST(Regions, EdgeCases)
{
    CSimple2DRegion region(C2DRectangle(0, 0, 0, 0));
    EXPECT_TRUE(region.IsEmpty());
    region.UnionWith(C2DRectangle(10, 10, 5, 5));
    region.UnionWith(C2DRectangle(20, 10, 5, 5));
    EXPECT_EQ(region.GetBounds(), C2DRectangle(10, 10, 15, 5));
    EXPECT_FALSE(region.IsEmpty());
    CGPoint gap{17, 12};
    EXPECT_FALSE(HIShapeContainsPoint(region.GetShape(), &gap)) << "a union of two rectangles, not their box";

    EXPECT_EQ(region.GetIntersectionBounds(C2DRectangle(100, 100, 5, 5)), C2DRectangle());
    EXPECT_EQ(region.GetBounds(), C2DRectangle(10, 10, 15, 5));

    region.Offset(C2DVector(3, -2));
    EXPECT_EQ(region.GetBounds(), C2DRectangle(13, 8, 15, 5));

    std::unique_ptr<ISimple2DRegion> clone(region.Clone());
    clone->IntersectWith(C2DRectangle(13, 8, 2, 2));
    EXPECT_EQ(clone->GetBounds(), C2DRectangle(13, 8, 2, 2));
    EXPECT_EQ(region.GetBounds(), C2DRectangle(13, 8, 15, 5));

    CSimple2DRegion none(nullptr, false);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetBounds(), C2DRectangle());
    none.UnionWith(C2DRectangle(0, 0, 5, 5));
    EXPECT_TRUE(none.IsEmpty());
    std::unique_ptr<ISimple2DRegion> fromNone(none.Clone());
    EXPECT_TRUE(fromNone->IsEmpty());

    HIMutableShapeRef shape = HIShapeCreateMutable();
    {
        CSimple2DRegion borrowed(shape, false);
        borrowed.UnionWith(C2DRectangle(1, 1, 2, 2));
    }
    EXPECT_FALSE(HIShapeIsEmpty(shape)) << "a borrowed shape outlives the region";
    CFRelease(shape);
}

} // namespace
