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

void BM_BaselineLog(benchmark::State& state)
{
    const auto inputs = MakeInputs(20, 20000);
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(std::log(inputs[i]));
        i = (i + 1) % kInputs;
    }
}
BENCHMARK(BM_BaselineLog);

void BM_BaselinePow(benchmark::State& state)
{
    const auto inputs = MakeInputs(0, 1);
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(std::pow(1001.0, inputs[i]));
        i = (i + 1) % kInputs;
    }
}
BENCHMARK(BM_BaselinePow);

void BM_ValueToPosition(benchmark::State& state)
{
    CParamInfo info(2, 20, 20000, 1000);
    CParamViewerConfig config(info);
    config.SetResponseCurve(static_cast<int>(state.range(0)));
    const auto inputs = MakeInputs(20, 20000);
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(config.ValueToPosition(inputs[i], true));
        i = (i + 1) % kInputs;
    }
}
BENCHMARK(BM_ValueToPosition)->DenseRange(0, 12);

void BM_PositionToValue(benchmark::State& state)
{
    CParamInfo info(2, 20, 20000, 1000);
    CParamViewerConfig config(info);
    config.SetResponseCurve(static_cast<int>(state.range(0)));
    const auto inputs = MakeInputs(0, 1);
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(config.PositionToValue(inputs[i]));
        i = (i + 1) % kInputs;
    }
}
BENCHMARK(BM_PositionToValue)->DenseRange(0, 12);

// The logarithmic scale of frequency knobs, with quantisation: the dearest common setting.
void BM_LogScaleQuantised(benchmark::State& state)
{
    CParamInfo info(2, 20, 20000, 1000);
    CParamViewerConfig config(info);
    config.SetLogScale(true);
    config.SetPositionsCount(1001);
    const auto inputs = MakeInputs(20, 20000);
    std::size_t i = 0;
    for (auto _ : state)
    {
        const double p = config.ValueToPosition(inputs[i], true);
        benchmark::DoNotOptimize(config.PositionToValue(p));
        i = (i + 1) % kInputs;
    }
}
BENCHMARK(BM_LogScaleQuantised);

} // namespace
