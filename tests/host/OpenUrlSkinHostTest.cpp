// A skin that asks the desktop to open things by itself, as the product's factory skin, through the
// program a user runs: OpenUrl and OpenDirectory actions and the OpenUrl function on a 1 ms timer
// start no opener, each says once why, and the host draws the window and writes the render. What
// the user's own click opens does not hold the host: an opener that never ends lets the run end at
// once, and leaves no zombie.

#include "HostTestSettings.h"
#include "HostWindowLive.h"
#include "host/SoundFile.h"
#include "support/OpenedProcesses.h"
#include "support/XvfbServer.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

// Some desktops' openers stay until the browser they started quits. The user clicks the skin's
// link in the live window, then presses Enter: the run ends at once, the opener runs on by itself,
// and neither it nor what waited for it is left to the host as a zombie.
TEST(OpenUrlSkinHost, AnOpenerThatNeverEndsLetsTheRunEndAtOnce)
{
    TessellarTest::CXvfbServer server;
    if (const std::string why = server.Start("800x600x24"); !why.empty())
        GTEST_SKIP() << why;
    Display* display = XOpenDisplay(server.GetName().c_str());
    ASSERT_NE(display, nullptr);
    CScratch scratch;
    fs::create_directories(scratch.File("bin"));
    // Stands for the desktop's opener: notes that it runs, then stays.
    fs::rename(OpenedProcesses::WriteStandInProgram(scratch.Path(), -1), scratch.File("bin/xdg-open"));
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), R"(<SKIN width="240" height="80" background_color="#203040">
  <MODEL><ACTION type="OpenUrl" id="web" url="https://example.test/"/></MODEL>
  <INVISIBLE_ACTION_BUTTON action_id="web" width="240" height="80"/></SKIN>)");
    std::string error;
    ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.2), error)) << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));

    HostTest::CLaunch launch;
    launch.arguments = {"--bundles", scratch.File("bundles"), "--gui", "input.wav", "output.wav", "preset.xml"};
    launch.where = scratch.Path();
    const char* path = std::getenv("PATH");
    launch.environment = {"PATH=" + scratch.File("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin"),
                          "DISPLAY=" + server.GetName(), "TESSELLAR_HEADLESS"};
    launch.holdInput = true;
    HostTest::CHostProcess host;
    ASSERT_TRUE(host.Start(launch));
    const auto waitFor = [&](const auto& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done() && !host.HasEnded() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return HostTest::Says(host.Result().out, "gui: the window stays open"); }))
        << host.Result().out << host.Result().err;
    const std::vector<Window> shown = TessellarTest::CXvfbServer::TopLevelWindows(display, true);
    ASSERT_FALSE(shown.empty());
    TessellarTest::CXvfbServer::Click(display, shown.front(), 120, 40);
    ASSERT_TRUE(waitFor([&] { return fs::exists(scratch.File("started")); }))
        << "the click started no opener\n" << host.Result().out << host.Result().err;
    const OpenedProcesses::SStarted opener = OpenedProcesses::WaitUntilStarted(scratch.Path());

    ASSERT_TRUE(host.PressEnter());
    const bool ended = host.Wait(30.0);
    const OpenedProcesses::SProcessState state = OpenedProcesses::ReadProcessState(opener.process);
    const bool gone = OpenedProcesses::EndAndWaitUntilGone(opener.process);
    ASSERT_TRUE(ended) << "the host waited for the opener";
    const HostTest::CRun run = host.Result();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(state.state != 0 && state.state != 'Z') << "the opener ended with the host";
    EXPECT_NE(opener.parent, host.GetPid());
    EXPECT_TRUE(gone) << "no one waited for the opener's end";
    XCloseDisplay(display);
}

