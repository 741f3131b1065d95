// Cost of one value-to-position and one position-to-value mapping of a widget's parameter
// configuration, per response curve (argument: the curve index, 0 "log3" ... 12 "exp3"), beside
// the baselines measured in the same run: one std::log and one std::pow call over the same inputs.
// Goal: each mapping within twice the dearer baseline.

#include "datamodel/ParamInfo.h"
#include "gui/widgets/ParamViewerConfig.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

using Velto::DataModel::Controls::CParamViewerConfig;
using Velto::DataModel::Objects::CParamInfo;

namespace
{

constexpr std::size_t kInputs = 64;

std::array<double, kInputs> MakeInputs(double min, double max)
{
    std::array<double, kInputs> inputs{};
    for (std::size_t i = 0; i < kInputs; ++i)
        inputs[i] = min + (max - min) * static_cast<double>(i) / (kInputs - 1);
    return inputs;
}

// Runs `map` once per iteration, cycling through the inputs.
template <class Map> void Cycle(benchmark::State& state, const std::array<double, kInputs>& inputs, Map map)
{
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map(inputs[i]));
        i = (i + 1) % kInputs;
    }
}

// A frequency knob's description, 20 Hz .. 20 kHz, and its configuration.
struct SFrequencyKnob
{
    CParamInfo info{2, 20, 20000, 1000};
    CParamViewerConfig config{info};
};

void BM_BaselineLog(benchmark::State& state)
{
    Cycle(state, MakeInputs(20, 20000), [](double x) { return std::log(x); });
}
BENCHMARK(BM_BaselineLog);

void BM_BaselinePow(benchmark::State& state)
{
    Cycle(state, MakeInputs(0, 1), [](double x) { return std::pow(1001.0, x); });
}
BENCHMARK(BM_BaselinePow);

void BM_ValueToPosition(benchmark::State& state)
{
    SFrequencyKnob knob;
    knob.config.SetResponseCurve(static_cast<int>(state.range(0)));
    Cycle(state, MakeInputs(20, 20000), [&](double value) { return knob.config.ValueToPosition(value, true); });
}
BENCHMARK(BM_ValueToPosition)->DenseRange(0, 12);

void BM_PositionToValue(benchmark::State& state)
{
    SFrequencyKnob knob;
    knob.config.SetResponseCurve(static_cast<int>(state.range(0)));
    Cycle(state, MakeInputs(0, 1), [&](double position) { return knob.config.PositionToValue(position); });
}
BENCHMARK(BM_PositionToValue)->DenseRange(0, 12);

// The logarithmic scale of frequency knobs, with quantisation: the dearest common setting.
void BM_LogScaleQuantised(benchmark::State& state)
{
    SFrequencyKnob knob;
    knob.config.SetLogScale(true);
    knob.config.SetPositionsCount(1001);
    Cycle(state, MakeInputs(20, 20000),
          [&](double value) { return knob.config.PositionToValue(knob.config.ValueToPosition(value, true)); });
}
BENCHMARK(BM_LogScaleQuantised);

} // namespace
