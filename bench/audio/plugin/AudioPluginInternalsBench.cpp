// The plug-in core's cost around a pass-through filter, per block, against the bare copy the
// filter itself does; and writing and reading a whole state of 100 parameters.

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/BaseCoreDSPFilter.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/plugin/AudioPluginConfig.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "serialization/XmlDataObject.h"
#include "support/AllocationHook.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

using namespace Velto;
using namespace Velto::Audio;

// Measures what the plug-in core adds to a filter that only copies its input, and what saving and
// loading a preset state costs. CRig assembles the whole chain: a CPassThrough goes into a record,
// the record and CSettings go into a core, and the core goes into a plug-in whose processor is set
// up for one block size. The processing benchmarks then push the same prepared block through again
// and again, either by a plain stream copy or through the processor. The state benchmarks use the
// same rig with 100 parameters and never process audio.
class CPassThrough : public DSP::CBaseCoreDSPFilter
{
public:
    CPassThrough(int channels, int params) : m_info(channels, channels)
    {
        // The vector must have its full size before the loop, because the loop assigns by index
        // and does not append.
        m_inputParamInfos.GetVector().SetSize(params, true);
        for (int i = 0; i < params; ++i)
            m_inputParamInfos.GetVector()[i] = DataModel::Objects::CParamInfo(
                DataModel::Objects::kParamTypeReal, 0.0, 1.0, 0.5, ("P" + std::to_string(i)).c_str());
    }
    IFilter* Clone() const override { return nullptr; }
    const DSP::IConstFilterProductInfo* GetProductInfo() const override { return &m_product; }
    const DSP::IProcessInfo& GetProcessInfo() const override { return m_info; }

protected:
    // Makes the same CopyStreams call that BM_BareCopy times, so the difference between the two
    // benchmarks is the work around the filter. Changing one copy without the other would break
    // the comparison.
    void ProcessBlock(const DSP::CProcessData& data) override
    {
        DSP::CopyStreams(*data.inputs, *data.outputs, data.sampleCount);
    }

private:
    DSP::CProcessInfo m_info;
    DSP::CFilterProductInfo m_product;
};

class CPaths : public virtual Plugin::IAudioPluginDataPath
{
public:
    // All these getters return string literals, which live as long as the program; a caller must
    // not free them.
    const char* GetModelFilePath() const override { return ""; }
    const char* GetSharedModelFilePath() const override { return ""; }
    const char* GetGlobalModelFilePath() const override { return ""; }
    const char* GetManualFilePath() const override { return ""; }
    const char* GetAboutSkinFilePath() const override { return ""; }
    const char* GetDefaultSkinFilePath() const override { return ""; }
    const char* GetFactoryPresetsFolder() const override { return ""; }
    const char* GetFactorySkinsFolder() const override { return ""; }
    const char* GetLegalFolder() const override { return ""; }
    const char* GetGlobalSettingsFilePath() const override { return ""; }
    const char* GetPreferencesFolder() const override { return ""; }
    const char* GetUserDataFolder() const override { return ""; }
    const char* GetUserPresetsFolder() const override { return ""; }
    const char* GetUserSkinsFolder() const override { return ""; }
};

class CSettings : public virtual Plugin::IAudioPluginStaticSettings
{
public:
    void Init(const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& inputs,
              const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& outputs) override
    {
        m_defaults.InitParameters(inputs, outputs);
    }
    Plugin::CAudioPluginDefaultSettings& GetDefaultSettings() override { return m_defaults; }
    Plugin::IAudioPluginDataPath& GetDataPath() override { return m_paths; }

private:
    CPaths m_paths;
    // Built from m_paths, so it has to stay declared after it: members are constructed in the
    // order of declaration.
    Plugin::CAudioPluginDefaultSettings m_defaults{m_paths};
};

