// Every script text is compiled first by the checking process; what the compiler does there (a
// crash, an abort, a limit) never reaches the process that asked, and the text is refused with the
// reason. Through the product's engine, and the checker on its own with texts that do crash the
// compiler.

#include "scripting/ScriptingTestSupport.h"

#include "core/ManualTimeSource.h"
#include "core/MessageLog.h"
#include "core/TimeSource.h"
#include "scripting/ASAppScriptEngine.h"
#include "scripting/engine/ASEngine.h"
#include "scripting/checker/ScriptCheckProtocol.h"
#include "scripting/checker/ScriptChecker.h"
#include "scripting/checker/ScriptNesting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Velto::AngelScriptEngine::CASEngine;
using Velto::AngelScriptEngine::CScriptChecker;
using Velto::AngelScriptEngine::SScriptCheckResult;
using Velto::AngelScriptEngine::ScriptCheck::ECheckKind;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
        // What a test kept or held back is not the next test's.
        CScriptChecker::Get().Reset();
    }
    // The probe of the checker's filter, beside the real checker.
    std::string Probe() const { return (fs::path(m_program).parent_path() / "tessellar-script-check-probe").string(); }
    std::string m_program;
};

// A checker program of the test's own, a shell script. The checker is started with an empty
// environment: programs go by their paths.
std::string FakeChecker(const CCheckFolder& folder, const std::string& name, const std::string& script)
{
    folder.Write(name, "#!/bin/sh\n" + script);
    fs::permissions(folder.File(name), fs::perms::owner_all);
    return folder.File(name).string();
}

// A shell printf format that writes the bytes.
std::string PrintfBytes(const std::string& bytes)
{
    std::string format;
    for (const char byte : bytes)
    {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(byte));
        format += octal;
    }
    return "printf '" + format + "'\n";
}

// A frame as the checker writes it: its length, then its bytes.
std::string Frame(const std::string& payload)
{
    Velto::AngelScriptEngine::ScriptCheck::CFrameWriter length;
    length.Number(static_cast<std::uint32_t>(payload.size()));
    return length.GetBytes() + payload;
}

// The ready answer of a checker whose warm-up compiled as this process compiles it (its digest,
// no CPU time taken, a minute of CPU time in all), or of one that says it compiled otherwise.
std::string ReadyAnswer(std::uint64_t digest = CScriptChecker::WarmUpDigest())
{
    Velto::AngelScriptEngine::ScriptCheck::CFrameWriter ready;
    ready.Byte(static_cast<std::uint8_t>(Velto::AngelScriptEngine::ScriptCheck::EFrame::kReady));
    ready.Number64(digest);
    ready.Number(0);
    ready.Number(60000);
    return Frame(ready.GetBytes());
}

// A result as the checker answers it: compiled or not, the digest, and messages.
std::string ResultAnswer(bool compiled, std::uint64_t digest,
                         const std::vector<std::pair<std::uint32_t, std::string>>& messages = {})
{
    Velto::AngelScriptEngine::ScriptCheck::CFrameWriter result;
    result.Byte(static_cast<std::uint8_t>(Velto::AngelScriptEngine::ScriptCheck::EFrame::kResult));
    result.Byte(compiled ? 1 : 0);
    result.Number64(digest);
    result.Number64(0);
    result.Number(0);
    result.Number(static_cast<std::uint32_t>(messages.size()));
    for (const auto& [severity, text] : messages)
    {
        result.Number(severity);
        result.String(text);
    }
    return Frame(result.GetBytes());
}
// Waits until the request has begun to arrive.
const std::string kReadsRequest = "/usr/bin/head -c 1 >/dev/null\n";

using ScriptingTest::ProcessState;
using ScriptingTest::Sleepers;
using ScriptingTest::WaitUntil;

// The time budget of a test's engine whose budget is not what it tests: a checker's start under
// the sanitizers on a loaded machine may take seconds.
constexpr std::int64_t kAmpleBudgetMs = 60000;

// A checker running (started by a harmless text): its process.
int RunningChecker(const std::string& text)
{
    CASEngine engine;
    CCheckLog log;
    engine.SetTimeBudget(kAmpleBudgetMs);
    if (!engine.Create(&log) || !engine.ExecuteString(text.c_str(), &log))
        ADD_FAILURE() << log.All();
    return CScriptChecker::Get().GetCheckerProcess();
}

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

