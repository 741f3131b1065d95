#pragma once

// The small decisions between a processor's descriptions and whoever hosts it: channel counts a
// host can use, which supported configurations are offered to a host, and how a controller or
// host value in 0..1 maps onto a parameter's range through a curve, and back.
//
// Threads: pure functions of their arguments; the curve conversions run per controller event on
// the audio thread and allocate nothing. ListHostConfigurations allocates and runs off it.

#include "audio/dsp/ProcessInfo.h"
#include "core/Array.h"

namespace Velto::DataModel::Objects
{
class IConstParamInfo;
}

namespace Velto::Audio::Plugin
{
class IMIDICCSetting;
}

namespace Velto::Audio::DSP
{

// A count of 0 takes the other direction's count; two zeros give 2 each.
void NormalizeChannelCounts(int& inputs, int& outputs);
// The configuration's channel counts, normalised.
void GetMainChannelCounts(const IIOConfiguration& configuration, int& inputs, int& outputs);
// The largest bus counts of the main and every supported configuration; input buses without an
// output bus give one output bus.
void GetMaxBusCounts(const IProcessInfo& info, int& inputBuses, int& outputBuses);
// More than one input bus: a side chain.
bool HasMultipleInputBuses(const IIOConfiguration& configuration);
// Some supported configuration has a side chain; the main one decides for an empty list.
bool SupportsMultipleInputBuses(const IProcessInfo& info);
// The indexes of the configurations offered to a host, ordered by main input then main output
// count: one per pair of main counts, side chains and more output buses preferred. [0] for an
// empty list (the main configuration); empty when nothing is valid.
Velto::Core::Array<int> ListHostConfigurations(const IProcessInfo& info);

// Controller position x (not clamped) to a parameter value through the setting's curve and range.
double NormalizedPositionToValue(const Velto::DataModel::Objects::IConstParamInfo& param,
                                 const Velto::Audio::Plugin::IMIDICCSetting& setting, double normalized);
// A parameter value to a controller position in 0..1.
double ValueToNormalizedPosition(const Velto::DataModel::Objects::IConstParamInfo& param,
                                 const Velto::Audio::Plugin::IMIDICCSetting& setting, double value);

} // namespace Velto::Audio::DSP
