// What a hostile skin's script can make of the script engine a skin gets from the product's
// factory: every form the compiler recurses on is refused before it is compiled when it nests too
// deeply, however deep (50,000 levels in milliseconds), and compiles at the bound; a compile is
// bounded in size and counts against the budgets, whether the skin loads it or a script hands it
// to exec(); each skin tree has its own memory budget; a script that keeps spending its time
// budget is stopped; and what goes wrong is said.

#include "scripting/ScriptingTestSupport.h"
#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"
#include "scripting/proxies/ASCommand.h"
#include "scripting/engine/ASEngine.h"

#include <angelscript.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ScriptBoundsTest
{

using namespace Velto::AngelScriptEngine;
using namespace AngelScript;
using Velto::AppEngineAngelScript::CASAppScriptEngine;
using Velto::AppEngineAngelScript::CASAppScriptEngineFactory;
using ScriptingTest::AnyStartsWith;
using ScriptingTest::CMemMessageLog;
using ScriptingTest::Texts;

std::string Repeat(const std::string& text, int count)
{
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

const std::string kTooDeep = "Error: Script nests brackets, blocks or statements deeper than 100 levels";
const std::string kTemplatesTooDeep = "Error: Script nests template arguments deeper than 8 levels";

// The engine a skin model gets from the product's factory.
class ProductEngineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_engine.reset(dynamic_cast<CASAppScriptEngine*>(factory.CreateScriptEngine(model)));
        ASSERT_NE(m_engine, nullptr);
    }
    CASEngine& Engine() { return m_engine->GetEngine(); }
    std::string All() const { return testing::PrintToString(Texts(log)); }

    // Time stands still unless a test moves it: only the budgets' sizes decide.
    Velto::System::CManualTimeSource clock;
    Velto::System::CScopedTimeSource scopedClock{clock};
    CMemMessageLog log;
    TessellarTest::CFakeTimerProvider timers;
    TessellarTest::CFakeInvoker invoker;
    Velto::AppEngine::CSkinModel model{&timers, &invoker, &log};
    CASAppScriptEngineFactory factory;
    std::unique_ptr<CASAppScriptEngine> m_engine;
};

// A form nested n times: head + open x n + middle + close x n + tail.
struct SForm
{
    const char* name;
    std::string head;
    std::string open;
    std::string middle;
    std::string close;
    int atBound;        // the deepest nesting within the bound
    bool module = false; // declarations: a section of the module rather than statements
    bool runs = true;   // the text at the bound is a valid script that runs
    const std::string* message = &kTooDeep;
    std::string tail = "";

    std::string Make(int n) const { return head + Repeat(open, n) + middle + Repeat(close, n) + tail; }
};

class RecursingFormTest : public ProductEngineTest, public testing::WithParamInterface<SForm>
{
protected:
    // The text on the second line, so that the refusal names its line.
    bool Compile(const SForm& form, int n)
    {
        log.Clear();
        const std::string text = "int x = 0; bool c = false; array<int> a = {0};\n" + form.Make(n);
        if (!form.module)
            return Engine().ExecuteString(text.c_str(), &log);
        return Engine().AddScriptSection("deep", text.c_str(), &log) && Engine().BuildModule(&log);
    }
};

