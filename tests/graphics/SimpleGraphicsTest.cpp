// Colour fills and outline rectangles: goldens, the sizes that draw nothing, events, hit answers.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "TestPictures.h"
#include "graphics/Simple2DRegion.h"
#include "graphics/SimpleGraphics.h"

using namespace Velto::Graphics;

namespace SimpleGraphicsTests
{

// Two drawers paint one canvas: the first is given a region smaller than its size, the second no
// region at all. The golden holds both results.
TEST(ColorDrawer, FillsTheRegionOrItsWholeSize)
{
    CColorDrawer drawer(CColor(30, 90, 200), true);
    drawer.SetSize(C2DSize(20, 14));
    auto canvas = GraphicsTest::MakeCanvas(24, 16);
    std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
    CSimple2DRegion region(C2DRectangle(3, 2, 9, 6));
    drawer.Draw(*surface, &region);
    drawer.SetColor(CColor(220, 120, 20));
    // The second fill lands on 14 to 20 across and 10 to 14 down, clear of the first region, which
    // ends at 12 and 8.
    surface->Translate(C2DVector(14, 10));
    CColorDrawer whole(CColor(20, 160, 60), false);
    whole.SetSize(C2DSize(6, 4));
    whole.Draw(*surface, nullptr);
    // The surface is let go before the canvas is read, so the snapshot is taken once drawing is
    // over.
    surface.reset();
    EXPECT_TRUE(GraphicsTest::MatchesGolden(GraphicsTest::Snapshot(*canvas), "color-drawer", 0));
}

TEST(ColorDrawer, RedrawsForANewColourAndAnswersHitsAsBuilt)
{
    CColorDrawer drawer(CColor(1, 2, 3), true);
    drawer.SetSize(C2DSize(8, 5));
    // The log starts after SetSize, so only the colour changes below can appear in it.
    GraphicsTest::CRedrawLog log(drawer);
    drawer.SetColor(CColor(1, 2, 3));
    EXPECT_TRUE(log.rectangles.empty());
    drawer.SetColor(CColor(1, 2, 4));
    // One step of blue is enough of a change, and it asks for the whole 8 by 5 box.
    EXPECT_EQ(log.rectangles, std::vector<C2DRectangle>{C2DRectangle(0, 0, 8, 5)});
    // The answer is the flag given to the constructor, not a test of the point, which lies far
    // outside the box.
    EXPECT_TRUE(drawer.HitTest(C2DPoint(100, -100)));
    EXPECT_FALSE(drawer.UsesAlpha());
    CColorDrawer transparentToTheMouse(CColor(), false);
    EXPECT_FALSE(transparentToTheMouse.HitTest(C2DPoint(0, 0)));
}

TEST(RectangleGraphics, OutlinesItsWholeSize)
{
    C2DRectangleGraphics frame;
    frame.SetColor(CColor(200, 30, 30));
    frame.SetPenStyle(2);
    frame.SetSize(C2DSize(12, 8));
    auto canvas = GraphicsTest::MakeCanvas(16, 10);
    std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
    // The 12 by 8 frame then spans 2 to 14 and 1 to 9, leaving a grey margin on all sides of the
    // 16 by 10 canvas where a misplaced line would show.
    surface->Translate(C2DVector(2, 1));
    frame.Draw(*surface, nullptr);
    surface.reset();
    EXPECT_TRUE(GraphicsTest::MatchesGolden(GraphicsTest::Snapshot(*canvas), "rectangle-outline", 0));
}

// Records the outlines asked of it.
class COutlineRecorder : public CDrawSurface
{
public:
    // There is no surface behind the recorder; the override keeps the rectangle instead of drawing
    // it.
    COutlineRecorder() : CDrawSurface(nullptr) {}
    void DrawRectangle(const C2DRectangle& rectangle) override { outlines.push_back(rectangle); }
    std::vector<C2DRectangle> outlines;
};

TEST(RectangleGraphics, OnlyASizeOfNothingBothWaysDrawsNothing)
{
    struct CCase
    {
        C2DSize size;
        bool draws;
    };
    // A size that is zero one way only still has to ask for its outline; just the first case, zero
    // both ways, asks for nothing.
    const CCase cases[] = {{{0, 0}, false}, {{0, 10}, true}, {{10, 0}, true}, {{3, 2}, true}};
    for (const CCase& c : cases)
    {
        SCOPED_TRACE(c.size.GetWidth());
        C2DRectangleGraphics frame;
        frame.SetSize(c.size);
        COutlineRecorder recorder;
        frame.Draw(recorder, nullptr);
        if (c.draws)
            EXPECT_EQ(recorder.outlines, std::vector<C2DRectangle>{C2DRectangle(C2DPoint(0, 0), c.size)});
        else
            EXPECT_TRUE(recorder.outlines.empty());
    }
}

TEST(RectangleGraphics, RedrawsForChangedSettingsAndNeverTakesTheMouse)
{
    C2DRectangleGraphics frame;
    EXPECT_EQ(frame.GetColor(), CColor(255, 255, 255));
    frame.SetSize(C2DSize(9, 4));
    GraphicsTest::CRedrawLog log(frame);
    // White and pen style 0 are what a new frame already has, so setting them again must stay
    // silent.
    frame.SetColor(CColor(255, 255, 255));
    frame.SetPenStyle(0);
    EXPECT_TRUE(log.rectangles.empty());
    frame.SetColor(CColor(0, 0, 0));
    frame.SetPenStyle(1);
    // Two changes give two entries for the whole box; they aren't merged into one.
    EXPECT_EQ(log.rectangles, std::vector<C2DRectangle>(2, C2DRectangle(0, 0, 9, 4)));
    EXPECT_FALSE(frame.HitTest(C2DPoint(1, 1)));
    EXPECT_TRUE(frame.UsesAlpha());
}

} // namespace SimpleGraphicsTests
