// What a script may cost: text nested too deeply never reaches the compiler, and a run ends with
// a message when it goes beyond its memory or its wall-clock budget, whatever its step count.

#include "scripting/ScriptingTestSupport.h"
#include "core/ManualTimeSource.h"
#include "core/ScriptFrame.h"
#include "core/ScriptRun.h"
#include "core/SkinShare.h"
#include "core/TimeSource.h"
#include "scripting/engine/ASEngine.h"
#include "scripting/checker/ScriptNesting.h"

#include <angelscript.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ScriptBudgetsTest
{

using namespace Velto::AngelScriptEngine;
using namespace AngelScript;
using ScriptingTest::CMemMessageLog;
using ScriptingTest::Texts;

std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

class ScriptBudgetsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(engine.Create(nullptr)); }

    bool Logged(const std::string& prefix) const
    {
        for (const std::string& text : Texts(log))
            if (text.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    std::string All() const { return testing::PrintToString(Texts(log)); }

    CASEngine engine;
    CMemMessageLog log;
};

const std::string kTooDeep = "Error: Script nests brackets, blocks or statements deeper than 100 levels";

struct SNestingCase
{
    const char* name;
    std::string code;
    bool refused;
};

class ScriptNestingTest : public ScriptBudgetsTest, public testing::WithParamInterface<SNestingCase>
{
protected:
    // The checking process compiles a text first, against the real time left of the budget: the
    // budget is a minute, so that a long text is given what it takes on a loaded machine.
    void SetUp() override
    {
        ScriptBudgetsTest::SetUp();
        engine.SetTimeBudget(60000);
    }
    // Time stands still: compiling a long text takes what it takes on a loaded machine.
    Velto::System::CManualTimeSource clock;
    Velto::System::CScopedTimeSource scopedClock{clock};
};

// Each construct the compiler descends into counts: brackets, braces, the bodies of the control
// statements, an else-if chain link by link, conditional expressions and assignments. Text as
// deep as the bound compiles; one level more is refused before the compiler sees it.
TEST_P(ScriptNestingTest, DeepTextIsRefusedBeforeItIsCompiled)
{
    const SNestingCase& c = GetParam();
    const bool done = engine.ExecuteString(c.code.c_str(), &log);
    EXPECT_EQ(Logged(kTooDeep), c.refused) << All();
    if (!c.refused)
    {
        EXPECT_TRUE(done) << All();
    }
}

std::string ElseIfChain(int links)
{
    std::string code = "int x = 3; if (x == -1) {}";
    for (int i = 0; i < links; ++i)
        code += " else if (x == " + std::to_string(i) + ") { x = 1; }";
    return code;
}

INSTANTIATE_TEST_SUITE_P(
    Nesting, ScriptNestingTest,
    testing::Values(
        SNestingCase{"Parentheses5000", "int x = " + Repeat("(", 5000) + "1" + Repeat(")", 5000) + ";", true},
        SNestingCase{"ParenthesesAtTheBound", "int x = " + Repeat("(", 99) + "1" + Repeat(")", 99) + ";", false},
        SNestingCase{"ParenthesesOneBeyond", "int x = " + Repeat("(", 100) + "1" + Repeat(")", 100) + ";", true},
        SNestingCase{"Braces", Repeat("{", 101) + Repeat("}", 101), true},
        SNestingCase{"IfWithoutBraces", "int x = 0;" + Repeat("if (x == 0) ", 5000) + "x = 1;", true},
        SNestingCase{"WhileWithoutBraces", "int x = 0;" + Repeat("while (x == 1) ", 5000) + "x = 1;", true},
        SNestingCase{"LongElseIfChain", ElseIfChain(5000), true},
        SNestingCase{"ShortElseIfChain", ElseIfChain(60), false},
        SNestingCase{"ConditionalChain", "int x = " + Repeat("x == 0 ? 1 : ", 2000) + "2;", true},
        SNestingCase{"AssignmentChain", "int a = 0;" + Repeat("a = ", 5000) + "1;", true},
        SNestingCase{"ManyStatementsInARow", Repeat("{ int x = (1 + (2 * 3)); if (x > 0) x = 0; else x = 1; }\n", 3000),
                     false},
        SNestingCase{"DeepTextInAStringIsNoNesting", "string s = \"" + Repeat("(", 5000) + "\";", false}),
    [](const testing::TestParamInfo<SNestingCase>& info) { return std::string(info.param.name); });

// A small script builds the deep text and hands it to exec(): the text is refused, the script
// goes on.
TEST_F(ScriptBudgetsTest, TextBuiltByAScriptIsBoundedToo)
{
    const std::string script = R"~(string s = "int x=";for(int i=0;i<5000;i++)s+="(";s+="1";)~"
                               R"~(for(int i=0;i<5000;i++)s+=")";if(!exec(s+";"))print("refused");)~";
    EXPECT_LE(script.size(), 150u);
    EXPECT_TRUE(engine.ExecuteString(script.c_str(), &log)) << All();
    EXPECT_TRUE(Logged(kTooDeep)) << All();
    EXPECT_TRUE(Logged("refused")) << All();
}

// Sections and files are measured as well, with the place of the first level too many.
TEST_F(ScriptBudgetsTest, SectionsAreMeasuredBeforeTheyAreBuilt)
{
    EXPECT_FALSE(engine.AddScriptSection("deep", ("void f() {\n int x = " + Repeat("[", 200) + ";\n}").c_str(), &log));
    EXPECT_TRUE(Logged(kTooDeep + " in deep(2:")) << All();
    const SNestingProblem problem = FindExcessiveNesting("{\n" + Repeat("(", 120), 100);
    EXPECT_EQ(problem.line, 2);
    EXPECT_EQ(problem.column, 100);
}

struct SCostCase
{
    const char* name;
    const char* code;
    const char* message;
};

class ScriptMemoryTest : public ScriptBudgetsTest, public testing::WithParamInterface<SCostCase>
{
protected:
    // Time stands still: only the memory budget can end these runs, however slow the machine.
    Velto::System::CManualTimeSource clock;
    Velto::System::CScopedTimeSource scopedClock{clock};
};

// A step may ask for any amount of memory: doubling a string forty times asks for 8 GB after 33
// steps, and an array of 400,000,000 doubles for 3.2 GB in one. Each ends at once with a message,
// and the next run of the engine starts with what is left.
TEST_P(ScriptMemoryTest, ARunEndsWhenItGoesBeyondTheMemoryBudget)
{
    const SCostCase& c = GetParam();
    EXPECT_FALSE(engine.ExecuteString(c.code, &log));
    EXPECT_TRUE(Logged(c.message)) << All();
    // Once, where the memory was asked for: not again at the next step of the run or of a run
    // around it.
    const std::vector<std::string> texts = Texts(log);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& text) { return text.rfind("Exception: ", 0) == 0; }),
              1)
        << All();
    EXPECT_LE(engine.GetMemoryBudget()->GetUsed(), engine.GetMemoryBudget()->GetLimit());
    log.Clear();
    EXPECT_TRUE(engine.ExecuteString(R"(string s = "still"; s += " running"; print(s);)", &log)) << All();
    EXPECT_TRUE(Logged("still running"));
}

