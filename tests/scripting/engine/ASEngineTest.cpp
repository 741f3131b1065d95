/*
 * Drives a CASEngine through small AngelScript texts and judges it by two outward signs: what its
 * calls return and what lands in an in-memory log. The fixture creates a new engine and an empty
 * log for each test, so scripts, modules and random state do not carry over. One-off statements go
 * straight through ExecuteString or ExecuteStringWithResult, while declarations that later runs
 * need go through AddScriptSection and then BuildModule, in that order. Where a test checks the
 * log for one particular step, it clears the log first, so that earlier entries cannot satisfy the
 * check.
 */
#include "scripting/ScriptingTestSupport.h"
#include "appengine/model/SkinModelExposure.h"
#include "scripting/engine/ASEngine.h"

#include <angelscript.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace ASEngineTest
{

using namespace Velto::AngelScriptEngine;
using namespace AngelScript;
using ScriptingTest::AnyStartsWith;
using ScriptingTest::CMemMessageLog;
using ScriptingTest::Texts;

// The ASSERT in SetUp is fatal: when the engine cannot be created, googletest skips the test body,
// so the tests need not check for a usable engine again.
class ASEngineTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(engine.Create(nullptr)); }

    // Compares whole texts, so a prefix is not enough; tests that know only how a message begins
    // use AnyStartsWith instead.
    bool Logged(const std::string& text) const
    {
        const std::vector<std::string> texts = Texts(log);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    CASEngine engine;
    // Members are destroyed in reverse order, so the log goes before the engine. A test that hands
    // it to SetMessageLog has to take it back before it ends, or the engine would be left holding
    // a pointer to a destroyed log.
    CMemMessageLog log;
};

// One row of the table below. The name becomes part of the googletest name, so it has to be unique
// within the table and made of letters and digits.
struct SApiCase
{
    const char* name;
    const char* code;
    // The expected return of the outer ExecuteString. It stays true when only a nested exec(),
    // eval() or compile() fails, because those hand their failure back to the script, which goes
    // on.
    bool finishes;
    const char* logged; // a pattern of a logged text: '*' stands for any run of characters
    // The severity that text is logged with: the load report chooses its box from the counts of each.
    int severity;
};

constexpr int kError = Velto::Core::kSeverityError;
constexpr int kWarning = Velto::Core::kSeverityWarning;
constexpr int kInfo = Velto::Core::kSeverityInfo;

class ASEngineApiTest : public ASEngineTest, public testing::WithParamInterface<SApiCase>
{
};

// Looks for the first entry that matches the pattern and checks the severity of that entry alone;
// other entries are allowed, so a row does not have to list everything its script logs.
TEST_P(ASEngineApiTest, RunsAndLogs)
{
    const SApiCase& c = GetParam();
    EXPECT_EQ(engine.ExecuteString(c.code, &log), c.finishes) << c.code;
    bool found = false;
    for (int i = 0; i < log.GetEntryCount() && !found; ++i)
        if (Velto::AppEngine::MatchWildcard(log.GetEntry(i)->GetText(), c.logged))
        {
            found = true;
            EXPECT_EQ(log.GetEntry(i)->GetSeverity(), c.severity) << log.GetEntry(i)->GetText();
        }
    // The whole log is printed on a miss, since a pattern that matches nothing says little about
    // what was logged instead.
    EXPECT_TRUE(found) << c.code << "\n" << testing::PrintToString(Texts(log));
}

