// How fast a value crosses the links a skin declares. A chain: p0 -> p1 -> ... -> p100 through
// 100 PARAM_LINK elements, one value change at p0 travelling every hop. A fan-out: one source and
// 100 PARAM_LINK elements to 100 destinations, and the same through one PARAM_MULTI_LINK with 100
// destinations. Both models are built by the model factory from their MODEL text. The baseline
// is a single link: the cost of one hop with nothing else around it. Counters give ns per hop.

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "core/MessageLog.h"
#include "core/TimerProvider.h"
#include "datamodel/wrappers/TypedObjectLookup.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

using namespace Velto;
using namespace Velto::AppEngine;

class CNoTimers : public System::ITimerProvider
{
public:
    void AddTimer(std::int32_t, Core::ICommand*) override {}
    void RemoveTimer(Core::ICommand* command, bool deleteCommand) override
    {
        if (deleteCommand)
            delete command;
    }
};

struct SBuiltModel
{
    explicit SBuiltModel(const std::string& body) : model(&timers, nullptr, &log), parser(&log)
    {
        CSkinModelFactory factory(&log, &parser, &model, nullptr);
        const std::string text = "<MODEL>" + body + "</MODEL>";
        built = factory.PreParseAndParseText(text.c_str(), false);
    }
    ~SBuiltModel() { model.Clear(); }
    DataModel::ICaptureParam* Param(const std::string& id)
    {
        return FindTypedObject<DataModel::ICaptureParam>(model.GetObjects(), id.c_str(), false);
    }

    CoreUtilities::CMemMessageLog log;
    CNoTimers timers;
    CSkinModel model;
    CSkinParser parser;
    bool built = false;
};

std::string Param(int i)
{
    return "<PARAM id=\"p" + std::to_string(i) + "\" min=\"0\" max=\"1\"/>";
}

std::string Chain(int hops)
{
    std::string body;
    for (int i = 0; i <= hops; ++i)
        body += Param(i);
    for (int i = 0; i < hops; ++i)
        body += "<PARAM_LINK from=\"p" + std::to_string(i) + "\" to=\"p" + std::to_string(i + 1) + "\"/>";
    return body;
}

std::string FanOut(int destinations, bool multi)
{
    std::string body = Param(0);
    std::string to;
    for (int i = 1; i <= destinations; ++i)
    {
        body += Param(i);
        if (multi)
            to += (i == 1 ? "p" : ";p") + std::to_string(i);
        else
            body += "<PARAM_LINK from=\"p0\" to=\"p" + std::to_string(i) + "\"/>";
    }
    if (multi)
        body += "<PARAM_MULTI_LINK from=\"p0\" to=\"" + to + "\"/>";
    return body;
}

void Run(benchmark::State& state, const std::string& body, int hops)
{
    SBuiltModel built(body);
    DataModel::ICaptureParam* source = built.Param("p0");
    if (!built.built || source == nullptr)
    {
        state.SkipWithError("model not built");
        return;
    }
    double value = 0.0;
    for (auto _ : state)
    {
        value = value < 0.5 ? 0.75 : 0.25; // every change is a real one
        source->SetValue(value);
    }
    benchmark::DoNotOptimize(built.Param("p" + std::to_string(hops))->GetValue());
    state.counters["ns_per_hop"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * hops,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SingleLinkBaseline(benchmark::State& state)
{
    Run(state, Chain(1), 1);
}
BENCHMARK(BM_SingleLinkBaseline);

void BM_ChainOf100ParamLinks(benchmark::State& state)
{
    Run(state, Chain(100), 100);
}
BENCHMARK(BM_ChainOf100ParamLinks);

void BM_FanOutTo100ParamLinks(benchmark::State& state)
{
    Run(state, FanOut(100, false), 100);
}
BENCHMARK(BM_FanOutTo100ParamLinks);

void BM_FanOutThroughOneMultiLink(benchmark::State& state)
{
    Run(state, FanOut(100, true), 100);
}
BENCHMARK(BM_FanOutThroughOneMultiLink);

} // namespace
