// The script checker as the host's child, through the program a user runs: what a checker starts
// does not outlive the host, a checker that answers without compiling does not bring the host
// down, a text no checker answers holds the window for one budget, the compiler's messages reach
// the terminal escaped, and a skin that makes a text that crashes the compiler on every tick of a
// 1 ms timer neither keeps the host starting checkers nor starves the window.

#include "HostTestSettings.h"
#include "host/SoundFile.h"
#include "support/LinkOrCopy.h"
#include "support/XvfbServer.h"
#include "support/ProcessStates.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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
// so that the checker it finds beside itself is `checker`, a shell script (the keeper it runs under
// is the one built).
void MakeBundleWithChecker(const CScratch& scratch, const std::string& skin,
                           const std::vector<std::pair<std::string, std::string>>& files, const std::string& checker)
{
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), skin, files);
    const fs::path macOS = fs::path(scratch.File("bundles")) / "TessellarFx.dpm" / "Contents" / "MacOS";
    fs::remove(macOS / "TessellarFx");
    TessellarTest::LinkOrCopyFile(kShippedMacOS / "TessellarFx", macOS / "TessellarFx");
    std::ofstream(macOS / "tessellar-script-check") << "#!/bin/sh\n" << checker;
    fs::permissions(macOS / "tessellar-script-check", fs::perms::owner_all);
    fs::create_symlink(kShippedMacOS / "tessellar-process-keeper", macOS / "tessellar-process-keeper");
}

// The checker built with the probe of its filter (scripting/checker/testing), beside this program.
std::string ProbeChecker()
{
    return (fs::canonical("/proc/self/exe").parent_path() / "tessellar-script-check-probe").string();
}

using TessellarTest::Sleepers;


// How many times `part` occurs in `text`.
int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A checker that starts a process of its own and one that leaves its session and its parent
// before it serves: once the host has ended, none of them is left.
TEST(ScriptCheckerHost, NothingOfACheckerOutlivesTheHost)
{
    CScratch scratch;
    const std::string child = "600." + std::to_string(::getpid()) + "1";
    const std::string orphan = "600." + std::to_string(::getpid()) + "2";
    const std::string wrapper = "/bin/sleep " + child + " &\n( /usr/bin/setsid /bin/sleep " + orphan +
                                " & )\necho started > " + scratch.File("started") + "\nexec " +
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
    ASSERT_TRUE(fs::exists(scratch.File("started"))) << "the checker was started";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((Sleepers(child) != 0 || Sleepers(orphan) != 0) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Sleepers(child), 0) << "what the checker started outlived the host";
    EXPECT_EQ(Sleepers(orphan), 0) << "what left the checker's session outlived the host";
}

// Checkers that answer "compiled" to every text without compiling it, one whose first answer
// carries the digest of another compile than the host's and one whose answer carries none, with a
// text that crashes the compiler wherever it is compiled: the host stands, and the skin's report
// says why the text was refused.
TEST(ScriptCheckerHost, ACheckerThatAnswersWithoutCompilingDoesNotBringTheHostDown)
{
    struct SCase
    {
        const char* name;
        std::string checker;
        const char* reason;
    };
    // Ready, with digest 0x1234, and "compiled" with the same digest; ready with nothing, and
    // "compiled" as answers were before they carried a digest.
    const SCase cases[] = {
        {"another compile",
         "printf '\\021\\000\\000\\000Y\\064\\022\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\140\\352\\000\\000'\n"
         "/usr/bin/head -c 1 >/dev/null\n"
         "printf '\\032\\000\\000\\000R\\001\\064\\022\\000\\000\\000\\000\\000\\000"
         "\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000'\n"
         "exec /bin/cat >/dev/null\n",
         "did not start: its compile of a known text did not match this process's"},
        {"no digest",
         "printf '\\001\\000\\000\\000Y'\n/usr/bin/head -c 1 >/dev/null\n"
         "printf '\\006\\000\\000\\000R\\001\\000\\000\\000\\000'\nexec /bin/cat >/dev/null\n",
         "did not start: its first answer could not be read"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CScratch scratch;
        MakeBundleWithChecker(scratch, kHead + R"(<SCRIPT src="main.as"/>)" + kTail,
                              {{"main.as", "void f() { int z = ++null; }\n"}}, c.checker);
        std::string error;
        ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.2), error))
            << error;
        scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
        const HostTest::CRun run = HostTest::RunHost({"--bundles", scratch.File("bundles"), "--gui-png", "window.png",
                                                      "input.wav", "output.wav", "preset.xml"},
                                                     scratch.Path());
        EXPECT_EQ(run.signal, 0) << run.out << run.err;
        EXPECT_TRUE(Says(run.out + run.err, c.reason)) << run.out << run.err;
    }
}

