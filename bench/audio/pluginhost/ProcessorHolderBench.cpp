// The cost of running a slot through its processor holder: CProcessorHolder::Process around a
// pass-through processor, 2 channels, against calling the processor directly (the baseline).
// The program counts allocations made while the loops run (the allocation hook the tests use).

#include "tests/audio/pluginhost/HostingTestSupport.h"

#include "audio/pluginhost/ReclaimQueue.h"
#include "support/AllocationHook.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace Velto::Audio::PluginHost;
using namespace Velto::Audio::PluginHost::Test;

struct CSlot
{
    explicit CSlot(int frames) : path(2, 2, frames, true)
    {
        item = MakeItem(MakeValue(new CFakeProcessor(2, 2, 0, EFakeMode::kPassThrough)));
        holder.SetPropertyValue(item);
        holder.SetMonoLimit(2);
    }
    ~CSlot() { item->Release(); }

    CReclaimQueue queue{16};
    CProcessorHolder holder{&queue};
    IPropertyValueItem* item = nullptr;
    CSlotPath path;
};

void HolderProcess(benchmark::State& state)
{
    CSlot slot(static_cast<int>(state.range(0)));
    slot.holder.Process(slot.path.block, &slot.path.scratch);
    Velto::Tests::CAllocationScope allocations;
    for (auto _ : state)
    {
        slot.holder.Process(slot.path.block, &slot.path.scratch);
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = allocations.GetAllocations();
}

void DirectProcess(benchmark::State& state)
{
    CSlot slot(static_cast<int>(state.range(0)));
    Velto::Audio::Plugin::IAudioProcessor* processor = slot.holder.GetProcessor();
    processor->Process(slot.path.block);
    Velto::Tests::CAllocationScope allocations;
    for (auto _ : state)
    {
        processor->Process(slot.path.block);
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = allocations.GetAllocations();
}

// In-place pass-through through an I/O map that swaps the two channels (scratch streams).
void HolderProcessMapped(benchmark::State& state)
{
    CSlot slot(static_cast<int>(state.range(0)));
    auto* value = MakeValue(new CFakeProcessor(2, 2, 0, EFakeMode::kPassThrough));
    Velto::Audio::DSP::CProcessorIOMap map;
    map.SetInputsCount(2);
    map.SetInputMap(0, 1);
    map.SetInputMap(1, 0);
    map.SetOutputsCount(2);
    value->SetIOMap(map);
    IPropertyValueItem* item = MakeItem(value);
    slot.holder.SetPropertyValue(item);
    slot.holder.Process(slot.path.block, &slot.path.scratch);
    Velto::Tests::CAllocationScope allocations;
    for (auto _ : state)
    {
        slot.holder.Process(slot.path.block, &slot.path.scratch);
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = allocations.GetAllocations();
    item->Release();
}

} // namespace

BENCHMARK(DirectProcess)->Arg(32)->Arg(512);
BENCHMARK(HolderProcess)->Arg(32)->Arg(512);
BENCHMARK(HolderProcessMapped)->Arg(32)->Arg(512);
