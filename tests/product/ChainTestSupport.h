#pragma once

// A fake hosted plug-in for the chain tests (gain, latency, tail, category, MIDI echo) and a rig
// that drives a chain filter the way the plug-in core does.

#include "audio/dsp/DynamicAudioStream.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/FilterProperties.h"
#include "audio/dsp/FilterPropertiesVariations.h"
#include "audio/dsp/InPlaceChannels.h"
#include "audio/dsp/ProcessData.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDITarget.h"
#include "audio/plugin/AnnouncedLatency.h"
#include "audio/plugin/AudioPlugin.h"
#include "audio/plugin/HostingMessageLog.h"
#include "core/MessageLog.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/RefCountItem.h"
#include "product/Tessellar.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace PluginsFilters::Tests
{

using namespace Velto;
using namespace Velto::Audio;

// Parameters of range 0 to 10.
class CFakeParams : public Plugin::IPluginParams
{
public:
    explicit CFakeParams(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_params.push_back(std::make_unique<DataModel::Objects::CCaptureParam>());
            m_params.back()->GetParamInfo().SetMax(10.0);
        }
    }
    int GetCount() const override { return static_cast<int>(m_params.size()); }
    const DataModel::ICaptureParam& GetAt(int i) const override { return *m_params[static_cast<size_t>(i)]; }
    DataModel::ICaptureParam& GetAt(int i) override { return *m_params[static_cast<size_t>(i)]; }

private:
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureParam>> m_params;
};

struct CFakeSettings
{
    float gain = 1.0f;
    int latency = 0;
    // A delay that is there from the first block but reported only from inside it, and announced
    // (IAnnouncedLatency), as plug-ins with a look-ahead do.
    int lateLatency = 0;
    // Blocks the plug-in runs undelayed, reporting no latency, before the late latency starts (its
    // delayed output starting from silence) and is announced from inside that block.
    int lateFromBlock = 0;
    int tail = 0;
    int category = DSP::kCategoryEffect;
    int channels = 8;
    int params = 0;
    bool echoMIDI = false;
    // An event sent at this time each block (negative: none); emitCount of them, emitStep apart,
    // each telling its place in its bytes (note = place % 128, velocity = place / 128) when more.
    double emitTime = -1.0;
    int emitCount = 1;
    double emitStep = 0.0;
    // Added to every output sample.
    float offset = 0.0f;
    // Makes its outputs silent instead of writing them.
    bool silences = false;
    // Writes through the samples the chain looked up for it, when it is offered them (no latency).
    bool takesLookedUpChannels = false;
    // Adds its third input to its first output (a side-chain reader: key input into the signal).
    bool addsThirdToFirst = false;
    // Its outputs when they are fewer than its channels (its inputs); -1: as many.
    int outputs = -1;
    // Keeps the samples of its first input of each block (lastInput), read from the stream.
    bool recordsInput = false;
};

// A note-on on a channel (1 to 16) at a time.
inline MIDI::CMIDIEvent MakeNote(double time, int channel)
{
    MIDI::CMIDIEvent event;
    std::uint8_t* data = event.GetWritableData();
    data[0] = static_cast<std::uint8_t>(0x90 | ((channel - 1) & 0x0F));
    data[1] = 60;
    data[2] = 100;
    event.SetSize(3);
    event.SetTime(time);
    return event;
}

