// Generated script texts that nest every form the compiler recurses on, mixed, around the bound and
// far beyond it, then cut and patched at random: whatever the text, the script engine refuses it or
// compiles it, as a module, as a command and inside a running script's exec(), on a thread whose
// stack is no larger than a skin's scripts need, and never crashes.
//
// CTest runs a fixed set of seeds. TESSELLAR_SCRIPT_FUZZ_SECONDS=n runs new seeds for n seconds and
// prints how far it went (a long run is made by hand, not by CTest).

#include "ScriptingTestSupport.h"
#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"
#include "scripting/engine/ASEngine.h"
#include "scripting/checker/ScriptNesting.h"

#include <angelscript.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

namespace ScriptFuzzTest
{

using namespace Velto::AngelScriptEngine;
using ScriptingTest::CMemMessageLog;

// Texts with a mixed nesting of the forms below, `depth` levels deep.
class CDeepTextMaker
{
public:
    explicit CDeepTextMaker(std::uint32_t seed) : m_random(seed) {}

    std::string Make()
    {
        const int kind = Pick(10);
        // Near the bound, where a measure that counts too little would let the compiler go deep;
        // or far beyond it.
        const int depth = kind < 7 ? 60 + Pick(60) : kind < 9 ? 100 + Pick(400) : 2000 + Pick(48000);
        std::string text = "int x = 0; array<int> a = {1, 2}; bool c = true;\n";
        if (kind == 9)
            text += Uniform(depth);
        else
            text += Statement(depth);
        Mutate(text);
        return text;
    }

private:
    int Pick(int n) { return static_cast<int>(m_random() % static_cast<std::uint32_t>(n)); }

    // One form repeated: the cases that are cheapest to make very deep.
    std::string Uniform(int depth)
    {
        static const char* const kOpen[][2] = {
            {"x = ", "1;"},           {"if (c) ", "x = 1;"},        {"while (c) ", "break;"},
            {"x = (", "1);"},         {"if (c) x = 1; else ", "x = 2;"}, {"x = c ? 1 : ", "2;"},
            {"{ ", "}"},              {"array<", "int> b;"},       {"x = -", "1;"},
            {"do ", "x = 1; while (c);"}, {"for (;;) ", "break;"}, {"x = int(", "1);"}};
        const int form = Pick(static_cast<int>(std::size(kOpen)));
        std::string text;
        text.reserve(static_cast<std::size_t>(depth) * 16);
        for (int i = 0; i < depth; ++i)
            text += kOpen[form][0];
        text += kOpen[form][1];
        // Closers where the form needs them.
        const std::string open = kOpen[form][0];
        if (open == "x = (" || open == "x = int(")
            text.insert(text.size() - 2, std::string(static_cast<std::size_t>(depth) - 1, ')'));
        if (open == "{ ")
            text += std::string(static_cast<std::size_t>(depth) - 1, '}');
        if (open == "array<")
            text.insert(text.size() - 3, std::string(static_cast<std::size_t>(depth) - 1, '>'));
        return text;
    }

    std::string Statement(int depth)
    {
        if (depth <= 0)
            return "x = " + Expression(0) + ";";
        switch (Pick(11))
        {
        case 0:
            return "if (" + Expression(Pick(3)) + ") " + Statement(depth - 1);
        case 1:
            return "if (c) " + Statement(depth - 1) + " else " + Statement(Pick(depth));
        case 2:
            return "while (c) " + Statement(depth - 1);
        case 3:
            return "for (int i = 0; i < 1; i++) " + Statement(depth - 1);
        case 4:
            return "do " + Statement(depth - 1) + " while (false);";
        case 5:
            return "{ " + Statement(depth - 1) + " }";
        case 6:
            return "switch (x) { case 1: " + Statement(depth - 1) + " break; default: break; }";
        case 7:
            return "try { " + Statement(depth - 1) + " } catch { }";
        case 8:
            return "if (c) x = 1; else if (c) " + Statement(depth - 1);
        default:
            return "x = " + Expression(depth - 1) + ";";
        }
    }

    std::string Expression(int depth)
    {
        if (depth <= 0)
            return Pick(2) == 0 ? "x" : "1";
        switch (Pick(14))
        {
        case 0:
            return "(" + Expression(depth - 1) + ")";
        case 1:
            return "a[" + Expression(depth - 1) + "]";
        case 2:
            return "c ? " + Expression(depth - 1) + " : 2";
        case 3:
            return "c ? 1 : " + Expression(depth - 1);
        case 4:
            return "x = " + Expression(depth - 1);
        case 5:
            return "-" + Expression(depth - 1);
        case 6:
            return "cast<int>(" + Expression(depth - 1) + ")";
        case 7:
            return "int(" + Expression(depth - 1) + ")";
        case 8:
            return "array<int> = {" + Expression(depth - 1) + "}.length()";
        case 9:
            return "max(" + Expression(depth - 1) + ", 1)";
        case 10:
            return "function() { x = " + Expression(depth - 1) + "; } is null ? 1 : 2";
        case 11:
            return Expression(depth - 1) + " + " + Expression(Pick(2));
        case 12:
            return "array<array<int>>(1, array<int>(1, " + Expression(depth - 1) + "))[0][0]";
        default:
            return "x += " + Expression(depth - 1);
        }
    }

