// The script checker as the host's child, through the program a user runs: what a checker starts
// does not outlive the host, and a skin that makes a text that crashes the compiler on every tick
// of a 1 ms timer neither keeps the host starting checkers nor starves the window.

#include "HostTestSettings.h"
#include "host/SoundFile.h"
#include "support/LinkOrCopy.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{
// Other host tests of scripted skins share this program's batches of files: these names are kept
// apart.
namespace script_checker_host
{

namespace fs = std::filesystem;
using HostTest::CScratch;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::Says;

const std::string kHead = R"(<SKIN width="240" height="80" background_color="#203040"><MODEL>)";
const std::string kTail = R"(</MODEL><TEXT value="scripted" width="200" height="20"/></SKIN>)";

const fs::path kShippedMacOS = fs::path(TESSELLAR_BUNDLES_DIR) / "TessellarFx.dpm" / "Contents" / "MacOS";

// The effect bundle with the skin, whose executable is its own file (not a link to the built one),
// so that the checker it finds beside itself is `checker`, a shell script.
void MakeBundleWithChecker(const CScratch& scratch, const std::string& skin,
                           const std::vector<std::pair<std::string, std::string>>& files, const std::string& checker)
{
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), skin, files);
    const fs::path macOS = fs::path(scratch.File("bundles")) / "TessellarFx.dpm" / "Contents" / "MacOS";
    fs::remove(macOS / "TessellarFx");
    TessellarTest::LinkOrCopyFile(kShippedMacOS / "TessellarFx", macOS / "TessellarFx");
    std::ofstream(macOS / "tessellar-script-check") << "#!/bin/sh\n" << checker;
    fs::permissions(macOS / "tessellar-script-check", fs::perms::owner_all);
}

char ProcessState(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : 0;
}

bool Gone(int pid)
{
    const char state = ProcessState(pid);
    return state == 0 || state == 'Z';
}

int ReadPid(const std::string& path)
{
    int pid = 0;
    std::ifstream(path) >> pid;
    return pid;
}

// A checker that starts a process of its own before it serves: once the host has ended, neither it
// nor what it started is left.
TEST(ScriptCheckerHost, NothingOfACheckerOutlivesTheHost)
{
    CScratch scratch;
    const std::string wrapper = "/bin/sleep 600 &\necho $! > " + scratch.File("child.pid") + "\necho $$ > " +
                                scratch.File("checker.pid") + "\nexec " +
                                (kShippedMacOS / "tessellar-script-check").string() + " \"$@\"\n";
    MakeBundleWithChecker(scratch, kHead + R"(<SCRIPT src="main.as"/>)" + kTail,
                          {{"main.as", "int counted = 0;\nvoid Count() { counted++; }\n"}}, wrapper);
    std::string error;
    ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.5), error)) << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    const HostTest::CRun run = HostTest::RunHost(
        {"--bundles", scratch.File("bundles"), "--gui-png", "window.png", "input.wav", "output.wav", "preset.xml"},
        scratch.Path());
    EXPECT_EQ(run.signal, 0) << run.out << run.err;
    EXPECT_TRUE(Says(run.out, "skin: loaded with no error and no warning")) << run.out << run.err;
    const int checker = ReadPid(scratch.File("checker.pid"));
    const int child = ReadPid(scratch.File("child.pid"));
    ASSERT_GT(checker, 0) << "the checker was started";
    ASSERT_GT(child, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((!Gone(checker) || !Gone(child)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Gone(checker)) << "the checker outlived the host";
    EXPECT_TRUE(Gone(child)) << "what the checker started outlived the host";
    if (!Gone(child))
        ::kill(child, SIGKILL);
}

// A checker slower to start than a script's time budget, as a sanitized one is on a loaded machine,
// for a live window on a display: the skin's scripts wait for it and the skin loads. (A skin that
// failed to load would ask the user for another one in a dialog that no one answers here.)
TEST(ScriptCheckerHost, ACheckerSlowerToStartThanTheTimeBudgetLetsTheSkinLoad)
{
    TessellarTest::CXvfbServer server;
    if (const std::string why = server.Start(); !why.empty())
        GTEST_SKIP() << why;
    CScratch scratch;
    MakeBundleWithChecker(scratch, kHead + R"(<SCRIPT src="main.as"/>)" + kTail,
                          {{"main.as", "int counted = 0;\nvoid Count() { counted++; }\n"}},
                          "/bin/sleep 2.5\nexec " + (kShippedMacOS / "tessellar-script-check").string() + " \"$@\"\n");
    std::string error;
    ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.5), error)) << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    HostTest::CLaunch launch;
    launch.arguments = {"--bundles",  scratch.File("bundles"), "--gui",      "--gui-png",
                        "window.png", "input.wav",             "output.wav", "preset.xml"};
    launch.where = scratch.Path();
    launch.environment = {"DISPLAY=" + server.GetName(), "TESSELLAR_HEADLESS"};
    HostTest::CHostProcess host;
    ASSERT_TRUE(host.Start(launch));
    const bool ended = host.Wait(120.0);
    const HostTest::CRun run = host.Result();
    EXPECT_TRUE(ended) << "the host still runs\n" << run.out << run.err;
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_TRUE(Says(run.out, "skin: loaded with no error and no warning")) << run.out << run.err;
}

