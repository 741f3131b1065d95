// Regions against cairo's own region operations on random rectangles, and their edge cases.

#include <cairo.h>

#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/Simple2DRegion.h"
#include "platform/coregraphics/HIShape.h"

using namespace Velto::Graphics;

namespace
{

// Every empty region is turned into the one default rectangle, so a comparison with GetBounds
// doesn't depend on the origin cairo reports for an empty region.
C2DRectangle ExtentsOf(const cairo_region_t* region)
{
    if (cairo_region_is_empty(region))
        return C2DRectangle();
    cairo_rectangle_int_t r;
    cairo_region_get_extents(region, &r);
    return C2DRectangle(r.x, r.y, r.width, r.height);
}

// The region under test and a cairo region start from the same rectangle and take the same random
// operations side by side. After each step their bounds, their emptiness and 20 sampled pixels
// must agree, so a failure names the step at which they first part.
TEST(Regions, FollowCairoRegionOperations)
{
    // A constant seed repeats the same sequence from run to run, so a reported run and step can be
    // found again.
    std::mt19937 random(107);
    // An extent may be 0, so empty rectangles reach the constructor, the union and the
    // intersection as well.
    std::uniform_int_distribution<int> position(-50, 150), extent(0, 60), operation(0, 3);
    for (int run = 0; run < 50; ++run)
    {
        // C++ leaves the order of these four draws open. That does no harm, because both sides are
        // fed from the finished rectangle and not from the generator.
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
                // Integer division cuts towards zero: a position of -47 moves by -4 and one of 150
                // by 15. Shifts stay within -5 to 15, so the region remains near the rectangles
                // and sample points still to come.
                region.Offset(C2DVector(r.GetX() / 10, r.GetY() / 10));
                cairo_region_translate(reference, r.GetX() / 10, r.GetY() / 10);
                break;
            default:
            {
                // cairo intersects in place, so the query is worked out on a copy. The reference
                // must stay as it was, because GetIntersectionBounds only asks, and the bounds
                // check after the switch would show a region it had changed.
                cairo_region_t* probe = cairo_region_copy(reference);
                cairo_region_intersect_rectangle(probe, &cr);
                EXPECT_EQ(region.GetIntersectionBounds(r), ExtentsOf(probe));
                cairo_region_destroy(probe);
                break;
            }
            }
            // ASSERT ends the test at the first difference, since the steps after it would build
            // on two shapes that no longer match.
            ASSERT_EQ(region.GetBounds(), ExtentsOf(reference)) << "run " << run << " step " << step;
            ASSERT_EQ(region.IsEmpty(), static_cast<bool>(cairo_region_is_empty(reference)));
            // The shape itself, not only its bounds.
            for (int probe = 0; probe < 20; ++probe)
            {
                const int x = position(random), y = position(random);
                // The point is the centre of pixel (x, y), which keeps it off the edges. A
                // rectangle from 10 with width 5 holds pixel 14 (14.5) and not pixel 15 (15.5),
                // the same answer cairo gives for whole pixels.
                const CGPoint point{x + 0.5, y + 0.5};
                ASSERT_EQ(static_cast<bool>(HIShapeContainsPoint(region.GetShape(), &point)),
                          static_cast<bool>(cairo_region_contains_point(reference, x, y)));
            }
        }
        cairo_region_destroy(reference);
    }
}

