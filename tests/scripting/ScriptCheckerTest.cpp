// Every script text is compiled first by the checking process; what the compiler does there (a
// crash, an abort, a limit) never reaches the process that asked, and the text is refused with the
// reason. Through the product's engine, and the checker on its own with texts that do crash the
// compiler.

#include "ScriptingTestSupport.h"

#include "core/MessageLog.h"
#include "scripting/ASAppScriptEngine.h"
#include "scripting/ASEngine.h"
#include "scripting/ScriptChecker.h"
#include "scripting/ScriptNesting.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using Velto::AngelScriptEngine::CASEngine;
using Velto::AngelScriptEngine::CScriptChecker;
using Velto::AngelScriptEngine::SScriptCheckResult;
using Velto::AngelScriptEngine::ScriptCheck::ECheckKind;
namespace fs = std::filesystem;

std::string RepeatText(const std::string& text, int count)
{
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

class CCheckLog : public Velto::Core::IMessageLog
{
public:
    void Log(int, const char* text, std::uint32_t) override { texts.emplace_back(text != nullptr ? text : ""); }
    bool Says(const std::string& part) const
    {
        for (const std::string& text : texts)
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::string All() const
    {
        std::string all;
        for (const std::string& text : texts)
            all += text + "\n";
        return all;
    }
    std::vector<std::string> texts;
};

// A folder of the test's own, removed with it.
class CCheckFolder
{
public:
    CCheckFolder()
    {
        char pattern[] = "/tmp/tessellar-checker-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~CCheckFolder() { fs::remove_all(m_path); }
    fs::path File(const std::string& name) const { return m_path / name; }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(File(name), std::ios::binary) << text;
    }

private:
    fs::path m_path;
};

// The checker as the test program finds it, given back after a test that changed it.
class ScriptCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_program = CScriptChecker::Get().GetProgramPath(); }
    void TearDown() override
    {
        CScriptChecker::Get().SetLimits(CScriptChecker::kDefaultMemoryLimitMB, CScriptChecker::kDefaultStackLimitKB);
        CScriptChecker::Get().SetProgramPath(m_program);
    }
    std::string m_program;
};

// The reproducers of texts that ended the host: each is refused with a message, and this process
// goes on.
TEST_F(ScriptCheckerTest, TextsThatCrashTheCompilerAreRefusedAndTheProcessGoesOn)
{
    struct SCase
    {
        const char* name;
        std::string module; // a section of the module, empty for none
        std::string include; // the text of inc.as, included by the module
        std::string exec;   // a text handed to ExecuteString, empty for none
    };
    const std::string nul(1, '\0');
    const SCase cases[] = {
        {"a NUL byte before 30,000 namespaces in an include", "#include \"inc.as\"\n",
         nul + RepeatText("namespace a { ", 30000) + RepeatText("}", 30000), ""},
        {"a NUL byte before 50,000 template arguments in an include", "#include \"inc.as\"\n",
         nul + "void f() { " + RepeatText("array<", 50000) + "int" + RepeatText(">", 50000) + " a; }", ""},
        {"an anonymous function stored in a dictionary", "funcdef void F(); void Main() { dictionary d; d[\"k\"] = function(){}; }",
         "", ""},
        {"an anonymous function stored in ref@", "", "", "ref@ r = function(){};"},
        {"a name of 1,020 characters", "void " + RepeatText("n", 1020) + "() {}", "", ""},
        {"24,000 parameters", "void f(" + RepeatText("int a, ", 23999) + "int b) {}", "", ""},
        {"33,000 locals", "void f() { " + RepeatText("int a; ", 0) + [] {
             std::string locals;
             for (int i = 0; i < 33000; ++i)
                 locals += "int v" + std::to_string(i) + ";";
             return locals;
         }() + " }", "", ""},
        {"1,000 indexes", "class C { C@ opIndex(int) { return this; } }", "", "C c; c" + RepeatText("[0]", 1000) + ";"},
        {"a class of 30,000 members", "class C { " + [] {
             std::string members;
             for (int i = 0; i < 30000; ++i)
                 members += "int m" + std::to_string(i) + ";";
             return members;
         }() + " }", "", ""},
        {"namespace a::a::... 5,000 levels", "namespace " + RepeatText("a::", 4999) + "a { void f() {} }", "", ""},
    };
    for (const SCase& c : cases)
    {
        CCheckFolder folder;
        folder.Write("inc.as", c.include);
        CCheckLog log;
        CASEngine engine;
        ASSERT_TRUE(engine.Create(&log));
        const auto started = std::chrono::steady_clock::now();
        bool done = true;
        if (!c.module.empty())
        {
            folder.Write("main.as", c.module);
            done = engine.AddScriptFile(folder.File("main.as").c_str(), &log) && engine.BuildModule(&log);
        }
        if (!c.exec.empty())
            done = engine.ExecuteString(c.exec.c_str(), &log) && done;
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
        EXPECT_FALSE(done) << c.name;
        EXPECT_TRUE(log.Says("Error: ")) << c.name << "\n" << log.All();
        EXPECT_LT(seconds, 10) << c.name;
    }
}

