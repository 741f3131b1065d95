#include "product/Tessellar.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/DenormalsGuard.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/FilterProperties.h"
#include "audio/dsp/FilterPropertiesVariations.h"
#include "audio/dsp/Gain.h"
#include "audio/dsp/PeakMeter.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/dsp/RampCourse.h"
#include "audio/plugin/AnnouncedLatency.h"
#include "audio/plugin/AudioPlugin.h"
#include "audio/plugin/HostingMessageLog.h"
#include "audio/pluginhost/AudioPluginPropertyValue.h"
#include "audio/pluginhost/AutoAudioIOMapper.h"
#include "audio/pluginhost/MIDIRoutingTable.h"
#include "audio/pluginhost/ParamsMappingTable.h"
#include "audio/pluginhost/ReclaimQueue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The chain's per-sample passes have forms for AVX registers, chosen at run time.
#define TESSELLAR_CHAIN_WIDE 1
#endif

namespace PluginsFilters
{

using namespace TessellarParams;
using Velto::Audio::DSP::CProcessData;
using Velto::Audio::DSP::CProcessSetup;
using Velto::Audio::DSP::IAudioStreams;
using Velto::Audio::DSP::IConstFilterProperties;
using Velto::Audio::DSP::IConstFilterPropertiesVariations;
using Velto::Audio::DSP::IConstMIDIEvents;
using Velto::Audio::DSP::kCustomPropertyKind;
using Velto::Audio::DSP::kParamKind;
using Velto::Audio::DSP::Filters::CGain;
using Velto::Audio::DSP::Filters::CGainParams;
using Velto::Audio::DSP::Filters::CPeakMeter;
using Velto::Audio::DSP::Filters::CPeakMeterParams;
using Velto::Audio::PluginHost::CMIDIRoutingTable;
using Velto::Audio::PluginHost::CParamsMappingTable;
using Velto::Audio::PluginHost::IPropertyValueItem;

namespace
{

double Param(const IConstFilterProperties& values, int index)
{
    const auto& params = values.GetParamValues();
    return index < params.GetCount() ? params.GetValue(index) : 0.0;
}

// The Mix as the chain takes it: a share of the wet signal, so a value past the range (one that
// reaches the values directly; the host's parameters clamp theirs) is taken at the range's end
// rather than scaling the difference between wet and dry.
double MixPercent(double value)
{
    return std::clamp(value, 0.0, 100.0);
}

// The values or flags of one kind, looked up once for the many reads of a block that carries
// changes.
class CParamReader
{
public:
    explicit CParamReader(const IConstFilterProperties& values) : m_params(values.GetParamValues())
    {
        // A full set is read from its array: some thirty reads a block that carries changes.
        if (const Velto::Audio::DSP::CFilterProperties* stored = values.GetStoredSet())
            m_data = stored->GetParams().GetData();
        m_count = m_params.GetCount();
    }
    double operator()(int index) const
    {
        if (index >= m_count)
            return 0.0;
        return m_data != nullptr ? m_data[index] : m_params.GetValue(index);
    }

private:
    const Velto::Audio::DSP::IConstParamValues& m_params;
    const double* m_data = nullptr;
    int m_count = 0;
};

class CFlagReader
{
public:
    CFlagReader(const IConstFilterProperties& values, int kind)
        : m_stored(values.GetStoredSet()), m_flags(values.GetDirtyFlags(kind)), m_kind(kind),
          m_count(m_flags.GetCount())
    {
    }
    bool operator()(int index) const
    {
        if (m_stored != nullptr)
            return m_stored->IsRaised(m_kind, index);
        return index < m_count && m_flags.GetAt(index).IsDirty();
    }
    // The first raised flag in [from, to), or `to`.
    int Next(int from, int to) const
    {
        if (m_stored != nullptr)
            return m_stored->NextRaised(m_kind, from, to);
        for (int i = from; i < to && i < m_count; ++i)
            if (m_flags.GetAt(i).IsDirty())
                return i;
        return to;
    }

private:
    const Velto::Audio::DSP::CFilterProperties* m_stored;
    const Velto::Audio::DSP::IConstDirtyFlags& m_flags;
    int m_kind;
    int m_count;
};

// Whether a set raises a flag of the values that shape the grid (columns, rows, power, solo,
// phase, meters, summing); true when its flags cannot be read directly.
bool MovesLayout(const IConstFilterProperties& values)
{
    const Velto::Audio::DSP::CFilterProperties* stored = values.GetStoredSet();
    if (stored == nullptr)
        return true;
    static_assert(kColumns == 0 && kRows == 1 && kLevelMeters == 5 && kSumming == 6 && kFirstPower == 7);
    const int ranges[][2] = {{kColumns, kRows + 1},
                             {kLevelMeters, kFirstPower + kRowCount},
                             {kFirstFlipPhase, kFirstFlipPhase + kRowCount},
                             {kFirstSolo, kFirstSolo + kRowCount}};
    for (const auto& range : ranges)
        if (stored->NextRaised(kParamKind, range[0], range[1]) != range[1])
            return true;
    return false;
}

void SizeStreams(CTessellar::CStreams& streams, int count, int frames)
{
    streams.GetVector().SetSize(count, true);
    for (int i = 0; i < count; ++i)
        streams.GetVector()[i].GetSamples().SetSize(frames, true);
}

// The block's length: a stream as long as the block can be flagged silent, which the later steps
// skip. Only a block longer than any before allocates.
void FitStreams(CTessellar::CStreams& streams, int frames)
{
    for (int i = 0; i < streams.GetCount(); ++i)
    {
        auto& stream = streams.GetVector()[i];
        auto& samples = stream.GetSamples();
        if (samples.GetCount() == frames)
            continue;
        samples.SetSize(frames, false);
        // Zeros as long as the last block: the new length is zeros too.
        if (stream.IsSilent())
            stream.ClearSamples();
    }
}

int InputChannels(const Velto::Audio::DSP::IFilter& filter)
{
    return filter.GetProcessInfo().GetInputs().GetCount();
}

// Channels [first, last) of source into destination, where both have them.
void CopyChannels(const IAudioStreams& source, IAudioStreams& destination, int first, int last, int n)
{
    if (first >= last)
        return;
    const int end = std::min({last, source.GetCount(), destination.GetCount()});
    for (int k = std::max(first, 0); k < end; ++k)
        Velto::Audio::DSP::CopyStream(source.GetAt(k), destination.GetAt(k), n);
}

// One input spread to two outputs: the second output's dry signal is the same input.
void SpreadDry(CTessellar::CStreams& dry, int delayed, int n)
{
    if (delayed > 0)
        for (int k = delayed; k < dry.GetCount(); ++k)
            Velto::Audio::DSP::CopyStream(dry.GetAt(delayed - 1), dry.GetAt(k), n);
}

void ReleaseLater(Velto::Audio::PluginHost::CReclaimQueue& queue, IPropertyValueItem* item)
{
    if (item == nullptr)
        return;
    // The last reference to a table is best dropped off the audio thread.
    if (!queue.Push(item))
        item->Release();
}

} // namespace

CTessellar::CTessellar(int maxInputs, int maxOutputs)
    : m_maxInputs(maxInputs), m_maxOutputs(maxOutputs), m_outputCount(2 * (maxInputs + maxOutputs) + 1),
      m_midi(kPortCount), m_outputValues(2 * (maxInputs + maxOutputs) + 1)
{
    for (auto& delay : m_delays)
        delay = Velto::Audio::DSP::CMultiChannelDelay(1);
    BuildDescriptions();
}

CTessellar::CTessellar(const CTessellar& other)
    : IFilter(), CBaseCoreDSPFilter(other), IFilterUpkeep(), m_maxInputs(other.m_maxInputs),
      m_maxOutputs(other.m_maxOutputs), m_outputCount(other.m_outputCount), m_columns(other.m_columns),
      m_rows(other.m_rows), m_averageRows(other.m_averageRows), m_anySolo(other.m_anySolo),
      m_mixStep(other.m_mixStep), m_currentMix(other.m_currentMix), m_metersOn(other.m_metersOn),
      m_midi(kPortCount), m_outputValues(other.m_outputValues)
{
    m_usedSlots = UsedSlots();
    for (int i = 0; i < kDelayLineCount; ++i)
        m_delays[i] = other.m_delays[i];
    // What a copied line followed is in the other chain's line: taken now, while it is there.
    for (auto& delay : m_delays)
        delay.StopFollowing();
}

CTessellar::~CTessellar()
{
    // The blocks are over: MIDI an episode lost by the last of them is told now, not never.
    m_lostMIDI.EndEpisode();
    ReportDroppedMIDI();
    if (m_mappingTable != nullptr)
        m_mappingTable->Release();
    if (m_routingTable != nullptr)
        m_routingTable->Release();
    if (m_upkeepRouting != nullptr)
        m_upkeepRouting->Release();
    for (auto& report : m_nonFiniteReports)
        if (IPropertyValueItem* item = report.exchange(nullptr, std::memory_order_acq_rel))
            item->Release();
}

void CTessellar::BuildDescriptions()
{
    SetInputParamInfos(TessellarParams::GetInputParamInfos());
    FillCustomPropertyInfos(m_inputCustomPropertyInfos);
    FillOutputParamInfos(m_outputParamInfos, m_maxInputs, m_maxOutputs);
    for (int i = 0; i < m_outputCount; ++i)
        m_outputValues.SetValue(i, m_outputParamInfos.GetAt(i).GetDefault());
}

const Velto::Audio::DSP::IConstFilterProductInfo* CTessellar::GetProductInfo() const
{
    static const Velto::Audio::DSP::CFilterProductInfo info(
        "Tarnwick Audio", "Tarnwick's Tessellar", "1.7", "Copyright (c) Tarnwick Audio. All rights reserved.",
        "", Velto::Audio::DSP::kCategoryUnclassified, "");
    return &info;
}

const Velto::Audio::DSP::IProcessInfo& CTessellar::GetProcessInfo() const
{
    static const Velto::Audio::DSP::CProcessInfo info = []
    {
        Velto::Audio::DSP::CIOConfiguration configurations[9];
        for (int c = 0; c < 8; ++c)
            configurations[c] = Velto::Audio::DSP::CIOConfiguration(c + 1, c + 1);
        configurations[8] = Velto::Audio::DSP::CIOConfiguration(1, 2);
        return Velto::Audio::DSP::CProcessInfo(9, configurations, 1);
    }();
    return info;
}

int CTessellar::MainChannels() const
{
    const int in = GetInputChannelCount();
    const int out = GetOutputChannelCount();
    return (in == 1 && out == 2) ? 2 : std::min(in, out);
}

int CTessellar::WideChannels() const
{
    return std::max(GetInputChannelCount(), GetOutputChannelCount());
}

// ---- Set-up --------------------------------------------------------------------------------------

void CTessellar::FitGain(GainPtr& gain, int main, const CProcessSetup& setup)
{
    if (gain != nullptr && InputChannels(*gain) != main)
        gain.reset();
    bool created = false;
    if (gain == nullptr && main > 0)
    {
        CGainParams params;
        params.channelCount = main;
        params.minGain = -60.0;
        params.maxGain = 60.0;
        params.valueFormat = "%+.2f";
        gain = std::make_unique<CGain>(params);
        created = true;
    }
    if (gain == nullptr)
        return;
    CProcessSetup record;
    // A new gain would stay silent until its parameter changes: start it at its default (0 dB).
    record.resetToDefaults = setup.resetToDefaults || created;
    record.maxBlockSize = setup.maxBlockSize;
    record.variationCapacity = setup.variationCapacity;
    record.ioConfigurationIndex = -1;
    record.inputChannelCount = main;
    record.outputChannelCount = main;
    gain->Init(m_sampleRate, record);
}

void CTessellar::FitMeter(MeterPtr& meter, int channels, const CProcessSetup& setup)
{
    if (meter != nullptr && InputChannels(*meter) != channels)
        meter.reset();
    if (meter == nullptr && channels > 0)
    {
        CPeakMeterParams params;
        params.channelCount = channels;
        params.minLevel = kMeterFloor;
        params.maxLevel = 0.0;
        params.maxPeakMax = 0.0;
        meter = std::make_unique<CPeakMeter>(params);
    }
    if (meter == nullptr)
        return;
    CProcessSetup record;
    record.resetToDefaults = true;
    record.maxBlockSize = setup.maxBlockSize;
    record.variationCapacity = setup.variationCapacity;
    record.ioConfigurationIndex = -1;
    record.inputChannelCount = channels;
    record.outputChannelCount = 0;
    meter->Init(m_sampleRate, record);
}

void CTessellar::OnInit(const CProcessSetup& setup)
{
    // The upkeep grows the lines too: not while they are set up here.
    const std::lock_guard<std::recursive_mutex> upkeep(m_upkeepLock);
    m_tailKnown = false;
    m_latencyAnswered = false;
    const int in = GetInputChannelCount();
    const int out = GetOutputChannelCount();
    const int main = MainChannels();
    const int wide = WideChannels();
    const int block = setup.maxBlockSize < 0 ? 256 : setup.maxBlockSize;

    SizeStreams(m_row, wide, block);
    SizeStreams(m_sum, wide, block);
    SizeStreams(m_scratch, wide, block);
    SizeStreams(m_wide, in > out ? wide : 0, block);
    SizeStreams(m_dry, main, block);
    m_fittedFrames = -1;
    m_sideChainWasIdle = false;
    // An episode of lost MIDI ends with the blocks that lost it; the next ones are timed at the
    // new rate.
    m_lostMIDI.EndEpisode();
    m_lostMIDI.SetSampleRate(GetSampleRate());

    FitGain(m_inputGain, main, setup);
    FitMeter(m_inputMeter, in, setup);
    for (int r = 0; r < kRowCount; ++r)
    {
        FitGain(m_preGains[r], main, setup);
        FitGain(m_postGains[r], main, setup);
    }
    FitGain(m_outputGain, main, setup);
    m_preGainInputs.SetSize(main, false);
    m_preGainInputStrides.SetSize(main, false);
    m_rowGainSamples.SetSize(main, false);
    m_rowGainStrides.SetSize(main, false);
    m_gainInputs.SetSize(main, false);
    m_gainInputStrides.SetSize(main, false);
    m_gainOutputs.SetSize(main, false);
    m_gainOutputStrides.SetSize(main, false);
    m_mixCourse.SetSize(block, false);
    for (int k = 0; k < main; ++k)
        m_rowGainStrides[k] = 1;

    // Rings are sized here, never on the audio thread: wide enough for the chain's present latency.
    int capacity = kMinDelayCapacity;
    int total = 0;
    for (auto& holder : m_holders)
    {
        holder.UpdateLatency();
        total += std::max(holder.GetLatency(), 0);
    }
    capacity = std::max(capacity, total);
    for (auto& delay : m_delays)
        delay.Init(capacity, wide);
    // The dry ring also holds the block itself: the mix reads it back after the slots have run.
    m_delays[kDryDelay].Init(capacity + block, main);
    m_blockRoom.store(block, std::memory_order_release);
    m_linesPrepared.store(false, std::memory_order_release);
    m_unpreparedReported = 0;

    FitMeter(m_outputMeter, out, setup);

    for (auto& holder : m_holders)
        if (holder.HasProcessor())
            holder.GetProcessor()->Start();
}

void CTessellar::OnReset()
{
    // Not beside the upkeep, which hands the lines new rings.
    const std::lock_guard<std::recursive_mutex> upkeep(m_upkeepLock);
    for (auto& delay : m_delays)
        delay.Clear();
    if (m_inputMeter != nullptr)
        m_inputMeter->Reset();
    if (m_outputMeter != nullptr)
        m_outputMeter->Reset();
    for (auto& holder : m_holders)
        if (holder.HasProcessor())
            holder.GetProcessor()->Reset();
}

void CTessellar::Stop()
{
    for (auto& holder : m_holders)
        if (holder.HasProcessor())
            holder.GetProcessor()->Stop();
    m_dry.GetVector().SetSize(0, true);
    m_wide.GetVector().SetSize(0, true);
    m_row.GetVector().SetSize(0, true);
    m_sum.GetVector().SetSize(0, true);
    m_scratch.GetVector().SetSize(0, true);
    m_fittedFrames = -1;
    m_sideChainWasIdle = false;
    // The blocks stop: what an episode of lost MIDI lost so far is told now, not left waiting
    // for a quiet second that no block will count.
    m_lostMIDI.EndEpisode();
}

void CTessellar::SetGainValue(CGain* gain, int param, const IConstFilterProperties& values,
                              const Velto::Audio::DSP::CFilterProperties* stored)
{
    if (gain == nullptr)
        return;
    // A gain takes only a raised value: a block that moves other values (the mix, a control) need
    // not show it its own.
    if (stored != nullptr && !stored->IsRaised(kParamKind, param))
        return;
    m_gainValues.Set(&values, param);
    gain->SetProperties(m_gainValues);
}

void CTessellar::SetRowGains(int row, const IConstFilterProperties& values,
                             const Velto::Audio::DSP::CFilterProperties* stored)
{
    SetGainValue(m_preGains[row].get(), kFirstPreGain + row, values, stored);
    SetGainValue(m_postGains[row].get(), kFirstPostGain + row, values, stored);
}

void CTessellar::SetProperties(const IConstFilterProperties& values)
{
    const Velto::Audio::DSP::CFilterProperties* stored = values.GetStoredSet();
    for (int r = 0; r < kRowCount; ++r)
        SetRowGains(r, values, stored);
    SetGainValue(m_inputGain.get(), kInGain, values, stored);
    SetGainValue(m_outputGain.get(), kOutGain, values, stored);
    UpdateFromParameters(values);
    ForwardControls(values);
}

void CTessellar::ReplaceItem(IPropertyValueItem*& held, IPropertyValueItem* item)
{
    if (item != nullptr)
        item->AddRef();
    IPropertyValueItem* old = held;
    held = item;
    ReleaseLater(m_reclaim.Get(), old);
}

void CTessellar::UpdateFromParameters(const IConstFilterProperties& values, bool onlyChanges)
{
    if (m_sampleRate == 0.0)
        return;
    const int in = GetInputChannelCount();
    const int out = GetOutputChannelCount();
    const int main = MainChannels();
    const auto& items = values.GetCustomPropertyValues();
    const int itemCount = items.GetCount();
    const CFlagReader isFlagged(values, kCustomPropertyKind);
    const int lastSlot = kFirstSlotProperty + std::min(kSlotCount, itemCount - kFirstSlotProperty);
    for (int f = isFlagged.Next(kFirstSlotProperty, lastSlot); f < lastSlot; f = isFlagged.Next(f + 1, lastSlot))
    {
        const int i = f - kFirstSlotProperty;
        auto& holder = m_holders[i];
        m_tailKnown = false;
        m_latencyAnswered = false;
        IPropertyValueItem* item = items.GetValue(f);
        if (item != nullptr)
            holder.SetPropertyValue(item);
        const std::uint64_t bit = std::uint64_t{1} << i;
        m_loadedSlots = holder.HasProcessor() ? m_loadedSlots | bit : m_loadedSlots & ~bit;
        // A plug-in restored with a state (a preset, a session, an undo) has its own values for
        // the parameters the controls drive; the controls, which the host automates and shows,
        // decide, whether or not they moved with it.
        if (item != nullptr && holder.HasProcessor())
            m_renewedSlots |= bit;
        if (holder.HasProcessor())
        {
            const Velto::Audio::DSP::CAutoAudioIOMapper mapper(0, 0);
            Velto::Audio::DSP::AudioInitInfo request;
            request.sampleRate = 0.0;
            request.maxBlockSize = 0;
            request.connectedInputsCount = in;
            request.connectedOutputsCount = out;
            request.inputBussesCount = 0;
            request.outputBussesCount = 0;
            const auto answer = mapper.Adjust(holder.GetProcessor()->GetProcessInfo(), request);
            holder.SetChannelLimits(answer.connectedInputsCount, answer.connectedOutputsCount);
        }
        holder.SetMonoLimit(main);
    }
    if (itemCount > kMappingTableProperty && isFlagged(kMappingTableProperty))
        ReplaceItem(m_mappingTable, items.GetValue(kMappingTableProperty));
    if (itemCount > kRoutingTableProperty && isFlagged(kRoutingTableProperty))
    {
        ReplaceItem(m_routingTable, items.GetValue(kRoutingTableProperty));
        const CMIDIRoutingTable* table = nullptr;
        if (m_routingTable != nullptr)
            table = static_cast<const CMIDIRoutingTable*>(
                m_routingTable->Get().GetInterface(Velto::Runtime::TTypeInfo<CMIDIRoutingTable>::TypeId));
        m_midi.SetRoutingTable(table);
    }

    const CParamReader param(values);
    m_currentMix = static_cast<float>(MixPercent(param(kMix)) * 0.01);
    if (onlyChanges && !MovesLayout(values))
        return;
    m_columns = static_cast<int>(param(kColumns) + 0.5);
    m_rows = static_cast<int>(param(kRows) + 0.5);
    m_usedSlots = UsedSlots();
    m_latencyAnswered = false;
    m_anySolo = false;
    for (int r = 0; r < m_rows && r < kRowCount; ++r)
        if (param(kFirstSolo + r) > 0.5)
        {
            m_anySolo = true;
            break;
        }
    for (int r = 0; r < kRowCount; ++r)
    {
        m_rowEnabled[r] =
            param(kFirstPower + r) > 0.5 && (!m_anySolo || param(kFirstSolo + r) > 0.5);
        m_rowPhaseFlip[r] = param(kFirstFlipPhase + r) > 0.5;
    }
    const bool wasOn = m_metersOn;
    m_metersOn = param(kLevelMeters) > 0.5;
    if (wasOn && !m_metersOn && m_inputMeter != nullptr && m_outputMeter != nullptr)
    {
        m_inputMeter->Reset();
        m_outputMeter->Reset();
    }
    m_averageRows = param(kSumming) <= 0.5;
}

void CTessellar::ForwardControls(const IConstFilterProperties& values)
{
    const std::uint64_t renewed = m_renewedSlots;
    m_renewedSlots = 0;
    if (m_mappingTable == nullptr)
        return;
    // Most sets that reach here move no control: the table is not looked at then.
    const CFlagReader isFlagged(values, kParamKind);
    const int first = isFlagged.Next(kFirstControl, kFirstControl + kControlCount);
    if (first == kFirstControl + kControlCount && renewed == 0)
        return;
    const auto* table = static_cast<const CParamsMappingTable*>(
        m_mappingTable->Get().GetInterface(Velto::Runtime::TTypeInfo<CParamsMappingTable>::TypeId));
    if (table == nullptr)
        return;
    const int last = kFirstControl + std::min(table->entries.GetCount(), kControlCount);
    const int from = renewed != 0 ? kFirstControl : first;
    for (int f = from; f < last; f = renewed != 0 ? f + 1 : isFlagged.Next(f + 1, last))
    {
        const int k = f - kFirstControl;
        const auto& entry = table->entries[k];
        const int s = entry.pluginPropIndex;
        const int p = entry.paramIndex;
        if (s < 0 || p < 0 || s >= kSlotCount || !m_holders[s].HasProcessor())
            continue;
        if (renewed != 0 && !isFlagged(f) && (renewed >> s & 1) == 0)
            continue;
        Velto::Audio::Plugin::IAudioProcessor* processor = m_holders[s].GetProcessor();
        const Velto::Audio::Plugin::IConstPluginParams& params =
            static_cast<const Velto::Audio::Plugin::IAudioProcessor*>(processor)->GetParams();
        if (p >= params.GetCount())
            continue;
        const auto& param = params.GetAt(p);
        if (param.IsCapturing())
            continue;
        const double value =
            param.GetInfo().GetPositionMapper().PositionToValue(Param(values, kFirstControl + k) * 0.01);
        processor->SetParameterValue(p, value);
    }
}

// ---- Upkeep, off the audio thread ---------------------------------------------------------------

namespace
{


// The name a report gives the plug-in of a slot's value.
std::string PluginName(IPropertyValueItem& item)
{
    auto& value = const_cast<Velto::DataModel::Objects::IDynamicPropertyValue&>(item.Get());
    if (const auto* hosted =
            static_cast<const Velto::Audio::PluginHost::IAudioPluginPropertyValue*>(value.GetInterface(
                Velto::Runtime::TTypeInfo<Velto::Audio::PluginHost::IAudioPluginPropertyValue>::TypeId)))
    {
        const Velto::Core::CCharString name = hosted->GetPluginName();
        if (name.GetString() != nullptr && name.GetString()[0] != '\0')
            return name.GetString();
    }
    auto* plugin = static_cast<Velto::Audio::Plugin::IAudioPlugin*>(
        value.GetInterface(Velto::Runtime::TTypeInfo<Velto::Audio::Plugin::IAudioPlugin>::TypeId));
    const Velto::Audio::DSP::IConstFilterProductInfo* info =
        plugin != nullptr ? plugin->GetProductInfo() : nullptr;
    return info != nullptr && info->GetName() != nullptr ? info->GetName() : "a plug-in";
}

} // namespace

void CTessellar::CUpkeepSlot::Take(IPropertyValueItem* value)
{
    if (value != nullptr)
        value->AddRef();
    if (item != nullptr)
        item->Release();
    item = value;
    hosted = nullptr;
    upkeep = nullptr;
    processor = nullptr;
    midiUpkeep = nullptr;
    if (value == nullptr)
        return;
    auto& property = const_cast<Velto::DataModel::Objects::IDynamicPropertyValue&>(value->Get());
    hosted = static_cast<Velto::Audio::PluginHost::CAudioPluginPropertyValue*>(property.GetInterface(
        Velto::Runtime::TTypeInfo<Velto::Audio::PluginHost::CAudioPluginPropertyValue>::TypeId));
    upkeep = hosted != nullptr ? hosted->GetProcessorUpkeep() : nullptr;
    auto* plugin = static_cast<Velto::Audio::Plugin::IAudioPlugin*>(
        property.GetInterface(Velto::Runtime::TTypeInfo<Velto::Audio::Plugin::IAudioPlugin>::TypeId));
    processor = plugin != nullptr ? plugin->GetAudioProcessor() : nullptr;
    midiUpkeep = dynamic_cast<Velto::Audio::PluginHost::IProcessorMIDIUpkeep*>(upkeep);
}

CTessellar::CUpkeepSlot::~CUpkeepSlot()
{
    if (item != nullptr)
        item->Release();
}

int CTessellar::Upkeep(const Velto::Audio::DSP::IConstCustomPropertyItems& values)
{
    const std::lock_guard<std::recursive_mutex> lock(m_upkeepLock);
    int latencies[kSlotCount] = {};
    const int slots = std::min(values.GetCount() - kFirstSlotProperty, kSlotCount);
    for (int s = 0; s < kSlotCount; ++s)
    {
        // Each value is looked into once, not at every upkeep: most upkeeps meet the values of the
        // one before.
        CUpkeepSlot& slot = m_upkeepSlots[s];
        slot = s < slots ? values.GetValue(kFirstSlotProperty + s) : nullptr;
        // Its plug-in follows what it announced (a new set-up for new channel counts); its latency
        // as it stands now.
        if (slot.upkeep != nullptr)
            slot.hosted->FollowAnnouncements(*slot.upkeep);
        if (slot.processor != nullptr)
            latencies[s] = Velto::Audio::Plugin::AlignedLatency(slot.processor->GetLatency());
    }
    PrepareMissedReleases(values);
    const int longest = PrepareDelayLines(latencies);
    ReportNonFinite();
    ReportDroppedMIDI();
    return longest;
}

void CTessellar::PrepareMissedReleases(const Velto::Audio::DSP::IConstCustomPropertyItems& values)
{
    IPropertyValueItem* table = values.GetCount() > kRoutingTableProperty ? values.GetValue(kRoutingTableProperty)
                                                                           : nullptr;
    if (table != m_upkeepRouting)
    {
        // Looked into once per table: most upkeeps meet the table of the one before.
        if (table != nullptr)
            table->AddRef();
        if (m_upkeepRouting != nullptr)
            m_upkeepRouting->Release();
        m_upkeepRouting = table;
        m_slotsHandedMIDI = 0;
        const auto* routing = table != nullptr ? static_cast<const CMIDIRoutingTable*>(table->Get().GetInterface(
                                                     Velto::Runtime::TTypeInfo<CMIDIRoutingTable>::TypeId))
                                               : nullptr;
        if (routing != nullptr)
            for (const CMIDIRoutingTable::MIDIConnection& c : routing->connections)
                if (c.sourceType == CMIDIRoutingTable::kMIDIPort && c.sourceIndex >= 0 &&
                    c.sourceIndex < kPortCount && c.destinationType == CMIDIRoutingTable::kPluginSlot &&
                    c.destinationIndex >= 0 && c.destinationIndex < kSlotCount)
                    m_slotsHandedMIDI |= std::uint64_t{1} << c.destinationIndex;
    }
    // Returns at once for a processor that has its room already.
    for (std::uint64_t slots = m_slotsHandedMIDI; slots != 0; slots &= slots - 1)
        if (Velto::Audio::PluginHost::IProcessorMIDIUpkeep* room = m_upkeepSlots[std::countr_zero(slots)].midiUpkeep)
            room->MakeMissedReleasesRoom();
}

// Sized for the whole grid, whatever the rows and columns are now: a grid that grows later then
// finds its room ready. Each line holds at most what its place can be asked to delay: a row the
// widest row's latency, the first and last columns their own sums (a channel that no slot
// delays waits for the others), the dry signal the whole chain's and the block.
int CTessellar::PrepareDelayLines(const int (&latencies)[kSlotCount])
{
    int first = 0;
    int widest = 0;
    int last = 0;
    for (int r = 0; r < kRowCount; ++r)
    {
        first += latencies[r];
        last += latencies[8 * kLastColumn + r];
        int row = 0;
        for (int c = 1; c < kLastColumn; ++c)
            row += latencies[8 * c + r];
        widest = std::max(widest, row);
    }
    const int dry = first + widest + last + m_blockRoom.load(std::memory_order_acquire);
    bool prepared = true;
    bool waiting = false;
    const auto prepare = [&](Velto::Audio::DSP::CMultiChannelDelay& line, int samples)
    {
        prepared = line.Prepare(samples) && prepared;
        waiting = waiting || line.HasPrepared();
    };
    for (int r = 0; r < kRowCount; ++r)
        prepare(m_delays[r], widest);
    prepare(m_delays[kMiddleDelay], widest);
    prepare(m_delays[kFirstColumnDelay], first);
    prepare(m_delays[kLastColumnDelay], last);
    prepare(m_delays[kDryDelay], dry);
    if (waiting)
        m_linesPrepared.store(true, std::memory_order_release);
    // Out of memory: the chain runs on with the rings it has, delays clamped to them.
    if (!prepared && m_unpreparedReported != dry)
    {
        m_unpreparedReported = dry;
        Velto::Audio::Plugin::ReportHostingProblem(
            "the chain could not make room to align a latency of " + std::to_string(dry) +
            " samples; the slots' latencies are compensated only in part");
    }
    return first + widest + last;
}

void CTessellar::TakePreparedDelayLines()
{
    if (!m_linesPrepared.exchange(false, std::memory_order_acq_rel))
        return;
    bool waiting = false;
    for (auto& line : m_delays)
    {
        line.TakePrepared();
        waiting = waiting || line.HasPrepared();
    }
    // Rings given up before and not freed yet: the rest waits for the next block.
    if (waiting)
        m_linesPrepared.store(true, std::memory_order_release);
}

void CTessellar::ReportNonFinite()
{
    if (!m_nonFiniteReported.exchange(false, std::memory_order_acq_rel))
        return;
    for (int s = 0; s < kSlotCount; ++s)
    {
        IPropertyValueItem* item = m_nonFiniteReports[s].exchange(nullptr, std::memory_order_acq_rel);
        if (item == nullptr)
            continue;
        Velto::Audio::Plugin::ReportHostingProblem(
            PluginName(*item) + " (slot " + std::to_string(s) +
            "): its output held NaN or infinite samples; the slot is muted for every block that does");
        item->Release();
    }
}

void CTessellar::ReportDroppedMIDI()
{
    const std::int64_t dropped = m_lostMIDI.TakeEnded();
    if (dropped <= 0)
        return;
    static_assert(CMIDIDistribution::kEventCapacity == 4096, "the warning names the room");
    Velto::Audio::Plugin::ReportHostingProblem(
        std::to_string(dropped) + (dropped == 1 ? " MIDI message" : " MIDI messages") +
        " left out: a block held more than a MIDI bus of the chain or a slot's MIDI input has room for "
        "(4,096 messages a block)");
}

// ---- Latency, tail, generator, outputs ------------------------------------------------------------

std::uint64_t CTessellar::UsedSlots() const
{
    const int rows = std::clamp(m_rows, 0, kRowCount);
    std::uint64_t slots = 0;
    for (int r = 0; r < rows; ++r)
    {
        slots |= std::uint64_t{1} << r;
        for (int c = 1; c <= m_columns - 2 && c < kLastColumn; ++c)
            slots |= std::uint64_t{1} << (8 * c + r);
        slots |= std::uint64_t{1} << (8 * kLastColumn + r);
    }
    return slots;
}

// Only holders with a plug-in are asked: an empty one's latency is 0 (each value taken resets it).
void CTessellar::RefreshLatencies() const
{
    bool any = false;
    for (std::uint64_t bits = m_loadedSlots & m_usedSlots; bits != 0; bits &= bits - 1)
    {
        auto& holder = m_holders[std::countr_zero(bits)];
        holder.UpdateLatency();
        any = any || holder.GetLatency() != 0;
    }
    m_gridLatency = any;
}

int CTessellar::FirstColumnLatency() const
{
    if (!m_gridLatency)
        return 0;
    int sum = 0;
    for (int r = 0; r < std::clamp(m_rows, 0, kRowCount); ++r)
        sum += m_holders[r].GetLatency();
    return sum;
}

int CTessellar::MiddleLatency() const
{
    if (!m_gridLatency)
        return 0;
    int widest = 0;
    for (int r = 0; r < std::clamp(m_rows, 0, kRowCount); ++r)
    {
        int sum = 0;
        for (int c = 1; c <= m_columns - 2 && c < kLastColumn; ++c)
            sum += m_holders[8 * c + r].GetLatency();
        widest = std::max(widest, sum);
    }
    return widest;
}

int CTessellar::LastColumnLatency() const
{
    if (!m_gridLatency)
        return 0;
    int sum = 0;
    for (int r = 0; r < std::clamp(m_rows, 0, kRowCount); ++r)
        sum += m_holders[8 * kLastColumn + r].GetLatency();
    return sum;
}

int CTessellar::GetLatency() const
{
    RefreshLatencies();
    m_answeredLatency = FirstColumnLatency() + MiddleLatency() + LastColumnLatency();
    m_latencyAnswered = true;
    return m_answeredLatency;
}

// The host's wrapper asks for the latency just before it hands over the block: that answer is the
// block's, unless the block's start values took other plug-ins or another grid since. An answer
// serves the next block only; every other block asks the slots itself.
int CTessellar::TakeBlockLatency()
{
    const int latency = m_latencyAnswered ? m_answeredLatency : GetLatency();
    m_latencyAnswered = false;
    return latency;
}

int CTessellar::GetTailSize() const
{
    if (!m_tailKnown || m_tailColumns != m_columns || m_tailRows != m_rows || m_tailMeters != m_metersOn ||
        m_tailAge >= kTailRefreshSamples)
    {
        m_tail = ComputeTailSize();
        m_tailKnown = true;
        m_tailColumns = m_columns;
        m_tailRows = m_rows;
        m_tailMeters = m_metersOn;
        m_tailAge = 0;
    }
    return m_tail;
}

int CTessellar::ComputeTailSize() const
{
    int total = 0;
    const int rows = std::clamp(m_rows, 0, kRowCount);
    if (rows > 0)
    {
        const auto tail = [&](int slot, int& sum)
        {
            if (!m_holders[slot].HasProcessor())
                return true;
            const int t = m_holders[slot].GetProcessor()->GetTailSize();
            if (t < 0)
                return false;
            sum += t;
            return true;
        };
        for (int r = 0; r < rows; ++r)
            if (!tail(r, total))
                return -1;
        int widest = 0;
        for (int r = 0; r < rows; ++r)
        {
            int sum = 0;
            for (int c = 1; c <= m_columns - 2 && c < kLastColumn; ++c)
                if (!tail(8 * c + r, sum))
                    return -1;
            widest = std::max(widest, sum);
        }
        total += widest;
        for (int r = 0; r < rows; ++r)
            if (!tail(8 * kLastColumn + r, total))
                return -1;
    }
    if (m_metersOn && m_outputMeter != nullptr)
        return total + m_outputMeter->GetTailSize();
    return total;
}

bool CTessellar::KeepsProcessingWithoutInput() const
{
    for (const auto& holder : m_holders)
        if (holder.HasProcessor() && holder.IsInstrumentKind())
            return true;
    return false;
}

void CTessellar::UpdateOutputParams()
{
    if (m_inputMeter == nullptr || m_outputMeter == nullptr)
        return;
    m_inputMeter->UpdateOutputParams();
    m_outputMeter->UpdateOutputParams();
    const auto& inValues = m_inputMeter->GetOutputParamValues();
    const auto& outValues = m_outputMeter->GetOutputParamValues();
    const int in = GetInputChannelCount();
    const int out = GetOutputChannelCount();
    const auto reading = [](const Velto::Audio::DSP::IConstParamValues& v, int index)
    { return index < v.GetCount() ? v.GetValue(index) : kMeterFloor; };
    for (int j = 0; j < m_maxInputs; ++j)
    {
        m_outputValues.SetValue(2 * j, j < in ? reading(inValues, 4 * j) : kMeterFloor);
        m_outputValues.SetValue(2 * j + 1, j < in ? reading(inValues, 4 * j + 1) : kMeterFloor);
    }
    for (int k = 0; k < m_maxOutputs; ++k)
    {
        m_outputValues.SetValue(2 * m_maxInputs + 2 * k, k < out ? reading(outValues, 4 * k) : kMeterFloor);
        m_outputValues.SetValue(2 * m_maxInputs + 2 * k + 1,
                                k < out ? reading(outValues, 4 * k + 1) : kMeterFloor);
    }
}

// ---- Processing ---------------------------------------------------------------------------------

namespace
{

// Whether a full set raises none of the row gains' flags: no row gain then takes a value from it,
// which one scan tells instead of sixteen questions.
bool RaisesNoRowGain(const Velto::Audio::DSP::CFilterProperties* stored)
{
    static_assert(kFirstPostGain == kFirstPreGain + kRowCount);
    constexpr int kEnd = kFirstPostGain + kRowCount;
    return stored != nullptr && stored->NextRaised(kParamKind, kFirstPreGain, kEnd) == kEnd;
}

// The gains' parameters: all below 64, so one word names those a block moves.
constexpr std::uint64_t GainParamBits()
{
    std::uint64_t bits = (std::uint64_t{1} << kInGain) | (std::uint64_t{1} << kOutGain);
    for (int r = 0; r < kRowCount; ++r)
        bits |= (std::uint64_t{1} << (kFirstPreGain + r)) | (std::uint64_t{1} << (kFirstPostGain + r));
    return bits;
}
static_assert(kFirstPostGain + kRowCount <= 64);

// Of the parameters `asked` (bit p for parameter p), those a block's variations may move: a flag
// raised at the start or the end, or a change within. The others run as in a block without
// variations (a gain would apply nothing and keep its steady path): most blocks that carry changes
// move other values. All of them when the flags cannot be read directly. Worked out once a block.
std::uint64_t MovingParams(const IConstFilterPropertiesVariations& variations, std::uint64_t asked)
{
    const Velto::Audio::DSP::CFilterProperties* start = variations.GetStartProperties().GetStoredSet();
    const Velto::Audio::DSP::CFilterProperties* end = variations.GetEndProperties().GetStoredSet();
    if (start == nullptr || end == nullptr)
        return asked;
    std::uint64_t moving = 0;
    for (std::uint64_t bits = asked; bits != 0; bits &= bits - 1)
    {
        const int param = std::countr_zero(bits);
        if (start->IsRaised(kParamKind, param) || end->IsRaised(kParamKind, param))
            moving |= std::uint64_t{1} << param;
    }
    const auto& list = variations.GetVariations(kParamKind);
    for (int k = 0; k < list.GetCount(); ++k)
    {
        const auto& vector = list.GetAt(k);
        const int count = vector.GetCount();
        for (std::uint64_t bits = asked & ~moving; bits != 0; bits &= bits - 1)
        {
            const int param = std::countr_zero(bits);
            if (param < count && vector.GetValue(param) != 0.0)
                moving |= std::uint64_t{1} << param;
        }
    }
    return moving;
}

// Whether all a gain would do in this block is what any later addition or mix does in the flush
// mode blocks run in: steady at 0 dB, it only turns negative zeros into +0 (+0 + -0 is +0) and
// subnormals into zeros (a subnormal operand reads as zero). Without that mode it always runs.
bool OnlyCleans(const CGain& gain, const IConstFilterPropertiesVariations* variations)
{
    return variations == nullptr && gain.GetGain() == 1.0f && Velto::Audio::DSP::CDenormalsGuard::IsFlushing();
}

#ifdef TESSELLAR_CHAIN_WIDE
// The first `count` lanes (0 to 8) of a register, as the mask of a masked load or store: the last
// few samples of a block past its whole registers go in one step, with no loop of their own (a
// loop the compiler would widen again, code fetched anew every block).
[[gnu::target("avx")]] inline __m256i LanesBelow(int count)
{
    alignas(32) static const std::int32_t kLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLanes + 8 - count));
}

