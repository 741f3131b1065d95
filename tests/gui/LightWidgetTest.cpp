/*
 * Checks light widgets without a window, by building small trees of panels and watching what comes
 * out of them. For invalidation, a recording host at the root collects the rectangles that get
 * through, after clipping by the parent and by opaque siblings above. Its list grows with each
 * change, so a test empties it just before the one call it wants to measure. The other tests read
 * counters and getters: opacity limits, the child list, the widget state, the draws saved by a
 * buffer, and the visible rectangle.
 */
#include <gtest/gtest.h>

#include <memory>

#include "LightWidgetTestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"

using namespace TessellarTest;
using Velto::GUI::CLightWidget;

namespace
{

// A hosted root 100 x 100 with a below (10, 10, 30 x 30) and an opaque cover above it.
struct InvalidationScene
{
    // The host is set before the children are added, and the list is emptied last, so a test
    // starts with no rectangles left over from the setup.
    InvalidationScene()
        : root(log, "root", C2DRectangle(0, 0, 100, 100)), below(log, "below", C2DRectangle(10, 10, 30, 30)),
          cover(log, "cover", C2DRectangle(0, 0, 60, 60))
    {
        root.SetHost(&host, nullptr);
        root.AddChild(below, false);
        root.AddChild(cover, false);
        host.rectangles.clear();
    }

    // Members are destroyed from the bottom up: the two borrowed children go before the root, and
    // the root before the host it points to.
    std::vector<std::string> log;
    CRecordingHost host;
    CPanel root;
    CPanel below;
    CPanel cover;
};

} // namespace

TEST(LightWidget, InvalidationSkipsWhatOpaqueSiblingsAboveCover)
{
    struct Case
    {
        const char* name;
        C2DRectangle cover;
        bool coverUsesAlpha;
        float coverOpacity;
        std::vector<C2DRectangle> expected;
    };
    // The widget below spans 10 to 40 both ways. A cover reaching x = 25 over its full height
    // leaves a strip from 25 to 40, which is {25, 10, 15, 30}. A cover in the middle leaves a
    // ring, which is no single rectangle, so the whole area is reported.
    const Case cases[] = {
        {"covered completely", {0, 0, 60, 60}, false, 1.0f, {}},
        {"covered on its left part", {0, 0, 25, 60}, false, 1.0f, {{25, 10, 15, 30}}},
        {"covered in the middle only", {20, 20, 5, 5}, false, 1.0f, {{10, 10, 30, 30}}},
        {"see-through graphics cover nothing", {0, 0, 60, 60}, true, 1.0f, {{10, 10, 30, 30}}},
        {"a group opacity covers nothing", {0, 0, 60, 60}, false, 0.5f, {{10, 10, 30, 30}}},
        {"not overlapping", {50, 50, 10, 10}, false, 1.0f, {{10, 10, 30, 30}}},
    };
    for (const Case& c : cases)
    {
        InvalidationScene scene;
        scene.cover.SetVisible(false);
        scene.cover.SetPosition(c.cover.GetOrigin());
        scene.cover.SetSize(c.cover.GetSize());
        scene.cover.graphics.usesAlpha = c.coverUsesAlpha;
        scene.cover.SetOpacity(c.coverOpacity);
        scene.cover.SetVisible(true);
        // Moving, resizing and showing the cover may report rectangles too; only those from the
        // next call count.
        scene.host.rectangles.clear();
        scene.below.Invalidate();
        EXPECT_EQ(scene.host.rectangles, c.expected) << c.name;
    }
}

TEST(LightWidget, ASeeThroughSiblingCoversWithItsOpaqueChildren)
{
    InvalidationScene scene;
    scene.cover.graphics.usesAlpha = true;
    // The cover's own graphics hide nothing now, but this opaque child hides x from 0 to 30. Of
    // the widget below, 10 to 40, the part from 30 to 40 is left.
    CPanel patch(scene.log, "patch", C2DRectangle(0, 0, 30, 60));
    scene.cover.AddChild(patch, false);
    scene.host.rectangles.clear();
    scene.below.Invalidate();
    EXPECT_EQ(scene.host.rectangles, std::vector<C2DRectangle>{C2DRectangle(30, 10, 10, 30)});
    scene.cover.RemoveChild(patch);
}

