// Costs of the value factories on the audio side, each beside a baseline measured in the same run:
// - consuming changed inputs (per item: take a reference to the new item, drop the old one, clear
//   the flag) against the bare atomic operations it is made of;
// - publishing one output string and one 256-point curve per block (try-lock, refresh the filter's
//   objects, point the factories at them, clear, notify) against a try-lock and two stores.
// The audio side's allocations per block are counted by the allocation hook the tests use
// ("heap" calls, allocations and frees, per iteration; the target is 0).

#include "core/CriticalSection.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/StringInfo.h"
#include "support/AllocationHook.h"
#include "tests/datamodel/FactoryKinds.h"
#include "tests/datamodel/FactoryTestSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using namespace Velto;
using Velto::Tests::CCurveKind;
using Velto::Tests::CStringKind;

constexpr int kInputs = 256;

// ---------------------------------------------------------------------------------------------
// Consumption of changed inputs

template <class Kind> void BM_ConsumeChangedInputs(benchmark::State& state)
{
    typename Kind::CInfo info;
    std::vector<const typename Kind::IInfo*> infoPointers(kInputs, &info);
    Tests::TPointerVector<typename Kind::IInfo> infos(infoPointers);
    System::CCriticalSection lock;
    Tests::TInputList<Kind> inputs(infos, &lock);
    Tests::TInputConsumer<Tests::TInputList<Kind>> consumer(inputs);
    consumer.Pass(lock);

    std::vector<typename Kind::Owner> values;
    for (int i = 0; i < 4; ++i)
        values.push_back(Kind::Make(i));
    int round = 0;
    Velto::Tests::CAllocationScope heap;
    heap.Pause();
    for (auto _ : state)
    {
        // The writer's stores are not timed: the old items stay pending, held by the consumer.
        for (int i = 0; i < kInputs; ++i)
            inputs.GetFactory(i).SetValue(Kind::Arg(values[static_cast<std::size_t>(round % 4)]));
        ++round;

        heap.Resume();
        const auto start = std::chrono::steady_clock::now();
        const int consumed = consumer.Pass(lock);
        const auto end = std::chrono::steady_clock::now();
        heap.Pause();
        benchmark::DoNotOptimize(consumed);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kInputs);
    state.counters["heap"] =
        benchmark::Counter(heap.GetAllocations() + heap.GetFrees(), benchmark::Counter::kAvgIterations);
}
BENCHMARK_TEMPLATE(BM_ConsumeChangedInputs, CStringKind)->UseManualTime();
BENCHMARK_TEMPLATE(BM_ConsumeChangedInputs, CCurveKind)->UseManualTime();

// Baseline: the same atomic operations on bare counters, and a plain flag store.
void BM_ConsumeBaseline(benchmark::State& state)
{
    struct CSlot
    {
        std::atomic<int> count{1};
        std::atomic<bool> changed{true};
    };
    std::vector<CSlot> slots(kInputs);
    std::vector<CSlot*> held(kInputs, nullptr);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kInputs; ++i)
        {
            CSlot& slot = slots[static_cast<std::size_t>(i)];
            if (!slot.changed.load(std::memory_order_acquire))
                continue;
            slot.count.fetch_add(1);
            if (held[static_cast<std::size_t>(i)] != nullptr)
                held[static_cast<std::size_t>(i)]->count.fetch_sub(1);
            held[static_cast<std::size_t>(i)] = &slot;
            slot.changed.store(false, std::memory_order_release);
        }
        const auto end = std::chrono::steady_clock::now();
        for (CSlot& slot : slots)
            slot.changed.store(true, std::memory_order_relaxed);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_ConsumeBaseline)->UseManualTime();

// ---------------------------------------------------------------------------------------------
// Publication of outputs

using CStringOutputs =
    Audio::Plugin::TConstMTCaptureObjectFactories<const char*, DataModel::Objects::IConstStringInfo,
                                                  DataModel::Objects::CStringInfo>;
using CCurveOutputs =
    Audio::Plugin::TConstMTCaptureObjectFactories<const Math::IFunction&, DataModel::Objects::IConstCurveInfo,
                                                  DataModel::Objects::CCurveInfo>;

// What a timer proxy does when told: raise a flag.
class CFlag
{
public:
    void Raise() { raised.store(true, std::memory_order_release); }
    std::atomic<bool> raised{false};
    Core::TCommand<CFlag> command{this, &CFlag::Raise};
};