// Every way a check can end without an answer: the text is refused with what happened, and only a
// verdict about the text itself is kept. Kept answers are carried from row to row: after each
// failure of the checker's surroundings, the same text, and the next harmless one, compile on a new
// checker; a verdict about the text answers it again without a check.
TEST_F(ScriptCheckerTest, EachWayACheckEndsIsToldAndOnlyVerdictsAboutTheTextAreKept)
{
    using namespace Velto::AngelScriptEngine::ScriptCheck;
    CCheckFolder folder;
    // An answer one byte beyond the bound that reads as "compiled" with one long message.
    const std::uint32_t overlong = kMaxAnswerBytes + 1;
    constexpr std::uint32_t kHeader = 1 + 1 + 8 + 8 + 4 + 4 + 4 + 4;
    CFrameWriter header;
    header.Number(overlong);
    header.Byte(static_cast<std::uint8_t>(EFrame::kResult));
    header.Byte(1);
    header.Number64(0);
    header.Number64(0);
    header.Number(0);
    header.Number(1);
    header.Number(0);
    header.Number(overlong - kHeader);
    const std::string fakes[][2] = {
        {"crashes", "kill -SEGV $$\n"},
        {"never-ready", "exec /bin/sleep 30\n"},
        // Ready, then an answer of a kind no checker gives.
        {"babbles", PrintfBytes(ReadyAnswer()) + kReadsRequest + "printf '\\001\\000\\000\\000Z'\n/bin/cat >/dev/null\n"},
        {"ends", PrintfBytes(ReadyAnswer()) + kReadsRequest + "exit 0\n"},
        {"closes", PrintfBytes(ReadyAnswer()) + kReadsRequest + "exec 0<&- 1>&-\n/bin/sleep 30\n"},
        {"killed", PrintfBytes(ReadyAnswer()) + kReadsRequest + "kill -KILL $$\n"},
        {"misreads", PrintfBytes(ReadyAnswer()) + kReadsRequest + "exit " + std::to_string(kExitRequest) + "\n"},
        {"silent", PrintfBytes(ReadyAnswer()) + "/bin/cat >/dev/null\n"},
        {"overlong", PrintfBytes(ReadyAnswer()) + kReadsRequest + PrintfBytes(header.GetBytes()) + "/usr/bin/head -c " +
                         std::to_string(overlong - kHeader) + " /dev/zero\n/bin/cat >/dev/null\n"},
    };
    for (const auto& [name, script] : fakes)
        FakeChecker(folder, name, script);
    struct SCase
    {
        const char* name;
        std::string program; // empty: the real checker
        std::uint32_t memoryMB;
        std::uint32_t stackKB;
        std::int64_t timeBudgetMs;
        std::string text;
        const char* reason;
        bool kept; // a verdict about the text: answered again without a check
    };
    const std::string large = "void f() { " + [] {
        std::string body;
        for (int i = 0; i < 1500; ++i)
            body += "string s" + std::to_string(i) + " = \"" + std::to_string(i) + "\" + " + std::to_string(i) + ";";
        return body;
    }() + " }";
    // As deep as the engine's own scan lets a text go: the compiler recurses into every level.
    const std::string deep = "void f() { int x = " + RepeatText("(1 + ", 95) + "1" + RepeatText(")", 95) + "; }";
    const auto fake = [&folder](const char* name) { return folder.File(name).string(); };
    const SCase cases[] = {
        {"missing", (folder.File("nothing") / CScriptChecker::kProgramName).string(), 512, 65536, 2000,
         "int missing = 1;", "is missing", false},
        {"dying at its start", fake("crashes"), 512, 65536, 2000, "int dying = 1;", "did not start (SIGSEGV)", false},
        // The start is bounded on its own, not by the script's time budget.
        {"never ready", fake("never-ready"), 512, 65536, 400, "int neverReady = 1;", "has not started in 10 s", false},
        {"speaking nonsense", fake("babbles"), 512, 65536, 2000, "int nonsense = 1;", "could not be read", false},
        {"ending cleanly", fake("ends"), 512, 65536, 2000, "int ending = 1;",
         "the script checker ended before it answered", false},
        {"closing its connection", fake("closes"), 512, 65536, 2000, "int closing = 1;",
         "the script checker closed its connection without an answer", false},
        {"killed as it compiles", fake("killed"), 512, 65536, 2000, "int killed = 1;",
         "the script checker was killed while it compiled it (SIGKILL)", false},
        {"not reading the request", fake("misreads"), 512, 65536, 2000, "int misread = 1;",
         "the script checker could not read what it was asked", false},
        {"not answering", fake("silent"), 512, 65536, 400, "int silent = 1;", "compiling it took longer than ", false},
        {"answering beyond the bound", fake("overlong"), 512, 65536, 2000, "int overlong = 1;", "could not be read",
         false},
        {"over its time", "", 512, 65536, 100, large, "compiling it took longer than ", false},
        // Verdicts about the text under the bounds it had: with more memory or stack it is checked
        // again, and compiles.
        {"over its memory", "", 1, 65536, 60000, large, "compiling it took more than 1 MB of memory", false},
        {"over its stack", "", 512, 128, 60000, deep, "compiling it needed more than 128 KB of stack", false},
        {"crashing", "", 512, 65536, 60000, "void f() { int z = ++null; }", "the script compiler crashed on it (SIG",
         true},
        {"faulting at a low address", Probe(), 512, 65536, 60000, "// probe: fault at a low address\nint low = 1;",
         "the script compiler crashed on it (SIGSEGV)", true},
        {"opening a file", Probe(), 512, 65536, 60000, "// probe: open a file\nint file = 1;",
         "the script compiler made a call it may not make (openat)", true},
        {"opening a socket", Probe(), 512, 65536, 60000, "// probe: open a socket\nint net = 1;",
         "the script compiler made a call it may not make (socket)", true},
    };
    CScriptChecker& checker = CScriptChecker::Get();
    int row = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ++row;
        checker.SetProgramPath(c.program.empty() ? m_program : c.program);
        checker.SetLimits(c.memoryMB, c.stackKB);
        if (c.program.empty() || c.program == Probe())
            // Running before the text comes, so that its time is the compiler's alone.
            RunningChecker("int warm" + std::to_string(row) + " = 1;");
        {
            CCheckLog log;
            CASEngine engine;
            ASSERT_TRUE(engine.Create(&log));
            engine.SetTimeBudget(c.timeBudgetMs);
            ASSERT_TRUE(engine.AddScriptSection(c.name, c.text.c_str(), &log));
            const auto started = std::chrono::steady_clock::now();
            EXPECT_FALSE(engine.BuildModule(&log));
            EXPECT_TRUE(log.Says("Error: Script not compiled: the script c") || log.Says("Error: Script not compiled: compiling it "))
                << log.All();
            EXPECT_TRUE(log.Says(c.reason) && log.Says(std::string(" in ") + c.name)) << log.All();
            // Never the 30 s a start may take, nor more than the time given and the grace of an end.
            EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
        }

        // The surroundings as a user has them: the same text again.
        checker.SetProgramPath(m_program);
        checker.SetLimits(CScriptChecker::kDefaultMemoryLimitMB, CScriptChecker::kDefaultStackLimitKB);
        const std::uint64_t checks = checker.GetCheckCount();
        const std::uint64_t started = checker.GetStartedCount();
        {
            CCheckLog log;
            CASEngine engine;
            ASSERT_TRUE(engine.Create(&log));
            engine.SetTimeBudget(kAmpleBudgetMs);
            ASSERT_TRUE(engine.AddScriptSection(c.name, c.text.c_str(), &log));
            EXPECT_EQ(engine.BuildModule(&log), !c.kept) << log.All();
            EXPECT_EQ(log.Says(c.reason), c.kept) << log.All();
            EXPECT_EQ(checker.GetCheckCount(), checks + (c.kept ? 0 : 1));
        }
        // The next harmless text compiles, on a new checker.
        CCheckLog log;
        CASEngine engine;
        ASSERT_TRUE(engine.Create(&log));
        engine.SetTimeBudget(kAmpleBudgetMs);
        EXPECT_TRUE(engine.ExecuteString(("int b" + std::to_string(row) + " = 2;").c_str(), &log)) << log.All();
        EXPECT_GT(checker.GetStartedCount(), started);
    }

    // A checker killed while it waits for a text (by a user, or for memory): the next text does
    // not notice.
    const int idle = RunningChecker("int beforeKill = 1;");
    ASSERT_GT(idle, 0);
    ::kill(idle, SIGKILL);
    // Gone, all its threads with it (the last closes its files): collected by its keeper, or not
    // yet.
    ASSERT_TRUE(WaitUntil([idle] {
        std::error_code error;
        auto tasks = fs::directory_iterator("/proc/" + std::to_string(idle) + "/task", error);
        return ProcessState(idle) == 0 ||
               (ProcessState(idle) == 'Z' && std::distance(tasks, fs::directory_iterator()) == 1);
    }));
    CCheckLog log;
    CASEngine engine;
    ASSERT_TRUE(engine.Create(&log));
    engine.SetTimeBudget(kAmpleBudgetMs);
    EXPECT_TRUE(engine.ExecuteString("int b = 2;", &log)) << log.All();
    EXPECT_NE(checker.GetCheckerProcess(), idle);

    // A text handed over once most of the script's budget was spent: what was left is named.
    checker.SetProgramPath(fake("silent"));
    const SScriptCheckResult late = checker.Check(engine.GetInterfaceRecord(), ECheckKind::kFunction, "late", 1,
                                                  "void f() {}", 1500ms, 30000ms);
    EXPECT_EQ(late.reason, "compiling it took longer than the 1.5 s left of the script's time budget");
}