// Where the processor has AVX, eight samples a step, each loaded before it is stored as below.
[[gnu::target("avx")]] void CleanCopyWide(const float* x, float* y, int n)
{
    const __m256 zero = _mm256_setzero_ps();
    int k = 0;
    for (; k + 8 <= n; k += 8)
        _mm256_storeu_ps(y + k, _mm256_add_ps(_mm256_loadu_ps(x + k), zero));
    if (k < n)
    {
        const __m256i lanes = LanesBelow(n - k);
        _mm256_maskstore_ps(y + k, lanes, _mm256_add_ps(_mm256_maskload_ps(x + k, lanes), zero));
    }
}
#endif

// y = x + 0 over contiguous samples, eight a step: two vector registers of any x86-64, loaded
// before they are stored, so that y may be x itself.
void CleanCopy(const float* x, float* y, int n)
{
#ifdef TESSELLAR_CHAIN_WIDE
    if (__builtin_cpu_supports("avx"))
    {
        CleanCopyWide(x, y, n);
        return;
    }
#endif
    using CFloats = float __attribute__((vector_size(16), aligned(4), may_alias));
    int k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const CFloats a = *reinterpret_cast<const CFloats*>(x + k);
        const CFloats b = *reinterpret_cast<const CFloats*>(x + k + 4);
        *reinterpret_cast<CFloats*>(y + k) = a + 0.0f;
        *reinterpret_cast<CFloats*>(y + k + 4) = b + 0.0f;
    }
    for (; k < n; ++k)
        y[k] = x[k] + 0.0f;
}

