// What a skin's scripts make and retire, and how long it lives: nothing a script runs from is freed
// while it runs (a collection item whose change script, action or trigger shrinks its own
// collection), an engine's end runs no script code and frees what the scripts left in bounded time,
// and the script library's limits on live objects are never reached within the budgets.

#include "scripting/ScriptingTestSupport.h"
#include "core/ManualTimeSource.h"
#include "core/ScriptRun.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/Collection.h"
#include "scripting/budgets/ScriptMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ScriptLifetimeTest
{
using namespace Velto;
using ScriptingTest::AnyStartsWith;
using ScriptingTest::CScriptedSkin;
using ScriptingTest::Texts;

// A script file in a folder of its own, removed with it: the SCRIPT element that names it.
class CScriptFile
{
public:
    explicit CScriptFile(const std::string& text)
    {
        std::string folder = (std::filesystem::temp_directory_path() / "tessellar-lifetime-XXXXXX").string();
        if (mkdtemp(folder.data()) != nullptr)
            m_folder = folder;
        std::ofstream(m_folder + "/main.as", std::ios::binary) << text;
    }
    ~CScriptFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    CScriptFile(const CScriptFile&) = delete;
    CScriptFile& operator=(const CScriptFile&) = delete;

    // The skin's folders take the file's in.
    std::string Element(CScriptedSkin& skin) const
    {
        skin.parser.SetSkinFolders({m_folder});
        return "<SCRIPT src=\"" + m_folder + "/main.as\"/>";
    }

private:
    std::string m_folder;
};

// Each item of the collection can empty it: through its parameter's change script, an action of
// its own, or a trigger of its own on a timer.
constexpr const char* kSelfShrinking = R"(
<PARAM id="gain" min="0" max="10" default="1" exposed="true"/>
<TIMER id="tick" refresh_time_ms="10"/>
<COLLECTION id="voices" count="3" max_count="8" exposed="true">
  <PARAM id="$item_id$.level" min="0" max="1" on_value_changed_script="voices.count = 0; gain = 2;" exposed="true"/>
  <ACTION id="$item_id$.clear" type="Script" script="voices.count = 0; gain = 3;" exposed="true"/>
  <PARAM id="$item_id$.armed" min="0" max="1" exposed="true"/>
  <ACTION_TRIGGER event_id="tick.elapsed" script="if ($item_id$.armed == 1) { voices.count = 0; gain = 4; }"/>
</COLLECTION>
)";

TEST(ScriptLifetime, AnItemThatEmptiesItsCollectionGoesAfterItsScriptReturns)
{
    // Time stands still: loading and running take what they take on a loaded machine.
    System::CManualTimeSource clock;
    const System::CScopedTimeSource scopedClock(clock);
    const struct
    {
        const char* name;
        double gain; // what the script set after it emptied the collection
    } cases[] = {
        {"a change script of the item's parameter, set from a script", 2},
        {"a change script of the item's parameter, set by the user", 2},
        {"the item's action, run by the user", 3},
        {"the item's trigger, run by a timer", 4},
    };
    for (int c = 0; c < 4; ++c)
    {
        SCOPED_TRACE(cases[c].name);
        CScriptedSkin skin;
        ASSERT_TRUE(skin.Load(kSelfShrinking)) << testing::PrintToString(Texts(skin.log));
        skin.log.Clear();
        auto* count = skin.Find<DataModel::ICaptureParam>("voices.count");
        ASSERT_NE(count, nullptr);
        ASSERT_EQ(count->GetValue(), 3.0);
        switch (c)
        {
        case 0:
            EXPECT_TRUE(skin.Run("voices[1].level = 0.5;")) << testing::PrintToString(Texts(skin.log));
            break;
        case 1:
            skin.Find<DataModel::ICaptureParam>("voices[1].level")->SetValue(0.5);
            break;
        case 2:
            skin.Find<DataModel::IConstAction>("voices[1].clear")->Execute();
            break;
        default:
            skin.Find<DataModel::ICaptureParam>("voices[1].armed")->SetValue(1);
            skin.timers.TickAll();
            break;
        }
        EXPECT_EQ(count->GetValue(), 0.0);
        EXPECT_EQ(skin.Find<DataModel::ICaptureParam>("gain")->GetValue(), cases[c].gain);
        EXPECT_EQ(skin.Find<DataModel::ICaptureParam>("voices[1].level"), nullptr);
        // The retired items go on the thread's next turn; the collection grows again and its new
        // items run their scripts.
        skin.invoker.RunAll();
        ASSERT_TRUE(skin.Run("voices.count = 2; voices[1].level = 1;")) << testing::PrintToString(Texts(skin.log));
        EXPECT_EQ(count->GetValue(), 0.0);
        EXPECT_EQ(skin.Find<DataModel::ICaptureParam>("gain")->GetValue(), 2.0);
        skin.timers.TickAll();
        skin.invoker.RunAll();
        EXPECT_TRUE(Texts(skin.log).empty()) << testing::PrintToString(Texts(skin.log));
    }
}