// After checkers ended on texts in quick succession, no new one is started for a while, longer
// each time: texts meanwhile are refused with the reason, and not kept; texts already answered
// are answered still.
TEST_F(ScriptCheckerTest, StartsAreHeldBackAfterCheckersEndOnTexts)
{
    Velto::System::CManualTimeSource clock(1000000000);
    const Velto::System::CScopedTimeSource scoped(clock);
    CScriptChecker& checker = CScriptChecker::Get();
    CASEngine engine;
    CCheckLog log;
    ASSERT_TRUE(engine.Create(&log));
    engine.SetTimeBudget(kAmpleBudgetMs);
    ASSERT_TRUE(engine.ExecuteString("int known = 1;", &log)) << log.All();
    int tick = 0;
    const auto crash = [&]
    {
        const std::string text = "int z = ++null; // " + std::to_string(++tick);
        return engine.ExecuteString(text.c_str(), &log);
    };
    const std::string held = "; a new script checker is started in a moment";
    // The first endings of a spell start a new checker at once.
    for (int n = 0; n < 3; ++n)
    {
        const std::uint64_t started = checker.GetStartedCount();
        log.texts.clear();
        EXPECT_FALSE(crash());
        EXPECT_TRUE(log.Says("the script compiler crashed on it (SIG")) << log.All();
        // The first on the checker already running.
        EXPECT_EQ(checker.GetStartedCount(), started + (n == 0 ? 0 : 1));
    }
    // Held back, twice as long each time; then started in the background, the texts meanwhile
    // refused as before, and no thread waiting for it.
    for (const std::uint32_t hold : {500u, 1000u, 2000u})
    {
        const std::uint64_t started = checker.GetStartedCount();
        log.texts.clear();
        EXPECT_FALSE(crash());
        EXPECT_FALSE(engine.ExecuteString("int fine = 1;", &log));
        EXPECT_TRUE(log.Says("the script compiler crashed on an earlier text (SIG")) << log.All();
        EXPECT_TRUE(log.Says(held)) << log.All();
        EXPECT_TRUE(engine.ExecuteString("int known = 1;", &log)) << "answered as before\n" << log.All();
        EXPECT_EQ(checker.GetStartedCount(), started);
        clock.AdvanceMilliseconds(hold - 1);
        EXPECT_FALSE(crash());
        EXPECT_EQ(checker.GetStartedCount(), started);
        clock.AdvanceMilliseconds(1);
        bool crashed = false;
        EXPECT_TRUE(WaitUntil([&] {
            log.texts.clear();
            EXPECT_FALSE(crash());
            crashed = log.Says("the script compiler crashed on it (SIG");
            EXPECT_TRUE(crashed || log.Says(held)) << log.All();
            return crashed;
        }));
        EXPECT_EQ(checker.GetStartedCount(), started + 1);
    }
    // A quiet spell: a text refused meanwhile was not kept, and compiles.
    clock.AdvanceMilliseconds(60000);
    EXPECT_TRUE(engine.ExecuteString("int fine = 1;", &log)) << log.All();
}

// More engines than the checker keeps interfaces and engines for, each with globals of its own:
// a record the checker no longer holds is sent again, and each text compiles against its own.
TEST_F(ScriptCheckerTest, MoreEnginesThanTheCheckerKeepsEachCompileAgainstTheirOwn)
{
    constexpr int kEngines = 20;
    std::vector<std::unique_ptr<CASEngine>> engines;
    int values[kEngines] = {};
    CCheckLog log;
    for (int round = 0; round < 2; ++round)
        for (int n = 0; n < kEngines; ++n)
        {
            if (round == 0)
            {
                engines.push_back(std::make_unique<CASEngine>());
                ASSERT_TRUE(engines.back()->Create(&log));
                engines.back()->SetTimeBudget(kAmpleBudgetMs);
                const std::string global = "int own" + std::to_string(n);
                ASSERT_TRUE(engines.back()->RegisterGlobalProperty(global.c_str(), &values[n], &log));
            }
            const std::string text = "own" + std::to_string(n) + " = " + std::to_string(round + 1) + ";";
            EXPECT_TRUE(engines[static_cast<std::size_t>(n)]->ExecuteString(text.c_str(), &log)) << n << "\n" << log.All();
            EXPECT_EQ(values[n], round + 1);
            // Another's global is not this engine's.
            const std::string other = "own" + std::to_string((n + 1) % kEngines) + " = 3;";
            EXPECT_FALSE(engines[static_cast<std::size_t>(n)]->ExecuteString(other.c_str(), nullptr)) << n;
        }
}

// A record dropped from those kept takes its address with it: a new record at the same address is
// checked against what it holds, also while the checker still holds the dropped one.
TEST_F(ScriptCheckerTest, ARecordDroppedTakesItsAddressWithIt)
{
    CScriptChecker& checker = CScriptChecker::Get();
    const auto recordOf = [](const std::string& global)
    {
        CASEngine engine;
        int value = 0;
        EXPECT_TRUE(engine.Create(nullptr));
        EXPECT_TRUE(engine.RegisterGlobalProperty(global.c_str(), &value, nullptr));
        return std::string(*engine.GetInterfaceRecord());
    };
    // Records made at one address, one after the other; the checker keeps the last after the test.
    static std::optional<std::string> place;
    const auto at = [](std::string content)
    {
        place.emplace(std::move(content));
        return std::shared_ptr<const std::string>(&*place, [](const std::string*) {});
    };
    int others = 0;
    const auto checkOthers = [&](int count)
    {
        for (int n = 0; n < count; ++n, ++others)
            checker.Check(std::make_shared<const std::string>(recordOf("int other" + std::to_string(others))),
                          ECheckKind::kFunction, "other", 1, "void f() {}", 60s);
    };
    const auto first = at(recordOf("int first"));
    EXPECT_EQ(checker.Check(first, ECheckKind::kFunction, "first", 1, "void f() { first = 1; }", 60s).verdict,
              SScriptCheckResult::EVerdict::kCompiled);
    // The checker lets the first record go and is given it again; this process then drops it.
    checkOthers(60);
    EXPECT_EQ(checker.Check(first, ECheckKind::kFunction, "first", 1, "void f() { first = 2; }", 60s).verdict,
              SScriptCheckResult::EVerdict::kCompiled);
    checkOthers(8);
    const SScriptCheckResult second = checker.Check(at(recordOf("int second")), ECheckKind::kFunction, "second", 1,
                                                    "void f() { second = 1; }", 60s);
    EXPECT_EQ(second.verdict, SScriptCheckResult::EVerdict::kCompiled) << second.reason;
    for (const auto& [severity, message] : second.messages)
        ADD_FAILURE() << message;
}

// Records the checker cannot replay whole: one whose module does not build, one cut short, one
// with a step it does not know. Nothing is answered "compiled" against what it made of them, as
// the module or as a text compiled into it: that would be a verdict on another interface than
// the one the text is compiled against here.
TEST_F(ScriptCheckerTest, NothingCompilesAgainstARecordThatDoesNotReplay)
{
    using namespace Velto::AngelScriptEngine::ScriptCheck;
    CASEngine engine;
    ASSERT_TRUE(engine.Create(nullptr));
    int known = 0;
    ASSERT_TRUE(engine.RegisterGlobalProperty("int known", &known, nullptr));
    ASSERT_TRUE(engine.AddScriptSection("broken.as", "void f() { undeclared(); }", nullptr));
    const std::string sections = *engine.GetInterfaceRecord();
    const auto step = [](CASEngine::EInterfaceStep kind)
    {
        CFrameWriter writer;
        writer.Byte(static_cast<std::uint8_t>(kind));
        writer.Number(0);
        writer.Number(0);
        return writer.GetBytes();
    };
    struct SCase
    {
        const char* name;
        std::string record;
        const char* says;
    };
    const SCase cases[] = {
        {"module-not-built", sections + step(CASEngine::EInterfaceStep::kBuild), "undeclared"},
        {"cut-short", sections.substr(0, sections.size() - 1), "could not rebuild"},
        {"unknown-step", sections + step(static_cast<CASEngine::EInterfaceStep>('?')), "could not rebuild"},
    };
    for (const SCase& c : cases)
        for (const ECheckKind kind : {ECheckKind::kModule, ECheckKind::kFunction})
        {
            SCOPED_TRACE(std::string(c.name) + (kind == ECheckKind::kModule ? " as a module" : " as a function"));
            const SScriptCheckResult result =
                CScriptChecker::Get().Check(std::make_shared<const std::string>(c.record), kind, "f.as", 1,
                                            kind == ECheckKind::kModule ? "" : "void g() { known = 1; }", 60s);
            EXPECT_EQ(result.verdict, SScriptCheckResult::EVerdict::kNotCompiled) << result.reason;
            std::string messages;
            for (const auto& [severity, message] : result.messages)
                messages += message + "\n";
            EXPECT_NE(messages.find(c.says), std::string::npos) << messages;
        }
}

