/*
 * Drives a native scroll pane inside a real window and reads the results from the scroll view and
 * from drawn pixels. PaneScene builds the window, root widget and pane; tests then add content,
 * send wheel events through the window and check offsets, scroller visibility and content
 * ownership. Layout and drawing are triggered by hand before the checks that depend on them.
 */
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "gui/mac/ScrollablePane.h"
#include "platform/appkit/NSScrollView.h"
#include "support/CountingCommand.h"
#include "support/GoldenImage.h"

using namespace TessellarTest;
using Velto::Graphics::CColor;
using Velto::GUI::Widgets::CScrollablePane;

namespace
{

struct PaneScene
{
    PaneScene() : root(log, "root", CColor(236, 236, 236)), window(log)
    {
        window.SetPosition(C2DPoint(40, 40));
        window.SetSize(C2DSize(160, 120 + 22));
        window.Create(nullptr);
        root.SetSize(C2DSize(160, 120));
        root.Create(window);
        pane.SetPosition(C2DPoint(10, 10));
        pane.SetSize(C2DSize(120, 100));
        // Kept for the test to assert, because a fatal gtest assertion cannot be used in a
        // constructor.
        created = pane.Create(root);
        window.SetVisible(true);
    }
    NSWindow* Native() { return window.GetHandle(); }
    NSScrollView* ScrollView() { return static_cast<NSScrollView*>(pane.GetHandle()); }
    // A content widget made inside the pane, as the settings panes make theirs.
    CTestWidget* MakeContent(const C2DSize& size, CColor colour)
    {
        // Nobody owns the widget until it is passed to SetContent with true.
        auto* content = new CTestWidget(log, "content", colour);
        content->SetSize(size);
        content->Create(pane);
        return content;
    }
    // A negative delta scrolls down, so -1 raises the offset by one line.
    void Wheel(int x, int y, double delta)
    {
        Native()->sendEvent(NSEvent::scrollEvent(BasePoint(Native(), x, y), 0, Native(), delta));
    }

    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root;
    CTestFrameWindow window;
    CScrollablePane pane;
    bool created = false;
};

} // namespace

TEST(NativeScrollablePane, ATallContentStartsAtItsTopAndScrollsByTheLineScroll)
{
    PaneScene scene;
    ASSERT_TRUE(scene.created);
    EXPECT_FALSE(scene.pane.HasVerticalScroller());
    scene.pane.SetHasVerticalScroller(true);
    EXPECT_TRUE(scene.pane.HasVerticalScroller());
    CTestWidget* content = scene.MakeContent(C2DSize(100, 300), CColor(90, 160, 90));
    scene.pane.SetContent(content, true);
    // Redoes the layout, which settles whether the scroller shows.
    scene.ScrollView()->tile();
    EXPECT_TRUE(scene.ScrollView()->standInShowsVerticalScroller());
    EXPECT_EQ(scene.ScrollView()->contentView()->scrollOffset().y, 0);
    scene.Native()->displayIfNeeded();
    // The pane starts at (10, 10), so this pixel lies in the content's second row. The expected
    // colour is (45, 80, 45), half of the content's (90, 160, 90).
    EXPECT_EQ(PixelAt(scene.Native(), 20, 11), 0x2D502Du) << "the content's top band shows at the top";

    // One wheel step over the scroll bar scrolls one line: 1 pixel until the owner sets it.
    scene.Wheel(125, 50, -1);
    EXPECT_EQ(scene.ScrollView()->contentView()->scrollOffset().y, 1);
    scene.pane.SetVerticalLineScroll(20);
    // Two lines of 20 on top of the earlier 1 give 41.
    scene.Wheel(125, 50, -2);
    EXPECT_EQ(scene.ScrollView()->contentView()->scrollOffset().y, 41);
    // 100 lines would be 2000 pixels, but the offset stops at content height minus pane height:
    // 300 - 100 = 200.
    scene.Wheel(125, 50, -100);
    EXPECT_EQ(scene.ScrollView()->contentView()->scrollOffset().y, 200) << "never past the bottom";

    // A content that fits hides the scroll bar.
    content->SetSize(C2DSize(100, 80));
    scene.ScrollView()->tile();
    EXPECT_FALSE(scene.ScrollView()->standInShowsVerticalScroller());
}

TEST(NativeScrollablePane, OwnedContentIsDeletedWhenReplacedButNotWhenSetAgain)
{
    PaneScene scene;
    CTestWidget* owned = scene.MakeContent(C2DSize(100, 300), CColor(90, 160, 90));
    // Needs no detaching: the content is deleted by the replacement below, while this counter
    // still exists.
    CCounter ownedDeleted;
    owned->GetDeletedEvent().AddListener(&ownedDeleted);
    scene.pane.SetContent(owned, true);
    // Setting the same owned widget again must not delete it as the outgoing content.
    scene.pane.SetContent(owned, true);
    EXPECT_EQ(ownedDeleted.count, 0);
    EXPECT_EQ(scene.ScrollView()->documentView(), owned->GetHandle());

    CTestWidget borrowed(scene.log, "borrowed", CColor(200, 90, 90));
    borrowed.SetSize(C2DSize(50, 50));
    borrowed.Create(scene.pane);
    CCounter borrowedDeleted;
    borrowed.GetDeletedEvent().AddListener(&borrowedDeleted);
    scene.pane.SetContent(&borrowed, false);
    EXPECT_EQ(ownedDeleted.count, 1);
    // Takes the borrowed widget out of the pane without deleting it, before it leaves scope ahead
    // of the scene.
    scene.pane.SetContent(nullptr, false);
    EXPECT_EQ(borrowedDeleted.count, 0);
    EXPECT_EQ(scene.ScrollView()->documentView(), nullptr);
    // The counter dies before the widget, whose destruction raises the event once more.
    borrowed.GetDeletedEvent().DetachListener(&borrowedDeleted);
}

TEST(NativeScrollablePane, APaneScrolledHalfWayDrawsContentAndScrollBar)
{
    PaneScene scene;
    scene.pane.SetHasVerticalScroller(true);
    scene.pane.SetVerticalLineScroll(10);
    scene.pane.SetContent(scene.MakeContent(C2DSize(105, 200), CColor(90, 120, 200)), true);
    // Five lines of 10 give offset 50, half of the 200 - 100 = 100 that can be scrolled. At x 125
    // the pointer is right of the content, which ends at 10 + 105 = 115.
    scene.Wheel(125, 50, -5);
    // Draws the new offset before the pixels are read.
    scene.Native()->displayIfNeeded();
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = scene.Native()->standInPixels(&width, &height);
    EXPECT_TRUE(MatchesGolden(CopyPixels(pixels, width, height, width), "gui/mac/native_scroll_pane", 8));
}