// Return value and severity are independent: exec("int = ;") leaves the outer script running to
// its end, so its row expects true together with an entry of error severity. A truncation such as
// int x = 1.5 only warns, and the script still runs.
INSTANTIATE_TEST_SUITE_P(
    Api, ASEngineApiTest,
    testing::Values(
        SApiCase{"Print", R"(print("hello");)", true, "hello", kInfo},
        SApiCase{"ExecText", R"(if (exec("int x = 1;")) print("ran");)", true, "ran", kInfo},
        SApiCase{"ExecSyntaxError", R"(if (!exec("int = ;")) print("refused");)", true, "refused", kInfo},
        SApiCase{"ExecSyntaxErrorIsLogged", R"(exec("int = ;");)", true, "Error: *", kError},
        SApiCase{"EvalExpression", R"(any@ a = eval("1+2"); int64 v = 0; a.retrieve(v); print("" + v);)",
                 true, "3", kInfo},
        SApiCase{"EvalWithSemicolon", R"(any@ a = eval("40+2;"); int64 v = 0; a.retrieve(v); print("" + v);)",
                 true, "42", kInfo},
        SApiCase{"EvalReturn",
                 R"(any@ a = eval("return any(7);"); int64 v = 0; a.retrieve(v); print("" + v);)", true, "7",
                 kInfo},
        SApiCase{"EvalOfBadTextIsNull", R"(if (eval("1+") is null) print("null");)", true, "null", kInfo},
        SApiCase{"CompileAndExec", R"(bytecode@ b = compile("print(\"compiled\");"); exec(b); exec(b);)",
                 true, "compiled", kInfo},
        SApiCase{"CompileOfBadTextIsNull", R"(if (compile("1+") is null) print("none");)", true, "none",
                 kInfo},
        SApiCase{"EvalOfStatementBytecodeIsNull",
                 R"(bytecode@ b = compile("int q = 1;"); if (eval(b) is null) print("void");)", true, "void",
                 kInfo},
        SApiCase{
            "CompileEval",
            R"(bytecode@ b = compileEval("6*7"); any@ a = eval(b); int64 v = 0; a.retrieve(v); print("" + v);)",
            true, "42", kInfo},
        SApiCase{"NestedExecKeepsTheOuterState",
                 R"(int a = 5; exec("print(\"inner\");"); print("outer " + a);)", true, "outer 5", kInfo},
        SApiCase{
            "AddOnsAreThere",
            R"(dictionary d; d.set("k", 2); array<string> parts = "a,b".split(","); print(join(parts, "+"));)",
            true, "a+b", kInfo},
        SApiCase{"ExceptionIsLoggedWithItsPlace", "int[] values = {1};\nvalues[3] = 1;", false,
                 "Exception: Index out of bounds in _LocalScript_(2:*", kError},
        SApiCase{"ImplicitTruncationIsAWarning", "int x = 1.5;", true, "Warning: *", kWarning},
        SApiCase{"SyntaxErrorIsOnRowOneOfTheLocalScript", "int = ;", false, "Error: * in _LocalScript_(1:*",
                 kError},
        SApiCase{"NoFileAccess", R"(file f; f.open("/etc/passwd", "r");)", false, "Error: *", kError},
        SApiCase{"RunawayLoopIsStopped", "while (true) {}", false,
                 "Exception: Script exceeded its time budget*", kError}),
    [](const testing::TestParamInfo<SApiCase>& info) { return std::string(info.param.name); });

// Covers two different limits: scripts that start further runs through exec(), and a function that
// calls itself within a single run.
TEST_F(ASEngineTest, RecursionAndNestedRunsAreBounded)
{
    ASSERT_TRUE(engine.AddScriptSection("main", "int depth = 0;\n"
                                                "void Again() { depth++; exec(\"Again();\"); }\n"
                                                "void Down() { Down(); }\n",
                                        &log));
    ASSERT_TRUE(engine.BuildModule(&log));
    // The exec() that would go past the limit returns false instead of throwing, so every Again()
    // returns normally and the outer script reaches its print.
    EXPECT_TRUE(engine.ExecuteString("Again(); print(\"back\");", &log));
    EXPECT_TRUE(Logged("back"));
    int depth = 0;
    EXPECT_TRUE(engine.ExecuteStringWithResult("return depth;", &depth, asTYPEID_INT32, &log));
    // The outermost ExecuteString counts as a run too. It calls Again() and makes depth 1, the
    // first exec() makes it 2, and so on, one step for each run, until the next exec() is refused.
    EXPECT_EQ(depth, CASEngine::kMaxNestedRuns);
    log.Clear();
    // Down() starts no further run, so the limit on nested runs does not apply; the growing call
    // stack ends it, with an exception.
    EXPECT_FALSE(engine.ExecuteString("Down();", &log));
    EXPECT_TRUE(AnyStartsWith(log, "Exception: ")) << testing::PrintToString(Texts(log));
}