// One region is carried through the first checks, so their order matters: the bounds expected at
// each point follow from the calls before it.
TEST(Regions, EdgeCases)
{
    CSimple2DRegion region(C2DRectangle(0, 0, 0, 0));
    EXPECT_TRUE(region.IsEmpty());
    region.UnionWith(C2DRectangle(10, 10, 5, 5));
    region.UnionWith(C2DRectangle(20, 10, 5, 5));
    // The two squares span 10 to 15 and 20 to 25, so their bounds start at 10 and are 15 wide, gap
    // included.
    EXPECT_EQ(region.GetBounds(), C2DRectangle(10, 10, 15, 5));
    EXPECT_FALSE(region.IsEmpty());
    CGPoint gap{17, 12};
    EXPECT_FALSE(HIShapeContainsPoint(region.GetShape(), &gap)) << "a union of two rectangles, not their box";

    // A query that meets nothing gives the default rectangle, and the bounds checked after it show
    // that the query left the region alone.
    EXPECT_EQ(region.GetIntersectionBounds(C2DRectangle(100, 100, 5, 5)), C2DRectangle());
    EXPECT_EQ(region.GetBounds(), C2DRectangle(10, 10, 15, 5));

    region.Offset(C2DVector(3, -2));
    EXPECT_EQ(region.GetBounds(), C2DRectangle(13, 8, 15, 5));

    // The caller owns what Clone returns. Cutting the clone to 2 by 2 must not reach the region it
    // came from, so the two can't share one mutable shape.
    std::unique_ptr<ISimple2DRegion> clone(region.Clone());
    clone->IntersectWith(C2DRectangle(13, 8, 2, 2));
    EXPECT_EQ(clone->GetBounds(), C2DRectangle(13, 8, 2, 2));
    EXPECT_EQ(region.GetBounds(), C2DRectangle(13, 8, 15, 5));

    // A region built on no shape stays empty: the union below must neither fail nor create a shape
    // for it, and it can still be cloned.
    CSimple2DRegion none(nullptr, false);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetBounds(), C2DRectangle());
    none.UnionWith(C2DRectangle(0, 0, 5, 5));
    EXPECT_TRUE(none.IsEmpty());
    std::unique_ptr<ISimple2DRegion> fromNone(none.Clone());
    EXPECT_TRUE(fromNone->IsEmpty());

    // The creator holds a reference of its own, given back by CFRelease at the end. The false
    // passed below leaves that reference with the test.
    HIMutableShapeRef shape = HIShapeCreateMutable();
    {
        // The inner scope ends the region before the shape is looked at. The shape began empty, so
        // finding it filled also shows that the union went into this very shape and not into a
        // copy.
        CSimple2DRegion borrowed(shape, false);
        borrowed.UnionWith(C2DRectangle(1, 1, 2, 2));
    }
    EXPECT_FALSE(HIShapeIsEmpty(shape)) << "a borrowed shape outlives the region";
    CFRelease(shape);
}

// A region of one rectangle gives what a shape of that rectangle gives, through every operation a
// tree of light widgets puts it through, empty results included.
TEST(Regions, OneRectangleRegionsAnswerAsShapesDo)
{
    std::mt19937 random(211);
    // Extents start at -5 here, so negative widths and heights come up too, and both classes have
    // to treat them alike.
    std::uniform_int_distribution<int> position(-50, 150), extent(-5, 60), operation(0, 3);
    for (int run = 0; run < 50; ++run)
    {
        const C2DRectangle start(position(random), position(random), extent(random), extent(random));
        CRectangleRegion rectangle(start);
        CSimple2DRegion shape(start);
        for (int step = 0; step < 20; ++step)
        {
            const C2DRectangle r(position(random), position(random), extent(random), extent(random));
            switch (operation(random))
            {
            case 0:
                rectangle.IntersectWith(r);
                shape.IntersectWith(r);
                break;
            case 1:
                rectangle.Offset(C2DVector(r.GetX() / 10, r.GetY() / 10));
                shape.Offset(C2DVector(r.GetX() / 10, r.GetY() / 10));
                break;
            case 2:
            {
                // Only the copy is made here and the shape is left untouched, so the comparison
                // after the switch also shows that cloning didn't disturb the original.
                std::unique_ptr<ISimple2DRegion> copy(rectangle.Clone());
                ASSERT_EQ(copy->GetBounds(), rectangle.GetBounds());
                break;
            }
            default:
                ASSERT_EQ(rectangle.GetIntersectionBounds(r), shape.GetIntersectionBounds(r));
                break;
            }
            // Neither intersecting nor moving can refill an empty region, so once a run has become
            // empty its remaining steps compare how the two classes behave while empty.
            ASSERT_EQ(rectangle.GetBounds(), shape.GetBounds()) << "run " << run << " step " << step;
            ASSERT_EQ(rectangle.IsEmpty(), shape.IsEmpty()) << "run " << run << " step " << step;
        }
    }
}