struct CRig
{
    // Allocates one flat buffer per direction, with the input at a constant 0.5, then wires
    // filter, core and plug-in together and initialises the processor before any block is run.
    CRig(int frames, int channels, int params = 1)
        : in(static_cast<std::size_t>(frames * channels), 0.5f), out(in.size()), inputs(channels),
          outputs(channels)
    {
        Plugin::CPluginInternalsParams record;
        record.filter = new CPassThrough(channels, params);
        // The core is made from the same record that the plug-in receives on the next line, so the
        // filter must be in the record before this point.
        auto* core = new Plugin::CAudioPluginInternalsBase(record, settings);
        plugin = std::make_unique<Plugin::CAudioPluginFromCore>("bench", record, core);
        DSP::CProcessSetup setup;
        setup.maxBlockSize = frames;
        plugin->GetProcessor().Init(48000.0, setup);
        for (int c = 0; c < channels; ++c)
        {
            // Channels lie one after another in the flat buffer. With 64 frames and 2 channels the
            // vector holds 128 floats, and channel 1 starts at index 64.
            inputs.GetStream(c).Set(in.data() + c * frames, frames, 0, 1, false);
            outputs.GetStream(c).Set(out.data() + c * frames, frames, 0, 1, false);
        }
        // The block points at this object's own members, so a copied or moved rig would still
        // refer to the streams of the old one.
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.sampleCount = frames;
    }
    // The core is constructed with these settings. Being declared before the plug-in, they are
    // destroyed after it.
    CSettings settings;
    std::unique_ptr<Plugin::CAudioPluginFromCore> plugin;
    std::vector<float> in;
    // Sized from in.size() in the constructor, so it must remain declared after the input vector.
    std::vector<float> out;
    DSP::CAudioStreams inputs;
    DSP::CAudioStreams outputs;
    DSP::CProcessData data;
};

void BM_BareCopy(benchmark::State& state)
{
    CRig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        DSP::CopyStreams(rig.inputs, rig.outputs, rig.data.sampleCount);
        benchmark::DoNotOptimize(rig.out.data());
    }
}

void BM_CoreProcess(benchmark::State& state)
{
    CRig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    auto& processor = rig.plugin->GetProcessor();
    // Runs 64 blocks before timing and counting start, which keeps any first-use work out of both
    // figures.
    for (int i = 0; i < 64; ++i)
        processor.Process(rig.data);
    Velto::Tests::CAllocationScope allocations;
    for (auto _ : state)
    {
        processor.Process(rig.data);
        benchmark::DoNotOptimize(rig.out.data());
    }
    // This is the total for the whole timed loop, not a value per block.
    state.counters["allocs"] = allocations.GetAllocations();
}

// Registers six runs, three block sizes for each of two channel counts. Frames come first in the
// argument list because the benchmarks read them from range(0) and channels from range(1).
void Shapes(benchmark::internal::Benchmark* bench)
{
    for (int channels : {2, 8})
        for (int frames : {32, 64, 512})
            bench->Args({frames, channels});
}

BENCHMARK(BM_BareCopy)->Apply(Shapes);
BENCHMARK(BM_CoreProcess)->Apply(Shapes);

void BM_WriteState100(benchmark::State& state)
{
    CRig rig(64, 2, 100);
    for (auto _ : state)
    {
        // Each pass starts from a new document, so the state is not written on top of an earlier
        // one. Creating and destroying the document is therefore part of the measured time.
        Serialization::CXmlDataObject xml("Preset");
        rig.plugin->GetCore().SerializePresetState(xml);
        benchmark::DoNotOptimize(xml.GetElement());
    }
}
BENCHMARK(BM_WriteState100)->Unit(benchmark::kMicrosecond);

void BM_ReadState100(benchmark::State& state)
{
    CRig rig(64, 2, 100);
    Serialization::CXmlDataObject xml("Preset");
    // The document is written once, outside the loop, so only reading is timed. The same core
    // writes and reads it, which keeps the parameter lists equal.
    rig.plugin->GetCore().SerializePresetState(xml);
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.plugin->GetCore().DeSerializePresetState(xml));
}
BENCHMARK(BM_ReadState100)->Unit(benchmark::kMicrosecond);

} // namespace
