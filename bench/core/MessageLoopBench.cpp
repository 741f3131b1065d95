// Message loop delivery latency, synchronous round trip and timer jitter on the system clock.
// Figures are reported as counters in microseconds (median and 99th percentile of the samples).

#include "core/Command.h"
#include "core/MessageLoop.h"
#include "core/TimeSource.h"
#include "core/WaitableEvent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

using Velto::System::CMessageLoop;

std::uint64_t Now()
{
    return Velto::System::GetTimeSource().GetAbsoluteTime();
}

// The time base turns units into nanoseconds, and the division by 1000 gives microseconds: with
// numer 125 and denom 3, 24 units are 1000 ns, or 1 us.
double UnitsToMicroseconds(double units)
{
    std::uint32_t numer = 1, denom = 1;
    Velto::System::GetTimeSource().GetTimeBase(numer, denom);
    return units * numer / denom / 1000.0;
}

// Nearest-rank percentile, with no interpolation: 5 samples at 0.5 give rank ceil(2.5) = 3, index
// 2. The samples come by value because sorting would otherwise reorder the caller's. The fraction
// must be above 0.
double Percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    const std::size_t index =
        std::min(samples.size() - 1, static_cast<std::size_t>(std::ceil(fraction * samples.size())) - 1);
    return samples[index];
}

void Report(benchmark::State& state, const std::vector<double>& microseconds)
{
    state.counters["median_us"] = Percentile(microseconds, 0.5);
    state.counters["p99_us"] = Percentile(microseconds, 0.99);
    state.counters["max_us"] = Percentile(microseconds, 1.0);
}

class CStampCommand : public Velto::Core::ICommand
{
public:
    void Execute() override
    {
        // Stamped before the signal, since the waiting thread reads ranAt once it wakes.
        ranAt = Now();
        done.Signal();
    }
    std::uint64_t ranAt = 0;
    Velto::System::CWaitableEvent done;
};

// From InvokeAsync on the calling thread to the start of the command on an idle loop.
void BM_InvokeAsyncLatency(benchmark::State& state)
{
    CMessageLoop loop;
    loop.Start();
    CStampCommand command;
    std::vector<double> samples;
    samples.reserve(100000);
    for (auto _ : state)
    {
        const std::uint64_t postedAt = Now();
        loop.InvokeAsync(&command, false);
        command.done.Wait(-1);
        // Subtracting the integer stamps before the conversion keeps small differences exact even
        // when the stamps are too large for a double.
        samples.push_back(UnitsToMicroseconds(static_cast<double>(command.ranAt - postedAt)));
    }
    Report(state, samples);
}
BENCHMARK(BM_InvokeAsyncLatency)->Iterations(20000)->UseRealTime();

class CNoOp : public Velto::Core::ICommand
{
public:
    void Execute() override { benchmark::ClobberMemory(); }
};

// A synchronous call from another thread: queue, wake, run, complete, return.
void BM_InvokeSyncRoundTrip(benchmark::State& state)
{
    CMessageLoop loop;
    loop.Start();
    CNoOp command;
    std::vector<double> samples;
    samples.reserve(100000);
    for (auto _ : state)
    {
        const std::uint64_t start = Now();
        loop.InvokeSync(&command, false);
        samples.push_back(UnitsToMicroseconds(static_cast<double>(Now() - start)));
    }
    Report(state, samples);
}
BENCHMARK(BM_InvokeSyncRoundTrip)->Iterations(20000)->UseRealTime();

// Stores the time between successive runs: runs at 100, 110 and 121 leave 10 and 11. The first run
// only sets last, where 0 means no run yet. Capacity is the limit, so the vector does not
// reallocate inside the callback, and without a prior reserve nothing is sure to be recorded.
class CTimerProbe : public Velto::Core::ICommand
{
public:
    void Execute() override
    {
        const std::uint64_t now = Now();
        if (last != 0 && runs.size() < runs.capacity())
            runs.push_back(now - last);
        last = now;
    }
    std::uint64_t last = 0;
    std::vector<std::uint64_t> runs;
};

// Deviation of each interval between two runs from the period, over 2 s.
void BM_TimerJitter(benchmark::State& state)
{
    const int period = static_cast<int>(state.range(0));
    std::vector<double> jitter;
    for (auto _ : state)
    {
        CMessageLoop loop;
        loop.Start();
        CTimerProbe probe;
        // About 2000 / period intervals fit in 2 s, plus 8 spare: 208 for a period of 10.
        probe.runs.reserve(static_cast<std::size_t>(2000 / period + 8));
        loop.AddTimer(period, &probe);
        const std::uint64_t start = Now();
        while (UnitsToMicroseconds(static_cast<double>(Now() - start)) < 2000000.0)
        {
            // Nothing signals this event, so the wait is just a pause between looks at the clock.
            Velto::System::CWaitableEvent pause;
            pause.Wait(50);
        }
        loop.RemoveTimer(&probe, false);
        // Early and late runs count alike: 10.3 ms or 9.7 ms at a period of 10 both give 300 us.
        for (std::uint64_t interval : probe.runs)
            jitter.push_back(std::fabs(UnitsToMicroseconds(static_cast<double>(interval)) - period * 1000.0));
        // Shows how much p99_us can say: below 100 samples its rank is the last one, so the
        // roughly 40 intervals of the 50 ms period make it equal to max_us.
        state.counters["intervals"] = static_cast<double>(probe.runs.size());
    }
    Report(state, jitter);
}
BENCHMARK(BM_TimerJitter)->Arg(10)->Arg(50)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
