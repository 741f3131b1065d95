// Hostile skins as the product's factory skin, through the program a user runs, about what their
// scripts make and retire: long chains of script objects and of dictionaries left for the insert's
// close, a collection item whose own change script, trigger or action empties its collection, a
// global whose destructor would read and change the skin's objects at the close (refused), a
// million live objects of one type. Each ends with a script message or none, the window drawn and the render
// written, and the host ends within seconds of its render. A fault while a script runs is the
// script's, with its file and line.

#include "HostTestSettings.h"
#include "core/ScriptRun.h"
#include "host/FatalSignal.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

// Named: the unity batch of the host tests holds other files' helpers of the same names.
namespace ScriptLifetimeSkinHostTest
{

namespace fs = std::filesystem;
using HostTest::CScratch;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::Says;
using namespace Velto::OfflineHost;

struct SSkin
{
    const char* name;
    std::string skin;
    std::vector<std::pair<std::string, std::string>> files;
    const char* said; // a line the host prints, or null
};

// The skin's model around `model`, with a 20 ms timer.
std::string Skin(const std::string& model)
{
    return R"(<SKIN width="240" height="80" background_color="#203040"><MODEL><TIMER id="tick" refresh_time_ms="20"/>)" +
           model + R"(</MODEL><TEXT value="scripted" width="200" height="20"/></SKIN>)";
}

// A script file whose Main() runs once, from the timer.
std::string RunOnce(const std::string& body)
{
    return "bool done = false;\nvoid Main() { if (done) return; done = true; " + body + " }\n";
}

const char* const kOnTick = R"(<SCRIPT src="main.as"/><ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/>)";

void RunSkin(const SSkin& c)
{
    SCOPED_TRACE(c.name);
    CScratch scratch;
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), c.skin, c.files);
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.5), error)) << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    const HostTest::CRun run = HostTest::RunHost({"--bundles", scratch.File("bundles"), "--gui-png", "window.png",
                                                  "input.wav", "output.wav", "preset.xml"},
                                                 scratch.Path());
    const auto ended = fs::file_time_type::clock::now();
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.signal, 0) << said;
    EXPECT_GE(run.status, 0) << said;
    EXPECT_LE(run.status, 1) << said;
    if (c.said != nullptr)
    {
        EXPECT_TRUE(Says(said, c.said)) << said;
    }
    EXPECT_TRUE(fs::exists(scratch.File("window.png")));
    ASSERT_TRUE(fs::exists(scratch.File("output.wav"))) << said;
    // The render is written before the insert closes: what the close takes is what follows it.
    const auto closing = std::chrono::duration_cast<std::chrono::seconds>(
        ended - fs::last_write_time(scratch.File("output.wav")));
    EXPECT_LT(closing.count(), 20) << "seconds after the render";
}

// After the loop: an exception that shows the whole of it ran.
const std::string kBuilt = " array<int> e; e[1] = 0;";

TEST(ScriptLifetimeSkinHost, WhatScriptsLeaveEndsWithinSecondsOfTheRender)
{
    const SSkin cases[] = {
        {"a chain of 100,000 script objects", Skin(kOnTick),
         {{"main.as", "class N { N@ next; }\nN@ head;\n" +
                          RunOnce("for (int i = 0; i < 100000; i++) { N n; @n.next = head; @head = n; }" + kBuilt)}},
         "Exception: Index out of bounds"},
        {"a chain of 200,000 script objects", Skin(kOnTick),
         {{"main.as", "class N { N@ next; int x; }\nN@ head;\n" +
                          RunOnce("for (int i = 0; i < 200000; i++) { N n; @n.next = head; @head = n; }" + kBuilt)}},
         "Exception: Index out of bounds"},
        {"nested dictionaries", Skin(kOnTick),
         {{"main.as", "dictionary@ d;\n" + RunOnce("for (int i = 0; i < 100000; i++) { dictionary n; "
                                                   "n.set(\"k\", @d); @d = n; }" + kBuilt)}},
         "Exception: Index out of bounds"},
        {"a million live objects of one type", Skin(R"(<SCRIPT src="main.as"/>)"),
         {{"main.as", "class P { int x; }\narray<P> keep(1050000);\n"}},
         "Exception: Script exceeded its memory budget"},
    };
    for (const SSkin& c : cases)
        RunSkin(c);
}

// A class with `count` handle members, each set to the object its constructor is given.
std::string ManyHandles(int count)
{
    std::string members;
    std::string sets;
    for (int i = 0; i < count; ++i)
    {
        members += "X@ m" + std::to_string(i) + "; ";
        sets += "@m" + std::to_string(i) + " = x; ";
    }
    return "class X {}\nclass H { " + members + "H(X@ x) { " + sets + "} }\n";
}

