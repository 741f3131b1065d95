/*
 * Builds the descriptions of the chain's parameters: its inputs, its level meters and its custom
 * properties. The input descriptions do not vary, so they are built once and shared by reference;
 * the meter and custom property lists are filled into containers the caller passes in, the meters'
 * size following from the channel counts. Entries are placed by index rather than appended, so
 * each list is sized before anything is written to it.
 */
#include "product/TessellarParams.h"

#include "audio/pluginhost/AutoAudioIOMapper.h"
#include "audio/pluginhost/MIDIRoutingTable.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamValueToText.h"

#include <cstdio>

namespace PluginsFilters::TessellarParams
{

namespace
{

using Velto::Audio::DSP::CBaseCoreDSPFilter;
using Velto::DataModel::Objects::CEnumToText;
using Velto::DataModel::Objects::CParamInfo;
using Velto::DataModel::Objects::CParamValueToText;
using Velto::DataModel::Objects::kParamTypeBoolean;
using Velto::DataModel::Objects::kParamTypeInteger;
using Velto::DataModel::Objects::kParamTypeReal;

// The default is 0, which stands for the first of the two items in `items`.
CParamInfo OnOff(const char* name, const char* items = "Off;On")
{
    return CParamInfo(kParamTypeBoolean, 0.0, 1.0, 0.0, name, "", "", new CEnumToText(items));
}

CParamInfo Real(const char* name, double min, double max, double defaultValue, const char* unit,
                const char* format)
{
    return CParamInfo(kParamTypeReal, min, max, defaultValue, name, unit, "", new CParamValueToText(format));
}

void BuildInputInfos(CBaseCoreDSPFilter::CParamInfos& infos)
{
    auto& v = infos.GetVector();
    v.SetSize(kParamCount, true);
    v[kColumns] = CParamInfo(kParamTypeInteger, 1.0, 8.0, 3.0, "Columns");
    v[kRows] = CParamInfo(kParamTypeInteger, 1.0, 8.0, 2.0, "Rows");
    v[kMix] = Real("Mix", 0.0, 100.0, 100.0, "%", "%.0f");
    v[kInGain] = Real("In Gain", -40.0, 40.0, 0.0, "dB", "%+.2f");
    v[kOutGain] = Real("Out Gain", -40.0, 40.0, 0.0, "dB", "%+.2f");
    v[kLevelMeters] = OnOff("Level Meters");
    // OnOff sets a default of 0, so this has to come after the assignment above, which replaces
    // the whole entry.
    v[kLevelMeters].SetDefault(1.0);
    // With the default of 0 the rows are averaged.
    v[kSumming] = OnOff("Summing", "Average;Sum");
    // One buffer serves all the names in turn, so each entry must keep its own copy of the text.
    char name[32];
    for (int r = 0; r < kRowCount; ++r)
    {
        // Names count from 1 and indexes from 0: r = 2 puts "Power 3" at kFirstPower + 2.
        std::snprintf(name, sizeof(name), "Power %d", r + 1);
        v[kFirstPower + r] = OnOff(name);
        std::snprintf(name, sizeof(name), "Pre Gain %d", r + 1);
        v[kFirstPreGain + r] = Real(name, -40.0, 40.0, 0.0, "dB", "%+.2f");
        std::snprintf(name, sizeof(name), "Post Gain %d", r + 1);
        v[kFirstPostGain + r] = Real(name, -40.0, 40.0, 0.0, "dB", "%+.2f");
        std::snprintf(name, sizeof(name), "Flip Phase %d", r + 1);
        v[kFirstFlipPhase + r] = OnOff(name);
        std::snprintf(name, sizeof(name), "Solo %d", r + 1);
        v[kFirstSolo + r] = OnOff(name);
    }
    for (int k = 0; k < kControlCount; ++k)
    {
        std::snprintf(name, sizeof(name), "Control %02d", k + 1);
        v[kFirstControl + k] = Real(name, 0.0, 100.0, 0.0, "%", "%.1f");
    }
}

} // namespace

const CBaseCoreDSPFilter::CParamInfos& GetInputParamInfos()
{
    // The first call builds the list and allocates; later calls return the same object.
    // Initialization of a local static is thread-safe.
    static const CBaseCoreDSPFilter::CParamInfos infos = []
    {
        CBaseCoreDSPFilter::CParamInfos built;
        BuildInputInfos(built);
        return built;
    }();
    return infos;
}

const CParamInfo& GetMeterTemplate()
{
    // The default is the floor, so a meter starts at the bottom of its range. The name is a
    // placeholder that FillOutputParamInfos replaces.
    static const CParamInfo meter = Real("Out", kMeterFloor, 0.0, kMeterFloor, "dB", "%+.2f");
    return meter;
}

// Level and hold alternate per channel, inputs before outputs, with one further entry at the end.
// For 2 inputs and 2 outputs the count is 9: "In Level 1" is at 0, "In Hold 2" at 3, "Out Level 1"
// at 4, "Out Hold 2" at 7, and the extra entry at 8.
void FillOutputParamInfos(CBaseCoreDSPFilter::CParamInfos& infos, int maxInputs, int maxOutputs)
{
    auto& v = infos.GetVector();
    const int count = 2 * (maxInputs + maxOutputs) + 1;
    v.SetSize(count, true);
    char name[32];
    const auto fill = [&](int index, const char* format, int number)
    {
        // Copied before the name is set, as the copy brings the template's name along.
        v[index].Set(GetMeterTemplate());
        std::snprintf(name, sizeof(name), format, number);
        v[index].SetName(name);
    };
    for (int i = 0; i < maxInputs; ++i)
    {
        fill(2 * i, "In Level %d", i + 1);
        fill(2 * i + 1, "In Hold %d", i + 1);
    }
    for (int j = 0; j < maxOutputs; ++j)
    {
        fill(2 * maxInputs + 2 * j, "Out Level %d", j + 1);
        fill(2 * maxInputs + 2 * j + 1, "Out Hold %d", j + 1);
    }
    // The last entry is no meter and takes nothing from the template.
    v[count - 1] = CParamInfo();
}

void FillCustomPropertyInfos(CBaseCoreDSPFilter::CCustomPropertyInfos& infos)
{
    using Velto::Audio::DSP::CAutoAudioIOMapper;
    using Velto::Audio::DSP::CAutoAudioIOMappingFactory;
    using Velto::Audio::PluginHost::CMIDIRoutingTable;
    auto& v = infos.GetVector();
    v.SetSize(kCustomPropertyCount, true);
    const CAutoAudioIOMapper mapper(0, 0);
    const CAutoAudioIOMappingFactory factory(&mapper);
    for (int i = 0; i < kSlotCount; ++i)
        v[kFirstSlotProperty + i].SetMetadataFactory(&factory);
    CMIDIRoutingTable routing;
    // By default MIDI port 0 is connected to every slot, so a plug-in gets MIDI from it wherever
    // it is loaded.
    for (int i = 0; i < kSlotCount; ++i)
        routing.AddConnection(CMIDIRoutingTable::MIDIConnection(CMIDIRoutingTable::kMIDIPort, 0,
                                                                CMIDIRoutingTable::kPluginSlot, i, 0));
    v[kRoutingTableProperty].SetDefaultValue(routing);
}

} // namespace PluginsFilters::TessellarParams