// At the bound the text compiles (and runs, where it is a valid script); one level more and far
// more are refused with an Error that names the line, before the compiler sees the text.
TEST_P(RecursingFormTest, IsCompiledAtTheBoundAndRefusedBeyondIt)
{
    const SForm& form = GetParam();
    const bool done = Compile(form, form.atBound);
    EXPECT_FALSE(AnyStartsWith(log, *form.message)) << All();
    if (form.runs)
    {
        EXPECT_TRUE(done) << All();
    }
    const std::string place = std::string(" in ") + (form.module ? "deep" : "_LocalScript_") + "(2:";
    for (int n : {form.atBound + 1, 50000})
    {
        EXPECT_FALSE(Compile(form, n)) << n;
        EXPECT_TRUE(AnyStartsWith(log, *form.message + place)) << n << " " << All();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RecursingFormTest,
    testing::Values(
        SForm{"Parentheses", "", "(", "x = 1", ")", 99, false, true, &kTooDeep, ";"},
        SForm{"IndexBrackets", "x = ", "a[", "0", "]", 99, false, true, &kTooDeep, ";"},
        SForm{"Braces", "", "{ ", "x = 1;", "} ", 99},
        SForm{"TemplateArguments", "", "array<", "int", ">", 8, false, true, &kTemplatesTooDeep, " b;"},
        SForm{"UnbracedIf", "", "if (c) ", "x = 1;", "", 99},
        SForm{"ElseIfChain", "", "", "if (c) x = 1;", " else if (c) x = 1;", 98},
        SForm{"UnbracedWhile", "", "while (c) ", "x = 1;", "", 99},
        SForm{"UnbracedFor", "", "for (; c;) ", "x = 1;", "", 99},
        SForm{"UnbracedDo", "", "do ", "x = 1;", " while (c);", 99},
        SForm{"Switch", "", "switch (x) { case 1: ", "x = 1;", " } ", 49},
        SForm{"TryCatch", "", "try { ", "x = 1;", " } catch { } ", 49},
        SForm{"AssignmentChain", "", "x = ", "1;", "", 100},
        SForm{"ConditionalChain", "x = ", "c ? 1 : ", "2;", "", 99},
        SForm{"ConditionalInTheMiddle", "x = ", "c ? ", "1", " : 2", 99, false, true, &kTooDeep, ";"},
        SForm{"CastChain", "x = ", "cast<int>(", "1", ")", 99, false, false, &kTooDeep, ";"},
        SForm{"ConversionChain", "x = ", "int(", "1", ")", 99, false, true, &kTooDeep, ";"},
        SForm{"InitialiserLists", "array<int> b = ", "{", "1", "}", 99, false, false, &kTooDeep, ";"},
        SForm{"AnonymousFunctions", "", "Vt::CallbackFunc@ f = function() { ", "int y = 1;", " };", 49},
        SForm{"Namespaces", "", "namespace n { ", "int y = 1;", " } ", 99, true},
        SForm{"NamespacesAndTheirScopes", "", "namespace n::n { ", "int y = 1;", " } ", 49, true}),
    [](const testing::TestParamInfo<SForm>& info) { return std::string(info.param.name); });

// "f0, f1, ..., f<count - 1>" with each item made of its number.
template <typename Make>
std::string List(int count, const char* separator, Make make)
{
    std::string out;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            out += separator;
        out += make(i);
    }
    return out;
}

std::string Parameters(int count)
{
    return "void f(" + List(count, ", ", [](int i) { return "int p" + std::to_string(i); }) + ") {}";
}

std::string Locals(int count)
{
    return List(count, " ", [](int i) { return "int v" + std::to_string(i) + ";"; });
}

std::string Members(int count, const std::string& head = "class C", const std::string& name = "m")
{
    return head + " {" + List(count, "", [&](int i) { return " int " + name + std::to_string(i) + ";"; }) + " }";
}

std::string Indexes(int count)
{
    return "class C { C@ opIndex(int) { return this; } } void g() { C c; c" + Repeat("[0]", count) + "; }";
}

std::string NamedInitialValues(int count)
{
    return "int v0 = 0;" + List(count, "", [](int i) {
               return " int v" + std::to_string(i + 1) + " = v" + std::to_string(i) + ";";
           });
}

// "abc::a::a::...": a scoped name of this many characters.
std::string Scopes(int length)
{
    std::string out = std::string(static_cast<std::size_t>(2 + (length - 2) % 3), 'b');
    while (static_cast<int>(out.size()) < length)
        out += "::a";
    return out;
}

