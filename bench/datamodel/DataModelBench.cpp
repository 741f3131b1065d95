// Costs of the most frequent data model operations, each beside a baseline measured in the same
// run: a parameter's SetValue against a plain virtual setter that runs the same listeners, and
// value texts.

#include "datamodel/CaptureParam.h"
#include "datamodel/MTCaptureParam.h"
#include "datamodel/ParamDataToText.h"
#include "datamodel/ParamInfo.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Velto::DataModel::Objects;

namespace
{

class CNop
{
public:
    void Run() { benchmark::ClobberMemory(); }
    Velto::Core::TCommand<CNop> command{this, &CNop::Run};
};

// The baseline: a virtual setter that stores and runs its listeners directly.
class IPlainValue
{
public:
    virtual void SetValue(double value) = 0;
    virtual ~IPlainValue() = default;
};

class CPlainValue : public IPlainValue
{
public:
    void SetValue(double value) override
    {
        m_value = value;
        for (Velto::Core::ICommand* listener : listeners)
            listener->Execute();
    }
    std::vector<Velto::Core::ICommand*> listeners;

private:
    double m_value = 0.0;
};

void BM_PlainVirtualSetter(benchmark::State& state)
{
    auto value = std::make_unique<CPlainValue>();
    std::vector<CNop> nops(static_cast<std::size_t>(state.range(0)));
    for (CNop& nop : nops)
        value->listeners.push_back(&nop.command);
    IPlainValue* target = value.get();
    benchmark::DoNotOptimize(target);
    double x = 0.25;
    for (auto _ : state)
    {
        target->SetValue(x);
        x = 1.0 - x;
    }
}
BENCHMARK(BM_PlainVirtualSetter)->Arg(0)->Arg(1)->Arg(8);

template <class TParam> void BM_SetValue(benchmark::State& state)
{
    auto param = std::make_unique<TParam>();
    param->GetParamInfo().SetMax(1.0);
    std::vector<CNop> nops(static_cast<std::size_t>(state.range(0)));
    for (CNop& nop : nops)
        param->GetValueChangedEvent().AddListener(&nop.command);
    Velto::DataModel::ICaptureParam* target = param.get();
    benchmark::DoNotOptimize(target);
    double x = 0.25;
    for (auto _ : state)
    {
        target->SetValue(x); // every call changes the value
        x = 1.0 - x;
    }
    for (CNop& nop : nops)
        param->GetValueChangedEvent().DetachListener(&nop.command);
}
BENCHMARK_TEMPLATE(BM_SetValue, CCaptureParam)->Arg(0)->Arg(1)->Arg(8);
BENCHMARK_TEMPLATE(BM_SetValue, CMTCaptureParam)->Arg(0)->Arg(1)->Arg(8);

void BM_ValueToTextPlain(benchmark::State& state)
{
    const CParamInfo info(2, 20.0, 20000.0, 1000.0, "Frequency", "Hz");
    const IParamValueToText& converter = info.GetValueToText();
    double x = 1234.5;
    for (auto _ : state)
    {
        char* text = nullptr;
        converter.ValueToText(x, text);
        benchmark::DoNotOptimize(text);
        delete[] text;
        x += 0.25;
    }
}
BENCHMARK(BM_ValueToTextPlain);

// A real parameter with a unit, shown as a label: "{text_value} {unit}" with an SI-prefixed,
// trimmed value text.
void BM_ValueToTextWithUnit(benchmark::State& state)
{
    CParamInfo info(2, 20.0, 20000.0, 1000.0, "Frequency", "Hz");
    auto* own = new CParamValueToText("%.2f", true, "{value}");
    own->SetDropTrailingZeros(true);
    own->SetAddSpaceAfterValue(true);
    info.SetValueToText(own, true);
    CParamDataToText label("%.1f", false, "{text_value}{unit}");
    label.SetParamInfo(info);
    double x = 1234.5;
    for (auto _ : state)
    {
        char* text = nullptr;
        label.ValueToText(x, text);
        benchmark::DoNotOptimize(text);
        delete[] text;
        x += 0.25;
    }
}
BENCHMARK(BM_ValueToTextWithUnit);

} // namespace