// Which siblings lie above follows the list as it is now: after the covered widget comes to the
// front, and after the cover does, its invalidation is reduced by what is above it then.
TEST(LightWidget, InvalidationFollowsTheSiblingsOrderAsItChanges)
{
    InvalidationScene scene;
    scene.below.Invalidate();
    EXPECT_TRUE(scene.host.rectangles.empty()) << "covered by the opaque cover";
    scene.below.BringToFront();
    // Drops whatever the change of order reported by itself.
    scene.host.rectangles.clear();
    scene.below.Invalidate();
    EXPECT_EQ(scene.host.rectangles, std::vector<C2DRectangle>{C2DRectangle(10, 10, 30, 30)}) << "now on top";
    scene.cover.BringToFront();
    scene.host.rectangles.clear();
    scene.below.Invalidate();
    EXPECT_TRUE(scene.host.rectangles.empty()) << "covered again";
}

TEST(LightWidget, InvalidationIsClippedByTheParentAndNeedsAShownTree)
{
    InvalidationScene scene;
    scene.root.RemoveChild(scene.cover);
    // At (90, 90) the 30 x 30 widget would reach 120, but the root ends at 100, so 10 x 10
    // remains.
    scene.below.SetPosition(C2DPoint(90, 90));
    scene.host.rectangles.clear();
    scene.below.Invalidate();
    EXPECT_EQ(scene.host.rectangles, std::vector<C2DRectangle>{C2DRectangle(90, 90, 10, 10)});

    // The widget and its place are the same as before; only the host's answer differs, and that
    // alone stops the report.
    scene.host.shown = false;
    scene.host.rectangles.clear();
    scene.below.Invalidate();
    EXPECT_TRUE(scene.host.rectangles.empty());
}

TEST(LightWidget, OpacityIsKeptWithinZeroAndOne)
{
    const std::pair<float, float> cases[] = {{0.5f, 0.5f}, {1.5f, 1.0f}, {-0.25f, 0.0f}, {0.0f, 0.0f}, {7.0f, 1.0f}};
    for (const auto& [given, kept] : cases)
    {
        std::vector<std::string> log;
        CPanel panel(log, "panel", C2DRectangle(0, 0, 10, 10));
        // Starts from a value that no case expects, so a call that was ignored could not pass for
        // a correct one.
        panel.SetOpacity(0.25f);
        panel.SetOpacity(given);
        EXPECT_EQ(panel.GetOpacity(), kept) << given;
        EXPECT_EQ(panel.IsTransparent(), kept < 1.0f) << given;
    }
}

TEST(LightWidget, ChildListBookkeeping)
{
    std::vector<std::string> log;
    CPanel parent(log, "parent", C2DRectangle(0, 0, 50, 50));
    CPanel first(log, "first", C2DRectangle(0, 0, 10, 10));
    // Made on the heap because the parent owns it for a while; once it is removed, the test has to
    // delete it.
    auto* second = new CPanel(log, "second", C2DRectangle(0, 0, 10, 10));
    parent.AddChild(first, false);
    parent.AddChild(*second, false);

    // Adding again keeps the place and changes only the owned flag.
    EXPECT_TRUE(parent.AddChild(*second, true));
    ASSERT_EQ(parent.GetChildCount(), 2U);
    EXPECT_EQ(&parent.GetChild(1), second);

    CPanel stranger(log, "stranger", C2DRectangle(0, 0, 10, 10));
    EXPECT_FALSE(parent.RemoveChild(stranger));

    // The front is the end of the list, so the first child moves from index 0 to 1.
    first.BringToFront();
    EXPECT_EQ(&parent.GetChild(1), &first);
    EXPECT_EQ(first.GetParent(), &parent);

    // A removed owned child is handed back alive, without parent.
    EXPECT_TRUE(parent.RemoveChild(*second));
    EXPECT_EQ(second->GetParent(), nullptr);
    delete second;

    // A borrowed child deleted first leaves its parent's list.
    {
        CPanel shortLived(log, "short", C2DRectangle(0, 0, 5, 5));
        parent.AddChild(shortLived, false);
    }
    // Only the first child remains: the second was removed and the short-lived one left as it was
    // destroyed.
    EXPECT_EQ(parent.GetChildCount(), 1U);
    // The remaining child is borrowed, so it is let go without being deleted and can still be
    // asked for its parent.
    parent.RemoveAllChildren();
    EXPECT_EQ(first.GetParent(), nullptr);
}

