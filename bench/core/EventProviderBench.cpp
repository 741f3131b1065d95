// Cost of a notification against the plainest alternative: a loop of virtual calls over the same
// listeners. `Notify` is the most frequently called operation of the system; its goal is to stay
// within twice the plain loop. The multi-thread provider adds one uncontended lock and unlock.

#include "core/EventProvider.h"
#include "core/MTEventProvider.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace Velto::Core;
using Velto::System::CMTEventProvider;

namespace
{

// What a typical observer does on a change: bump some state of its own.
class CObserver
{
public:
    __attribute__((noinline)) void OnChanged() { benchmark::DoNotOptimize(++m_changes); }

private:
    std::int64_t m_changes = 0;
};

struct CListeners
{
    explicit CListeners(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            observers.push_back(std::make_unique<CObserver>());
            commands.push_back(
                std::make_unique<TCommand<CObserver>>(observers.back().get(), &CObserver::OnChanged));
            plain.push_back(commands.back().get());
        }
    }
    std::vector<std::unique_ptr<CObserver>> observers;
    std::vector<std::unique_ptr<TCommand<CObserver>>> commands;
    std::vector<ICommand*> plain;
};

void BM_PlainVirtualLoop(benchmark::State& state)
{
    CListeners listeners(static_cast<int>(state.range(0)));
    std::vector<ICommand*>& plain = listeners.plain;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(plain.data());
        for (ICommand* listener : plain)
            listener->Execute();
        benchmark::ClobberMemory();
    }
}

// The same loop behind a call, as `Notify` is: separates the cost of the call from that of the walk.
__attribute__((noinline)) void RunAll(const std::vector<ICommand*>& listeners)
{
    for (ICommand* listener : listeners)
        listener->Execute();
}

void BM_PlainVirtualLoopBehindACall(benchmark::State& state)
{
    CListeners listeners(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(listeners.plain.data());
        RunAll(listeners.plain);
        benchmark::ClobberMemory();
    }
}

template <class Provider> void BM_Notify(benchmark::State& state)
{
    CListeners listeners(static_cast<int>(state.range(0)));
    Provider provider;
    for (ICommand* listener : listeners.plain)
        provider.AddListener(listener);
    // Called as an observed object calls its own provider member after a change.
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&provider);
        provider.Notify();
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_PlainVirtualLoop)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_PlainVirtualLoopBehindACall)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK_TEMPLATE(BM_Notify, CEventProvider)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK_TEMPLATE(BM_Notify, CMTEventProvider)->Arg(1)->Arg(8)->Arg(64);

} // namespace