INSTANTIATE_TEST_SUITE_P(
    Memory, ScriptMemoryTest,
    testing::Values(
        SCostCase{"StringDoublingItself", R"(string s = "0123456789abcdef"; for (int i = 0; i < 40; i++) s += s;)",
                  "Exception: Script exceeded its memory budget"},
        SCostCase{"HugeArray", "array<double> a(400000000);", "Exception: Script exceeded its memory budget"},
        SCostCase{"ManyArrays", "array<array<double>> all; for (int i = 0; i < 1000; i++) all.insertLast(array<double>(1000000));",
                  "Exception: Script exceeded its memory budget"},
        SCostCase{"WideNumberText", R"(string s = formatInt(1, "", 4000000000);)",
                  "Exception: Script exceeded its memory budget"},
        SCostCase{"LongResize", "string s; s.resize(4000000000);",
                  "Exception: Script exceeded its memory budget in _LocalScript_(1:11)"},
        SCostCase{"NestedRun", R"(exec("string s; s.resize(4000000000);"); for (int i = 0; i < 10; i++) {})",
                  "Exception: Script exceeded its memory budget in _LocalScript_(1:11)"}),
    [](const testing::TestParamInfo<SCostCase>& info) { return std::string(info.param.name); });

// A script file's global variables are given their values when the module is built, by code of the
// file: that code has the budgets of a run. Time stands still, so only the step or the memory
// budget can end these.
TEST_F(ScriptBudgetsTest, GlobalVariablesAreInitializedWithinTheBudgets)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    struct SCase
    {
        const char* code;
        const char* message;
    };
    const SCase cases[] = {
        {"int Spin() { int n = 0; for (int i = 0; i < 100000000; i++) n ^= i; return n; }\nint spun = Spin();\n",
         "Exception: Script exceeded its time budget"},
        {"array<double> huge(400000000);\n", "Exception: Script exceeded its memory budget"},
    };
    for (const SCase& c : cases)
    {
        CASEngine bounded;
        ASSERT_TRUE(bounded.Create(nullptr));
        bounded.SetStepBudget(100000);
        log.Clear();
        ASSERT_TRUE(bounded.AddScriptSection("globals", c.code, &log)) << All();
        EXPECT_FALSE(bounded.BuildModule(&log)) << c.code;
        EXPECT_TRUE(Logged(c.message)) << c.code << "\n" << All();
        EXPECT_LE(bounded.GetMemoryBudget()->GetUsed(), bounded.GetMemoryBudget()->GetLimit()) << c.code;
    }
    // Values within the budgets are there once the module is built, for every later run.
    log.Clear();
    ASSERT_TRUE(engine.AddScriptSection("globals", "int Twice(int n) { return 2 * n; }\nint twenty = Twice(10);\n"
                                                   "array<double> values(1000, 0.5);\n",
                                        &log));
    ASSERT_TRUE(engine.BuildModule(&log)) << All();
    EXPECT_TRUE(engine.ExecuteString(R"(print("" + twenty + " " + values.length() + " " + values[999]);)", &log));
    EXPECT_TRUE(Logged("20 1000 0.5")) << All();
}

