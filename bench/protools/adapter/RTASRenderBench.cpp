// The Pro Tools adapter's render path against the framework's own plug-in path, on the same
// product chain (the effect's empty chain, stereo), in one run, timed in alternating warm
// stretches of blocks; the counters give both block times (medians of the stretches' means), the
// adapter's overhead per block (adapter minus framework) and the allocations the adapter path made
// after warm-up.
//
// "AdapterVsFramework" times the adapter's instance alone (CRTASPluginInstance::Render) against the
// framework's processor, both over a core built here and set up alike: the stereo insert's
// configuration with its side chain, the same block size and variations. "HostPathVsInstance" times the rest of the
// host path: the host stand-in's render call of the product bundle's published worker (the shell,
// the real-time process, then the same instance and product) and back, against the instance alone;
// the two overheads add up to the host path's against the framework's. "InsertMemory" measures
// what an empty insert keeps, made as the host makes it; "SlotMemory" what each slot of a grid of
// pass-through plug-ins adds to it.

#include "audio/dsp/AudioStreams.h"
#include "bench/BenchAlternation.h"
#include "bench/protools/adapter/GridPresets.h"
#include "audio/dsp/Filter.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "host/ProToolsSession.h"
#include "platform/protools/HostMIDI.h"
#include "product/ProductIdentity.h"
#include "protools/adapter/RTASPluginInstance.h"
#include "protools/library/entry/PlugInEntry.h"
#include "support/AllocationHook.h"
#include "tests/audio/plugin/AudioPluginTestSupport.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// This program loads no bundle.
CProcessGroupInterface* CreatePlugInGroup()
{
    return nullptr;
}

