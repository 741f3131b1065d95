#include <gtest/gtest.h>

#include "LightWidgetTestSupport.h"
#include "datamodel/CaptureString.h"
#include "graphics/Font.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/Tooltip.h"
#include "gui/mac/OSXGUIUtils.h"
#include "platform/appkit/NSToolTip.h"
#include "support/CountingCommand.h"
#include "support/GoldenImage.h"

using namespace TessellarTest;
using Velto::DataModel::Objects::CCaptureString;
using Velto::Graphics::CColor;
using Velto::GUI::CLightWidgetAdapter;
using Velto::GUI::Widgets::CTooltipBase;

namespace
{

// An adapter over a root panel with one child panel, in a window.
struct TooltipScene
{
    TooltipScene()
        : root(new CPanel(log, "root", C2DRectangle(0, 0, 160, 120), CColor(200, 200, 200))),
          knob(new CPanel(log, "knob", C2DRectangle(20, 30, 40, 30), CColor(40, 60, 220))),
          adapter(*root, true), window(log)
    {
        root->AddChild(*knob, true);
        window.SetPosition(C2DPoint(100, 100));
        // The added 22 is the title bar: a window 142 high leaves the 160 by 120 of content that
        // the root panel fills.
        window.SetSize(C2DSize(160, 120 + 22));
        window.Create(nullptr);
        adapter.Create(window);
        window.SetVisible(true);
        text.SetValue("Gain: 0 dB");
    }
    NSView* View() { return adapter.GetHandle(); }
    // What Cocoa would show with the pointer resting at the top-down point of the adapter.
    std::string TextAt(int x, int y)
    {
        // Points go in top-down as the panels count them, and PointToView turns them into the
        // view's own coordinates. A null answer becomes "(none)", which keeps "no tooltip here"
        // apart from a tooltip whose text is empty.
        const char* shown =
            View()->standInToolTipAt(Velto::GUI::OSXGUIUtils::PointToView(View(), C2DPoint(x, y)));
        return shown != nullptr ? shown : "(none)";
    }

    // Members are built in this order and destroyed in reverse: the pool outlives the adapter and
    // the window, and the log exists before the panels that are given it.
    CPoolScope pool;
    std::vector<std::string> log;
    CCaptureString text;
    // The scene deletes neither panel itself; both are handed on with a true flag in the
    // constructor.
    CPanel* root;
    CPanel* knob;
    CLightWidgetAdapter adapter;
    CTestFrameWindow window;
};

} // namespace

TEST(NativeTooltip, ALightWidgetsTooltipFollowsItsPlaceVisibilityAndCurrentText)
{
    TooltipScene scene;
    CTooltipBase tooltip(scene.text);
    ASSERT_TRUE(tooltip.Create(*scene.knob, &scene.adapter));
    ASSERT_EQ(scene.View()->standInToolTipCount(), 1u);
    // The knob covers x 20 to 60 and y 30 to 60, so (25, 35) lies inside it and (5, 5) only over
    // the root.
    EXPECT_EQ(scene.TextAt(25, 35), "Gain: 0 dB");
    EXPECT_EQ(scene.TextAt(5, 5), "(none)");

    // The text is read when Cocoa asks, not when it changes.
    scene.text.SetValue("Gain: -3 dB");
    EXPECT_EQ(scene.TextAt(25, 35), "Gain: -3 dB");

    // Now the knob covers x 100 to 140 and y 70 to 100: the old point must go silent and (105, 75)
    // must answer, without a second Create.
    scene.knob->SetPosition(C2DPoint(100, 70));
    EXPECT_EQ(scene.TextAt(25, 35), "(none)");
    EXPECT_EQ(scene.TextAt(105, 75), "Gain: -3 dB");

    scene.knob->SetVisible(false);
    EXPECT_EQ(scene.View()->standInToolTipCount(), 0u) << "nothing shows, nothing is registered";
    // Showing the knob registers the tooltip again at the place it was moved to, not where it was
    // created.
    scene.knob->SetVisible(true);
    EXPECT_EQ(scene.TextAt(105, 75), "Gain: -3 dB");

    // A light widget outside any host tree has nowhere to register.
    CPanel loose(scene.log, "loose", C2DRectangle(0, 0, 10, 10));
    CTooltipBase other(scene.text);
    // Passing a valid adapter is not enough: the panel has no parent that leads to it.
    EXPECT_FALSE(other.Create(loose, &scene.adapter));
}