// A steady gain of 0 dB over samples looked up for it, while the thread flushes: each result is
// x + 0, as the gain's 1 x + 0 is (the same bits: -0 and subnormals come out +0, the rest
// unchanged), in one pass without the gain's set-up. False, nothing done, for a gain that moves
// in the block or is not 1, or for samples that are not all contiguous, or whose outputs overlap
// another place of the inputs than their own channel's same samples (sample by sample, the gain
// reads every input before it writes).
bool CopyCleaning(const CGain& gain, const IConstFilterPropertiesVariations* variations,
                  const CGain::CChannels& samples, int n)
{
    if (variations != nullptr || n <= 0 || gain.GetGain() != 1.0f ||
        !Velto::Audio::DSP::CDenormalsGuard::IsFlushing())
        return false;
    const float* const* x = samples.inputs;
    float* const* y = samples.outputs;
    const int channels = samples.count;
    const int* xStrides = samples.inputStrides;
    const int* yStrides = samples.outputStrides;
    const std::uintptr_t reach = static_cast<std::uintptr_t>(n - 1) * sizeof(float);
    for (int c = 0; c < channels; ++c)
    {
        if (x[c] == nullptr || y[c] == nullptr || xStrides[c] != 1 || yStrides[c] != 1)
            return false;
        const auto out = reinterpret_cast<std::uintptr_t>(y[c]);
        for (int i = 0; i < channels; ++i)
            if ((i != c || x[i] != y[c]) && out - reinterpret_cast<std::uintptr_t>(x[i]) + reach <= 2 * reach)
                return false;
    }
    for (int c = 0; c < channels; ++c)
        CleanCopy(x[c], y[c], n);
    return true;
}