// The CPU time a process has taken, in clock ticks (0 once it is gone).
long CpuTicks(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t name = line.rfind(')');
    if (name == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(name + 2));
    std::string field;
    long user = 0;
    long system = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n)
        if (n == 14)
            user = std::stol(field);
        else if (n == 15)
            system = std::stol(field);
    return user + system;
}

// A checker left idle until it takes no more CPU time: past the while after which it makes the
// engine it keeps for the next record, and past making it.
void LetCheckerIdle(int pid)
{
    std::this_thread::sleep_for(700ms);
    for (int n = 0; n < 50; ++n)
    {
        const long before = CpuTicks(pid);
        std::this_thread::sleep_for(100ms);
        if (CpuTicks(pid) == before)
            return;
    }
}

// An application engine's record is replayed in the checker in two parts, its types ahead of the
// record (in the engine a checker keeps for the next one) and the rest once it comes, and its last
// build apart from what it is built against: every record, whole or not, is answered as a replay
// of it whole here makes of it (a module compiles or not with the same digest, a function compiles
// against it or not), records of steps the parts are cut at among them.
TEST_F(ScriptCheckerTest, ARecordReplayedInPartsIsAnsweredAsItsWholeReplay)
{
    using namespace Velto::AngelScriptEngine::ScriptCheck;
    using EStep = CASEngine::EInterfaceStep;
    const auto step = [](EStep kind, std::initializer_list<std::string_view> texts = {}, std::uint32_t number = 0)
    {
        CFrameWriter writer;
        writer.Byte(static_cast<std::uint8_t>(kind));
        writer.Number(number);
        writer.Number(static_cast<std::uint32_t>(texts.size()));
        for (std::string_view text : texts)
            writer.String(text);
        return writer.GetBytes();
    };
    // A global variable the host registered itself, by its declaration.
    constexpr std::uint32_t kVariable = 1;
    const std::string types = step(EStep::kAppTypes);
    const std::string module = step(EStep::kModule, {""});
    const std::string good =
        step(EStep::kSection, {"good.as", "class G { array<int> a; } int twice(int n) { return int(knob) * n; }"});
    const std::string bad = step(EStep::kSection, {"bad.as", "void f() { undeclared(); }"});
    const std::string build = step(EStep::kBuild);
    const std::string unknown = step(static_cast<EStep>('?'));
    const std::string declared = step(EStep::kDeclared, {"", "int declaredLate"}, kVariable);
    // The interface of an application engine: its types, then what the host declares.
    const std::string made = types + step(EStep::kDeclared, {"", "double knob"}, kVariable);
    const std::string madeTail = made.substr(types.size());
    const std::string whole = made + module + good + build;
    struct SCase
    {
        const char* name;
        std::string record;
    };
    const SCase cases[] = {
        {"whole", whole},
        {"types only", types},
        {"types cut short", types.substr(0, types.size() - 1)},
        {"types twice", types + whole},
        {"cut in its last build", whole.substr(0, whole.size() - 1)},
        {"cut before its last build", made + module + good.substr(0, good.size() - 2) + build},
        {"an unknown step before its build", made + unknown + module + good + build},
        {"an unknown step after its build", whole + unknown},
        {"a declaration after its build", whole + declared},
        {"a build that fails", made + module + bad + build},
        {"a build that fails, then one that builds", made + module + bad + build + module + good + build},
        {"a build that builds, then one that fails", whole + module + bad + build},
        {"no types", madeTail + module + good + build},
        {"a build without a module", types + build},
    };
    const std::string function = "int g() { return twice(2); }";
    int pid = RunningChecker("int idle = 1;");
    ASSERT_GT(pid, 0);
    for (const SCase& c : cases)
        for (const ECheckKind kind : {ECheckKind::kModule, ECheckKind::kFunction})
        {
            SCOPED_TRACE(std::string(c.name) + (kind == ECheckKind::kModule ? " as a module" : " as a function"));
            // What the whole record makes here.
            Velto::AppEngineAngelScript::CASAppScriptEngine here;
            here.GetEngine().SetTimeBudget(kAmpleBudgetMs);
            const bool built = here.ReplayInterface(c.record, nullptr);
            bool compiles = built;
            std::uint64_t digest = 0;
            AngelScript::asIScriptModule* replayed = here.GetEngine().GetModule();
            if (kind == ECheckKind::kModule && built && replayed != nullptr)
                digest = DigestModule(*replayed);
            else if (kind == ECheckKind::kFunction && built)
            {
                AngelScript::asIScriptFunction* compiled = here.GetEngine().CompileFunctionText(function, "f.as", 1);
                compiles = compiled != nullptr;
                if (compiled != nullptr)
                {
                    digest = DigestFunction(*compiled);
                    compiled->Release();
                }
            }
            if (std::string_view(c.name) == "whole")
            {
                EXPECT_TRUE(compiles) << "the record compiles whole";
            }
            here.Disconnect();
            // The checker, idle long enough to have its engine for the next record made (the
            // function's check is compiled in the engine the module's check replayed).
            if (kind == ECheckKind::kModule && CScriptChecker::Get().GetCheckerProcess() == pid)
                LetCheckerIdle(pid);
            const SScriptCheckResult result =
                CScriptChecker::Get().Check(std::make_shared<const std::string>(c.record), kind, "f.as", 1,
                                            kind == ECheckKind::kModule ? "" : function, 60s);
            EXPECT_EQ(result.verdict, compiles ? SScriptCheckResult::EVerdict::kCompiled
                                               : SScriptCheckResult::EVerdict::kNotCompiled)
                << result.reason;
            if (compiles)
            {
                EXPECT_EQ(result.digest, digest);
            }
            EXPECT_EQ(CScriptChecker::Get().GetCheckerProcess(), pid) << "the checker went on";
            pid = CScriptChecker::Get().GetCheckerProcess();
        }
}

// What one answer carries of the compiler's messages is bounded: a text with thousands of errors
// is answered with the first of them.
TEST_F(ScriptCheckerTest, TheMessagesOfAnAnswerAreBounded)
{
    CASEngine engine;
    ASSERT_TRUE(engine.Create(nullptr));
    std::string text = "void f() {";
    for (int n = 0; n < 3000; ++n)
        text += " undeclared" + std::to_string(n) + " = 1;";
    text += " }";
    const SScriptCheckResult result = CScriptChecker::Get().Check(engine.GetInterfaceRecord(), ECheckKind::kFunction,
                                                                  "many", 1, text, 60s);
    ASSERT_EQ(result.verdict, SScriptCheckResult::EVerdict::kNotCompiled) << result.reason;
    EXPECT_EQ(result.messages.size(), Velto::AngelScriptEngine::ScriptCheck::kMaxMessages);
    EXPECT_NE(result.messages.back().second.find("undeclared"), std::string::npos) << result.messages.back().second;
}

// The memory limit counts what a check adds to what the checker held when it was ready, not the
// checker's own size: a harmless text compiles under a limit far below that size.
TEST_F(ScriptCheckerTest, TheMemoryLimitCountsFromTheCheckersSizeWhenReady)
{
    CScriptChecker& checker = CScriptChecker::Get();
    checker.SetLimits(24, CScriptChecker::kDefaultStackLimitKB);
    const int pid = RunningChecker("int small = 1;");
    ASSERT_GT(pid, 0);
    // The checker's own size is beyond the limit.
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0;
    statm >> pages;
    EXPECT_GT(pages * ::sysconf(_SC_PAGESIZE), 24L << 20);
    CCheckLog log;
    CASEngine engine;
    ASSERT_TRUE(engine.Create(&log));
    engine.SetTimeBudget(kAmpleBudgetMs);
    ASSERT_TRUE(engine.AddScriptSection("small.as", "class C { array<string> a; } void f() { C c; }", &log));
    EXPECT_TRUE(engine.BuildModule(&log)) << log.All();
}

