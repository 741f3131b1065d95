// What the VST 3 processor adds per block.
//
// "Overhead": the pass-through fixture module driven directly (process on prepared buffers) and
// through the adapter's processor (block record, pieces, events, parameter scan), timed in the
// same iteration; counters give both means and the difference per block. Argument: frames.
//
// "ParamScan": the per-block parameter scan of a plug-in with many parameters (an in-process stand-in
// with N parameters and no audio work): "Changed" moves one value per block (the whole list is
// compared), "Idle" moves none (the scan is skipped). Argument: parameters.
//
// Every benchmark reports the allocations made on its thread while timed (this program counts
// them through the allocation hook the tests use); they must be 0.

#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/ProcessData.h"
#include "audio/vst3host/VST3AudioProcessor.h"
#include "audio/vst3host/VST3PluginAdapter.h"
#include "audio/vst3host/VST3PluginLoader.h"
#include "core/TimerProvider.h"
#include "fixtures/vst3_plugins/VST3FixtureProbe.h"
#include "platform/vst3/FObject.h"
#include "platform/vst3/IAudioProcessor.h"
#include "platform/vst3/IComponent.h"
#include "platform/vst3/IEditController.h"
#include "support/AllocationHook.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Velto::Audio;
using namespace Steinberg;
using namespace Steinberg::Vst;

// No timer runs while the benchmarks do.
class CNoTimers final : public Velto::System::ITimerProvider
{
public:
    // Drops the command without storing it, so no tick can interrupt a measurement.
    void AddTimer(std::int32_t, Velto::Core::ICommand*) override {}
    // Nothing was stored, so there is nothing to unregister, but the request to delete still has
    // to be honoured: the caller gives up the command with that flag.
    void RemoveTimer(Velto::Core::ICommand* command, bool deleteCommand) override
    {
        if (deleteCommand)
            delete command;
    }
};

// Has static lifetime because the processor class is given only its address. Both benchmarks that
// install it set the default back to null once their processor is gone.
CNoTimers g_noTimers;

std::string ModulePath()
{
    return std::string(TESSELLAR_BENCH_FIXTURES_DIR) + "/vst3_plugins/VST3FixtureEffect.vst3";
}

// Loads the fixture, prepares one set of buffers, and lets both paths read the same input and
// write the same output. The adapter is driven by a CProcessData block and the plug-in by a
// hand-filled ProcessData, both describing the same memory.
void Overhead(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    // Installed before the adapter is created, so that a processor made by the loader already
    // finds this provider as the default.
    VST3Host::CVST3AudioProcessor::SetDefaultTimerProvider(&g_noTimers);
    std::unique_ptr<VST3Host::CVST3PluginAdapter> adapter(
        VST3Host::CreateVST3PluginAdapter(ModulePath().c_str(), FUID(VST3_FIXTURE_EFFECT_CID)));
    if (adapter == nullptr)
    {
        state.SkipWithError("fixture module missing: build the tessellar_fixtures target");
        return;
    }
    auto& processor = adapter->GetProcessor();
    DSP::CProcessSetup setup;
    setup.maxBlockSize = frames;
    setup.ioConfigurationIndex = 0;
    processor.Init(48000.0, setup);

    std::unique_ptr<DSP::CAudioStreams> inputs(DSP::CAudioStreams::Create(2, frames));
    std::unique_ptr<DSP::CAudioStreams> outputs(DSP::CAudioStreams::Create(2, frames));
    for (int c = 0; c < 2; ++c)
    {
        float* x = inputs->GetStream(c).GetWritableData();
        // Fills a repeating ramp of 64 samples: k = 0 gives -0.5, k = 32 gives 0 and k = 63 gives
        // 31/64, about 0.484. The signal stays well inside full scale.
        for (int k = 0; k < frames; ++k)
            x[k] = static_cast<float>((k % 64) - 32) / 64.0f;
    }
    DSP::CProcessData block;
    block.inputs = inputs.get();
    block.outputs = outputs.get();
    block.sampleCount = frames;

    // The direct path: the same plug-in on the same buffers, one process call.
    void* object = nullptr;
    // A successful query adds a reference, which is given back by the release call after the loop.
    // The void pointer already refers to the requested interface, so a static_cast is the right
    // way back.
    adapter->GetComponent()->queryInterface(IAudioProcessor::iid, &object);
    auto* direct = static_cast<IAudioProcessor*>(object);
    // These arrays of channel pointers are only borrowed by the bus records below, so they must
    // stay in scope for as long as the direct path is called.
    float* in[2] = {inputs->GetStream(0).GetWritableData(), inputs->GetStream(1).GetWritableData()};
    float* out[2] = {outputs->GetStream(0).GetWritableData(), outputs->GetStream(1).GetWritableData()};
    AudioBusBuffers inBus{};
    inBus.numChannels = 2;
    inBus.channelBuffers32 = in;
    AudioBusBuffers outBus{};
    outBus.numChannels = 2;
    outBus.channelBuffers32 = out;
    ProcessContext context{};
    // Fields not assigned below keep their initial values. No events or parameter changes are
    // attached, so the direct call carries audio and an empty context only.
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.processContext = &context;

    // One untimed block lets the adapter finish its first-block work before the clocks and the
    // allocation count start.
    processor.Process(block);
    double directNs = 0.0;
    double adapterNs = 0.0;
    std::int64_t blocks = 0;
    Velto::Tests::CAllocationScope counting;
    for (auto _ : state)
    {
        // Three clock readings bound two intervals, with the middle one shared. Each interval
        // holds about one clock call, so that cost largely cancels in the difference. The
        // benchmark's own time per iteration covers both paths plus the clocks, so the counters
        // are the figures to compare.
        const auto t0 = std::chrono::steady_clock::now();
        direct->process(data);
        const auto t1 = std::chrono::steady_clock::now();
        processor.Process(block);
        const auto t2 = std::chrono::steady_clock::now();
        directNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        adapterNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++blocks;
        benchmark::DoNotOptimize(out[0][0]);
    }
    // Allocations and frees are added, so one new with its matching delete counts as 2. The sum is
    // taken before the counters are filled in, because inserting into the counter map allocates
    // memory itself.
    const int allocations = counting.GetAllocations() + counting.GetFrees();
    counting.Pause();
    // Must happen before the adapter is destroyed, while the plug-in and its module are still
    // there.
    direct->release();
    // Totals divided by blocks: 2,000,000 ns over 1,000 blocks is reported as 2,000 ns per block.
    state.counters["direct_ns"] = directNs / static_cast<double>(blocks);
    state.counters["adapter_ns"] = adapterNs / static_cast<double>(blocks);
    state.counters["overhead_ns"] = (adapterNs - directNs) / static_cast<double>(blocks);
    state.counters["allocations"] = static_cast<double>(allocations);
    // Destroyed by hand here so that the adapter is gone before the default timer provider is
    // cleared.
    adapter.reset();
    VST3Host::CVST3AudioProcessor::SetDefaultTimerProvider(nullptr);
}

