/*
 * Checks how object ids such as "list[1].x" in a dictionary become things a script can read, write
 * and subscribe to, and what a script meets once they are gone. A test fills the fixture's
 * dictionary, calls Bind to declare, bind and build everything with a section of script, then runs
 * pieces of code against the engine. Scripts reach the test's own values through borrowed
 * pointers, so a write is checked on the native side and a refusal through the exception text in
 * the shared log. Later tests cover event callbacks, their limits and reentry, and commands
 * compiled at build.
 */
#include "scripting/ScriptingTestSupport.h"
#include "appengine/model/SkinModelExposure.h"
#include "core/DynamicObject.h"
#include "core/DynamicObjectsDictionary.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "datamodel/Collection.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/wrappers/EventProviderTypeInfo.h"
#include "scripting/proxies/ASObjectNode.h"
#include "scripting/proxies/ASEventProviderProxy.h"
#include "scripting/proxies/ASProxy.h"

#include <gtest/gtest.h>

#include <deque>

namespace ASObjectTreeTest
{

using namespace Velto;
using Velto::AppEngineAngelScript::CASAppScriptEngine;
using Velto::AppEngineAngelScript::CASObjectNode;
using ScriptingTest::CMemMessageLog;
using ScriptingTest::Texts;

// A collection whose count the test drives.
class CFakeCollection : public DataModel::ICollection
{
public:
    int GetCount() const override { return m_count; }
    void SetCount(int count) override { m_count = count; }
    Core::TIArgEventProvider<int>& GetCountChangingEvent() const override { return m_changing; }
    Core::IEventProvider& GetCountChangedEvent() const override { return m_changed; }
    bool Precompile() override { return true; }
    void Disconnect() override {}
    // Passes the count as the event's argument only and leaves m_count alone. A test calls it
    // before it adds or removes the elements in the dictionary, and Changed() afterwards.
    void Announce(int count) const { m_changing.Notify(count); }
    void Changed() const { m_changed.Notify(); }

private:
    int m_count = 0;
    mutable Core::TArgEventProvider<int> m_changing;
    mutable Core::CEventProvider m_changed;
};

// A dictionary of hand-made objects, each a dynamic object over one value.
class CObjects
{
public:
    // Offers the value under both the writable and the const interface, so a script can assign to
    // it; AddConstParam offers the const one alone.
    DataModel::ICaptureParam* AddParam(const std::string& id, double value = 0.0)
    {
        auto& param = m_params.emplace_back();
        // The range is set before the value and is wide enough for the numbers the tests write.
        param.GetParamInfo().SetMin(-1000.0);
        param.GetParamInfo().SetMax(1000.0);
        param.SetValue(value);
        auto* object = new Runtime::CDynamicObject();
        // Borrowed, because the deque owns the param and the dynamic object must not delete it.
        object->AddMember<DataModel::ICaptureParam>(&param, Core::kBorrowed);
        object->AddMember<DataModel::IConstCaptureParam>(&param, Core::kBorrowed);
        dictionary.AddObject(id.c_str(), object, true);
        return &param;
    }
    DataModel::IConstCaptureParam* AddConstParam(const std::string& id, double value)
    {
        auto& param = m_params.emplace_back();
        param.GetParamInfo().SetMin(-1000.0);
        param.GetParamInfo().SetMax(1000.0);
        param.SetValue(value);
        auto* object = new Runtime::CDynamicObject();
        object->AddMember<DataModel::IConstCaptureParam>(&param, Core::kBorrowed);
        dictionary.AddObject(id.c_str(), object, true);
        return &param;
    }
    DataModel::ICaptureString* AddString(const std::string& id)
    {
        auto& text = m_strings.emplace_back();
        auto* object = new Runtime::CDynamicObject();
        object->AddMember<DataModel::ICaptureString>(&text, Core::kBorrowed);
        object->AddMember<DataModel::IConstCaptureString>(&text, Core::kBorrowed);
        dictionary.AddObject(id.c_str(), object, true);
        return &text;
    }
    void AddCollection(const std::string& id, CFakeCollection& collection)
    {
        auto* object = new Runtime::CDynamicObject();
        object->AddMember<DataModel::IConstCollection>(&collection, Core::kBorrowed);
        dictionary.AddObject(id.c_str(), object, true);
    }
    void AddEvent(const std::string& id, Core::CEventProvider& provider)
    {
        auto* object = new Runtime::CDynamicObject();
        object->AddMember<Core::IEventProvider>(&provider, Core::kBorrowed);
        dictionary.AddObject(id.c_str(), object, true);
    }

