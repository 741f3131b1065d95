// A skin of buttons and switches on a real display: clicks sent as X11 events step a parameter,
// hold a momentary switch at the top of its range (shown pushed) and run an action.

#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "SkinWindowScene.h"
#include "appengine/model/SkinModel.h"
#include "appengine/ui/GUISkinWidget.h"
#include "appengine/ui/SkinUIButtonElements.h"
#include "datamodel/Action.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/X11Bridge.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "support/XvfbFixture.h"

#include <filesystem>
#include <fstream>

namespace ButtonsOnDisplayTest
{

using namespace TessellarTest;

class ButtonsOnDisplay : public CXvfbFixture
{
};

std::string OutputPath(const char* name)
{
    return std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append(name).string();
}

struct CRunCounter
{
    explicit CRunCounter(Velto::DataModel::IConstAction& a) : action(a)
    {
        action.GetRunningChangedEvent().AddListener(command);
    }
    ~CRunCounter() { action.GetRunningChangedEvent().DetachListener(&command); }
    void Hit()
    {
        if (action.IsRunning())
            ++runs;
    }
    Velto::DataModel::IConstAction& action;
    int runs = 0;
    Velto::Core::TCommand<CRunCounter> command{this, &CRunCounter::Hit};
};

TEST_F(ButtonsOnDisplay, ClicksStepHoldAndRun)
{
    auto& registry = Velto::AppEngine::CSkinUIElementRegistry::GetInstance();
    RegisterTestElements(registry);
    Velto::AppEngine::RegisterButtonAndPadElements(registry);
    const std::string dir = TessellarTest::SkinPictures();
    const auto path = TessellarTest::ProcessTempPath("buttons-x11.xml");
    // A stepping button whose two 16 x 32 frames are red over green and blue over yellow; a
    // momentary switch and an action button, dark grey and green when pushed; an invisible
    // two-position button of 20 x 20.
    const std::string normal = dir + "track.png";
    const std::string pushed = dir + "track_selected.png";
    std::ofstream(path) << R"(<SKIN background_color="#202020" margin="8" spacing="8">
  <MODEL>
    <PARAM id="step" min="0" max="1" default="0"/>
    <PARAM id="hold" min="0" max="10" default="0"/>
    <PARAM id="flip" min="0" max="1" default="0"/>
    <ACTION type="CopyObject" id="copy" object_id="step"/>
  </MODEL>
  <ROW spacing="8" v_align="top">
    <IMAGE_PARAM_BUTTON id="b1" param_id="step" image=")" +
                               dir + R"(knob.png" images_count="2"/>
    <IMAGE_PARAM_TOGGLE_SWITCH param_id="hold" image=")" +
                               normal + R"(" image_hover=")" + normal + R"(" image_focus=")" + normal +
                               R"(" image_pushed=")" + pushed + R"("/>
    <IMAGE_ACTION_BUTTON action_id="copy" image=")" +
                               normal + R"(" image_hover=")" + normal + R"(" image_focus=")" + normal +
                               R"(" image_pushed=")" + pushed + R"("/>
    <INVISIBLE_PARAM_BUTTON param_id="flip" positions_count="2" width="20" height="20"/>
  </ROW>
</SKIN>)";
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        TessellarTest::CSkinWindowScene scene("Buttons", Velto::Core::C2DPoint(100, 100), Velto::Core::C2DSize(200, 48));
        ASSERT_TRUE(scene.Show(path));
        Velto::GUI::CFrameWindow& window = scene.window;
        Velto::AppEngine::CGUISkinWidget& skin = scene.skin;
        const Window xWindow = AppKitStandIn::CX11Bridge::GetXWindow(window.GetHandle());
        ASSERT_NE(xWindow, 0u);
        auto& objects = skin.GetSkinUI().GetSkinModel().GetObjects();
        auto find = [&](const char* id)
        { return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(objects, id, false); };
        Velto::DataModel::ICaptureParam* step = find("step");
        Velto::DataModel::ICaptureParam* hold = find("hold");
        Velto::DataModel::ICaptureParam* flip = find("flip");
        auto* copy =
            Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstAction>(objects, "copy", false);
        ASSERT_TRUE(step != nullptr && hold != nullptr && flip != nullptr && copy != nullptr);
        CRunCounter runs(*copy);

        // Content (x, y) is screen (100 + x, 122 + y): the 16 x 32 stepping button at (8, 8); the
        // row centres the others on its height: the 60 x 8 switch at (32, 20), the action button
        // at (100, 20), the invisible button at (168, 14).
        ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 16, 122 + 12) == 0xFF0000u; })) << "frame 0";
        SaveScreenshot(OutputPath("skinui_x11_buttons_before.png").c_str());
        EXPECT_EQ(ScreenPixel(100 + 40, 122 + 24), 0x303030u) << "the switch at rest";

        SendButton(xWindow, ButtonPress, Button1, 16, 12);
        SendButton(xWindow, ButtonRelease, Button1, 16, 12);
        ASSERT_TRUE(Settle([&] { return step->GetValue() == 1.0; })) << step->GetValue();
        EXPECT_FALSE(step->IsCapturing());
        ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 16, 122 + 12) == 0x0000FFu; })) << "frame 1";

        // Held, the switch is at the top of its range and shows its pushed image.
        SendButton(xWindow, ButtonPress, Button1, 40, 24);
        ASSERT_TRUE(Settle([&] { return hold->GetValue() == 10.0; })) << hold->GetValue();
        EXPECT_TRUE(hold->IsCapturing());
        ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 40, 122 + 24) == 0x30C030u; })) << "pushed";
        SaveScreenshot(OutputPath("skinui_x11_buttons_pushed.png").c_str());
        SendButton(xWindow, ButtonRelease, Button1, 40, 24);
        ASSERT_TRUE(Settle([&] { return hold->GetValue() == 0.0; })) << hold->GetValue();
        EXPECT_FALSE(hold->IsCapturing());
        ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 40, 122 + 24) == 0x303030u; })) << "released";

        SendButton(xWindow, ButtonPress, Button1, 110, 24);
        ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 110, 122 + 24) == 0x30C030u; })) << "pushed";
        EXPECT_EQ(runs.runs, 0) << "the action runs at the release";
        SendButton(xWindow, ButtonRelease, Button1, 110, 24);
        ASSERT_TRUE(Settle([&] { return runs.runs == 1; })) << runs.runs;

        SendButton(xWindow, ButtonPress, Button1, 178, 18);
        SendButton(xWindow, ButtonRelease, Button1, 178, 18);
        ASSERT_TRUE(Settle([&] { return flip->GetValue() == 1.0; })) << flip->GetValue();
        SaveScreenshot(OutputPath("skinui_x11_buttons_after.png").c_str());
    }
    pool->drain();
}

} // namespace ButtonsOnDisplayTest