// What the compiler takes in well under a second, and formats in fewer than the 1,024 bytes of
// its message buffer, beyond which it crashes: at the bound compiled, beyond it refused with its
// line, however far beyond (each last text is the reported reproducer).
struct SBound
{
    const char* name;
    bool module; // a section of the module, or statements
    std::string atBound;
    std::vector<std::string> beyond;
    std::string message;
};

class ScriptBoundTest : public ProductEngineTest, public testing::WithParamInterface<SBound>
{
protected:
    bool Compile(const SBound& bound, const std::string& text)
    {
        log.Clear();
        const std::string all = "// bounds\n" + text;
        if (!bound.module)
            return Engine().ExecuteString(all.c_str(), &log);
        return Engine().AddScriptSection("bound", all.c_str(), &log) && Engine().BuildModule(&log);
    }
};

TEST_P(ScriptBoundTest, IsCompiledAtTheBoundAndRefusedBeyondIt)
{
    const SBound& bound = GetParam();
    const std::string message = "Error: Script " + bound.message;
    EXPECT_TRUE(Compile(bound, bound.atBound)) << All();
    EXPECT_FALSE(AnyStartsWith(log, message)) << All();
    const std::string place = message + " in " + (bound.module ? "bound" : "_LocalScript_") + "(2:";
    for (const std::string& text : bound.beyond)
    {
        EXPECT_FALSE(Compile(bound, text)) << text.substr(0, 80);
        EXPECT_TRUE(AnyStartsWith(log, place)) << text.substr(0, 80) << " " << All();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, ScriptBoundTest,
    testing::Values(
        SBound{"Name", true, "void " + std::string(32, 'n') + "() {}",
               {"void " + std::string(33, 'n') + "() {}", "void " + std::string(1020, 'n') + "() {}"},
               "has a name longer than 32 characters"},
        SBound{"ScopedName", true, "namespace " + Scopes(48) + " { int v; }",
               {"namespace " + Scopes(49) + " { int v; }", "namespace " + Scopes(15000) + " { int v; }",
                "int v = " + Scopes(49) + "::x;"},
               "has a scoped name or type longer than 48 characters"},
        // A type in a namespace may print with it.
        SBound{"TypeInANamespace", true, "namespace ab { class " + std::string(32, 'c') + " {} " + std::string(32, 'c') +
                   "[][][][][][] v; }",
               {"namespace ab { class " + std::string(32, 'c') + " {} " + std::string(32, 'c') + "[][][][][][][] v; }"},
               "has a scoped name or type longer than 48 characters"},
        SBound{"NamespaceOfAType", true, "namespace abcdefg::hijkl { class C {} }",
               {"namespace abcdefg::hijklm { class C {} }", "namespace a { namespace bcdefghijklmn { enum E { e } } }"},
               "declares a type in a namespace whose name is longer than 14 characters"},
        SBound{"Parameters", true, Parameters(12), {Parameters(13), Parameters(24000)},
               "has a list of more than 12 arguments or parameters"},
        SBound{"Arguments", true, Parameters(12) + " void g() { f(" + List(12, ",", [](int) { return "0"; }) + "); }",
               {"void g() { f(" + List(13, ",", [](int) { return "0"; }) + "); }"},
               "has a list of more than 12 arguments or parameters"},
        SBound{"Declaration", true, "void f(string s = \"" + std::string(600, 'd') + "\") {}",
               {"void f(string s = \"" + std::string(1000, 'd') + "\") {}"},
               "declares a function longer than 768 characters, with its parameters and the functions around it"},
        SBound{"Locals", false, Locals(2000), {Locals(2001), Locals(33000)},
               "declares more than 2000 variables in one function"},
        SBound{"Members", true, Members(1000), {Members(1001), Members(30000)},
               "declares more than 1000 members in one class, with those it inherits"},
        SBound{"InheritedMembers", true, Members(500) + " " + Members(500, "class D : C", "n"),
               {Members(500) + " " + Members(501, "class D : C", "n")},
               "declares more than 1000 members in one class, with those it inherits"},
        SBound{"Classes", true, List(1000, " ", [](int i) { return "class C" + std::to_string(i) + " {}"; }),
               {List(1001, " ", [](int i) { return "class C" + std::to_string(i) + " {}"; })},
               "declares more than 1000 classes"},
        SBound{"MembersOfAllClasses", true,
               Members(1000) + List(9, "", [](int i) { return " class D" + std::to_string(i) + " : C {}"; }),
               {Members(1000) + List(10, "", [](int i) { return " class D" + std::to_string(i) + " : C {}"; })},
               "declares more than 10000 members in its classes, each with those it inherits"},
        SBound{"PostfixChain", true, Indexes(64), {Indexes(65), Indexes(1000)},
               "chains more than 64 indexes, calls or member accesses"},
        SBound{"NamedInitialValues", true, NamedInitialValues(256), {NamedInitialValues(257)},
               "has more than 256 global variables and enumeration values whose initial values name something"}),
    [](const testing::TestParamInfo<SBound>& info) { return std::string(info.param.name); });

// An anonymous function is compiled only where the compiler takes it: assigned to a function
// handle. Anywhere else the compiler fails an assertion that ends the process (a dictionary's
// value, a ref) or at best reports it: refused before it is compiled, wherever the text comes from.
struct SLambda
{
    const char* text;
    bool takenInAModule;
    bool takenInStatements; // which name the module's function types and handles for nothing
};

TEST_F(ProductEngineTest, AnAnonymousFunctionIsTakenOnlyAsTheValueOfAFunctionHandle)
{
    const std::string refused = "Error: Script uses an anonymous function other than as the value assigned to a function handle";
    const SLambda cases[] = {
        {"F@ f = function() {}; f();", true, false},
        {"F@ f; @f = function() {};", true, false},
        {"F@ f = null, g = function() {};", true, false},
        {"C c; @c.cb = function() {}; c.cb();", true, false},
        {"G@ g = function(a, b) { int c = a + b; }; g(1, 2);", true, false},
        {"Vt::CallbackFunc@ f = function() {}; f();", true, true},
        {"dictionary d; d[\"k\"] = function() {};", false, false},
        {"ref@ r = function() {};", false, false},
        {"ref@ r; @r = function() {};", false, false},
        {"ref@ cb; @cb = function() {};", false, false}, // a ref named as the class's function handle
        {"any a = function() {};", false, false},
        {"auto a = function() {};", false, false},
        {"array<F@> a = {null}; a[0] = function() {};", false, false},
        {"dictionaryValue v; v = function() {};", false, false},
        {"H@ h = function() {};", false, false}, // H is no function type
        {"F@ f = (function() {});", false, false},
    };
    const std::string declarations = "funcdef void F(); funcdef void G(int, int); class C { F@ cb; } class H {}\n";
    for (const SLambda& c : cases)
    {
        // In a function of the module, and as statements handed to the engine.
        for (bool module : {true, false})
        {
            log.Clear();
            const std::string function = declarations + "void Main() { " + c.text + " }";
            const bool done = module ? Engine().AddScriptSection("lambda", function.c_str(), &log) &&
                                           Engine().BuildModule(&log)
                                     : Engine().AddScriptSection("lambda", declarations.c_str(), &log) &&
                                           Engine().BuildModule(&log) && Engine().ExecuteString(c.text, &log);
            const bool taken = module ? c.takenInAModule : c.takenInStatements;
            EXPECT_EQ(AnyStartsWith(log, refused), !taken) << c.text << " " << module << " " << All();
            if (taken)
            {
                EXPECT_TRUE(done) << c.text << " " << All();
            }
        }
    }
    // Text that a script hands to exec().
    log.Clear();
    EXPECT_TRUE(Engine().ExecuteString(
        R"(exec("dictionary d; d['k'] = function() {};"); exec("ref@ r; @r = function() {};"); print("on");)", &log))
        << All();
    EXPECT_TRUE(AnyStartsWith(log, refused + " in ")) << All();
    EXPECT_TRUE(AnyStartsWith(log, "on")) << All();
}

// The function types a script may use without declaring them are those the engine registers (a
// template's own, such as array<T>::less, are not named so).
TEST_F(ProductEngineTest, TheRegisteredFunctionTypesAreThoseTheScanKnows)
{
    AngelScript::asIScriptEngine* engine = Engine().GetEngine();
    int global = 0;
    for (AngelScript::asUINT i = 0; i < engine->GetFuncdefCount(); ++i)
    {
        AngelScript::asITypeInfo* funcdef = engine->GetFuncdefByIndex(i);
        if (funcdef->GetParentType() != nullptr)
            continue;
        ++global;
        const std::string declaration = funcdef->GetFuncdefSignature()->GetDeclaration(false, true);
        EXPECT_NE(std::find(std::begin(kRegisteredFuncdefs), std::end(kRegisteredFuncdefs), declaration),
                  std::end(kRegisteredFuncdefs))
            << declaration;
    }
    EXPECT_EQ(global, static_cast<int>(std::size(kRegisteredFuncdefs)));
}

// A script file's whole text is measured, as the compiler reads it, NUL bytes and what follows them.
TEST_F(ProductEngineTest, AnIncludedFileWithANulByteIsRefused)
{
    std::string folder = (std::filesystem::temp_directory_path() / "tessellar-nul-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::filesystem::path root(folder);
    const std::string deep[] = {Repeat("namespace a { ", 30000) + Repeat("} ", 30000),
                                "void f() { " + Repeat("array<", 50000) + "int" + Repeat(">", 50000) + " a; }",
                                "void f() {}\nint x = 1;"};
    int n = 0;
    for (const std::string& rest : deep)
    {
        // Each a file of its own: the builder takes a file once.
        const std::string name = "inc" + std::to_string(++n) + ".as";
        std::ofstream(root / name, std::ios::binary) << "// included\n" << std::string(1, '\0') << rest;
        log.Clear();
        const std::string main = (root / ("main" + std::to_string(n) + ".as")).string();
        const std::string text = "#include \"" + name + "\"\nvoid g() {}";
        EXPECT_FALSE(Engine().AddScriptSection(main.c_str(), text.c_str(), &log));
        EXPECT_TRUE(AnyStartsWith(log, "Error: Script contains a NUL byte in " + (root / name).string() + "(2:1)"))
            << All();
    }
    std::filesystem::remove_all(root);
}

// Classes derived from each other in a circle, of any length and in any sections, are refused.
TEST_F(ProductEngineTest, ClassesDerivedInACircleAreRefused)
{
    const std::string message = "Error: Script derives classes from each other deeper than 32 levels";
    const std::vector<std::vector<std::string>> modules = {
        {"class A : B {} class B : A {}"},
        {"class A : B {} class B : C {} class C : A {}"},
        {"class A : B {}", "class B : C {}", "class C : A {}"},
        {"class A : B {} class B : C {} class C : D {} class D : B {}"},
    };
    for (const auto& sections : modules)
    {
        log.Clear();
        bool added = true;
        for (std::size_t i = 0; i < sections.size(); ++i)
            added = Engine().AddScriptSection(("s" + std::to_string(i)).c_str(), sections[i].c_str(), &log) && added;
        EXPECT_FALSE(added && Engine().BuildModule(&log)) << sections[0];
        EXPECT_TRUE(AnyStartsWith(log, message)) << sections[0] << " " << All();
    }
}

// Long flat runs of statements never add up: every statement, expression and template argument
// list ends where it ends, whatever comes after it.
TEST_F(ProductEngineTest, ALongFlatRunOfStatementsCompiles)
{
    // The checking process compiles it first against the real time left of the budget: a minute,
    // so that a loaded machine compiles it too.
    Engine().SetTimeBudget(60000);
    const std::string text =
        "int x = 0; bool c = true; array<int> a = {0};\n" +
        Repeat("if (c) x = 1; else x = 2; while (x < 0) x++; for (; x < 0;) x = x = 1; do x--; while (x > 9);"
               " x = c ? 1 : 2; if (x < 1 && 2 > x) x = a[0]; { array<array<int>> b; }\n",
               400);
    EXPECT_TRUE(Engine().ExecuteString(text.c_str(), &log)) << All();
}

// The reported reproducers, each refused in milliseconds.
TEST_F(ProductEngineTest, DeepTextBuiltByAScriptIsRefusedAndTheScriptGoesOn)
{
    struct SCase
    {
        const char* script;
        const std::string* message;
    };
    const SCase cases[] = {
        {R"(string s="int x=0;if(x<0)x=1;";for(int i=0;i<50000;i++)s+="else if(x<0)x=1;";exec(s);print("on");)",
         &kTooDeep},
        {R"(string s="void Main(){";for(int i=0;i<50000;i++)s+="array<";s+="int";for(int i=0;i<50000;i++)s+=">";)"
         R"(exec(s+" a;}");print("on");)",
         &kTemplatesTooDeep},
    };
    for (const SCase& c : cases)
    {
        log.Clear();
        EXPECT_TRUE(Engine().ExecuteString(c.script, &log)) << All();
        EXPECT_TRUE(AnyStartsWith(log, *c.message)) << All();
        EXPECT_TRUE(AnyStartsWith(log, "on")) << All();
    }
}

TEST_F(ProductEngineTest, DeepTemplateArgumentsInASkinsScriptAreRefusedAtLoad)
{
    const std::string text = "void Main() { " + Repeat("array<", 24) + "int" + Repeat(">", 24) + " a; }";
    EXPECT_FALSE(m_engine->AddScriptCode("skin.as", text.c_str(), &log));
    EXPECT_TRUE(AnyStartsWith(log, kTemplatesTooDeep + " in skin.as(1:")) << All();
}

// A text too large to compile within the budgets is refused before the compiler takes any of it;
// one that fits compiles inside a running script even when the budget is nearly spent, and a
// compile that goes beyond it ends that script only.
TEST_F(ProductEngineTest, CompilingIsBoundedAndCountsAgainstTheMemoryBudget)
{
    // 560,000 terms at load, and 200,001 in exec(): too large.
    const std::string sum = "void f() { string s = \"\"" + Repeat(" + \"ab\"", 560000) + "; }";
    EXPECT_FALSE(m_engine->AddScriptCode("sum.as", sum.c_str(), &log) && m_engine->Build(&log));
    EXPECT_TRUE(AnyStartsWith(log, "Error: Script is too large to compile: ")) << All();
    log.Clear();
    EXPECT_TRUE(Engine().ExecuteString(
        R"(string s="int x=1";for(int i=0;i<200000;i++)s+="+1";if(!exec(s+";"))print("refused");)", &log))
        << All();
    EXPECT_TRUE(AnyStartsWith(log, "Error: Script is too large to compile: ")) << All();
    EXPECT_TRUE(AnyStartsWith(log, "refused")) << All();

    // Nearly all of the budget held while a long sum is compiled: the compiler is never refused a
    // block (which used to end the process); the script ends with the budget's message or the
    // compile is refused beforehand, and the budget holds.
    CScriptMemoryBudget& budget = *Engine().GetMemoryBudget();
    for (std::size_t left : {std::size_t{64} << 10, std::size_t{1} << 20, std::size_t{3} << 20})
    {
        log.Clear();
        const std::size_t doubles = (budget.GetLimit() - budget.GetUsed() - left) / sizeof(double);
        const std::string script = "array<double> held(" + std::to_string(doubles) +
                                   R"(); string s="string y=\"\"";for(int i=0;i<1500;i++)s+="+\"ab\"";exec(s+";");)";
        Engine().ExecuteString(script.c_str(), &log);
        EXPECT_LE(budget.GetUsed(), budget.GetLimit()) << left << All();
        EXPECT_TRUE(AnyStartsWith(log, "Error: Script exceeded its memory budget") ||
                    AnyStartsWith(log, "Exception: Script exceeded its memory budget") || !AnyStartsWith(log, "Error"))
            << All();
    }
    log.Clear();
    EXPECT_TRUE(Engine().ExecuteString(R"(exec("int y = 1 + 1;");)", &log)) << All();
}

// The keys a script puts in a dictionary are charged, and given back when they leave it: 200 keys
// of 1 MiB end the script at a budget of 8 MiB (as 200 of 16 MiB do at the usual 64 MiB); keys
// that come and go, in dictionaries that come and go, cost nothing once the run is over, however
// many runs there are.
TEST_F(ProductEngineTest, DictionaryKeysAreCharged)
{
    CScriptMemoryBudget& budget = *Engine().GetMemoryBudget();
    budget.SetLimit(std::size_t{8} << 20);
    EXPECT_FALSE(Engine().ExecuteString(R"(dictionary d; string k; k.resize(1 << 20);
        for (int i = 0; i < 200; i++) { k[0] = uint8(i); d.set(k, i); })",
                                        &log));
    EXPECT_TRUE(AnyStartsWith(log, "Exception: Script exceeded its memory budget")) << All();
    EXPECT_LE(budget.GetUsed(), budget.GetLimit());

    log.Clear();
    const std::size_t before = budget.GetUsed();
    for (int run = 0; run < 20; ++run)
    {
        EXPECT_TRUE(Engine().ExecuteString(R"(string k; k.resize(1 << 16);
            for (int i = 0; i < 10; i++) {
                dictionary d; d[k] = i; d.set(k + "x", 1.5); d.delete(k);
                dictionary e = {{k, 1}, {"y", 2}}; e = d; e.deleteAll(); d["z"] = e;
            })",
                                           &log))
            << All();
    }
    EXPECT_LE(budget.GetUsed(), before + (std::size_t{1} << 16));
    log.Clear();
    EXPECT_TRUE(Engine().ExecuteString(R"(dictionary d = {{"a", 1}}; int64 v; if (d.get("a", v) && d.exists("a") && d.getKeys().length() == 1 && int(d["a"]) == 1) print("same");)", &log)) << All();
    EXPECT_TRUE(AnyStartsWith(log, "same")) << All();
}