TEST_F(ASEngineTest, LogMessagesFollowTheirFormat)
{
    EXPECT_FALSE(engine.ExecuteString("int = ;", &log));
    ASSERT_GE(log.GetEntryCount(), 1);
    const std::string text = log.GetEntry(0)->GetText();
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("Error: ", 0), 0u) << text;
    EXPECT_NE(text.find(" in _LocalScript_(1:"), std::string::npos) << text;
    EXPECT_EQ(log.GetEntry(0)->GetSeverity(), Velto::Core::kSeverityError);

    // Without a log nothing is logged anywhere.
    log.Clear();
    // The earlier call was given this log; a count of 0 afterwards shows that a log passed for one
    // operation is not remembered for the next.
    EXPECT_FALSE(engine.ExecuteString("int = ;", nullptr));
    EXPECT_EQ(log.GetEntryCount(), 0);

    // A log set for good receives what an operation without its own log reports.
    engine.SetMessageLog(&log);
    EXPECT_FALSE(engine.ExecuteString("int = ;", nullptr));
    EXPECT_GE(log.GetEntryCount(), 1);
    engine.SetMessageLog(nullptr);
}

// An exception the script catches is the script's business: nothing is logged for it. One that ends
// a run is logged, even inside a try of the run around it.
TEST_F(ASEngineTest, ExceptionsTheScriptCatchesAreNotLogged)
{
    struct SCase
    {
        const char* code;
        std::vector<std::string> logged;
    };
    // In the last row the inner run dies of its exception and exec() answers false, so the outer
    // catch never runs and "failed" is printed, not "caught". The place (1:10) counts within the
    // inner text: in "int[] a; a[2] = 1;" the failing a[2] starts at column 10.
    const SCase cases[] = {
        {R"(try { int[] a; a[2] = 1; } catch { print("caught"); })", {"caught"}},
        {R"(try { array<int> a; a.removeAt(3); } catch { print("caught"); } print("on");)", {"caught", "on"}},
        {R"(try { if (!exec("int[] a; a[2] = 1;")) print("failed"); } catch { print("caught"); })",
         {"Exception: Index out of bounds in _LocalScript_(1:10)", "failed"}},
    };
    for (const SCase& c : cases)
    {
        log.Clear();
        EXPECT_TRUE(engine.ExecuteString(c.code, &log)) << c.code;
        // The full list is compared, so an extra entry or a different order fails as well.
        EXPECT_EQ(Texts(log), c.logged) << c.code;
    }
}

TEST_F(ASEngineTest, RandFollowsTheMersenneTwister)
{
    engine.SeedRandom(0);
    // Seeded like the engine and drawn once per rand() call. The two sequences stay in step only
    // as long as each call takes exactly one number from the generator.
    std::mt19937 reference(0);
    for (int i = 0; i < 5; ++i)
    {
        double value = 0.0;
        ASSERT_TRUE(engine.ExecuteStringWithResult("return rand(2, 4);", &value, asTYPEID_DOUBLE, &log));
        // The raw 32-bit number is divided by 4294967295, its largest value, so both ends can be
        // reached: raw 0 gives 2.0 and raw 4294967295 gives 4.0.
        EXPECT_DOUBLE_EQ(value, 2.0 + 2.0 * reference() / 4294967295.0);
    }
    double plain = -1.0;
    ASSERT_TRUE(engine.ExecuteStringWithResult("return rand();", &plain, asTYPEID_DOUBLE, &log));
    EXPECT_GE(plain, 0.0);
    EXPECT_LE(plain, 1.0);
}