TEST(NativeTooltip, AWidgetWithoutSizeRegistersOnceItGetsOneAndDestructionRemovesIt)
{
    TooltipScene scene;
    scene.adapter.SetSize(C2DSize(0, 0));
    {
        CTooltipBase tooltip(scene.text);
        // Create succeeds even though an empty area registers nothing; the tooltip waits for a
        // size, and its tag stays -1 until then.
        EXPECT_TRUE(tooltip.Create(scene.adapter));
        EXPECT_EQ(scene.View()->standInToolTipCount(), 0u);
        EXPECT_EQ(tooltip.GetTag(), -1);
        scene.adapter.SetSize(C2DSize(160, 120));
        EXPECT_EQ(scene.View()->standInToolTipCount(), 1u);
        // A point near the far corner shows that the registered area has the full new size.
        EXPECT_EQ(scene.TextAt(150, 110), "Gain: 0 dB");

        // Through the window: its content widget.
        CTooltipBase viaWindow(scene.text);
        EXPECT_TRUE(viaWindow.Create(scene.window));
        // Both tooltips sit on the same view, each with its own registration.
        EXPECT_EQ(scene.View()->standInToolTipCount(), 2u);
    }
    // Leaving the block destroyed both tooltips, and each took its registration along.
    EXPECT_EQ(scene.View()->standInToolTipCount(), 0u);
}

TEST(NativeTooltip, SettingTheHeldFontAgainKeepsAWorkingCopy)
{
    CCaptureString text;
    CTooltipBase tooltip(text);
    Velto::Graphics::CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetHeight(11);
    tooltip.SetFont(Velto::Graphics::CFont(description));
    // The argument refers to the font the tooltip already holds, so the new copy has to be made
    // before the old font is released.
    tooltip.SetFont(*tooltip.GetFont());
    ASSERT_NE(tooltip.GetFont(), nullptr);
    EXPECT_EQ(tooltip.GetFont()->GetHeight(), 11);
    EXPECT_EQ(tooltip.GetTextColor(), CColor(0, 0, 0));
}

TEST(NativeTooltip, TheShownTooltipDrawsItsTextInThePlainLook)
{
    TooltipScene scene;
    CTooltipBase tooltip(scene.text);
    ASSERT_TRUE(tooltip.Create(*scene.knob, &scene.adapter));
    NSWindow* shown = AppKitStandIn::ShowToolTip(
        scene.View(), Velto::GUI::OSXGUIUtils::PointToView(scene.View(), C2DPoint(30, 40)));
    ASSERT_NE(shown, nullptr);
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = shown->standInPixels(&width, &height);
    EXPECT_TRUE(MatchesGolden(CopyPixels(pixels, width, height, width), "gui/native_tooltip", 8));
    // The test holds the shown window, so it takes it off the screen and releases it.
    shown->orderOut();
    shown->release();
}

TEST(Tooltip, ItsOwnTextIsEmptyUntilSetAndShowsAsSetWhenCocoaAsks)
{
    TooltipScene scene;
    Velto::GUI::Widgets::CTooltip tooltip;
    ASSERT_TRUE(tooltip.Create(*scene.knob, &scene.adapter));
    EXPECT_EQ(scene.TextAt(25, 35), "") << "never set: the empty string, not none";

    TessellarTest::CCounter announced;
    tooltip.GetText().GetValueChangedEvent().AddListener(&announced);
    tooltip.SetText("Bypass");
    // The same text a second time still counts as a change, hence two announcements below.
    tooltip.SetText("Bypass");
    EXPECT_EQ(announced.count, 2) << "each assignment is announced";
    EXPECT_EQ(scene.View()->standInToolTipCount(), 1u) << "and nothing else happens";
    EXPECT_EQ(scene.TextAt(25, 35), "Bypass");
    tooltip.SetText(nullptr);
    EXPECT_EQ(scene.TextAt(25, 35), "");
    // The counter was declared after the tooltip and is destroyed first, so it must be detached
    // while both exist.
    tooltip.GetText().GetValueChangedEvent().DetachListener(&announced);
}

TEST(Tooltip, TheShownTooltipDrawsItsOwnText)
{
    TooltipScene scene;
    Velto::GUI::Widgets::CTooltip tooltip(true);
    tooltip.SetText("Solo");
    // Created on the whole adapter, with the text set beforehand: (100, 100) below lies outside
    // the knob and still gets the tooltip.
    ASSERT_TRUE(tooltip.Create(scene.adapter));
    NSWindow* shown = AppKitStandIn::ShowToolTip(
        scene.View(), Velto::GUI::OSXGUIUtils::PointToView(scene.View(), C2DPoint(100, 100)));
    ASSERT_NE(shown, nullptr);
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = shown->standInPixels(&width, &height);
    EXPECT_TRUE(MatchesGolden(CopyPixels(pixels, width, height, width), "gui/tooltip", 8));
    shown->orderOut();
    shown->release();
}
