// The chain against a direct host of the same VST 2 plug-ins, on the same signal, in one run.
//
// The chain filter alone, driven as the plug-in core drives it (the product as the host runs it,
// through its Pro Tools insert and the plug-in layer, is timed by bench/protools/adapter). The two
// hosts are timed in alternating stretches, each on its own warm cache (bench/BenchAlternation.h),
// and the figures are medians of the stretches.
//
// "ChainVsDirect" fills 1, 8 or 64 slots with one plug-in (0: our lean pass-through fixture, unity
// gain vectorised in place too, so that the ratio shows what the chain itself costs; 1: Debian's
// 3 Band EQ from dpf-plugins-vst, made knowing the rate) and times the chain against a direct host
// that calls the plug-ins' processReplacing in the same topology: 1 slot and 8 slots
// in series in the first column; 64 slots as the whole grid (the first column in series, eight
// parallel rows of six averaged, the last column in series). Both hosts hold their own instances
// with the same parameters; before timing, their outputs are compared sample for sample and a
// difference stops the benchmark. Counters: the median block time of each, their ratio, and the
// chain's overhead per filled slot.
//
// "PassThroughGrid" fills the whole grid with in-process pass-through slots, no plug-in format in
// between. "EmptyChain" times an empty stereo chain with its meters on against a copy of the block.
// (The demo's chain is timed as the product runs it, through the insert: bench/protools/adapter.)
//
// Before timing, each benchmark checks that every slot it means to time holds its plug-in and
// processes every block: equal outputs alone cannot tell (the pass-through fixture is unity gain).

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/DenormalsGuard.h"
#include "audio/vsthost/VSTHostCallback.h"
#include "audio/vsthost/VSTPluginAdapter.h"
#include "audio/vsthost/VSTPluginLoader.h"
#include "bench/BenchAlternation.h"
#include "bench/product/SlotChecks.h"
#include "tests/product/ChainTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace PluginsFilters;
using namespace PluginsFilters::Tests;
using namespace PluginsFilters::TessellarParams;
constexpr int kStretchBlocks = 64;

class CStereoChain : public CTessellar
{
public:
    CStereoChain() : CTessellar(2, 2) {}
};

const char* const kPlugins[] = {TESSELLAR_VST2_FIXTURES_DIR "/VST2FixturePassThrough.so",
                                "/usr/lib/vst/3BandEQ-vst.so"};

std::shared_ptr<Plugin::IAudioPlugin> LoadPlugin(int which)
{
    return std::shared_ptr<Plugin::IAudioPlugin>(Velto::Audio::VSTHost::LoadVSTPlugin(kPlugins[which], 0));
}

// A slot value answering a loaded plug-in; copies share it.
class CHostedValue : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    explicit CHostedValue(std::shared_ptr<Plugin::IAudioPlugin> plugin) : m_plugin(std::move(plugin)) {}
    CHostedValue(const CHostedValue& other)
        : IDynamicObject(), IDynamicPropertyValue(), m_plugin(other.m_plugin)
    {
    }
    const void* GetInterface(const char* id) const override
    {
        return const_cast<CHostedValue*>(this)->GetInterface(id);
    }
    void* GetInterface(const char* id) override
    {
        if (id != nullptr && std::strcmp(id, Runtime::TTypeInfo<Plugin::IAudioPlugin>::TypeId) == 0)
            return m_plugin.get();
        return nullptr;
    }
    IDynamicPropertyValue* Clone() const override { return new CHostedValue(*this); }
    bool IsEqual(const IDynamicPropertyValue& other) const override { return &other == this; }
    const char* GetTypeId() const override { return "{1E4C0F7A-5B2D-4C88-9E61-3A7D20B5C914}"; }
    bool SerializeTo(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Serialization::IReadDataStream&) override { return true; }

private:
    std::shared_ptr<Plugin::IAudioPlugin> m_plugin;
};

// A loaded plug-in set up as the hosting layer does before a chain runs it: made knowing the rate
// and block size, as a chain makes it.
std::shared_ptr<Plugin::IAudioPlugin> LoadReadyPlugin(int which, int frames)
{
    std::shared_ptr<Plugin::IAudioPlugin> plugin;
    {
        const Velto::Audio::VSTHost::CEffectAudioSettingsScope settings(48000.0, frames);
        plugin = LoadPlugin(which);
    }
    DSP::CProcessSetup setup;
    setup.maxBlockSize = frames;
    setup.inputChannelCount = 2;
    setup.outputChannelCount = 2;
    plugin->GetAudioProcessor()->Init(48000.0, setup);
    return plugin;
}