TEST(ScriptLifetime, WhatIsRetiredOutsideAScriptGoesAtOnceAndInsideOneAfterIt)
{
    struct CCounted : Core::IDestroy
    {
        explicit CCounted(int& deleted) : deleted(deleted) {}
        ~CCounted() override { ++deleted; }
        int& deleted;
    };
    int deleted = 0;
    Core::DeleteAfterScriptRuns(new CCounted(deleted));
    EXPECT_EQ(deleted, 1);
    {
        const Core::CScriptRunScope outer("outer.as", 3);
        {
            const Core::CScriptRunScope inner("inner.as", 7);
            Core::DeleteAfterScriptRuns(new CCounted(deleted));
            char place[64];
            EXPECT_EQ(Core::DescribeRunningScript(place, sizeof(place)), 11u);
            EXPECT_STREQ(place, "inner.as(7)");
        }
        EXPECT_TRUE(Core::IsScriptRunning());
        EXPECT_EQ(deleted, 1);
        char place[8];
        EXPECT_EQ(Core::DescribeRunningScript(place, sizeof(place)), 7u) << "cut to fit";
        EXPECT_STREQ(place, "outer.a");
    }
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(Core::IsScriptRunning());
    char place[8] = "x";
    EXPECT_EQ(Core::DescribeRunningScript(place, sizeof(place)), 0u);
    EXPECT_STREQ(place, "");
}

