/*
 * Answers three kinds of question from a processor's descriptions: channel and bus counts, which
 * supported configurations to offer, and conversion between a 0..1 position and a parameter value.
 * The listing drops configurations outside the host limits, then keeps one index per pair of main
 * counts in an ordered map. Both conversions build the same range from the setting's minimum,
 * maximum and curve, one applying the forward function and the other the inverse. No state is kept
 * between calls.
 */
#include "audio/dsp/ChannelNegotiation.h"

#include "audio/midi/MIDICCSetting.h"
#include "datamodel/ParamInfo.h"
#include "math/MappingTypes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace Velto::Audio::DSP
{

void NormalizeChannelCounts(int& inputs, int& outputs)
{
    if (inputs == 0)
        inputs = outputs;
    if (outputs == 0)
        outputs = inputs;
    // Both are still 0 only if both came in as 0: a pair of 0 and 6 has become 6 and 6 by now.
    if (inputs == 0 && outputs == 0)
        inputs = outputs = 2;
}

void GetMainChannelCounts(const IIOConfiguration& configuration, int& inputs, int& outputs)
{
    inputs = configuration.GetInputs().GetCount();
    outputs = configuration.GetOutputs().GetCount();
    NormalizeChannelCounts(inputs, outputs);
}

void GetMaxBusCounts(const IProcessInfo& info, int& inputBuses, int& outputBuses)
{
    inputBuses = info.GetInputBuses().GetCount();
    outputBuses = info.GetOutputBuses().GetCount();
    const auto& list = info.GetConfigurations();
    for (int i = 0; i < list.GetCount(); ++i)
    {
        inputBuses = std::max(inputBuses, list.GetAt(i).GetInputBuses().GetCount());
        outputBuses = std::max(outputBuses, list.GetAt(i).GetOutputBuses().GetCount());
    }
    if (inputBuses > 0 && outputBuses == 0)
        outputBuses = 1;
}

bool HasMultipleInputBuses(const IIOConfiguration& configuration)
{
    return configuration.GetInputBuses().GetCount() > 1;
}

bool SupportsMultipleInputBuses(const IProcessInfo& info)
{
    const auto& list = info.GetConfigurations();
    if (list.GetCount() == 0)
        return HasMultipleInputBuses(info);
    for (int i = 0; i < list.GetCount(); ++i)
        if (HasMultipleInputBuses(list.GetAt(i)))
            return true;
    return false;
}

namespace
{

// Holds for an empty list too, so a configuration with buses on one side only is judged by that
// side.
bool BusesWithin(const Velto::Containers::IVector<IBusInfo>& buses, int low, int high)
{
    for (int i = 0; i < buses.GetCount(); ++i)
    {
        const int n = buses.GetAt(i).GetChannelCount();
        if (n < low || n > high)
            return false;
    }
    return true;
}

bool IsValidHostConfiguration(const IIOConfiguration& c)
{
    // Without buses the plain channel counts decide, and 0 is allowed; as soon as either side has
    // a bus, each bus needs 1 to 9 channels.
    if (c.GetInputBuses().GetCount() == 0 && c.GetOutputBuses().GetCount() == 0)
        return c.GetInputs().GetCount() <= 8 && c.GetOutputs().GetCount() <= 8;
    return BusesWithin(c.GetInputBuses(), 1, 9) && BusesWithin(c.GetOutputBuses(), 1, 9);
}

int MainCount(const Velto::Containers::IVector<IBusInfo>& buses, int channels)
{
    return buses.GetCount() > 0 ? buses.GetAt(0).GetChannelCount() : channels;
}

// Whether configuration c takes the key held by e.
bool Replaces(const IIOConfiguration& c, const IIOConfiguration& e)
{
    // A side chain outranks the number of output buses: 2 input buses with 1 output bus replace 1
    // with 3, never the reverse. On a tie the earlier entry stays.
    const bool eSide = e.GetInputBuses().GetCount() > 1;
    const bool cSide = c.GetInputBuses().GetCount() > 1;
    if (!eSide && cSide)
        return true;
    return c.GetOutputBuses().GetCount() > e.GetOutputBuses().GetCount() && eSide == cSide;
}

} // namespace

Velto::Core::Array<int> ListHostConfigurations(const IProcessInfo& info)
{
    Velto::Core::Array<int> result;
    const auto& list = info.GetConfigurations();
    if (list.GetCount() == 0)
    {
        // This 0 means info itself, so it must not be used to index the empty list.
        result.SetCount(1, 0);
        return result;
    }
    std::map<std::pair<int, int>, int> kept;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        const IIOConfiguration& c = list.GetAt(i);
        if (!IsValidHostConfiguration(c))
            continue;
        const std::pair<int, int> key(MainCount(c.GetInputBuses(), c.GetInputs().GetCount()),
                                      MainCount(c.GetOutputBuses(), c.GetOutputs().GetCount()));
        const auto found = kept.find(key);
        if (found == kept.end())
            kept.emplace(key, i);
        else if (Replaces(c, list.GetAt(found->second)))
            found->second = i;
    }
    result.Reserve(static_cast<int>(kept.size()));
    // The map's key order sorts the result: 2/2, 1/2 and 2/2 with a side chain at indexes 0, 1 and
    // 2 give 1, 2.
    for (const auto& entry : kept)
        result.SetCount(result.GetCount() + 1, entry.second);
    return result;
}

namespace
{

struct CCurveRange
{
    const Velto::Math::IFunction* forward = nullptr;
    const Velto::Math::IFunction* inverse = nullptr;
    double low = 0.0;
    double high = 0.0;
};

CCurveRange GetCurveRange(const Velto::DataModel::Objects::IConstParamInfo& param,
                          const Velto::Audio::Plugin::IMIDICCSetting& setting)
{
    CCurveRange range;
    Velto::Math::GetMappingFunctionPair(setting.GetCurve(), range.forward, range.inverse);
    const auto& mapper = param.GetPositionMapper();
    range.low = mapper.ValueToPosition(setting.GetMin());
    range.high = mapper.ValueToPosition(setting.GetMax());
    return range;
}

} // namespace

double NormalizedPositionToValue(const Velto::DataModel::Objects::IConstParamInfo& param,
                                 const Velto::Audio::Plugin::IMIDICCSetting& setting, double normalized)
{
    const CCurveRange range = GetCurveRange(param, setting);
    const double f = range.forward != nullptr ? range.forward->GetValue(normalized) : normalized;
    // With range positions 0.2 and 0.6, an f of 0.5 gives position 0.4. A low above high runs the
    // range backwards.
    return param.GetPositionMapper().PositionToValue(range.low + (range.high - range.low) * f);
}

double ValueToNormalizedPosition(const Velto::DataModel::Objects::IConstParamInfo& param,
                                 const Velto::Audio::Plugin::IMIDICCSetting& setting, double value)
{
    const CCurveRange range = GetCurveRange(param, setting);
    double n = param.GetPositionMapper().ValueToPosition(value) - range.low;
    // When both ends coincide the division would be by zero, so the bare distance from low goes to
    // the clamp.
    if (range.low != range.high)
        n /= range.high - range.low;
    // NaN must be caught before the comparisons, which would turn it into 0. Clamping precedes the
    // inverse curve, so that the curve only receives 0..1.
    n = std::isnan(n) ? 1.0 : std::min(n, 1.0);
    n = std::max(0.0, n);
    return range.inverse != nullptr ? range.inverse->GetValue(n) : n;
}

} // namespace Velto::Audio::DSP