// Counts each watched effect's processReplacing calls, for as long as it lives: every effect's
// entry point is replaced by one that counts and calls it, and put back at the end.
class CProcessCalls
{
public:
    explicit CProcessCalls(const std::vector<AEffect*>& effects)
    {
        s_watching = this;
        for (AEffect* effect : effects)
        {
            m_calls[effect] = CEntry{effect->processReplacing, 0};
            effect->processReplacing = &Counted;
        }
    }
    ~CProcessCalls()
    {
        for (auto& [effect, entry] : m_calls)
            effect->processReplacing = entry.original;
        s_watching = nullptr;
    }
    CProcessCalls(const CProcessCalls&) = delete;
    CProcessCalls& operator=(const CProcessCalls&) = delete;

    // Whether every watched effect was called `calls` times.
    bool AllCalled(int calls) const
    {
        for (const auto& [effect, entry] : m_calls)
            if (entry.calls != calls)
                return false;
        return true;
    }

private:
    struct CEntry
    {
        AEffectProcessProc original;
        int calls;
    };
    static void Counted(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
    {
        CEntry& entry = s_watching->m_calls.at(effect);
        ++entry.calls;
        entry.original(effect, inputs, outputs, frames);
    }
    static inline CProcessCalls* s_watching = nullptr;
    std::map<AEffect*, CEntry> m_calls;
};

AEffect* EffectOf(const std::shared_ptr<Plugin::IAudioPlugin>& plugin)
{
    auto* adapter = dynamic_cast<Velto::Audio::VSTHost::CVSTPluginAdapter*>(plugin.get());
    return adapter != nullptr ? adapter->GetEffect() : nullptr;
}

// The same signal for both hosts: a quiet deterministic noise per channel.
void FillSignal(float* left, float* right, int frames)
{
    std::uint32_t seed = 12345;
    for (int f = 0; f < frames; ++f)
    {
        seed = seed * 1664525u + 1013904223u;
        left[f] = static_cast<float>(static_cast<std::int32_t>(seed)) * 0.25f / 2147483648.0f;
        seed = seed * 1664525u + 1013904223u;
        right[f] = static_cast<float>(static_cast<std::int32_t>(seed)) * 0.25f / 2147483648.0f;
    }
}

// Calls the effects' processReplacing in the chain's topology, in place on two channels.
class CDirectHost
{
public:
    CDirectHost(int plugin, int slots, int frames) : m_slots(slots), m_frames(frames)
    {
        for (int s = 0; s < slots; ++s)
        {
            m_plugins.push_back(LoadReadyPlugin(plugin, frames));
            auto* adapter = dynamic_cast<Velto::Audio::VSTHost::CVSTPluginAdapter*>(m_plugins.back().get());
            m_effects.push_back(adapter->GetEffect());
        }
        for (auto* buffer : {&m_work, &m_row, &m_sum})
            buffer->assign(static_cast<std::size_t>(2 * frames), 0.0f);
    }

    // in: two channels; out: two channels (may be in).
    void Process(const float* const* in, float* const* out)
    {
        const DSP::CDenormalsGuard denormals;
        const std::size_t bytes = static_cast<std::size_t>(m_frames) * sizeof(float);
        std::memcpy(W(0), in[0], bytes);
        std::memcpy(W(1), in[1], bytes);
        if (m_slots < 64)
        {
            for (int s = 0; s < m_slots; ++s)
                Run(m_effects[static_cast<std::size_t>(s)], m_work);
        }
        else
        {
            for (int r = 0; r < 8; ++r)
                Run(m_effects[static_cast<std::size_t>(r)], m_work);
            std::fill(m_sum.begin(), m_sum.end(), 0.0f);
            for (int r = 0; r < 8; ++r)
            {
                m_row = m_work;
                for (int c = 1; c <= 6; ++c)
                    Run(m_effects[static_cast<std::size_t>(8 * c + r)], m_row);
                for (std::size_t i = 0; i < m_sum.size(); ++i)
                    m_sum[i] += m_row[i];
            }
            for (float& x : m_sum)
                x *= 1.0f / 8.0f;
            m_work = m_sum;
            for (int r = 0; r < 8; ++r)
                Run(m_effects[static_cast<std::size_t>(56 + r)], m_work);
        }
        std::memcpy(out[0], W(0), bytes);
        std::memcpy(out[1], W(1), bytes);
    }

private:
    float* W(int channel) { return m_work.data() + static_cast<std::ptrdiff_t>(channel) * m_frames; }
    void Run(AEffect* effect, std::vector<float>& buffer)
    {
        float* channels[2] = {buffer.data(), buffer.data() + m_frames};
        effect->processReplacing(effect, channels, channels, m_frames);
    }