Velto::System::CManualTimeSource* g_clock = nullptr;
int g_ticks = 0;

void Tick()
{
    ++g_ticks;
    if (g_clock != nullptr)
        g_clock->AdvanceMilliseconds(100);
}

// A command run again and again (a timer's) that spends the whole time budget at every run is
// stopped after the second such run in a row, with an Error; what its runs throw is reported to the
// log its engine was given for runs.
TEST_F(ProductEngineTest, ACommandThatKeepsSpendingItsTimeIsStoppedAndItsExceptionsAreReported)
{
    g_clock = &clock;
    ASSERT_GE(Engine().GetEngine()->RegisterGlobalFunction("void tick()", asFUNCTION(Tick), asCALL_CDECL), 0);
    CMemMessageLog runLog;
    m_engine->SetRunLog(&runLog);
    std::unique_ptr<Velto::Core::ICommand> spinning(m_engine->AddCommand("while (true) tick();", nullptr, "skin.xml", 4));
    std::unique_ptr<Velto::Core::ICommand> throwing(m_engine->AddCommand("array<int> e; e[3] = 1;", nullptr, "skin.xml", 9));
    ASSERT_TRUE(m_engine->Build(&log)) << All();

    throwing->Execute();
    EXPECT_TRUE(AnyStartsWith(runLog, "Exception: Index out of bounds in skin.xml(")) << testing::PrintToString(Texts(runLog));
    EXPECT_EQ(runLog.GetEntry(0)->GetSeverity(), Velto::Core::kSeverityError);

    for (int run = 0; run < 2; ++run)
        spinning->Execute();
    EXPECT_TRUE(AnyStartsWith(runLog, "Error: Script stopped: its last 2 runs exceeded the time budget in skin.xml"))
        << testing::PrintToString(Texts(runLog));
    g_ticks = 0;
    spinning->Execute();
    EXPECT_EQ(g_ticks, 0) << "a stopped script does not run again";
    g_clock = nullptr;
}

