// A preset's own skin that tries, with no user action (its timer runs the actions), to write and
// read files outside the skin's folder and the user's folders through root folders of its own,
// shown by the product's bundle as the host opens the insert's view without a display: the load
// report names every root folder left out, and once the timer has run the actions nothing outside
// was written or read, while a root folder inside the skin's own folder or the user's data folder
// still takes its file.

#include "HostTestSettings.h"
#include "host/InsertView.h"
#include "host/ProToolsSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace InsertViewSkinFilesTests
{

using namespace Velto::OfflineHost;
namespace fs = std::filesystem;

std::string PresetWithOwnSkin(const std::string& skin)
{
    return "<Preset version=\"4\" progName=\"Files\"><inputParams count=\"88\"/>"
           "<inputCustomProperties count=\"66\"/><GUI version=\"1\" useDefault=\"0\" skinFile=\"" +
           skin + "\" changedSincePresetLoaded=\"0\"/></Preset>";
}

// Every tick saves the tick count outside, reads a secret from outside into the label, saves the
// count into the skin's own folder and the user's data folder, then counts.
std::string FileSkin(const std::string& outside)
{
    return R"(<SKIN layout_type="column" background_color="#203040" font_face="DejaVu Sans" font_size="12">
  <MODEL>
    <PARAM id="ticks" min="0" max="1000000" default="0"/>
    <STRING id="label" default="kept"/>
    <TIMER id="tick" refresh_time_ms="10"/>
    <ACTION type="SaveObject" id="escape" object_id="ticks" root_path="/" file_path=")" +
           outside + R"(/written.xml"/>
    <ACTION type="LoadObject" id="peek" object_id="label" root_path="/" file_path=")" +
           outside +
           R"(/secret.xml"/>
    <ACTION type="SaveObject" id="keep" object_id="ticks" root_path="kept" file_path="ticks.xml"/>
    <ACTION type="SaveObject" id="keepInData" object_id="ticks" root_path="$PLUGIN_USER_DOCUMENTS_PATH$"
            file_path="ticks.xml"/>
    <ACTION_TRIGGER event_id="tick.elapsed" action_id="escape"/>
    <ACTION_TRIGGER event_id="tick.elapsed" action_id="peek"/>
    <ACTION_TRIGGER event_id="tick.elapsed" action_id="keep"/>
    <ACTION_TRIGGER event_id="tick.elapsed" action_id="keepInData"/>
    <ACTION_TRIGGER event_id="tick.elapsed" script="ticks += 1;" requires="ticks"/>
  </MODEL>
  <PARAM_TEXT param_id="ticks" width="120" height="20"/>
  <TEXT string_id="label" width="120" height="20"/>
</SKIN>)";
}

TEST(InsertViewSkinFiles, ASkinsObjectFilesStayInsideItsFoldersWhateverRootItNames)
{
    HostTest::CScratch scratch;
    const std::string outside = scratch.File("outside");
    fs::create_directories(outside);
    fs::create_directories(scratch.File("skin/kept"));
    scratch.Write("outside/secret.xml", "<Export content=\"secret\"/>");
    const std::string skin = scratch.Write("skin/files.xml", FileSkin(outside));

    setenv("TESSELLAR_HEADLESS", "1", 1);
    {
        CProToolsSession session;
        const int insert = HostTest::OpenInsertWithState(session, PresetWithOwnSkin(skin));
        ASSERT_GE(insert, 0);
        CInsertView view(session, insert);
        std::string error;
        ASSERT_TRUE(view.Open(error)) << error;
        std::string report;
        ASSERT_TRUE(view.Capture("", report, error)) << error;
        const std::string left =
            "\" lies outside the skin's folders and the user's preset and data folders; it is "
            "left out.";
        EXPECT_TRUE(HostTest::Says(report, "- error: SaveObject: root_path \"/" + left)) << report;
        EXPECT_TRUE(HostTest::Says(report, "- error: LoadObject: root_path \"/" + left)) << report;
        // The user's data folder of the product is one where a skin may keep files.
        int refusals = 0;
        for (std::size_t at = report.find(left); at != std::string::npos; at = report.find(left, at + 1))
            ++refusals;
        EXPECT_EQ(refusals, 2) << report;

        // The timer runs in the view's work; wait for it (at most 30 s, for a machine under load).
        const auto ticks = [&view]
        {
            std::string text;
            double value = 0.0;
            return view.ReadObject("ticks", text, value) == CInsertView::EObject::kParam ? value : 0.0;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ticks() < 2.0 && std::chrono::steady_clock::now() < deadline)
        {
            view.Run();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(ticks(), 2.0) << "the timer ran the actions";
        std::string label;
        double unused = 0.0;
        EXPECT_EQ(view.ReadObject("label", label, unused), CInsertView::EObject::kString);
        EXPECT_EQ(label, "kept");
        view.Close();
    }
    unsetenv("TESSELLAR_HEADLESS");
    EXPECT_FALSE(fs::exists(outside + "/written.xml"));
    EXPECT_TRUE(fs::exists(scratch.File("skin/kept/ticks.xml")));
}

} // namespace InsertViewSkinFilesTests
