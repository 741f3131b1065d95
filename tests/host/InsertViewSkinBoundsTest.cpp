// Preset's own skins that go beyond what a skin may do, shown by the product's bundle as the host
// opens the insert's view without a display:
// - a skin that tries, with no user action (its timer runs the actions), to write and read files
//   outside its folder and the user's folders through root folders of its own: the load report
//   names every root folder left out, and once the timer has run the actions nothing outside was
//   written or read, while a root folder inside the skin's own folder or the user's data folder
//   still takes its file;
// - a large skin followed by a small one in the same open view: the memory the large one's window
//   took is given back.

#include "HostTestSettings.h"
#include "host/InsertView.h"
#include "host/ProToolsSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace InsertViewSkinBoundsTests
{

using namespace Velto::OfflineHost;
namespace fs = std::filesystem;

extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

std::string PresetWithOwnSkin(const std::string& skin)
{
    return "<Preset version=\"4\" progName=\"Own\"><inputParams count=\"88\"/>"
           "<inputCustomProperties count=\"66\"/><GUI version=\"1\" useDefault=\"0\" skinFile=\"" +
           skin + "\" changedSincePresetLoaded=\"0\"/></Preset>";
}

// An insert holding a preset whose own skin is `skin`, its view opened as the host opens it and
// its load report taken, headless.
class COpenView
{
public:
    explicit COpenView(const std::string& skin)
    {
        setenv("TESSELLAR_HEADLESS", "1", 1);
        insert = HostTest::OpenInsertWithState(session, PresetWithOwnSkin(skin));
        if (insert < 0)
            return;
        view = std::make_unique<CInsertView>(session, insert);
        if (!view->Open(error) || !view->Capture("", report, error))
            view.reset();
    }
    ~COpenView()
    {
        if (view)
            view->Close();
        view.reset();
        unsetenv("TESSELLAR_HEADLESS");
    }

    CProToolsSession session;
    int insert = -1;
    std::unique_ptr<CInsertView> view;
    std::string report;
    std::string error;
};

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

TEST(InsertViewSkinBounds, ASkinsObjectFilesStayInsideItsFoldersWhateverRootItNames)
{
    HostTest::CScratch scratch;
    const std::string outside = scratch.File("outside");
    fs::create_directories(outside);
    fs::create_directories(scratch.File("skin/kept"));
    scratch.Write("outside/secret.xml", "<Export content=\"secret\"/>");
    const std::string skin = scratch.Write("skin/files.xml", FileSkin(outside));

    {
        COpenView opened(skin);
        ASSERT_TRUE(opened.view) << opened.error;
        CInsertView& view = *opened.view;
        const std::string& report = opened.report;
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
    }
    EXPECT_FALSE(fs::exists(outside + "/written.xml"));
    EXPECT_TRUE(fs::exists(scratch.File("skin/kept/ticks.xml")));
}

// A small skin, a skin of 4096 x 4096 pixels (64 MiB a buffer), then the small one again in the
// same open view, as a user's choice of another skin brings them: the window's buffers shrink with
// it. A vector kept its capacity, so a skin at the size bound held its hundreds of megabytes for
// as long as the window stayed open.
TEST(InsertViewSkinBounds, GoingBackToASmallSkinGivesTheLargeWindowsMemoryBack)
{
    if (__sanitizer_get_current_allocated_bytes == nullptr)
        GTEST_SKIP() << "needs a sanitizer build's allocation count";
    HostTest::CScratch scratch;
    const std::string large =
        scratch.Write("large.xml", R"(<SKIN width="4096" height="4096" background_color="#203040"/>)");
    const std::string small =
        scratch.Write("small.xml", R"(<SKIN width="60" height="40" background_color="#203040"/>)");
    COpenView opened(small);
    ASSERT_TRUE(opened.view) << opened.error;
    const auto show = [&opened](const std::string& skin)
    {
        std::string report;
        std::string error;
        return opened.session.SetState(opened.insert, PresetWithOwnSkin(skin)) &&
               opened.view->Capture("", report, error);
    };
    ASSERT_TRUE(show(small));
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    constexpr std::size_t kLarge = std::size_t{4096} * 4096 * 4;
    ASSERT_TRUE(show(large));
    EXPECT_GT(__sanitizer_get_current_allocated_bytes(), before + kLarge) << "the large skin shows";
    ASSERT_TRUE(show(small));
    EXPECT_LT(__sanitizer_get_current_allocated_bytes(), before + kLarge / 4);
}

} // namespace InsertViewSkinBoundsTests
