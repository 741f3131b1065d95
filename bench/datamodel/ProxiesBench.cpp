// Costs of the timer and multi-thread proxies, each beside a baseline measured in the same run:
// - the source's side of a change: a timer proxy's listener (one counter step) and a parameter
//   multi-thread proxy's listener (pending value, comparison, coalesced post), reached through the
//   source's event, against the same event with an empty listener; target under 10 ns;
// - the GUI tick of 2000 idle timer proxies, per proxy, against reading one atomic per proxy;
//   target under 5 ns per proxy;
// - publishing one 1024-point curve through a timer proxy (tick, then the reader's copy), against
//   a bare clone of the curve.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObjectMTProxy.h"
#include "datamodel/CaptureObjectTimerProxy.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/ParamInfo.h"
#include "math/FunctionInterfaces.h"
#include "tests/core/FakeTimerProvider.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace Velto;
using namespace Velto::DataModel;

namespace
{

// A curve of 1024 points, as a plug-in's analyser publishes them.
class CBenchPointsCurve : public Math::IFunction
{
public:
    explicit CBenchPointsCurve(double offset, std::size_t points = 1024) : m_points(points)
    {
        for (std::size_t i = 0; i < m_points.size(); ++i)
            m_points[i] = offset + static_cast<double>(i);
    }
    bool SerializeTo(Serialization::IWriteDataStream&) const override { return false; }
    bool DeSerializeFrom(const Serialization::IReadDataStream&) override { return false; }
    const char* GetTypeId() const override { return "bench.points"; }
    double GetValue(double x) const override
    {
        return m_points[static_cast<std::size_t>(x) % m_points.size()];
    }
    IFunction* Clone() const override { return new CBenchPointsCurve(*this); }

private:
    std::vector<double> m_points;
};

// A curve source with a plain event and no lock: the proxy's own costs, not the factory's.
class CBenchCurveSource
    : public virtual TIConstCaptureObjectFactory<const Math::IFunction&, Objects::IConstCurveInfo>
{
public:
    Core::IEventProvider& GetValueChangedEvent() const override { return changed; }
    Math::IFunction* CreateValue() const override { return curve.Clone(); }
    const Objects::IConstCurveInfo& GetInfo() const override { return info; }
    const Objects::IConstCurveInfo& GetInfo() override { return info; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return started; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return ended; }
    bool IsCapturing() const override { return false; }

    explicit CBenchCurveSource(std::size_t points = 1024) : curve(0.0, points) {}

    CBenchPointsCurve curve;
    Objects::CCurveInfo info;
    mutable Core::CEventProvider changed, started, ended;
};

class CBenchParamSource : public virtual IConstCaptureParam
{
public:
    Core::IEventProvider& GetValueChangedEvent() const override { return changed; }
    double GetValue() const override { return value; }
    const Objects::IConstParamInfo& GetInfo() const override { return info; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return started; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return ended; }
    bool IsCapturing() const override { return false; }

    double value = 0.0;
    Objects::CParamInfo info;
    mutable Core::CEventProvider changed, started, ended;
};

class CNothing : public Core::ICommand
{
public:
    void Execute() override {}
};

void BM_SourceChange_Baseline_EmptyListener(benchmark::State& state)
{
    Core::CEventProvider changed;
    CNothing nothing;
    changed.AddListener(&nothing);
    for (auto _ : state)
        changed.Notify();
}
BENCHMARK(BM_SourceChange_Baseline_EmptyListener);

void BM_SourceChange_TimerProxy(benchmark::State& state)
{
    TessellarTest::CFakeTimerProvider timers;
    CBenchCurveSource source;
    CConstCurveTimerProxy proxy(source, timers);
    for (auto _ : state)
        source.changed.Notify();
    benchmark::DoNotOptimize(proxy.HasPendingChange());
}
BENCHMARK(BM_SourceChange_TimerProxy);

// Push mode with an update already waiting: the common case of a burst.
void BM_SourceChange_ParamMTProxy(benchmark::State& state)
{
    TessellarTest::CFakeInvoker proxySide, sourceSide;
    CBenchParamSource source;
    CConstParamMTProxy proxy(&source, &proxySide, &sourceSide);
    double value = 0.0;
    for (auto _ : state)
    {
        source.value = (value += 1.0);
        source.changed.Notify();
    }
    state.counters["queued"] = static_cast<double>(proxySide.GetQueued());
}
BENCHMARK(BM_SourceChange_ParamMTProxy);

constexpr int kIdleProxies = 2000;

void BM_IdleTick_Baseline_AtomicLoads(benchmark::State& state)
{
    std::vector<std::atomic<std::uint32_t>> flags(kIdleProxies);
    for (auto _ : state)
    {
        std::uint32_t sum = 0;
        for (auto& flag : flags)
            sum += flag.load(std::memory_order_acquire);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kIdleProxies);
}
BENCHMARK(BM_IdleTick_Baseline_AtomicLoads);

void BM_IdleTick_2000TimerProxies(benchmark::State& state)
{
    TessellarTest::CFakeTimerProvider timers;
    std::vector<std::unique_ptr<CBenchCurveSource>> sources;
    std::vector<std::unique_ptr<CConstCurveTimerProxy>> proxies;
    for (int i = 0; i < kIdleProxies; ++i)
    {
        sources.push_back(std::make_unique<CBenchCurveSource>(1));
        proxies.push_back(std::make_unique<CConstCurveTimerProxy>(*sources.back(), timers));
    }
    for (auto _ : state)
        for (auto& proxy : proxies)
            proxy->OnTimer();
    state.SetItemsProcessed(state.iterations() * kIdleProxies);
}
BENCHMARK(BM_IdleTick_2000TimerProxies);

void BM_PublishCurve_Baseline_Clone(benchmark::State& state)
{
    CBenchPointsCurve curve(1.0);
    for (auto _ : state)
    {
        std::unique_ptr<Math::IFunction> copy(curve.Clone());
        benchmark::DoNotOptimize(copy->GetValue(3.0));
    }
}
BENCHMARK(BM_PublishCurve_Baseline_Clone);

void BM_PublishCurve_TimerProxy1024(benchmark::State& state)
{
    TessellarTest::CFakeTimerProvider timers;
    CBenchCurveSource source;
    CConstCurveTimerProxy proxy(source, timers);
    for (auto _ : state)
    {
        source.changed.Notify();
        proxy.OnTimer();
        benchmark::DoNotOptimize(proxy.GetValue().GetValue(3.0));
    }
}
BENCHMARK(BM_PublishCurve_TimerProxy1024);

} // namespace