// A plug-in of N continuous parameters that does no audio work: what is timed is the host's side.
class CManyParams final : public IComponent, public IAudioProcessor, public IEditController
{
public:
    // Round brackets choose the count-and-value constructor: a count of 100 makes 100 parameters
    // that all start at 0.5.
    explicit CManyParams(int count) : m_values(static_cast<std::size_t>(count), 0.5) {}

    // Offers no interface by query and clears the result, as the convention for a failed query
    // demands. ParamScan hands over the three interface pointers directly instead.
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The object lives on the stack of ParamScan, so the count is a constant and release never
    // deletes.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }

    tresult PLUGIN_API getControllerClassId(TUID) override { return kResultFalse; }
    tresult PLUGIN_API setIoMode(IoMode) override { return kResultOk; }
    // Reports one audio bus in each direction and no event bus.
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }
    tresult PLUGIN_API getBusInfo(MediaType, BusDirection dir, int32, BusInfo& bus) override
    {
        bus = BusInfo{};
        bus.mediaType = kAudio;
        bus.direction = dir;
        bus.channelCount = 2;
        bus.flags = BusInfo::kDefaultActive;
        return kResultOk;
    }
    tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kResultFalse; }
    tresult PLUGIN_API activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult PLUGIN_API setActive(TBool) override { return kResultOk; }
    tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }

    // Accepts only one stereo input with one stereo output. The bus counts are tested first, so
    // the arrays are not read when a count is not 1.
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* ins, int32 numIns, SpeakerArrangement* outs,
                                          int32 numOuts) override
    {
        return numIns == 1 && numOuts == 1 && ins[0] == SpeakerArr::kStereo && outs[0] == SpeakerArr::kStereo
                   ? kResultOk
                   : kResultFalse;
    }
    tresult PLUGIN_API getBusArrangement(BusDirection, int32, SpeakerArrangement& arr) override
    {
        arr = SpeakerArr::kStereo;
        return kResultOk;
    }
    tresult PLUGIN_API canProcessSampleSize(int32 size) override
    {
        return size == kSample32 ? kResultOk : kResultFalse;
    }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing(ProcessSetup&) override { return kResultOk; }
    tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
    // Leaves the audio buffers untouched and adds up how many parameters arrive with changes. That
    // total shows whether the scan delivered the moved values; a block without a change list adds
    // 0.
    tresult PLUGIN_API process(ProcessData& data) override
    {
        m_points +=
            data.inputParameterChanges != nullptr ? data.inputParameterChanges->getParameterCount() : 0;
        return kResultOk;
    }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API setComponentState(IBStream*) override { return kResultOk; }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(m_values.size()); }
    // The id equals the index, which lets the value functions below use an id directly as a
    // position in m_values. The step count stays 0, which in VST 3 marks a continuous parameter.
    tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override
    {
        info = ParameterInfo{};
        info.id = static_cast<ParamID>(index);
        info.title[0] = u'P';
        info.flags = ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue(ParamID, ParamValue, String128) override { return kResultFalse; }
    tresult PLUGIN_API getParamValueByString(ParamID, TChar*, ParamValue&) override { return kResultFalse; }
    // Plain and normalized values are the same here, so conversions add no arithmetic to the
    // measurement.
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID, ParamValue value) override { return value; }
    ParamValue PLUGIN_API plainParamToNormalized(ParamID, ParamValue value) override { return value; }
    // Ids are not range checked: they must be the ones given out by getParameterInfo, from 0 to
    // count - 1.
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override { return m_values[id]; }
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override
    {
        m_values[id] = value;
        return kResultOk;
    }
    tresult PLUGIN_API setComponentHandler(IComponentHandler*) override { return kResultOk; }
    IPlugView* PLUGIN_API createView(FIDString) override { return nullptr; }

    // Running total since construction, so it also includes what arrived before the timed loop.
    std::int64_t m_points = 0;

