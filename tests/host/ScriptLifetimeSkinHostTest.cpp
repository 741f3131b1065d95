// Hostile skins as the product's factory skin, through the program a user runs, about what their
// scripts make and retire: long chains of script objects and of dictionaries left for the insert's
// close, a collection item whose own change script, trigger or action empties its collection, a
// global whose destructor would read and change the skin's objects at the close (refused), a
// million live objects of one type. Each ends with a script message or none, the window drawn and the render
// written, and the host ends within seconds of its render. A fault while a script runs is the
// script's, with its file and line; one during a skin's action or its close is the skin's.

#include "HostTestSettings.h"
#include "core/ScriptRun.h"
#include "host/FatalSignal.h"
#include "host/SoundFile.h"
#include "scripting/engine/ASEngine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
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

// Runs the host on the case's skin; answers the seconds from the render's end to the host's.
double RunSkin(const SSkin& c)
{
    SCOPED_TRACE(c.name);
    CScratch scratch;
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), c.skin, c.files);
    std::string error;
    EXPECT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.5), error)) << error;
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
    if (!fs::exists(scratch.File("output.wav")))
    {
        ADD_FAILURE() << said;
        return 0.0;
    }
    // The render is written before the insert closes: what the close takes is what follows it.
    return std::chrono::duration<double>(ended - fs::last_write_time(scratch.File("output.wav"))).count();
}

// The close of a skin that leaves nothing, measured beside the cases: what a close takes on this
// machine, now.
double ReferenceClosing()
{
    return RunSkin({"a script that leaves nothing", Skin(kOnTick), {{"main.as", RunOnce("int n = 1;")}}, nullptr});
}

void RunSkins(const std::vector<SSkin>& cases)
{
    const double reference = ReferenceClosing();
    for (const SSkin& c : cases)
    {
        // Seconds where the script library's collector took minutes; a loaded machine slows every
        // close alike.
        EXPECT_LT(RunSkin(c), 20.0 + 10.0 * reference) << c.name << ": seconds after the render, against "
                                                        << reference << " for a skin that leaves nothing";
    }
}

// After the loop: an exception that shows the whole of it ran. On a loaded machine the loop may
// end on the time budget instead, with its exception: what it built so far is left all the same.
const std::string kBuilt = " array<int> e; e[1] = 0;";
const char* const kBuiltOrOverTime = "Exception: ";