// A gain over samples looked up for it, shown `window` of the block's changes: a cleaning copy
// where that is all it would do.
void RunOnSamples(CGain& gain, const CGain::CChannels& samples, int n,
                  const IConstFilterPropertiesVariations* window)
{
    if (!CopyCleaning(gain, window, samples, n))
        gain.ProcessSamples(samples, n, window);
}

} // namespace

void CTessellar::RunGain(CGain* gain, int param, const CProcessData& record,
                         const IConstFilterPropertiesVariations* variations)
{
    CProcessData g = record;
    g.midiInput = nullptr;
    g.midiOutput = nullptr;
    g.variations = GainWindow(variations, param);
    gain->Process(g);
}

// What a gain is shown of the block's changes: those of its own parameter, or nothing.
const IConstFilterPropertiesVariations* CTessellar::GainWindow(const IConstFilterPropertiesVariations* variations,
                                                               int param)
{
    if (variations == nullptr)
        return nullptr;
    m_gainVariations.Set(*variations, param);
    return &m_gainVariations;
}

bool CTessellar::LookUpPreGainInputs(IAudioStreams& source, int channels)
{
    if (channels <= 0 || channels > m_preGainInputs.GetCount() || source.GetCount() < channels ||
        m_row.GetCount() < channels)
        return false;
    for (int c = 0; c < channels; ++c)
    {
        Velto::Audio::DSP::IAudioStream& stream = source.GetAt(c);
        const float* x = std::as_const(stream).GetData();
        m_preGainInputs[c] = x;
        m_preGainInputStrides[c] = x != nullptr ? stream.GetStride() : 0;
    }
    return true;
}

void CTessellar::RunRowGain(CGain* gain, int param, bool pre, int channels, const CProcessData& rowRecord,
                            const IConstFilterPropertiesVariations* variations)
{
    const int n = rowRecord.sampleCount;
    if (channels <= 0 || n <= 0 || !gain->TakesChannels(channels))
    {
        RunGain(gain, param, rowRecord, variations);
        return;
    }
    // The row's streams are ours, one sample apart; asked for each gain, as a slot may have made
    // one silent in between (asking for writing clears that).
    for (int c = 0; c < channels; ++c)
        m_rowGainSamples[c] = m_row.GetVector()[c].Velto::Audio::DSP::CDynamicAudioStream::GetWritableData();
    // A pre gain reads the working streams (at 0 dB the row starts as their cleaning copy), a post
    // gain the row in place.
    const float* const* rowSamples = m_rowGainSamples.GetData();
    const CGain::CChannels samples{pre ? m_preGainInputs.GetData() : rowSamples,
                                   pre ? m_preGainInputStrides.GetData() : m_rowGainStrides.GetData(),
                                   m_rowGainSamples.GetData(), m_rowGainStrides.GetData(), channels};
    RunOnSamples(*gain, samples, n, GainWindow(variations, param));
}

