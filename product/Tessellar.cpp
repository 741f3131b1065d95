#include "product/Tessellar.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/FilterProperties.h"
#include "audio/dsp/FilterPropertiesVariations.h"
#include "audio/dsp/Gain.h"
#include "audio/dsp/PeakMeter.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/plugin/AudioPlugin.h"
#include "audio/pluginhost/AutoAudioIOMapper.h"
#include "audio/pluginhost/MIDIRoutingTable.h"
#include "audio/pluginhost/ParamsMappingTable.h"
#include "audio/pluginhost/ReclaimQueue.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

bool IsFlagged(const IConstFilterProperties& values, int kind, int index)
{
    const auto& flags = values.GetDirtyFlags(kind);
    return index < flags.GetCount() && flags.GetAt(index).IsDirty();
}

void SizeStreams(CTessellar::CStreams& streams, int count, int frames)
{
    streams.GetVector().SetSize(count, true);
    for (int i = 0; i < count; ++i)
        streams.GetVector()[i].GetSamples().SetSize(frames, true);
}

// Grows only: a longer block than any before.
void GrowStreams(CTessellar::CStreams& streams, int frames)
{
    for (int i = 0; i < streams.GetCount(); ++i)
    {
        auto& samples = streams.GetVector()[i].GetSamples();
        if (samples.GetCount() < frames)
            samples.SetSize(frames, false);
    }
}

int InputChannels(const Velto::Audio::DSP::IFilter& filter)
{
    return filter.GetProcessInfo().GetInputs().GetCount();
}

// Channels [first, last) of source into destination, where both have them.
void CopyChannels(const IAudioStreams& source, IAudioStreams& destination, int first, int last, int n)
{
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

void ReleaseLater(IPropertyValueItem* item)
{
    if (item == nullptr)
        return;
    // The last reference to a table is best dropped off the audio thread.
    if (!Velto::Audio::PluginHost::CReclaimQueue::GetShared().Push(item))
        item->Release();
}

} // namespace

CTessellar::CTessellar(int maxInputs, int maxOutputs)
    : m_maxInputs(maxInputs), m_maxOutputs(maxOutputs), m_outputCount(2 * (maxInputs + maxOutputs) + 1),
      m_midi(kPortCount), m_outputValues(2 * (maxInputs + maxOutputs) + 1)
{
    for (auto& delay : m_delays)
        delay = Velto::Audio::DSP::CMultiChannelDelay(1);
    // Made here, off the audio thread, before a replaced table is ever handed to it.
    Velto::Audio::PluginHost::CReclaimQueue::GetShared();
    BuildDescriptions();
}

CTessellar::CTessellar(const CTessellar& other)
    : IFilter(), CBaseCoreDSPFilter(other), m_maxInputs(other.m_maxInputs), m_maxOutputs(other.m_maxOutputs),
      m_outputCount(other.m_outputCount), m_columns(other.m_columns), m_rows(other.m_rows),
      m_averageRows(other.m_averageRows), m_anySolo(other.m_anySolo), m_mixStep(other.m_mixStep),
      m_currentMix(other.m_currentMix), m_metersOn(other.m_metersOn), m_midi(kPortCount),
      m_outputValues(other.m_outputValues)
{
    for (int i = 0; i < kDelayLineCount; ++i)
        m_delays[i] = other.m_delays[i];
}

CTessellar::~CTessellar()
{
    if (m_mappingTable != nullptr)
        m_mappingTable->Release();
    if (m_routingTable != nullptr)
        m_routingTable->Release();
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
    m_tailKnown = false;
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

    FitMeter(m_outputMeter, out, setup);

    for (auto& holder : m_holders)
        if (holder.HasProcessor())
            holder.GetProcessor()->Start();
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
}

void CTessellar::SetGainValue(CGain* gain, int param, const IConstFilterProperties& values)
{
    if (gain == nullptr)
        return;
    m_gainValues.Set(&values, param);
    gain->SetProperties(m_gainValues);
}

