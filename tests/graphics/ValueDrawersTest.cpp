// The value drawers: one picture per state, film strip frames and the linear bar, against goldens
// and by the image parts they draw.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "TestPictures.h"
#include "graphics/MultiBitmapLinearDrawer.h"
#include "graphics/MultiFilmStripDrawer.h"
#include "graphics/MultiImageDrawer.h"
#include "graphics/Simple2DRegion.h"

using namespace Velto::Graphics;
using GraphicsTest::CDrawRecorder;
using Velto::DataModel::GUIWidgets::CMultiBitmapLinearDrawer;

namespace ValueDrawersTests
{

using Draw = CDrawRecorder::CDraw;

// Every pixel is opaque. The one pixel rim differs from the inside, so a golden shows when a piece
// of the track was taken from the wrong place in the picture.
std::uint32_t TrackPlain(int x, int y, int width, int height)
{
    const bool edge = y == 0 || y == height - 1 || x == 0 || x == width - 1;
    return edge ? 0xFF303848u : 0xFF8090A8u;
}

// Same layout as TrackPlain with other colors: in a golden the place where the colors change is
// the place the value reaches.
std::uint32_t TrackSelected(int x, int y, int width, int height)
{
    const bool edge = y == 0 || y == height - 1 || x == 0 || x == width - 1;
    return edge ? 0xFF803000u : 0xFFF08020u;
}

// For tests that look only at sizes, source rectangles or hits. Used as a mask, it takes the mouse
// at each pixel.
std::uint32_t White(int, int, int, int)
{
    return 0xFFFFFFFFu;
}

// Tells a second picture from the White or track ones. Used as a mask, it takes no hit although
// its alpha is full, so the color decides and not the alpha.
std::uint32_t Black(int, int, int, int)
{
    return 0xFF000000u;
}

// The draws that really show something, without the empty pieces of zero margins.
std::vector<Draw> Visible(const std::vector<Draw>& draws)
{
    // A bar draws its margins as pieces of their own, so a margin of 0 leaves a draw with an empty
    // source. Dropping these lets a test list just the pieces that cover pixels; the order of the
    // rest is kept.
    std::vector<Draw> visible;
    std::copy_if(draws.begin(), draws.end(), std::back_inserter(visible),
                 [](const Draw& d) { return !d.source.IsEmpty(); });
    return visible;
}

// The canvas is exactly as large as the graphics, so its size must be set before the call. The
// surface is destroyed on return, while the bitmap it drew on lives on in the returned pointer.
std::unique_ptr<CDIBBitmap> Render(I2DGraphics& graphics)
{
    const C2DSize size = graphics.GetSize();
    auto canvas = GraphicsTest::MakeCanvas(size.GetWidth(), size.GetHeight());
    std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
    graphics.Draw(*surface, nullptr);
    return canvas;
}

// ----- one picture per state -----

TEST(MultiImageDrawer, ShowsTheEntryOfItsIndexCutToTheArea)
{
    // Neither picture is the largest both ways: the width of 10 comes from one and the height of 4
    // from the other, which gives 10 by 4.
    auto small = GraphicsTest::MakeImage(6, 4, &GraphicsTest::Quadrants);
    auto large = GraphicsTest::MakeImage(10, 3, &GraphicsTest::Quadrants);
    CMultiImageDrawer drawer;
    drawer.images.SetImagesCount(2);
    drawer.images.SetImage(0, *small, nullptr);
    drawer.images.SetImage(1, *large, nullptr);
    EXPECT_EQ(drawer.GetMaxImageSize(), C2DSize(10, 4));
    drawer.FitSizeToImages();
    EXPECT_EQ(drawer.GetSize(), C2DSize(10, 4));

    // The log starts after the size is set, so it holds only what the index changes cause. Index 0
    // is already the current one and asks for no redraw.
    GraphicsTest::CRedrawLog log(drawer);
    drawer.SetImageIndex(0);
    EXPECT_TRUE(log.rectangles.empty());
    drawer.SetImageIndex(1);
    // The whole area of the drawer is redrawn, not just the 10 by 3 of the new picture: the old
    // one reached down to row 3, which has to be cleared.
    EXPECT_EQ(log.rectangles, std::vector<C2DRectangle>{C2DRectangle(0, 0, 10, 4)});

    CDrawRecorder recorder;
    // The region covers columns 2 to 6 and rows 1 to 9. The picture ends after row 2, so 5 by 2
    // pixels remain, and source and destination agree because the picture is drawn from the
    // corner.
    CSimple2DRegion region(C2DRectangle(2, 1, 5, 9));
    drawer.Draw(recorder, &region);
    EXPECT_EQ(recorder.draws,
              (std::vector<Draw>{{GraphicsTest::NativeOf(*large), {2, 1, 5, 2}, {2, 1, 5, 2}, -1}}));
    EXPECT_FALSE(drawer.UsesAlpha());
    drawer.SetImageIndex(5); // a missing entry: nothing drawn, nothing hit, transparent
    EXPECT_TRUE(drawer.UsesAlpha());
    EXPECT_FALSE(drawer.HitTest(C2DPoint(1, 1)));
}

// ----- film strips -----

TEST(MultiFilmStripDrawer, DrawsEachFrameAsItsGolden)
{
    auto strip = GraphicsTest::MakeFilmStrip(12, 8, 4);
    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        CMultiFilmStripDrawer drawer;
        drawer.images.SetImagesCount(1);
        drawer.images.SetImage(0, *strip, nullptr);
        // The frame count has to be known before the size is fitted: with it the size is that of
        // one frame, 12 by 8, and not that of the whole strip.
        drawer.frameCount = 4;
        drawer.FitSizeToImages();
        ASSERT_EQ(drawer.GetSize(), C2DSize(12, 8));
        drawer.SetFrameIndex(frame);
        EXPECT_TRUE(GraphicsTest::MatchesGolden(GraphicsTest::Snapshot(*Render(drawer)),
                                                "filmstrip-frame-" + std::to_string(frame), 0));
    }
}