TEST(LightWidget, StateFollowsEnabledMouseOverAndFocus)
{
    std::vector<std::string> log;
    CPanel panel(log, "panel", C2DRectangle(0, 0, 10, 10));
    Velto::GUI::CEvent plain;
    EXPECT_EQ(panel.GetState(), CLightWidget::Normal);
    panel.GetLightMouseTarget().OnMouseEnter(plain);
    EXPECT_EQ(panel.GetState(), CLightWidget::MouseOver);
    // Disabled hides the mouse-over state but doesn't erase it: enabling the panel brings
    // MouseOver back without a second OnMouseEnter.
    panel.SetEnabled(false);
    EXPECT_EQ(panel.GetState(), CLightWidget::Disabled);
    panel.SetEnabled(true);
    EXPECT_EQ(panel.GetState(), CLightWidget::MouseOver);
    panel.GetLightMouseTarget().OnMouseLeave(plain);
    EXPECT_EQ(panel.GetState(), CLightWidget::Normal);
}

TEST(LightWidget, ABufferedWidgetRedrawsItsCacheOnlyAfterAChange)
{
    std::vector<std::string> log;
    CRecordingHost host;
    CPanel panel(log, "panel", C2DRectangle(0, 0, 8, 8));
    CPanel child(log, "child", C2DRectangle(2, 2, 4, 4));
    panel.AddChild(child, false);
    panel.SetHost(&host, nullptr);
    panel.SetBuffered(true);

    Velto::Graphics::CDIBBitmap target(C2DSize(8, 8), 32);
    std::unique_ptr<Velto::Graphics::IDrawSurface> surface(target.CreateDrawSurface(0));
    const auto draw = [&] { panel.GetRecursiveGraphics().Draw(*surface, nullptr); };
    // The first draw fills the cache and the second is served from it, so two calls count as one
    // draw for both panel and child.
    draw();
    draw();
    EXPECT_EQ(panel.graphics.draws, 1);
    EXPECT_EQ(child.graphics.draws, 1);

    child.Invalidate(); // climbs to the panel and marks its cache dirty
    draw();
    EXPECT_EQ(panel.graphics.draws, 2);
    // A cache made for 8 x 8 doesn't fit 10 x 10, so a new size forces a redraw just as an
    // invalidation does.
    panel.SetSize(C2DSize(10, 10));
    draw();
    EXPECT_EQ(panel.graphics.draws, 3);

    panel.SetOpacity(0.0f); // nothing at all
    draw();
    EXPECT_EQ(panel.graphics.draws, 3);
    panel.RemoveChild(child);
}

TEST(LightWidget, TheVisibleRectangleIsCutByEveryAncestor)
{
    std::vector<std::string> log;
    CPanel root(log, "root", C2DRectangle(5, 5, 100, 100));
    CPanel group(log, "group", C2DRectangle(10, 10, 30, 30));
    CPanel item(log, "item", C2DRectangle(20, 20, 40, 5));
    root.AddChild(group, false);
    group.AddChild(item, false);
    // In host coordinates the group starts at 5 + 10 = 15 and ends at 45. The item starts at 15 +
    // 20 = 35, so only 10 of its 40 units of width are visible, while its height of 5 fits.
    EXPECT_EQ(Velto::GUI::GetVisibleRectInHost(item), C2DRectangle(35, 35, 10, 5));
    // The item itself stays visible; hiding an ancestor is enough to leave nothing of it.
    group.SetVisible(false);
    EXPECT_TRUE(Velto::GUI::GetVisibleRectInHost(item).IsEmpty());
    group.RemoveChild(item);
    root.RemoveChild(group);
}