// y = gain x delayed by latency samples, channel by channel, at any stride; in place or not.
class CFakeProcessor : public Plugin::IAudioProcessor, public Plugin::IAnnouncedLatency
{
public:
    explicit CFakeProcessor(const CFakeSettings& settings)
        : m_settings(settings),
          m_info(settings.channels, settings.outputs >= 0 ? settings.outputs : settings.channels),
          m_params(settings.params),
          m_rings(static_cast<size_t>(settings.channels),
                  std::vector<float>(static_cast<size_t>(std::max(settings.latency, settings.lateLatency)),
                                     0.0f)),
          m_reported(settings.latency)
    {
    }
    const DSP::IProcessInfo& GetProcessInfo() const override { return m_info; }
    const DSP::IIOConfiguration& GetIOConfiguration() const override { return m_info; }
    int GetTailSize() const override
    {
        ++tailQueries;
        return m_settings.tail;
    }
    int GetLatency() const override { return m_reported; }
    const std::atomic<unsigned>& GetLatencyChangeCounter() const override { return m_changes; }
    void Init(double, const DSP::CProcessSetup&) override {}
    void Start() override { ++starts; }
    void Process(const DSP::CProcessData& data) override
    {
        ++blocks;
        const bool undelayed = m_settings.lateLatency > 0 && blocks <= m_settings.lateFromBlock;
        if (m_settings.lateLatency > 0 && !undelayed && m_reported != m_settings.lateLatency)
        {
            m_reported = m_settings.lateLatency;
            ++m_changes;
        }
        lastMIDICount = data.midiInput != nullptr ? data.midiInput->GetCount() : -1;
        lastMIDI.clear();
        if (data.midiInput != nullptr)
            for (int i = 0; i < data.midiInput->GetCount(); ++i)
                lastMIDI.push_back(MIDI::CMIDIEvent(data.midiInput->GetAt(i)));
        if (data.midiOutput != nullptr)
        {
            if (m_settings.echoMIDI && data.midiInput != nullptr)
                data.midiOutput->ReceiveEvents(*data.midiInput);
            if (m_settings.emitTime >= 0.0)
                for (int i = 0; i < m_settings.emitCount; ++i)
                {
                    MIDI::CMIDIEvent event = MakeNote(m_settings.emitTime + i * m_settings.emitStep, 1);
                    if (m_settings.emitCount > 1)
                    {
                        event.GetWritableData()[1] = static_cast<std::uint8_t>(i % 128);
                        event.GetWritableData()[2] = static_cast<std::uint8_t>(i / 128);
                    }
                    data.midiOutput->ReceiveEvent(event);
                }
        }
        if (data.inputs == nullptr || data.outputs == nullptr)
            return;
        lastInputCount = data.inputs->GetCount();
        if (m_settings.recordsInput && data.inputs->GetCount() > 0)
        {
            const DSP::IAudioStream& first = data.inputs->GetAt(0);
            lastInput.assign(static_cast<size_t>(data.sampleCount), 0.0f);
            if (!first.IsSilent())
                for (int f = 0; f < data.sampleCount; ++f)
                    lastInput[static_cast<size_t>(f)] = first.GetData()[f * first.GetStride()];
        }
        const int channels =
            std::min({data.inputs->GetCount(), data.outputs->GetCount(), m_settings.channels});
        // Read before any output is written: in place, the third stream may be an output too.
        const DSP::IAudioStream* third =
            m_settings.addsThirdToFirst && data.inputs->GetCount() >= 3 && !data.inputs->GetAt(2).IsSilent()
                ? &data.inputs->GetAt(2)
                : nullptr;
        if (m_settings.silences)
        {
            for (int c = 0; c < channels; ++c)
                data.outputs->GetAt(c).SetSilent(true);
            return;
        }
        if (const DSP::CInPlaceChannels* looked = DSP::CInPlaceChannels::For(data);
            looked != nullptr && m_settings.takesLookedUpChannels && looked->GetHeldCount() >= channels)
        {
            ++lookedUpBlocks;
            for (int c = 0; c < channels; ++c)
                for (int f = 0; f < data.sampleCount; ++f)
                    looked->GetSamples()[c][f] =
                        looked->GetSamples()[c][f] * m_settings.gain + m_settings.offset;
            looked->NoteWrittenThrough();
            return;
        }
        for (int c = 0; c < channels; ++c)
        {
            const float* x = data.inputs->GetAt(c).GetData();
            const int xs = data.inputs->GetAt(c).GetStride();
            const bool silent = data.inputs->GetAt(c).IsSilent();
            float* y = data.outputs->GetAt(c).GetWritableData();
            const int ys = data.outputs->GetAt(c).GetStride();
            const int ts = third != nullptr ? third->GetStride() : 0;
            auto& ring = m_rings[static_cast<size_t>(c)];
            for (int f = 0; f < data.sampleCount; ++f)
            {
                const float in = silent ? 0.0f : x[f * xs];
                if (in == 0.0f && std::signbit(in))
                    ++negativeZeroInputs;
                float delayed = in;
                if (!ring.empty() && !undelayed)
                {
                    delayed = ring[m_positions[c]];
                    ring[m_positions[c]] = in;
                    m_positions[c] = (m_positions[c] + 1) % ring.size();
                }
                y[f * ys] = delayed * m_settings.gain + m_settings.offset;
                if (c == 0 && third != nullptr)
                    y[f * ys] += third->GetData()[f * ts];
            }
        }
    }
    void Reset() override { ++resets; }
    void Stop() override { ++stops; }
    // What it runs with; a test may change it between blocks.
    CFakeSettings& Settings() { return m_settings; }
    void SetBypass(bool) override {}
    bool IsBypassed() const override { return false; }
    const Plugin::IConstPluginParams& GetParams() const override { return m_params; }
    Plugin::IPluginParams& GetParams() override { return m_params; }
    void SetParameterValue(int index, double value) override { lastParameter = {index, value}; }