TEST(MultiFilmStripDrawer, FrameOffsetsAlongTheStrip)
{
    struct CCase
    {
        bool vertical;
        C2DSize strip;
        int frames;
        int frame;
        C2DRectangle source;
    };
    // A frame is the strip's length divided by the count in whole pixels. 2048 / 64 is 32, so
    // frame 10 starts at row 320. 100 / 3 is 33, so frame 2 starts at column 66 and ends at 98;
    // column 99 belongs to no frame.
    const CCase cases[] = {
        {true, {32, 2048}, 64, 10, {0, 320, 32, 32}},
        {false, {100, 10}, 3, 1, {33, 0, 33, 10}},
        {false, {100, 10}, 3, 2, {66, 0, 33, 10}},
    };
    for (const CCase& c : cases)
    {
        SCOPED_TRACE(c.frame);
        auto strip = GraphicsTest::MakeImage(c.strip.GetWidth(), c.strip.GetHeight(), &White);
        CMultiFilmStripDrawer drawer;
        drawer.images.SetImagesCount(1);
        drawer.images.SetImage(0, *strip, nullptr);
        drawer.frameCount = c.frames;
        drawer.vertical = c.vertical;
        drawer.FitSizeToImages();
        drawer.SetFrameIndex(c.frame);
        CDrawRecorder recorder;
        drawer.Draw(recorder, nullptr);
        ASSERT_EQ(recorder.draws.size(), 1u);
        EXPECT_EQ(recorder.draws[0].source, c.source);
        // Whatever its place in the strip, a frame is drawn at the corner of the drawer and is not
        // scaled.
        EXPECT_EQ(recorder.draws[0].destination, C2DRectangle(C2DPoint(0, 0), c.source.GetSize()));
    }
}

TEST(MultiFilmStripDrawer, HitTestsTheMaskAtTheFramesPlace)
{
    auto strip = GraphicsTest::MakeImage(32, 2048, &White);
    CDIBBitmap mask(C2DSize(32, 2048), 32);
    // One mask pixel is set, at column 5 of row 325, with 32 pixels to a row. Frame 10 starts at
    // row 320, so the pixel lies at (5, 5) of that frame. In frame 9 the same point reads row 293
    // and misses.
    static_cast<std::uint32_t*>(mask.GetBits())[325 * 32 + 5] = 0xFFFFFFFFu;
    CMultiFilmStripDrawer drawer;
    drawer.images.SetImagesCount(1);
    drawer.images.SetImage(0, *strip, &mask);
    drawer.frameCount = 64;
    drawer.SetFrameIndex(10);
    EXPECT_TRUE(drawer.HitTest(C2DPoint(5, 5)));
    EXPECT_FALSE(drawer.HitTest(C2DPoint(6, 5)));
    drawer.SetFrameIndex(9);
    EXPECT_FALSE(drawer.HitTest(C2DPoint(5, 5)));
}