int g_calls = 0;

void Count()
{
    ++g_calls;
}

// The engine runs script code of a class where a native makes its objects (an array's elements),
// with the budgets of the run that called the native; it runs none when it frees them, since a
// class with a destructor is refused before any code of its module runs (its globals' values
// included).
TEST(ScriptBudgets, ScriptCodeTheEngineRunsHasTheBudgetsAndNoneRunsAtARelease)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    constexpr int kSteps = 10000;
    struct SCase
    {
        const char* name;
        const char* module;
        const char* run;
        bool built;
    };
    const SCase cases[] = {
        {"constructors an array runs", "class Costly { Costly() { Spend(); } }\n", "array<Costly> a(3);", true},
        {"a global whose class has a destructor", "class Costly { ~Costly() { Spend(); } }\nCostly kept;\n", "",
         false},
        {"a cycle of objects with destructors", "class Node { Node@ next; ~Node() { Spend(); } }\n",
         "{ Node a; Node b; @a.next = b; @b.next = a; }", false},
        {"a destructor's object held by a dictionary", "class Costly { ~Costly() { Spend(); } }\nint n = Spend2();\n",
         "dictionary d; d.set(\"x\", @Costly());", false},
    };
    for (const SCase& c : cases)
    {
        CMemMessageLog log;
        auto engine = std::make_unique<CASEngine>();
        ASSERT_TRUE(engine->Create(nullptr));
        engine->SetStepBudget(kSteps);
        ASSERT_GE(engine->GetEngine()->RegisterGlobalFunction("void count()", asFUNCTION(Count), asCALL_CDECL), 0);
        const std::string code = std::string("void Spend() { for (int i = 0; i < 1000000; i++) count(); }\n"
                                             "int Spend2() { Spend(); return 1; }\n") +
                                 c.module;
        g_calls = 0;
        const bool built = engine->AddScriptSection("main", code.c_str(), &log) && engine->BuildModule(&log);
        EXPECT_EQ(built, c.built) << c.name << testing::PrintToString(Texts(log));
        if (built)
            engine->ExecuteString(c.run, &log);
        engine->CollectGarbageFull();
        engine->Release();
        engine.reset();
        if (c.built)
        {
            EXPECT_GT(g_calls, 0) << c.name;
            EXPECT_LE(g_calls, 2 * kSteps) << c.name;
        }
        else
        {
            EXPECT_EQ(g_calls, 0) << c.name << ": no code of the module ran, its globals' values neither";
            EXPECT_TRUE(ScriptingTest::AnyStartsWith(log, "Error: Script class ")) << c.name;
        }
    }
}