TEST(ScriptLifetimeSkinHost, WhatScriptsLeaveEndsWithinSecondsOfTheRender)
{
    const std::vector<SSkin> cases = {
        {"a chain of 100,000 script objects", Skin(kOnTick),
         {{"main.as", "class N { N@ next; }\nN@ head;\n" +
                          RunOnce("for (int i = 0; i < 100000; i++) { N n; @n.next = head; @head = n; }" + kBuilt)}},
         kBuiltOrOverTime},
        {"a chain of 200,000 script objects", Skin(kOnTick),
         {{"main.as", "class N { N@ next; int x; }\nN@ head;\n" +
                          RunOnce("for (int i = 0; i < 200000; i++) { N n; @n.next = head; @head = n; }" + kBuilt)}},
         kBuiltOrOverTime},
        {"nested dictionaries", Skin(kOnTick),
         {{"main.as", "dictionary@ d;\n" + RunOnce("for (int i = 0; i < 100000; i++) { dictionary n; "
                                                   "n.set(\"k\", @d); @d = n; }" + kBuilt)}},
         kBuiltOrOverTime},
        {"a million live objects of one type", Skin(R"(<SCRIPT src="main.as"/>)"),
         {{"main.as", "class P { int x; }\narray<P> keep(1050000);\n"}},
         "Exception: Script exceeded its limit of 500000 live objects ("},
    };
    RunSkins(cases);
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
// takes a count there goes beyond the skin's limit of live objects first and ends with its message,
// and what a run or the insert's close releases is released within the counts.
TEST(ScriptLifetimeSkinHost, TheScriptLibrarysCountsStayWithinItsLimits)
{
    const std::string budget = "Exception: Script exceeded its limit of 500000 live objects (";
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
    const std::vector<SSkin> cases = {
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
    RunSkins(cases);
}

// A fault on the GUI thread is the skin's while its script or action runs or while it is closed
// (the innermost script first), never the plug-ins' that the host's prepared line lists.
TEST(ScriptLifetimeSkinHost, AFaultWhileASkinRunsOrClosesIsTheSkins)
{
    using Velto::Core::CSkinWorkScope;
    const auto skin = std::make_shared<Velto::Core::CSkinActivity>("/skins/default.xml");
    const std::string closed = "the skin /skins/default.xml was closed";
    const std::string action = "the skin's action box of /skins/default.xml(4) ran";
    struct SCase
    {
        const char* name;
        bool closing, acting, scripting;
        const char* line;
    };
    const SCase cases[] = {
        {"nothing of a skin", false, false, false, "while closing the inserts: /usr/lib/vst/Some.so"},
        {"a script", false, false, true, "while the skin's script /skins/default.xml(12) ran"},
        {"an action", false, true, false, "while the skin's action box of /skins/default.xml(4) ran"},
        {"an action's script", false, true, true, "while the skin's script /skins/default.xml(12) ran"},
        {"the skin's close", true, false, false, "while the skin /skins/default.xml was closed"},
        {"an action as the skin closes", true, true, false, "while the skin's action box of /skins/default.xml(4) ran"},
    };
    FatalSignal::SetLine("while closing the inserts: /usr/lib/vst/Some.so");
    for (const SCase& c : cases)
    {
        std::optional<CSkinWorkScope> closing;
        std::optional<CSkinWorkScope> acting;
        std::optional<Velto::Core::CScriptRunScope> scripting;
        if (c.closing)
            closing.emplace(skin, CSkinWorkScope::EKind::kTeardown, closed);
        if (c.acting)
            acting.emplace(skin, CSkinWorkScope::EKind::kAction, action);
        if (c.scripting)
            scripting.emplace("/skins/default.xml", 12);
        EXPECT_EQ(FatalSignal::LineFor(0), c.line) << c.name;
    }
    EXPECT_EQ(FatalSignal::LineFor(0), "while closing the inserts: /usr/lib/vst/Some.so");
    FatalSignal::SetLine("");
}

TEST(ScriptLifetimeSkinHostDeathTest, AFaultWhileASkinRunsNamesItAndDiesAsBefore)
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
    EXPECT_DEATH(
        {
            FatalSignal::Install();
            FatalSignal::SetLine("while closing the inserts: /usr/lib/vst/Some.so");
            const Velto::Core::CSkinWorkScope closing(nullptr, Velto::Core::CSkinWorkScope::EKind::kTeardown,
                                                      "the skin default.xml was closed");
            std::raise(SIGSEGV);
        },
        "tessellar-host: SIGSEGV while the skin default.xml was closed");
}

void Crash()
{
    std::raise(SIGSEGV);
}

// Raises SIGSEGV as the compiler reports its first warning.
class CFaultingLog final : public Velto::Core::IMessageLog
{
public:
    void Log(int severity, const char*, std::uint32_t) override
    {
        if (severity == Velto::Core::kSeverityWarning)
            std::raise(SIGSEGV);
    }
};

// A fault is named at the script file and line the run got to, not where the trigger that started
// it was declared, and with the skin whose script it is; a fault in the compile of the skin's
// scripts is the skin's too, not the plug-ins' of the host's prepared line.
TEST(ScriptLifetimeSkinHostDeathTest, AFaultNamesTheScriptFileAndLineThatRanAndItsSkin)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using Velto::AngelScriptEngine::CASEngine;
    const auto engine = []
    {
        auto made = std::make_unique<CASEngine>();
        made->SetCompilingForChecker();
        made->Create(nullptr);
        made->SetSkinActivity(std::make_shared<Velto::Core::CSkinActivity>("/skins/default.xml"));
        made->GetEngine()->RegisterGlobalFunction("void crash()", AngelScript::asFUNCTION(Crash), AngelScript::asCALL_CDECL);
        return made;
    };
    EXPECT_DEATH(
        {
            FatalSignal::Install();
            FatalSignal::SetLine("while closing the inserts: /usr/lib/vst/Some.so");
            const std::unique_ptr<CASEngine> scripts = engine();
            scripts->AddScriptSection("/skins/main.as", "int x = 0;\nvoid Main()\n{\n  x = 2;\n  crash();\n}\n"
                                                        "void Tick() { Main(); }\n", nullptr);
            scripts->BuildModule(nullptr);
            // A trigger's script of the skin file, which calls into the script file.
            std::unique_ptr<Velto::AngelScriptEngine::IASScript> trigger(
                scripts->CompileScript("x = 1;\nTick();", nullptr, "/skins/default.xml", 12));
            trigger->Execute(nullptr);
        },
        "tessellar-host: SIGSEGV while the script /skins/main\\.as\\(5\\) of the skin /skins/default\\.xml ran");
    EXPECT_DEATH(
        {
            FatalSignal::Install();
            FatalSignal::SetLine("while closing the inserts: /usr/lib/vst/Some.so");
            const std::unique_ptr<CASEngine> scripts = engine();
            CFaultingLog log;
            scripts->AddScriptSection("/skins/main.as", "void Main() { int x = 1.5; }\n", nullptr);
            scripts->BuildModule(&log);
        },
        "tessellar-host: SIGSEGV while the script /skins/main\\.as of the skin /skins/default\\.xml was compiled");
}

} // namespace ScriptLifetimeSkinHostTest