// The script library counts the references of every object, function and type (a type's, one
// for each of its live objects) and aborts the process once a count reaches a million: whatever
// takes a count there goes beyond the skin's budget first and ends with its message, and what a
// run or the insert's close releases is released within the counts.
TEST(ScriptLifetimeSkinHost, TheScriptLibrarysCountsStayWithinItsLimits)
{
    const std::string budget = "Exception: Script exceeded its memory budget";
    const SSkin cases[] = {
        {"450,000 objects of one class, released as the run ends", Skin(kOnTick),
         {{"main.as", "class P { int x; }\n" + RunOnce("array<P> a(450000);" + kBuilt)}},
         "Exception: Index out of bounds"},
        {"450,000 objects of one class, released at the close", Skin(kOnTick),
         {{"main.as", "class P { int x; }\narray<P> keep;\n" + RunOnce("keep.resize(450000);" + kBuilt)}},
         "Exception: Index out of bounds"},
        {"objects of one class beyond the bound", Skin(kOnTick),
         {{"main.as", "class P { int x; }\n" + RunOnce("array<P> a(520000);")}},
         budget.c_str()},
        {"340,000 objects of one class in a handle array, reversed and released", Skin(kOnTick),
         {{"main.as", "class P { int x; }\n" +
                          RunOnce("array<P@> a(340000); for (uint i = 0; i < a.length(); i++) @a[i] = P(); "
                                  "a.reverse();")}},
         budget.c_str()},
        {"one object in a million places of a handle array", Skin(kOnTick),
         {{"main.as", "class P { int x; }\n" + RunOnce("P p; array<P@> a(1100000, p);")}},
         budget.c_str()},
        {"one function in a million places", Skin(kOnTick),
         {{"main.as", "funcdef void F();\nvoid G() {}\n" + RunOnce("array<F@> a(1100000, G);")}},
         budget.c_str()},
        {"one object named by a hundred members of each of ten thousand objects", Skin(kOnTick),
         {{"main.as", ManyHandles(100) + RunOnce("X x; array<H@> all; for (int i = 0; i < 10000; i++) "
                                                 "all.insertLast(H(x));")}},
         budget.c_str()},
    };
    for (const SSkin& c : cases)
        RunSkin(c);
}

TEST(ScriptLifetimeSkinHost, WhatAScriptRunsFromOutlivesItsRun)
{
    // Set from a script, a trigger on the timer, an action the timer's script calls: each empties
    // the collection its item belongs to, and the next tick grows it again.
    const std::string items = R"(<PARAM id="gain" min="0" max="10" exposed="true"/>
<COLLECTION id="voices" count="3" max_count="8" exposed="true">
  <PARAM id="$item_id$.level" min="0" max="1" on_value_changed_script="voices.count = 0; gain = 2;" exposed="true"/>
  <ACTION id="$item_id$.clear" type="Script" script="voices.count = 0; gain = 3;" exposed="true"/>
  <PARAM id="$item_id$.armed" min="0" max="1" exposed="true"/>
  <ACTION_TRIGGER event_id="tick.elapsed" script="if ($item_id$.armed == 1) { voices.count = 0; gain = 4; }"/>
</COLLECTION>)";
    const SSkin cases[] = {
        {"a change script set from a script",
         Skin(items + R"(<ACTION_TRIGGER event_id="tick.elapsed" script="if (voices.count == 0) voices.count = 3; else voices[1].level = 1 - voices[1].level;"/>)"),
         {},
         nullptr},
        {"an item's trigger",
         Skin(items + R"(<ACTION_TRIGGER event_id="tick.elapsed" script="if (voices.count == 0) voices.count = 3; else voices[2].armed = 1;"/>)"),
         {},
         nullptr},
        {"an item's action",
         Skin(items + R"(<ACTION_TRIGGER event_id="tick.elapsed" script="if (voices.count == 0) voices.count = 3; else voices[0].clear();"/>)"),
         {},
         nullptr},
        {"a global whose destructor would read a parameter and empty a collection at the close",
         Skin(items + R"(<SCRIPT src="main.as"/>)"),
         {{"main.as", "class Keeper { ~Keeper() { gain = voices[1].level + 1; voices.count = 0; } }\nKeeper keeper;\n"}},
         "Error: Script class Keeper declares a destructor"},
    };
    for (const SSkin& c : cases)
        RunSkin(c);
}

TEST(ScriptLifetimeSkinHost, AFaultWhileAScriptRunsIsTheScripts)
{
    FatalSignal::SetLine("while closing the inserts: /usr/lib/vst/Some.so");
    {
        const Velto::Core::CScriptRunScope running("/skins/default.xml", 12);
        EXPECT_EQ(FatalSignal::LineFor(0), "while the skin's script /skins/default.xml(12) ran");
    }
    EXPECT_EQ(FatalSignal::LineFor(0), "while closing the inserts: /usr/lib/vst/Some.so");
    FatalSignal::SetLine("");
}

TEST(ScriptLifetimeSkinHostDeathTest, AFaultWhileAScriptRunsNamesTheScriptAndDiesAsBefore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            FatalSignal::Install();
            FatalSignal::SetLine("while closing the inserts: /usr/lib/vst/Some.so");
            const Velto::Core::CScriptRunScope outer("timer.as", 3);
            const Velto::Core::CScriptRunScope running("main.as", 7);
            std::raise(SIGSEGV);
        },
        "tessellar-host: SIGSEGV while the skin's script main.as\\(7\\) ran");
}

} // namespace ScriptLifetimeSkinHostTest
