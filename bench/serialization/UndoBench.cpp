// Recording undo snapshots of a state of n doubles of which one changed per step: the time per
// recorded step and the bytes that each step keeps, against a history that keeps a full memory
// data object per step (the baseline, measured in the same run). Bytes kept are the growth of the
// allocator's bytes in use (glibc mallinfo2) over many steps kept without a depth limit.

#include "serialization/IncrementalHistoryManager.h"
#include "serialization/MemDataObject.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Velto::Serialization;

constexpr int kDepth = 128;      // the product's undo depth
constexpr int kKeptSteps = 1000; // steps over which bytes kept are averaged

class CState : public virtual ISerializable
{
public:
    explicit CState(int count) : m_values(static_cast<std::size_t>(count))
    {
        for (int i = 0; i < count; ++i)
        {
            m_keys.push_back("param" + std::to_string(i));
            m_values[static_cast<std::size_t>(i)] = i * 0.001;
        }
    }

    // Changes one value, a different one each step.
    void Step()
    {
        m_values[m_next % m_values.size()] += 1.0;
        ++m_next;
    }

    bool SerializeTo(IWriteDataStream& stream) const override
    {
        bool ok = true;
        for (std::size_t i = 0; i < m_values.size(); ++i)
            ok = stream.WriteDouble(m_keys[i].c_str(), m_values[i]) && ok;
        return ok;
    }

    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        for (std::size_t i = 0; i < m_values.size(); ++i)
            stream.ReadDouble(m_keys[i].c_str(), m_values[i]);
        return true;
    }

private:
    std::vector<std::string> m_keys;
    std::vector<double> m_values;
    std::size_t m_next = 0;
};

double BytesInUse()
{
    return static_cast<double>(mallinfo2().uordblks);
}

// The bytes each recorded step keeps, and those of the first (full) snapshot.
void MeasureUndoBytes(int count, double& perStep, double& fullSnapshot)
{
    CState state(count);
    CIncrementalHistoryManager history(&state);
    const double empty = BytesInUse();
    history.RecordState();
    const double first = BytesInUse();
    for (int i = 0; i < kKeptSteps; ++i)
    {
        state.Step();
        history.RecordState();
    }
    fullSnapshot = first - empty;
    perStep = (BytesInUse() - first) / kKeptSteps;
}

void MeasureFullCopyBytes(int count, double& perStep)
{
    CState state(count);
    std::vector<std::unique_ptr<CMemDataObject>> kept;
    kept.reserve(kKeptSteps);
    const double before = BytesInUse();
    for (int i = 0; i < kKeptSteps; ++i)
    {
        state.Step();
        kept.push_back(std::make_unique<CMemDataObject>());
        state.SerializeTo(*kept.back());
    }
    perStep = (BytesInUse() - before) / kKeptSteps;
}

void UndoRecordOneChange(benchmark::State& bench)
{
    const int count = static_cast<int>(bench.range(0));
    CState state(count);
    CIncrementalHistoryManager history(&state);
    history.SetMaxDepth(kDepth);
    history.RecordState();
    for (auto _ : bench)
    {
        state.Step();
        history.RecordState();
    }
    double perStep = 0;
    double full = 0;
    MeasureUndoBytes(count, perStep, full);
    bench.counters["bytes_kept_per_step"] = perStep;
    bench.counters["full_snapshot_bytes"] = full;
}
BENCHMARK(UndoRecordOneChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Baseline: a history that keeps the whole state per step in a memory data object.
void FullCopyRecordOneChange(benchmark::State& bench)
{
    const int count = static_cast<int>(bench.range(0));
    CState state(count);
    std::deque<std::unique_ptr<CMemDataObject>> kept;
    for (auto _ : bench)
    {
        state.Step();
        kept.push_back(std::make_unique<CMemDataObject>());
        state.SerializeTo(*kept.back());
        if (kept.size() > kDepth)
            kept.pop_front();
    }
    double perStep = 0;
    MeasureFullCopyBytes(count, perStep);
    bench.counters["bytes_kept_per_step"] = perStep;
}
BENCHMARK(FullCopyRecordOneChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One undo and one redo of a one-value step, with incremental restore.
void UndoRedoOneChange(benchmark::State& bench)
{
    const int count = static_cast<int>(bench.range(0));
    CState state(count);
    CIncrementalHistoryManager history(&state);
    history.SetIncrementalRestore(true);
    history.RecordState();
    state.Step();
    history.RecordState();
    for (auto _ : bench)
    {
        history.Undo();
        history.Redo();
    }
}
BENCHMARK(UndoRedoOneChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