// Once the model's teardown has begun, none of its scripts runs, whatever reaches them: a callback
// a script added to an event, a parameter's change script, a script action, a timer's trigger, a
// text handed to the engine.
TEST(ScriptLifetime, NoScriptRunsOnceItsModelsTeardownHasBegun)
{
    System::CManualTimeSource clock;
    const System::CScopedTimeSource scopedClock(clock);
    const CScriptFile script("void Listen() { gain.value_changed += function() { count += 1; }; }\n");
    CScriptedSkin skin;
    ASSERT_TRUE(skin.Load(R"(
<PARAM id="gain" min="0" max="100" exposed="true"/>
<PARAM id="count" min="0" max="100" exposed="true"/>
<PARAM id="level" min="0" max="100" on_value_changed_script="count += 1;" exposed="true"/>
<ACTION id="act" type="Script" script="count += 1;" requires="count" exposed="true"/>
<TIMER id="tick" refresh_time_ms="10"/>
<ACTION_TRIGGER event_id="tick.elapsed" script="count += 1;"/>
<EXPOSED_OBJECTS object_ids="gain.value_changed"/>)" + script.Element(skin)))
        << testing::PrintToString(Texts(skin.log));
    ASSERT_TRUE(skin.Run("Listen();")) << testing::PrintToString(Texts(skin.log));
    auto* gain = skin.Find<DataModel::ICaptureParam>("gain");
    auto* level = skin.Find<DataModel::ICaptureParam>("level");
    auto* count = skin.Find<DataModel::ICaptureParam>("count");
    auto* act = skin.Find<DataModel::IConstAction>("act");
    ASSERT_TRUE(gain != nullptr && level != nullptr && count != nullptr && act != nullptr);
    const auto touch = [&]
    {
        gain->SetValue(gain->GetValue() + 1);
        level->SetValue(level->GetValue() + 1);
        act->Execute();
        skin.timers.TickAll();
        skin.invoker.RunAll();
    };
    touch();
    EXPECT_EQ(count->GetValue(), 4.0) << "each ran once " << testing::PrintToString(Texts(skin.log));
    skin.model.PeekScriptEngine()->BeginTeardown();
    touch();
    EXPECT_FALSE(skin.Run("count = 50;"));
    EXPECT_EQ(count->GetValue(), 4.0) << testing::PrintToString(Texts(skin.log));
}

// The module's globals go at the engine's end while the proxies they name are bound to the skin's
// objects, and no script code runs then: a class with a destructor (one that would read and write
// the skin's objects, one that would never return) is refused, and the skin does not load.
TEST(ScriptLifetime, TheModulesGlobalsGoBeforeTheObjectsTheyNameAndRunNothing)
{
    // Time stands still: loading and running take what they take on a loaded machine.
    System::CManualTimeSource clock;
    const System::CScopedTimeSource scopedClock(clock);
    const char* const kObjects = R"(
<PARAM id="gain" min="0" max="10" default="3" exposed="true"/>
<PARAM id="copy" min="0" max="10" exposed="true"/>
<COLLECTION id="voices" count="3" max_count="8" exposed="true">
  <PARAM id="$item_id$.level" min="0" max="1" exposed="true"/>
</COLLECTION>
)";
    const struct
    {
        const char* name;
        const char* script;
        bool loads;
    } cases[] = {
        {"globals that name the skin's objects",
         "class Keeper { Vt::Param@ gain; Vt::Param@ level; } Keeper keeper;\n"
         "array<Vt::Param@> kept;\n"
         "void Main() { @keeper.gain = gain; @keeper.level = voices[2].level; kept.insertLast(copy); }\n",
         true},
        {"a destructor that reads and writes them",
         "class Keeper { ~Keeper() { copy = gain + 1; voices[2].level = 1; voices.count = 0; } } Keeper keeper;", false},
        {"destructors that never return",
         "class Slow { Slow@ next; ~Slow() { copy += 1; for (;;) {} } }\nSlow@ head;\n"
         "void Main() { for (int i = 0; i < 1000; i++) { Slow s; @s.next = head; @head = s; } }\n",
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CScriptFile script(c.script);
        CScriptedSkin skin;
        EXPECT_EQ(skin.Load(kObjects + script.Element(skin)), c.loads) << testing::PrintToString(Texts(skin.log));
        EXPECT_EQ(AnyStartsWith(skin.log, "Error: Script class "), !c.loads);
        ASSERT_NE(skin.Engine(), nullptr);
        if (c.loads)
        {
            EXPECT_TRUE(skin.Run("Main();")) << testing::PrintToString(Texts(skin.log));
        }
        skin.Engine()->Disconnect();
        EXPECT_EQ(skin.Engine()->GetEngine().GetMemoryBudget()->GetUsed(), 0u);
        EXPECT_EQ(skin.Find<DataModel::ICaptureParam>("copy")->GetValue(), 0.0);
        EXPECT_EQ(skin.Find<DataModel::ICaptureParam>("voices.count")->GetValue(), 3.0);
        skin.invoker.RunAll();
    }
}

// A chain of script objects as long as the budgets allow: its end takes one pass of the collector
// (it took one pass per link, hours for a chain this long).
TEST(ScriptLifetime, AChainOfObjectsEndsWithItsEngine)
{
    // Time stands still: loading and running take what they take on a loaded machine.
    System::CManualTimeSource clock;
    const System::CScopedTimeSource scopedClock(clock);
    const CScriptFile script("class Link { Link@ next; }\n"
                             "Link@ head;\n"
                             "void Main() { for (int i = 0; i < 150000; i++) { Link l; @l.next = head; @head = l; } }\n");
    CScriptedSkin skin;
    ASSERT_TRUE(skin.Load(script.Element(skin))) << testing::PrintToString(Texts(skin.log));
    ASSERT_TRUE(skin.Run("Main();")) << testing::PrintToString(Texts(skin.log));
    skin.Engine()->Disconnect();
    EXPECT_EQ(skin.Engine()->GetEngine().GetMemoryBudget()->GetUsed(), 0u);
}

// What would take the script library past its limit of a million live objects of one type is
// refused first, with the message of the skin's own limit of live objects and what was held,
// while a skin loads or while a script runs.
TEST(ScriptLifetime, TheLibrarysLimitOnLiveObjectsIsNeverReached)
{
    const struct
    {
        const char* name;
        const char* script;
        const char* run;
    } cases[] = {
        {"an array of a million objects", "class P { int x; } array<P> keep(1050000);", nullptr},
        {"a chain of a million any",
         "any@ a; void Main() { for (int i = 0; i < 1050000; i++) { any n; n.store(@a); @a = n; } }", "Main();"},
        {"arrays in the places of a handle array",
         "array<array<int>@> d(400000);\n"
         "void Main() { for (uint i = 0; i < d.length(); i++) @d[i] = array<int>(); }",
         "Main();"},
    };
    // Time stands still: loading and running take what they take on a loaded machine.
    System::CManualTimeSource clock;
    const System::CScopedTimeSource scopedClock(clock);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CScriptFile script(c.script);
        CScriptedSkin skin;
        const bool loaded = skin.Load(script.Element(skin));
        if (c.run != nullptr)
        {
            ASSERT_TRUE(loaded) << testing::PrintToString(Texts(skin.log));
            EXPECT_FALSE(skin.Run(c.run));
        }
        EXPECT_TRUE(AnyStartsWith(skin.log, "Exception: Script exceeded its limit of 500000 live objects ("))
            << testing::PrintToString(Texts(skin.log));
    }
}