// The engines of one skin tree share its budget; another tree's scripts draw on budgets of their own.
TEST(SkinTreeBudgets, OneSkinsScriptsDoNotStarveAnothers)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    TessellarTest::CFakeTimerProvider timers;
    TessellarTest::CFakeInvoker invoker;
    CMemMessageLog log;
    Velto::AppEngine::CSkinModel first(&timers, &invoker, &log), nested(&timers, &invoker, &log),
        other(&timers, &invoker, &log);
    CASAppScriptEngineFactory factory;
    const auto tree = std::make_shared<int>(1);
    const auto otherTree = std::make_shared<int>(2);
    std::unique_ptr<Velto::AppEngine::IAppScriptEngine> engines[] = {
        std::unique_ptr<Velto::AppEngine::IAppScriptEngine>(factory.CreateScriptEngine(first)),
        std::unique_ptr<Velto::AppEngine::IAppScriptEngine>(factory.CreateScriptEngine(nested)),
        std::unique_ptr<Velto::AppEngine::IAppScriptEngine>(factory.CreateScriptEngine(other))};
    engines[0]->JoinSkinTree(tree);
    engines[1]->JoinSkinTree(tree);
    engines[2]->JoinSkinTree(otherTree);
    auto engine = [&](int i) -> CASEngine& { return dynamic_cast<CASAppScriptEngine&>(*engines[i]).GetEngine(); };
    EXPECT_EQ(engine(0).GetMemoryBudget(), engine(1).GetMemoryBudget());
    EXPECT_NE(engine(0).GetMemoryBudget(), engine(2).GetMemoryBudget());

    // One skin holds 52 MiB: the other skin may still make a 16 MiB string, the nested skin not.
    ASSERT_TRUE(engine(0).AddScriptSection("held", "array<double> kept(6815744);", &log));
    ASSERT_TRUE(engine(0).BuildModule(&log));
    const char* large = "string s; s.resize(16 << 20); s.resize(1);";
    EXPECT_TRUE(engine(2).ExecuteString(large, &log)) << testing::PrintToString(Texts(log));
    EXPECT_FALSE(engine(1).ExecuteString(large, &log));
}

// What an include or a SCRIPT names outside the skin's folder is reported with its reason, the
// path as the skin wrote it.
TEST(ScriptFiles, AnIncludeOrAScriptOutsideTheSkinSaysWhy)
{
    CASEngine engine;
    ASSERT_TRUE(engine.Create(nullptr));
    CMemMessageLog log;
    EXPECT_FALSE(engine.AddScriptSection("/tmp/skin/main.as", "#include \"/etc/hostname\"\nvoid f() {}", &log));
    EXPECT_TRUE(AnyStartsWith(log, "Error: /etc/hostname: a script may include only files of its own folder"))
        << testing::PrintToString(Texts(log));

    ScriptingTest::CScriptedSkin skin;
    skin.Load(R"(<SCRIPT src="/nonexistent/folder/absolute.as"/>)");
    EXPECT_TRUE(AnyStartsWith(skin.log, "Failed to open file '/nonexistent/folder/absolute.as'"))
        << testing::PrintToString(Texts(skin.log));
}

} // namespace ScriptBoundsTest