// The checker on its own, with texts that really crash the compiler there (the engine's own scan
// refuses them before they would be sent).
TEST_F(ScriptCheckerTest, ACompilerCrashInTheCheckerRefusesTheTextWithItsReason)
{
    CASEngine engine;
    ASSERT_TRUE(engine.Create(nullptr));
    CScriptChecker& checker = CScriptChecker::Get();
    const std::uint64_t startedBefore = checker.GetStartedCount();
    // An anonymous function stored where any type goes fails one of the compiler's assertions.
    const SScriptCheckResult crashed = checker.Check(engine.GetInterfaceRecord(), ECheckKind::kFunction, "crash", 1,
                                                     "void f() { dictionary d; d[\"k\"] = function(){}; }", std::chrono::seconds(20));
    EXPECT_EQ(crashed.verdict, SScriptCheckResult::EVerdict::kRefused);
    EXPECT_NE(crashed.reason.find("the script compiler crashed on it"), std::string::npos) << crashed.reason;

    // The next text gets a new checker, and compiles.
    const SScriptCheckResult fine =
        checker.Check(engine.GetInterfaceRecord(), ECheckKind::kFunction, "fine", 1, "void f() { int a = 1; }",
                      std::chrono::seconds(20));
    EXPECT_EQ(fine.verdict, SScriptCheckResult::EVerdict::kCompiled);
    EXPECT_GE(checker.GetStartedCount(), startedBefore + 1);

    // A text with errors is answered with the compiler's messages.
    const SScriptCheckResult wrong = checker.Check(engine.GetInterfaceRecord(), ECheckKind::kFunction, "wrong", 1,
                                                   "void f() { undeclared = 1; }", std::chrono::seconds(20));
    ASSERT_EQ(wrong.verdict, SScriptCheckResult::EVerdict::kNotCompiled);
    ASSERT_FALSE(wrong.messages.empty());
    EXPECT_NE(wrong.messages.back().second.find("undeclared"), std::string::npos) << wrong.messages.back().second;
}

// A text checked once is not checked again against the same interface; another interface checks it
// again.
TEST_F(ScriptCheckerTest, ATextCheckedOnceIsNotCheckedAgain)
{
    CCheckLog log;
    CASEngine engine;
    ASSERT_TRUE(engine.Create(&log));
    const std::string text = "int checkedOnce = " + std::to_string(::getpid()) + ";";
    const std::uint64_t before = CScriptChecker::Get().GetCheckCount();
    EXPECT_TRUE(engine.ExecuteString(text.c_str(), &log)) << log.All();
    EXPECT_EQ(CScriptChecker::Get().GetCheckCount(), before + 1);
    EXPECT_TRUE(engine.ExecuteString(text.c_str(), &log)) << log.All();
    EXPECT_EQ(CScriptChecker::Get().GetCheckCount(), before + 1);

    CASEngine other;
    ASSERT_TRUE(other.Create(&log));
    EXPECT_TRUE(other.ExecuteString(text.c_str(), &log)) << log.All();
    EXPECT_EQ(CScriptChecker::Get().GetCheckCount(), before + 1) << "the same interface";
    ASSERT_TRUE(other.LoadModule("OpenGL"));
    EXPECT_TRUE(other.ExecuteString(text.c_str(), &log)) << log.All();
    EXPECT_EQ(CScriptChecker::Get().GetCheckCount(), before + 2) << "another interface";
}