bool CTessellar::RunSlot(int slot, CProcessData& record, const IConstMIDIEvents* hostInput,
                         const Velto::Audio::DSP::CInPlaceChannels& channels, bool afterSlot)
{
    m_midi.RouteSlot(slot, hostInput, record);
    // A slot before may have made a stream silent: then this one asks the streams again.
    const Velto::Audio::DSP::CInPlaceChannels* offered = channels.Offer(afterSlot);
    record.inPlace = offered;
    auto& holder = m_holders[slot];
    // As the holder counts the streams.
    const Velto::Audio::DSP::CInPlaceChannels* inPlace = Velto::Audio::DSP::CInPlaceChannels::For(record);
    const int available = inPlace != nullptr            ? inPlace->GetCount()
                          : record.outputs != nullptr ? record.outputs->GetCount()
                                                      : 0;
    if (holder.IsPlain(record, available))
        holder.ProcessPlain(record, &m_scratch);
    else
        holder.Process(record, &m_scratch);
    // A latency announced during the block is aligned in this block.
    m_gridLatency = m_gridLatency || holder.GetLatency() != 0;
    record.inPlace = nullptr;
    return GuardSlotOutput(slot, record, offered);
}

namespace
{

// The bits of x - x over the first n samples of `count` channels, or'ed together: x - x is +0 for
// every finite x and NaN otherwise, so the answer stays 0 until one sample is NaN or infinite.
// Eight samples a step in the vector registers every x86-64 has, about one instruction a sample.
// The samples past the last whole eight of each channel: out of the way of the loop below, whose
// blocks are nearly always whole eights.
[[gnu::noinline, gnu::cold]] std::uint32_t NonFiniteTailBits(const float* const* channels, int count, int first,
                                                             int n)
{
    std::uint32_t bits = 0;
    for (int c = 0; c < count; ++c)
        for (int i = first; i < n; ++i)
            bits |= std::bit_cast<std::uint32_t>(channels[c][i] - channels[c][i]);
    return bits;
}

#ifdef TESSELLAR_CHAIN_WIDE
// The bits of a register's eight lanes, or'ed together.
[[gnu::target("avx")]] inline std::uint32_t OrOfLanes(__m256 any)
{
    const __m128 half = _mm_or_ps(_mm256_castps256_ps128(any), _mm256_extractf128_ps(any, 1));
    std::uint32_t lanes[4];
    _mm_storeu_ps(reinterpret_cast<float*>(lanes), half);
    return lanes[0] | lanes[1] | lanes[2] | lanes[3];
}

// Where the processor has AVX, sixteen samples a step (the OR in the floating-point domain, which
// AVX has at this width).
[[gnu::target("avx")]] std::uint32_t NonFiniteBitsWide(const float* const* channels, int count, int n)
{
    __m256 any = _mm256_setzero_ps();
    const int whole = n & ~7;
    for (int c = 0; c < count; ++c)
    {
        const float* x = channels[c];
        const float* end = x + (n & ~15);
        for (; x != end; x += 16)
        {
            const __m256 a = _mm256_loadu_ps(x);
            const __m256 b = _mm256_loadu_ps(x + 8);
            any = _mm256_or_ps(any, _mm256_or_ps(_mm256_sub_ps(a, a), _mm256_sub_ps(b, b)));
        }
        if (whole != (n & ~15))
        {
            const __m256 a = _mm256_loadu_ps(x);
            any = _mm256_or_ps(any, _mm256_sub_ps(a, a));
        }
    }
    const std::uint32_t bits = OrOfLanes(any);
    return whole == n ? bits : bits | NonFiniteTailBits(channels, count, whole, n);
}
#endif

std::uint32_t NonFiniteBits(const float* const* channels, int count, int n)
{
#ifdef TESSELLAR_CHAIN_WIDE
    // A read of what the run-time library found at start-up.
    if (__builtin_cpu_supports("avx"))
        return NonFiniteBitsWide(channels, count, n);
#endif
    using CFloats = float __attribute__((vector_size(16), aligned(4), may_alias));
    using CBits = std::uint32_t __attribute__((vector_size(16)));
    CBits any = {};
    const int whole = n & ~7;
    for (int c = 0; c < count; ++c)
    {
        const float* x = channels[c];
        const float* end = x + whole;
        for (; x != end; x += 8)
        {
            const CFloats a = *reinterpret_cast<const CFloats*>(x);
            const CFloats b = *reinterpret_cast<const CFloats*>(x + 4);
            any |= std::bit_cast<CBits>(a - a) | std::bit_cast<CBits>(b - b);
        }
    }
    const std::uint32_t bits = any[0] | any[1] | any[2] | any[3];
    return whole == n ? bits : bits | NonFiniteTailBits(channels, count, whole, n);
}

// Whether any of the samples it was shown was NaN or infinite.
class CFiniteCheck
{
public:
    void Add(const float* const* channels, int count, int n)
    {
        if (count > 0)
            m_bits |= NonFiniteBits(channels, count, n);
    }
    // A silent stream (or one without samples) is finite.
    void Add(const Velto::Audio::DSP::IAudioStream& stream, int n)
    {
        if (stream.IsSilent())
            return;
        const float* x = stream.GetData();
        if (x == nullptr)
            return;
        const int stride = stream.GetStride();
        if (stride == 1)
        {
            Add(&x, 1, n);
            return;
        }
        for (int i = 0; i < n; ++i, x += stride)
            m_bits |= std::bit_cast<std::uint32_t>(*x - *x);
    }
    bool AllFinite() const { return m_bits == 0; }

private:
    std::uint32_t m_bits = 0;
};

bool IsStreamFinite(const Velto::Audio::DSP::IAudioStream& stream, int n)
{
    CFiniteCheck check;
    check.Add(stream, n);
    return check.AllFinite();
}

// Zeros over the samples, the streams left loud: samples looked up for them stay valid.
void ZeroStream(Velto::Audio::DSP::IAudioStream& stream, int n)
{
    if (stream.IsSilent())
        return;
    float* y = stream.GetWritableData();
    if (y == nullptr)
        return;
    const int stride = stream.GetStride();
    for (int i = 0; i < n; ++i, y += stride)
        *y = 0.0f;
}

} // namespace

bool CTessellar::GuardSlotOutput(int slot, const CProcessData& record,
                                 const Velto::Audio::DSP::CInPlaceChannels* offered)
{
    if (record.outputs == nullptr)
        return false;
    const int n = record.sampleCount;
    // The samples looked up for the slot stand for the streams still, unless it made some
    // silent: those are asked themselves (silence is finite).
    CFiniteCheck check;
    int count = 0;
    if (offered != nullptr && record.inputs == record.outputs && offered->GetStreams() == record.outputs)
    {
        const int held = offered->Recount();
        count = offered->GetCount();
        check.Add(offered->GetSamples(), held, n);
        for (int k = held; k < count; ++k)
            check.Add(offered->GetStream(k), n);
    }
    else
    {
        count = record.outputs->GetCount();
        for (int k = 0; k < count; ++k)
            check.Add(record.outputs->GetAt(k), n);
    }
    const std::uint64_t bit = std::uint64_t{1} << slot;
    if (check.AllFinite())
    {
        // The episode, if there was one, is over.
        m_nonFiniteSlots &= ~bit;
        return true;
    }
    for (int k = 0; k < count; ++k)
        ZeroStream(record.outputs->GetAt(k), n);
    // What the input brought is not the slot's doing.
    if (InputHoldsNonFinite(n))
        return true;
    m_mutedBlocks[slot].fetch_add(1, std::memory_order_relaxed);
    if ((m_nonFiniteSlots & bit) == 0)
    {
        m_nonFiniteSlots |= bit;
        NoteNonFinite(slot);
    }
    return true;
}

bool CTessellar::InputHoldsNonFinite(int n)
{
    if (m_inputNonFinite >= 0)
        return m_inputNonFinite != 0;
    m_inputNonFinite = 0;
    const IAudioStreams* inputs = m_blockInputs;
    if (inputs == nullptr)
        return false;
    // Written in place by the slots, the input is no longer there to look at.
    if (const IAudioStreams* outputs = m_blockOutputs)
        for (int i = 0; i < inputs->GetCount(); ++i)
            for (int o = 0; o < outputs->GetCount(); ++o)
                if (inputs->GetAt(i).GetData() == outputs->GetAt(o).GetData())
                    return false;
    for (int i = 0; i < inputs->GetCount(); ++i)
        if (!IsStreamFinite(inputs->GetAt(i), n))
        {
            m_inputNonFinite = 1;
            return true;
        }
    return false;
}

// A new episode of slot `slot`: its value waits for the upkeep to name it. The reference taken
// here is never the last (the holder keeps its own), so this thread frees nothing.
void CTessellar::NoteNonFinite(int slot)
{
    IPropertyValueItem* item = m_holders[slot].GetPropertyValue();
    if (item == nullptr || m_nonFiniteReports[slot].load(std::memory_order_acquire) != nullptr)
        return;
    item->AddRef();
    IPropertyValueItem* expected = nullptr;
    if (!m_nonFiniteReports[slot].compare_exchange_strong(expected, item, std::memory_order_acq_rel))
        item->Release();
    m_nonFiniteReported.store(true, std::memory_order_release);
}

int CTessellar::ChannelLatencySum(int firstSlot, int step, int count, int channel) const
{
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += m_holders[firstSlot + i * step].GetChannelLatency(channel);
    return sum;
}

bool CTessellar::AreLatenciesZero(int firstSlot, int step, int count) const
{
    for (int i = 0; i < count; ++i)
        if (m_holders[firstSlot + i * step].GetLatency() != 0)
            return false;
    return true;
}

void CTessellar::AlignColumn(Velto::Audio::DSP::CMultiChannelDelay& delay, int firstSlot, int step, int count,
                             int total, int wide)
{
    delay.SetDelay(total);
    // Slots without latency delay no channel: every channel gets the whole delay, as just set.
    if (!m_gridLatency || AreLatenciesZero(firstSlot, step, count))
        return;
    for (int k = 0; k < wide; ++k)
        delay.SetChannelDelay(k, total - ChannelLatencySum(firstSlot, step, count, k));
}

// What the steps of one block share.
struct CTessellar::CBlock
{
    explicit CBlock(const CProcessData& block) : data(block), record(block) {}

    const CProcessData& data;
    // The block as the slots and our own filters see it: no variations, no MIDI to the host.
    CProcessData record;
    const IConstFilterPropertiesVariations* variations = nullptr;
    // The gains (bit p for parameter p) whose values the block moves.
    std::uint64_t movingGains = 0;
    int n = 0;
    int in = 0;
    int out = 0;
    int main = 0;
    int wide = 0;
    int rows = 0;
    int columns = 0;
    // Columns between the first and the last.
    int middleColumns = 0;
    // Rows from which the row gains took the start values.
    int firstGainRow = 0;
    // The end values take a table or plug-in: their controls are forwarded once those are in.
    bool forwardAtEnd = false;
    IAudioStreams* outputs = nullptr;
    // The streams the first and last columns run on: ours when the chain narrows (more inputs
    // than outputs), the host's outputs otherwise.
    IAudioStreams* work = nullptr;
    // The rows' streams and their sum: ours, or the windows of them that leave out an idle side chain.
    IAudioStreams* row = nullptr;
    IAudioStreams* sum = nullptr;
    // The last column's input: the working streams, or the rows' sum.
    IAudioStreams* middle = nullptr;
    // What the output stage reads: the last column's output, or its input when no slot ran there.
    IAudioStreams* wet = nullptr;
    // The samples of the wet streams as looked up this block, or null.
    const Velto::Audio::DSP::CInPlaceChannels* wetChannels = nullptr;
    int dryChannels = 0;
    // The dry signal waits in its ring until the mix, which reads it back with the latency the
    // slots reported once they ran.
    bool dryPending = false;
    // The latencies of the first column, of the middle section's widest row and of the last
    // column, as their slots ran.
    int firstLatency = 0;
    int middleLatency = 0;
    int lastLatency = 0;
    // Rows that ran and were summed; rows that will be, and whether the last of them took the
    // average as it was summed.
    int summedRows = 0;
    int rowsToSum = 0;
    bool averaged = false;
    // The last column's last slot ran and its output was checked for non-finite samples.
    bool wetChecked = false;
    // Every output channel came out of the mix's widened loops, all finite.
    bool mixedFinite = false;
    // The first `mixFromCount` wet channels, which the mix reads from here (not yet copied to the
    // outputs).
    IAudioStreams* mixFrom = nullptr;
    int mixFromCount = 0;
    // The streams past the main channels carry only silence that nothing reads: the block runs on
    // the main channels alone (see IsSideChainIdle).
    bool sideChainIdle = false;

