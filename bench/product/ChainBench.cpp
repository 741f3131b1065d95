// The chain's own cost around its hosted plug-ins: 8 pass-through slots, stereo, at 32, 64 and 512
// frames, against the same 8 processors run directly one after the other. "budget_us" is the
// block's duration at 48 kHz; the time per block over it is the share of the real-time budget.

#include "bench/product/SlotChecks.h"
#include "tests/product/ChainTestSupport.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace PluginsFilters;
using namespace PluginsFilters::Tests;
using namespace PluginsFilters::TessellarParams;

class CStereoChain : public CTessellar
{
public:
    CStereoChain() : CTessellar(2, 2) {}
};

// The block's duration at 48 kHz, for the share of the real-time budget (time / budget).
void Report(benchmark::State& state, int frames)
{
    state.counters["budget_us"] = frames * 1e6 / 48000.0;
}

// layout 0: 2 columns x 4 rows (first and last column); 1: 8 in series in the first column.
void BM_Chain(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    const int layout = static_cast<int>(state.range(1));
    TChainRig<CStereoChain> rig;
    rig.Init(1, frames);
    std::vector<int> slots =
        layout == 0 ? std::vector<int>{0, 1, 2, 3, 56, 57, 58, 59} : std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<std::shared_ptr<CFakePlugin>> plugins;
    for (int slot : slots)
        plugins.push_back(rig.Load(slot, CFakeSettings()));
    rig.SetParam(kColumns, layout == 0 ? 2 : 1);
    rig.SetParam(kRows, layout == 0 ? 4 : 8);
    rig.Apply();
    rig.Fill(0, 0.5f);
    rig.Fill(1, 0.25f);
    for (int i = 0; i < 4; ++i)
        rig.Process();
    if (!EachProcessed(plugins, 4))
    {
        state.SkipWithError("a slot of the chain did not process every block");
        return;
    }
    for (auto _ : state)
    {
        rig.Process();
        benchmark::ClobberMemory();
    }
    Report(state, frames);
}

void BM_DirectProcessors(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<CFakeProcessor>> processors;
    for (int i = 0; i < 8; ++i)
        processors.push_back(std::make_unique<CFakeProcessor>(CFakeSettings()));
    CTessellar::CStreams streams;
    SizeStreams(streams, 2, frames);
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < frames; ++f)
            streams.GetVector()[c].GetSamples()[f] = 0.5f;
    Velto::Audio::DSP::CProcessData data;
    data.inputs = &streams;
    data.outputs = &streams;
    data.sampleCount = frames;
    for (auto _ : state)
    {
        for (auto& p : processors)
            p->Process(data);
        benchmark::ClobberMemory();
    }
    Report(state, frames);
}

} // namespace

BENCHMARK(BM_Chain)->ArgsProduct({{32, 64, 512}, {0, 1}})->ArgNames({"frames", "layout"});
BENCHMARK(BM_DirectProcessors)->Arg(32)->Arg(64)->Arg(512)->ArgNames({"frames"});