    // Cuts, stray closers and keywords, comments and strings that open: what a measure that reads
    // the text differently from the compiler would miss.
    void Mutate(std::string& text)
    {
        static const char* const kPieces[] = {";",  "}",  "{",  ")",   "(",   "else ", "<",   ">",  ">>",
                                              "\"", "'",  "/*", "*/", "//\n", "\"\"\"", "?",  ":",  "=",
                                              "do ", "if ", "while ", "catch ", "try ", "\\", "\n", "class A : "};
        const int mutations = Pick(4);
        for (int m = 0; m < mutations && !text.empty(); ++m)
        {
            const std::size_t at = m_random() % text.size();
            switch (Pick(3))
            {
            case 0:
                text.insert(at, kPieces[Pick(static_cast<int>(std::size(kPieces)))]);
                break;
            case 1:
                text.erase(at, 1 + m_random() % 8);
                break;
            default:
                text.resize(at);
                break;
            }
        }
    }

    std::mt19937 m_random;
};

// The stack the compile gets: twice what a text at the bound needs under the sanitizer, so that a
// measure counting half of what the compiler goes through would overflow it.
std::size_t CompileStack()
{
    const char* kib = std::getenv("TESSELLAR_SCRIPT_FUZZ_STACK_KIB");
    return (kib != nullptr ? static_cast<std::size_t>(std::atoi(kib)) : 8192) << 10;
}

void RunOnSmallStack(const std::function<void()>& work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, CompileStack());
    pthread_t thread;
    auto* job = new std::function<void()>(work);
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void*
                  {
                      auto* run = static_cast<std::function<void()>*>(argument);
                      (*run)();
                      delete run;
                      return nullptr;
                  },
                  job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

std::string g_text;

// One text through every way a skin's script reaches the compiler.
void CompileEveryWay(const std::string& text)
{
    g_text = text;
    CASEngine engine;
    ASSERT_TRUE(engine.Create(nullptr));
    engine.GetMemoryBudget()->SetLimit(std::size_t{16} << 20);
    engine.SetStepBudget(20000);
    CMemMessageLog log;
    ASSERT_GE(engine.GetEngine()->RegisterGlobalProperty("const string fuzzText", &g_text), 0);
    engine.ExecuteString("x_unused();", &log);
    engine.ExecuteString("int x = 0; exec(fuzzText); compile(fuzzText); eval(fuzzText);", &log);
    delete engine.CompileScript(text.c_str(), &log, "command", 3);
    if (engine.AddScriptSection("fuzz", text.c_str(), &log))
        engine.BuildModule(&log);
    engine.Release();
}

void FuzzSeed(std::uint32_t seed)
{
    CDeepTextMaker maker(seed);
    const std::string text = maker.Make();
    if (std::getenv("TESSELLAR_SCRIPT_FUZZ_SHOW") != nullptr)
        std::printf("seed %u: %zu bytes\n%s\n", seed, text.size(), text.size() < 4000 ? text.c_str() : ""), std::fflush(stdout);
    RunOnSmallStack([&] { CompileEveryWay(text); });
}

TEST(ScriptCompilerFuzz, GeneratedDeepTextsAreRefusedOrCompiledWithoutACrash)
{
    // Time stands still: only the text decides what happens.
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    if (const char* file = std::getenv("TESSELLAR_SCRIPT_FUZZ_FILE"))
    {
        std::string text;
        if (std::FILE* in = std::fopen(file, "rb"))
        {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), in)) > 0;)
                text.append(buffer, n);
            std::fclose(in);
        }
        RunOnSmallStack([&] { CompileEveryWay(text); });
        return;
    }
    if (const char* seconds = std::getenv("TESSELLAR_SCRIPT_FUZZ_SECONDS"))
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(seconds));
        const std::uint32_t first = static_cast<std::uint32_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        std::uint32_t seed = first;
        while (std::chrono::steady_clock::now() < end)
        {
            FuzzSeed(seed);
            if ((seed - first) % 1000 == 0)
                std::printf("fuzz: %u texts from seed %u\n", seed - first, first);
            ++seed;
        }
        std::printf("fuzz: %u texts from seed %u, no crash\n", seed - first, first);
        return;
    }
    for (std::uint32_t seed = 1; seed <= 60; ++seed)
        FuzzSeed(seed);
}

} // namespace ScriptFuzzTest