// The checker holds the socket it answers on and /dev/null, and no other file of the process that
// started it, also when that process opened files without closing them on exec.
TEST_F(ScriptCheckerTest, TheCheckerInheritsOnlyItsSocketAndDevNull)
{
    CCheckFolder folder;
    folder.Write("open.wav", "RIFF");
    const int open = ::open(folder.File("open.wav").c_str(), O_RDONLY);
    ASSERT_GE(open, 0);
    // A checker that closes nothing itself shows what it was given; it says when it has loaded, from
    // a subshell, since the shell's own redirection moves its descriptors while the file appears.
    const std::string loaded = folder.File("loaded").string();
    const std::string plain =
        FakeChecker(folder, "plain", PrintfBytes(ReadyAnswer()) + "( echo > " + loaded + " )\nread line\n");
    CScriptChecker& checker = CScriptChecker::Get();
    for (const std::string& program : {plain, m_program})
    {
        SCOPED_TRACE(program);
        checker.SetProgramPath(program);
        int pid = 0;
        if (program == plain)
        {
            // As it was spawned.
            CScriptChecker::StartSoon();
            ASSERT_TRUE(WaitUntil([&] { return (pid = checker.GetCheckerProcess()) > 0 && fs::exists(loaded); }));
        }
        else
        {
            // Once it has served a text (while it loads, the loader holds its libraries open).
            pid = RunningChecker("int descriptors = 1;");
        }
        std::vector<std::string> held;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        {
            std::error_code error;
            const std::string target = fs::read_symlink(entry.path(), error).string();
            const std::string number = entry.path().filename().string();
            held.push_back(number + " " + target);
            if (number == "0" || number == "1")
                EXPECT_EQ(target.rfind("socket:", 0), 0u) << target;
            else if (number == "2")
                EXPECT_EQ(target, "/dev/null");
            // The shell's own script, and the checker's own count of its memory.
            else
                EXPECT_TRUE(target == program || target.find("/proc/") == 0) << number << " " << target;
        }
        EXPECT_GE(held.size(), 3u);
    }
    ::close(open);
}

// The limits a running checker holds, soft and hard, as the kernel shows them: CPU time for the
// check it was given and the rest of its life, nothing of what compiling does not need; no new
// privileges and its filter set; and, where the kernel allows one, a PID namespace of its own in
// which it is the second process (its keeper's is the first).
TEST_F(ScriptCheckerTest, ARunningCheckerHoldsLimitsItCannotLift)
{
    const int pid = RunningChecker("int limited = 1;");
    ASSERT_GT(pid, 0);
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    // In columns: "Max cpu time              61                   661                  seconds".
    const auto trimmed = [](std::string text)
    {
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    std::map<std::string, std::pair<std::string, std::string>> held;
    for (std::string line; std::getline(limits, line);)
        if (line.size() > 47 && line.rfind("Max ", 0) == 0)
            held[trimmed(line.substr(0, 26))] = {trimmed(line.substr(26, 21)), trimmed(line.substr(47, 21))};
    ASSERT_EQ(held.count("Max cpu time"), 1u);
    const long soft = std::stol(held["Max cpu time"].first);
    const long hard = std::stol(held["Max cpu time"].second);
    // The check had kAmpleBudgetMs; its life has kLifetimeCpuSeconds beyond its start.
    EXPECT_LE(soft, kAmpleBudgetMs / 1000 + 5);
    EXPECT_GE(hard, static_cast<long>(Velto::AngelScriptEngine::ScriptCheck::kLifetimeCpuSeconds));
    EXPECT_LE(hard, static_cast<long>(Velto::AngelScriptEngine::ScriptCheck::kLifetimeCpuSeconds) + 60);
    for (const char* none : {"Max file size", "Max processes", "Max locked memory", "Max core file size"})
        EXPECT_EQ(held[none], std::make_pair(std::string("0"), std::string("0"))) << none;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::map<std::string, std::string> fields;
    for (std::string line; std::getline(status, line);)
        if (const std::size_t colon = line.find(':'); colon != std::string::npos)
            if (const std::size_t value = line.find_first_not_of(" \t", colon + 1); value != std::string::npos)
                fields[line.substr(0, colon)] = line.substr(value);
    EXPECT_EQ(fields["NoNewPrivs"], "1");
#if !defined(__SANITIZE_THREAD__)
    EXPECT_EQ(fields["Seccomp"], "2");
#endif
    const std::string ids = fields["NSpid"];
    if (ids.find_first_of(" \t") != std::string::npos)
    {
        EXPECT_EQ(ids.substr(ids.find_last_of(" \t") + 1), "2") << ids;
    }
}

// What a checker starts ends with it: a checker that starts a process of its own and one that
// leaves its session and its parent leaves neither behind once it is stopped.
TEST_F(ScriptCheckerTest, WhatACheckerStartsEndsWithIt)
{
    CCheckFolder folder;
    const std::string child = "600." + std::to_string(::getpid()) + "1";
    const std::string orphan = "600." + std::to_string(::getpid()) + "2";
    CScriptChecker& checker = CScriptChecker::Get();
    checker.SetProgramPath(FakeChecker(folder, "forks",
                                       "/bin/sleep " + child + " &\n( /usr/bin/setsid /bin/sleep " + orphan + " & )\n" +
                                           PrintfBytes(ReadyAnswer()) + "/bin/cat >/dev/null\n"));
    CScriptChecker::StartSoon();
    ASSERT_TRUE(WaitUntil([&] { return Sleepers(child) == 1 && Sleepers(orphan) == 1; }));
    checker.Reset();
    EXPECT_TRUE(WaitUntil([&] { return Sleepers(child) == 0 && Sleepers(orphan) == 0; }))
        << "what the checker started still runs";
}

// A skin's scripts begin to load: the checker starts meanwhile, and the first text uses it.
TEST_F(ScriptCheckerTest, ACheckerStartedSoonIsTheOneTheFirstTextUses)
{
    CScriptChecker& checker = CScriptChecker::Get();
    const std::uint64_t started = checker.GetStartedCount();
    CScriptChecker::StartSoon();
    CScriptChecker::StartSoon();
    CCheckLog log;
    CASEngine engine;
    ASSERT_TRUE(engine.Create(&log));
    engine.SetTimeBudget(kAmpleBudgetMs);
    EXPECT_TRUE(engine.ExecuteString("int soon = 1;", &log)) << log.All();
    EXPECT_EQ(checker.GetStartedCount(), started + 1);
}

// Ends the running checker, from a script: the next text waits for a new one to start.
void EndChecker()
{
    CScriptChecker::Get().Reset();
}

// A checker slower to start than a script's time budget, as a sanitized checker is on a loaded
// machine: the wait for the start is no part of the budget, for a module, for a text a running
// script hands over (the run goes on within its budget) and for the engine's own compile after
// the check. A start that replaces a checker that ended on a text counts in the text's time, and a
// text that takes longer than its budget to compile is still stopped once the checker has started.
TEST_F(ScriptCheckerTest, TheWaitForAStartIsNoPartOfTheTimeBudget)
{
    CCheckFolder folder;
    CScriptChecker& checker = CScriptChecker::Get();
    const std::string slow = FakeChecker(folder, "slow", "/bin/sleep 1\nexec " + m_program + " \"$@\"\n");
    checker.SetProgramPath(slow);
    {
        CCheckLog log;
        CASEngine engine;
        ASSERT_TRUE(engine.Create(&log));
        engine.SetTimeBudget(700);
        ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void endChecker()", AngelScript::asFUNCTION(EndChecker),
                                                             AngelScript::asCALL_CDECL),
                  0);
        ASSERT_TRUE(engine.AddScriptSection("slow.as", "int built = 1;", &log));
        const std::uint64_t started = checker.GetStartedCount();
        EXPECT_TRUE(engine.BuildModule(&log)) << log.All();
        checker.SetProgramPath(slow);
        EXPECT_TRUE(engine.ExecuteString("endChecker(); if (exec(\"built = 2;\")) print(\"compiled\");", &log))
            << log.All();
        EXPECT_TRUE(log.Says("compiled")) << log.All();
        EXPECT_FALSE(log.Says("Error") || log.Says("Exception")) << log.All();
        EXPECT_EQ(checker.GetStartedCount(), started + 3) << "the module, the run's text and the text it handed over";
    }
    checker.SetProgramPath(slow);
    {
        CCheckLog log;
        CASEngine engine;
        ASSERT_TRUE(engine.Create(&log));
        engine.SetTimeBudget(700);
        EXPECT_FALSE(engine.ExecuteString("int z = ++null;", &log));
        EXPECT_TRUE(log.Says("the script compiler crashed on it")) << log.All();
        EXPECT_FALSE(engine.ExecuteString("int after = 1;", &log));
        EXPECT_TRUE(log.Says("Error: Script not compiled: the script checker did not start within ")) << log.All();
    }
    checker.SetProgramPath(slow);
    CCheckLog log;
    CASEngine engine;
    ASSERT_TRUE(engine.Create(&log));
    engine.SetTimeBudget(100);
    std::string large = "void f() { ";
    for (int i = 0; i < 1500; ++i)
        large += "string s" + std::to_string(i) + " = \"" + std::to_string(i) + "\" + " + std::to_string(i) + ";";
    ASSERT_TRUE(engine.AddScriptSection("large.as", (large + " }").c_str(), &log));
    EXPECT_FALSE(engine.BuildModule(&log));
    // All of the budget, or what was left of it once the engine's own look at the text took its
    // part (on a loaded machine).
    EXPECT_TRUE(log.Says("Error: Script not compiled: compiling it took longer than ") && log.Says(" in large.as"))
        << log.All();
}