    int blocks = 0;
    // Blocks written through the chain's looked-up samples.
    int lookedUpBlocks = 0;
    // The input streams of the last block.
    int lastInputCount = -1;
    // Input samples that were -0.0 (read from the streams, not through looked-up samples).
    int negativeZeroInputs = 0;
    // With recordsInput: the first input of the last block.
    std::vector<float> lastInput;
    mutable int tailQueries = 0;
    int starts = 0;
    int stops = 0;
    int resets = 0;
    int lastMIDICount = -1;
    std::vector<MIDI::CMIDIEvent> lastMIDI;
    std::pair<int, double> lastParameter{-1, 0.0};

private:
    CFakeSettings m_settings;
    DSP::CProcessInfo m_info;
    CFakeParams m_params;
    std::vector<std::vector<float>> m_rings;
    size_t m_positions[16] = {};
    int m_reported;
    std::atomic<unsigned> m_changes{0};
};

class CNoPresets : public Containers::IVector<Plugin::IPreset>
{
public:
    int GetCount() const override { return 0; }
    const Plugin::IPreset& GetAt(int) const override { return *static_cast<Plugin::IPreset*>(nullptr); }
    Plugin::IPreset& GetAt(int) override { return *static_cast<Plugin::IPreset*>(nullptr); }
};

class CFakePlugin : public Plugin::IAudioPlugin
{
public:
    explicit CFakePlugin(const CFakeSettings& settings)
        : processor(settings), m_info("Test", "Fake", "1", "", "", settings.category)
    {
    }
    bool SerializeTo(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Serialization::IReadDataStream&) override { return true; }
    const DSP::IConstFilterProductInfo* GetProductInfo() const override { return &m_info; }
    Plugin::IAudioProcessor* GetAudioProcessor() override { return &processor; }
    Plugin::IPluginEditor* GetEditor() override { return nullptr; }
    Containers::IVector<Plugin::IPreset>& GetPresets() override { return m_presets; }

    CFakeProcessor processor;

private:
    DSP::CFilterProductInfo m_info;
    CNoPresets m_presets;
};

// A slot value that answers the fake plug-in; copies share it.
class CFakeSlotValue : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr const char* kClassId = "{6C1F0B2E-93A4-4D57-8E0B-5A2C71D94E38}";
    explicit CFakeSlotValue(std::shared_ptr<CFakePlugin> plugin) : m_plugin(std::move(plugin)) {}
    CFakeSlotValue(const CFakeSlotValue& other)
        : IDynamicObject(), IDynamicPropertyValue(), m_plugin(other.m_plugin)
    {
    }
    const void* GetInterface(const char* id) const override
    {
        return const_cast<CFakeSlotValue*>(this)->GetInterface(id);
    }
    void* GetInterface(const char* id) override
    {
        if (id != nullptr && std::strcmp(id, Runtime::TTypeInfo<Plugin::IAudioPlugin>::TypeId) == 0)
            return static_cast<Plugin::IAudioPlugin*>(m_plugin.get());
        return nullptr;
    }
    IDynamicPropertyValue* Clone() const override { return new CFakeSlotValue(*this); }
    bool IsEqual(const IDynamicPropertyValue& other) const override { return &other == this; }
    const char* GetTypeId() const override { return kClassId; }
    bool SerializeTo(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Serialization::IReadDataStream&) override { return true; }

private:
    std::shared_ptr<CFakePlugin> m_plugin;
};

using CValueItem = Core::MTRefCountItem<const DataModel::Objects::IDynamicPropertyValue&,
                                        Core::OwnedPtr<DataModel::Objects::IDynamicPropertyValue>>;

// A property value as the core shares it; the caller owns the first reference.
inline PluginHost::IPropertyValueItem* MakeItem(DataModel::Objects::IDynamicPropertyValue* value)
{
    return new CValueItem(value);
}

// The hosting message log, set for the test's life.
class CHostingLog
{
public:
    CHostingLog() : m_previous(Velto::Audio::Plugin::SetHostingMessageLog(&log)) {}
    ~CHostingLog() { Velto::Audio::Plugin::SetHostingMessageLog(m_previous); }
    CHostingLog(const CHostingLog&) = delete;
    CHostingLog& operator=(const CHostingLog&) = delete;

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> entries;
        for (int i = 0; i < log.GetEntryCount(); ++i)
            entries.emplace_back(log.GetEntry(i)->GetText());
        return entries;
    }

    Velto::CoreUtilities::CMemMessageLog log;

