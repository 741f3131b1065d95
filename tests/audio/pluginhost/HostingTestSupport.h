#pragma once

// Small fakes for the hosting tests: a processor whose channel counts, configurations and latency
// the test chooses, a plug-in around it that counts its destruction, a hosted plug-in value kind
// that installs such a plug-in, shared value references, and a slot path of real streams.

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/InPlaceChannels.h"
#include "audio/dsp/ProcessData.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/plugin/AnnouncedLatency.h"
#include "audio/plugin/AudioPlugin.h"
#include "audio/pluginhost/AudioPluginPropertyValue.h"
#include "audio/pluginhost/ProcessorHolder.h"
#include "datamodel/RefCountItem.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace Velto::Audio::PluginHost::Test
{

class CNoParams : public Plugin::IPluginParams
{
public:
    int GetCount() const override { return 0; }
    const DataModel::ICaptureParam& GetAt(int) const override
    {
        return *static_cast<DataModel::ICaptureParam*>(nullptr);
    }
    DataModel::ICaptureParam& GetAt(int) override { return *static_cast<DataModel::ICaptureParam*>(nullptr); }
};

enum class EFakeMode
{
    // Output j = 2 x input j, or 1000 + j without that input; one output channel after another.
    kScale,
    // Output j = input j (nothing written for a missing input).
    kPassThrough,
};

class CFakeProcessor : public Plugin::IAudioProcessor
{
public:
    // Main configuration only.
    CFakeProcessor(int inputs, int outputs, int latency = 0, EFakeMode mode = EFakeMode::kScale)
        : m_info(inputs, outputs), m_current(&m_info), m_latency(latency), m_mode(mode)
    {
    }
    // A list of configurations, the main one holding the largest counts; none chosen yet.
    CFakeProcessor(const std::vector<DSP::CIOConfiguration>& configurations, int latency = 0)
        : m_info(static_cast<int>(configurations.size()), configurations.data(), -1), m_current(&m_info),
          m_latency(latency), m_mode(EFakeMode::kScale)
    {
    }

    const DSP::IProcessInfo& GetProcessInfo() const override { return m_info; }
    const DSP::IIOConfiguration& GetIOConfiguration() const override { return *m_current; }
    int GetTailSize() const override { return 0; }
    int GetLatency() const override { return m_latency.load(); }
    void Init(double sampleRate, const DSP::CProcessSetup& setup) override
    {
        ++initCount;
        lastSampleRate = sampleRate;
        lastSetup = setup;
        const auto& list = m_info.GetConfigurations();
        m_current = setup.ioConfigurationIndex >= 0 && setup.ioConfigurationIndex < list.GetCount()
                        ? &list.GetAt(setup.ioConfigurationIndex)
                        : static_cast<const DSP::IIOConfiguration*>(&m_info);
        if (processing.load())
            initDuringProcess = true;
    }
    void Start() override {}
    void Process(const DSP::CProcessData& data) override
    {
        processing.store(true);
        ++processCount;
        seenInputs = data.inputs != nullptr ? data.inputs->GetCount() : -1;
        seenOutputs = data.outputs != nullptr ? data.outputs->GetCount() : -1;
        sawInPlace = data.inputs != nullptr && data.inputs == data.outputs;
        const DSP::CInPlaceChannels* looked = DSP::CInPlaceChannels::For(data);
        lookedUpChannels = looked != nullptr ? looked->GetCount() : -1;
        if (looked != nullptr && notesWrittenThrough)
            looked->NoteWrittenThrough();
        const int outputs = std::max(seenOutputs, 0);
        for (int j = 0; j < outputs; ++j)
        {
            DSP::IAudioStream& out = data.outputs->GetAt(j);
            const bool hasInput = j < seenInputs;
            // Bypassed, it passes its input through, as plug-ins do.
            if (m_mode == EFakeMode::kPassThrough || bypassed.load())
            {
                if (hasInput)
                    DSP::CopyStream(data.inputs->GetAt(j), out, data.sampleCount);
                continue;
            }
            const DSP::IAudioStream* in = hasInput ? &data.inputs->GetAt(j) : nullptr;
            const int n = out.GetStride() == 0 ? 1 : data.sampleCount;
            for (int k = 0; k < n; ++k)
            {
                const float value = in != nullptr ? 2.0f * in->GetData()[k * in->GetStride()] : 1000.0f + j;
                out.GetWritableData()[k * out.GetStride()] = value;
            }
        }
        processing.store(false);
    }
    void Reset() override {}
    void Stop() override {}
    void SetBypass(bool bypass) override { bypassed.store(bypass); }
    bool IsBypassed() const override { return bypassed.load(); }
    const Plugin::IConstPluginParams& GetParams() const override { return m_params; }
    Plugin::IPluginParams& GetParams() override { return m_params; }
    void SetParameterValue(int, double) override {}

    void SetLatency(int latency) { m_latency.store(latency); }

    std::atomic<bool> bypassed{false};

    int initCount = 0;
    double lastSampleRate = 0.0;
    DSP::CProcessSetup lastSetup;
    int processCount = 0;
    int seenInputs = -2;
    int seenOutputs = -2;
    bool sawInPlace = false;
    // Channels the caller looked up that the processor was offered, -1 for none.
    int lookedUpChannels = -1;
    // Whether it says it wrote through the looked-up channels (it still writes through the streams).
    bool notesWrittenThrough = false;
    std::atomic<bool> processing{false};
    bool initDuringProcess = false;

private:
    DSP::CProcessInfo m_info;
    const DSP::IIOConfiguration* m_current;
    std::atomic<int> m_latency;
    EFakeMode m_mode;
    CNoParams m_params;
};

// A fake that counts its changes, as processors keeping their latency do: every Init moves the
// count, so hosts may keep what they read of its configuration until it moves.
class CCountingFakeProcessor : public CFakeProcessor, public Plugin::IAnnouncedLatency
{
public:
    using CFakeProcessor::CFakeProcessor;
    void Init(double sampleRate, const DSP::CProcessSetup& setup) override
    {
        CFakeProcessor::Init(sampleRate, setup);
        m_changes.fetch_add(1);
    }
    const std::atomic<unsigned>& GetLatencyChangeCounter() const override { return m_changes; }
    // A latency set from inside the next block is announced there, as effects with a look-ahead do.
    void Process(const DSP::CProcessData& data) override
    {
        CFakeProcessor::Process(data);
        if (latencyInNextBlock >= 0)
        {
            SetLatency(latencyInNextBlock);
            latencyInNextBlock = -1;
            m_changes.fetch_add(1);
        }
    }

    int latencyInNextBlock = -1;

private:
    std::atomic<unsigned> m_changes{0};
};

class CNoPresets : public Containers::IVector<Plugin::IPreset>
{
public:
    int GetCount() const override { return 0; }
    const Plugin::IPreset& GetAt(int) const override { return *static_cast<Plugin::IPreset*>(nullptr); }
    Plugin::IPreset& GetAt(int) override { return *static_cast<Plugin::IPreset*>(nullptr); }
};

// Where and how often fake plug-ins were destroyed.
struct CDestructionLog
{
    std::atomic<int> count{0};
    std::atomic<std::thread::id> thread{};
};

class CFakePlugin : public Plugin::IAudioPlugin
{
public:
    // Takes the processor.
    CFakePlugin(CFakeProcessor* processor, CDestructionLog* log = nullptr,
                int category = DSP::kCategoryEffect)
        : m_processor(processor), m_log(log), m_info("Test Vendor", "Fake Plug-in", "1.0", "", "", category)
    {
    }
    ~CFakePlugin() override
    {
        delete m_processor;
        if (m_log != nullptr)
        {
            m_log->thread.store(std::this_thread::get_id());
            ++m_log->count;
        }
    }
    bool SerializeTo(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Serialization::IReadDataStream&) override { return true; }
    const DSP::IConstFilterProductInfo* GetProductInfo() const override { return &m_info; }
    Plugin::IAudioProcessor* GetAudioProcessor() override { return m_processor; }
    Plugin::IPluginEditor* GetEditor() override { return nullptr; }
    Containers::IVector<Plugin::IPreset>& GetPresets() override { return m_presets; }

    CFakeProcessor& GetFake() { return *m_processor; }

private:
    CFakeProcessor* m_processor;
    CDestructionLog* m_log;
    DSP::CFilterProductInfo m_info;
    CNoPresets m_presets;
};

// Set on a thread that plays the audio thread; values destroyed there are counted.
inline thread_local bool t_audioThread = false;
inline std::atomic<int> g_valuesDestroyedOnAudioThread{0};

// A hosted plug-in value kind for the tests: Install stands for a format's load.
class CFakePluginValue : public CAudioPluginPropertyValue
{
public:
    static constexpr const char* kClassId = "{3B0E7C1A-5F2D-4E8B-9A61-0C7D2E4F8B13}";

    CFakePluginValue() = default;
    CFakePluginValue(const CFakePluginValue& other)
        : IDynamicObject(), ISerialize(), IDeSerialize(), ISerializable(), ITypeSerializable(),
          IDynamicPropertyValue(), IAudioInit(), IPreferencesConnect(), IMetadataConnect(),
          IAudioPluginPropertyValue(), CAudioPluginPropertyValue(other)
    {
    }
    ~CFakePluginValue() override
    {
        if (t_audioThread)
            ++g_valuesDestroyedOnAudioThread;
    }

    void Install(Plugin::IAudioPlugin* plugin) { InstallPlugin(plugin); }

    const void* GetInterface(const char* id) const override
    {
        return const_cast<CFakePluginValue*>(this)->GetInterface(id);
    }
    void* GetInterface(const char* id) override
    {
        if (id != nullptr && std::strcmp(id, kClassId) == 0)
            return static_cast<void*>(this);
        return CAudioPluginPropertyValue::GetInterface(id);
    }
    IDynamicPropertyValue* Clone() const override { return new CFakePluginValue(*this); }
    Core::CCharString GetPluginName() const override { return Core::CCharString("Fake Plug-in"); }
    void ConnectPreferences(Runtime::INamedObjectsFactory&) override {}
    void DisconnectPreferences() override {}
    const char* GetTypeId() const override { return kClassId; }
    bool SerializeTo(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Serialization::IReadDataStream&) override { return true; }
};

using CValueItem = Core::MTRefCountItem<const DataModel::Objects::IDynamicPropertyValue&,
                                        Core::OwnedPtr<DataModel::Objects::IDynamicPropertyValue>>;

// A new shared reference (count 1) over a value it takes.
inline IPropertyValueItem* MakeItem(DataModel::Objects::IDynamicPropertyValue* value)
{
    return new CValueItem(value);
}

// A value holding a new fake plug-in with a processor of the given counts.
inline CFakePluginValue* MakeValue(CFakeProcessor* processor, CDestructionLog* log = nullptr,
                                   int category = DSP::kCategoryEffect)
{
    auto* value = new CFakePluginValue();
    value->Install(new CFakePlugin(processor, log, category));
    return value;
}

inline CFakeProcessor& ProcessorOf(const CProcessorHolder& holder)
{
    return static_cast<CFakeProcessor&>(*holder.GetProcessor());
}

// A slot path: `inputs` input channels whose samples are (channel + 1), `outputs` output
// channels prefilled with -1; in place, input k shares the memory of output k.
struct CSlotPath
{
    CSlotPath(int inputs, int outputs, int frames = 8, bool inPlace = false, bool withInputs = true)
        : frames(frames), in(static_cast<std::size_t>(inputs * frames)),
          out(static_cast<std::size_t>(outputs * frames), -1.0f),
          scratchMemory(static_cast<std::size_t>(std::max(inputs, outputs) * frames)), inputStreams(inputs),
          outputStreams(outputs), scratch(std::max(inputs, outputs))
    {
        for (int k = 0; k < outputs; ++k)
            outputStreams.GetStream(k).Set(out.data() + k * frames, frames, 0, 1, false);
        for (int k = 0; k < scratch.GetCount(); ++k)
            scratch.GetStream(k).Set(scratchMemory.data() + k * frames, frames, 0, 1, false);
        for (int k = 0; k < inputs; ++k)
        {
            float* memory = inPlace && k < outputs ? out.data() + k * frames : in.data() + k * frames;
            for (int s = 0; s < frames; ++s)
                memory[s] = static_cast<float>(k + 1);
            inputStreams.GetStream(k).Set(memory, frames, 0, 1, false);
        }
        block.inputs = withInputs ? &inputStreams : nullptr;
        block.outputs = &outputStreams;
        block.sampleCount = frames;
    }
    // The first sample of output k (reading through the stream, so a pending clear shows as 0).
    float Out(int k) { return outputStreams.GetAt(k).GetData()[0]; }
    bool Silent(int k) { return outputStreams.GetAt(k).IsSilent(); }

    int frames;
    std::vector<float> in;
    std::vector<float> out;
    std::vector<float> scratchMemory;
    DSP::CAudioStreams inputStreams;
    DSP::CAudioStreams outputStreams;
    DSP::CAudioStreams scratch;
    DSP::CProcessData block;
};

} // namespace Velto::Audio::PluginHost::Test

VELTO_TYPE_INFO(Velto::Audio::PluginHost::Test::CFakePluginValue, "CFakePluginValue",
                "{3B0E7C1A-5F2D-4E8B-9A61-0C7D2E4F8B13}")