    // What a gain is shown of the block's changes: nothing unless they move its value.
    const IConstFilterPropertiesVariations* GainVariations(int param) const
    {
        return (movingGains >> param & 1) != 0 ? variations : nullptr;
    }

    // The record for a processor that runs in place on `streams`.
    CProcessData InPlace(IAudioStreams* streams) const
    {
        CProcessData d = record;
        d.inputs = streams;
        d.outputs = streams;
        return d;
    }
};

void CTessellar::ProcessBlock(const CProcessData& data)
{
    if (m_linesPrepared.load(std::memory_order_relaxed))
        TakePreparedDelayLines();
    m_blockInputs = data.inputs;
    m_blockOutputs = data.outputs;
    m_inputNonFinite = -1;
    CBlock block(data);
    TakeStartValues(block);
    if (block.outputs == nullptr)
        return;
    FitStreamsToBlock(block);
    FeedDryPath(block);
    SetUpWorkingStreams(block);
    RunInputStage(block);
    RunFirstColumn(block);
    RunMiddleSection(block);
    RunLastColumn(block);
    AlignLastColumn(block);
    RunOutputStage(block);
    MixDryAndWet(block);
    FinishMIDI(block);
    GuardOutput(block);
    MeterOutput(block);
    TakeEndValues(block);
}

// Start values, row gains, mix ramp and controls; the block's shape.
void CTessellar::TakeStartValues(CBlock& block)
{
    const CProcessData& data = block.data;
    block.n = data.sampleCount;
    block.variations = data.variations;
    block.record.variations = nullptr;
    block.record.midiOutput = nullptr;
    m_mixStep = 0.0f;
    if (const IConstFilterPropertiesVariations* variations = block.variations)
    {
        const IConstFilterProperties& start = variations->GetStartProperties();
        const IConstFilterProperties& end = variations->GetEndProperties();
        block.movingGains = MovingParams(*variations, GainParamBits());
        UpdateFromParameters(start);
        block.firstGainRow = m_columns >= 3 ? m_rows : 0;
        const Velto::Audio::DSP::CFilterProperties* stored = start.GetStoredSet();
        if (!RaisesNoRowGain(stored))
            for (int r = std::max(block.firstGainRow, 0); r < kRowCount; ++r)
                SetRowGains(r, start, stored);
        if (block.n != 0)
            m_mixStep = static_cast<float>(
                (MixPercent(Param(end, kMix)) - MixPercent(Param(start, kMix))) * 0.01 / block.n);
        ForwardControls(start);
        // The end's table and plug-ins are taken when the block ends: its controls go with them,
        // not to the parameters the table of the start names.
        const CFlagReader endObjects(end, kCustomPropertyKind);
        block.forwardAtEnd = endObjects.Next(0, kCustomPropertyCount) < kCustomPropertyCount;
        if (!block.forwardAtEnd)
            ForwardControls(end);
    }
    block.in = GetInputChannelCount();
    block.out = GetOutputChannelCount();
    block.main = MainChannels();
    block.wide = WideChannels();
    block.rows = std::clamp(m_rows, 0, kRowCount);
    block.columns = m_columns;
    block.middleColumns = block.columns >= 3 ? std::min(block.columns - 2, kLastColumn - 1) : 0;
    block.outputs = data.outputs;
    block.sideChainIdle = block.in > block.out && block.outputs != nullptr && IsSideChainIdle(block);
    m_sideChainWasIdle = block.sideChainIdle;
    block.row = &m_row;
    block.sum = &m_sum;
    if (block.sideChainIdle)
    {
        block.wide = block.main;
        m_rowMain.Set(&m_row, block.main);
        m_sumMain.Set(&m_sum, block.main);
        block.row = &m_rowMain;
        block.sum = &m_sumMain;
    }
}

// A side chain nobody feeds (or any inputs past the outputs) costs a narrowing chain every step on
// twice the channels: copies of silence, lines, look-ups, windows for each slot. It is left out
// where leaving it out changes nothing: the block's extra inputs are silence, as their copies
// would be; no slot with a plug-in reaches past the main channels (no I/O map, no more inputs or
// outputs); and the chain's own streams and every line hold only silence there, so that what a
// block would write there is what they hold. The input meter still sees those channels, silent.
bool CTessellar::IsSideChainIdle(const CBlock& block)
{
    const IAudioStreams* inputs = block.data.inputs;
    const int main = block.main;
    const int n = block.n;
    if (inputs == nullptr || inputs->GetCount() < block.in || m_wide.GetCount() < block.in || main <= 0 ||
        block.outputs->GetCount() < main)
        return false;
    for (int k = main; k < block.in; ++k)
    {
        // As a copy of it would be silent (CopyStream): flagged so, or one +0.0 for every sample.
        const Velto::Audio::DSP::IAudioStream& input = inputs->GetAt(k);
        if (input.IsSilent() && input.GetLength() >= n)
            continue;
        const float* x = input.GetStride() == 0 ? input.GetData() : nullptr;
        if (x == nullptr || std::bit_cast<std::uint32_t>(*x) != 0)
            return false;
    }
    // Any loaded slot, in use or not (a slot taken into the grid later is then covered too).
    for (std::uint64_t bits = m_loadedSlots; bits != 0; bits &= bits - 1)
        if (!m_holders[std::countr_zero(bits)].StaysWithin(main))
            return false;
    // The lines past the main channels: a block that leaves them out leaves them as they are, so
    // they need looking at only when the block before did not.
    if (m_sideChainWasIdle)
        return true;
    for (int line = 0; line < kDelayLineCount; ++line)
        for (int c = main; c < m_delays[line].GetChannelCount(); ++c)
            if (!m_delays[line].HoldsOnlyZeros(c))
                return false;
    // The working streams there hold the copies of those inputs, silence, for the input meter; the
    // rows' streams and their sum are made anew by every block that runs them whole, and are left
    // silent for those that do not.
    const auto silence = [main](CStreams& streams)
    {
        for (int k = main; k < streams.GetCount(); ++k)
            streams.GetVector()[k].Velto::Audio::DSP::CDynamicAudioStream::SetSilent(true);
    };
    silence(m_wide);
    silence(m_row);
    silence(m_sum);
    return true;
}

// Nothing but this step and set-up changes the sets' lengths, and most blocks are as long as the
// one before: then there is nothing to fit.
void CTessellar::FitStreamsToBlock(const CBlock& block)
{
    const int n = block.n;
    if (n != m_fittedFrames)
    {
        FitStreams(m_row, n);
        FitStreams(m_sum, n);
        FitStreams(m_scratch, n);
        FitStreams(m_wide, n);
        FitStreams(m_dry, n);
        m_fittedFrames = n;
        m_rowChannels.Forget();
        m_sumChannels.Forget();
    }
    // The rows' streams and their sum are ours: their samples move only when fitted (above).
    if (!m_rowChannels.Renew(*block.row))
        m_rowChannels.LookUp(*block.row);
}

// The dry path, delayed by the chain's latency. The input is only taken here; the mix reads it
// back with the latency the slots report once they have run, so that a plug-in announcing a new
// latency during this block is aligned in this block. A ring too small for that falls back to
// delaying at once.
void CTessellar::FeedDryPath(CBlock& block)
{
    const CProcessData& data = block.data;
    const int n = block.n;
    const int latency = TakeBlockLatency();
    m_delays[kDryDelay].SetDelay(latency);
    if (latency != m_tailLatency)
    {
        m_tailLatency = latency;
        m_tailKnown = false;
    }
    m_tailAge = m_tailAge > kTailRefreshSamples - n ? kTailRefreshSamples : m_tailAge + n;
    block.dryChannels = data.inputs != nullptr ? std::min(data.inputs->GetCount(), m_dry.GetCount()) : 0;
    if (data.inputs == nullptr)
        return;
    CProcessData dry = block.record;
    dry.inputs = data.inputs;
    dry.outputs = &m_dry;
    block.dryPending = latency + n <= m_delays[kDryDelay].GetChannelCapacity(0);
    if (block.dryPending)
    {
        m_delays[kDryDelay].Feed(dry);
    }
    else
    {
        m_delays[kDryDelay].Process(dry);
        SpreadDry(m_dry, block.dryChannels, n);
    }
}

// The working signal: the input copied where the slots run.
void CTessellar::SetUpWorkingStreams(CBlock& block)
{
    static const CStreams noStreams;
    const CProcessData& data = block.data;
    const IAudioStreams& inputs =
        data.inputs != nullptr ? *data.inputs : static_cast<const IAudioStreams&>(noStreams);
    if (block.sideChainIdle)
    {
        // The input gain reads the host's inputs straight into the outputs, where the slots run.
        block.record.inputs = data.inputs;
        block.record.outputs = block.outputs;
        block.work = block.outputs;
        if (m_inputGain == nullptr)
            Velto::Audio::DSP::CopyStreams(inputs, *block.outputs, block.n);
    }
    else if (block.in > block.out)
    {
        block.record.inputs = data.inputs;
        block.record.outputs = &m_wide;
        block.work = &m_wide;
        if (m_inputGain == nullptr)
            Velto::Audio::DSP::CopyStreamsAndClear(inputs, m_wide, block.n);
    }
    else
    {
        if (block.in == 1 && block.out == 2)
            Velto::Audio::DSP::CopyStreams(inputs, *block.outputs, block.n);
        else
            Velto::Audio::DSP::CopyStreamsAndClear(inputs, *block.outputs, block.n);
        block.record.inputs = block.outputs;
        block.record.outputs = block.outputs;
        block.work = block.outputs;
    }
}

// The input or output gain over samples looked up here, as the row gains run: the filter's own path
// would ask every stream through its record and set up a block of its own for a few multiplies.
void CTessellar::RunStreamGain(CGain* gain, int param, const CProcessData& record, int channels,
                               const IConstFilterPropertiesVariations* variations)
{
    const int n = record.sampleCount;
    if (channels <= 0 || n <= 0 || channels > m_gainInputs.GetCount() || !gain->TakesChannels(channels) ||
        record.inputs == nullptr || record.outputs == nullptr || record.inputs->GetCount() < channels ||
        record.outputs->GetCount() < channels)
    {
        RunGain(gain, param, record, variations);
        return;
    }
    // As the filter gathers them: every input asked for reading before any output for writing.
    const bool inPlace = record.inputs == record.outputs;
    for (int c = 0; c < channels; ++c)
    {
        const Velto::Audio::DSP::IAudioStream& in =
            inPlace ? std::as_const(record.outputs->GetAt(c)) : std::as_const(*record.inputs).GetAt(c);
        const float* x = in.GetData();
        m_gainInputs[c] = x;
        m_gainInputStrides[c] = x != nullptr ? in.GetStride() : 0;
    }
    for (int c = 0; c < channels; ++c)
    {
        Velto::Audio::DSP::IAudioStream& out = record.outputs->GetAt(c);
        float* y = out.GetWritableData();
        m_gainOutputs[c] = y;
        m_gainOutputStrides[c] = y != nullptr ? out.GetStride() : 0;
    }
    const CGain::CChannels samples{m_gainInputs.GetData(), m_gainInputStrides.GetData(),
                                   m_gainOutputs.GetData(), m_gainOutputStrides.GetData(), channels};
    RunOnSamples(*gain, samples, n, GainWindow(variations, param));
}