    int m_slots;
    int m_frames;
    std::vector<std::shared_ptr<Plugin::IAudioPlugin>> m_plugins;
    std::vector<AEffect*> m_effects;
    std::vector<float> m_work, m_row, m_sum;
};

// A chain of the same plug-ins, laid out as CDirectHost runs them.
struct CChainHost
{
    CChainHost(int plugin, int slots, int frames)
    {
        rig.Init(1, frames);
        // 1 and 8 slots: the first column (slots 0 to 7); 64: the whole grid.
        for (int s = 0; s < slots; ++s)
        {
            std::shared_ptr<Plugin::IAudioPlugin> loaded = LoadReadyPlugin(plugin, frames);
            effects.push_back(EffectOf(loaded));
            rig.SetProperty(s, MakeItem(new CHostedValue(std::move(loaded))));
        }
        rig.SetParam(kColumns, slots == 64 ? 8 : 1);
        rig.SetParam(kRows, slots == 1 ? 1 : 8);
        for (int r = 0; r < kRowCount; ++r)
            rig.SetParam(kFirstPower + r, 1.0);
        rig.Apply();
    }
    TChainRig<CStereoChain> rig;
    // The slots' effects, in slot order.
    std::vector<AEffect*> effects;
};

bool Loadable(int plugin)
{
    return std::unique_ptr<Plugin::IAudioPlugin>(Velto::Audio::VSTHost::LoadVSTPlugin(kPlugins[plugin], 0)) !=
           nullptr;
}

void BM_ChainVsDirect(benchmark::State& state)
{
    const int plugin = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    const int slots = static_cast<int>(state.range(2));
    if (!Loadable(plugin))
    {
        state.SkipWithError("plug-in missing: build the fixtures and install Debian's dpf-plugins-vst");
        return;
    }
    CChainHost chain(plugin, slots, frames);
    CDirectHost direct(plugin, slots, frames);
    std::vector<float> input(static_cast<std::size_t>(2 * frames));
    std::vector<float> output(static_cast<std::size_t>(2 * frames));
    FillSignal(input.data(), input.data() + frames, frames);
    const float* in[2] = {input.data(), input.data() + frames};
    float* out[2] = {output.data(), output.data() + frames};
    auto feedChain = [&]
    {
        for (int c = 0; c < 2; ++c)
        {
            std::memcpy(chain.rig.inputs.GetVector()[c].GetSamples().GetData(), in[c],
                        static_cast<std::size_t>(frames) * sizeof(float));
            chain.rig.inputs.GetVector()[c].SetSilent(false);
        }
    };

    // Both hosts hear the same blocks; their outputs must be the same, sample for sample, and
    // every slot of the chain must have processed each block.
    if (std::find(chain.effects.begin(), chain.effects.end(), nullptr) != chain.effects.end())
    {
        state.SkipWithError("a slot of the chain holds no VST 2 effect");
        return;
    }
    {
        const CProcessCalls calls(chain.effects);
        for (int b = 0; b < 8; ++b)
        {
            feedChain();
            chain.rig.Process();
            direct.Process(in, out);
            for (int c = 0; c < 2; ++c)
                for (int f = 0; f < frames; ++f)
                    if (chain.rig.Out(c, f) != out[c][f])
                    {
                        state.SkipWithError("the chain's output differs from the direct host's");
                        return;
                    }
        }
        if (!calls.AllCalled(8))
        {
            state.SkipWithError("a slot of the chain did not process every block");
            return;
        }
    }

    const auto times = Velto::Bench::Alternate(
        state, kStretchBlocks,
        [&]
        {
            feedChain();
            chain.rig.Process();
        },
        [&] { direct.Process(in, out); });
    const double chainUs = times.tested * 1e6;
    const double directUs = times.reference * 1e6;
    state.counters["chain_us"] = chainUs;
    state.counters["direct_us"] = directUs;
    state.counters["ratio"] = directUs > 0.0 ? chainUs / directUs : 0.0;
    state.counters["overhead_per_slot_us"] = (chainUs - directUs) / slots;
}

void BM_EmptyChain(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    TChainRig<CStereoChain> rig;
    rig.Init(1, frames);
    rig.SetParam(kLevelMeters, 1.0);
    rig.Apply();
    std::vector<float> input(static_cast<std::size_t>(2 * frames));
    FillSignal(input.data(), input.data() + frames, frames);
    for (int c = 0; c < 2; ++c)
        std::memcpy(rig.inputs.GetVector()[c].GetSamples().GetData(), input.data() + c * frames,
                    static_cast<std::size_t>(frames) * sizeof(float));
    std::vector<float> copy(input.size());
    const auto times = Velto::Bench::Alternate(
        state, kStretchBlocks, [&] { rig.Process(); },
        [&]
        {
            std::memcpy(copy.data(), input.data(), input.size() * sizeof(float));
            benchmark::DoNotOptimize(copy.data());
        });
    state.counters["chain_us"] = times.tested * 1e6;
    state.counters["memcpy_us"] = times.reference * 1e6;
    state.counters["ratio"] = times.reference > 0.0 ? times.tested / times.reference : 0.0;
    state.counters["meters_on"] = rig.filter.AreMetersOn() ? 1.0 : 0.0;
}

// 64 in-process pass-through slots (no plug-in format in between) over the whole grid, against the
// same 64 processors called one after the other on the block: what the chain itself costs per slot.
void BM_PassThroughGrid(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    TChainRig<CStereoChain> rig;
    rig.Init(1, frames);
    std::vector<std::shared_ptr<CFakePlugin>> plugins;
    for (int s = 0; s < 64; ++s)
        plugins.push_back(rig.Load(s, CFakeSettings()));
    rig.SetParam(kColumns, 8);
    rig.SetParam(kRows, 8);
    for (int r = 0; r < kRowCount; ++r)
        rig.SetParam(kFirstPower + r, 1.0);
    rig.Apply();
    std::vector<float> input(static_cast<std::size_t>(2 * frames));
    FillSignal(input.data(), input.data() + frames, frames);
    for (int c = 0; c < 2; ++c)
    {
        std::memcpy(rig.inputs.GetVector()[c].GetSamples().GetData(), input.data() + c * frames,
                    static_cast<std::size_t>(frames) * sizeof(float));
        rig.inputs.GetVector()[c].SetSilent(false);
    }
    for (int b = 0; b < 4; ++b)
        rig.Process();
    if (!EachProcessed(plugins, 4))
    {
        state.SkipWithError("a slot of the chain did not process every block");
        return;
    }
    std::vector<std::unique_ptr<CFakeProcessor>> processors;
    for (int i = 0; i < 64; ++i)
        processors.push_back(std::make_unique<CFakeProcessor>(CFakeSettings()));
    CTessellar::CStreams streams;
    SizeStreams(streams, 2, frames);
    Velto::Audio::DSP::CProcessData data;
    data.inputs = &streams;
    data.outputs = &streams;
    data.sampleCount = frames;
    const auto times = Velto::Bench::Alternate(
        state, kStretchBlocks, [&] { rig.Process(); },
        [&]
        {
            for (auto& p : processors)
                p->Process(data);
        });
    state.counters["chain_us"] = times.tested * 1e6;
    state.counters["direct_us"] = times.reference * 1e6;
    state.counters["overhead_per_slot_us"] = (times.tested - times.reference) * 1e6 / 64.0;
}

} // namespace

BENCHMARK(BM_PassThroughGrid)->Arg(32)->Arg(64)->Arg(512)->ArgNames({"frames"});
BENCHMARK(BM_ChainVsDirect)
    ->ArgsProduct({{0, 1}, {32, 64, 512, 1024}, {1, 8, 64}})
    ->ArgNames({"plugin", "frames", "slots"});
BENCHMARK(BM_EmptyChain)->Arg(32)->Arg(64)->Arg(512)->Arg(1024)->ArgNames({"frames"});