// What the checker is stopped by, and a checker that is missing or is not one: each refuses the
// text with its reason, and nothing is compiled unchecked.
TEST_F(ScriptCheckerTest, EachWayTheCheckerFailsRefusesTheText)
{
    CCheckFolder folder;
    folder.Write("crashes", "#!/bin/sh\nkill -SEGV $$\n");
    // Ready, then an answer of a kind no checker gives.
    folder.Write("babbles", "#!/bin/sh\nprintf '\\001\\000\\000\\000Y'\nhead -c 1 >/dev/null\n"
                            "printf '\\001\\000\\000\\000Z'\ncat >/dev/null\n");
    fs::permissions(folder.File("crashes"), fs::perms::owner_all);
    fs::permissions(folder.File("babbles"), fs::perms::owner_all);
    struct SCase
    {
        const char* name;
        std::string program; // empty: the real checker
        std::uint32_t memoryMB;
        std::uint32_t stackKB;
        std::int64_t timeBudgetMs;
        std::string text;
        const char* reason;
    };
    const std::string large = "void f() { " + [] {
        std::string body;
        for (int i = 0; i < 1500; ++i)
            body += "string s" + std::to_string(i) + " = \"" + std::to_string(i) + "\" + " + std::to_string(i) + ";";
        return body;
    }() + " }";
    // As deep as the engine's own scan lets a text go: the compiler recurses into every level.
    const std::string deep = "void f() { int x = " + RepeatText("(1 + ", 95) + "1" + RepeatText(")", 95) + "; }";
    const SCase cases[] = {
        {"missing", (folder.File("nothing") / CScriptChecker::kProgramName).string(), 512, 65536, 2000,
         "void f() {}", "is missing"},
        {"dying at its start", folder.File("crashes").string(), 512, 65536, 2000, "void f() {}", "did not start"},
        {"speaking nonsense", folder.File("babbles").string(), 512, 65536, 2000, "void f() {}", "could not be read"},
        {"over its time", "", 512, 65536, 20, large, "compiling it took longer than "},
        {"over its memory", "", 1, 65536, 60000, large, "compiling it took more than 1 MB of memory"},
        {"over its stack", "", 512, 128, 60000, deep, "compiling it needed more than 128 KB of stack"},
    };
    for (const SCase& c : cases)
    {
        CScriptChecker::Get().SetProgramPath(c.program.empty() ? m_program : c.program);
        CScriptChecker::Get().SetLimits(c.memoryMB, c.stackKB);
        CCheckLog log;
        CASEngine engine;
        ASSERT_TRUE(engine.Create(&log));
        engine.SetTimeBudget(c.timeBudgetMs);
        ASSERT_TRUE(engine.AddScriptSection(c.name, c.text.c_str(), &log));
        EXPECT_FALSE(engine.BuildModule(&log)) << c.name;
        EXPECT_TRUE(log.Says("Error: Script not compiled: ")) << c.name << "\n" << log.All();
        EXPECT_TRUE(log.Says(c.reason)) << c.name << "\n" << log.All();
        EXPECT_TRUE(log.Says(std::string(" in ") + c.name)) << c.name << "\n" << log.All();
    }
}

} // namespace

namespace
{

// A class's members are counted with those it inherits from a class of another section.
TEST(ScriptModuleBounds, MembersInheritedFromAnotherSectionCount)
{
    auto members = [](const char* prefix, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += std::string("int ") + prefix + std::to_string(i) + ";";
        return text;
    };
    for (const int inherited : {400, 600})
    {
        CCheckLog log;
        CASEngine engine;
        ASSERT_TRUE(engine.Create(&log));
        ASSERT_TRUE(engine.AddScriptSection("base.as", ("class B { " + members("b", inherited) + " }").c_str(), &log));
        ASSERT_TRUE(engine.AddScriptSection("derived.as", ("class D : B { " + members("d", 500) + " }").c_str(), &log));
        const bool built = engine.BuildModule(&log);
        EXPECT_EQ(built, inherited + 500 <= Velto::AngelScriptEngine::kMaxClassMembers) << inherited << "\n" << log.All();
        EXPECT_EQ(log.Says("Error: Script "), !built) << inherited << "\n" << log.All();
    }
}

} // namespace