// Input gain and input meter.
void CTessellar::RunInputStage(CBlock& block)
{
    CProcessData& record = block.record;
    if (m_inputGain != nullptr && record.inputs != nullptr)
    {
        RunStreamGain(m_inputGain.get(), kInGain, record, block.main, block.GainVariations(kInGain));
        CopyChannels(*record.inputs, *record.outputs, block.main, block.wide, block.n);
    }
    record.inputs = block.work;
    record.outputs = block.work;
    // Looked up once for the meter and the first column, which run on the same streams.
    m_workChannels.LookUp(*block.work);
    if (!m_metersOn || m_inputMeter == nullptr)
        return;
    // The side chain's copies, when idle, are silent.
    const int metered = block.sideChainIdle ? block.main : block.in;
    if (m_workChannels.Recount() >= metered)
    {
        m_inputMeter->ProcessSamples(m_workChannels.GetSamples(), metered, block.n);
        return;
    }
    if (!block.sideChainIdle)
    {
        m_inputMeter->Process(record);
        return;
    }
    // The main channels where the block runs them, the others silent, as their copies are.
    m_meterStreams.Set(block.work, block.main, &m_wide);
    m_inputMeter->Process(block.InPlace(&m_meterStreams));
}

// The first column in series, then its alignment. The last column runs on the same streams: the
// host may move them between blocks, not within one.
void CTessellar::RunFirstColumn(CBlock& block)
{
    for (int r = 0, ran = 0; r < block.rows; ++r)
        if (m_holders[r].HasProcessor())
            RunSlot(r, block.record, block.data.midiInput, m_workChannels, ran++ > 0);
    block.firstLatency = FirstColumnLatency();
    DelayColumn(block, kFirstColumnDelay, 0, block.firstLatency, block.work, &m_workChannels,
                &m_delays[kMiddleDelay]);
}

// A column's alignment and its delay line, on `streams`: run when the chain has more than one
// column, only fed otherwise. A line that leaves the streams as they are (fed, or delaying
// nothing) follows `sameStreams` when given, which records them later in the block.
void CTessellar::DelayColumn(const CBlock& block, int delayIndex, int firstSlot, int latency,
                             IAudioStreams* streams, const Velto::Audio::DSP::CInPlaceChannels* lookedUp,
                             const Velto::Audio::DSP::CMultiChannelDelay* sameStreams)
{
    auto& delay = m_delays[delayIndex];
    AlignColumn(delay, firstSlot, 1, block.rows, latency, block.wide);
    const Velto::Audio::DSP::CInPlaceChannels* offered = lookedUp != nullptr ? lookedUp->Offer(false) : nullptr;
    CProcessData d = block.InPlace(streams);
    d.inPlace = offered;
    // Nearly every block: the first column has no latency, and its line keeps no copy of its own.
    if (sameStreams != nullptr && (block.columns < 2 || delay.DelaysNothing()))
        delay.Follow(*sameStreams, d);
    else if (block.columns >= 2)
        delay.Process(d);
    else
        delay.Feed(d);
}

// A row's delay is set once its slots have run: a latency announced during the block is aligned at
// once (rows summed before a later row grew the widest latency stay as they were for this block).
void CTessellar::AlignRow(CBlock& block, int r)
{
    const int middleColumns = block.middleColumns;
    auto& delay = m_delays[r];
    if (!m_gridLatency)
    {
        delay.SetDelay(block.middleLatency);
        return;
    }
    int lr = 0;
    for (int c = 1; c <= middleColumns; ++c)
        lr += m_holders[8 * c + r].GetLatency();
    block.middleLatency = std::max(block.middleLatency, lr);
    delay.SetDelay(block.middleLatency - lr);
    if (AreLatenciesZero(8 + r, 8, middleColumns))
        return;
    for (int k = 0; k < block.wide; ++k)
        delay.SetChannelDelay(k, block.middleLatency - ChannelLatencySum(8 + r, 8, middleColumns, k));
}

// One powered row of the middle section: pre gain, its slots, post gain, phase, alignment, sum.
// `preGainChannels`: the channels of the pre gains' looked-up inputs, -1 before the first pre gain,
// 0 when they could not be looked up.
void CTessellar::RunRow(CBlock& block, int r, int& preGainChannels)
{
    const int n = block.n;
    const int main = block.main;
    IAudioStreams* x = block.work;
    CProcessData rowRecord = block.record;
    rowRecord.inputs = x;
    rowRecord.outputs = block.row;
    int gainChannels = 0;
    if (m_preGains[r] != nullptr)
    {
        if (preGainChannels < 0)
            preGainChannels = n > 0 && LookUpPreGainInputs(*x, main) ? main : 0;
        RunRowGain(m_preGains[r].get(), kFirstPreGain + r, true, preGainChannels, rowRecord,
                   block.GainVariations(kFirstPreGain + r));
        gainChannels = main;
    }
    CopyChannels(*x, *block.row, gainChannels, block.wide, n);
    rowRecord.inputs = block.row;
    for (int c = 1, ran = 0; c <= block.middleColumns; ++c)
        if (m_holders[8 * c + r].HasProcessor())
            RunSlot(8 * c + r, rowRecord, block.data.midiInput, m_rowChannels, ran++ > 0);
    // The row reaches the rest of the chain only through the sum, added onto cleared samples (now
    // or, delayed, later): a post gain that only cleans changes nothing the chain puts out.
    if (m_postGains[r] != nullptr && !OnlyCleans(*m_postGains[r], block.GainVariations(kFirstPostGain + r)))
        RunRowGain(m_postGains[r].get(), kFirstPostGain + r, false,
                   m_row.GetCount() >= main && main <= m_rowGainSamples.GetCount() ? main : 0, rowRecord,
                   block.GainVariations(kFirstPostGain + r));
    if (m_rowPhaseFlip[r])
        for (int k = 0; k < main && k < m_row.GetCount(); ++k)
            Velto::Audio::DSP::ApplyGain(m_row.GetAt(k), -1.0f, n);
    AlignRow(block, r);
    rowRecord.inPlace = m_rowChannels.Offer(false);
    m_delays[r].Process(rowRecord);
    // The last of several averaged rows is summed and averaged in one pass.
    if (m_averageRows && block.rowsToSum > 1 && block.summedRows + 1 == block.rowsToSum)
    {
        Velto::Audio::DSP::AddStreamsScaled(m_row, m_sum, n, 1.0f / static_cast<float>(block.rowsToSum));
        block.averaged = true;
        return;
    }
    Velto::Audio::DSP::AddStreams(m_row, m_sum, n);
}

// The parallel rows, summed or averaged; rows that do not run keep their delay lines fed.
void CTessellar::RunMiddleSection(CBlock& block)
{
    const int n = block.n;
    block.middleLatency = MiddleLatency();
    for (int i = 0; i < block.sum->GetCount(); ++i)
        Velto::Audio::DSP::ClearStream(block.sum->GetAt(i), n);
    // The rows only read the working streams (their slots run on the row's own): what holds of
    // the samples looked up for them is asked once for every line fed from them.
    CProcessData work = block.InPlace(block.work);
    work.inPlace = m_workChannels.Offer(false);
    int preGainChannels = -1;
    const auto runs = [&](int r) { return block.columns >= 3 && m_rowEnabled[r]; };
    for (int r = 0; r < block.rows; ++r)
        block.rowsToSum += runs(r) ? 1 : 0;
    for (int r = 0; r < block.rows; ++r)
    {
        if (!runs(r))
        {
            // Fed the working streams, which the middle line records below: its copy serves.
            AlignRow(block, r);
            m_delays[r].Follow(m_delays[kMiddleDelay], work);
            continue;
        }
        RunRow(block, r, preGainChannels);
        ++block.summedRows;
    }
    // Rows past Rows are left as they stand: what they followed is taken while the middle line
    // holds it.
    for (int r = block.rows; r < kRowCount; ++r)
        m_delays[r].StopFollowing();

    m_delays[kMiddleDelay].SetDelay(block.middleLatency);
    block.middle = block.work;
    if (block.summedRows > 0 || m_anySolo)
    {
        m_delays[kMiddleDelay].Feed(work);
        block.middle = block.sum;
        if (m_averageRows && block.summedRows > 0 && !block.averaged)
            Velto::Audio::DSP::ApplyGain(*block.sum, 1.0f / static_cast<float>(block.summedRows), n);
    }
    else
        m_delays[kMiddleDelay].Process(work);
}

void CTessellar::RunLastColumn(CBlock& block)
{
    // In place on what the middle section gave, the rows' sum or the working streams, both ours to
    // write, with their samples looked up once for the column's slots; the output stage then takes
    // the result to the host's streams.
    CProcessData last = block.InPlace(block.middle);
    const bool onSum = block.middle == block.sum;
    const Velto::Audio::DSP::CInPlaceChannels& channels = onSum ? m_sumChannels : m_workChannels;
    int ran = 0;
    for (int r = 0; r < block.rows; ++r)
    {
        const int slot = 8 * kLastColumn + r;
        if (!m_holders[slot].HasProcessor())
            continue;
        if (onSum && ran == 0 && !m_sumChannels.Renew(*block.sum))
            m_sumChannels.LookUp(*block.sum);
        block.wetChecked = RunSlot(slot, last, block.data.midiInput, channels, ran++ > 0);
    }
    block.wet = block.middle;
    block.wetChannels = !onSum ? &m_workChannels : ran > 0 ? &m_sumChannels : nullptr;
    block.lastLatency = LastColumnLatency();
}

// "Out Gain" acts in every arrangement, a single column included.
void CTessellar::RunOutputStage(CBlock& block)
{
    CProcessData last = block.record;
    last.inputs = block.wet;
    last.outputs = block.outputs;
    int gainChannels = 0;
    // A dry/wet mix that runs after the gain computes every output sample anew (d + (w - d) m): a
    // gain that only cleans is then a copy.
    if (m_outputGain != nullptr &&
        !(MixesThisBlock() && OnlyCleans(*m_outputGain, block.GainVariations(kOutGain))))
    {
        RunStreamGain(m_outputGain.get(), kOutGain, last, block.main, block.GainVariations(kOutGain));
        gainChannels = block.main;
    }
    // The mix computes every output sample it covers from the dry and wet ones: it reads those wet
    // samples where they are instead of from a copy.
    int first = gainChannels;
    if (gainChannels == 0 && MixesThisBlock() && block.wet != block.outputs)
    {
        block.mixFrom = block.wet;
        block.mixFromCount =
            std::min({block.main, block.out, block.outputs->GetCount(), block.wet->GetCount()});
        first = block.mixFromCount;
    }
    CopyChannels(*last.inputs, *block.outputs, first, block.out, block.n);
}

