// A skin that asks the desktop to open things by itself, as the product's factory skin, through the
// program a user runs: OpenUrl and OpenDirectory actions and the OpenUrl function on a 1 ms timer
// start no opener, each says once why, and the host draws the window and writes the render.

#include "HostTestSettings.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Named: the test files of a program are compiled together.
namespace OpenUrlSkinHostTest
{

namespace fs = std::filesystem;
using HostTest::CScratch;
using HostTest::MakePreset;
using HostTest::Ramp;


int CountOpened(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(OpenUrlSkinHost, ASkinOpensNothingByItselfAndSaysSoOnce)
{
    CScratch scratch;
    // Stands for the desktop's opener: it only notes that it was started.
    fs::create_directories(scratch.File("bin"));
    scratch.Write("bin/xdg-open", "#!/bin/sh\necho \"$@\" >> \"" + scratch.File("opened.log") + "\"\n");
    fs::permissions(scratch.File("bin/xdg-open"), fs::perms::owner_all);
    const std::string notes = scratch.Write("notes.txt", "notes");

    const std::string skin = R"(<SKIN width="240" height="80" background_color="#203040"><MODEL>
  <TIMER id="tick" refresh_time_ms="1"/>
  <ACTION type="OpenUrl" id="file" url=")" + notes + R"("/>
  <ACTION type="OpenUrl" id="web" url="https://example.test/"/>
  <ACTION type="OpenDirectory" id="folder" url=")" + scratch.Path() + R"("/>
  <FUNCTION_INVOKE_ACTION id="function" function="OpenUrl" arg_url="'https://example.test/function'"/>
  <ACTION_TRIGGER event_id="tick.elapsed" action_id="file"/>
  <ACTION_TRIGGER event_id="tick.elapsed" action_id="web"/>
  <ACTION_TRIGGER event_id="tick.elapsed" action_id="folder"/>
  <ACTION_TRIGGER event_id="tick.elapsed" action_id="function"/>
</MODEL><TEXT value="opening" width="200" height="20"/></SKIN>)";
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), skin);
    std::string error;
    ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 2.0), error)) << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));

    HostTest::CLaunch launch;
    launch.arguments = {"--bundles", scratch.File("bundles"), "--gui-png", "window.png", "input.wav", "output.wav",
                        "preset.xml"};
    launch.where = scratch.Path();
    const char* path = std::getenv("PATH");
    launch.environment = {"PATH=" + scratch.File("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    const HostTest::CRun run = HostTest::Run(launch);
    const std::string said = run.out + run.err;

    EXPECT_EQ(run.signal, 0) << said;
    EXPECT_EQ(run.status, 0) << said;
    EXPECT_TRUE(fs::exists(scratch.File("window.png")));
    EXPECT_TRUE(fs::exists(scratch.File("output.wav")));
    EXPECT_FALSE(fs::exists(scratch.File("opened.log"))) << HostTest::ReadText(scratch.File("opened.log"));
    const std::string refused = " is not opened: only the user's own click or key opens an item, not a timer, a "
                                "model change or an event of the skin.";
    for (const std::string& line :
         {"OpenUrl: \"" + notes + "\"" + refused, "OpenUrl: \"https://example.test/\"" + refused,
          "OpenDirectory: \"" + scratch.Path() + "\"" + refused, "OpenUrl: \"https://example.test/function\"" + refused})
        EXPECT_EQ(CountOpened(said, line), 1) << line << "\n" << said;
}

} // namespace OpenUrlSkinHostTest