// One click of the user's opens one item at most, whatever the skin's script does inside it: a
// script that sets a parameter ten times, whose every change opens an address, started the opener
// again whenever it had ended and stacked a message box for each time it found it busy (5 starts
// and 5 boxes in one click). An item that cannot be opened is told in a message box ("Open Error"),
// which Enter, or the input's end once the render is over, ends with the window.
TEST(OpenUrlSkinHost, OneClickOpensOneItemAndItsErrorBoxDoesNotHoldTheHost)
{
    TessellarTest::CXvfbServer server;
    if (const std::string why = server.Start("800x600x24"); !why.empty())
        GTEST_SKIP() << why;
    Display* display = XOpenDisplay(server.GetName().c_str());
    ASSERT_NE(display, nullptr);
    // Boxes come and go while the test looks at the screen: one gone in between is no failure.
    struct SForgiving
    {
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        ~SForgiving() { XSetErrorHandler(previous); }
    } forgiving;
    CScratch scratch;
    fs::create_directories(scratch.File("bin"));
    scratch.Write("bin/xdg-open", "#!/bin/sh\necho \"$@\" >> \"" + scratch.File("opened.log") + "\"\n");
    fs::permissions(scratch.File("bin/xdg-open"), fs::perms::owner_all);
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), R"(<SKIN width="240" height="80" background_color="#203040">
  <MODEL>
    <PARAM id="link" min="0" max="100"/>
    <ACTION type="OpenUrl" id="web" url="https://example.test/"/>
    <ACTION_TRIGGER event_id="link.value_changed" action_id="web"/>
    <ACTION id="tenfold" type="Script" script="for (int i = 1; i &lt;= 10; i++) link = i;" requires="link"/>
    <ACTION type="OpenUrl" id="missing" url="/nonexistent/notes.txt"/>
  </MODEL>
  <ROW><INVISIBLE_ACTION_BUTTON action_id="tenfold" width="120" height="80"/>
    <INVISIBLE_ACTION_BUTTON action_id="missing" width="120" height="80"/></ROW></SKIN>)");
    std::string error;
    ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 3.0), error)) << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    const char* path = std::getenv("PATH");
    for (const bool entered : {true, false})
    {
        SCOPED_TRACE(entered ? "Enter pressed" : "the input ended");
        fs::remove(scratch.File("opened.log"));
        HostTest::CLaunch launch;
        launch.arguments = {"--bundles", scratch.File("bundles"), "--gui", "input.wav", "output.wav", "preset.xml"};
        launch.where = scratch.Path();
        launch.environment = {"PATH=" + scratch.File("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin"),
                              "DISPLAY=" + server.GetName(), "TESSELLAR_HEADLESS"};
        launch.holdInput = true;
        HostTest::CHostProcess host;
        ASSERT_TRUE(host.Start(launch));
        const auto waitFor = [&](const auto& done)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!done() && !host.HasEnded() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return done();
        };
        Window window = 0;
        ASSERT_TRUE(waitFor(
            [&] { return (window = HostWindowTest::FindTitled(display, "Tarnwick's Tessellar - Insert 1")) != 0; }))
            << host.Result().out << host.Result().err;
        if (entered)
        {
            TessellarTest::CXvfbServer::Click(display, window, 60, 40);
            ASSERT_TRUE(waitFor([&] { return fs::exists(scratch.File("opened.log")); }))
                << "the click opened nothing\n" << host.Result().out << host.Result().err;
        }
        TessellarTest::CXvfbServer::Click(display, window, 180, 40);
        ASSERT_TRUE(waitFor([&] { return HostWindowTest::FindTitled(display, "Open Error") != 0; }))
            << "the item that cannot be opened was not told\n" << host.Result().out << host.Result().err;
        if (entered)
            ASSERT_TRUE(host.PressEnter());
        else
            host.CloseInput();
        const bool ended = host.Wait(60.0);
        EXPECT_TRUE(ended) << "the message box held the host\n" << host.Result().out << host.Result().err;
        if (!ended)
        {
            host.Signal(SIGKILL);
            host.Wait(30.0);
            continue;
        }
        const HostTest::CRun run = host.Result();
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        if (entered)
        {
            // The opener is not waited for: it has been given the time it takes to start.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            EXPECT_EQ(HostTest::ReadText(scratch.File("opened.log")), "https://example.test/\n");
            const std::string said = run.out + run.err;
            EXPECT_EQ(CountOpened(said, "OpenUrl: \"https://example.test/\" is not opened: one click or key opens "
                                        "one item at most, and this one has asked for one already."),
                      1)
                << said;
            EXPECT_EQ(CountOpened(said, "still busy"), 0) << said;
        }
    }
    XCloseDisplay(display);
}

} // namespace OpenUrlSkinHostTest
