// Software lines and points on bitmaps: exact Bresenham lines, Wu lines whose coverage sits on the
// ideal line, bilinear points, clipping that never leaves the clip, in every pixel format.

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"

using namespace Velto::Graphics;
using Velto::Core::C2DFloatPoint;
using Velto::Core::C2DPoint;

namespace
{

// Opaque white as a pixel word: alpha in the top byte, then red, green and blue.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// A bitmap with a surface drawing on it in white. At, Alpha, Lit and Pixels are meant for the
// default depth of 32; tests of other depths read the bitmap's bytes themselves.
struct CCanvas
{
    explicit CCanvas(int width, int height, int depth = 32)
        : bitmap(C2DSize(width, height), depth), surface(bitmap.CreateDrawSurface(0))
    {
        surface->SetColor(CColor(255, 255, 255));
    }
    std::uint32_t At(int x, int y) const
    {
        // Rows of 32-bit pixels need no padding, so the width is also the distance between rows.
        // The coordinates are not checked and have to lie on the bitmap.
        return static_cast<const std::uint32_t*>(bitmap.GetBits())[y * bitmap.GetSize().GetWidth() + x];
    }
    // With the white pen on a cleared canvas the alpha byte is the coverage of the pixel, from 0
    // to 255. It is returned as an int so that tests can add coverages up.
    int Alpha(int x, int y) const { return static_cast<int>(At(x, y) >> 24); }
    std::set<std::pair<int, int>> Lit() const
    {
        std::set<std::pair<int, int>> lit;
        for (int y = 0; y < bitmap.GetSize().GetHeight(); ++y)
            for (int x = 0; x < bitmap.GetSize().GetWidth(); ++x)
                if (At(x, y) != 0)
                    lit.insert({x, y});
        return lit;
    }
    GraphicsTest::CPixels Pixels() const
    {
        return GraphicsTest::CopyPixels(bitmap.GetBits(), bitmap.GetSize().GetWidth(), bitmap.GetSize().GetHeight(),
                                        bitmap.GetSize().GetWidth());
    }