// Whatever holds a reference the script library counts holds units of the budget while it lives,
// and gives them back when it goes: a script object one and one for each handle member, a handle
// array one for each element, a dictionary one for each entry, an any one, compiled code one for
// each token of its text. (What the units are for: ScriptMemory.h.)
TEST(ScriptMemoryBudget, WhatHoldsCountedReferencesHoldsItsUnitsWhileItLives)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    const struct
    {
        const char* name;
        const char* module;
        const char* make;
        std::size_t least; // units the made things hold, at least
        std::size_t most;  // ... at most, with the blocks an engine takes on the way
    } cases[] = {
        {"objects with three handle members", "class X {} class H { X@ a; X@ b; X@ c; } array<H@> keep;",
         "for (int i = 0; i < 1000; i++) keep.insertLast(H());", 5000, 5200},
        {"the elements of a handle array", "class X {} array<X@> keep;", "keep.resize(100000);", 100000, 100100},
        {"the entries of a dictionary", "dictionary keep;", "for (int i = 0; i < 1000; i++) keep.set(\"\" + i, i);",
         1000, 1100},
        {"anys", "array<any@> keep;", "for (int i = 0; i < 1000; i++) keep.insertLast(any(i));", 2000, 2100},
        {"compiled texts kept", "array<bytecode@> keep; int a;",
         "string t; for (int i = 0; i < 2000; i++) t += \"a += 1; \"; for (int i = 0; i < 3; i++) "
         "keep.insertLast(compile(t));",
         24000, 24600},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMemMessageLog log;
        CASEngine engine;
        ASSERT_TRUE(engine.Create(nullptr));
        ASSERT_TRUE(engine.AddScriptSection("main", c.module, &log));
        ASSERT_TRUE(engine.BuildModule(&log)) << testing::PrintToString(Texts(log));
        const CScriptMemoryBudget& budget = *engine.GetMemoryBudget();
        const std::size_t before = budget.GetLiveUnits();
        ASSERT_TRUE(engine.ExecuteString(c.make, &log)) << testing::PrintToString(Texts(log));
        const std::size_t made = budget.GetLiveUnits() - before;
        EXPECT_GE(made, c.least);
        EXPECT_LE(made, c.most);
        ASSERT_TRUE(engine.ExecuteString("keep.resize(0);", &log) || engine.ExecuteString("keep.deleteAll();", &log));
        EXPECT_LE(budget.GetLiveUnits(), before + 50) << "given back";
    }
}

// The engines a factory makes share one budget: what one skin's engine holds, another of the same
// skin cannot take again.
TEST(ScriptMemoryBudget, TheEnginesOfOneSkinShareTheirBudget)
{
    CScriptMemoryBudget* budget = CScriptMemoryBudget::Create(8u << 20);
    CASEngine first;
    CASEngine second;
    ASSERT_TRUE(first.Create(nullptr));
    ASSERT_TRUE(second.Create(nullptr));
    first.SetMemoryBudget(budget);
    second.SetMemoryBudget(budget);
    budget->Release();
    CMemMessageLog log;
    ASSERT_TRUE(first.AddScriptSection("held", "array<double> kept(600000);", &log));
    ASSERT_TRUE(first.BuildModule(&log));
    EXPECT_TRUE(first.ExecuteString("kept[0] = 1;", &log));
    EXPECT_GT(first.GetMemoryBudget()->GetUsed(), 4800000u);
    EXPECT_FALSE(second.ExecuteString("array<double> more(600000);", &log));
    first.Release();
    EXPECT_TRUE(second.ExecuteString("array<double> more(600000);", &log)) << "given back when the first went";
}

CASEngine* g_engine = nullptr;
Velto::System::CManualTimeSource* g_clock = nullptr;
int g_ticks = 0;

void Tick()
{
    ++g_ticks;
    g_clock->AdvanceMilliseconds(100);
}

// Steps that each copy a large string cost far more than steps: the run ends once its wall-clock
// time is spent (a manual clock that a tenth of a second passes on at every copy), long before its
// step budget.
TEST_F(ScriptBudgetsTest, ARunEndsWhenItsTimeIsSpent)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    g_clock = &clock;
    g_ticks = 0;
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void tick()", asFUNCTION(Tick), asCALL_CDECL), 0);
    EXPECT_FALSE(engine.ExecuteString(R"(string big; big.resize(1 << 20);
        for (int i = 0; i < 1000000; i++) { string copy = big; tick(); })",
                                      &log));
    EXPECT_TRUE(Logged("Exception: Script exceeded its time budget")) << All();
    EXPECT_GT(g_ticks, CASEngine::kDefaultTimeBudgetMs / 100);
    EXPECT_LT(g_ticks, CASEngine::kDefaultTimeBudgetMs / 100 + 64);

    // The next run has its own time.
    log.Clear();
    EXPECT_TRUE(engine.ExecuteString("tick(); print(\"again\");", &log)) << All();
    g_clock = nullptr;
}

// A native that does one long piece of work counts it as it goes; the clock a tenth of a second
// on per 2^16 units. The run ends inside the one call once its time is spent, with the budget's
// message, and the native stops when told; a call outside a run is never stopped.
int g_nativeSteps = 0;

void LongNative()
{
    for (g_nativeSteps = 0; g_nativeSteps < 100000; ++g_nativeSteps)
    {
        g_clock->AdvanceMilliseconds(100);
        if (!CASEngine::ChargeNativeWork(std::uint64_t{1} << 16))
            return;
    }
}