private:
    Velto::Core::IMessageLog* m_previous;
};

// Collects what a filter sends to the host.
class CEventSink : public MIDI::IMIDITarget
{
public:
    bool ReceiveEvent(const MIDI::IConstMIDIEvent& event) override
    {
        events.push_back(MIDI::CMIDIEvent(event));
        return true;
    }
    bool ReceiveEvents(const Containers::IConstVector<MIDI::IConstMIDIEvent>& list) override
    {
        for (int i = 0; i < list.GetCount(); ++i)
            ReceiveEvent(list.GetAt(i));
        return true;
    }
    std::vector<MIDI::CMIDIEvent> events;
};

inline void SizeStreams(CTessellar::CStreams& streams, int count, int frames)
{
    streams.GetVector().SetSize(count, true);
    for (int i = 0; i < count; ++i)
        streams.GetVector()[i].GetSamples().SetSize(frames, true);
}

// Drives a chain as the plug-in core does: properties applied between blocks, or per block as
// start and end values.
template <class TFilter> class TChainRig
{
public:
    TFilter filter;
    DSP::CFilterPropertiesVariations variations;
    CTessellar::CStreams inputs;
    CTessellar::CStreams outputs;
    int in = 0;
    int out = 0;
    int block = 0;

    // Configuration index of the filter's process information; a reset applies every default
    // (slots emptied).
    void Init(int configuration, int blockSize, bool reset = true)
    {
        const auto& config = filter.GetProcessInfo().GetConfigurations().GetAt(configuration);
        in = config.GetInputs().GetCount();
        out = config.GetOutputs().GetCount();
        block = blockSize;
        DSP::CProcessSetup setup;
        setup.resetToDefaults = reset;
        setup.maxBlockSize = blockSize;
        setup.variationCapacity = 4;
        setup.ioConfigurationIndex = configuration;
        filter.Init(48000.0, setup);
        if (reset)
        {
            variations.ResetToDefaults(filter, 4);
            variations.GetStart().ClearDirty();
        }
        SizeStreams(inputs, in, blockSize);
        SizeStreams(outputs, out, blockSize);
    }

    void SetParam(int index, double value)
    {
        auto& end = variations.GetEnd();
        end.GetParams().SetValue(index, value);
        end.GetFlags(DSP::kParamKind).GetVector()[index].SetDirty();
    }
    // Takes over the caller's reference.
    void SetProperty(int index, PluginHost::IPropertyValueItem* item)
    {
        auto& end = variations.GetEnd();
        end.GetCustomProperties().SetValue(index, item);
        if (item != nullptr)
            item->Release();
        end.GetFlags(DSP::kCustomPropertyKind).GetVector()[index].SetDirty();
    }
    std::shared_ptr<CFakePlugin> Load(int slot, const CFakeSettings& settings)
    {
        auto plugin = std::make_shared<CFakePlugin>(settings);
        SetProperty(slot, MakeItem(new CFakeSlotValue(plugin)));
        return plugin;
    }
    // The pending changes, applied as the core does outside a block.
    void Apply()
    {
        filter.SetProperties(variations.GetEnd());
        variations.Prepare(0);
        variations.Commit();
    }
    void Fill(int channel, float value)
    {
        for (int f = 0; f < block; ++f)
            inputs.GetVector()[channel].GetSamples()[f] = value;
        inputs.GetVector()[channel].SetSilent(false);
    }
    void Impulse(int channel, int at)
    {
        for (int f = 0; f < block; ++f)
            inputs.GetVector()[channel].GetSamples()[f] = f == at ? 1.0f : 0.0f;
        inputs.GetVector()[channel].SetSilent(false);
    }
    // One block; with values = true the pending changes ride on it as its variations.
    void Process(bool values = false, const DSP::IConstMIDIEvents* midi = nullptr,
                 MIDI::IMIDITarget* sink = nullptr)
    {
        DSP::CProcessData data;
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.sampleCount = block;
        data.midiInput = midi;
        data.midiOutput = sink;
        if (values)
        {
            variations.Prepare(block);
            data.variations = &variations;
        }
        filter.Process(data);
        if (values)
            variations.Commit();
    }
    float Out(int channel, int frame) const
    {
        const auto& stream = outputs.GetVector()[channel];
        return stream.IsSilent() ? 0.0f : stream.GetData()[frame];
    }
};

} // namespace PluginsFilters::Tests