// A NUL byte in a text a script hands over cut the text there: what followed it was never seen.
TEST(ScriptLifetime, ATextWithANulByteIsRefused)
{
    // Time stands still: loading and running take what they take on a loaded machine.
    System::CManualTimeSource clock;
    const System::CScopedTimeSource scopedClock(clock);
    CScriptedSkin skin;
    ASSERT_TRUE(skin.Load(R"(<PARAM id="gain" min="0" max="10" default="1" exposed="true"/>)"
                          R"(<ACTION id="touch" type="Script" script="gain = 1;" exposed="true"/>)"))
        << testing::PrintToString(Texts(skin.log));
    const char* calls[] = {
        R"(bool done = exec("gain = 2;\0gain = 3;"); if (!done) gain = 9;)",
        R"(any@ a = eval("2\0+ 1"); if (a is null) gain = 9;)",
        R"(bytecode@ b = compile("gain = 2;\0gain = 3;"); if (b is null) gain = 9;)",
        R"(bytecode@ b = compileEval("2\0+ 1"); if (b is null) gain = 9;)",
    };
    for (const char* call : calls)
    {
        SCOPED_TRACE(call);
        skin.log.Clear();
        ASSERT_TRUE(skin.Run("gain = 1;"));
        EXPECT_TRUE(skin.Run(call)) << testing::PrintToString(Texts(skin.log));
        EXPECT_EQ(skin.Find<DataModel::ICaptureParam>("gain")->GetValue(), 9.0);
        EXPECT_TRUE(AnyStartsWith(skin.log, "Error: Script contains a NUL byte in _LocalScript_(1:"))
            << testing::PrintToString(Texts(skin.log));
    }
}