TEST(MultiFilmStripDrawer, FitsToTheLargestStripCutIntoFrames)
{
    // Cut into 100 frames, the strips give 30 by 30, 32 by 29 and 31 by 32. Width and height are
    // the largest of each, here from two different strips.
    auto a = GraphicsTest::MakeImage(30, 3000, &White);
    auto b = GraphicsTest::MakeImage(32, 2900, &White);
    auto c = GraphicsTest::MakeImage(31, 3200, &White);
    CMultiFilmStripDrawer drawer;
    drawer.images.SetImagesCount(3);
    drawer.images.SetImage(0, *a, nullptr);
    drawer.images.SetImage(1, *b, nullptr);
    drawer.images.SetImage(2, *c, nullptr);
    drawer.frameCount = 100;
    drawer.FitSizeToImages();
    EXPECT_EQ(drawer.GetSize(), C2DSize(32, 32));
}

TEST(MultiFilmStripDrawer, AStripWithoutFramesCountsAsOneFrame)
{
    auto strip = GraphicsTest::MakeImage(10, 40, &White);
    // A count of zero or less must neither divide by zero nor give a negative size: the whole
    // strip of 10 by 40 is then the one frame.
    for (int frames : {0, -3})
    {
        SCOPED_TRACE(frames);
        CMultiFilmStripDrawer drawer;
        drawer.images.SetImagesCount(1);
        drawer.images.SetImage(0, *strip, nullptr);
        drawer.frameCount = frames;
        drawer.SetFrameIndex(0);
        drawer.FitSizeToImages();
        EXPECT_EQ(drawer.GetSize(), C2DSize(10, 40));
        CDrawRecorder recorder;
        drawer.Draw(recorder, nullptr);
        ASSERT_EQ(recorder.draws.size(), 1u);
        EXPECT_EQ(recorder.draws[0].source, C2DRectangle(0, 0, 10, 40));
        EXPECT_TRUE(drawer.HitTest(C2DPoint(3, 3)));
        // Laid out horizontally the one frame is 10 pixels wide, so frame 1 would start at column
        // 10, where the picture has ended.
        drawer.vertical = 0;
        drawer.SetFrameIndex(1);
        EXPECT_FALSE(drawer.HitTest(C2DPoint(3, 3))); // one frame only: frame 1 lies beyond it
    }
}

TEST(MultiFilmStripDrawer, RedrawsOnlyForADifferentPictureOrFrame)
{
    auto strip = GraphicsTest::MakeImage(10, 40, &White);
    auto other = GraphicsTest::MakeImage(10, 40, &Black);
    CMultiFilmStripDrawer drawer;
    drawer.images.SetImagesCount(4);
    // Entries 0 and 1 hold the same picture, entry 2 another one, and entry 3 stays empty.
    drawer.images.SetImage(0, *strip, nullptr);
    drawer.images.SetImage(1, *strip, nullptr);
    drawer.images.SetImage(2, *other, nullptr);
    drawer.SetSize(C2DSize(10, 10));
    GraphicsTest::CRedrawLog log(drawer);

    // The pictures are compared, not the indexes: the index moves on, but nothing looks different
    // and no redraw is sent.
    drawer.SetImageIndex(1); // the same picture
    EXPECT_EQ(drawer.GetImageIndex(), 1);
    EXPECT_EQ(log.rectangles.size(), 0u);
    drawer.SetImageIndex(2);
    EXPECT_EQ(log.rectangles.size(), 1u);
    drawer.SetImageIndex(3); // an empty entry
    EXPECT_EQ(log.rectangles.size(), 2u);
    drawer.SetFrameIndex(0);
    EXPECT_EQ(log.rectangles.size(), 2u);
    // The current entry is still the empty one, yet a new frame index asks for a redraw of the
    // full area. The assert on the count comes first because back() needs a log that is not empty.
    drawer.SetFrameIndex(2);
    ASSERT_EQ(log.rectangles.size(), 3u);
    EXPECT_EQ(log.rectangles.back(), C2DRectangle(0, 0, 10, 10));
}

// ----- linear bar -----

struct CBarCase
{
    const char* golden;
    bool horizontal;
    bool reversed;
    float value;
    // Margins in pixels at the two ends of the track. The value is spread over what lies between
    // them.
    int before, after;
};

// Each track is 40 long and its margins take 8, which leaves 32 for the value: 0.25 covers 8
// pixels and 0.5 covers 16. The vertical margins differ, 3 and 5, so that mixing them up changes
// the picture.
const CBarCase kBarCases[] = {
    {"linear-horizontal-0", true, false, 0.0f, 4, 4},
    {"linear-horizontal-025", true, false, 0.25f, 4, 4},
    {"linear-horizontal-05", true, false, 0.5f, 4, 4},
    {"linear-horizontal-1", true, false, 1.0f, 4, 4},
    {"linear-horizontal-reversed-05", true, true, 0.5f, 4, 4},
    {"linear-vertical-025", false, false, 0.25f, 3, 5},
    {"linear-vertical-1", false, false, 1.0f, 3, 5},
};

