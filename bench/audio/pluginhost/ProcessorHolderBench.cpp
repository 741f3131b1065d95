// The cost of running a slot through its processor holder: CProcessorHolder::Process around a
// pass-through processor, 2 channels, against calling the processor directly (the baseline).
// The program counts allocations made while the loops run (global operator new replaced here).

#include "tests/audio/pluginhost/HostingTestSupport.h"

#include "audio/pluginhost/ReclaimQueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

std::atomic<long> g_allocations{0};

} // namespace

namespace
{

void* CountedAllocate(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

} // namespace

// Out of line, so that the compiler does not pair an inlined malloc or free with a new or delete.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    return CountedAllocate(size);
}
__attribute__((noinline)) void* operator new[](std::size_t size)
{
    return CountedAllocate(size);
}
__attribute__((noinline)) void operator delete(void* p) noexcept
{
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept
{
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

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
    const long before = g_allocations.load();
    for (auto _ : state)
    {
        slot.holder.Process(slot.path.block, &slot.path.scratch);
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
}

void DirectProcess(benchmark::State& state)
{
    CSlot slot(static_cast<int>(state.range(0)));
    Velto::Audio::Plugin::IAudioProcessor* processor = slot.holder.GetProcessor();
    processor->Process(slot.path.block);
    const long before = g_allocations.load();
    for (auto _ : state)
    {
        processor->Process(slot.path.block);
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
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
    const long before = g_allocations.load();
    for (auto _ : state)
    {
        slot.holder.Process(slot.path.block, &slot.path.scratch);
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
    item->Release();
}

} // namespace

BENCHMARK(DirectProcess)->Arg(32)->Arg(512);
BENCHMARK(HolderProcess)->Arg(32)->Arg(512);
BENCHMARK(HolderProcessMapped)->Arg(32)->Arg(512);