TEST_F(ASEngineTest, ResultsAreCopiedOutByType)
{
    int number = 0;
    EXPECT_TRUE(engine.ExecuteStringWithResult("return 6 * 7;", &number, asTYPEID_INT32, &log));
    EXPECT_EQ(number, 42);

    AngelScript::asIScriptEngine* e = engine.GetEngine();
    void* any = nullptr;
    // For a handle the result is a pointer, so the address of the pointer variable is passed for
    // the engine to fill.
    ASSERT_TRUE(engine.ExecuteStringWithResult("return eval(\"1+2\");", &any, engine.GetAnyHandleTypeId(), &log));
    ASSERT_NE(any, nullptr);
    // The handle came with a reference of its own.
    e->ReleaseScriptObject(any, e->GetTypeInfoById(engine.GetAnyHandleTypeId()));

    std::unique_ptr<IASScript> script(engine.CompileScriptWithResult("return 5;", asTYPEID_INT32, &log));
    ASSERT_NE(script, nullptr);
    // Back to 0 because the variable still holds 42; the 5 below must come from this run.
    number = 0;
    EXPECT_TRUE(script->ExecuteWithResult(&number, asTYPEID_INT32, &log));
    EXPECT_EQ(number, 5);
    EXPECT_FALSE(script->ExecuteWithResult(&number, asTYPEID_DOUBLE, &log)) << "another type copies nothing";
}

// A closing semicolon is dropped so that it does not end up inside the parentheses. Text that
// begins with "return" passes unchanged, and the test is on those letters alone, which is why
// "returned" is not wrapped either.
TEST_F(ASEngineTest, WrapExpressionTable)
{
    const struct
    {
        const char* text;
        const char* wrapped;
    } cases[] = {{"1+2", "return any(1+2);"},
                 {"1+2;", "return any(1+2);"},
                 {"return any(3);", "return any(3);"},
                 {"returned", "returned"},
                 {"", "return any();"}};
    for (const auto& c : cases)
        EXPECT_EQ(WrapExpression(c.text), c.wrapped) << c.text;
}

TEST_F(ASEngineTest, PrintWithoutLogWritesTheTextOnly)
{
    // Standard output is captured because print falls back to it when there is no log. The
    // expected text shows that no line break is added and that an empty print writes nothing.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(engine.ExecuteString(R"(print(""); print("out");)", nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "out");
}

TEST_F(ASEngineTest, OpenGLModuleLoadsOncePerEngine)
{
    EXPECT_FALSE(engine.LoadModule("Other"));
    EXPECT_FALSE(engine.LoadModule(nullptr));
    EXPECT_TRUE(engine.LoadModule("OpenGL"));
    EXPECT_FALSE(engine.LoadModule("OpenGL"));
    // Creating again on the same object starts a new script engine, which has not loaded the
    // module yet, so the same name is accepted once more.
    ASSERT_TRUE(engine.Create(nullptr));
    EXPECT_TRUE(engine.LoadModule("OpenGL"));
}

TEST_F(ASEngineTest, WithoutEngineEverythingAnswersFalse)
{
    // Create is never called on this object, so each call has to cope with there being no script
    // engine behind it. CollectGarbageFull returns nothing to check; it only has to come back.
    CASEngine none;
    EXPECT_FALSE(none.AddScriptSection("s", "void f() {}", &log));
    EXPECT_FALSE(none.BuildModule(&log));
    EXPECT_EQ(none.CompileScript("int x;", &log, nullptr, 0), nullptr);
    EXPECT_FALSE(none.ExecuteString("int x;", &log));
    int value = 0;
    EXPECT_FALSE(none.RegisterGlobalProperty("int g", &value, &log));
    EXPECT_FALSE(none.LoadModule("OpenGL"));
    none.CollectGarbageFull();
}