TEST_F(ScriptBudgetsTest, ARunEndsOnItsTimeInsideOneNativeCall)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    g_clock = &clock;
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void longNative()", asFUNCTION(LongNative), asCALL_CDECL),
              0);
    EXPECT_FALSE(engine.ExecuteString("longNative(); print(\"after\");", &log));
    EXPECT_TRUE(Logged("Exception: Script exceeded its time budget")) << All();
    EXPECT_FALSE(Logged("after")) << All();
    EXPECT_GE(g_nativeSteps, CASEngine::kDefaultTimeBudgetMs / 100 - 1);
    EXPECT_LT(g_nativeSteps, CASEngine::kDefaultTimeBudgetMs / 100 + 2);

    log.Clear();
    LongNative();
    EXPECT_EQ(g_nativeSteps, 100000) << "outside a run, nothing stops it";
    EXPECT_TRUE(engine.ExecuteString("print(\"again\");", &log)) << All();
    g_clock = nullptr;
}

// A dictionary's keys cost what they hold while they are in it, however they came in and however
// often they are set: keys of 1 MiB against a budget of 8 MiB, in one dictionary that lives through
// the whole run (as a skin's global one does through a session).
TEST_F(ScriptBudgetsTest, DictionaryKeysCostWhatTheDictionaryHolds)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    engine.GetMemoryBudget()->SetLimit(std::size_t{8} << 20);
    const struct
    {
        const char* name;
        const char* loop;
        bool refused;
    } cases[] = {
        {"new keys set", "k[0] = uint8(i); d.set(k, i);", true},
        {"new keys put in through the index", "k[0] = uint8(i); d[k] = i;", true},
        {"one key set again", "d.set(k, i);", false},
        {"one key put in again through the index", "d[k] = i;", false},
        {"a key set and deleted", "d.set(k, i); d.delete(k);", false},
        {"a key put in through the index and deleted", "d[k] = i; d.delete(k);", false},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        const std::size_t before = engine.GetMemoryBudget()->GetUsed();
        const std::string code = std::string("dictionary d; string k; k.resize(1 << 20); for (int i = 0; i < 100; i++) { ") +
                                 c.loop + " } print(\"done\");";
        EXPECT_EQ(engine.ExecuteString(code.c_str(), &log), !c.refused) << c.name << " " << All();
        EXPECT_EQ(Logged("Exception: Script exceeded its memory budget"), c.refused) << c.name << " " << All();
        EXPECT_LE(engine.GetMemoryBudget()->GetUsed(), before + (std::size_t{64} << 10)) << c.name;
    }
}

int g_runs = 0;
bool g_slow = false;

void CountRun()
{
    ++g_runs;
}

// A script run again and again is stopped once its runs spend the whole time budget twice in a
// row; one quick run between two slow ones starts the count again, so a script that overruns now
// and then (a heavy redraw, a slow machine) goes on running.
TEST_F(ScriptBudgetsTest, AQuickRunBetweenSlowOnesKeepsAScriptRunning)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    g_clock = &clock;
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void tick()", asFUNCTION(Tick), asCALL_CDECL), 0);
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void counted()", asFUNCTION(CountRun), asCALL_CDECL), 0);
    ASSERT_GE(engine.GetEngine()->RegisterGlobalProperty("bool slow", &g_slow), 0);
    std::unique_ptr<IASScript> script(engine.CompileScript("counted(); while (slow) tick();", &log, "timer", 1));
    ASSERT_NE(script, nullptr) << All();
    g_runs = 0;
    for (const bool slow : {true, false, true, false, true, false})
    {
        g_slow = slow;
        EXPECT_EQ(script->Execute(&log), !slow);
    }
    EXPECT_EQ(g_runs, 6) << All();
    EXPECT_FALSE(Logged("Error: Script stopped")) << All();
    // Two slow ones in a row stop it.
    g_slow = true;
    script->Execute(&log);
    script->Execute(&log);
    g_slow = false;
    EXPECT_FALSE(script->Execute(&log));
    EXPECT_EQ(g_runs, 8);
    EXPECT_TRUE(Logged("Error: Script stopped: its last 2 runs exceeded the time budget in timer")) << All();
    g_clock = nullptr;
}