// Each call the checker's filter refuses by what its arguments reach, made as a compiler gone
// astray would make it (the probe): the checker ends, and the text is refused with the call it
// made; a call of another architecture ends the checker at once. Either is the text's verdict, kept.
TEST_F(ScriptCheckerTest, TheFilterRefusesEachCallByWhatItsArgumentsReach)
{
    struct SCase
    {
        const char* probe;
        const char* reason;
    };
    const std::string named = "Error: Script not compiled: the script compiler made a call it may not make (";
    const SCase cases[] = {
        {"stat an absolute path", "newfstatat)"},
        {"stat a descriptor", "newfstatat)"},
        {"raise the CPU limit", "prlimit64)"},
        {"set the CPU limit", "setrlimit)"},
        {"ignore SIGXCPU", "rt_sigaction)"},
        {"change the signal stack", "sigaltstack)"},
        {"map executable memory", "mmap)"},
        {"make memory executable", "mprotect)"},
        {"map a descriptor", "mmap)"},
        {"map shared memory", "mmap)"},
        {"map memory that grows down", "mmap)"},
        {"poison memory", "madvise)"},
        {"signal another process", "tgkill)"},
        {"signal itself otherwise", "tgkill)"},
        {"ask about another process", "sched_getaffinity)"},
#if !defined(__SANITIZE_ADDRESS__)
        // A sanitized checker's run time reads and writes pipes of its own: there these pass.
        {"read another descriptor", "read)"},
        {"write another descriptor", "write)"},
#endif
    };
    const SCase otherArchitecture[] = {
        {"call as x32", "Error: Script not compiled: the script compiler made a call it may not make in "},
        {"call through int 0x80", "Error: Script not compiled: the script compiler made a call it may not make in "},
    };
    // Each probe in a quiet spell of its own: the checkers that end on them are replaced at once.
    Velto::System::CManualTimeSource clock(1000000000);
    const Velto::System::CScopedTimeSource scoped(clock);
    CScriptChecker& checker = CScriptChecker::Get();
    checker.SetProgramPath(Probe());
    const auto refused = [&](const SCase& c, const std::string& reason)
    {
        clock.AdvanceMilliseconds(60000);
        SCOPED_TRACE(c.probe);
        const std::string text = std::string("// probe: ") + c.probe + "\nint probed = 1;";
        const std::uint64_t started = checker.GetStartedCount();
        // The second time from the answers kept: no checker is asked.
        for (int time = 0; time < 2; ++time)
        {
            CCheckLog log;
            CASEngine engine;
            ASSERT_TRUE(engine.Create(&log));
            engine.SetTimeBudget(kAmpleBudgetMs);
            ASSERT_TRUE(engine.AddScriptSection("probed", text.c_str(), &log));
            EXPECT_FALSE(engine.BuildModule(&log));
            EXPECT_TRUE(log.Says(reason)) << log.All();
        }
        EXPECT_LE(checker.GetStartedCount(), started + 1);
    };
    for (const SCase& c : cases)
        refused(c, named + c.reason);
    for (const SCase& c : otherArchitecture)
        refused(c, c.reason);
    // Nothing of it stays: the next text compiles on a new checker.
    CCheckLog log;
    CASEngine engine;
    ASSERT_TRUE(engine.Create(&log));
    engine.SetTimeBudget(kAmpleBudgetMs);
    EXPECT_TRUE(engine.ExecuteString("int afterProbes = 1;", &log)) << log.All();
}

// Checkers that answer "compiled" to every text without compiling it: their first answer does not
// carry the digest of this process's compile of the warm-up (it carries another, or none), or their
// answers carry no digest of what they compiled. The text crashes the compiler wherever it is
// compiled: this process would end if it took their word for it. It is refused with the reason,
// not kept (another checker may answer it), and the checker shipped refuses it as the crash it is.
TEST_F(ScriptCheckerTest, ACheckerThatAnswersWithoutCompilingIsNotTakenAtItsWord)
{
    using namespace Velto::AngelScriptEngine::ScriptCheck;
    CCheckFolder folder;
    // "Compiled", as answers were before they carried a digest.
    const std::string compiledOfOld = Frame(std::string("R\001\000\000\000\000", 6));
    struct SCase
    {
        const char* name;
        std::string script;
        const char* reason;
    };
    const SCase cases[] = {
        {"says-otherwise",
         PrintfBytes(ReadyAnswer(0x1234)) + kReadsRequest + PrintfBytes(ResultAnswer(true, 0x1234)) +
             "/bin/cat >/dev/null\n",
         "did not start: its compile of a known text did not match this process's"},
        {"says-nothing",
         "printf '\\001\\000\\000\\000Y'\n" + kReadsRequest + PrintfBytes(compiledOfOld) + "/bin/cat >/dev/null\n",
         "did not start: its first answer could not be read"},
        {"no-digest", PrintfBytes(ReadyAnswer()) + kReadsRequest + PrintfBytes(compiledOfOld) + "/bin/cat >/dev/null\n",
         "Error: Script not compiled: the script checker's answer could not be read in crashes.as"},
    };
    const std::string text = "void f() { int z = ++null; }";
    CScriptChecker& checker = CScriptChecker::Get();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        checker.SetProgramPath(FakeChecker(folder, c.name, c.script));
        CCheckLog log;
        CASEngine engine;
        ASSERT_TRUE(engine.Create(&log));
        engine.SetTimeBudget(kAmpleBudgetMs);
        ASSERT_TRUE(engine.AddScriptSection("crashes.as", text.c_str(), &log));
        EXPECT_FALSE(engine.BuildModule(&log));
        EXPECT_TRUE(log.Says(c.reason)) << log.All();
    }
    checker.SetProgramPath(m_program);
    CCheckLog log;
    CASEngine engine;
    ASSERT_TRUE(engine.Create(&log));
    engine.SetTimeBudget(kAmpleBudgetMs);
    ASSERT_TRUE(engine.AddScriptSection("crashes.as", text.c_str(), &log));
    EXPECT_FALSE(engine.BuildModule(&log));
    EXPECT_TRUE(log.Says("the script compiler crashed on it (SIG")) << log.All();
}