namespace
{

// Both answer the bits of every result minus itself, or'ed: 0 while all are finite (the output
// check folded into the mix's own pass, two instructions for four samples).
std::uint32_t MixSteady(const float* __restrict dry, float* __restrict wet, int n, float m)
{
    std::uint32_t nonFinite = 0;
    for (int f = 0; f < n; ++f)
    {
        const float y = dry[f] + (wet[f] - dry[f]) * m;
        wet[f] = y;
        nonFinite |= std::bit_cast<std::uint32_t>(y - y);
    }
    return nonFinite;
}

std::uint32_t MixAlong(const float* __restrict dry, float* __restrict wet, int n, const float* __restrict course)
{
    std::uint32_t nonFinite = 0;
    for (int f = 0; f < n; ++f)
    {
        const float y = dry[f] + (wet[f] - dry[f]) * course[f];
        wet[f] = y;
        nonFinite |= std::bit_cast<std::uint32_t>(y - y);
    }
    return nonFinite;
}

// The same two, with the wet samples read from where the chain left them and the results written
// to the output.
std::uint32_t MixSteadyFrom(const float* __restrict dry, const float* __restrict wet, float* __restrict out,
                            int n, float m)
{
    std::uint32_t nonFinite = 0;
    for (int f = 0; f < n; ++f)
    {
        const float y = dry[f] + (wet[f] - dry[f]) * m;
        out[f] = y;
        nonFinite |= std::bit_cast<std::uint32_t>(y - y);
    }
    return nonFinite;
}

std::uint32_t MixAlongFrom(const float* __restrict dry, const float* __restrict wet, float* __restrict out,
                           int n, const float* __restrict course)
{
    std::uint32_t nonFinite = 0;
    for (int f = 0; f < n; ++f)
    {
        const float y = dry[f] + (wet[f] - dry[f]) * course[f];
        out[f] = y;
        nonFinite |= std::bit_cast<std::uint32_t>(y - y);
    }
    return nonFinite;
}

#ifdef TESSELLAR_CHAIN_WIDE
// Where the processor has AVX, the loops above eight samples a step: each result the same
// difference, product and sum, rounded one by one (no fused multiply-add), and the check's OR in
// the floating-point domain, which AVX has at this width. `wet` may be `out` itself. Lanes past
// the last sample read as zeros, whose results are finite and not stored.
template <bool Along>
[[gnu::target("avx"), gnu::noinline]] std::uint32_t MixWide(const float* dry, const float* wet, float* out, int n,
                                                            float m, const float* course)
{
    const __m256 steady = _mm256_set1_ps(m);
    __m256 any = _mm256_setzero_ps();
    int f = 0;
    for (; f + 8 <= n; f += 8)
    {
        const __m256 d = _mm256_loadu_ps(dry + f);
        const __m256 k = Along ? _mm256_loadu_ps(course + f) : steady;
        const __m256 y = _mm256_add_ps(d, _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(wet + f), d), k));
        _mm256_storeu_ps(out + f, y);
        any = _mm256_or_ps(any, _mm256_sub_ps(y, y));
    }
    if (f < n)
    {
        const __m256i lanes = LanesBelow(n - f);
        const __m256 d = _mm256_maskload_ps(dry + f, lanes);
        const __m256 k = Along ? _mm256_maskload_ps(course + f, lanes) : steady;
        const __m256 y = _mm256_add_ps(d, _mm256_mul_ps(_mm256_sub_ps(_mm256_maskload_ps(wet + f, lanes), d), k));
        _mm256_maskstore_ps(out + f, lanes, y);
        any = _mm256_or_ps(any, _mm256_sub_ps(y, y));
    }
    return OrOfLanes(any);
}

std::uint32_t MixRunsWide(const float* dry, int dryRun, const float* dryRest, const float* from, float* wet, int n,
                          float m, const float* course)
{
    const float* in = from != nullptr ? from : wet;
    const int rest = n - dryRun;
    if (course != nullptr)
        return MixWide<true>(dry, in, wet, dryRun, m, course) |
               (rest > 0 ? MixWide<true>(dryRest, in + dryRun, wet + dryRun, rest, m, course + dryRun) : 0u);
    return MixWide<false>(dry, in, wet, dryRun, m, nullptr) |
           (rest > 0 ? MixWide<false>(dryRest, in + dryRun, wet + dryRun, rest, m, nullptr) : 0u);
}
#endif

// One channel's mix over the dry samples' two runs (`dryRun` from `dry`, the rest from
// `dryRest`), with the ramp's `course` or, without one, at `m`: the wet samples read in place, or
// from `from` where the chain left them, the results in `wet`.
std::uint32_t MixRuns(const float* dry, int dryRun, const float* dryRest, const float* from, float* wet, int n,
                      float m, const float* course)
{
#ifdef TESSELLAR_CHAIN_WIDE
    if (__builtin_cpu_supports("avx"))
        return MixRunsWide(dry, dryRun, dryRest, from, wet, n, m, course);
#endif
    const int rest = n - dryRun;
    if (from != nullptr && course != nullptr)
        return MixAlongFrom(dry, from, wet, dryRun, course) |
               MixAlongFrom(dryRest, from + dryRun, wet + dryRun, rest, course + dryRun);
    if (from != nullptr)
        return MixSteadyFrom(dry, from, wet, dryRun, m) | MixSteadyFrom(dryRest, from + dryRun, wet + dryRun, rest, m);
    if (course != nullptr)
        return MixAlong(dry, wet, dryRun, course) | MixAlong(dryRest, wet + dryRun, rest, course + dryRun);
    return MixSteady(dry, wet, dryRun, m) | MixSteady(dryRest, wet + dryRun, rest, m);
}

} // namespace

// The mix at each frame of a ramping block, as stepping channel by channel meets it (clamping at
// every step); the value after the block. The steps go one way, so once clamped a value stays at
// its bound, and the unclamped sums clamped afterwards are the same values: the loop that carries
// the sum from frame to frame then only adds.
float CTessellar::WorkOutMixCourse(int n)
{
    float* course = m_mixCourse.GetData();
    const float m = Velto::Audio::DSP::StepRamp(m_currentMix, m_mixStep, course, n);
    // The steps go one way: a course whose ends lie within the range lies within it throughout.
    if (n > 0 && std::min(course[0], course[n - 1]) >= 0.0f && std::max(course[0], course[n - 1]) <= 1.0f)
        return std::clamp(m, 0.0f, 1.0f);
    for (int f = 0; f < n; ++f)
        course[f] = std::clamp(course[f], 0.0f, 1.0f);
    return std::clamp(m, 0.0f, 1.0f);
}

// The dry/wet mix, ramped within the block. Where the dry line's ring holds the block, its samples
// are mixed from there: copying them out first would touch every one twice.
void CTessellar::MixDryAndWet(CBlock& block)
{
    if (!MixesThisBlock())
        return;
    const int n = block.n;
    auto& dryLine = m_delays[kDryDelay];
    const bool fromRing = block.dryPending && block.dryChannels > 0;
    if (block.dryPending)
    {
        // The latency of the whole chain as it ran this block, as far as the ring reaches.
        dryLine.SetDelay(std::min(block.firstLatency + block.middleLatency + block.lastLatency,
                                  dryLine.GetChannelCapacity(0) - n));
    }
    IAudioStreams& outputs = *block.outputs;
    const int channels = std::min({block.main, block.out, outputs.GetCount()});
    const int dryCount = m_dry.GetCount();
    // A ramp's course is the same for every channel: stepped once, then each channel is one widened
    // loop over it, with the same products.
    const bool ramps = m_mixStep != 0.0f;
    const bool along = ramps && channels > 0 && n <= m_mixCourse.GetCount() && m_currentMix >= 0.0f &&
                       m_currentMix <= 1.0f;
    const float after = along ? WorkOutMixCourse(n) : m_currentMix;
    float m = m_currentMix;
    // Whether every output channel went through a widened loop, and what it found.
    bool checked = channels >= block.out;
    std::uint32_t nonFinite = 0;
    for (int i = 0; i < channels; ++i)
    {
        m = m_currentMix;
        auto& wetStream = outputs.GetAt(i);
        const int wetStride = wetStream.GetStride();
        // The dry samples in at most two runs; outputs past the dry channels take the last one's.
        // (A ring that could not give them leaves them null, as silence; the delay set above keeps
        // the block within it.)
        const float* dry = nullptr;
        const float* dryRest = nullptr;
        int dryRun = n;
        if (fromRing)
            dryLine.RecallInPlace(std::min(i, block.dryChannels - 1), n, dry, dryRun, dryRest);
        else if (dryCount > 0)
            dry = m_dry.GetAt(std::min(i, dryCount - 1)).GetData();
        // Contiguous samples, as most blocks are: loops the compiler widens, per run.
        const bool widened = wetStride == 1 && dry != nullptr && (!ramps || along);
        // The wet samples of a channel the output stage left where they are (see RunOutputStage),
        // read there by the widened loops, copied first for the others, as the output stage would.
        const Velto::Audio::DSP::IAudioStream* source = i < block.mixFromCount ? &block.mixFrom->GetAt(i) : nullptr;
        const float* from =
            source != nullptr && widened && source->GetStride() == 1 ? source->GetData() : nullptr;
        if (source != nullptr && from == nullptr)
            Velto::Audio::DSP::CopyStream(*source, wetStream, n);
        float* wet = wetStream.GetWritableData();
        if (widened)
        {
            nonFinite |= MixRuns(dry, dryRun, dryRest, from, wet, n, m, ramps ? m_mixCourse.GetData() : nullptr);
            m = after;
            continue;
        }
        checked = false;
        for (int f = 0; f < n; ++f)
        {
            const float d = dry == nullptr ? 0.0f : f < dryRun ? dry[f] : dryRest[f - dryRun];
            float& w = wet[static_cast<long>(f) * wetStride];
            w = d + (w - d) * m;
            m = std::clamp(m + m_mixStep, 0.0f, 1.0f);
        }
    }
    if (channels == 0)
        m = std::clamp(m_currentMix + m_mixStep * static_cast<float>(n), 0.0f, 1.0f);
    m_currentMix = m;
    block.mixedFinite = checked && nonFinite == 0;
}

void CTessellar::AlignLastColumn(CBlock& block)
{
    // On the wet signal, before the mix: the dry path waits for the whole chain's latency already,
    // so a channel that no slot of the column delays is held back in the wet signal alone (after
    // the mix it would hold the dry signal back twice). Only the channels the host hears.
    IAudioStreams* wet = block.wet;
    if (block.out < block.wide && wet->GetCount() > block.out)
    {
        m_wetMain.Set(wet, block.out);
        wet = &m_wetMain;
    }
    // The samples looked up for the column's slots still stand (the line takes them only for the
    // streams they were looked up from).
    DelayColumn(block, kLastColumnDelay, 8 * kLastColumn, block.lastLatency, wet, block.wetChannels);
}

// MIDI to the host; the ports move on.
void CTessellar::FinishMIDI(CBlock& block)
{
    m_midi.SendToHost(block.data.midiOutput, block.n);
    m_midi.Advance(block.n);
    // Counted here, told by the upkeep: nothing is logged on the audio thread.
    m_lostMIDI.NoteBlock(m_midi.TakeDroppedEvents() + m_lostInput, block.n);
    m_lostInput = 0;
}

// Nothing but finite samples reaches the host, whatever brought them here. A mix checks what it
// computes on the way; after a last slot whose output was checked, only a gain above 0 dB, the
// dry signal or a delay's history could bring one. The outputs are looked at only otherwise.
void CTessellar::GuardOutput(CBlock& block)
{
    // The last stage's delay line could give back an older sample: no shortcut then.
    if (block.lastLatency == 0 &&
        (block.mixedFinite ||
         (block.wetChecked && !MixesThisBlock() &&
          (m_outputGain == nullptr ||
           (m_outputGain->GetGain() <= 1.0f && block.GainVariations(kOutGain) == nullptr)))))
        return;
    IAudioStreams& outputs = *block.outputs;
    const int count = std::min(block.out, outputs.GetCount());
    for (int k = 0; k < count; ++k)
        if (!IsStreamFinite(outputs.GetAt(k), block.n))
            ZeroStream(outputs.GetAt(k), block.n);
}

void CTessellar::MeterOutput(CBlock& block)
{
    if (!m_metersOn || m_outputMeter == nullptr)
        return;
    // The outputs are the working streams as looked up for the block, unless a stage made one
    // silent since.
    if (block.work == block.outputs && m_workChannels.GetStreams() == block.outputs &&
        m_workChannels.GetCount() >= block.out && m_workChannels.Hold())
    {
        m_outputMeter->ProcessSamples(m_workChannels.GetSamples(), block.out, block.n);
        return;
    }
    m_outputMeter->Process(block.InPlace(block.outputs));
}

void CTessellar::TakeEndValues(CBlock& block)
{
    if (block.variations == nullptr)
        return;
    const IConstFilterProperties& end = block.variations->GetEndProperties();
    const Velto::Audio::DSP::CFilterProperties* stored = end.GetStoredSet();
    if (!RaisesNoRowGain(stored))
        for (int r = 0; r < kRowCount; ++r)
            if (r >= block.firstGainRow || !m_rowEnabled[r])
                SetRowGains(r, end, stored);
    UpdateFromParameters(end, true);
    if (block.forwardAtEnd)
        ForwardControls(end);
}

} // namespace PluginsFilters