// A filter with one output text and one 256-point output curve, published per block. With
// readers, a GUI thread copies both whenever told.
void BM_PublishStringAndCurve(benchmark::State& state)
{
    const bool withReader = state.range(0) != 0;
    DataModel::Objects::CStringInfo stringInfo;
    DataModel::Objects::CCurveInfo curveInfo;
    Tests::TPointerVector<DataModel::Objects::IConstStringInfo> stringInfos({&stringInfo});
    Tests::TPointerVector<DataModel::Objects::IConstCurveInfo> curveInfos({&curveInfo});
    char text[32] = "block 0";
    Tests::CSampledCurve curve;
    Tests::CTextVector texts({text});
    Tests::TPointerVector<Math::IFunction> curves({&curve});
    System::CCriticalSection lock;
    CStringOutputs stringOutputs(stringInfos, texts, &lock);
    CCurveOutputs curveOutputs(curveInfos, curves, &lock);
    Tests::TOutputPublisher<CStringOutputs> stringPublisher(stringOutputs);
    Tests::TOutputPublisher<CCurveOutputs> curvePublisher(curveOutputs);
    CFlag stringFlag, curveFlag;
    stringOutputs.GetAt(0).GetValueChangedEvent().AddListener(&stringFlag.command);
    curveOutputs.GetAt(0).GetValueChangedEvent().AddListener(&curveFlag.command);

    std::atomic<bool> stop{false};
    std::thread reader;
    if (withReader)
    {
        reader = std::thread(
            [&]
            {
                while (!stop.load(std::memory_order_acquire))
                {
                    if (stringFlag.raised.exchange(false))
                        delete[] stringOutputs.GetAt(0).CreateValue();
                    if (curveFlag.raised.exchange(false))
                        delete curveOutputs.GetAt(0).CreateValue();
                    std::this_thread::yield();
                }
            });
    }

    long block = 0;
    long skipped = 0;
    Velto::Tests::CAllocationScope heap;
    for (auto _ : state)
    {
        ++block;
        // The filter's objects change only under the output lock; a busy lock skips the block.
        if (!lock.TryLock())
        {
            ++skipped;
            continue;
        }
        char* end = std::to_chars(text + 6, text + sizeof(text) - 1, block).ptr;
        *end = '\0';
        curve.Fill(static_cast<double>(block % 100));
        stringOutputs.GetFactory(0).SetValueReference(text);
        curveOutputs.GetFactory(0).SetValueReference(curve);
        lock.Unlock();
        stringPublisher.Pass(lock, true, [](CStringOutputs&) {});
        curvePublisher.Pass(lock, true, [](CCurveOutputs&) {});
    }
    heap.Pause();
    state.counters["heap"] =
        benchmark::Counter(heap.GetAllocations() + heap.GetFrees(), benchmark::Counter::kAvgIterations);
    state.counters["skipped"] =
        benchmark::Counter(static_cast<double>(skipped), benchmark::Counter::kAvgIterations);
    stop.store(true, std::memory_order_release);
    if (reader.joinable())
        reader.join();
    stringOutputs.GetAt(0).GetValueChangedEvent().DetachListener(&stringFlag.command);
    curveOutputs.GetAt(0).GetValueChangedEvent().DetachListener(&curveFlag.command);
}
BENCHMARK(BM_PublishStringAndCurve)->Arg(0)->Arg(1)->UseRealTime();

// Baseline: the try-lock and the filter's own refresh of its objects, without the factories.
void BM_PublishBaseline(benchmark::State& state)
{
    char text[32] = "block 0";
    Tests::CSampledCurve curve;
    System::CCriticalSection lock;
    long block = 0;
    for (auto _ : state)
    {
        ++block;
        if (!lock.TryLock())
            continue;
        char* end = std::to_chars(text + 6, text + sizeof(text) - 1, block).ptr;
        *end = '\0';
        curve.Fill(static_cast<double>(block % 100));
        lock.Unlock();
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(curve);
    }
}
BENCHMARK(BM_PublishBaseline)->UseRealTime();

// The reader's side for scale: one copy of the 256-point curve.
void BM_CopyCurveOutput(benchmark::State& state)
{
    DataModel::Objects::CCurveInfo curveInfo;
    Tests::TPointerVector<DataModel::Objects::IConstCurveInfo> curveInfos({&curveInfo});
    Tests::CSampledCurve curve;
    Tests::TPointerVector<Math::IFunction> curves({&curve});
    System::CCriticalSection lock;
    CCurveOutputs outputs(curveInfos, curves, &lock);
    for (auto _ : state)
        delete outputs.GetAt(0).CreateValue();
}
BENCHMARK(BM_CopyCurveOutput);

} // namespace