int g_initialized = 0;

int CountInitialized()
{
    return ++g_initialized;
}

// An engine whose scripts may call CountInitialized, with an ample time budget.
void CreateCountingEngine(CASEngine& engine, CCheckLog& log)
{
    ASSERT_TRUE(engine.Create(&log));
    engine.SetTimeBudget(kAmpleBudgetMs);
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("int CountInitialized()",
                                                         AngelScript::asFUNCTION(CountInitialized),
                                                         AngelScript::asCALL_CDECL),
              0);
}

// Why a text is refused once this process's compile of it did not match the checker's, before its place.
const std::string kMismatchReason =
    "Error: Script not compiled: this process's compile of it did not match the script checker's in ";

// A checker that answers "compiled" with a digest of something else than this process compiles:
// what compiled here does not run (the module's globals are not given their values, the text
// handed to exec() is not run), the text is refused with the reason from then on, and the checker
// is not asked again.
TEST_F(ScriptCheckerTest, AnAnswerThatDoesNotMatchThisProcesssCompileIsRefused)
{
    CCheckFolder folder;
    CScriptChecker& checker = CScriptChecker::Get();
    checker.SetProgramPath(FakeChecker(folder, "otherwise",
                                       PrintfBytes(ReadyAnswer()) + kReadsRequest +
                                           PrintfBytes(ResultAnswer(true, 0x5eed)) + "/bin/cat >/dev/null\n"));
    g_initialized = 0;
    for (int time = 0; time < 2; ++time)
    {
        CCheckLog log;
        CASEngine engine;
        ASSERT_NO_FATAL_FAILURE(CreateCountingEngine(engine, log));
        ASSERT_TRUE(engine.AddScriptSection("counted.as", "int counted = CountInitialized();", &log));
        const std::uint64_t checks = checker.GetCheckCount();
        EXPECT_FALSE(engine.BuildModule(&log));
        EXPECT_TRUE(log.Says(kMismatchReason + "counted.as")) << log.All();
        EXPECT_EQ(checker.GetCheckCount(), checks + (time == 0 ? 1 : 0)) << "kept";
        EXPECT_FALSE(engine.ExecuteString("CountInitialized();", &log));
        EXPECT_TRUE(log.Says(kMismatchReason + "_LocalScript_")) << log.All();
    }
    EXPECT_EQ(g_initialized, 0);
}

// A compile of this process that truly differs from the checker's (this engine keeps line cues in
// its code, the checker's does not), of a module and of a text handed to exec(): what compiled
// here does not run, the text is refused with the reason, the checker that answered is ended, and
// the next text is answered by a new one.
TEST_F(ScriptCheckerTest, ACompileOfThisProcessOtherThanTheCheckersIsRefusedAndItsCheckerEnded)
{
    // Each ending starts a new checker at once while the spell has endings to spare: the spell is
    // measured on the test's clock.
    Velto::System::CManualTimeSource clock(1000000000);
    const Velto::System::CScopedTimeSource scoped(clock);
    CScriptChecker& checker = CScriptChecker::Get();
    struct SCase
    {
        const char* name;
        bool module;
        const char* place;
    };
    for (const SCase& c : {SCase{"module", true, "cued.as"}, SCase{"exec", false, "_LocalScript_"}})
    {
        SCOPED_TRACE(c.name);
        const int answered = RunningChecker(std::string("int before_") + c.name + " = 1;");
        ASSERT_GT(answered, 0);
        g_initialized = 0;
        CCheckLog log;
        CASEngine engine;
        ASSERT_NO_FATAL_FAILURE(CreateCountingEngine(engine, log));
        engine.GetEngine()->SetEngineProperty(AngelScript::asEP_BUILD_WITHOUT_LINE_CUES, false);
        if (c.module)
        {
            ASSERT_TRUE(engine.AddScriptSection(
                c.place, "int counted = CountInitialized(); void f() { counted = counted + 1; }", &log));
            EXPECT_FALSE(engine.BuildModule(&log));
        }
        else
        {
            EXPECT_FALSE(engine.ExecuteString("int n = CountInitialized(); n = n + 1;", &log));
        }
        EXPECT_TRUE(log.Says(kMismatchReason + c.place)) << log.All();
        EXPECT_EQ(g_initialized, 0) << "what compiled here ran";

        const std::uint64_t started = checker.GetStartedCount();
        ASSERT_TRUE(WaitUntil([answered] { return TessellarTest::ProcessGone(answered); }))
            << "the checker that answered still runs";
        const int next = RunningChecker(std::string("int after_") + c.name + " = 1;");
        EXPECT_NE(next, answered);
        EXPECT_EQ(checker.GetStartedCount(), started + 1);
    }
}

// Checks are made under what this process's compile will have: a text that compiles only with
// more stack or memory than is left is refused, and compiles once there is more.
TEST_F(ScriptCheckerTest, ChecksAreMadeUnderTheBoundsOfThisProcesssCompile)
{
    // The checkers that end on a bound are replaced at once, each in a quiet spell of its own.
    Velto::System::CManualTimeSource clock(1000000000);
    const Velto::System::CScopedTimeSource scoped(clock);
    CScriptChecker& checker = CScriptChecker::Get();
    CASEngine engine;
    CCheckLog log;
    ASSERT_TRUE(engine.Create(&log));
    const std::string deep = "void f() { int x = " + RepeatText("(1 + ", 95) + "1" + RepeatText(")", 95) + "; }";
    Velto::AngelScriptEngine::SScriptCheckBounds bounds;
    bounds.time = 60s;
    for (const std::uint64_t stack : {std::uint64_t{128} << 10, UINT64_MAX, std::uint64_t{64} << 10})
    {
        clock.AdvanceMilliseconds(60000);
        bounds.stack = stack;
        const SScriptCheckResult result =
            checker.Check(engine.GetInterfaceRecord(), ECheckKind::kFunction, "deep", 1, deep, bounds);
        if (stack == UINT64_MAX)
            EXPECT_EQ(result.verdict, SScriptCheckResult::EVerdict::kCompiled) << result.reason;
        else
            EXPECT_EQ(result.reason,
                      "compiling it needed more than " + std::to_string(stack >> 10) + " KB of stack");
    }
    // A long string is a few tokens that take much memory to compile.
    const std::string text = "string s = \"" + std::string(2 << 20, 'x') + "\";";
    Velto::AngelScriptEngine::CScriptMemoryBudget& budget = *engine.GetMemoryBudget();
    const std::size_t limit = budget.GetLimit();
    engine.SetTimeBudget(kAmpleBudgetMs);
    budget.SetLimit(budget.GetUsed() + (std::size_t{512} << 10));
    clock.AdvanceMilliseconds(60000);
    EXPECT_FALSE(engine.ExecuteString(text.c_str(), &log));
    EXPECT_TRUE(log.Says("Error: Script not compiled: compiling it took more than ")) << log.All();
    budget.SetLimit(limit);
    clock.AdvanceMilliseconds(60000);
    log.texts.clear();
    EXPECT_TRUE(engine.ExecuteString(text.c_str(), &log)) << log.All();
}