    AppEngine::CDynamicObjectsDictionary dictionary;

private:
    // A deque, since emplace_back leaves references to its earlier elements valid: the dynamic
    // objects and the tests keep pointers to them while more are added. In a vector, growth would
    // move the elements and leave those pointers dangling.
    std::deque<DataModel::Objects::CCaptureParam> m_params;
    std::deque<DataModel::Objects::CCaptureString> m_strings;
};

class ASObjectTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        engine = std::make_unique<CASAppScriptEngine>();
        ASSERT_TRUE(engine->Initialize());
    }
    void TearDown() override
    {
        // The engine goes while the dictionary, the values and the events it is bound to still
        // exist. Some tests have disconnected it already, so a second Disconnect has to be
        // harmless.
        if (engine)
            engine->Disconnect();
        engine.reset();
    }

    // Declares, binds and builds the dictionary with a module section.
    bool Bind(const char* section = "")
    {
        // The section may name types and objects that come from the dictionary, such as Vt::Param,
        // so Build comes after declaring and binding. Commands added earlier with AddCommand are
        // compiled by the same Build.
        engine->AddScriptCode("main", section, &log);
        engine->DeclareObjects(objects.dictionary);
        engine->BindObjects(objects.dictionary);
        const bool built = engine->Build(&log);
        // A failed build has to leave a log entry. The failure itself is returned, not asserted,
        // because one test expects it.
        EXPECT_TRUE(built || log.GetEntryCount() > 0);
        return built;
    }
    bool Run(const std::string& code) { return engine->GetEngine().ExecuteString(code.c_str(), &log); }
    bool Logged(const char* pattern) const
    {
        // One matching entry anywhere in the log is enough. Entries pile up across runs, so a test
        // that expects the same message again clears the log first.
        for (const std::string& text : Texts(log))
            if (AppEngine::MatchWildcard(text.c_str(), pattern))
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so the engine, declared last, goes before everything
    // it refers to.
    CMemMessageLog log;
    CFakeCollection list; // outlives the engine's proxies
    Core::CEventProvider changed;
    CObjects objects;
    std::unique_ptr<CASAppScriptEngine> engine;
};

