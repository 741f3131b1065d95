// The MIDI audio path against plain baselines measured in the same run:
// - SortEventsByTime against std::stable_sort (which may allocate a buffer) on 16, 256 and 2,048
//   events with many equal times; both include the copy of the unsorted input.
// - One block of 256 events routed through a mux to 8 buffer targets, and the whole block cycle of
//   those buffers (receive, sort, limit, advance), against copying the block into 8 plain arrays.
// Every benchmark reports the heap allocations per iteration ("allocs"), counted by this program's
// allocation hook the tests use; the MIDI path must show 0.

#include "audio/midi/BufferMIDITarget.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDIEventSort.h"
#include "audio/midi/MIDITargetMux.h"
#include "support/AllocationHook.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace
{

using Velto::Audio::MIDI::CBufferMIDITarget;
using Velto::Audio::MIDI::CMIDIEvent;
using Velto::Audio::MIDI::CMIDITargetMux;
using Velto::Audio::MIDI::IConstMIDIEvent;

constexpr int kBlock = 256;
constexpr int kTargets = 8;

std::vector<CMIDIEvent> RandomEvents(int count, int timeRange)
{
    std::mt19937 random(static_cast<unsigned>(count));
    std::vector<CMIDIEvent> events(static_cast<std::size_t>(count));
    for (CMIDIEvent& event : events)
    {
        std::uint8_t* data = event.GetWritableData();
        data[0] = 0x90;
        data[1] = static_cast<std::uint8_t>(random() & 0x7F);
        data[2] = 100;
        event.SetTime(double(random() % static_cast<unsigned>(timeRange)));
    }
    return events;
}

// Allocations per iteration over the measured loop.
class CAllocationReport
{
public:
    explicit CAllocationReport(benchmark::State& state) : m_state(state) {}
    ~CAllocationReport()
    {
        m_state.counters["allocs"] =
            benchmark::Counter(double(m_scope.GetAllocations()), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& m_state;
    Velto::Tests::CAllocationScope m_scope;
};

void SetEventCounters(benchmark::State& state, int eventsPerIteration)
{
    state.SetItemsProcessed(state.iterations() * eventsPerIteration);
    // Seconds per event, shown with an SI prefix (n for nanoseconds).
    state.counters["per_event"] =
        benchmark::Counter(double(eventsPerIteration),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SortEventsByTime(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<CMIDIEvent> input = RandomEvents(count, count / 2 + 1);
    std::vector<CMIDIEvent> work = input;
    {
        CAllocationReport report(state);
        for (auto _ : state)
        {
            std::copy(input.begin(), input.end(), work.begin());
            Velto::Audio::MIDI::SortEventsByTime(work.data(), count);
            benchmark::DoNotOptimize(work.data());
        }
    }
    SetEventCounters(state, count);
}
BENCHMARK(BM_SortEventsByTime)->Arg(16)->Arg(256)->Arg(2048);

void BM_StdStableSortBaseline(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<CMIDIEvent> input = RandomEvents(count, count / 2 + 1);
    std::vector<CMIDIEvent> work = input;
    {
        CAllocationReport report(state);
        for (auto _ : state)
        {
            std::copy(input.begin(), input.end(), work.begin());
            std::stable_sort(work.begin(), work.end(), Velto::Audio::MIDI::IsEarlierEvent);
            benchmark::DoNotOptimize(work.data());
        }
    }
    SetEventCounters(state, count);
}
BENCHMARK(BM_StdStableSortBaseline)->Arg(16)->Arg(256)->Arg(2048);

// The block as the vector a producer hands over.
class CBlock : public Velto::Containers::IConstVector<IConstMIDIEvent>
{
public:
    explicit CBlock(std::vector<CMIDIEvent> events) : m_events(std::move(events)) {}
    int GetCount() const override { return static_cast<int>(m_events.size()); }
    const IConstMIDIEvent& GetAt(int index) const override
    {
        return m_events[static_cast<std::size_t>(index)];
    }
    std::vector<CMIDIEvent> m_events;
};

struct CRouting
{
    CRouting()
    {
        mux.GetTargets().Reserve(kTargets);
        for (int i = 0; i < kTargets; ++i)
        {
            buffers.push_back(std::make_unique<CBufferMIDITarget>(0));
            buffers.back()->Reserve(4096);
            mux.GetTargets().SetCount(i + 1, buffers.back().get());
        }
    }
    std::vector<std::unique_ptr<CBufferMIDITarget>> buffers;
    CMIDITargetMux mux;
};

// Events handed over one at a time, as the host adapter does.
void BM_MuxRouteBlockEventByEvent(benchmark::State& state)
{
    CRouting routing;
    const CBlock block(RandomEvents(kBlock, kBlock));
    {
        CAllocationReport report(state);
        for (auto _ : state)
        {
            for (const CMIDIEvent& event : block.m_events)
                routing.mux.ReceiveEvent(event);
            for (auto& buffer : routing.buffers)
                buffer->Clear();
        }
    }
    SetEventCounters(state, kBlock);
}
BENCHMARK(BM_MuxRouteBlockEventByEvent);

void BM_MuxRouteBlockAsVector(benchmark::State& state)
{
    CRouting routing;
    const CBlock block(RandomEvents(kBlock, kBlock));
    {
        CAllocationReport report(state);
        for (auto _ : state)
        {
            routing.mux.ReceiveEvents(block);
            for (auto& buffer : routing.buffers)
                buffer->Clear();
        }
    }
    SetEventCounters(state, kBlock);
}
BENCHMARK(BM_MuxRouteBlockAsVector);

// Receive, then per buffer sort, limit to the block and advance: what each block costs.
void BM_MuxBlockCycle(benchmark::State& state)
{
    CRouting routing;
    const CBlock block(RandomEvents(kBlock, 2 * kBlock));
    {
        CAllocationReport report(state);
        for (auto _ : state)
        {
            routing.mux.ReceiveEvents(block);
            for (auto& buffer : routing.buffers)
            {
                buffer->Sort();
                buffer->LimitEvents(kBlock);
                benchmark::DoNotOptimize(buffer->GetEvents().GetCount());
                buffer->Advance(kBlock);
                buffer->Clear();
            }
        }
    }
    SetEventCounters(state, kBlock);
}
BENCHMARK(BM_MuxBlockCycle);

// The floor: copying the block into eight plain arrays.
void BM_CopyBlockBaseline(benchmark::State& state)
{
    const CBlock block(RandomEvents(kBlock, kBlock));
    std::vector<std::vector<CMIDIEvent>> arrays(kTargets, std::vector<CMIDIEvent>(4096));
    {
        CAllocationReport report(state);
        for (auto _ : state)
        {
            for (auto& array : arrays)
            {
                std::copy(block.m_events.begin(), block.m_events.end(), array.begin());
                benchmark::DoNotOptimize(array.data());
            }
        }
    }
    SetEventCounters(state, kBlock);
}
BENCHMARK(BM_CopyBlockBaseline);

} // namespace