private:
    std::vector<double> m_values;
};

// Runs the adapter's processor on the in-process plug-in, without a module or loader. Both
// variants share this body, so the only difference in their loops is the one moved value.
void ParamScan(benchmark::State& state, bool changed)
{
    const int count = static_cast<int>(state.range(0));
    VST3Host::CVST3AudioProcessor::SetDefaultTimerProvider(&g_noTimers);
    CManyParams plugin(count);
    // The same object serves as processor, component and controller. It is declared before the
    // processor and so outlives it.
    auto processor = std::make_unique<VST3Host::CVST3AudioProcessor>(static_cast<IAudioProcessor*>(&plugin),
                                                                     static_cast<IComponent*>(&plugin),
                                                                     static_cast<IEditController*>(&plugin));
    DSP::CProcessSetup setup;
    setup.maxBlockSize = 32;
    processor->Init(48000.0, setup);
    std::unique_ptr<DSP::CAudioStreams> streams(DSP::CAudioStreams::Create(2, 32));
    DSP::CProcessData block;
    block.inputs = streams.get();
    // Input and output can be the same streams because the plug-in neither reads nor writes
    // samples.
    block.outputs = streams.get();
    block.sampleCount = 32;
    auto& params = processor->GetParamsAdapter();
    processor->Process(block);
    int which = 0;
    // Multiplied by the constant below and reduced to its fraction, so the value stays in 0 to 1:
    // steps 1, 2 and 3 give about 0.618, 0.236 and 0.854.
    std::int64_t step = 0;
    Velto::Tests::CAllocationScope counting;
    for (auto _ : state)
    {
        if (changed)
        {
            // Irrational steps: a parameter never gets the value it had.
            params.SetNormalizedValue(which, std::fmod(static_cast<double>(++step) * 0.6180339887, 1.0));
            // Moves on by 7 and wraps: with 100 parameters it goes 0, 7, up to 98, then 5. As 7
            // shares no factor with 100, 1000 or 10000, every parameter is visited once before any
            // repeats. A registered count divisible by 7 would lose this property.
            which = (which + 7) % count;
        }
        processor->Process(block);
    }
    const int allocations = counting.GetAllocations() + counting.GetFrees();
    counting.Pause();
    state.counters["allocations"] = static_cast<double>(allocations);
    // Near 1 when one changed parameter reaches the plug-in in each block, and near 0 when nothing
    // moves. The lower bound of 1 keeps the division valid without iterations.
    state.counters["points_per_block"] = static_cast<double>(plugin.m_points) /
                                         static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    processor.reset();
    VST3Host::CVST3AudioProcessor::SetDefaultTimerProvider(nullptr);
}

void ParamScanChanged(benchmark::State& state)
{
    ParamScan(state, true);
}

void ParamScanIdle(benchmark::State& state)
{
    ParamScan(state, false);
}

} // namespace

BENCHMARK(Overhead)->Arg(32)->Arg(512);
// The count grows tenfold from run to run, which shows how the scan's cost rises with the length
// of the parameter list.
BENCHMARK(ParamScanChanged)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(ParamScanIdle)->Arg(100)->Arg(1000)->Arg(10000);