TEST_F(ASEngineTest, ScriptsOutlivingTheirEngineDoNothing)
{
    std::unique_ptr<IASScript> script(engine.CompileScript("int x = 1;", &log, "cmd", 1));
    ASSERT_NE(script, nullptr);
    // A successful run first, so that the refusal after Release can be put down to the missing
    // engine and not to the script.
    EXPECT_TRUE(script->Execute(&log));
    engine.Release();
    EXPECT_FALSE(script->Execute(&log));
    ASSERT_TRUE(engine.Create(nullptr));
    EXPECT_FALSE(script->Execute(&log)) << "a new engine does not revive the scripts of the old one";

    // The engine object itself goes first.
    auto gone = std::make_unique<CASEngine>();
    ASSERT_TRUE(gone->Create(nullptr));
    std::unique_ptr<IASScript> orphan(gone->CompileScript("int y = 2;", &log, "cmd", 1));
    ASSERT_NE(orphan, nullptr);
    gone.reset();
    EXPECT_FALSE(orphan->Execute(&log));
    // Deleting the script is part of the test: its destructor must not reach for the engine that
    // is already gone.
    orphan.reset();
}

TEST_F(ASEngineTest, ModuleSectionsBuildWithoutUnsafeReferences)
{
    ASSERT_TRUE(engine.AddScriptSection("main", "int Twice(int v) { return 2 * v; }", &log));
    ASSERT_TRUE(engine.BuildModule(&log));
    int result = 0;
    EXPECT_TRUE(engine.ExecuteStringWithResult("return Twice(21);", &result, asTYPEID_INT32, &log));
    EXPECT_EQ(result, 42);

    // A reference that the engine cannot keep safe does not compile.
    ASSERT_TRUE(engine.StartNewModule("unsafe", &log));
    // A plain & means inout, which AngelScript accepts for a primitive such as int only when
    // unsafe references are switched on.
    engine.AddScriptSection("unsafe", "void Set(int &x) { x = 1; }", &log);
    log.Clear();
    EXPECT_FALSE(engine.BuildModule(&log));
    EXPECT_TRUE(AnyStartsWith(log, "Error: ")) << testing::PrintToString(Texts(log));
}

// The script builder reads a section's directives with string calls that throw on some malformed
// texts (a namespace whose name is an unended comment: the grammar fuzz found it): the section and
// its module are refused with the reason, and a module made afterwards builds.
TEST_F(ASEngineTest, ATextTheBuilderCannotReadRefusesItsModule)
{
    ASSERT_TRUE(engine.StartNewModule("broken", &log));
    log.Clear();
    EXPECT_FALSE(engine.AddScriptSection("broken.as", "namespace/*", &log));
    EXPECT_TRUE(AnyStartsWith(log, "Error: Script text could not be read (")) << testing::PrintToString(Texts(log));
    // With its section refused the module has to fail as a whole, rather than build without the
    // missing text.
    EXPECT_FALSE(engine.BuildModule(&log));
    ASSERT_TRUE(engine.StartNewModule("after", &log));
    ASSERT_TRUE(engine.AddScriptSection("after.as", "int Three() { return 3; }", &log));
    EXPECT_TRUE(engine.BuildModule(&log)) << testing::PrintToString(Texts(log));
}

