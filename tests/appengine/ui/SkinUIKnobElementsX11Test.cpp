// A skin of bound knobs and meters on a real display: a knob dragged with X11 events turns its
// parameter, and a meter follows a moving value.

#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "SkinWindowScene.h"
#include "appengine/model/SkinModel.h"
#include "appengine/ui/GUISkinWidget.h"
#include "appengine/ui/SkinUIKnobElements.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/X11Bridge.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "support/XvfbFixture.h"

#include <filesystem>
#include <fstream>

using namespace TessellarTest;

namespace KnobsOnDisplayTest
{

class KnobsOnDisplay : public CXvfbFixture
{
protected:
    static void SendMotion(Window window, int x, int y, unsigned int state)
    {
        XEvent event{};
        event.xmotion.type = MotionNotify;
        event.xmotion.display = GetDisplay();
        event.xmotion.window = window;
        event.xmotion.x = x;
        event.xmotion.y = y;
        event.xmotion.state = state;
        event.xmotion.same_screen = True;
        XSendEvent(GetDisplay(), window, False, PointerMotionMask, &event);
    }
};

std::string OutputPath(const char* name)
{
    return std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append(name).string();
}

} // namespace KnobsOnDisplayTest

using namespace KnobsOnDisplayTest;

TEST_F(KnobsOnDisplay, ADraggedKnobTurnsItsParameterAndTheMeterFollowsItsValue)
{
    RegisterTestElements(Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
    Velto::AppEngine::RegisterKnobSliderMeterElements(
        Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
    const std::string dir = TessellarTest::SkinPictures();
    const auto path = TessellarTest::ProcessTempPath("knobs-x11.xml");
    // Two knobs, a film-strip meter and a linear meter on the moving level. The first knob's
    // whole range is 30 pixels of drag.
    std::ofstream(path) << R"(<SKIN background_color="#202020" margin="8" spacing="8">
  <MODEL>
    <PARAM id="gain" min="0" max="1" default="0"/>
    <PARAM id="pan" min="0" max="1" default="1"/>
    <PARAM id="level" min="0" max="1" default="0"/>
  </MODEL>
  <ROW spacing="8" v_align="top">
    <IMAGE_PARAM_KNOB id="k1" param_id="gain" image=")" +
                               dir + R"(knob.png" images_count="4" pixel_range="30"/>
    <IMAGE_PARAM_KNOB id="k2" param_id="pan" image=")" +
                               dir + R"(knob.png" images_count="4"/>
    <IMAGE_PARAM_METER param_id="level" image=")" +
                               dir + R"(meter.png" images_count="3"/>
    <IMAGE_PARAM_LINEAR_METER param_id="level" orientation="horizontal" image=")" +
                               dir + R"(track.png" image_selected=")" + dir +
                               R"(track_selected.png" thumb_image=")" + dir + R"(thumb.png"/>
  </ROW>
</SKIN>)";
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        TessellarTest::CSkinWindowScene scene("Knobs", Velto::Core::C2DPoint(100, 100), Velto::Core::C2DSize(160, 40));
        ASSERT_TRUE(scene.Show(path));
        Velto::GUI::CFrameWindow& window = scene.window;
        Velto::AppEngine::CGUISkinWidget& skin = scene.skin;
        const Window xWindow = AppKitStandIn::CX11Bridge::GetXWindow(window.GetHandle());
        ASSERT_NE(xWindow, 0u);
        auto find = [&](const char* id)
        {
            return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(
                skin.GetSkinUI().GetSkinModel().GetObjects(), id, false);
        };
        Velto::DataModel::ICaptureParam* gain = find("gain");
        Velto::DataModel::ICaptureParam* level = find("level");
        ASSERT_NE(gain, nullptr);
        ASSERT_NE(level, nullptr);

        // Content (x, y) is screen (100 + x, 122 + y). Knob 1 at (8, 8), knob 2 at (32, 8), the
        // meter at (56, 8), 12 x 24.
        ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 16, 122 + 16) == 0xFF0000u; }))
            << "knob 1 at frame 0";
        EXPECT_EQ(ScreenPixel(100 + 40, 122 + 16), 0xFFFF00u) << "knob 2 at its last frame";
        EXPECT_EQ(ScreenPixel(100 + 62, 122 + 12), 0x203040u) << "an empty meter";
        SaveScreenshot(OutputPath("skinui_x11_knobs_before.png").c_str());

        // Drag knob 1 up by 20 of its 30 pixels: two thirds of the range, frame 2 (blue).
        SendButton(xWindow, ButtonPress, Button1, 16, 16);
        for (int y = 15; y >= -4; --y)
            SendMotion(xWindow, 16, y, Button1Mask);
        SendButton(xWindow, ButtonRelease, Button1, 16, -4);
        ASSERT_TRUE(Settle([&] { return gain->GetValue() > 0.6; })) << gain->GetValue();
        EXPECT_NEAR(gain->GetValue(), 2.0 / 3, 1e-9);
        EXPECT_FALSE(gain->IsCapturing()) << "the drag's capture ended with the release";

        // The level moves as a meter's value would, tick by tick.
        for (int tick = 1; tick <= 10; ++tick)
            level->SetValue(tick / 10.0);
        // What the run loop does after a change that came from no event.
        window.GetHandle()->displayIfNeeded();
        ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 16, 122 + 16) == 0x0000FFu; }))
            << "knob 1 at frame 2";
        ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 62, 122 + 12) == 0x40E0FFu; })) << "a full meter";
        SaveScreenshot(OutputPath("skinui_x11_knobs_after.png").c_str());
    }
    pool->drain();
}
