// What a skin's scripts cost to load and to hand to exec(): a skin of 20 script sections built in a
// new engine, with texts never seen before (each load compiles them in the checking process first)
// and with the same texts again (answered from what the process keeps); exec() of a new text and
// of a known one inside a running script.
//
// A user opens a skin with scripts in a process where no checker runs yet: SkinScriptsLoadNew
// ends the checker before each load (untimed) and starts one as a skin's engine does, so that
// each load waits for a checker's start as the first one of a session does. That is the figure to
// read; SkinScriptsLoadNewWarmChecker keeps the checker between loads, as later windows meet it.

#include "scripting/ASAppScriptEngine.h"
#include "scripting/engine/ASEngine.h"
#include "scripting/checker/ScriptChecker.h"
#include "bench/scripting/SkinScriptSection.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace
{

using namespace Velto;

// A skin's section, made new by `salt` (a comment), so that no answer kept can answer it.
std::string Section(int n, std::uint64_t salt)
{
    return "// " + std::to_string(salt) + "\n" + ScriptingBench::SkinScriptSection(n);
}

enum class EChecker
{
    kStartedForEachLoad,
    kKept,
};

void LoadSkinScripts(benchmark::State& state, bool fresh, EChecker checker = EChecker::kKept)
{
    const int sections = static_cast<int>(state.range(0));
    std::uint64_t salt = fresh ? 1000 : 0;
    for (auto _ : state)
    {
        if (checker == EChecker::kStartedForEachLoad)
        {
            state.PauseTiming();
            AngelScriptEngine::CScriptChecker::Get().Reset();
            state.ResumeTiming();
            // As a skin's script engine is made: the checker starts while the skin loads.
            AngelScriptEngine::CScriptChecker::StartSoon();
        }
        AppEngineAngelScript::CASAppScriptEngine engine;
        engine.Initialize();
        for (int n = 0; n < sections; ++n)
            engine.AddScriptCode(("skin" + std::to_string(n) + ".as").c_str(), Section(n, salt).c_str(), nullptr);
        if (!engine.Build(nullptr))
            state.SkipWithError("the scripts did not build");
        engine.Disconnect();
        if (fresh)
            ++salt;
    }
}

void BM_SkinScriptsLoadNew(benchmark::State& state)
{
    LoadSkinScripts(state, true, EChecker::kStartedForEachLoad);
}
BENCHMARK(BM_SkinScriptsLoadNew)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_SkinScriptsLoadNewWarmChecker(benchmark::State& state)
{
    LoadSkinScripts(state, true);
}
BENCHMARK(BM_SkinScriptsLoadNewWarmChecker)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_SkinScriptsLoadKnown(benchmark::State& state)
{
    LoadSkinScripts(state, false);
}
BENCHMARK(BM_SkinScriptsLoadKnown)->Arg(20)->Unit(benchmark::kMillisecond);

// The running script's own text is the same at every run: only what it hands to exec() changes.
void ExecFromScript(benchmark::State& state, const char* call)
{
    AngelScriptEngine::CASEngine engine;
    engine.Create(nullptr);
    engine.AddScriptSection("main",
                            "int counter = 0, total = 0;\n"
                            "bool Fresh() { counter++; return exec(\"total += \" + counter + \";\"); }\n"
                            "bool Known() { return exec(\"total += 1;\"); }\n",
                            nullptr);
    if (!engine.BuildModule(nullptr))
        state.SkipWithError("the script did not build");
    for (auto _ : state)
    {
        if (!engine.ExecuteString(call, nullptr))
            state.SkipWithError("exec() failed");
    }
}

void BM_ExecNewText(benchmark::State& state)
{
    ExecFromScript(state, "Fresh();");
}
BENCHMARK(BM_ExecNewText)->Unit(benchmark::kMicrosecond);

void BM_ExecKnownText(benchmark::State& state)
{
    ExecFromScript(state, "Known();");
}
BENCHMARK(BM_ExecKnownText)->Unit(benchmark::kMicrosecond);

} // namespace
