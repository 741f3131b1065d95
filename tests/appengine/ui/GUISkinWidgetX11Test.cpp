/*
 * Loads skins into real X11 windows and reads screen pixels back to check that layout and colours
 * reach the display. Each test writes its skin to a temporary file, shows it in a scene and
 * samples points that lie inside one box or in the bare margin. Elements are registered before the
 * scene loads the skin that names them. An autorelease pool encloses each scene, whose inner block
 * ends before the pool drains.
 */
#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "SkinWindowScene.h"
#include "appengine/ui/GUISkinWidget.h"
#include "appengine/ui/SkinUIStandardElements.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "support/XvfbFixture.h"

#include <filesystem>
#include <fstream>

using namespace TessellarTest;

// Each test runs with a private Xvfb server and the X11 bridge on it.
class SkinOnDisplay : public CXvfbFixture
{
};

TEST_F(SkinOnDisplay, TheSkinWidgetShowsItsSkinInARealWindow)
{
    RegisterTestElements(Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
    const auto path = TessellarTest::ProcessTempPath("skinui-x11.xml");
    std::ofstream(path) << R"(<SKIN background_color="#304050" margin="10" spacing="4">
  <ROW spacing="4"><BOX color="#FF0000" width="40" height="30"/><BOX color="#00FF00" width="40" height="30"/></ROW>
  <BOX color="#0000FF" width="84" height="20"/>
</SKIN>)";
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        TessellarTest::CSkinWindowScene scene("Skin", Velto::Core::C2DPoint(100, 100), Velto::Core::C2DSize(160, 120));
        ASSERT_TRUE(scene.Show(path));
        // Content (x, y) is screen (100 + x, 122 + y) below the frame's title bar.
        ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 15, 122 + 15) == 0xFF0000u; })) << "red box on screen";
        // With margin 10 and spacing 4 the red box covers x 10 to 50 and the green one 54 to 94,
        // both y 10 to 40, so x 60 is green. The blue box starts at y 10 + 30 + 4 = 44, which puts
        // (20, 50) inside it; (5, 5) lies in the margin and shows the background.
        EXPECT_EQ(ScreenPixel(100 + 60, 122 + 15), 0x00FF00u);
        EXPECT_EQ(ScreenPixel(100 + 20, 122 + 50), 0x0000FFu);
        EXPECT_EQ(ScreenPixel(100 + 5, 122 + 5), 0x304050u);
        SaveScreenshot(std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append("skinui_x11_skin.png").c_str());
    }
    pool->drain();
}

// The standard window elements on a display: the skin's second window becomes a real X11 window
// of its content's size at the position the skin gives, next to the main one.
TEST_F(SkinOnDisplay, ASkinWithASecondWindowShowsBoth)
{
    Velto::AppEngine::CSkinUIElementRegistry& registry = Velto::AppEngine::CSkinUIElementRegistry::GetInstance();
    RegisterTestElements(registry);
    Velto::AppEngine::RegisterLayoutElements(registry);
    Velto::AppEngine::RegisterWindowElements(registry);
    Velto::AppEngine::RegisterTextElements(registry);
    const auto path = TessellarTest::ProcessTempPath("skinui-x11-windows.xml");
    std::ofstream(path) << R"(<SKIN background_color="#304050" margin="10" spacing="4">
  <ROW spacing="4"><BOX color="#FF0000" width="40" height="30"/><BOX color="#00FF00" width="40" height="30"/></ROW>
  <TEXT value="Main" font_face="DejaVu Sans" font_size="14" text_color="#FFFFFF"/>
  <WINDOW id="tools" title="Tools" visible="true" h_position="300" v_position="120">
    <COLUMN margin="6" spacing="4">
      <BOX color="#0000FF" width="80" height="40"/>
      <TEXT value="Second window" font_face="DejaVu Sans" font_size="14" text_color="#FFFF00"/>
    </COLUMN>
  </WINDOW>
</SKIN>)";
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        // Created 160 wide at x 40, the main window ends at x 200, clear of the second one at x
        // 300, so neither covers the other's sample point.
        TessellarTest::CSkinWindowScene scene("Skin", Velto::Core::C2DPoint(40, 100), Velto::Core::C2DSize(160, 120));
        ASSERT_TRUE(scene.Show(path));
        for (NSWindow* native : NSWindow::standInAllWindows())
            native->displayIfNeeded();
        // Both results are kept and checked only after the screenshot, so a failed colour check
        // still leaves a picture. With margin 6 the blue box covers (6, 6) to (86, 46) of the
        // second window's content, so (40, 28) is well inside.
        const bool main = Settle([] { return ScreenPixel(40 + 15, 122 + 15) == 0xFF0000u; });
        // The second window's content starts below its title bar at (300, 120 + 22).
        const bool second = Settle([] { return ScreenPixel(300 + 40, 142 + 28) == 0x0000FFu; });
        SaveScreenshot(
            std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append("skinui_x11_two_windows.png").c_str());
        EXPECT_TRUE(main) << "the main window";
        EXPECT_TRUE(second) << "the second window";
        scene.skin.Destroy();
    }
    pool->drain();
}
