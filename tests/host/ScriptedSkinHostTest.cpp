// A hostile skin as the product's factory skin, through the program a user runs: scripts that
// nest 50,000 levels deep, in a script file and in text a timer's script builds and hands to
// exec(), are refused with their reasons, a script's run-time exception is reported, and the host
// draws the window and writes the render.

#include "HostTestSettings.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Other host tests of hostile skins share this program's batches of files: these names are kept apart.
namespace scripted_skin_host
{

namespace fs = std::filesystem;
using HostTest::CScratch;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::RunHost;
using HostTest::Says;

std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

struct SHostile
{
    const char* name;
    std::string skin;
    std::vector<std::pair<std::string, std::string>> scripts;
    std::vector<std::string> said;
};

// Runs the host on the case's skin as the factory skin: refused and reported, no signal, the window
// drawn and the render written, in seconds.
void RunHostile(const SHostile& c)
{
    CScratch scratch;
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), c.skin, c.scripts);
    std::string error;
    ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.5), error)) << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    const auto started = std::chrono::steady_clock::now();
    const HostTest::CRun run = RunHost({"--bundles", scratch.File("bundles"), "--gui-png", "window.png", "input.wav",
                                        "output.wav", "preset.xml"},
                                       scratch.Path());
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    const std::string said = run.out + run.err;
    // A skin that reports errors makes the run answer 1; nothing ends it otherwise.
    EXPECT_EQ(run.signal, 0) << c.name << "\n" << said;
    EXPECT_LE(run.status, 1) << c.name << "\n" << said;
    EXPECT_GE(run.status, 0) << c.name << "\n" << said;
    for (const std::string& part : c.said)
        EXPECT_TRUE(Says(said, part)) << c.name << ": " << part << "\n" << said;
    EXPECT_TRUE(fs::exists(scratch.File("window.png"))) << c.name;
    EXPECT_TRUE(fs::exists(scratch.File("output.wav"))) << c.name;
    EXPECT_LT(seconds, 60) << c.name;
    // The plug-in's fallbacks load the refused skin again: its report is said once.
    std::size_t reports = 0;
    for (std::size_t at = run.out.find("VUIML Loading Error"); at != std::string::npos;
         at = run.out.find("VUIML Loading Error", at + 1))
        ++reports;
    EXPECT_LE(reports, 1u) << c.name << "\n" << run.out;
}

// The reported reproducers, each run once from a timer of the skin.
std::string OnTick(int n, const std::string& script)
{
    const std::string flag = "once" + std::to_string(n);
    return "<ACTION_TRIGGER event_id=\"tick.elapsed\" script='if (" + flag + ") { " + flag + " = false; " + script +
           " }'/>";
}