// A shape's rectangles cover it exactly, without overlapping; a walk stops at the first rectangle
// its procedure refuses, and the procedure hears the start and the end either way.
TEST(Regions, ShapesListTheirRectanglesOnce)
{
    // What one walk reported, handed to the visitor through its refcon pointer.
    struct SWalk
    {
        std::vector<CGRect> rects;
        std::vector<int> messages;
        // A count of rectangles never equals -1, so by default the walk isn't stopped.
        int stopAfter = -1;
    };
    // The lambda captures nothing, which lets it convert to the plain function pointer the
    // enumeration takes. Its state has to come in through refcon.
    const auto visit = [](int message, HIShapeRef, const CGRect* rect, void* refcon) -> OSStatus
    {
        auto& walk = *static_cast<SWalk*>(refcon);
        walk.messages.push_back(message);
        // The rectangle is read for this message alone; the start and end messages are just noted.
        if (message != kHIShapeEnumerateRect)
            return 0;
        walk.rects.push_back(*rect);
        // 7 is merely a nonzero status that is easy to recognise when the enumeration hands it
        // back.
        return static_cast<int>(walk.rects.size()) == walk.stopAfter ? 7 : 0;
    };
    // The first two rectangles overlap from 20 to 30 across and from 5 to 10 down, and the third
    // stands apart. How the overlap is cut up is left open, so only a lower limit on the count is
    // checked.
    CSimple2DRegion region(C2DRectangle(0, 0, 30, 10));
    region.UnionWith(C2DRectangle(20, 5, 30, 20));
    region.UnionWith(C2DRectangle(100, 100, 4, 4));
    SWalk all;
    ASSERT_EQ(HIShapeEnumerate(region.GetShape(), kHIShapeParseFromTop, visit, &all), 0);
    ASSERT_GE(all.rects.size(), 3u);
    EXPECT_EQ(all.messages.front(), kHIShapeEnumerateInit);
    EXPECT_EQ(all.messages.back(), kHIShapeEnumerateTerminate);
    // The scan reaches past the shape, which spans 0 to 104, so a rectangle that sticks out is
    // caught as well.
    for (int y = -2; y < 110; ++y)
        for (int x = -2; x < 110; ++x)
        {
            // Counts the rectangles that hold this pixel: 2 would mean an overlap, and 0 inside
            // the shape a hole. Right and bottom edges are exclusive, so neighbours sharing an
            // edge don't both count it.
            int covering = 0;
            for (const CGRect& r : all.rects)
                covering += x >= r.origin.x && x < r.origin.x + r.size.width && y >= r.origin.y &&
                            y < r.origin.y + r.size.height;
            const CGPoint point{x + 0.5, y + 0.5};
            ASSERT_EQ(covering, HIShapeContainsPoint(region.GetShape(), &point) ? 1 : 0) << x << "," << y;
        }

    SWalk first;
    first.stopAfter = 1;
    // The visitor's own status comes back to the caller, and the end message still follows the
    // refusal.
    EXPECT_EQ(HIShapeEnumerate(region.GetShape(), kHIShapeParseFromTop, visit, &first), 7);
    EXPECT_EQ(first.rects.size(), 1u);
    EXPECT_EQ(first.messages.back(), kHIShapeEnumerateTerminate);

    SWalk empty;
    HIMutableShapeRef nothing = HIShapeCreateMutable();
    EXPECT_EQ(HIShapeEnumerate(nothing, kHIShapeParseFromTop, visit, &empty), 0);
    EXPECT_TRUE(empty.rects.empty());
    EXPECT_EQ(empty.messages, (std::vector<int>{kHIShapeEnumerateInit, kHIShapeEnumerateTerminate}));
    // A null shape is an error, unlike an empty one, which succeeds with a start and an end and
    // nothing between.
    EXPECT_NE(HIShapeEnumerate(nullptr, 0, visit, &empty), 0);
    CFRelease(nothing);
}

} // namespace