void DeclaredNothing(AngelScript::asIScriptGeneric*) {}

// A module's check is bounded by what its build takes of the memory this process has left, not by
// the interface it is built against, which this engine holds already: a small module against a
// large interface compiles with little left, a module whose build takes more than is left is
// refused and compiles once there is enough.
TEST_F(ScriptCheckerTest, AModulesMemoryBoundCountsItsBuildNotItsInterface)
{
    Velto::System::CManualTimeSource clock(1000000000);
    const Velto::System::CScopedTimeSource scoped(clock);
    struct SCase
    {
        const char* name;
        int declared;     // functions this process registers directly: the checker registers them too
        std::string text; // the module
        std::size_t left; // bytes left in the memory budget as it builds
        bool builds;
    };
    const std::string large = "string s = \"" + std::string(2 << 20, 'x') + "\";";
    const SCase cases[] = {
        {"small module, large interface", 6000, "void f() { declared1(1, 2, \"3\"); }", std::size_t{256} << 10, true},
        {"large module", 0, large, std::size_t{512} << 10, false},
        {"large module, room for it", 0, large, std::size_t{16} << 20, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case is a check of its own, in a spell of its own.
        clock.AdvanceMilliseconds(60000);
        CCheckLog log;
        CASEngine engine;
        ASSERT_TRUE(engine.Create(&log));
        engine.SetTimeBudget(kAmpleBudgetMs);
        for (int n = 0; n < c.declared; ++n)
        {
            const std::string declaration =
                "void declared" + std::to_string(n) + "(int first, double second, const string &in third)";
            ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction(declaration.c_str(), AngelScript::asFUNCTION(DeclaredNothing),
                                                                 AngelScript::asCALL_GENERIC),
                      0);
        }
        ASSERT_TRUE(engine.AddScriptSection("module.as", c.text.c_str(), &log));
        Velto::AngelScriptEngine::CScriptMemoryBudget& budget = *engine.GetMemoryBudget();
        budget.SetLimit(budget.GetUsed() + c.left);
        EXPECT_EQ(engine.BuildModule(&log), c.builds) << log.All();
        EXPECT_EQ(log.Says("Error: Script not compiled: compiling it took more than "), !c.builds) << log.All();
    }
}

// A checker that has given its spare engine to a check makes another once nothing is asked for a
// while, within its filter and limits: it goes on answering, and answers as this process compiles.
TEST_F(ScriptCheckerTest, ACheckerIdleAWhileMakesItsNextSpareEngineAndGoesOn)
{
    CScriptChecker& checker = CScriptChecker::Get();
    const auto build = [](const std::string& text)
    {
        CCheckLog log;
        Velto::AppEngineAngelScript::CASAppScriptEngine engine;
        engine.GetEngine().SetTimeBudget(kAmpleBudgetMs);
        EXPECT_TRUE(engine.Initialize());
        EXPECT_TRUE(engine.AddScriptCode("spare.as", text.c_str(), &log));
        EXPECT_TRUE(engine.Build(&log)) << log.All();
        engine.Disconnect();
    };
    build("int first = 1;");
    const int pid = checker.GetCheckerProcess();
    ASSERT_GT(pid, 0);
    const std::uint64_t started = checker.GetStartedCount();
    for (const char* text : {"int second = 2;", "class S { int n; } S third;"})
    {
        LetCheckerIdle(pid);
        build(text);
    }
    EXPECT_EQ(checker.GetCheckerProcess(), pid);
    EXPECT_EQ(checker.GetStartedCount(), started);
}

// A checker that never answers: the text waits one budget, however many checkers it is handed to
// in that spell (a skin that fails to load is loaded again by its fallbacks); in a later spell it
// is given its budget again.
TEST_F(ScriptCheckerTest, ATextNoCheckerAnswersIsGivenOneBudget)
{
    Velto::System::CManualTimeSource clock(1000000000);
    const Velto::System::CScopedTimeSource scoped(clock);
    CCheckFolder folder;
    CScriptChecker& checker = CScriptChecker::Get();
    checker.SetProgramPath(FakeChecker(folder, "silent", PrintfBytes(ReadyAnswer()) + "/bin/cat >/dev/null\n"));
    const auto load = [&]
    {
        CCheckLog log;
        CASEngine engine;
        EXPECT_TRUE(engine.Create(&log));
        engine.SetTimeBudget(300);
        EXPECT_TRUE(engine.AddScriptSection("never.as", "int never = 1;", &log));
        EXPECT_FALSE(engine.BuildModule(&log));
        EXPECT_TRUE(log.Says("Error: Script not compiled: compiling it took longer than 300 ms in never.as"))
            << log.All();
    };
    const std::uint64_t checks = checker.GetCheckCount();
    for (int n = 0; n < 3; ++n)
        load();
    EXPECT_EQ(checker.GetCheckCount(), checks + 1);
    clock.AdvanceMilliseconds(std::chrono::milliseconds(CScriptChecker::kSpentSpell).count() + 1);
    load();
    EXPECT_EQ(checker.GetCheckCount(), checks + 2);
}

// What a checker says is another process's text: its control characters reach the log escaped,
// and a message of a severity no compiler gives is kept, as an error that says so.
TEST_F(ScriptCheckerTest, ACheckersMessagesAreShownEscapedAndNoneIsDropped)
{
    class CSeverityLog : public Velto::Core::IMessageLog
    {
    public:
        void Log(int severity, const char* text, std::uint32_t) override { said.emplace_back(severity, text); }
        std::vector<std::pair<int, std::string>> said;
    };
    CCheckFolder folder;
    const std::string controls = std::string("Error: \x1b[2Jgone\rback") + '\0' + "\x7f and \xc2\x9b\xff";
    CScriptChecker::Get().SetProgramPath(FakeChecker(
        folder, "escapes",
        PrintfBytes(ReadyAnswer()) + kReadsRequest +
            PrintfBytes(ResultAnswer(false, 0, {{0, controls}, {7, "Warning: odd"}, {1, "Warning: caf\xc3\xa9"}})) +
            "/bin/cat >/dev/null\n"));
    CSeverityLog log;
    CASEngine engine;
    ASSERT_TRUE(engine.Create(&log));
    engine.SetTimeBudget(kAmpleBudgetMs);
    EXPECT_FALSE(engine.ExecuteString("int escaped = 1;", &log));
    const std::vector<std::pair<int, std::string>> expected = {
        {Velto::Core::kSeverityError, "Error: \\x1B[2Jgone\\x0Dback\\x00\\x7F and \\xC2\\x9B\\xFF"},
        {Velto::Core::kSeverityError, "Error: the script checker gave a message of unknown severity 7: Warning: odd"},
        {Velto::Core::kSeverityWarning, "Warning: caf\xc3\xa9"},
    };
    EXPECT_EQ(log.said, expected);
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
        engine.SetTimeBudget(kAmpleBudgetMs);
        ASSERT_TRUE(engine.AddScriptSection("base.as", ("class B { " + members("b", inherited) + " }").c_str(), &log));
        ASSERT_TRUE(engine.AddScriptSection("derived.as", ("class D : B { " + members("d", 500) + " }").c_str(), &log));
        const bool built = engine.BuildModule(&log);
        EXPECT_EQ(built, inherited + 500 <= Velto::AngelScriptEngine::kMaxClassMembers) << inherited << "\n" << log.All();
        EXPECT_EQ(log.Says("Error: Script "), !built) << inherited << "\n" << log.All();
    }
}

} // namespace