// A bar over two pictures of its own size: entry 0 of each catalog is another state's picture.
struct CBar
{
    // All three pictures have the size of the bar, so a position on the bar is the same position
    // in either picture.
    CBar(const C2DSize& size)
        : plain(GraphicsTest::MakeImage(size.GetWidth(), size.GetHeight(), &TrackPlain)),
          selected(GraphicsTest::MakeImage(size.GetWidth(), size.GetHeight(), &TrackSelected)),
          other(GraphicsTest::MakeImage(size.GetWidth(), size.GetHeight(), &Black))
    {
        drawer.plainImages.SetImagesCount(2);
        drawer.selectedImages.SetImagesCount(2);
        // The black picture sits at index 0 in both catalogs. A drawer that ignored its image
        // index would show it, and both the goldens and the compared pointers would differ.
        drawer.plainImages.SetImage(0, *other, nullptr);
        drawer.selectedImages.SetImage(0, *other, nullptr);
        drawer.plainImages.SetImage(1, *plain, nullptr);
        drawer.selectedImages.SetImage(1, *selected, nullptr);
        drawer.SetImageIndex(1);
        drawer.FitSizeToImages();
    }
    const void* Plain() const { return GraphicsTest::NativeOf(*plain); }
    const void* Selected() const { return GraphicsTest::NativeOf(*selected); }

    // Declared before the drawer and so destroyed after it: the pictures outlive the drawer whose
    // catalogs were given them.
    std::unique_ptr<ISharedImage> plain, selected, other;
    CMultiBitmapLinearDrawer drawer;
};

TEST(MultiBitmapLinearDrawer, DrawsEachPositionAsItsGolden)
{
    for (const CBarCase& c : kBarCases)
    {
        SCOPED_TRACE(c.golden);
        // A new bar for each case, so that no setting carries over from the one before.
        CBar bar(c.horizontal ? C2DSize(40, 8) : C2DSize(8, 40));
        bar.drawer.SetHorizontal(c.horizontal);
        bar.drawer.SetReversed(c.reversed);
        bar.drawer.SetValue(c.value);
        bar.drawer.SetMarginBefore(c.before);
        bar.drawer.SetMarginAfter(c.after);
        EXPECT_TRUE(GraphicsTest::MatchesGolden(GraphicsTest::Snapshot(*Render(bar.drawer)), c.golden, 0));
    }
}

TEST(MultiBitmapLinearDrawer, PiecesOfAHorizontalTrackWithMargins)
{
    CBar bar(C2DSize(100, 10));
    bar.drawer.SetHorizontal(true);
    bar.drawer.SetMarginBefore(5);
    bar.drawer.SetMarginAfter(5);
    bar.drawer.SetValue(0.5f);
    CDrawRecorder recorder;
    bar.drawer.Draw(recorder, nullptr);
    // Between the margins lie 100 - 5 - 5 = 90 pixels, and half of them, 45, are selected: the
    // change comes at 5 + 45 = 50. The margin before goes with the selected part, the margin after
    // with the plain one. Each piece is cut from the place where it is drawn.
    const std::vector<Draw> expected = {
        {bar.Selected(), {0, 0, 5, 10}, {0, 0, 5, 10}, -1},
        {bar.Selected(), {5, 0, 45, 10}, {5, 0, 45, 10}, -1},
        {bar.Plain(), {50, 0, 45, 10}, {50, 0, 45, 10}, -1},
        {bar.Plain(), {95, 0, 5, 10}, {95, 0, 5, 10}, -1},
    };
    EXPECT_EQ(recorder.draws, expected);
}

TEST(MultiBitmapLinearDrawer, PiecesOfAVerticalTrackGrowUpward)
{
    CBar bar(C2DSize(10, 100));
    bar.drawer.SetValue(0.25f);
    CDrawRecorder recorder;
    bar.drawer.Draw(recorder, nullptr);
    // Without margins the value covers 100 * 0.25 = 25 pixels, counted from the bottom: rows 75 to
    // 99 are selected and the 75 rows above are plain.
    const std::vector<Draw> expected = {
        {bar.Plain(), {0, 0, 10, 75}, {0, 0, 10, 75}, -1},
        {bar.Selected(), {0, 75, 10, 25}, {0, 75, 10, 25}, -1},
    };
    EXPECT_EQ(Visible(recorder.draws), expected);
}