namespace
{

using namespace Velto::Audio;

Plugin::CPluginInternalsParams ProductParams()
{
    Plugin::CPluginInternalsParams params;
    PluginsFilters::FillPluginInternalsParams(PluginsFilters::EProductVariant::kFx, params);
    return params;
}

// Mean seconds per block of a reference path and a path under test, timed in alternating warm
// stretches of blocks (bench/BenchAlternation.h): timing them block by block in turn would time each
// right after the other had filled the cache with its own data. The allocations of the path under
// test are counted afterwards, untimed, over a stretch of its blocks.
constexpr int kStretchBlocks = 64;

struct CTurns
{
    double reference = 0.0;
    double tested = 0.0;
    int testedAllocations = 0;
};

template <typename Reference, typename Tested>
CTurns TimeInTurn(benchmark::State& state, Reference reference, Tested tested)
{
    const Velto::Bench::CAlternated times = Velto::Bench::Alternate(state, kStretchBlocks, tested, reference);
    Velto::Tests::CAllocationScope allocations;
    for (int b = 0; b < kStretchBlocks; ++b)
        tested();
    return CTurns{times.reference, times.tested, allocations.GetAllocations()};
}

void AdapterVsFramework(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    constexpr double kRate = 48000.0;

    // The adapter as the host configures a stereo insert: its two main inputs and the side chain
    // (unconnected here, so it reads silence), two outputs.
    Plugin::Test::CTestStaticSettings adapterSettings;
    const Plugin::CPluginInternalsParams adapterParams = ProductParams();
    VeltoExt::RTASPlugin::CRTASPluginInstance adapter(
        adapterParams, nullptr, PluginsFilters::kManufacturerCode,
        new Plugin::CAudioPluginInternalsBase(adapterParams, adapterSettings));
    adapter.Configure(kRate, frames, 2, 2);

    // The framework's processor set up alike: the same configuration, channel counts, block size
    // and variations, the side-chain inputs reading silence as the adapter's do.
    Plugin::Test::CTestStaticSettings frameworkSettings;
    const Plugin::CPluginInternalsParams frameworkParams = ProductParams();
    Plugin::CAudioPluginFromCore framework(
        "bench", frameworkParams, new Plugin::CAudioPluginInternalsBase(frameworkParams, frameworkSettings));
    const int configuration = adapter.FindConfigurationIndex(2, 2);
    const int inputCount = adapter.GetConfiguration(configuration).GetInputs().GetCount();
    DSP::CProcessSetup setup;
    setup.resetToDefaults = true;
    setup.maxBlockSize = frames;
    setup.variationCapacity = 1;
    setup.ioConfigurationIndex = configuration;
    setup.inputChannelCount = inputCount;
    setup.outputChannelCount = 2;
    framework.GetProcessor().Init(kRate, setup);

    std::vector<float> in(static_cast<std::size_t>(2 * frames));
    std::vector<float> out(static_cast<std::size_t>(2 * frames));
    std::vector<float> sideChain(static_cast<std::size_t>(frames), 0.0f);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.25f * static_cast<float>(static_cast<int>(i % 64) - 32) / 32.0f;
    const std::array<const float*, 2> inputs = {in.data(), in.data() + frames};
    const std::array<float*, 2> outputs = {out.data(), out.data() + frames};

    std::vector<float*> frameworkIn(static_cast<std::size_t>(std::max(inputCount, 2)), sideChain.data());
    frameworkIn[0] = in.data();
    frameworkIn[1] = in.data() + frames;
    DSP::CAudioStreams frameworkInputs(frameworkIn.data(), static_cast<int>(frameworkIn.size()));
    DSP::CAudioStreams frameworkOutputs(const_cast<float* const*>(outputs.data()), 2);
    frameworkInputs.SetBuffers(frameworkIn.data(), frames);
    // A side chain of zeros reaches the adapter's chain as one idle sample read over and over
    // (stride 0): the framework's streams read it the same way.
    float idle = 0.0f;
    for (int i = 2; i < frameworkInputs.GetCount(); ++i)
        frameworkInputs.GetStream(i).Set(&idle, frames, 0, 0, false);
    frameworkOutputs.SetBuffers(outputs.data(), frames);
    DSP::CProcessData data;
    data.inputs = &frameworkInputs;
    data.outputs = &frameworkOutputs;
    data.sampleCount = frames;

    VeltoExt::RTASPlugin::CRTASPluginInstance::SBlock block;
    block.inputs = inputs.data();
    block.hostInputs = 2;
    block.outputs = outputs.data();
    block.hostOutputs = 2;
    block.frames = frames;
    block.sideChain = sideChain.data();

    // Both paths must render the same block before their times mean anything.
    std::vector<float> frameworkOut(out.size());
    for (int i = 0; i < 64; ++i)
    {
        framework.GetProcessor().Process(data);
        frameworkOut = out;
        adapter.Render(block);
    }
    if (frameworkOut != out)
    {
        state.SkipWithError("the adapter path renders another block than the framework path");
        return;
    }
    double level = 0.0;
    for (float sample : out)
        level = std::max(level, static_cast<double>(std::fabs(sample)));
    if (level == 0.0)
    {
        state.SkipWithError("the chain rendered silence");
        return;
    }
    const CTurns turns = TimeInTurn(
        state, [&] { framework.GetProcessor().Process(data); }, [&] { adapter.Render(block); });
    state.counters["framework_ns"] = 1e9 * turns.reference;
    state.counters["adapter_ns"] = 1e9 * turns.tested;
    state.counters["overhead_ns"] = 1e9 * (turns.tested - turns.reference);
    state.counters["ratio"] = turns.reference > 0.0 ? turns.tested / turns.reference : 0.0;
    state.counters["adapter_allocs"] = turns.testedAllocations;
}

void HostPathVsInstance(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    constexpr double kRate = 48000.0;

    Velto::OfflineHost::CProToolsSession session;
    std::string error;
    if (!session.Open(std::string(TESSELLAR_BUNDLES_DIR) + "/TessellarFx.dpm", kRate, frames, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const int insert = session.Insert(2, 2, error);
    if (insert < 0)
    {
        state.SkipWithError(error.c_str());
        return;
    }

    Plugin::Test::CTestStaticSettings settings;
    const Plugin::CPluginInternalsParams params = ProductParams();
    VeltoExt::RTASPlugin::CRTASPluginInstance instance(
        params, nullptr, PluginsFilters::kManufacturerCode,
        new Plugin::CAudioPluginInternalsBase(params, settings));
    instance.Configure(kRate, frames, 2, 2);

    std::vector<float> in(static_cast<std::size_t>(3 * frames), 0.0f);
    for (std::size_t i = 0; i < static_cast<std::size_t>(2 * frames); ++i)
        in[i] = 0.25f * static_cast<float>(static_cast<int>(i % 64) - 32) / 32.0f;
    std::vector<float> out(static_cast<std::size_t>(2 * frames));
    std::vector<float> hostOut(static_cast<std::size_t>(2 * frames));
    const std::array<const float*, 2> inputs = {in.data(), in.data() + frames};
    const std::array<float*, 2> outputs = {out.data(), out.data() + frames};
    VeltoExt::RTASPlugin::CRTASPluginInstance::SBlock direct;
    direct.inputs = inputs.data();
    direct.hostInputs = 2;
    direct.outputs = outputs.data();
    direct.hostOutputs = 2;
    direct.frames = frames;

    ProToolsStandIn::SHostRenderBlock block;
    for (int c = 0; c < session.GetInputPorts(insert); ++c)
        block.inputs.push_back(in.data() + std::min(c, 2) * frames);
    block.outputs = {hostOut.data(), hostOut.data() + frames};
    block.frames = frames;
    block.midiNodeValue = 1024;
    const void* worker = session.GetWorker(insert);
    auto& host = session.GetHost();
    const auto renderHost = [&]
    {
        block.outputs[0] = hostOut.data();
        block.outputs[1] = hostOut.data() + frames;
        return host.RenderWorker(worker, block);
    };
    for (int i = 0; i < 64; ++i)
    {
        instance.Render(direct);
        if (!renderHost())
        {
            state.SkipWithError("the host could not render the insert's worker");
            return;
        }
    }
    if (hostOut != out || *std::max_element(hostOut.begin(), hostOut.end()) <= 0.0f)
    {
        state.SkipWithError("the host path renders another block than the instance alone");
        return;
    }
    const CTurns turns = TimeInTurn(
        state, [&] { instance.Render(direct); }, [&] { renderHost(); });
    state.counters["instance_ns"] = 1e9 * turns.reference;
    state.counters["host_path_ns"] = 1e9 * turns.tested;
    state.counters["overhead_ns"] = 1e9 * (turns.tested - turns.reference);
    state.counters["host_path_allocs"] = turns.testedAllocations;
}

// The heap in use: small blocks and the large ones the allocator maps on their own. This counts
// room reserved and never touched as well.
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The anonymous memory mapped outside the allocator (the rooms of events a slot maps as pages of
// its own, touched or not): every mapping that has no file nor name behind it, less the blocks the
// allocator maps for itself. This counts room reserved and never touched as well.
std::size_t MappedOutsideTheHeap()
{
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr)
        return 0;
    char line[512];
    std::size_t bytes = 0;
    while (std::fgets(line, sizeof(line), maps) != nullptr)
    {
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[8] = {};
        unsigned long offset = 0;
        char device[16] = {};
        unsigned long inode = 1;
        int consumed = 0;
        if (std::sscanf(line, "%lx-%lx %7s %lx %15s %lu %n", &start, &end, permissions, &offset, device, &inode,
                        &consumed) < 6)
            continue;
        const char* name = line + consumed;
        // Reserved and inaccessible (an allocator's arena beyond its heap, guard pages) holds nothing.
        if (inode == 0 && (*name == '\n' || *name == '\0') && permissions[0] == 'r')
            bytes += end - start;
    }
    std::fclose(maps);
    const std::size_t allocators = mallinfo2().hblkhd;
    return bytes > allocators ? bytes - allocators : 0;
}

// The process's anonymous memory in pages it has touched (heap, mapped blocks, stacks), after the
// allocator has handed every whole free page back: what a new object then touches counts, room it
// reserves and leaves untouched does not.
std::size_t ResidentBytes()
{
    malloc_trim(0);
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    std::size_t kilobytes = 0;
    while (std::fgets(line, sizeof(line), status) != nullptr)
        if (std::sscanf(line, "RssAnon: %zu kB", &kilobytes) == 1)
            break;
    std::fclose(status);
    return kilobytes * 1024;
}

constexpr double kMiB = 1024.0 * 1024.0;

// The product bundle's stereo effect (with its side chain) in a session of the host stand-in,
// made as the host makes it: created through the bundle's entry points and configured for the
// session's block, its state handed over as a chunk, then one silent block rendered with the
// transport stopped, as the host's engine does before playback.
class CMemorySession
{
public:
    // False, the benchmark skipped with the reason, when the bundle could not be opened.
    bool Open(benchmark::State& state, int frames)
    {
        m_frames = frames;
        m_in.assign(static_cast<std::size_t>(frames), 0.0f);
        m_out.assign(static_cast<std::size_t>(2 * frames), 0.0f);
        std::string error;
        if (m_session.Open(std::string(TESSELLAR_BUNDLES_DIR) + "/TessellarFx.dpm", 48000.0, frames, error))
            return true;
        state.SkipWithError(error.c_str());
        return false;
    }
    // A new insert, given `preset` (none when empty); -1, with the reason, when it could not be
    // made, take the preset or render.
    int MakeInsert(const std::string& preset, std::string& error)
    {
        const int insert = m_session.Insert(2, 2, error);
        if (insert < 0)
            return -1;
        if (!preset.empty() && !m_session.SetState(insert, preset))
        {
            error = "the insert refused the preset";
            return -1;
        }
        ProToolsStandIn::SHostRenderBlock block;
        block.inputs.assign(static_cast<std::size_t>(m_session.GetInputPorts(insert)), m_in.data());
        block.outputs = {m_out.data(), m_out.data() + m_frames};
        block.frames = m_frames;
        m_session.GetHost().MIDI().Transport().playing = false;
        if (!m_session.GetHost().RenderWorker(m_session.GetWorker(insert), block))
        {
            error = "the host could not render the insert";
            return -1;
        }
        return insert;
    }
    Velto::OfflineHost::CProToolsSession& Get() { return m_session; }

private:
    Velto::OfflineHost::CProToolsSession m_session;
    int m_frames = 0;
    std::vector<float> m_in;
    std::vector<float> m_out;
};

// The memory an empty insert keeps, made as CMemorySession makes it. "insert_MiB" is the resident
// memory (pages touched) each further insert adds, the mean over kMoreInserts; "first_insert_MiB"
// the first one's, which also holds what the bundle sets up once for all its inserts; "heap_MiB"
// the heap each further insert holds and "mapped_MiB" the pages it maps outside the heap (the
// MIDI buses' rooms), room reserved and never touched included.
void InsertMemory(benchmark::State& state)
{
    constexpr int kMoreInserts = 4;
    const int frames = static_cast<int>(state.range(0));
    double first = 0.0;
    double resident = 0.0;
    double heap = 0.0;
    double mapped = 0.0;
    for (auto _ : state)
    {
        CMemorySession session;
        if (!session.Open(state, frames))
            return;
        std::string error;
        const std::size_t beforeFirst = ResidentBytes();
        if (session.MakeInsert(std::string(), error) < 0)
        {
            state.SkipWithError(("the host could not make or render an insert: " + error).c_str());
            return;
        }
        const std::size_t afterFirst = ResidentBytes();
        const std::size_t heapBefore = HeapInUse();
        const std::size_t mappedBefore = MappedOutsideTheHeap();
        for (int i = 0; i < kMoreInserts; ++i)
            if (session.MakeInsert(std::string(), error) < 0)
            {
                state.SkipWithError(("the host could not make or render an insert: " + error).c_str());
                return;
            }
        const std::size_t afterMore = ResidentBytes();
        const std::size_t heapAfter = HeapInUse();
        const std::size_t mappedAfter = MappedOutsideTheHeap();
        const auto difference = [](std::size_t after, std::size_t before)
        { return after > before ? static_cast<double>(after - before) : 0.0; };
        first = difference(afterFirst, beforeFirst);
        resident = difference(afterMore, afterFirst) / kMoreInserts;
        heap = difference(heapAfter, heapBefore) / kMoreInserts;
        mapped = difference(mappedAfter, mappedBefore) / kMoreInserts;
    }
    state.counters["insert_MiB"] = resident / kMiB;
    state.counters["first_insert_MiB"] = first / kMiB;
    state.counters["heap_MiB"] = heap / kMiB;
    state.counters["mapped_MiB"] = mapped / kMiB;
}

// The memory one slot keeps: an insert whose 64 slots all hold our pass-through fixture (which
// says it takes and sends MIDI) against an empty insert, each made as CMemorySession makes it,
// after a first grid has paid for what the bundle and the plug-in's library set up once. The
// second argument takes MIDI away: with "no_midi" the grid's routing table has no connection, so
// that no slot is handed any, and the two cases apart are the room a slot's MIDI takes.
// "slot_KB" is the resident memory (pages touched) each slot adds; "slot_heap_KB" the heap it
// holds and "slot_mapped_KB" the pages it maps outside the heap (rooms of events), room reserved
// and never touched included: the resident and the reserved apart are room a slot reserves and
// does not use.
void SlotMemory(benchmark::State& state)
{
    constexpr int kSlots = 64;
    const int frames = static_cast<int>(state.range(0));
    const bool noMIDI = state.range(1) != 0;
    const std::string plugin = std::string(TESSELLAR_VST2_FIXTURES_DIR) + "/VST2FixturePassThrough.so";
    const std::string grid = Velto::Bench::WholeGridPreset(Velto::Bench::StoredPluginPath(plugin),
                                                           noMIDI ? Velto::Bench::NoMIDIRouting() : std::string());
    double resident = 0.0;
    double heap = 0.0;
    double mapped = 0.0;
    for (auto _ : state)
    {
        CMemorySession session;
        if (!session.Open(state, frames))
            return;
        std::string error;
        // Every slot the preset fills must hold its plug-in, loaded.
        const auto makeInsert = [&](const std::string& preset, int slots)
        {
            const int insert = session.MakeInsert(preset, error);
            if (insert < 0)
                return false;
            for (int s = 0; s < slots; ++s)
            {
                std::string name;
                if (session.Get().DescribeSlot(insert, s, name) != Velto::OfflineHost::ESlot::kLoaded)
                {
                    error = "slot " + std::to_string(s) + " does not hold the pass-through fixture";
                    return false;
                }
            }
            return true;
        };
        if (!makeInsert(grid, kSlots))
        {
            state.SkipWithError(("the host could not make or render a grid: " + error).c_str());
            return;
        }
        struct SMeasure
        {
            std::size_t resident = ResidentBytes();
            std::size_t heap = HeapInUse();
            std::size_t mapped = MappedOutsideTheHeap();
        };
        const SMeasure before;
        const bool madeEmpty = makeInsert(std::string(), 0);
        const SMeasure empty;
        const bool madeGrid = madeEmpty && makeInsert(grid, kSlots);
        const SMeasure full;
        if (!madeGrid)
        {
            state.SkipWithError(("the host could not make or render an insert: " + error).c_str());
            return;
        }
        const auto perSlot = [&](std::size_t SMeasure::*what)
        {
            const double emptyInsert = static_cast<double>(empty.*what) - static_cast<double>(before.*what);
            const double gridInsert = static_cast<double>(full.*what) - static_cast<double>(empty.*what);
            return std::max(gridInsert - emptyInsert, 0.0) / kSlots;
        };
        resident = perSlot(&SMeasure::resident);
        heap = perSlot(&SMeasure::heap);
        mapped = perSlot(&SMeasure::mapped);
    }
    state.counters["slot_KB"] = resident / 1024.0;
    state.counters["slot_heap_KB"] = heap / 1024.0;
    state.counters["slot_mapped_KB"] = mapped / 1024.0;
}

} // namespace

BENCHMARK(HostPathVsInstance)->Arg(32)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(AdapterVsFramework)->Arg(32)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(InsertMemory)->Arg(32)->Arg(512)->Arg(1024)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(SlotMemory)
    ->ArgsProduct({{32, 512}, {0, 1}})
    ->ArgNames({"frames", "no_midi"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