// What notePlace() found.
std::string g_place;
void NotePlace()
{
    char place[Core::CScriptRunScope::kPlaceRoom];
    Core::DescribeRunningScript(place, sizeof(place));
    g_place = place;
}

// While a script runs, the thread's record names where it was written, for a fault's report.
TEST(ScriptLifetime, ARunningScriptIsNamedWhereItWasWritten)
{
    // Time stands still: loading and running take what they take on a loaded machine.
    System::CManualTimeSource clock;
    const System::CScopedTimeSource scopedClock(clock);
    AngelScriptEngine::CASEngine engine;
    ASSERT_TRUE(engine.Create(nullptr));
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void notePlace()", AngelScript::asFUNCTION(NotePlace),
                                                         AngelScript::asCALL_CDECL),
              0);
    ScriptingTest::CMemMessageLog log;
    ASSERT_TRUE(engine.AddScriptSection("main.as", "int x;\nvoid Main()\n{\n  notePlace();\n}\n", &log));
    ASSERT_TRUE(engine.BuildModule(&log)) << testing::PrintToString(Texts(log));
    std::unique_ptr<AngelScriptEngine::IASScript> script(engine.CompileScript("notePlace();", &log, "skin.xml", 12));
    ASSERT_NE(script, nullptr) << testing::PrintToString(Texts(log));
    g_place.clear();
    EXPECT_TRUE(script->Execute(&log));
    // The line given is the one before the code, as the skin passes it.
    EXPECT_EQ(g_place, "skin.xml(13)");
    g_place.clear();
    AngelScript::asIScriptFunction* main = engine.GetModule()->GetFunctionByName("Main");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(engine.ExecuteFunction(main));
    EXPECT_EQ(g_place, "main.as(4)");
    EXPECT_FALSE(Core::IsScriptRunning());
}

// A native that makes script objects one by one (a container's elements) and counts its work as it
// goes is stopped by their count, with the memory budget's message, well before the script
// library's limit of a million live objects of one type.
std::vector<void*> g_made;

void MakeMany()
{
    AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext();
    AngelScript::asIScriptEngine* engine = context->GetEngine();
    AngelScript::asITypeInfo* any = engine->GetTypeInfoByName("any");
    for (int i = 0; i < 1'050'000; ++i)
    {
        g_made.push_back(engine->CreateScriptObject(any));
        if (!AngelScriptEngine::CASEngine::ChargeNativeWork(1))
            return;
    }
}

TEST(ScriptLifetime, ANativeMakingObjectsIsStoppedByTheirCount)
{
    System::CManualTimeSource clock;
    const System::CScopedTimeSource scopedClock(clock);
    AngelScriptEngine::CASEngine engine;
    ASSERT_TRUE(engine.Create(nullptr));
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void makeMany()", AngelScript::asFUNCTION(MakeMany),
                                                         AngelScript::asCALL_CDECL),
              0);
    ScriptingTest::CMemMessageLog log;
    EXPECT_FALSE(engine.ExecuteString("makeMany(); print(\"after\");", &log));
    EXPECT_TRUE(AnyStartsWith(log, "Exception: Script exceeded its limit of 500000 live objects ("))
        << testing::PrintToString(Texts(log));
    EXPECT_GT(g_made.size(), std::size_t{AngelScriptEngine::CASEngine::kMaxCollectedObjects});
    EXPECT_LT(g_made.size(), std::size_t{600'000});
    AngelScript::asITypeInfo* any = engine.GetEngine()->GetTypeInfoByName("any");
    for (void* object : g_made)
        engine.GetEngine()->ReleaseScriptObject(object, any);
    g_made.clear();
}

} // namespace ScriptLifetimeTest