void CTessellar::SetRowGains(int row, const IConstFilterProperties& values)
{
    SetGainValue(m_preGains[row].get(), kFirstPreGain + row, values);
    SetGainValue(m_postGains[row].get(), kFirstPostGain + row, values);
}

void CTessellar::SetProperties(const IConstFilterProperties& values)
{
    for (int r = 0; r < kRowCount; ++r)
        SetRowGains(r, values);
    SetGainValue(m_inputGain.get(), kInGain, values);
    SetGainValue(m_outputGain.get(), kOutGain, values);
    UpdateFromParameters(values);
    ForwardControls(values);
}

void CTessellar::ReplaceItem(IPropertyValueItem*& held, IPropertyValueItem* item)
{
    if (item != nullptr)
        item->AddRef();
    IPropertyValueItem* old = held;
    held = item;
    ReleaseLater(old);
}

void CTessellar::UpdateFromParameters(const IConstFilterProperties& values)
{
    if (m_sampleRate == 0.0)
        return;
    const int in = GetInputChannelCount();
    const int out = GetOutputChannelCount();
    const int main = MainChannels();
    const auto& items = values.GetCustomPropertyValues();
    const int itemCount = items.GetCount();
    for (int i = 0; i < kSlotCount && i < itemCount; ++i)
    {
        if (!IsFlagged(values, kCustomPropertyKind, kFirstSlotProperty + i))
            continue;
        auto& holder = m_holders[i];
        m_tailKnown = false;
        IPropertyValueItem* item = items.GetValue(kFirstSlotProperty + i);
        if (item != nullptr)
            holder.SetPropertyValue(item);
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
    if (itemCount > kMappingTableProperty && IsFlagged(values, kCustomPropertyKind, kMappingTableProperty))
        ReplaceItem(m_mappingTable, items.GetValue(kMappingTableProperty));
    if (itemCount > kRoutingTableProperty && IsFlagged(values, kCustomPropertyKind, kRoutingTableProperty))
    {
        ReplaceItem(m_routingTable, items.GetValue(kRoutingTableProperty));
        const CMIDIRoutingTable* table = nullptr;
        if (m_routingTable != nullptr)
            table = static_cast<const CMIDIRoutingTable*>(
                m_routingTable->Get().GetInterface(Velto::Runtime::TTypeInfo<CMIDIRoutingTable>::TypeId));
        m_midi.SetRoutingTable(table);
    }

    m_columns = static_cast<int>(Param(values, kColumns) + 0.5);
    m_rows = static_cast<int>(Param(values, kRows) + 0.5);
    m_anySolo = false;
    for (int r = 0; r < m_rows && r < kRowCount; ++r)
        if (Param(values, kFirstSolo + r) > 0.5)
        {
            m_anySolo = true;
            break;
        }
    for (int r = 0; r < kRowCount; ++r)
    {
        m_rowEnabled[r] =
            Param(values, kFirstPower + r) > 0.5 && (!m_anySolo || Param(values, kFirstSolo + r) > 0.5);
        m_rowPhaseFlip[r] = Param(values, kFirstFlipPhase + r) > 0.5;
    }
    m_currentMix = static_cast<float>(Param(values, kMix) * 0.01);
    const bool wasOn = m_metersOn;
    m_metersOn = Param(values, kLevelMeters) > 0.5;
    if (wasOn && !m_metersOn && m_inputMeter != nullptr && m_outputMeter != nullptr)
    {
        m_inputMeter->Reset();
        m_outputMeter->Reset();
    }
    m_averageRows = Param(values, kSumming) <= 0.5;
}

void CTessellar::ForwardControls(const IConstFilterProperties& values)
{
    if (m_mappingTable == nullptr)
        return;
    const auto* table = static_cast<const CParamsMappingTable*>(
        m_mappingTable->Get().GetInterface(Velto::Runtime::TTypeInfo<CParamsMappingTable>::TypeId));
    if (table == nullptr)
        return;
    const int count = std::min(table->entries.GetCount(), kControlCount);
    for (int k = 0; k < count; ++k)
    {
        if (!IsFlagged(values, kParamKind, kFirstControl + k))
            continue;
        const auto& entry = table->entries[k];
        const int s = entry.pluginPropIndex;
        const int p = entry.paramIndex;
        if (s < 0 || p < 0 || s >= kSlotCount || !m_holders[s].HasProcessor())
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

// ---- Latency, tail, generator, outputs ------------------------------------------------------------

void CTessellar::RefreshLatencies() const
{
    const int rows = std::clamp(m_rows, 0, kRowCount);
    for (int r = 0; r < rows; ++r)
    {
        m_holders[r].UpdateLatency();
        for (int c = 1; c <= m_columns - 2 && c < kLastColumn; ++c)
            m_holders[8 * c + r].UpdateLatency();
        m_holders[8 * kLastColumn + r].UpdateLatency();
    }
}

int CTessellar::FirstColumnLatency() const
{
    int sum = 0;
    for (int r = 0; r < std::clamp(m_rows, 0, kRowCount); ++r)
        sum += m_holders[r].GetLatency();
    return sum;
}

int CTessellar::MiddleLatency() const
{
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
    int sum = 0;
    for (int r = 0; r < std::clamp(m_rows, 0, kRowCount); ++r)
        sum += m_holders[8 * kLastColumn + r].GetLatency();
    return sum;
}

int CTessellar::GetLatency() const
{
    RefreshLatencies();
    return FirstColumnLatency() + MiddleLatency() + LastColumnLatency();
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

void CTessellar::RunGain(CGain* gain, int param, const CProcessData& record,
                         const IConstFilterPropertiesVariations* variations)
{
    CProcessData g = record;
    g.midiInput = nullptr;
    g.midiOutput = nullptr;
    g.variations = nullptr;
    if (variations != nullptr)
    {
        m_gainVariations.Set(*variations, param);
        g.variations = &m_gainVariations;
    }
    gain->Process(g);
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
    const float* const* rowSamples = m_rowGainSamples.GetData();
    Velto::Audio::DSP::Filters::CGain::CChannels samples{
        pre ? m_preGainInputs.GetData() : rowSamples,
        pre ? m_preGainInputStrides.GetData() : m_rowGainStrides.GetData(), m_rowGainSamples.GetData(),
        m_rowGainStrides.GetData(), channels};
    const IConstFilterPropertiesVariations* window = nullptr;
    if (variations != nullptr)
    {
        m_gainVariations.Set(*variations, param);
        window = &m_gainVariations;
    }
    gain->ProcessSamples(samples, n, window);
}

void CTessellar::RunSlot(int slot, CProcessData& record, const IConstMIDIEvents* hostInput,
                         const Velto::Audio::DSP::CInPlaceChannels& channels, bool afterSlot)
{
    m_midi.RouteSlot(slot, hostInput, record);
    // A slot before may have made a stream silent: then this one asks the streams again.
    record.inPlace = channels.Offer(afterSlot);
    m_holders[slot].Process(record, &m_scratch);
    record.inPlace = nullptr;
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
    if (AreLatenciesZero(firstSlot, step, count))
        return;
    for (int k = 0; k < wide; ++k)
        delay.SetChannelDelay(k, total - ChannelLatencySum(firstSlot, step, count, k));
}

void CTessellar::ProcessBlock(const CProcessData& data)
{
    const int n = data.sampleCount;
    const IConstFilterPropertiesVariations* variations = data.variations;
    CProcessData record = data;
    record.variations = nullptr;
    record.midiOutput = nullptr;

    // 1. Start values, row gains, mix ramp, controls.
    m_mixStep = 0.0f;
    int first = 0;
    if (variations != nullptr)
    {
        const IConstFilterProperties& start = variations->GetStartProperties();
        const IConstFilterProperties& end = variations->GetEndProperties();
        UpdateFromParameters(start);
        first = m_columns >= 3 ? m_rows : 0;
        for (int r = std::max(first, 0); r < kRowCount; ++r)
            SetRowGains(r, start);
        if (n != 0)
            m_mixStep = static_cast<float>((Param(end, kMix) - Param(start, kMix)) * 0.01 / n);
        ForwardControls(start);
        ForwardControls(end);
    }
    const int in = GetInputChannelCount();
    const int out = GetOutputChannelCount();
    const int main = MainChannels();
    const int wide = WideChannels();
    const int rows = std::clamp(m_rows, 0, kRowCount);
    const int columns = m_columns;
    IAudioStreams* blockOutputs = data.outputs;
    if (blockOutputs == nullptr)
        return;

    // 2. Only a block longer than any before grows the streams.
    GrowStreams(m_row, n);
    GrowStreams(m_sum, n);
    GrowStreams(m_scratch, n);
    GrowStreams(m_wide, n);
    GrowStreams(m_dry, n);
    m_rowChannels.LookUp(m_row);

    // 3. Dry path, delayed by the chain's latency. The input is only taken here; the mix reads it
    // back with the latency the slots report once they have run, so that a plug-in announcing a
    // new latency during this block is aligned in this block. A ring too small for that falls
    // back to delaying at once.
    const int latency = GetLatency();
    m_delays[kDryDelay].SetDelay(latency);
    if (latency != m_tailLatency)
    {
        m_tailLatency = latency;
        m_tailKnown = false;
    }
    m_tailAge = m_tailAge > kTailRefreshSamples - n ? kTailRefreshSamples : m_tailAge + n;
    const int dryChannels = data.inputs != nullptr ? std::min(data.inputs->GetCount(), m_dry.GetCount()) : 0;
    bool dryPending = false;
    if (data.inputs != nullptr)
    {
        CProcessData dry = record;
        dry.inputs = data.inputs;
        dry.outputs = &m_dry;
        dryPending = latency + n <= m_delays[kDryDelay].GetChannelCapacity(0);
        if (dryPending)
        {
            m_delays[kDryDelay].Feed(dry);
        }
        else
        {
            m_delays[kDryDelay].Process(dry);
            SpreadDry(m_dry, dryChannels, n);
        }
    }

    // 4. Working signal.
    static const CStreams noStreams;
    const IAudioStreams& inputs =
        data.inputs != nullptr ? *data.inputs : static_cast<const IAudioStreams&>(noStreams);
    IAudioStreams* work = nullptr;
    if (in > out)
    {
        record.inputs = data.inputs;
        record.outputs = &m_wide;
        work = &m_wide;
        if (m_inputGain == nullptr)
            Velto::Audio::DSP::CopyStreamsAndClear(inputs, m_wide, n);
    }
    else
    {
        if (in == 1 && out == 2)
            Velto::Audio::DSP::CopyStreams(inputs, *blockOutputs, n);
        else
            Velto::Audio::DSP::CopyStreamsAndClear(inputs, *blockOutputs, n);
        record.inputs = blockOutputs;
        record.outputs = blockOutputs;
        work = blockOutputs;
    }

    // 5. Input gain.
    if (m_inputGain != nullptr)
    {
        if (record.inputs != nullptr)
        {
            RunGain(m_inputGain.get(), kInGain, record, variations);
            CopyChannels(*record.inputs, *record.outputs, main, wide, n);
        }
        record.inputs = work;
        record.outputs = work;
    }
    record.inputs = work;
    record.outputs = work;

    // 6. Input meter.
    if (m_metersOn && m_inputMeter != nullptr)
        m_inputMeter->Process(record);

    // 7. First column. The last column runs on the same streams: the host may move them between
    // blocks, not within one.
    m_workChannels.LookUp(*work);
    for (int r = 0, ran = 0; r < rows; ++r)
        if (m_holders[r].HasProcessor())
            RunSlot(r, record, data.midiInput, m_workChannels, ran++ > 0);

    // 8. First-column alignment.
    AlignColumn(m_delays[kFirstColumnDelay], 0, 1, rows, FirstColumnLatency(), wide);
    {
        CProcessData d = record;
        d.inputs = work;
        d.outputs = work;
        if (columns >= 2)
            m_delays[kFirstColumnDelay].Process(d);
        else
            m_delays[kFirstColumnDelay].Feed(d);
    }

    // 9. Middle section. A row's delay is set once its slots have run: a latency announced during
    // the block is aligned at once (rows summed before a later row grew the widest latency stay as
    // they were for this block).
    const int middleColumns = columns >= 3 ? std::min(columns - 2, kLastColumn - 1) : 0;
    int lmid = MiddleLatency();
    const auto alignRow = [&](int r)
    {
        auto& delay = m_delays[r];
        int lr = 0;
        for (int c = 1; c <= middleColumns; ++c)
            lr += m_holders[8 * c + r].GetLatency();
        lmid = std::max(lmid, lr);
        delay.SetDelay(lmid - lr);
        if (AreLatenciesZero(8 + r, 8, middleColumns))
            return;
        for (int k = 0; k < wide; ++k)
            delay.SetChannelDelay(k, lmid - ChannelLatencySum(8 + r, 8, middleColumns, k));
    };
    IAudioStreams* x = work;
    for (int i = 0; i < m_sum.GetCount(); ++i)
        Velto::Audio::DSP::ClearStream(m_sum.GetAt(i), n);
    int processed = 0;
    // Channels of the pre gains' looked-up inputs: -1 before the first pre gain, 0 when they
    // could not be looked up.
    int preGainChannels = -1;
    for (int r = 0; r < rows; ++r)
    {
        auto& delay = m_delays[r];
        CProcessData rowRecord = record;
        rowRecord.inputs = x;
        rowRecord.outputs = &m_row;
        if (columns < 3 || !m_rowEnabled[r])
        {
            alignRow(r);
            delay.Feed(rowRecord);
            continue;
        }
        int gainChannels = 0;
        if (m_preGains[r] != nullptr)
        {
            if (preGainChannels < 0)
                preGainChannels = n > 0 && LookUpPreGainInputs(*x, main) ? main : 0;
            RunRowGain(m_preGains[r].get(), kFirstPreGain + r, true, preGainChannels, rowRecord, variations);
            gainChannels = main;
        }
        CopyChannels(*x, m_row, gainChannels, wide, n);
        rowRecord.inputs = &m_row;
        for (int c = 1, ran = 0; c <= middleColumns; ++c)
            if (m_holders[8 * c + r].HasProcessor())
                RunSlot(8 * c + r, rowRecord, data.midiInput, m_rowChannels, ran++ > 0);
        if (m_postGains[r] != nullptr)
            RunRowGain(m_postGains[r].get(), kFirstPostGain + r, false,
                       m_row.GetCount() >= main && main <= m_rowGainSamples.GetCount() ? main : 0, rowRecord,
                       variations);
        if (m_rowPhaseFlip[r])
            for (int k = 0; k < main && k < m_row.GetCount(); ++k)
                Velto::Audio::DSP::ApplyGain(m_row.GetAt(k), -1.0f, n);
        alignRow(r);
        delay.Process(rowRecord);
        Velto::Audio::DSP::AddStreams(m_row, m_sum, n);
        ++processed;
    }

    // 10. Middle result.
    m_delays[kMiddleDelay].SetDelay(lmid);
    IAudioStreams* middle = work;
    {
        CProcessData d = record;
        d.inputs = x;
        d.outputs = x;
        if (processed > 0 || m_anySolo)
        {
            m_delays[kMiddleDelay].Feed(d);
            middle = &m_sum;
            if (m_averageRows && processed > 0)
                Velto::Audio::DSP::ApplyGain(m_sum, 1.0f / static_cast<float>(processed), n);
        }
        else
            m_delays[kMiddleDelay].Process(d);
    }

    // 11. Last column.
    CProcessData last = record;
    last.inputs = middle;
    last.outputs = in > out ? &m_wide : blockOutputs;
    for (int r = 0, ran = 0; r < rows; ++r)
    {
        const int slot = 8 * kLastColumn + r;
        if (!m_holders[slot].HasProcessor())
            continue;
        RunSlot(slot, last, data.midiInput, m_workChannels, ran++ > 0);
        last.inputs = last.outputs;
    }

    // 12. Output stage. "Out Gain" acts in every arrangement, a single column included.
    last.outputs = blockOutputs;
    {
        int gainChannels = 0;
        if (m_outputGain != nullptr)
        {
            RunGain(m_outputGain.get(), kOutGain, last, variations);
            gainChannels = main;
        }
        CopyChannels(*last.inputs, *blockOutputs, gainChannels, out, n);
    }
    if (m_currentMix != 1.0f || m_mixStep != 0.0f)
    {
        if (dryPending)
        {
            // The latency of the whole chain as it ran this block, as far as the ring reaches.
            auto& dry = m_delays[kDryDelay];
            dry.SetDelay(
                std::min(FirstColumnLatency() + lmid + LastColumnLatency(), dry.GetChannelCapacity(0) - n));
            dry.Recall(m_dry, dryChannels, n);
            SpreadDry(m_dry, dryChannels, n);
        }
        const int channels = std::min({main, out, blockOutputs->GetCount()});
        const int dryCount = m_dry.GetCount();
        float m = m_currentMix;
        for (int i = 0; i < channels; ++i)
        {
            m = m_currentMix;
            auto& wetStream = blockOutputs->GetAt(i);
            float* wet = wetStream.GetWritableData();
            const int wetStride = wetStream.GetStride();
            const float* dry = nullptr;
            if (dryCount > 0)
                dry = m_dry.GetAt(std::min(i, dryCount - 1)).GetData();
            for (int f = 0; f < n; ++f)
            {
                const float d = dry != nullptr ? dry[f] : 0.0f;
                float& w = wet[static_cast<long>(f) * wetStride];
                w = d + (w - d) * m;
                m = std::clamp(m + m_mixStep, 0.0f, 1.0f);
            }
        }
        if (channels == 0)
            m = std::clamp(m_currentMix + m_mixStep * static_cast<float>(n), 0.0f, 1.0f);
        m_currentMix = m;
    }

    // 13. Last-column alignment.
    AlignColumn(m_delays[kLastColumnDelay], 8 * kLastColumn, 1, rows, LastColumnLatency(), wide);
    {
        CProcessData d = record;
        d.inputs = blockOutputs;
        d.outputs = blockOutputs;
        if (columns >= 2)
            m_delays[kLastColumnDelay].Process(d);
        else
            m_delays[kLastColumnDelay].Feed(d);
    }

    // 14. MIDI to the host; the ports move on.
    m_midi.SendToHost(data.midiOutput, n);
    m_midi.Advance(n);

    // 15. Output meter.
    if (m_metersOn && m_outputMeter != nullptr)
    {
        CProcessData d = record;
        d.inputs = blockOutputs;
        d.outputs = blockOutputs;
        m_outputMeter->Process(d);
    }

    // 16. End values.
    if (variations != nullptr)
    {
        const IConstFilterProperties& end = variations->GetEndProperties();
        for (int r = 0; r < kRowCount; ++r)
            if (r >= first || !m_rowEnabled[r])
                SetRowGains(r, end);
        UpdateFromParameters(end);
    }
}

} // namespace PluginsFilters