    // Declared before the surface, which is created from it in the constructor and has to be
    // destroyed first.
    CDIBBitmap bitmap;
    std::unique_ptr<IDrawSurface> surface;
};

using Pixels = std::set<std::pair<int, int>>;

TEST(SoftwareLines, IntegerLinesWriteExactlyTheirPixels)
{
    // On the line from (0, 0) to (3, 1) the ideal y is 0.33 at x = 1 and 0.67 at x = 2, which
    // round to rows 0 and 1. The same line drawn backwards must light the same pixels. The last
    // case starts and ends off the canvas and keeps columns 0 to 7.
    const struct
    {
        C2DPoint from, to;
        Pixels expected;
    } cases[] = {
        {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {{0, 0}, {1, 3}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {{5, 5}, {5, 5}, {{5, 5}}},
        {{3, 1}, {0, 0}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {{2, 6}, {6, 2}, {{2, 6}, {3, 5}, {4, 4}, {5, 3}, {6, 2}}},
        {{-5, 2}, {20, 2}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}},
    };
    for (const auto& c : cases)
    {
        CCanvas canvas(8, 8);
        canvas.surface->DrawLine(c.from, c.to);
        EXPECT_EQ(canvas.Lit(), c.expected) << c.from.GetX() << "," << c.from.GetY() << " -> " << c.to.GetX() << ","
                                            << c.to.GetY();
        // Integer lines are not smoothed, so each pixel has the full pen colour.
        for (const auto& [x, y] : canvas.Lit())
            EXPECT_EQ(canvas.At(x, y), kWhite);
    }
}

// The textbook property of Bresenham's line: one pixel per step along the major axis, each within
// half a pixel of the ideal line, ending exactly on both end points.
TEST(SoftwareLines, RandomIntegerLinesStayWithinHalfAPixelOfTheIdealLine)
{
    // The seed is fixed, so a line number in a failure message names the same line on the next
    // run.
    std::mt19937 random(38);
    std::uniform_int_distribution<int> coordinate(0, 39);
    for (int n = 0; n < 300; ++n)
    {
        const C2DPoint a(coordinate(random), coordinate(random)), b(coordinate(random), coordinate(random));
        // The coordinates run from 0 to 39, so nothing is clipped and the pixel count below is
        // exact.
        CCanvas canvas(40, 40);
        canvas.surface->DrawLine(a, b);
        const Pixels lit = canvas.Lit();
        const int dx = b.GetX() - a.GetX(), dy = b.GetY() - a.GetY();
        const bool steep = std::abs(dy) > std::abs(dx);
        // The longer of the two extents. From (0, 0) to (3, 1) that is 3 steps and so 4 pixels;
        // equal points give 0 steps and 1 pixel.
        const int steps = std::max(std::abs(dx), std::abs(dy));
        ASSERT_EQ(lit.size(), static_cast<std::size_t>(steps + 1));
        EXPECT_TRUE(lit.count({a.GetX(), a.GetY()}) && lit.count({b.GetX(), b.GetY()}));
        for (const auto& [x, y] : lit)
        {
            // A steep line has a nonzero dy, as it exceeds dx in size. A line that is not steep
            // and has dx of 0 is a single point, and the test for 0 avoids dividing by it.
            const double ideal = steep ? a.GetX() + static_cast<double>(dx) * (y - a.GetY()) / dy
                                       : a.GetY() + (dx == 0 ? 0.0 : static_cast<double>(dy) * (x - a.GetX()) / dx);
            // A pixel exactly halfway may go to either side; the small extra absorbs rounding in
            // the double arithmetic.
            EXPECT_LE(std::fabs((steep ? x : y) - ideal), 0.5 + 1e-9) << "line " << n;
        }
    }
}

TEST(SoftwareLines, TranslationAndClipApply)
{
    CCanvas canvas(20, 4);
    canvas.surface->Translate(C2DVector(10, 0));
    canvas.surface->DrawLine(C2DPoint(0, 0), C2DPoint(5, 0));
    Pixels expected;
    for (int x = 10; x <= 15; ++x)
        expected.insert({x, 0});
    EXPECT_EQ(canvas.Lit(), expected);

    CCanvas negative(20, 4);
    negative.surface->Translate(C2DVector(-3, 1));
    EXPECT_EQ(negative.surface->GetTranslation(), C2DVector(-3, 1));
    // The offset is added to the point: (5, 1) moved by (-3, 1) is (2, 2).
    negative.surface->DrawPoint(C2DPoint(5, 1));
    EXPECT_EQ(negative.Lit(), (Pixels{{2, 2}}));

    CCanvas clipped(10, 10);
    // Four pixels from 2 on are 2 to 5, so the diagonal must stop before (6, 6).
    clipped.surface->ClipToRect(C2DRectangle(2, 2, 4, 4));
    clipped.surface->DrawLine(C2DPoint(0, 0), C2DPoint(9, 9));
    EXPECT_EQ(clipped.Lit(), (Pixels{{2, 2}, {3, 3}, {4, 4}, {5, 5}}));
}

// A widget redrawn in part (its dirty rectangle as the clip) must show the pixels a full redraw
// shows there: a line cut by the clip keeps the pixels of the whole line.
TEST(SoftwareLines, AClippedLineLightsThePixelsOfTheWholeLineInsideTheClip)
{
    std::mt19937 random(71);
    // The range reaches 20 pixels past each side of the canvas, so many lines start or end outside
    // it. The clip, up to 30 + 20, may also extend past the canvas.
    std::uniform_int_distribution<int> coordinate(-20, 59);
    std::uniform_int_distribution<int> corner(0, 30), extent(1, 20);
    for (int n = 0; n < 500; ++n)
    {
        const C2DPoint a(coordinate(random), coordinate(random)), b(coordinate(random), coordinate(random));
        const C2DRectangle clip(corner(random), corner(random), extent(random), extent(random));
        // The unclipped line is the reference. Cutting a line and restarting it at the clip's edge
        // would shift its rounding: (0, 0) to (3, 1) lights (2, 1), but restarted at (1, 0) its
        // middle lies exactly between two rows and could fall on either.
        CCanvas whole(40, 40);
        whole.surface->DrawLine(a, b);
        CCanvas part(40, 40);
        part.surface->ClipToRect(clip);
        part.surface->DrawLine(a, b);
        Pixels expected;
        for (const auto& [x, y] : whole.Lit())
            if (C2DPoint(x, y).IsInside(clip))
                expected.insert({x, y});
        ASSERT_EQ(part.Lit(), expected) << "line " << n << ": " << a.GetX() << "," << a.GetY() << " -> " << b.GetX()
                                        << "," << b.GetY() << " clipped to " << clip.GetX() << "," << clip.GetY()
                                        << " " << clip.GetWidth() << "x" << clip.GetHeight();
    }
}

TEST(SoftwareLines, AClippedSmoothLineBlendsThePixelsOfTheWholeLineInsideTheClip)
{
    std::mt19937 random(72);
    std::uniform_real_distribution<float> coordinate(-20.0f, 59.0f);
    std::uniform_int_distribution<int> corner(0, 30), extent(1, 20);
    for (int n = 0; n < 500; ++n)
    {
        const C2DFloatPoint a(coordinate(random), coordinate(random)), b(coordinate(random), coordinate(random));
        const C2DRectangle clip(corner(random), corner(random), extent(random), extent(random));
        CCanvas whole(40, 40);
        whole.surface->DrawLine(a, b);
        CCanvas part(40, 40);
        part.surface->ClipToRect(clip);
        part.surface->DrawLine(a, b);
        // The full pixel words are compared, so inside the clip the blending weights must agree as
        // well as the positions, and outside it the canvas must stay untouched.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(part.At(x, y), C2DPoint(x, y).IsInside(clip) ? whole.At(x, y) : 0u)
                    << "line " << n << " at " << x << "," << y;
    }
}

TEST(SoftwareLines, ExtremeCoordinatesNeverWriteOutside)
{
    CCanvas canvas(16, 16);
    canvas.surface->ClipToRect(C2DRectangle(4, 4, 8, 8));
    // The distance between these two, 4294967295, does not fit an int, so a plain subtraction of
    // the end points would overflow.
    const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    canvas.surface->DrawLine(C2DPoint(small, small), C2DPoint(big, big));
    canvas.surface->DrawLine(C2DPoint(small, 8), C2DPoint(big, 8));
    canvas.surface->DrawLine(C2DPoint(8, big), C2DPoint(8, small));
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    canvas.surface->DrawLine(C2DFloatPoint(-inf, 5.5f), C2DFloatPoint(inf, 6.25f));
    // Comparisons with NaN are false, so a range check that only rejects what is too small or too
    // large would let it through.
    canvas.surface->DrawLine(C2DFloatPoint(nan, 5), C2DFloatPoint(9, nan));
    canvas.surface->DrawLine(C2DFloatPoint(-1e30f, -1e30f), C2DFloatPoint(1e30f, 1e30f));
    canvas.surface->DrawPoint(C2DFloatPoint(nan, nan));
    canvas.surface->DrawPoint(C2DFloatPoint(1e30f, -1e30f));
    // The clip starts at 4 and is 8 wide, hence 4 to 11 inclusive.
    for (const auto& [x, y] : canvas.Lit())
    {
        EXPECT_GE(x, 4);
        EXPECT_LE(x, 11);
        EXPECT_GE(y, 4);
        EXPECT_LE(y, 11);
    }
    // The loop above also passes on an empty canvas; this makes sure that something was drawn at
    // all.
    EXPECT_FALSE(canvas.Lit().empty());
}

TEST(SoftwareLines, WuLinesOnAndBetweenRows)
{
    CCanvas onRow(12, 6);
    onRow.surface->DrawLine(C2DFloatPoint(0, 2.0f), C2DFloatPoint(10, 2.0f));
    // The end pixels at 0 and 10 are left out, since this test is about the interior of the line.
    for (int x = 1; x <= 9; ++x)
    {
        EXPECT_EQ(onRow.At(x, 2), kWhite) << x;
        EXPECT_EQ(onRow.At(x, 1) | onRow.At(x, 3), 0u) << x;
    }

    CCanvas between(12, 6);
    // Halfway between two rows the weight is split into 128 and 127, which still add up to 255.
    between.surface->DrawLine(C2DFloatPoint(0, 2.5f), C2DFloatPoint(10, 2.5f));
    for (int x = 1; x <= 9; ++x)
    {
        EXPECT_EQ(between.Alpha(x, 2), 128) << x;
        EXPECT_EQ(between.Alpha(x, 3), 127) << x;
    }
}

// Xiaolin Wu's line: along the major axis every interior step covers two neighbouring pixels whose
// weights add up to one pixel and whose weighted centre lies on the ideal line.
TEST(SoftwareLines, WuCoverageFollowsTheIdealLine)
{
    std::mt19937 random(14);
    // The range keeps both pixels of each step on the canvas, so no coverage is lost at an edge.
    std::uniform_real_distribution<float> coordinate(2.0f, 37.0f);
    for (int n = 0; n < 200; ++n)
    {
        const float x0 = coordinate(random), y0 = coordinate(random), x1 = coordinate(random), y1 = coordinate(random);
        CCanvas canvas(40, 40);
        canvas.surface->DrawLine(C2DFloatPoint(x0, y0), C2DFloatPoint(x1, y1));
        const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
        // M0 and M1 are the lower and upper end along the major axis, whichever way the line was
        // drawn.
        const float M0 = steep ? std::min(y0, y1) : std::min(x0, x1), M1 = steep ? std::max(y0, y1) : std::max(x0, x1);
        // Past this check the minor extent is at least 1/255 and the major one no smaller, so the
        // division for t below cannot be by zero.
        if (std::fabs(steep ? x1 - x0 : y1 - y0) < 1.0f / 255.0f)
            continue; // axis-parallel lines are checked above
        // Adding 0.5 and truncating rounds to the nearest pixel; the end pixels are then skipped.
        // A line from 2.3 to 6.8 has its ends at 2 and 7 and is checked from 3 to 6.
        for (int M = static_cast<int>(M0 + 0.5f) + 1; M < static_cast<int>(M1 + 0.5f); ++M)
        {
            const float t = (static_cast<float>(M) - (steep ? y0 : x0)) / ((steep ? y1 : x1) - (steep ? y0 : x0));
            const float ideal = (steep ? x0 : y0) + t * ((steep ? x1 : y1) - (steep ? x0 : y0));
            int total = 0;
            float centre = 0;
            for (int m = 0; m < 40; ++m)
            {
                // M runs along the line and m across it, so the arguments swap for steep lines.
                const int a = steep ? canvas.Alpha(m, M) : canvas.Alpha(M, m);
                total += a;
                // Coverages of 191 on row 10 and 64 on row 11 put the centre at about 10.25, which
                // must match the ideal coordinate.
                centre += static_cast<float>(a) * static_cast<float>(m);
            }
            // One unit of slack covers the rounding of the two weights. Stopping here on a failure
            // also keeps an empty step from dividing by zero below.
            ASSERT_NEAR(total, 255, 1) << "line " << n << " at " << M;
            EXPECT_NEAR(centre / static_cast<float>(total), ideal, 0.02f) << "line " << n << " at " << M;
        }
    }
}

TEST(SoftwarePoints, AntialiasedPointsUseBilinearWeights)
{
    CCanvas whole(8, 8);
    whole.surface->DrawPoint(C2DFloatPoint(2.0f, 3.0f));
    EXPECT_EQ(whole.Lit(), (Pixels{{2, 3}}));
    EXPECT_EQ(whole.At(2, 3), 0xFFFEFEFEu) << "weight 255: full alpha, colour 255 * 255 >> 8";

    CCanvas quarter(8, 8);
    // The point is half a pixel right and a quarter down, so each upper pixel gets 0.5 * 0.75 and
    // each lower one 0.5 * 0.25 of 255. Truncation gives 95 and 31, and the four add up to 252 and
    // not 255.
    quarter.surface->DrawPoint(C2DFloatPoint(2.5f, 3.25f));
    EXPECT_EQ(quarter.Alpha(2, 3), static_cast<int>(255.0f * 0.5f * 0.75f));
    EXPECT_EQ(quarter.Alpha(3, 3), static_cast<int>(255.0f * 0.5f * 0.75f));
    EXPECT_EQ(quarter.Alpha(2, 4), static_cast<int>(255.0f * 0.5f * 0.25f));
    EXPECT_EQ(quarter.Alpha(3, 4), static_cast<int>(255.0f * 0.5f * 0.25f));

    // Pixels on the clip's edges are drawn; beyond them nothing is.
    CCanvas clipped(8, 8);
    clipped.surface->ClipToRect(C2DRectangle(0, 0, 4, 4));
    clipped.surface->DrawPoint(C2DFloatPoint(0.5f, 0.5f));
    // This point spreads over columns and rows 3 and 4, of which the clip keeps only (3, 3). A
    // quarter of 255 truncates to 63.
    clipped.surface->DrawPoint(C2DFloatPoint(3.5f, 3.5f));
    EXPECT_EQ(clipped.Alpha(0, 0), 63);
    EXPECT_EQ(clipped.Alpha(3, 3), 63);
    EXPECT_EQ(clipped.Alpha(4, 4), 0);
    EXPECT_EQ(clipped.Alpha(4, 3), 0);
}

TEST(SoftwarePixels, EveryFormatWritesAndBlendsItsOwnWay)
{
    CCanvas grey(8, 3, 8);
    grey.surface->SetColor(CColor(255, 0, 0));
    grey.surface->DrawLine(C2DPoint(0, 0), C2DPoint(3, 0));
    // Between rows 1 and 2, so the coverage is split over both. At 8 bits the eight pixels fill a
    // row of eight bytes, which puts those rows at offsets 8 and 16.
    grey.surface->DrawLine(C2DFloatPoint(0, 1.5f), C2DFloatPoint(7, 1.5f));
    const auto* bytes = static_cast<const unsigned char*>(grey.bitmap.GetBits());
    EXPECT_EQ(bytes[0], 63);
    EXPECT_EQ(bytes[3], 63);
    // The integer line ends at x = 3, so the next byte must still be 0.
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(bytes[8 + 3], 63 * 128 >> 8) << "row 1 blended with weight 128";
    EXPECT_EQ(bytes[16 + 3], 63 * 127 >> 8) << "row 2 blended with weight 127";

    CCanvas sixteen(4, 1, 16);
    sixteen.surface->SetColor(CColor(255, 255, 255));
    sixteen.surface->DrawPoint(C2DPoint(1, 0));
    // Halfway between pixels 2 and 3, so pixel 2 gets the truncated weight 127.
    sixteen.surface->DrawPoint(C2DFloatPoint(2.5f, 0.0f));
    const auto* words = static_cast<const std::uint16_t*>(sixteen.bitmap.GetBits());
    EXPECT_EQ(words[1], 0x7FFF);
    // The blend works on the stored five-bit channel: 31 * 127 is 3937, and shifting by 8 leaves
    // 15. The next line packs that 15 into all three channels.
    const int half = 31 * static_cast<int>(255.0f * 0.5f) >> 8;
    EXPECT_EQ(words[2], half << 10 | half << 5 | half);

    CCanvas blend(2, 1);
    blend.surface->DrawPoint(C2DFloatPoint(0.5f, 0.0f));
    // Alpha takes the weight itself, 0x7F, while each colour channel is 255 * 127 >> 8 = 126, or
    // 0x7E.
    EXPECT_EQ(blend.At(0, 0), 0x7F7E7E7Eu) << "weight 127 of white into transparent";

    // Saved and restored pen colours reach the software pen.
    CCanvas state(4, 1);
    state.surface->SetColor(CColor(0, 0, 255));
    state.surface->SaveState();
    state.surface->SetColor(CColor(255, 0, 0));
    state.surface->RestoreState();
    state.surface->DrawPoint(C2DPoint(0, 0));
    // Opaque blue, the colour saved before red was set.
    EXPECT_EQ(state.At(0, 0), 0xFF0000FFu);
}

TEST(SoftwareSurfaces, DetachedSurfacesDrawNothing)
{
    CDIBBitmap bitmap(C2DSize(4, 4), 32);
    CGContextRef context = bitmap.GetNativeContext();
    // This extra reference goes with the surface until DetachNativeContext hands it back, and the
    // release at the end balances it. The bitmap keeps its own reference, so its bits can still be
    // read afterwards.
    CGContextRetain(context);
    std::unique_ptr<IAdaptedDrawSurface> surface(CreateDrawSurface(context));
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->GetBitmap()->GetNativeContext(), context);
    CGContextRef back = surface->DetachNativeContext();
    EXPECT_EQ(back, context);
    // From here on the surface has no context, and each call has to return without drawing.
    surface->SetColor(CColor(255, 255, 255));
    surface->DrawLine(C2DPoint(0, 0), C2DPoint(3, 3));
    surface.reset();
    CGContextRelease(back);
    // The first pixel lies on the diagonal drawn after detaching, so it would be white if that
    // line had reached the bitmap.
    EXPECT_EQ(static_cast<const std::uint32_t*>(bitmap.GetBits())[0], 0u);
}

// A small scene of fills, integer lines, Wu lines and points; nothing here goes through cairo's
// antialiasing, so it must match exactly.
TEST(SoftwareSurfaces, SceneMatchesGolden)
{
    CCanvas canvas(48, 32);
    IDrawSurface& s = *canvas.surface;
    s.SetFillColor(CColor(30, 30, 40));
    s.FillRectangle(C2DRectangle(0, 0, 48, 32));
    s.SetFillColor(CColor(200, 60, 40));
    s.FillRectangle(C2DRectangle(4, 4, 10, 6));
    s.SetColor(CColor(250, 220, 80));
    s.DrawRectangle(C2DRectangle(2, 2, 14, 10));
    // Integer points select the exact line drawing, while the float points of the wave below
    // select the smoothed one, so one picture covers both.
    const C2DPoint zigzag[] = {{2, 28}, {10, 16}, {18, 28}, {26, 16}};
    s.DrawPolyline(zigzag, 4);
    s.SetColor(CColor(120, 220, 255));
    const C2DFloatPoint wave[] = {{20.0f, 3.3f}, {30.5f, 10.7f}, {44.2f, 4.1f}, {45.0f, 29.0f}};
    s.DrawPolyline(wave, 4);
    s.SetColor(CColor(255, 255, 255));
    // The steps of 2.25 and 0.4 give each of the five points a different position within its pixel
    // and so different weights.
    for (int i = 0; i < 5; ++i)
        s.DrawPoint(C2DFloatPoint(30.0f + static_cast<float>(i) * 2.25f, 20.0f + static_cast<float>(i) * 0.4f));
    EXPECT_TRUE(GraphicsTest::MatchesGolden(canvas.Pixels(), "software-scene", 0));
}

} // namespace