TEST(ScriptedSkinHost, DeepScriptsAreRefusedAndScriptErrorsReportedWithoutACrash)
{
    const std::string head = R"(<SKIN width="240" height="80" background_color="#203040"><MODEL>)";
    const std::string tail = R"(</MODEL><TEXT value="scripted" width="200" height="20"/></SKIN>)";
    const SHostile cases[] = {
        {"a script file 50,000 template arguments deep",
         head + R"(<SCRIPT src="deep.as"/>)" + tail,
         {{"deep.as", "void Main() { " + Repeat("array<", 50000) + "int" + Repeat(">", 50000) + " a; }\n"}},
         {"Error: Script nests template arguments deeper than 8 levels in ", "deep.as(1:68)"}},
        {"texts a timer's script builds and runs",
         head + R"(<SCRIPT src="state.as"/><TIMER id="tick" refresh_time_ms="10"/>)" +
             OnTick(1, R"(string s="int x=0;if(x&lt;0)x=1;";for(int i=0;i&lt;50000;i++)s+="else if(x&lt;0)x=1;";exec(s);)") +
             OnTick(2, R"(string t="void Main(){";for(int i=0;i&lt;50000;i++)t+="array&lt;";exec(t+"int");)") +
             OnTick(3, R"(string u="int x=1";for(int i=0;i&lt;200000;i++)u+="+1";exec(u+";");)") +
             OnTick(4, "array&lt;int&gt; e; e[1] = 0;") + tail,
         {{"state.as", "bool once1 = true, once2 = true, once3 = true, once4 = true;\n"}},
         {"Error: Script nests brackets, blocks or statements deeper than 100 levels",
          "Error: Script nests template arguments deeper than 8 levels", "Error: Script is too large to compile",
          "Exception: Index out of bounds"}},
    };
    for (const SHostile& c : cases)
        RunHostile(c);
}

// Texts that ended the host inside the script compiler (a NUL byte hiding what follows from the
// scan, an anonymous function stored where any type goes, a name or a declaration longer than the
// compiler's messages survive, too many locals, forms whose compile time grows faster than the
// text): each is refused with a message, in seconds, and the host draws and renders without it.
TEST(ScriptedSkinHost, TextsThatCrashedTheCompilerAreRefusedAndTheHostGoesOn)
{
    const std::string head = R"(<SKIN width="240" height="80" background_color="#203040"><MODEL>)";
    const std::string tail = R"(</MODEL><TEXT value="scripted" width="200" height="20"/></SKIN>)";
    const std::string withFile = head + R"(<SCRIPT src="main.as"/>)" + tail;
    const std::string nul(1, '\0');
    auto numbered = [](const std::string& before, int count, const std::string& after) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += before + std::to_string(i) + after;
        return text;
    };
    const SHostile cases[] = {
        {"a NUL byte before 30,000 namespaces in an include", withFile,
         {{"main.as", "#include \"inc.as\"\n"}, {"inc.as", nul + Repeat("namespace a { ", 30000) + Repeat("}", 30000)}},
         {"Error: Script"}},
        {"a NUL byte before 50,000 template arguments in an include", withFile,
         {{"main.as", "#include \"inc.as\"\n"},
          {"inc.as", nul + "void f() { " + Repeat("array<", 50000) + "int" + Repeat(">", 50000) + " a; }"}},
         {"Error: Script"}},
        {"an anonymous function stored in a dictionary", withFile,
         {{"main.as", "funcdef void F(); void Main() { dictionary d; d[\"k\"] = function(){}; }\n"}},
         {"Error: Script"}},
        {"an anonymous function stored in ref@ through exec()",
         head + R"(<SCRIPT src="state.as"/><TIMER id="tick" refresh_time_ms="10"/>)" +
             OnTick(1, "exec(\"ref@ r = function(){};\");") + tail,
         {{"state.as", "bool once1 = true;\n"}},
         {"Error: Script"}},
        {"a function named with 1,020 characters", withFile,
         {{"main.as", "void " + Repeat("n", 1020) + "() { undeclared = 1; }\n"}}, {"Error: Script"}},
        {"a function of 24,000 parameters", withFile,
         {{"main.as", "void f(" + numbered("int a", 23999, ", ") + "int b) { undeclared = 1; }\n"}}, {"Error: Script"}},
        {"33,000 locals", withFile, {{"main.as", "void f() { " + numbered("int v", 33000, ";") + " }\n"}},
         {"Error: Script"}},
        {"1,000 indexes", withFile,
         {{"main.as", "class C { C@ opIndex(int) { return this; } } void f() { C c; c" + Repeat("[0]", 1000) + "; }\n"}},
         {"Error: Script"}},
        {"a class of 30,000 members", withFile, {{"main.as", "class C { " + numbered("int m", 30000, ";") + " }\n"}},
         {"Error: Script"}},
        {"namespace a::a::... 5,000 levels", withFile,
         {{"main.as", "namespace " + Repeat("a::", 4999) + "a { void f() {} }\n"}}, {"Error: Script"}},
    };
    for (const SHostile& c : cases)
        RunHostile(c);
}

// A timer whose script takes longer than its period: the window's pending work runs each due timer
// once and hands the host its turn back, so the render goes on and ends.
TEST(ScriptedSkinHost, ATimerSlowerThanItsPeriodLetsTheRenderEnd)
{
    const SHostile slow{
        "a 10 ms timer whose script takes longer",
        R"(<SKIN width="240" height="80" background_color="#203040"><MODEL><TIMER id="tick" refresh_time_ms="10"/>)"
        R"(<ACTION_TRIGGER event_id="tick.elapsed" script='for (int i = 0; i &lt; 3000000; i++) {}'/>)"
        R"(</MODEL><TEXT value="scripted" width="200" height="20"/></SKIN>)",
        {},
        {}};
    RunHostile(slow);
}

} // namespace scripted_skin_host
} // namespace
