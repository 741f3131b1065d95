#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "appengine/ui/GUISkinWidget.h"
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
    const auto path = std::filesystem::temp_directory_path() / "tessellar-skinui-x11.xml";
    std::ofstream(path) << R"(<SKIN background_color="#304050" margin="10" spacing="4">
  <ROW spacing="4"><BOX color="#FF0000" width="40" height="30"/><BOX color="#00FF00" width="40" height="30"/></ROW>
  <BOX color="#0000FF" width="84" height="20"/>
</SKIN>)";
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        Velto::GUI::CFrameWindow window;
        window.SetPosition(Velto::Core::C2DPoint(100, 100));
        window.SetSize(Velto::Core::C2DSize(160, 120 + 22));
        window.SetTitle("Skin");
        window.Create(nullptr);
        Velto::GUI::CCustomWidget content(false);
        content.SetSize(Velto::Core::C2DSize(160, 120));
        content.Create(window);
        Velto::AppEngine::CGUISkinWidget skin;
        ASSERT_TRUE(skin.Open(content, path.string().c_str(), true));
        window.SetVisible(true);
        window.GetHandle()->displayIfNeeded();
        // Content (x, y) is screen (100 + x, 122 + y) below the frame's title bar.
        ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 15, 122 + 15) == 0xFF0000u; })) << "red box on screen";
        EXPECT_EQ(ScreenPixel(100 + 60, 122 + 15), 0x00FF00u);
        EXPECT_EQ(ScreenPixel(100 + 20, 122 + 50), 0x0000FFu);
        EXPECT_EQ(ScreenPixel(100 + 5, 122 + 5), 0x304050u);
        SaveScreenshot(std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append("skinui_x11_skin.png").c_str());
    }
    pool->drain();
}