TEST(MultiBitmapLinearDrawer, TheEndsTakeTheMarginsAlong)
{
    for (bool horizontal : {true, false})
    {
        for (float value : {0.0f, 1.0f})
        {
            SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
            SCOPED_TRACE(value);
            CBar bar(horizontal ? C2DSize(60, 10) : C2DSize(10, 60));
            bar.drawer.SetHorizontal(horizontal);
            bar.drawer.SetMarginBefore(7);
            bar.drawer.SetMarginAfter(3);
            bar.drawer.SetValue(value);
            CDrawRecorder recorder;
            bar.drawer.Draw(recorder, nullptr);
            // At either end one of the two middle pieces has no length. Its picture would be the
            // wrong one, but it covers no pixel, so it is left out before the pictures are
            // compared.
            const auto draws = Visible(recorder.draws);
            // Without this check a drawer that draws nothing would pass, as the loop would have
            // nothing to compare.
            ASSERT_FALSE(draws.empty());
            for (const Draw& d : draws)
                EXPECT_EQ(d.picture, value == 0.0f ? bar.Plain() : bar.Selected());
        }
    }
}

TEST(MultiBitmapLinearDrawer, SettingsRedrawOnlyWhenTheyChange)
{
    CBar bar(C2DSize(20, 6));
    auto& d = bar.drawer;
    GraphicsTest::CRedrawLog log(d);
    d.SetValue(0.0f);
    // A NaN is unequal to every number, itself included, so a plain test for a changed value would
    // let it in. It must leave the value at 0 and send no redraw.
    d.SetValue(std::numeric_limits<float>::quiet_NaN());
    d.SetImageIndex(1);
    d.SetReversed(false);
    d.SetHorizontal(false);
    d.SetMarginBefore(0);
    d.SetMarginAfter(0);
    EXPECT_TRUE(log.rectangles.empty());
    EXPECT_EQ(d.GetValue(), 0.0f);

    d.SetValue(0.5f);
    d.SetImageIndex(0);
    d.SetReversed(true);
    d.SetHorizontal(true);
    d.SetMarginBefore(2);
    d.SetMarginAfter(2);
    // Six settings were changed, and each sent one redraw of the whole bar.
    EXPECT_EQ(log.rectangles, std::vector<C2DRectangle>(6, C2DRectangle(0, 0, 20, 6)));
    // Reversed, the two catalogs swap their parts: the plain pictures now fill the value and the
    // selected ones show the rest.
    EXPECT_EQ(&d.GetFillCatalog(), &d.plainImages);
    EXPECT_EQ(&d.GetRestCatalog(), &d.selectedImages);
}

TEST(MultiBitmapLinearDrawer, HitTestsThePictureShownAtThePoint)
{
    // The selected picture takes the mouse everywhere, the plain one nowhere: a hit says which
    // picture the drawer tested.
    CBar bar(C2DSize(20, 20));
    auto white = GraphicsTest::MakeBitmap(20, 20, &White);
    auto black = GraphicsTest::MakeBitmap(20, 20, &Black);
    bar.drawer.plainImages.SetImage(1, *bar.plain, black.get());
    bar.drawer.selectedImages.SetImage(1, *bar.selected, white.get());
    // A quarter of 20 is 5 pixels. Horizontally columns 0 to 4 are selected and column 5 is the
    // first plain one; vertically rows 15 to 19 are selected and row 14 is the last plain one.
    bar.drawer.SetValue(0.25f);

    bar.drawer.SetHorizontal(true);
    EXPECT_TRUE(bar.drawer.HitTest(C2DPoint(4, 10)));
    EXPECT_FALSE(bar.drawer.HitTest(C2DPoint(5, 10)));
    // Vertical: the value grows upward, so the selected picture shows at the bottom.
    bar.drawer.SetHorizontal(false);
    EXPECT_FALSE(bar.drawer.HitTest(C2DPoint(10, 14)));
    EXPECT_TRUE(bar.drawer.HitTest(C2DPoint(10, 15)));
    EXPECT_TRUE(bar.drawer.HitTest(C2DPoint(10, 19)));
}

TEST(MultiBitmapLinearDrawer, UsesAlphaWhenEitherPictureDoes)
{
    CBar bar(C2DSize(20, 6));
    EXPECT_FALSE(bar.drawer.UsesAlpha());
    // The value is still 0, so no selected pixel shows. The drawer counts as transparent all the
    // same: the answer depends on the pictures of both catalogs and not on the value.
    bar.drawer.selectedImages.SetAlphaImage(1, *bar.selected, nullptr, 255);
    EXPECT_TRUE(bar.drawer.UsesAlpha());
}

} // namespace ValueDrawersTests