TEST_F(ASEngineTest, IncludesStayInTheFolderOfTheirFile)
{
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("tessellar_scripting_" + std::to_string(::getpid()));
    fs::create_directories(root / "skin");
    std::ofstream(root / "outside.as") << "int Outside() { return 1; }\n";
    std::ofstream(root / "skin" / "inner.as") << "int Inner() { return 2; }\n";
    // Three includes: one from the file's own folder, one that climbs out of it with "..", and one
    // that names the outside file by its absolute path.
    std::ofstream(root / "skin" / "main.as") << "#include \"inner.as\"\n#include \"../outside.as\"\n"
                                             << "#include \"" << (root / "outside.as").string() << "\"\n";
    engine.AddScriptFile((root / "skin" / "main.as").string().c_str(), &log);
    engine.BuildModule(&log);
    int result = 0;
    EXPECT_TRUE(engine.ExecuteStringWithResult("return Inner();", &result, asTYPEID_INT32, &log));
    EXPECT_EQ(result, 2);
    log.Clear();
    // Outside() must be unknown to the module, so the call does not compile; had either outside
    // include been taken, it would return 1.
    EXPECT_FALSE(engine.ExecuteStringWithResult("return Outside();", &result, asTYPEID_INT32, &log));
    fs::remove_all(root);
}

// A shared class another module of the engine declared with a destructor: the module's own text
// shows none, and the scan and the checking process pass it; the built module is refused all the
// same, before any of its code runs (its globals' initial values included), and nothing of it stays.
TEST_F(ASEngineTest, AClassTheBuildTakesFromElsewhereIsRefusedForItsDestructor)
{
    // Made on the AngelScript engine directly, past the checks of CASEngine, which is how a class
    // with a destructor gets in at all. Shared classes are matched by name across the modules of
    // one engine, so the T below resolves to this one.
    asIScriptModule* other = engine.GetEngine()->GetModule("other", asGM_ALWAYS_CREATE);
    ASSERT_GE(other->AddScriptSection("other", "shared class T { int x; ~T() { x = 1; } }"), 0);
    ASSERT_GE(other->Build(), 0);
    ASSERT_TRUE(engine.AddScriptSection("main",
                                        "shared class T { int x; }\n"
                                        "class Holder : T { T@ peer; }\n"
                                        "int made = Mark();\n"
                                        "int Mark() { print(\"ran\"); return 1; }\n",
                                        &log));
    EXPECT_FALSE(engine.BuildModule(&log));
    // The place is that of the class name in the refused module's own text: in "shared class T"
    // the T is column 14 of row 1.
    EXPECT_TRUE(Logged("Error: Script class T declares a destructor, which a script class may not have: no script "
                       "code runs while an object is released in main(1:14)"))
        << testing::PrintToString(Texts(log));
    // Mark() runs as the initial value of a global, so "ran" in the log would mean that module
    // code was executed during the build.
    EXPECT_FALSE(Logged("ran"));
    EXPECT_EQ(engine.GetModule(), nullptr);
    log.Clear();
    EXPECT_FALSE(engine.ExecuteString("Holder h;", &log)) << "the refused module's classes are gone";
}

// A native function of one engine that runs a script of another engine.
CASEngine* g_other = nullptr;
// RunOther is registered as a plain C function without arguments, so it finds its engine and log,
// and leaves its result, in globals; the test has to set them before a script calls runOther().
CMemMessageLog* g_otherLog = nullptr;
bool g_otherResult = false;

void RunOther()
{
    g_otherResult = g_other->ExecuteString(R"(print("other");)", g_otherLog);
}

// A context can run only functions of the engine that made it. While the outer script runs, its
// context is the active one on this thread, and the nested run must not reuse it but take one from
// the other engine.
TEST_F(ASEngineTest, NestedRunsUseOnlyContextsOfTheirOwnEngine)
{
    CASEngine other;
    ASSERT_TRUE(other.Create(nullptr));
    CMemMessageLog otherLog;
    g_other = &other;
    g_otherLog = &otherLog;
    g_otherResult = false;
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void runOther()", asFUNCTION(RunOther), asCALL_CDECL), 0);
    EXPECT_TRUE(engine.ExecuteString(R"(runOther(); print("back");)", &log));
    EXPECT_TRUE(g_otherResult);
    // The outer script has to carry on in its own context once the other engine's run has ended.
    EXPECT_TRUE(Logged("back"));
    const std::vector<std::string> texts = Texts(otherLog);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "other"), texts.end());
    g_other = nullptr;
}

} // namespace ASEngineTest