// Whichever budget a run ends on counts: a script that fills its memory and spends its time by
// turns is stopped after two such runs in a row, as one that spends its time twice is, and what is
// stopped stays stopped.
TEST_F(ScriptBudgetsTest, AScriptWhoseRunsEndOnEitherBudgetIsStoppedForGood)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    g_clock = &clock;
    engine.GetMemoryBudget()->SetLimit(std::size_t{1} << 20);
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void tick()", asFUNCTION(Tick), asCALL_CDECL), 0);
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void counted()", asFUNCTION(CountRun), asCALL_CDECL), 0);
    ASSERT_GE(engine.GetEngine()->RegisterGlobalProperty("bool slow", &g_slow), 0);
    const struct
    {
        const char* name;
        std::vector<bool> slowRuns; // a slow run spends the time, another the memory
        const char* said;
    } cases[] = {
        {"memory, then time", {false, true}, "Error: Script stopped: its last 2 runs exceeded the time and memory budgets in timer"},
        {"time, then memory", {true, false}, "Error: Script stopped: its last 2 runs exceeded the time and memory budgets in timer"},
        {"memory twice", {false, false}, "Error: Script stopped: its last 2 runs exceeded the memory budget in timer"},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        std::unique_ptr<IASScript> script(
            engine.CompileScript("counted(); if (slow) { while (true) tick(); } array<int> big(1000000);", &log, "timer", 1));
        ASSERT_NE(script, nullptr) << All();
        g_runs = 0;
        for (const bool slow : c.slowRuns)
        {
            g_slow = slow;
            EXPECT_FALSE(script->Execute(&log)) << c.name;
        }
        EXPECT_TRUE(Logged(c.said)) << c.name << " " << All();
        for (const bool slow : {false, true, false})
        {
            g_slow = slow;
            EXPECT_FALSE(script->Execute(&log)) << c.name;
        }
        EXPECT_EQ(g_runs, 2) << c.name << ": stopped for good";
    }
    g_clock = nullptr;
}

// The scripts that draw one frame share one time budget from the frame's first run: once it is
// spent the frame's later runs are left out, and the script whose run ended on it is stopped at
// once (the window waits for every frame). Outside a frame the same scripts run on their own
// budgets.
TEST_F(ScriptBudgetsTest, TheScriptsOfAFrameShareOneBudget)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    g_clock = &clock;
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void tick()", asFUNCTION(Tick), asCALL_CDECL), 0);
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void counted()", asFUNCTION(CountRun), asCALL_CDECL), 0);
    // 1.2 s, then as long as the budget lets it, then 0.1 s.
    std::unique_ptr<IASScript> first(
        engine.CompileScript("counted(); for (int i = 0; i < 12; ++i) tick();", &log, "first", 1));
    std::unique_ptr<IASScript> second(engine.CompileScript("counted(); while (true) tick();", &log, "second", 1));
    std::unique_ptr<IASScript> third(engine.CompileScript("counted(); tick();", &log, "third", 1));
    ASSERT_TRUE(first && second && third) << All();
    g_runs = 0;

    // Each alone, outside a frame, on a budget of its own: one run over it stops nothing.
    EXPECT_TRUE(first->Execute(&log));
    EXPECT_FALSE(second->Execute(&log));
    EXPECT_TRUE(third->Execute(&log));
    EXPECT_EQ(g_runs, 3);
    EXPECT_FALSE(Logged("Error: Script stopped")) << All();

    {
        const Velto::Core::CScriptFrameScope frame;
        EXPECT_TRUE(first->Execute(&log));
        EXPECT_FALSE(second->Execute(&log));
        EXPECT_FALSE(third->Execute(&log)) << "the frame's budget is spent";
    }
    EXPECT_EQ(g_runs, 5) << "the third was left out";
    EXPECT_TRUE(Logged("Error: Script stopped: it exceeded the time budget drawing a frame in second")) << All();

    // The next frame, without the script that was stopped.
    {
        const Velto::Core::CScriptFrameScope frame;
        EXPECT_TRUE(first->Execute(&log));
        EXPECT_FALSE(second->Execute(&log));
        EXPECT_TRUE(third->Execute(&log));
    }
    EXPECT_EQ(g_runs, 7);
    g_clock = nullptr;
}

// A compile starts only when the memory budget holds what the text's tokens may take the compiler:
// a short text with the budget nearly spent is refused before the compiler sees it, with what it
// would need and what is left; with room again, it compiles.
TEST_F(ScriptBudgetsTest, ACompileStartsOnlyWhenTheBudgetHoldsWhatItMayTake)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    CScriptMemoryBudget& budget = *engine.GetMemoryBudget();
    const std::string code = "int x = 0;" + Repeat(" x = x + 1;", 100);
    const std::size_t room = 100 * 6 * CASEngine::kCompileBytesPerToken / 2;
    const std::size_t held = budget.GetLimit() - budget.GetUsed() - room;
    budget.Charge(held);
    EXPECT_FALSE(engine.ExecuteString(code.c_str(), &log));
    EXPECT_TRUE(Logged("Error: Script exceeded its memory budget: compiling ")) << All();
    EXPECT_FALSE(budget.IsExceeded()) << "nothing was compiled";
    budget.Give(held);
    log.Clear();
    EXPECT_TRUE(engine.ExecuteString(code.c_str(), &log)) << All();
}