TEST(ASObjectNode, PathsBecomeNamedAndIndexedChildren)
{
    CASObjectNode root(true);
    int a = 0;
    // The test only compares this pointer, so the address of an int is enough to tell a set object
    // from none.
    auto* object = reinterpret_cast<Runtime::IDynamicObject*>(&a);
    root.AddObjectPath("voices[1].level", object);
    root.AddObjectPath("gain.default", object);
    root.AddObjectPath("broken.", object);
    root.AddObjectPath("bad[1]x.y", object);
    const CASObjectNode* voices = root.FindNamed("voices");
    ASSERT_NE(voices, nullptr);
    // The key of an index child keeps its brackets.
    ASSERT_EQ(voices->GetIndexChildren().count("[1]"), 1u);
    const CASObjectNode* level = voices->GetIndexChildren().at("[1]")->FindNamed("level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetObject(), object);
    // The generic path drops the number, so voices[1].level and voices[2].level would share the
    // path "voices[].level".
    EXPECT_EQ(level->GetGenericPath(), "voices[].level");
    // "default" is a reserved word in AngelScript, so a script could not write it as a member
    // name; the node is called defaultValue.
    EXPECT_NE(root.FindNamed("gain")->FindNamed("defaultValue"), nullptr);
    ASSERT_NE(root.FindNamed("broken"), nullptr) << "the segments before a bad one stay";
    EXPECT_EQ(root.FindNamed("broken")->GetObject(), nullptr);
    // Text between the bracket and the dot spoils the whole segment's index: "bad" is made, but
    // without a child "[1]".
    EXPECT_TRUE(root.FindNamed("bad")->GetIndexChildren().empty());

    const struct
    {
        const char* text;
        bool valid;
        // A blank before the number and a minus sign are accepted; an empty pair of brackets and
        // letters are not.
        long index;
    } cases[] = {{"[0]", true, 0}, {"[12]", true, 12}, {"[ 3]", true, 3}, {"[-2]", true, -2}, {"[]", false, 0},
                 {"[x]", false, 0}};
    for (const auto& c : cases)
    {
        // Differs from the expected indexes, so a call that returns true without writing the index
        // fails the check below.
        long index = 99;
        EXPECT_EQ(CASObjectNode::ParseIndex(c.text, index), c.valid) << c.text;
        if (c.valid)
        {
            EXPECT_EQ(index, c.index) << c.text;
        }
    }
}

TEST_F(ASObjectTreeTest, MembersGlobalsAndDefaultValue)
{
    auto* gain = objects.AddParam("gain", 1.0);
    objects.AddConstParam("gain.min", -5.0);
    objects.AddConstParam("gain.default", 0.5);
    objects.AddParam("0bad", 1.0); // not an identifier: left out, the rest is bound
    ASSERT_TRUE(Bind()) << testing::PrintToString(Texts(log));
    double value = 0.0;
    ASSERT_TRUE(engine->GetEngine().ExecuteStringWithResult("return gain + gain.min + gain.defaultValue;", &value,
                                                            AngelScript::asTYPEID_DOUBLE, &log))
        << testing::PrintToString(Texts(log));
    // 1.0 + (-5.0) + 0.5 = -3.5: a param used in an expression gives its value.
    EXPECT_EQ(value, -3.5);
    // Assignment writes through to the native param; the name stays bound to the same object.
    ASSERT_TRUE(Run("gain = 7;"));
    EXPECT_EQ(gain->GetValue(), 7.0);
}

TEST_F(ASObjectTreeTest, ElementsRicherOrPoorerThanTheFirstStayInTheirBlocks)
{
    // The collection's own count stays 0 in this test, so the elements a script reaches come from
    // the ids in the dictionary.
    objects.AddCollection("list", list);
    objects.AddParam("list[0].x", 1.0);
    auto* x1 = objects.AddParam("list[1].x", 2.0);
    objects.AddParam("list[1].y", 3.0); // richer than the first element
    objects.AddParam("list[1].z", 4.0);
    objects.AddString("list[3].x"); // another kind in the place of x
    objects.AddParam("list[4].y", 5.0); // no x at all
    ASSERT_TRUE(Bind());
    // The element class follows list[0], which has only x. An element with more members can still
    // be used through x, but its y is unknown to the compiler.
    ASSERT_TRUE(Run("list[1].x = 20;")) << testing::PrintToString(Texts(log));
    EXPECT_EQ(x1->GetValue(), 20.0);
    EXPECT_FALSE(Run("list[1].y = 1;")) << "the class has no member y";

    const struct
    {
        // The highest index bound is 4. Index 2 is a gap inside the range and has no element,
        // while 5 and -1 lie outside it. Elements 3 and 4 exist but have no param behind x, a
        // string in one and nothing in the other, so their x acts as a dead object.
        const char* code;
        const char* exception;
    } cases[] = {{"list[2].x = 1;", "Exception: Uninitialized element at Index*"},
                 {"list[3].x = 1;", "Exception: Dead object access*"},
                 {"list[4].x = 1;", "Exception: Dead object access*"},
                 {"list[5].x = 1;", "Exception: Index out of bounds*"},
                 {"list[-1].x = 1;", "Exception: Index out of bounds*"}};
    for (const auto& c : cases)
    {
        // Two messages each serve two cases, so an entry left from the case before would pass for
        // this one.
        log.Clear();
        EXPECT_FALSE(Run(c.code)) << c.code;
        EXPECT_TRUE(Logged(c.exception)) << c.code << "\n" << testing::PrintToString(Texts(log));
    }
}

TEST_F(ASObjectTreeTest, CollectionsShrinkAndGrow)
{
    objects.AddCollection("list", list);
    objects.AddParam("list[0].x", 1.0);
    objects.AddParam("list[1].x", 2.0);
    // A handle in the module outlives a single run, so the proxy taken here is still held after
    // its object is removed.
    ASSERT_TRUE(Bind("Vt::Param@ kept;"));
    ASSERT_TRUE(Run("@kept = list[1].x;"));

    // Shrinking to one element follows the order of a real change: the new count is announced, the
    // object leaves the dictionary, then the change is reported.
    list.Announce(1);
    objects.dictionary.RemoveObject("list[1].x");
    list.Changed();
    // The two failures differ: the kept handle still points at a proxy, now dead, while the index
    // 1 is out of bounds after the shrink.
    EXPECT_FALSE(Run("kept = 3;"));
    EXPECT_TRUE(Logged("Exception: Dead object access*"));
    EXPECT_FALSE(Run("list[1].x = 3;"));
    EXPECT_TRUE(Logged("Exception: Index out of bounds*"));

    // Growing announces the count first too, so objects added before Changed() find their places:
    // index 1 is used again and index 2 is new.
    list.Announce(3);
    auto* x1 = objects.AddParam("list[1].x", 0.0);
    auto* x2 = objects.AddParam("list[2].x", 0.0);
    list.Changed();
    // The element that was there throughout is written as well, to show that resizing left it
    // bound.
    ASSERT_TRUE(Run("list[1].x = 11; list[2].x = 12; list[0].x += 1;")) << testing::PrintToString(Texts(log));
    EXPECT_EQ(x1->GetValue(), 11.0);
    EXPECT_EQ(x2->GetValue(), 12.0);
    ASSERT_TRUE(Run("@kept = null;"));
}

TEST_F(ASObjectTreeTest, RemovedObjectsLeaveDeadProxies)
{
    objects.AddParam("gain", 1.0);
    objects.AddParam("gain.max", 2.0);
    ASSERT_TRUE(Bind("Vt::Param@ held;"));
    ASSERT_TRUE(Run("@held = gain;"));
    // Removes this one entry. "gain.max" is a separate entry in the dictionary and keeps working.
    objects.dictionary.RemoveObject("gain");
    log.Clear();
    EXPECT_FALSE(Run("held = 3;"));
    EXPECT_TRUE(Logged("Exception: Dead object access*")) << testing::PrintToString(Texts(log));
    EXPECT_FALSE(Run("gain = 3;"));
    ASSERT_TRUE(Run("gain.max = 4;")) << "its members are objects of their own";
    ASSERT_TRUE(Run("@held = null;"));
}

TEST_F(ASObjectTreeTest, ADeadStringLeavesTheTextItIsAddedToOrAssignedTo)
{
    DataModel::ICaptureString* title = objects.AddString("title");
    objects.AddString("gone");
    ASSERT_TRUE(Bind());
    title->SetValue("kept");
    objects.dictionary.RemoveObject("gone");
    // The dead string is the right operand each time: of an append, of an assignment and of a
    // concatenation. The exception has to come before the left side is written, so title is
    // checked after each one.
    for (const char* code : {"title += gone;", "title = gone;", "string s = title + gone;"})
    {
        log.Clear();
        EXPECT_FALSE(Run(code)) << code;
        EXPECT_TRUE(Logged("Exception: Dead object access*"))
            << code << "\n"
            << testing::PrintToString(Texts(log));
        EXPECT_STREQ(title->GetValue(), "kept") << code;
    }
}

TEST_F(ASObjectTreeTest, EventCallbacksRunForChangesFromAnywhere)
{
    objects.AddEvent("changed", changed);
    objects.AddParam("gain", 0.0);
    ASSERT_TRUE(Bind("int hits = 0;\n"
                     "void Hit() { hits++; }\n"
                     "void Other() { hits += 100; }\n"));
    // The same function added twice is kept twice, and adding null has no effect.
    ASSERT_TRUE(Run("changed += Hit; changed += Hit; changed += Other; changed += null;"));
    changed.Notify(); // no script is running: a user gesture, a timer
    int hits = 0;
    ASSERT_TRUE(engine->GetEngine().ExecuteStringWithResult("return hits;", &hits, AngelScript::asTYPEID_INT32, &log));
    // Hit runs twice and Other once: 1 + 1 + 100 = 102.
    EXPECT_EQ(hits, 102);
    // One removal takes out one entry, so one of the two Hits stays and the next notification
    // brings 102 to 103. Removing null has no effect.
    ASSERT_TRUE(Run("changed -= Hit; changed -= Other; changed -= null;"));
    changed.Notify();
    ASSERT_TRUE(engine->GetEngine().ExecuteStringWithResult("return hits;", &hits, AngelScript::asTYPEID_INT32, &log));
    EXPECT_EQ(hits, 103);
}

// Each callback an event keeps holds a reference the script library counts on its function: it
// holds a unit of the skin's budget while it is kept (ScriptMemory.h).
TEST_F(ASObjectTreeTest, AnEventsCallbacksHoldAUnitEachWhileTheyAreKept)
{
    objects.AddEvent("changed", changed);
    ASSERT_TRUE(Bind("void Count() {}\n")) << testing::PrintToString(Texts(log));
    const auto units = [this] { return engine->GetEngine().GetMemoryBudget()->GetLiveUnits(); };
    // The engine's own tables for these runs once: what stays of them is not the callbacks'.
    ASSERT_TRUE(Run("for (int i = 0; i < 1; i++) changed += Count;"));
    ASSERT_TRUE(Run("for (int i = 0; i < 1; i++) changed -= Count;"));
    // Measured after one add and one remove, so units that stay from that first use are not
    // counted against the callbacks.
    const std::size_t before = units();
    ASSERT_TRUE(Run("for (int i = 0; i < 100; i++) changed += Count;")) << testing::PrintToString(Texts(log));
    // At least one unit for each of the 100 callbacks, with room for 10 others.
    EXPECT_GE(units(), before + 100);
    EXPECT_LE(units(), before + 110);
    // Each pass removes one entry, so 100 passes empty the list and the count returns to within 5
    // units of the start.
    ASSERT_TRUE(Run("for (int i = 0; i < 100; i++) changed -= Count;"));
    EXPECT_LE(units(), before + 5);
}

// A native function through which a callback notifies its own event again.
const Core::CEventProvider* g_refired = nullptr;
// Needs g_refired to be set, so a test sets it before any script can call this.
void NotifyAgain()
{
    g_refired->Notify();
}

TEST_F(ASObjectTreeTest, ACallbackMayRemoveItselfAndNotifyItsEventAgain)
{
    objects.AddEvent("changed", changed);
    g_refired = &changed;
    // Registered before Bind, because the section calls notifyAgain and would not compile without
    // it. The script library returns a negative number on failure.
    ASSERT_GE(engine->GetEngine().GetEngine()->RegisterGlobalFunction("void notifyAgain()",
                                                                      AngelScript::asFUNCTION(NotifyAgain),
                                                                      AngelScript::asCALL_CDECL),
              0);
    ASSERT_TRUE(Bind("int hits = 0;\n"
                     "void Once() { hits++; changed -= Once; notifyAgain(); }\n"
                     "void Count() { hits += 10; }\n"))
        << testing::PrintToString(Texts(log));
    ASSERT_TRUE(Run("changed += Once; changed += Count;"));
    const auto hits = [this]
    {
        // A value the script cannot return here, so a failed run is not taken for a count.
        int value = -1;
        EXPECT_TRUE(engine->GetEngine().ExecuteStringWithResult("return hits;", &value,
                                                                AngelScript::asTYPEID_INT32, &log));
        return value;
    };
    // The nested notification does not re-enter the running callbacks: Once, then Count, once each.
    changed.Notify();
    // Once adds 1, removes itself and notifies again with no effect; Count still runs and adds 10,
    // which gives 11. The removal during the walk must not make the event skip Count.
    EXPECT_EQ(hits(), 11) << testing::PrintToString(Texts(log));
    // Only Count is left, so 11 becomes 21.
    changed.Notify();
    EXPECT_EQ(hits(), 21) << "Once is gone, Count stays";
    g_refired = nullptr;
}

// A run's own text is compiled outside the module, and so is an anonymous function it makes: kept
// as a callback and let go of at the disconnect, it ended the process on an assertion of the
// script library. Such a function is refused with an exception; one that a function of the
// module makes is kept, runs and goes with the engine.
TEST_F(ASObjectTreeTest, OnlyTheModulesFunctionsAreKeptAsCallbacks)
{
    objects.AddEvent("changed", changed);
    // Listen belongs to the module, so the anonymous function inside it is compiled with the
    // module and may be kept.
    ASSERT_TRUE(Bind("int hits = 0;\nvoid Listen() { changed += function() { hits++; }; }\n"));
    for (const char* code : {"changed += function() { hits += 10; };", "exec(\"changed += function() {};\");"})
    {
        log.Clear();
        // The result is ignored: the second case adds its callback from a nested exec, and the
        // exception in the log is what both cases have in common.
        Run(code);
        EXPECT_TRUE(Logged("Exception: Callback is not a function of the script module*"))
            << code << "\n"
            << testing::PrintToString(Texts(log));
    }
    ASSERT_TRUE(Run("Listen();")) << testing::PrintToString(Texts(log));
    changed.Notify();
    int hits = 0;
    ASSERT_TRUE(engine->GetEngine().ExecuteStringWithResult("return hits;", &hits, AngelScript::asTYPEID_INT32, &log));
    EXPECT_EQ(hits, 1);
    // Disconnects with the callback still kept by the event, which is the moment the comment above
    // is about.
    engine->Disconnect();
}

// The callbacks an event keeps live outside the script heap: a script that adds one at every tick
// would grow the list for the whole session. Beyond the bound it meets the budget's message; what
// it removes makes room again.
TEST_F(ASObjectTreeTest, AnEventKeepsABoundedNumberOfCallbacks)
{
    using Velto::AppEngineAngelScript::CASEventProviderProxy;
    objects.AddEvent("changed", changed);
    ASSERT_TRUE(Bind("int hits = 0;\nvoid Hit() { hits++; }\n"));
    // The loop asks for far more callbacks than the bound, so the exception ends it partway.
    EXPECT_FALSE(Run("for (int i = 0; i < 100000; i++) changed += Hit;"));
    EXPECT_TRUE(Logged("Exception: Script exceeded its memory budget*")) << testing::PrintToString(Texts(log));
    changed.Notify();
    int hits = 0;
    ASSERT_TRUE(engine->GetEngine().ExecuteStringWithResult("return hits;", &hits, AngelScript::asTYPEID_INT32, &log));
    // Each kept callback adds 1, so hits equals the number of entries: those added before the
    // refusal stay and still run.
    EXPECT_EQ(hits, CASEventProviderProxy::kMaxCallbacks);
    // One removal frees one place, which the next addition takes.
    ASSERT_TRUE(Run("changed -= Hit; changed += Hit;")) << testing::PrintToString(Texts(log));
}

TEST_F(ASObjectTreeTest, EmptyDictionaryAndDisconnect)
{
    ASSERT_TRUE(Bind());
    // Without objects there is nothing to declare, yet the global block exists and answers a
    // position past its end with null.
    EXPECT_EQ(engine->GetDeclaredSize(), 0);
    ASSERT_NE(engine->GetGlobalBlock(), nullptr);
    EXPECT_EQ(engine->GetGlobalBlock()->GetAt(0), nullptr);
    engine->Disconnect();
    engine->Disconnect();
    // After a disconnect the engine refuses even code that uses no bound object.
    EXPECT_FALSE(Run("int x = 1;"));
}

TEST_F(ASObjectTreeTest, CommandsCompileAtBuildAndDieWithTheEngine)
{
    auto* gain = objects.AddParam("gain", 0.0);
    // Inside the code, "this" is the object whose path is given, so the command writes to gain. It
    // is added before Bind and waits for Build to be compiled.
    std::unique_ptr<Core::ICommand> early(engine->AddCommand("this = 2;", "gain", "skin.xml", 10));
    std::unique_ptr<Core::ICommand> broken(engine->AddCommand("this = ;", "gain", "skin.xml", 20));
    early->Execute();
    EXPECT_EQ(gain->GetValue(), 0.0) << "nothing before Build";
    // The broken command makes the build fail as a whole, but the good one is compiled all the
    // same and works below.
    EXPECT_FALSE(Bind());
    // The line given is the one before the code: the skin passes its current line minus one.
    EXPECT_TRUE(Logged("Error: * in skin.xml(21:*")) << testing::PrintToString(Texts(log));
    early->Execute();
    EXPECT_EQ(gain->GetValue(), 2.0);
    std::unique_ptr<Core::ICommand> later(engine->AddCommand("gain = 5;", nullptr, "skin.xml", 30));
    {
        // Destroyed before the next Build, so the engine must forget it and not compile into a
        // deleted command.
        std::unique_ptr<Core::ICommand> dropped(engine->AddCommand("gain = 9;", nullptr, "skin.xml", 31));
    }
    // Succeeds although "broken" still exists, because commands from an earlier build are not
    // compiled again.
    EXPECT_TRUE(engine->Build(&log)) << "only the commands added since";
    later->Execute();
    EXPECT_EQ(gain->GetValue(), 5.0);
    engine->Disconnect();
    // The test still holds the command, but after the disconnect running it does nothing: gain
    // stays at 5 and does not return to 2.
    early->Execute();
    EXPECT_EQ(gain->GetValue(), 5.0);
}

} // namespace ASObjectTreeTest
