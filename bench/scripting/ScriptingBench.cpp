// Script access to a model parameter through its proxy against a plain script global, and the
// compile cost of eval. The goal: a proxy access within 10x a global; the figure to read is the
// "ratio" counter, measured against the global in the same run (bench/BenchAlternation.h).

#include "bench/BenchAlternation.h"
#include "core/DynamicObject.h"
#include "core/DynamicObjectsDictionary.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/ParamInfo.h"
#include "scripting/ASAppScriptEngine.h"
#include "scripting/engine/ASEngine.h"

#include <angelscript.h>
#include <benchmark/benchmark.h>

#include <memory>

namespace
{

using namespace Velto;

constexpr int kSteps = 1000;
// Script runs in one timed stretch of each kind.
constexpr int kStretchRuns = 16;

struct SRig
{
    SRig()
    {
        param.GetParamInfo().SetMin(0.0);
        param.GetParamInfo().SetMax(1e12);
        auto* object = new Runtime::CDynamicObject();
        object->AddMember<DataModel::ICaptureParam>(&param, Core::kBorrowed);
        object->AddMember<DataModel::IConstCaptureParam>(&param, Core::kBorrowed);
        dictionary.AddObject("p", object, true);
        engine.Initialize();
        engine.AddScriptCode("main",
                             "double g = 0;\n"
                             "void Global() { for (int i = 0; i < 1000; i++) g += 1; }\n"
                             "void Proxy() { for (int i = 0; i < 1000; i++) p += 1; }\n",
                             nullptr);
        engine.DeclareObjects(dictionary);
        engine.BindObjects(dictionary);
        engine.Build(nullptr);
        global.reset(engine.GetEngine().CompileScript("Global();", nullptr, "bench", 1));
        proxy.reset(engine.GetEngine().CompileScript("Proxy();", nullptr, "bench", 1));
    }
    ~SRig() { engine.Disconnect(); }

    DataModel::Objects::CCaptureParam param;
    AppEngine::CDynamicObjectsDictionary dictionary;
    AppEngineAngelScript::CASAppScriptEngine engine;
    std::unique_ptr<AngelScriptEngine::IASScript> global;
    std::unique_ptr<AngelScriptEngine::IASScript> proxy;
};

void BM_GlobalIncrement(benchmark::State& state)
{
    SRig rig;
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.global->Execute(nullptr));
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_GlobalIncrement);

// The proxy's loop and the global's in alternating stretches; "ratio" is the proxy's time over the
// global's.
void BM_ProxyIncrementAgainstGlobal(benchmark::State& state)
{
    SRig rig;
    const auto times = Bench::Alternate(
        state, kStretchRuns, [&] { rig.proxy->Execute(nullptr); }, [&] { rig.global->Execute(nullptr); });
    state.SetItemsProcessed(state.iterations() * kStretchRuns * kSteps);
    state.counters["ratio"] = times.reference > 0.0 ? times.tested / times.reference : 0.0;
    state.counters["global_ns_per_step"] = times.reference * 1e9 / kSteps;
    state.counters["proxy_ns_per_step"] = times.tested * 1e9 / kSteps;
}
BENCHMARK(BM_ProxyIncrementAgainstGlobal);

// eval of a text against the same expression compiled once; "ratio" is eval's time over it.
void BM_EvalCompile(benchmark::State& state)
{
    AngelScriptEngine::CASEngine engine;
    engine.Create(nullptr);
    std::unique_ptr<AngelScriptEngine::IASScript> script(
        engine.CompileScript("any@ a = eval(\"1+2\");", nullptr, "bench", 1));
    std::unique_ptr<AngelScriptEngine::IASScript> plain(engine.CompileScript("any@ a = any(1+2);", nullptr, "bench", 1));
    const auto times = Bench::Alternate(
        state, kStretchRuns, [&] { script->Execute(nullptr); }, [&] { plain->Execute(nullptr); });
    state.counters["eval_us"] = times.tested * 1e6;
    state.counters["compiled_us"] = times.reference * 1e6;
    state.counters["ratio"] = times.reference > 0.0 ? times.tested / times.reference : 0.0;
}
BENCHMARK(BM_EvalCompile);

} // namespace