// A compile a run asks for costs the thread what it takes, whichever process does it: once the
// run's time or its skin's share is spent, the next text handed to exec() is not compiled and the
// run ends on its budget there, told once (a run went on calling exec() before, each refused with
// an error, until a later step looked at the clock).
TEST_F(ScriptBudgetsTest, ACompileARunAsksForOnceItsTimeOrItsShareIsSpentDoesNotStart)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    g_clock = &clock;
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void tick()", asFUNCTION(Tick), asCALL_CDECL), 0);
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void counted()", asFUNCTION(CountRun), asCALL_CDECL), 0);
    const struct
    {
        const char* name;
        std::int64_t shareSpentMs; // what the skin took before the run (-1: no skin)
        int compiles;              // texts handed over before the run ends, at 100 ms each
        const char* said;
    } cases[] = {
        {"the run's time", -1, 20, "Exception: Script exceeded its time budget"},
        {"the skin's share", 1500, 5, "Error: Script stopped: the skin took more than 2000 ms of the window's time"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        g_runs = 0;
        const auto skin = std::make_shared<Velto::Core::CSkinActivity>();
        skin->MarkFirstFrame();
        if (c.shareSpentMs >= 0)
        {
            const Velto::Core::CSkinWorkFrame earlier(&skin->GetShare());
            clock.AdvanceMilliseconds(static_cast<std::uint32_t>(c.shareSpentMs));
            engine.SetSkinActivity(skin);
        }
        EXPECT_FALSE(engine.ExecuteString(
            "for (int i = 0; i < 1000; i++) { tick(); counted(); exec(\"int v\" + i + \" = \" + i + \";\"); }", &log));
        EXPECT_EQ(g_runs, c.compiles) << All();
        EXPECT_TRUE(Logged(c.said)) << All();
        EXPECT_FALSE(Logged("Error: Script not compiled")) << All();
        engine.SetSkinActivity(nullptr);
    }
    g_clock = nullptr;
}

// The time the user reads a message box a script opened (a modal run holds the user) is no part
// of the run's time budget, nor of its skin's share: a run that waits 3 s for the user and then
// does its ordinary work finishes, twice in a row, and so does one that shows five boxes of 1 s.
int g_boxes = 0;

void ReadBox(int milliseconds)
{
    ++g_boxes;
    const Velto::Core::CUserHoldScope box;
    g_clock->AdvanceMilliseconds(static_cast<std::uint32_t>(milliseconds));
}

TEST_F(ScriptBudgetsTest, TheTimeAUserReadsABoxIsNoPartOfTheRunsBudget)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    g_clock = &clock;
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void tick()", asFUNCTION(Tick), asCALL_CDECL), 0);
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void box(int)", asFUNCTION(ReadBox), asCALL_CDECL), 0);
    const auto skin = std::make_shared<Velto::Core::CSkinActivity>("skin.xml");
    skin->MarkFirstFrame();
    engine.SetSkinActivity(skin);
    const struct
    {
        const char* name;
        const char* code;
    } cases[] = {
        {"a box read for 3 s, then work", "box(3000); for (int i = 0; i < 5; i++) tick(); int n = 0; "
                                          "for (int i = 0; i < 100000; i++) n++;"},
        {"five boxes of 1 s in one run", "for (int b = 0; b < 5; b++) { box(1000); tick(); }"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        g_boxes = 0;
        std::unique_ptr<IASScript> script(engine.CompileScript(c.code, &log, "confirm", 1));
        ASSERT_NE(script, nullptr) << All();
        for (int run = 0; run < 2; ++run)
            EXPECT_TRUE(script->Execute(&log)) << "run " << run << " " << All();
        EXPECT_GE(g_boxes, 2);
        EXPECT_FALSE(Logged("Exception: Script exceeded its time budget")) << All();
        EXPECT_FALSE(Logged("Error: Script stopped")) << All();
        // What the runs took of the skin's share is their work, not the boxes.
        EXPECT_LE(skin->GetShare().GetSpentInWindow(), std::int64_t{1000} * 1'000'000);
        clock.AdvanceMilliseconds(5000);
    }
    engine.SetSkinActivity(nullptr);
    g_clock = nullptr;
}

