// A parameter's value text on a real display: a double click opens the floating panel at the
// mouse, a typed value and Return set the parameter and close the panel.

#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "SkinWindowScene.h"
#include "appengine/model/SkinModel.h"
#include "appengine/ui/GUISkinWidget.h"
#include "appengine/ui/SkinUIStandardElements.h"
#include "gui/CustomWidget.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/X11Bridge.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "support/XvfbFixture.h"

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>

using namespace TessellarTest;

namespace TextEditOnDisplayTest
{

class TextEditOnDisplay : public CXvfbFixture
{
protected:
    // Sends both halves of a key stroke without waiting; they take effect once a later Settle call
    // lets the application handle them.
    static void Press(Window window, KeySym symbol)
    {
        SendKey(window, KeyPress, symbol);
        SendKey(window, KeyRelease, symbol);
    }
};

// The result lies beside the fixtures folder: for a folder /a/fixtures and the name x.png it is
// /a/x.png.
std::string OutputPath(const char* name)
{
    return std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append(name).string();
}

// Hidden windows are passed over, so null stands both for not yet opened and for already closed;
// the test waits for each in turn.
NSWindow* WindowTitled(const char* title)
{
    for (NSWindow* window : NSWindow::standInAllWindows())
        if (window->title() == title && window->isVisible())
            return window;
    return nullptr;
}

} // namespace TextEditOnDisplayTest

using namespace TextEditOnDisplayTest;

TEST_F(TextEditOnDisplay, ATypedValueAndReturnSetTheParameter)
{
    Velto::AppEngine::CSkinUIElementRegistry& registry =
        Velto::AppEngine::CSkinUIElementRegistry::GetInstance();
    RegisterTestElements(registry);
    Velto::AppEngine::RegisterTextElements(registry);
    Velto::AppEngine::RegisterTextEditElements(registry);
    const auto path = TessellarTest::ProcessTempPath("text-edit-x11.xml");
    std::ofstream(path) << R"(<SKIN background_color="#202020" margin="8" text_color="#FFFFFF">
  <MODEL><PARAM id="gain" name="Gain" min="0" max="10" default="2"/></MODEL>
  <PARAM_TEXT_CONTROL param_id="gain" width="80" height="20" text_color_hover="#FFFF00"/>
</SKIN>)";
    // The inner block destroys the scene before the pool is drained below.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        TessellarTest::CSkinWindowScene scene("Texts", Velto::Core::C2DPoint(100, 100), Velto::Core::C2DSize(160, 40));
        ASSERT_TRUE(scene.Show(path));
        Velto::GUI::CFrameWindow& window = scene.window;
        Velto::AppEngine::CGUISkinWidget& skin = scene.skin;
        const Window xWindow = AppKitStandIn::CX11Bridge::GetXWindow(window.GetHandle());
        ASSERT_NE(xWindow, 0u);
        Velto::DataModel::ICaptureParam* gain =
            Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(
                skin.GetSkinUI().GetSkinModel().GetObjects(), "gain", false);
        ASSERT_NE(gain, nullptr);

        // The value text at content (8, 8), 80 x 20: two presses at one place are a double click.
        for (int click = 0; click < 2; ++click)
        {
            // The text covers x 8 to 88 and y 8 to 28, so (20, 18) lies inside it.
            SendButton(xWindow, ButtonPress, Button1, 20, 18);
            SendButton(xWindow, ButtonRelease, Button1, 20, 18);
        }
        NSWindow* panel = nullptr;
        // Each try assigns panel, so it points to the window as soon as the wait succeeds. The
        // title is the parameter's name, Gain, not its id.
        ASSERT_TRUE(Settle([&] { return (panel = TextEditOnDisplayTest::WindowTitled("Gain")) != nullptr; }))
            << "the panel opened";
        const Window xPanel = AppKitStandIn::CX11Bridge::GetXWindow(panel);
        ASSERT_NE(xPanel, 0u);
        EXPECT_TRUE(gain->IsCapturing()) << "the open panel is one gesture";

        // The whole text is selected: typing replaces it.
        Press(xPanel, XK_7);
        Press(xPanel, XK_period);
        Press(xPanel, XK_5);
        panel->displayIfNeeded();
        int typed = 0;
        // The condition is false for twenty rounds on purpose: that gives the key events and the
        // drawing time to finish before the picture is taken. The result of the wait is ignored.
        Settle([&] { return ++typed > 20; });
        SaveScreenshot(TextEditOnDisplayTest::OutputPath("skinui_x11_text_edit_typing.png").c_str());
        EXPECT_EQ(gain->GetValue(), 2.0) << "nothing reaches the parameter before Return";

        Press(xPanel, XK_Return);
        const auto runPending = [] { NSApp->standInRunPending(); };
        // 7.5 is exact in binary, so == is enough. runPending is handed in so that work posted to
        // the application runs while the test waits.
        ASSERT_TRUE(CXvfbDisplay::Settle([&] { return gain->GetValue() == 7.5; }, runPending))
            << gain->GetValue();
        // Both conditions are awaited together, as the panel may vanish and the capture end in
        // different rounds.
        ASSERT_TRUE(CXvfbDisplay::Settle(
            [&] { return TextEditOnDisplayTest::WindowTitled("Gain") == nullptr && !gain->IsCapturing(); },
            runPending))
            << "Return closed the panel and ended the gesture";
        window.GetHandle()->displayIfNeeded();
        int rounds = 0;
        // Twenty more rounds let the repaint finish before the second picture.
        Settle([&] { return ++rounds > 20; });
        SaveScreenshot(TextEditOnDisplayTest::OutputPath("skinui_x11_text_edit_after.png").c_str());
    }
    pool->drain();
}
