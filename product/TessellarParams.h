#pragma once

// The chain's parameter, meter and custom property tables. An entry's index is its identity: the
// host, stored state, the skin and the processing all address values by index, so the order here
// never changes.

#include "audio/dsp/BaseCoreDSPFilter.h"

namespace PluginsFilters
{

namespace TessellarParams
{
inline constexpr int kColumns = 0;
inline constexpr int kRows = 1;
inline constexpr int kMix = 2;
inline constexpr int kInGain = 3;
inline constexpr int kOutGain = 4;
inline constexpr int kLevelMeters = 5;
inline constexpr int kSumming = 6;
inline constexpr int kFirstPower = 7;
inline constexpr int kFirstPreGain = 15;
inline constexpr int kFirstPostGain = 23;
inline constexpr int kFirstFlipPhase = 31;
inline constexpr int kFirstControl = 39;
inline constexpr int kFirstSolo = 79;
inline constexpr int kParamCount = 87;

inline constexpr int kRowCount = 8;
inline constexpr int kControlCount = 40;

inline constexpr int kFirstSlotProperty = 0;
inline constexpr int kSlotCount = 64;
inline constexpr int kMappingTableProperty = 64;
inline constexpr int kRoutingTableProperty = 65;
inline constexpr int kCustomPropertyCount = 66;

// The meters' floor and the value of a meter without a channel.
inline constexpr double kMeterFloor = -60.0;

// The 87 input descriptions, built once per process.
const Velto::Audio::DSP::CBaseCoreDSPFilter::CParamInfos& GetInputParamInfos();
// Name "Out", type real, -60 to 0 dB, default -60, "%+.2f".
const Velto::DataModel::Objects::CParamInfo& GetMeterTemplate();
// Level and hold per input channel, then per output channel, then one unnamed entry.
void FillOutputParamInfos(Velto::Audio::DSP::CBaseCoreDSPFilter::CParamInfos& infos, int maxInputs,
                          int maxOutputs);
// Slots 0 to 63 with the automatic I/O mapping factory, the mapping table, the routing table with
// port 0 feeding every slot.
void FillCustomPropertyInfos(Velto::Audio::DSP::CBaseCoreDSPFilter::CCustomPropertyInfos& infos);

} // namespace TessellarParams

} // namespace PluginsFilters