// The first frame of the window, as the host reports it (negative when it reports none).
double FirstFrame(const std::string& out)
{
    const std::size_t at = out.find("first frame ");
    double milliseconds = -1.0;
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "first frame %lf ms", &milliseconds) != 1)
        return -1.0;
    return milliseconds;
}

// A text no checker answers (the probe's compiler sleeps): the skin's load waits one budget for it,
// and the fallbacks that load the same skin again are told at once, not given a budget each. The
// window's first frame comes within one and a half budgets of the same skin's with a text the
// checker answers, measured alike in the same test.
TEST(ScriptCheckerHost, ATextNoCheckerAnswersHoldsTheWindowForOneBudget)
{
    double firstFrames[2] = {0.0, 0.0};
    std::string said;
    for (const bool answered : {true, false})
    {
        CScratch scratch;
        MakeBundleWithChecker(scratch, kHead + R"(<SCRIPT src="main.as"/>)" + kTail,
                              {{"main.as", std::string(answered ? "" : "// probe: never answer\n") + "int never = 1;\n"}},
                              "exec " + ProbeChecker() + " \"$@\"\n");
        std::string error;
        ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.2), error))
            << error;
        scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
        const HostTest::CRun run = HostTest::RunHost({"--bundles", scratch.File("bundles"), "--gui-png", "window.png",
                                                      "input.wav", "output.wav", "preset.xml"},
                                                     scratch.Path());
        EXPECT_EQ(run.signal, 0) << run.out << run.err;
        said = run.out + run.err;
        firstFrames[answered ? 0 : 1] = FirstFrame(run.out);
        ASSERT_GE(firstFrames[answered ? 0 : 1], 0.0) << said.substr(0, 4000);
    }
    EXPECT_GE(Count(said, "Error: Script not compiled: compiling it took longer than "), 2) << said.substr(0, 4000);
    constexpr double kBudgetMs = 2000.0;
    EXPECT_LT(firstFrames[1], firstFrames[0] + 1.5 * kBudgetMs)
        << "answered: " << firstFrames[0] << " ms, never answered: " << firstFrames[1] << " ms";
}

// What a checker says reaches the terminal with its control characters escaped, and a message of
// a severity no compiler gives is shown, as an error that says so: a checker taken over (the probe)
// answers with an escape sequence, a carriage return and a NUL.
TEST(ScriptCheckerHost, ACheckersMessagesReachTheTerminalEscaped)
{
    CScratch scratch;
    MakeBundleWithChecker(scratch, kHead + R"(<SCRIPT src="main.as"/>)" + kTail,
                          {{"main.as", "// probe: answer with control characters\nint x = 1;\n"}},
                          "exec " + ProbeChecker() + " \"$@\"\n");
    std::string error;
    ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.2), error)) << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    const HostTest::CRun run = HostTest::RunHost(
        {"--bundles", scratch.File("bundles"), "--gui-png", "window.png", "input.wav", "output.wav", "preset.xml"},
        scratch.Path());
    EXPECT_EQ(run.signal, 0) << run.out << run.err;
    const std::string said = run.out + run.err;
    EXPECT_TRUE(Says(said, "Error: \\x1B]2;owned\\x07\\x1B[2J\\x0Dhidden\\x00tail")) << said.substr(0, 4000);
    EXPECT_TRUE(Says(said, "Error: the script checker gave a message of unknown severity 9: Warning: of no severity"))
        << said.substr(0, 4000);
    for (const char control : {'\x1b', '\r', '\x07', '\0'})
        EXPECT_EQ(said.find(control), std::string::npos) << static_cast<int>(control) << "\n" << said.substr(0, 4000);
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
    const HostTest::CRun run = HostTest::RunLiveWithPicture(scratch, server.GetName(), 6.0);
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
    // The start after the first was waited for whole: the first begins as the bundle loads, before
    // the window opens, and the skin's scripts may stop on their share of the window before a third.
    EXPECT_GE(milliseconds, 950.0) << run.out.substr(line, 200);
}

} // namespace script_checker_host
} // namespace
