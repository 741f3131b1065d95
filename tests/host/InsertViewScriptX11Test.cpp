// A preset's own skin with a script, shown by the product's bundle as the host opens an insert's
// view: the skin loads cleanly (off-screen), and on a display of the test's own a click on its
// button and a right click on its background each run the script, which counts them where the
// skin shows it.
//
// The bundle decides once per process whether its windows reach a display, so the session on the
// display runs in a process of its own (a death test's child started afresh).

#include "HostTestSettings.h"
#include "host/InsertView.h"
#include "host/ProToolsSession.h"
#include "support/XvfbServer.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace InsertViewScriptTests
{
namespace
{

using namespace Velto::OfflineHost;

// A counter, a script that adds one to it, a button that runs the script and the skin's right
// click running it too; the count is shown.
const char* const kScriptSkin = R"(<SKIN right_click_action="count_click" layout_type="column" margin="20"
      spacing="10" background_color="#203040" font_face="DejaVu Sans" font_size="14" text_color="#FFFFFF">
  <MODEL>
    <PARAM id="clicks" min="0" max="100" default="0"/>
    <ACTION id="count_click" type="Script" script="clicks += 1;" requires="clicks"/>
  </MODEL>
  <LAYER_STACK width="160" height="40">
    <PARAM_TEXT param_id="clicks" width="160" height="40"/>
    <INVISIBLE_ACTION_BUTTON action_id="count_click" width="160" height="40"/>
  </LAYER_STACK>
</SKIN>)";

// The button fills the content from (20, 20) to (180, 60); the margin around it is background.
constexpr int kButtonX = 100;
constexpr int kButtonY = 40;
constexpr int kBackgroundX = 8;
constexpr int kBackgroundY = 70;

// An insert whose preset names the skin as its own.
std::string PresetWithSkin(const std::string& skin)
{
    return "<Preset version=\"4\" progName=\"Scripted\"><inputParams count=\"88\"/>"
           "<inputCustomProperties count=\"66\"/><GUI version=\"1\" useDefault=\"0\" skinFile=\"" +
           skin + "\" changedSincePresetLoaded=\"0\"/></Preset>";
}

double Clicks(const CInsertView& view)
{
    std::string text;
    double value = -1.0;
    return view.ReadObject("clicks", text, value) == CInsertView::EObject::kParam ? value : -1.0;
}

// Runs the view's work until the condition holds (at most 30 s, for a machine under load).
bool RunUntil(CInsertView& view, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        view.Run();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The insert holding a preset whose own skin is `skin`, its view opened as the host opens it.
struct SOpenedView
{
    explicit SOpenedView(const std::string& skin)
    {
        insert = HostTest::OpenInsertWithState(session, PresetWithSkin(skin));
        if (insert < 0)
            return;
        view = std::make_unique<CInsertView>(session, insert);
        if (!view->Open(error))
            view.reset();
    }
    ~SOpenedView()
    {
        if (view)
            view->Close();
    }

    CProToolsSession session;
    int insert = -1;
    std::string error;
    std::unique_ptr<CInsertView> view;
};

class InsertViewScript : public testing::Test
{
protected:
    void SetUp() override { skin = scratch.Write("scripted.xml", kScriptSkin); }

    HostTest::CScratch scratch;
    std::string skin;
};

TEST_F(InsertViewScript, ASkinWithAScriptLoadsCleanly)
{
    setenv("TESSELLAR_HEADLESS", "1", 1);
    {
        SOpenedView opened(skin);
        ASSERT_TRUE(opened.view) << opened.error;
        std::string report;
        ASSERT_TRUE(opened.view->Capture("", report, opened.error)) << opened.error;
        EXPECT_EQ(report, "") << "the skin and its script load with no error and no warning";
        EXPECT_EQ(Clicks(*opened.view), 0.0) << "the preset's own skin shows";
    }
    unsetenv("TESSELLAR_HEADLESS");
}

void RunSession(const std::string& skin)
{
    TessellarTest::CXvfbServer server;
    const std::string why = server.Start("800x600x24");
    ASSERT_TRUE(why.empty()) << why;
    setenv("DISPLAY", server.GetName().c_str(), 1);
    unsetenv("TESSELLAR_HEADLESS");
    Display* display = XOpenDisplay(server.GetName().c_str());
    ASSERT_NE(display, nullptr);

    SOpenedView opened(skin);
    ASSERT_TRUE(opened.view) << opened.error;
    CInsertView& view = *opened.view;
    std::string error;
    Window window = 0;
    const auto find = [&]
    {
        for (const Window shown : TessellarTest::CXvfbServer::TopLevelWindows(display, true))
        {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, shown, &a) && a.width == view.GetWidth() &&
                a.height == view.GetHeight())
                window = shown;
        }
        return window != 0;
    };
    ASSERT_TRUE(RunUntil(view, find)) << "the insert's window on the display";
    ASSERT_EQ(Clicks(view), 0.0);

    TessellarTest::CXvfbServer::Click(display, window, kButtonX, kButtonY);
    EXPECT_TRUE(RunUntil(view, [&] { return Clicks(view) == 1.0; }))
        << "a click on the button ran the script";
    TessellarTest::CXvfbServer::Click(display, window, kBackgroundX, kBackgroundY, Button3);
    EXPECT_TRUE(RunUntil(view, [&] { return Clicks(view) == 2.0; }))
        << "a right click on the background ran the script";

    const std::string pictures = std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().string();
    std::string report;
    EXPECT_TRUE(view.Capture(pictures + "/insert_scripted_skin.png", report, error)) << error;
    EXPECT_EQ(report, "");
    XCloseDisplay(display);
}

TEST_F(InsertViewScript, AClickAndARightClickOnADisplayRunTheScript)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RunSession(skin);
            const int status = testing::Test::HasFailure() ? 1 : 0;
            scratch.Remove();
            std::exit(status);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace InsertViewScriptTests
