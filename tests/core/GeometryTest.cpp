/*
 * Pins down the integer geometry of points, vectors, rectangles, corners and circles. Rectangle
 * intersection, union and subtraction run from one table through a parameterised test; the
 * remaining behaviour has direct tests. A rectangle is an origin and a size, with its far edges
 * outside it, and the expected values below rest on that.
 */
#include "core/Geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace Velto::Core
{
// Readable failure messages for the table cases.
void PrintTo(const C2DRectangle& r, std::ostream* os)
{
    *os << "(" << r.GetX() << ", " << r.GetY() << ", " << r.GetWidth() << ", " << r.GetHeight() << ")";
}
} // namespace Velto::Core

namespace
{

using Velto::Core::C2DCircle;
using Velto::Core::C2DCorners;
using Velto::Core::C2DFloatPoint;
using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;
using Velto::Core::C2DVector;

enum class Op
{
    Intersect,
    Unite,
    Subtract
};

struct RectCase
{
    // Becomes part of the test name, so it must be unique in the table and use only characters
    // that GoogleTest accepts there.
    const char* name;
    Op op;
    C2DRectangle a;
    C2DRectangle b;
    C2DRectangle expected;
};

class RectangleOps : public testing::TestWithParam<RectCase>
{
};

TEST_P(RectangleOps, GiveExpectedRectangle)
{
    const RectCase& c = GetParam();
    // Starts as a copy because the parameter is const, while Unite and Subtract change their
    // object in place. GetIntersection returns a new rectangle instead.
    C2DRectangle result = c.a;
    switch (c.op)
    {
    case Op::Intersect:
        // The larger origin and the smaller far edge win, and a negative size becomes 0. For 0..10
        // against 20..25 that gives origin 20 and size 0, not an all-zero rectangle.
        result = c.a.GetIntersection(c.b);
        break;
    case Op::Unite:
        // Empty rectangles are not skipped: uniting {5, 5, 2, 2} with an empty one at 0, 0
        // stretches the result to {0, 0, 7, 7}.
        result.Unite(c.b);
        break;
    case Op::Subtract:
        // Only a cut that leaves one rectangle has an effect. Removing x from -5 to 3 out of 0..10
        // leaves {3, 0, 7, 10}, while a corner, a middle band or an inner hole changes nothing.
        // When all is covered, the top moves to the other's bottom edge, -1 + 20 = 19, and the
        // height becomes 0.
        result.Subtract(c.b);
        break;
    }
    EXPECT_EQ(result, c.expected);
}

// Each row gives the name, the operation, both operands and the expected result, with rectangles
// as x, y, width, height.
const RectCase kRectCases[] = {
    // Intersection.
    {"IntersectOverlap", Op::Intersect, {0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
    {"IntersectDisjointKeepsLargerOrigin", Op::Intersect, {0, 0, 10, 10}, {20, 20, 5, 5}, {20, 20, 0, 0}},
    {"IntersectTouchingEdgeIsEmpty", Op::Intersect, {0, 0, 10, 10}, {10, 0, 5, 10}, {10, 0, 0, 10}},
    {"IntersectContained", Op::Intersect, {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
    {"IntersectWithEmpty", Op::Intersect, {0, 0, 10, 10}, {4, 4, 0, 0}, {4, 4, 0, 0}},
    {"IntersectNegativeSizeIsEmpty", Op::Intersect, {0, 0, 10, 10}, {5, 5, -3, -3}, {5, 5, 0, 0}},
    // Union.
    {"UniteDisjoint", Op::Unite, {0, 0, 2, 2}, {5, 5, 1, 1}, {0, 0, 6, 6}},
    {"UniteContained", Op::Unite, {0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}},
    {"UniteEmptyOriginCounts", Op::Unite, {5, 5, 2, 2}, {0, 0, 0, 0}, {0, 0, 7, 7}},
    {"UniteNegativeSizesClampToZero", Op::Unite, {0, 0, -5, -5}, {0, 0, -2, -2}, {0, 0, 0, 0}},
    // Subtraction.
    {"SubtractRightPart", Op::Subtract, {0, 0, 10, 10}, {5, -1, 10, 20}, {0, 0, 5, 10}},
    {"SubtractLeftPart", Op::Subtract, {0, 0, 10, 10}, {-5, 0, 8, 10}, {3, 0, 7, 10}},
    {"SubtractTopPart", Op::Subtract, {0, 0, 10, 10}, {0, -2, 10, 5}, {0, 3, 10, 7}},
    {"SubtractBottomPart", Op::Subtract, {0, 0, 10, 10}, {-1, 6, 12, 4}, {0, 0, 10, 6}},
    {"SubtractCoveredBecomesEmpty", Op::Subtract, {0, 0, 10, 10}, {-1, -1, 20, 20}, {0, 19, 10, 0}},
    {"SubtractInsideUnchanged", Op::Subtract, {0, 0, 10, 10}, {3, 3, 2, 2}, {0, 0, 10, 10}},
    {"SubtractCornerUnchanged", Op::Subtract, {0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 10, 10}},
    {"SubtractTouchingUnchanged", Op::Subtract, {0, 0, 10, 10}, {10, 0, 5, 10}, {0, 0, 10, 10}},
    {"SubtractDisjointUnchanged", Op::Subtract, {0, 0, 10, 10}, {20, 0, 5, 10}, {0, 0, 10, 10}},
    {"SubtractMiddleBandUnchanged", Op::Subtract, {0, 0, 10, 10}, {3, -1, 2, 20}, {0, 0, 10, 10}},
};

INSTANTIATE_TEST_SUITE_P(Table, RectangleOps, testing::ValuesIn(kRectCases),
                         [](const testing::TestParamInfo<RectCase>& info) { return std::string(info.param.name); });

TEST(C2DPoint, IsInsideExcludesFarEdges)
{
    const C2DRectangle r(0, 0, 10, 10);
    EXPECT_TRUE(C2DPoint(0, 0).IsInside(r));
    EXPECT_TRUE(C2DPoint(9, 9).IsInside(r));
    EXPECT_FALSE(C2DPoint(10, 0).IsInside(r));
    EXPECT_FALSE(C2DPoint(0, 10).IsInside(r));
    EXPECT_FALSE(C2DPoint(-1, 5).IsInside(r));
    EXPECT_FALSE(C2DPoint(0, 0).IsInside(C2DRectangle(0, 0, 0, 0)));
}

TEST(C2DPoint, ArithmeticByComponents)
{
    C2DPoint p(1, 2);
    p += C2DVector(3, -4);
    EXPECT_EQ(p, C2DPoint(4, -2));
    EXPECT_EQ(p + C2DPoint(1, 1), C2DPoint(5, -1));
    EXPECT_EQ(p - C2DPoint(1, 1), C2DPoint(3, -3));
    EXPECT_EQ(-p, C2DPoint(-4, 2));
    EXPECT_NE(p, C2DPoint(4, -3));
}

TEST(C2DVector, BetweenPointsAndNegate)
{
    // Runs from the first point to the second: 7 - 2 = 5 and 1 - 3 = -2.
    C2DVector v(C2DPoint(2, 3), C2DPoint(7, 1));
    EXPECT_EQ(v, C2DVector(5, -2));
    EXPECT_EQ(v.Negate(), C2DVector(-5, 2));
    // Negate changes the vector itself as well as returning the result.
    EXPECT_EQ(v, C2DVector(-5, 2));
}

TEST(C2DRectangle, ConstructionFromCornersIsInclusive)
{
    // Both corner points belong to the rectangle, so x from 2 to 4 gives width 4 - 2 + 1 = 3, and
    // equal y values give height 1.
    EXPECT_EQ(C2DRectangle(C2DPoint(2, 3), C2DPoint(4, 3)), C2DRectangle(2, 3, 3, 1));
    EXPECT_EQ(C2DRectangle(C2DPoint(1, 2), C2DSize(3, 4)), C2DRectangle(1, 2, 3, 4));
}

TEST(C2DRectangle, NormalizeAndMove)
{
    C2DRectangle r(10, 10, -4, 5);
    // A negative width moves the origin: x becomes 10 - 4 = 6 and the width 4. The change is made
    // in place, and the move below starts from it.
    EXPECT_EQ(r.Normalize(), C2DRectangle(6, 10, 4, 5));
    C2DRectangle both(10, 10, -4, -6);
    EXPECT_EQ(both.Normalize(), C2DRectangle(6, 4, 4, 6));
    r += C2DVector(-6, 1);
    EXPECT_EQ(r, C2DRectangle(0, 11, 4, 5));
    EXPECT_TRUE(C2DRectangle(0, 0, 0, 3).IsEmpty());
    EXPECT_FALSE(r.IsEmpty());
}

TEST(C2DRectangle, ExtremeCoordinatesDoNotOverflow)
{
    constexpr std::int32_t big = std::numeric_limits<std::int32_t>::max();
    // The far edge, big - 5 + big, does not fit in 32 bits, so edges have to be computed in a
    // wider type.
    const C2DRectangle a(big - 5, big - 5, big, big);
    EXPECT_EQ(a.GetIntersection(C2DRectangle(big - 2, big - 2, 10, 10)), C2DRectangle(big - 2, big - 2, 10, 10));
    EXPECT_TRUE(C2DPoint(big, big).IsInside(C2DRectangle(big - 1, big - 1, 5, 5)));
    EXPECT_FALSE(C2DPoint(big, 0).IsInside(C2DRectangle(0, 0, big, 1)));
    C2DRectangle u(-big, -big, 1, 1);
    u.Unite(a);
    // The true span, from -big to 2 * big - 5, exceeds the largest width that fits, so the width
    // is clamped to big.
    EXPECT_EQ(u.GetWidth(), big);
}

TEST(SmallTypes, FloatPointCornersAndCircle)
{
    EXPECT_EQ(C2DFloatPoint(0.5f, 1.5f), C2DFloatPoint(0.5f, 1.5f));
    EXPECT_NE(C2DFloatPoint(0.5f, 1.5f), C2DFloatPoint(0.5f, 1.25f));
    C2DCorners corners(C2DPoint(0, 0), C2DPoint(3, 4));
    corners += C2DVector(1, 1);
    EXPECT_EQ(corners, C2DCorners(C2DPoint(1, 1), C2DPoint(4, 5)));
    // The bounds start at centre minus radius, 10 - 3 = 7 and 20 - 3 = 17, and measure twice the
    // radius, without the extra 1 of the corner constructor.
    EXPECT_EQ(C2DCircle(C2DPoint(10, 20), 3).GetBounds(), C2DRectangle(7, 17, 6, 6));
}

} // namespace
