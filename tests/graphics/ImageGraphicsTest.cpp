// The image graphics: plain, repeated and stretched pictures against goldens, the tiling
// arithmetic, the stretch cache, events and hit tests.

#include <memory>

#include <gtest/gtest.h>

#include "TestPictures.h"
#include "graphics/ImageGraphics.h"
#include "graphics/Simple2DRegion.h"
#include "support/CountingCommand.h"

using namespace Velto::Graphics;
using GraphicsTest::CDrawRecorder;

namespace ImageGraphicsTests
{

using Draw = CDrawRecorder::CDraw;

// A painter gets the pixel's x first and the picture's width third, as LeftHalfWhite shows, and
// returns an ARGB word. Red and Blue ignore their arguments, so one sampled pixel is enough to
// tell which of the two pictures was drawn.
std::uint32_t Red(int, int, int, int)
{
    return 0xFFFF0000u;
}

std::uint32_t Blue(int, int, int, int)
{
    return 0xFF0000FFu;
}

// White on the left half, black on the right: the mask of a picture that takes the mouse on its
// left half only.
std::uint32_t LeftHalfWhite(int x, int, int width, int)
{
    // Integer division puts the border of a 10-wide mask at 5: columns 0 to 4 are white and 5 to 9
    // are black. With an odd width the middle column would be black.
    return x < width / 2 ? 0xFFFFFFFFu : 0xFF000000u;
}

// One row is one drawing compared with the golden of the same name. `area` is read only when
// `region` is true, and `opacity` decides between SetImage and SetAlphaImage.
struct CGoldenCase
{
    const char* golden;
    int mode;
    C2DSize size;
    bool region;
    C2DRectangle area; // the region's rectangle when `region`
    int opacity;       // -1: a plain image
};

// The picture is 10 x 10, so a 24 x 16 graphics cuts the repeated tiles at the right (10 + 10 + 4)
// and at the bottom (10 + 6). The region {7, 3, 12, 9} spans x 7 to 18 and y 3 to 11, which
// crosses a tile border in both directions. Mode 7 stands for a value that is none of the named
// modes used here.
const CGoldenCase kGoldenCases[] = {
    {"image-plain", CImageGraphics::kPlain, {24, 16}, false, {}, -1},
    {"image-unknown-mode-as-plain", 7, {24, 16}, false, {}, -1},
    {"image-repeat", CImageGraphics::kRepeat, {24, 16}, false, {}, -1},
    {"image-repeat-region", CImageGraphics::kRepeat, {24, 16}, true, {7, 3, 12, 9}, -1},
    {"image-stretch", CImageGraphics::kStretch, {24, 16}, false, {}, -1},
    {"image-stretch-shrink", CImageGraphics::kStretch, {6, 4}, false, {}, -1},
    {"image-repeat-opacity-100", CImageGraphics::kRepeat, {24, 16}, false, {}, 100},
};

TEST(ImageGraphics, DrawsEachModeAsItsGolden)
{
    auto image = GraphicsTest::MakeImage(10, 10, &GraphicsTest::Quadrants);
    for (const CGoldenCase& c : kGoldenCases)
    {
        SCOPED_TRACE(c.golden);
        // Each case gets a new graphics, so no mode, size or cached stretch carries over from the
        // row before.
        CImageGraphics graphics(true);
        // Only the negative marker may take the plain route: cast to unsigned char, -1 would
        // become 255 and the case would silently test an opaque alpha image.
        if (c.opacity < 0)
            graphics.SetImage(*image, nullptr);
        else
            graphics.SetAlphaImage(*image, nullptr, static_cast<unsigned char>(c.opacity));
        graphics.SetDrawMode(c.mode);
        graphics.SetSize(c.size);
        auto canvas = GraphicsTest::MakeCanvas(c.size.GetWidth(), c.size.GetHeight());
        std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
        if (c.region)
        {
            CSimple2DRegion region(c.area);
            graphics.Draw(*surface, &region);
        }
        else
        {
            graphics.Draw(*surface, nullptr);
        }
        // The surface is destroyed before the canvas is read, so the snapshot is taken when no
        // drawing is open on it any more.
        surface.reset();
        EXPECT_TRUE(GraphicsTest::MatchesGolden(GraphicsTest::Snapshot(*canvas), c.golden, 2));
    }
}

// The region covers x 15 to 34 and y 5 to 14. Tile borders at x 20 and 30 and at y 10 cut it into
// three columns and two rows, hence six draws. Each source corner is the target corner modulo 10:
// the target (15, 5) reads from (5, 5), and the target (20, 10) from (0, 0).
TEST(ImageGraphics, RepeatDrawsOnlyTheTilePartsInsideTheArea)
{
    auto image = GraphicsTest::MakeImage(10, 10, &GraphicsTest::Quadrants);
    const void* native = GraphicsTest::NativeOf(*image);
    CImageGraphics graphics(true);
    graphics.SetImage(*image, nullptr);
    graphics.SetDrawMode(CImageGraphics::kRepeat);
    // At 60 x 60 the graphics contains the whole region, so the region alone limits the draws.
    graphics.SetSize(C2DSize(60, 60));
    CDrawRecorder recorder;
    CSimple2DRegion region(C2DRectangle(15, 5, 20, 10));
    graphics.Draw(recorder, &region);

    // A draw lists the native image, the source rectangle, the target rectangle and the opacity,
    // where -1 is what a plain image records. The vectors are compared in order, so the tiles must
    // also come row by row from the top, and from left to right within a row.
    const std::vector<Draw> expected = {
        {native, {5, 5, 5, 5}, {15, 5, 5, 5}, -1},    {native, {0, 5, 10, 5}, {20, 5, 10, 5}, -1},
        {native, {0, 5, 5, 5}, {30, 5, 5, 5}, -1},    {native, {5, 0, 5, 5}, {15, 10, 5, 5}, -1},
        {native, {0, 0, 10, 5}, {20, 10, 10, 5}, -1}, {native, {0, 0, 5, 5}, {30, 10, 5, 5}, -1},
    };
    EXPECT_EQ(recorder.draws, expected);
}

// Left of and above the origin the tile offset has to be rounded down: x -5 lies in the tile that
// starts at -10 and so reads column 5, and y -3 reads row 7. The % operator of C++ would give -5
// and -3, which are not positions in the picture. The region lies wholly above the 20 x 20
// graphics and is drawn all the same, so Draw follows the region it is given and does not cut it
// to the size.
TEST(ImageGraphics, RepeatLinesUpTilesLeftOfAndAboveTheOrigin)
{
    auto image = GraphicsTest::MakeImage(10, 10, &GraphicsTest::Quadrants);
    const void* native = GraphicsTest::NativeOf(*image);
    CImageGraphics graphics(true);
    graphics.SetImage(*image, nullptr);
    graphics.SetDrawMode(CImageGraphics::kRepeat);
    graphics.SetSize(C2DSize(20, 20));
    CDrawRecorder recorder;
    CSimple2DRegion region(C2DRectangle(-5, -3, 10, 3));
    graphics.Draw(recorder, &region);
    const std::vector<Draw> expected = {
        {native, {5, 7, 5, 3}, {-5, -3, 5, 3}, -1},
        {native, {0, 7, 5, 3}, {0, -3, 5, 3}, -1},
    };
    EXPECT_EQ(recorder.draws, expected);
}

TEST(ImageGraphics, OpacityAppliesWhenDrawnFromTheImageButNotFromTheStretchCache)
{
    auto image = GraphicsTest::MakeImage(10, 10, &GraphicsTest::Quadrants);
    CImageGraphics graphics(true);
    graphics.SetAlphaImage(*image, nullptr, 100);
    // The size equals the picture's, so the repeat needs a single tile and every mode comes down
    // to exactly one draw.
    graphics.SetSize(C2DSize(10, 10));
    for (int mode : {CImageGraphics::kPlain, CImageGraphics::kRepeat, CImageGraphics::kStretch})
    {
        SCOPED_TRACE(mode);
        graphics.SetDrawMode(mode);
        CDrawRecorder recorder;
        graphics.Draw(recorder, nullptr);
        // This has to be an ASSERT, because the next line indexes the first draw.
        ASSERT_EQ(recorder.draws.size(), 1u);
        // Plain and repeat hand the 100 on to the surface, while the stretch arrives there as a
        // draw at 255.
        EXPECT_EQ(recorder.draws[0].opacity, mode == CImageGraphics::kStretch ? 255 : 100);
    }
}

// The three colour channels differ from each other, so a fill that mixed up their order could not
// match the drawn picture.
std::uint32_t Teal(int, int, int, int)
{
    return 0xFF1E8C96u;
}

// An opaque picture of one pixel stretched is that pixel everywhere: it is filled, without a
// bitmap of the graphics' size, and shows what a picture of that colour drawn through the
// stretch cache shows, in the whole graphics and in a part; another picture after it stretches.
TEST(ImageGraphics, AStretchedOpaquePixelIsFilledAsTheStretchCacheDrawsIt)
{
    auto pixel = GraphicsTest::MakeImage(1, 1, &Teal);
    // The same colour in more than one pixel keeps this picture off the one-pixel fill, which
    // makes it the reference for what the stretch cache shows.
    auto block = GraphicsTest::MakeImage(3, 2, &Teal);
    auto quadrants = GraphicsTest::MakeImage(10, 10, &GraphicsTest::Quadrants);
    const C2DSize size(37, 23);
    // Draws into a new canvas each time and returns its pixels. The inner braces end the surface's
    // life before the snapshot is taken.
    const auto draw = [&size](CImageGraphics& graphics, const CSimple2DRegion* region)
    {
        auto canvas = GraphicsTest::MakeCanvas(size.GetWidth(), size.GetHeight());
        {
            std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
            graphics.Draw(*surface, region);
        }
        return GraphicsTest::Snapshot(*canvas).argb;
    };
    const CSimple2DRegion part(C2DRectangle(5, 4, 20, 9));
    // The cast gives both list elements the same pointer type; with a bare nullptr the type of the
    // list could not be deduced.
    for (const CSimple2DRegion* region : {static_cast<const CSimple2DRegion*>(nullptr), &part})
    {
        SCOPED_TRACE(region != nullptr ? "a part" : "the whole");
        CImageGraphics filled(true);
        filled.SetImage(*pixel, nullptr);
        filled.SetDrawMode(CImageGraphics::kStretch);
        filled.SetSize(size);
        CImageGraphics cached(true);
        cached.SetAlphaImage(*block, nullptr, 255);
        cached.SetDrawMode(CImageGraphics::kStretch);
        cached.SetSize(size);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing long lists of pixels; the
        // trace says which of the two regions failed.
        EXPECT_TRUE(draw(filled, region) == draw(cached, region));

        // The graphics that has just been filled now gets a real picture. It must match one that
        // never held the single pixel, so nothing of the fill may survive SetImage.
        filled.SetImage(*quadrants, nullptr);
        CImageGraphics quadrantsAlone(true);
        quadrantsAlone.SetImage(*quadrants, nullptr);
        quadrantsAlone.SetDrawMode(CImageGraphics::kStretch);
        quadrantsAlone.SetSize(size);
        EXPECT_TRUE(draw(filled, region) == draw(quadrantsAlone, region));
    }
}

TEST(ImageGraphics, StretchRescalesOnlyAfterANewImageOrSize)
{
    auto red = GraphicsTest::MakeImage(4, 4, &Red);
    auto blue = GraphicsTest::MakeImage(4, 4, &Blue);
    CImageGraphics graphics(true);
    graphics.SetImage(*red, nullptr);
    graphics.SetDrawMode(CImageGraphics::kStretch);
    graphics.SetSize(C2DSize(12, 8));

    // The surface is declared after the canvas and is destroyed when the lambda returns, so
    // callers read a canvas that is no longer being drawn on.
    auto drawn = [&graphics](int w, int h)
    {
        auto canvas = GraphicsTest::MakeCanvas(w, h);
        std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
        graphics.Draw(*surface, nullptr);
        return canvas;
    };
    // The pixel (11, 7) is the last corner of the 12 x 8 graphics and lies outside the 4 x 4
    // source, so it is red only if the picture was really stretched.
    EXPECT_EQ(GraphicsTest::PixelAt(*drawn(12, 8), 11, 7), 0xFFFF0000u);

    graphics.SetImage(*blue, nullptr); // no event, but the next draw shows the new picture
    EXPECT_EQ(GraphicsTest::PixelAt(*drawn(12, 8), 11, 7), 0xFF0000FFu);

    graphics.SetSize(C2DSize(20, 10));
    auto larger = drawn(20, 10);
    // The corner (19, 9) lies outside the earlier 12 x 8 stretch, so a bitmap kept from that size
    // could not cover it.
    EXPECT_EQ(GraphicsTest::PixelAt(*larger, 19, 9), 0xFF0000FFu);
    EXPECT_EQ(GraphicsTest::PixelAt(*larger, 0, 0), 0xFF0000FFu);
}

// Without a picture no mode may touch the canvas, and neither may a stretch to 0 x 0 although it
// has one. The canvas is compared with its own earlier pixels, so the test does not depend on what
// a new canvas holds.
TEST(ImageGraphics, EmptyPicturesAndEmptyStretchesDrawNothing)
{
    auto image = GraphicsTest::MakeImage(10, 10, &GraphicsTest::Quadrants);
    struct CCase
    {
        int mode;
        bool withImage;
        C2DSize size;
    };
    const CCase cases[] = {
        {CImageGraphics::kPlain, false, {8, 8}},
        {CImageGraphics::kRepeat, false, {8, 8}},
        {CImageGraphics::kStretch, false, {8, 8}},
        {CImageGraphics::kStretch, true, {0, 0}},
    };
    for (const CCase& c : cases)
    {
        SCOPED_TRACE(c.mode);
        CImageGraphics graphics(true);
        if (c.withImage)
            graphics.SetImage(*image, nullptr);
        graphics.SetDrawMode(c.mode);
        graphics.SetSize(c.size);
        auto canvas = GraphicsTest::MakeCanvas(8, 8);
        const auto before = GraphicsTest::Snapshot(*canvas).argb;
        std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
        graphics.Draw(*surface, nullptr);
        surface.reset();
        EXPECT_EQ(GraphicsTest::Snapshot(*canvas).argb, before);
    }
}

TEST(ImageGraphics, DrawModeChangesRedrawTheWholeSizeAndNewImagesDoNot)
{
    auto image = GraphicsTest::MakeImage(10, 10, &GraphicsTest::Quadrants);
    CImageGraphics graphics(true);
    graphics.SetSize(C2DSize(30, 20));
    // The log is attached after SetSize, so that whatever the resize raises is not counted.
    GraphicsTest::CRedrawLog log(graphics);

    // Setting plain on a new graphics raises nothing, because it is not a change of mode. The two
    // image setters are silent as well, so whoever swaps a picture has to ask for the redraw.
    graphics.SetDrawMode(CImageGraphics::kPlain);
    graphics.SetImage(*image, nullptr);
    graphics.SetAlphaImage(*image, nullptr, 10);
    EXPECT_TRUE(log.rectangles.empty());

    graphics.SetDrawMode(CImageGraphics::kRepeat);
    ASSERT_EQ(log.rectangles.size(), 1u);
    EXPECT_EQ(log.rectangles[0], C2DRectangle(0, 0, 30, 20));
}

TEST(ImageGraphics, FitsItsSizeToTheImageAndReportsAlphaOfItsEntry)
{
    CImageGraphics graphics(true);
    EXPECT_TRUE(graphics.UsesAlpha()); // the initial empty picture is transparent
    auto image = GraphicsTest::MakeImage(7, 5, &GraphicsTest::Quadrants);
    graphics.SetImage(*image, nullptr);
    EXPECT_FALSE(graphics.UsesAlpha());
    TessellarTest::CCounter changes;
    graphics.GetSizeChangedEvent().AddListener(&changes);
    graphics.FitSizeToImage();
    // The second call finds the size already at 7 x 5 and must not raise the event again, hence
    // the count of 1.
    graphics.FitSizeToImage();
    // The counter is declared after the graphics and is destroyed first, so it is detached before
    // the graphics could be left holding a pointer to it.
    graphics.GetSizeChangedEvent().DetachListener(&changes);
    EXPECT_EQ(graphics.GetSize(), C2DSize(7, 5));
    EXPECT_EQ(changes.count, 1);
}

struct CHitCase
{
    const char* what;
    bool hitTestable;
    int mode;
    bool emptyImage;
    C2DPoint point;
    bool hit;
};

// A 10 x 10 picture whose mask takes the mouse on its left half; the graphics is 40 x 40.
const CHitCase kHitCases[] = {
    {"plain inside the mask's white", true, CImageGraphics::kPlain, false, {3, 2}, true},
    {"plain inside the mask's black", true, CImageGraphics::kPlain, false, {7, 2}, false},
    {"plain beyond the picture", true, CImageGraphics::kPlain, false, {13, 2}, false},
    {"repeat in a later tile's white", true, CImageGraphics::kRepeat, false, {23, 12}, true},
    {"repeat in a later tile's black", true, CImageGraphics::kRepeat, false, {17, 2}, false},
    {"repeat left of the origin", true, CImageGraphics::kRepeat, false, {-7, 2}, false},
    {"repeat of an empty picture", true, CImageGraphics::kRepeat, true, {3, 2}, false},
    {"stretch anywhere", true, CImageGraphics::kStretch, false, {39, 39}, true},
    {"stretch of an empty picture", true, CImageGraphics::kStretch, true, {500, -3}, true},
    {"not hit-testable plain", false, CImageGraphics::kPlain, false, {3, 2}, false},
    {"not hit-testable repeat", false, CImageGraphics::kRepeat, false, {3, 2}, false},
    {"not hit-testable stretch", false, CImageGraphics::kStretch, false, {3, 2}, false},
};

// Repeat reduces the point to a tile before it asks the mask: x 23 becomes 3, which is white, and
// x 17 becomes 7, which is black. The point (-7, 2) would also reduce to 3, so its miss comes from
// the bound at the origin and not from the mask. Stretch asks neither mask, picture nor size: even
// (500, -3) hits a 40 x 40 graphics, so a caller has to check the bounds itself.
TEST(ImageGraphics, HitTestsFollowTheModeAndTheMask)
{
    auto image = GraphicsTest::MakeImage(10, 10, &GraphicsTest::Quadrants);
    auto mask = GraphicsTest::MakeBitmap(10, 10, &LeftHalfWhite);
    for (const CHitCase& c : kHitCases)
    {
        SCOPED_TRACE(c.what);
        CImageGraphics graphics(c.hitTestable);
        // An empty case leaves out the mask together with the picture.
        if (!c.emptyImage)
            graphics.SetImage(*image, mask.get());
        graphics.SetDrawMode(c.mode);
        graphics.SetSize(C2DSize(40, 40));
        EXPECT_EQ(graphics.HitTest(c.point), c.hit);
    }
}

} // namespace ImageGraphicsTests