// The limit that ended a run of too many live objects is named with what was held, whether it is
// held still or the script let go of it before its next step: an array of handles grown again
// within the room it kept (its block's units grow after the block was made) past the limit is
// refused though it is emptied at once, one grown past it at once is refused before it grows, and
// a quarter of a million objects of an empty class kept by handle (two units each) reach it.
TEST_F(ScriptBudgetsTest, TooManyLiveObjectsAreRefusedAsSuch)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    ASSERT_TRUE(engine.AddScriptSection("main", "class E {}", &log));
    ASSERT_TRUE(engine.BuildModule(&log)) << All();
    const struct
    {
        const char* name;
        const char* code;
    } cases[] = {
        {"an array of handles grown past the limit within its room, and emptied",
         "array<E@> a; a.resize(400000); a.resize(0); array<E@> b(200000); a.resize(400000); a.resize(0); "
         "for (int i = 0; i < 10; i++) {}"},
        {"an array of handles grown past the limit", "array<E@> a; a.resize(600000);"},
        {"objects of an empty class kept by handle",
         "array<E@> a; for (int i = 0; i < 260000; i++) a.insertLast(E());"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        EXPECT_FALSE(engine.ExecuteString(c.code, &log)) << All();
        EXPECT_TRUE(Logged("Exception: Script exceeded its limit of 500000 live objects (")) << All();
        EXPECT_FALSE(Logged("Exception: Script exceeded its memory budget")) << All();
        EXPECT_TRUE(engine.ExecuteString("int after = 1;", &log)) << "the next run has room again " << All();
    }
}

// The string type is ours (so that it is charged): it answers as AngelScript's standard string
// add-on does, and formats numbers as printf does in the "C" locale.
TEST_F(ScriptBudgetsTest, StringsBehaveAsTheStandardAddOn)
{
    const auto printed = [](const char* format, auto... values) {
        char text[128];
        std::snprintf(text, sizeof(text), format, values...);
        return std::string(text);
    };
    struct Case
    {
        std::string expression;
        std::string expected;
    };
    const Case cases[] = {
        {R"(formatInt(255, "h"))", "ff"},
        {R"(formatInt(255, "H", 4))", "  FF"},
        {R"(formatInt(-5, "0", 4))", printed("%0*lld", 4, -5LL)},
        {R"(formatInt(5, "l", 3) + "|")", "5  |"},
        {R"(formatInt(5, "+"))", "+5"},
        {R"(formatInt(-1, "h"))", printed("%llx", -1LL)},
        {R"(formatUInt(18446744073709551615))", "18446744073709551615"},
        {R"(formatFloat(3.14159, "", 0, 2))", printed("%.2f", 3.14159)},
        {R"(formatFloat(1234.5, "e", 0, 2))", printed("%.2e", 1234.5)},
        {R"(formatFloat(1234.5, "E", 12, 3))", printed("%12.3E", 1234.5)},
        {R"(formatFloat(-0.5, "0", 8, 3))", printed("%08.3f", -0.5)},
        {R"(formatFloat(0.25, "+l", 7, 2) + "|")", printed("%+-7.2f|", 0.25)},
        {R"("" + 0.1)", "0.1"},
        {R"("" + 1e20)", "1e+20"},
        {R"("" + 1234567.0)", "1.23457e+06"},
        {R"("n=" + 42)", "n=42"},
        {R"(true + "!")", "true!"},
        {R"("" + parseInt("-42abc"))", "-42"},
        {R"("" + parseInt("ff", 16))", "255"},
        {R"("" + parseInt("12", 8))", "0"},
        {R"("" + parseUInt("18446744073709551615"))", "18446744073709551615"},
        {R"("" + parseFloat("2.5e3x"))", "2500"},
        {R"("abcdef".substr(2, 3))", "cde"},
        {R"("abcdef".substr(4))", "ef"},
        {R"("" + "abcabc".findFirst("c") + "," + "abcabc".findLast("c") + "," + "abc".findFirst("z"))", "2,5,-1"},
        {R"(join("a,b,,c".split(","), "+"))", "a+b++c"},
        {R"(join("abc".split(""), "+"))", "abc"},
        {R"("" + ("b" < "a") + ("a" == "a"))", "falsetrue"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        const std::string code = "uint n = 0; string s = " + c.expression + "; print(s);";
        EXPECT_TRUE(engine.ExecuteString(code.c_str(), &log)) << c.expression << " " << All();
        EXPECT_EQ(Texts(log), std::vector<std::string>{c.expected}) << c.expression;
    }
    log.Clear();
    EXPECT_TRUE(engine.ExecuteString(R"(uint n = 0; double v = parseFloat("2.5e3x", n); int64 w = parseInt("-42abc", 10, n);
        print("" + n);)",
                                     &log));
    EXPECT_EQ(Texts(log), std::vector<std::string>{"3"});
    for (const char* outOfRange : {R"(string s = "ab"; s.insert(3, "x");)", R"(string s = "ab"; uint8 c = s[2];)",
                                   R"(string s = "ab"; s.erase(5);)"})
    {
        log.Clear();
        EXPECT_FALSE(engine.ExecuteString(outOfRange, &log)) << outOfRange;
        EXPECT_TRUE(Logged("Exception: Out of range")) << outOfRange << " " << All();
    }
}

} // namespace ScriptBudgetsTest
