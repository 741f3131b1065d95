// Light widgets that show a graphics object or a picture: what they draw inside a tree, the
// redraws their graphics send up to the host, and who deletes the graphics.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "../TestPictures.h"
#include "core/Ownership.h"
#include "graphics/SimpleGraphics.h"
#include "graphics/toolkit/BitmapLightWidget.h"
#include "graphics/toolkit/GraphicsLightWidget.h"

using namespace Velto::Graphics;
using Velto::GUI::ILightWidgetHost;
using Velto::GUI::LightWidgets::CBitmapLightWidget;
using Velto::GUI::LightWidgets::CGraphicsLightWidget;

namespace ToolkitLightWidgetTests
{

// Stands in for the window above a widget tree and keeps the redraw rectangles in the order they
// arrive. The tests clear the list after setting up, so that it holds only what the steps under
// test send.
class CHost final : public ILightWidgetHost
{
public:
    bool IsShown() const override { return true; }
    void InvalidateRect(const C2DRectangle& rectangle) override { rectangles.push_back(rectangle); }
    bool IsInKeyWindow() const override { return false; }
    void ConvertToScreen(C2DPoint&) const override {}

    std::vector<C2DRectangle> rectangles;
};

class CCountedDrawer final : public CColorDrawer
{
public:
    CCountedDrawer(CColor color, int& deletions) : CColorDrawer(color, true), m_deletions(deletions) {}
    ~CCountedDrawer() override { ++m_deletions; }

private:
    // A reference to the test's counter, which must therefore be declared before the drawer and
    // outlive it.
    int& m_deletions;
};

TEST(GraphicsLightWidget, DrawsItsGraphicsUnderItsChildrenAndForwardsTheirRedraws)
{
    CHost host;
    // Borrowed by a child of the panel: it must outlive the tree.
    C2DRectangleGraphics frame;
    // Created with new because the panel is told to own it. The pointer stays usable for the
    // changes below as long as the panel lives.
    auto* fill = new CColorDrawer(CColor(40, 70, 160), true);
    fill->SetSize(C2DSize(28, 20));
    CGraphicsLightWidget panel(fill, Velto::Core::kOwned);
    panel.SetHost(&host, nullptr);
    EXPECT_EQ(&panel.GetGraphics(), fill);
    // The widget has taken over the size its graphics already had when it was passed in.
    EXPECT_EQ(panel.GetSize(), C2DSize(28, 20));

    frame.SetColor(CColor(250, 220, 40));
    frame.SetSize(C2DSize(10, 8));
    // The panel holds this widget, but the widget only borrows the frame, which is a local of the
    // test and must not be deleted with it.
    auto* outline = new CGraphicsLightWidget(&frame, Velto::Core::kBorrowed);
    outline->SetPosition(C2DPoint(3, 4));
    panel.AddChild(*outline, true);

    auto* picture = new CBitmapLightWidget;
    std::unique_ptr<ISharedImage> image(GraphicsTest::MakeImage(6, 4, &GraphicsTest::Quadrants));
    picture->GetImageGraphics().SetImage(*image, nullptr);
    picture->GetImageGraphics().SetDrawMode(CImageGraphics::kStretch);
    picture->SetSize(C2DSize(12, 8));
    picture->SetPosition(C2DPoint(15, 10));
    panel.AddChild(*picture, true);

    // Sizing and adding the children may have sent redraws of their own, so the log starts afresh.
    host.rectangles.clear();
    fill->SetColor(CColor(40, 70, 161));
    frame.SetColor(CColor(250, 40, 40));
    // The fill reports its own 28 by 20. The frame reports 10 by 8 at its corner, and on the way
    // up the position of its widget moves that to (3, 4).
    EXPECT_EQ(host.rectangles, (std::vector<C2DRectangle>{C2DRectangle(0, 0, 28, 20), C2DRectangle(3, 4, 10, 8)}));

    // The panel of 28 by 20 is moved by 2 each way, which leaves a border of 2 pixels all round
    // where drawing outside the panel would show.
    auto canvas = GraphicsTest::MakeCanvas(32, 24);
    std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
    surface->Translate(C2DVector(2, 2));
    panel.GetRecursiveGraphics().Draw(*surface, nullptr);
    // The surface is given up before the pixels of the canvas are read.
    surface.reset();
    EXPECT_TRUE(GraphicsTest::MatchesGolden(GraphicsTest::Snapshot(*canvas), "graphics-light-widget", 0));
}

TEST(GraphicsLightWidget, DeletesOnlyAnOwnedGraphicsAndLetsABorrowedOneGo)
{
    int deletions = 0;
    {
        // The widget lives only within these braces, so its destructor has run before the count is
        // checked.
        CGraphicsLightWidget owner(new CCountedDrawer(CColor(), deletions), Velto::Core::kOwned);
    }
    EXPECT_EQ(deletions, 1);

    CHost host;
    CCountedDrawer borrowed(CColor(), deletions);
    borrowed.SetSize(C2DSize(5, 5));
    {
        CGraphicsLightWidget widget(&borrowed, Velto::Core::kBorrowed);
        widget.SetHost(&host, nullptr);
        borrowed.SetColor(CColor(9, 9, 9));
        EXPECT_EQ(host.rectangles.size(), 1u);
    }
    // Still the one deletion from the owned drawer: the second widget is gone and the borrowed
    // drawer is not.
    EXPECT_EQ(deletions, 1);
    // No longer connected: neither the redraw nor the size event reaches the gone widget.
    borrowed.SetColor(CColor(1, 1, 1));
    borrowed.SetSize(C2DSize(7, 7));
    EXPECT_EQ(host.rectangles.size(), 1u);
}

TEST(BitmapLightWidget, DrawsNothingUntilGivenAPictureAndFollowsItsGraphics)
{
    CHost host;
    CBitmapLightWidget widget;
    widget.SetHost(&host, nullptr);
    widget.SetPosition(C2DPoint(1, 1));
    widget.SetSize(C2DSize(8, 6));
    host.rectangles.clear();

    auto canvas = GraphicsTest::MakeCanvas(10, 8);
    // Taken before anything is drawn, to prove below that an empty widget leaves each pixel as it
    // was.
    const GraphicsTest::CPixels blank = GraphicsTest::Snapshot(*canvas);
    {
        std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
        widget.GetRecursiveGraphics().Draw(*surface, nullptr);
    }
    EXPECT_EQ(GraphicsTest::Snapshot(*canvas).argb, blank.argb);
    EXPECT_FALSE(widget.HitTest(C2DPoint(2, 2)));

    // The way the skin's image element sets it up: image, mode, then the size of the picture.
    std::unique_ptr<ISharedImage> image(GraphicsTest::MakeImage(4, 3, &GraphicsTest::Quadrants));
    widget.GetImageGraphics().SetImage(*image, nullptr);
    widget.GetImageGraphics().SetDrawMode(CImageGraphics::kRepeat);
    // Sizes go both ways: SetSize on the widget gave 8 by 6, and fitting the graphics to its
    // picture now makes the widget 4 by 3.
    widget.GetImageGraphics().FitSizeToImage();
    EXPECT_EQ(widget.GetSize(), C2DSize(4, 3));
    ASSERT_FALSE(host.rectangles.empty());
    // The first redraw came while the widget was still 8 by 6. It starts at (0, 0) although the
    // widget stands at (1, 1): the topmost widget reports in its own coordinates.
    EXPECT_EQ(host.rectangles.front(), C2DRectangle(0, 0, 8, 6));
    EXPECT_TRUE(widget.HitTest(C2DPoint(2, 2)));

    // Not a multiple of the 4 by 3 picture: two repeats fit each way and one more column and row
    // are left, so the golden also shows a repeat that is cut off.
    widget.SetSize(C2DSize(9, 7));
    {
        std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
        widget.GetRecursiveGraphics().Draw(*surface, nullptr);
    }
    EXPECT_TRUE(GraphicsTest::MatchesGolden(GraphicsTest::Snapshot(*canvas), "bitmap-light-widget", 0));
}

} // namespace ToolkitLightWidgetTests