// How many times `part` occurs in `text`.
int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A new text that crashes the compiler on every tick of a 1 ms timer, in a live window: checkers
// are started a few times, then held back, and the window is served as often as without it.
TEST(ScriptCheckerHost, ACrashingTextOnEveryTickNeitherStartsCheckersWithoutBoundNorStarvesTheWindow)
{
    TessellarTest::CXvfbServer server;
    if (const std::string why = server.Start(); !why.empty())
        GTEST_SKIP() << why;
    CScratch scratch;
    const std::string skin = kHead + R"(<SCRIPT src="state.as"/><TIMER id="tick" refresh_time_ms="1"/>)" +
                             R"(<ACTION_TRIGGER event_id="tick.elapsed" script='n++; exec("int z = ++null; // " + n);'/>)" +
                             kTail;
    // The checker shipped, its starts counted.
    MakeBundleWithChecker(scratch, skin, {{"state.as", "int n = 0;\n"}},
                          "echo start >> " + scratch.File("starts") + "\nexec " +
                              (kShippedMacOS / "tessellar-script-check").string() + " \"$@\"\n");
    constexpr double kSeconds = 6.0;
    std::string error;
    ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, kSeconds), error))
        << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    HostTest::CLaunch launch;
    launch.arguments = {"--bundles", scratch.File("bundles"), "--gui",      "--gui-png",
                        "window.png", "input.wav",              "output.wav", "preset.xml"};
    launch.where = scratch.Path();
    launch.environment = {"DISPLAY=" + server.GetName(), "TESSELLAR_HEADLESS"};
    const HostTest::CRun run = HostTest::Run(launch);
    EXPECT_EQ(run.signal, 0) << run.err;
    const std::string said = run.out + run.err;
    // Each start ends on a tick's text; the ticks between are refused while starts are held: a
    // few starts at first, then one after each hold, twice as long each time.
    const int starts = Count(HostTest::ReadText(scratch.File("starts")), "start");
    EXPECT_GE(starts, 3) << said.substr(0, 4000);
    EXPECT_LE(starts, 7) << said.substr(0, 4000);
    EXPECT_TRUE(Says(said, "the script compiler crashed on it (SIG")) << said.substr(0, 4000);
    EXPECT_TRUE(Says(said, "a new script checker is started in a moment")) << said.substr(0, 4000);
    // Served about 30 times a second without the text; at least half of that with it.
    const std::size_t line = run.out.find("gui: the window's work took ");
    ASSERT_NE(line, std::string::npos) << run.out.substr(0, 4000);
    double milliseconds = 0.0;
    int runs = 0;
    double seconds = 0.0;
    ASSERT_EQ(std::sscanf(run.out.c_str() + line, "gui: the window's work took %lf ms in %d runs over the render's %lf s",
                          &milliseconds, &runs, &seconds),
              3)
        << run.out.substr(line, 200);
    EXPECT_GE(runs / seconds, 15.0) << run.out.substr(line, 200);
}

// The time the window's scripts wait for the script checker is work done for the window in another
// process: the host counts it in the window's share of a core. Each start of this checker takes a
// second, and the first texts of a spell each wait for one.
TEST(ScriptCheckerHost, TheWaitForTheCheckerCountsAsTheWindowsWork)
{
    TessellarTest::CXvfbServer server;
    if (const std::string why = server.Start(); !why.empty())
        GTEST_SKIP() << why;
    CScratch scratch;
    const std::string skin = kHead + R"(<SCRIPT src="state.as"/><TIMER id="tick" refresh_time_ms="50"/>)" +
                             R"(<ACTION_TRIGGER event_id="tick.elapsed" script='n++; exec("int z = ++null; // " + n);'/>)" +
                             kTail;
    MakeBundleWithChecker(scratch, skin, {{"state.as", "int n = 0;\n"}},
                          "echo start >> " + scratch.File("starts") + "\nsleep 1\nexec " +
                              (kShippedMacOS / "tessellar-script-check").string() + " \"$@\"\n");
    std::string error;
    ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 4.0), error)) << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    HostTest::CLaunch launch;
    launch.arguments = {"--bundles", scratch.File("bundles"), "--gui", "input.wav", "output.wav", "preset.xml"};
    launch.where = scratch.Path();
    launch.environment = {"DISPLAY=" + server.GetName(), "TESSELLAR_HEADLESS"};
    const HostTest::CRun run = HostTest::Run(launch);
    EXPECT_EQ(run.signal, 0) << run.err;
    const int starts = Count(HostTest::ReadText(scratch.File("starts")), "start");
    ASSERT_GE(starts, 2) << run.out.substr(0, 4000) << run.err.substr(0, 4000);
    const std::size_t line = run.out.find("gui: the window's work took ");
    ASSERT_NE(line, std::string::npos) << run.out.substr(0, 4000);
    double milliseconds = 0.0;
    ASSERT_EQ(std::sscanf(run.out.c_str() + line, "gui: the window's work took %lf ms", &milliseconds), 1)
        << run.out.substr(line, 200);
    // At least the first two starts were waited for whole.
    EXPECT_GE(milliseconds, 1800.0) << run.out.substr(line, 200);
}

} // namespace script_checker_host
} // namespace
