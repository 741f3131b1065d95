// Per-sample cost of the built-in processors, reported as time per sample per channel
// ("per_sample_channel"). The baseline is the plainest gain there is, a multiply loop that the
// compiler vectorises; the steady gain aims to stay within 1.5 times of it.

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/FilterBypassManager.h"
#include "audio/dsp/FilterPropertiesVariations.h"
#include "audio/dsp/Gain.h"
#include "audio/dsp/MultiChannelDelay.h"
#include "audio/dsp/PeakMeter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace Velto::Audio::DSP;

namespace
{

// Channel buffers with noise, viewed as a stream list.
struct CChannels
{
    // The streams hold raw pointers into the vectors of `data`, so those vectors must keep their
    // size for as long as `streams` is used. With zero channels both lists stay empty.
    CChannels(int channels, int frames)
        : data(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames))),
          streams(channels)
    {
        // The fixed seed gives buffers of equal shape the same noise within a build, so benchmarks
        // run on the same input and `in` and `out` start out equal.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int c = 0; c < channels; ++c)
        {
            for (float& x : data[static_cast<std::size_t>(c)])
                x = noise(random);
            streams.GetStream(c).Set(data[static_cast<std::size_t>(c)].data(), frames, 0, 1, false);
        }
    }
    std::vector<std::vector<float>> data;
    CAudioStreams streams;
};

void PerSampleChannel(benchmark::State& state, int channels, int frames)
{
    state.counters["per_sample_channel"] =
        benchmark::Counter(static_cast<double>(channels) * frames,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The result only points at the two stream lists, so `in` and `out` must outlive it.
CProcessData Block(CChannels& in, CChannels& out, int frames)
{
    CProcessData data;
    data.inputs = &in.streams;
    data.outputs = &out.streams;
    data.sampleCount = frames;
    return data;
}

// Kept out of line so that the loop stays a function of its own instead of being merged into the
// caller's channel loop.
__attribute__((noinline)) void MultiplyChannel(const float* x, float* y, int n, float g)
{
    for (int k = 0; k < n; ++k)
        y[k] = g * x[k];
}

void BM_PlainMultiply(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    CChannels in(channels, frames), out(channels, frames);
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            MultiplyChannel(in.data[static_cast<std::size_t>(c)].data(),
                            out.data[static_cast<std::size_t>(c)].data(), frames, 0.5f);
        // Makes the compiler assume that memory is read and changed here, so it can't drop the
        // output writes as unused.
        benchmark::ClobberMemory();
    }
    PerSampleChannel(state, channels, frames);
}

// Callers pass the same frame count here and to Block, so each processed block is as long as the
// maximum given to Init.
Filters::CGain MakeGain(int channels, int frames)
{
    Filters::CGainParams params;
    params.channelCount = channels;
    Filters::CGain gain(params);
    CProcessSetup setup;
    setup.resetToDefaults = true;
    setup.maxBlockSize = frames;
    gain.Init(48000.0, setup);
    return gain;
}

void BM_GainSteady(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    Filters::CGain gain = MakeGain(channels, frames);
    CChannels in(channels, frames), out(channels, frames);
    const CProcessData data = Block(in, out, frames);
    for (auto _ : state)
    {
        gain.Process(data);
        benchmark::ClobberMemory();
    }
    PerSampleChannel(state, channels, frames);
}

void BM_GainRamping(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    Filters::CGain gain = MakeGain(channels, frames);
    CFilterPropertiesVariations variations;
    // The variations start from the gain's defaults and are committed once before timing, so the
    // first timed block begins from a settled state.
    variations.ResetToDefaults(gain, 1);
    variations.Commit();
    CChannels in(channels, frames), out(channels, frames);
    CProcessData data = Block(in, out, frames);
    // `data` keeps a pointer, so the edits made to `variations` in the loop reach the gain without
    // rebuilding the block.
    data.variations = &variations;
    int block = 0;
    for (auto _ : state)
    {
        // Odd blocks end at -6 and even ones at 0, so each block's end value differs from the one
        // before and the gain never settles.
        variations.GetEnd().GetParamValues().SetValue(0, (++block & 1) != 0 ? -6.0 : 0.0);
        // The new end value is flagged before Prepare, and Commit waits until Process has run, so
        // that each block is processed with its change still pending.
        variations.GetEnd().GetDirtyFlags(kParamKind).GetAt(0).SetDirty();
        variations.Prepare(frames);
        gain.Process(data);
        variations.Commit();
        benchmark::ClobberMemory();
    }
    PerSampleChannel(state, channels, frames);
}

void BM_PeakMeter(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    Filters::CPeakMeterParams params;
    params.channelCount = channels;
    Filters::CPeakMeter meter(params);
    CProcessSetup setup;
    setup.resetToDefaults = true;
    meter.Init(48000.0, setup);
    // The meter is given an output list with no channels rather than a null pointer.
    CChannels in(channels, frames), out(0, frames);
    const CProcessData data = Block(in, out, frames);
    for (auto _ : state)
    {
        meter.Process(data);
        benchmark::ClobberMemory();
    }
    PerSampleChannel(state, channels, frames);
}

void BM_Delay(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    CMultiChannelDelay delay(channels);
    delay.Init(512, channels);
    // The delays differ per channel and stay below the 512 passed to Init: 37 and 98 for two
    // channels, up to 37 + 61 * 7 = 464 for eight. A ninth channel would need 525.
    for (int c = 0; c < channels; ++c)
        delay.SetChannelDelay(c, 37 + 61 * c);
    CChannels in(channels, frames), out(channels, frames);
    const CProcessData data = Block(in, out, frames);
    for (auto _ : state)
    {
        delay.Process(data);
        benchmark::ClobberMemory();
    }
    PerSampleChannel(state, channels, frames);
}

// A filter that copies its inputs: the crossfade's cost is then the manager's own.
class CCopyFilter : public CBaseCoreDSPFilter
{
public:
    // The latency is only a reported number; ProcessBlock copies without delaying anything.
    explicit CCopyFilter(int channels, int latency = 64) : m_info(channels, channels) { SetLatency(latency); }
    IFilter* Clone() const override { return new CCopyFilter(*this); }
    const IConstFilterProductInfo* GetProductInfo() const override { return nullptr; }
    const IProcessInfo& GetProcessInfo() const override { return m_info; }

protected:
    void ProcessBlock(const CProcessData& data) override
    {
        if (data.inputs != nullptr && data.outputs != nullptr)
            CopyStreams(*data.inputs, *data.outputs, data.sampleCount);
    }

private:
    CProcessInfo m_info;
};

void BM_BypassCrossfade(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    CCopyFilter filter(channels);
    // The filter is initialised before the manager receives its address, and being declared first
    // it also outlives the manager.
    filter.Init(48000.0, CProcessSetup());
    CFilterBypassManager manager;
    manager.Configure(&filter, 48000.0, frames);
    manager.SetRampDuration(10000.0); // long ramps: the blocks below stay in the output crossfade
    manager.SetBypass(true);
    CChannels in(channels, frames), out(channels, frames);
    const CProcessData data = Block(in, out, frames);
    for (auto _ : state)
    {
        manager.Process(data);
        // Turns the ramp round before it can finish: a gain falling below 0.3 is sent back up, and
        // one rising above 0.7 is sent down again. Testing the increment's sign avoids repeating
        // the request while the gain is already on its way back. This relies on the gain moving by
        // less than 0.3 in one block.
        if (manager.GetGain() < 0.3f && manager.GetIncrement() < 0.0f)
            manager.SetBypass(false);
        else if (manager.GetGain() > 0.7f && manager.GetIncrement() > 0.0f)
            manager.SetBypass(true);
        benchmark::ClobberMemory();
    }
    // Checked after the loop to stay out of the timing, so it sees only the state left by the last
    // block.
    if (manager.GetState() != CFilterBypassManagerBase::kOutputCrossfade)
        state.SkipWithError("left the crossfade");
    PerSampleChannel(state, channels, frames);
}

// A 32-frame stereo block of a filter with a long latency, running (not bypassed): the dry
// signal the manager keeps ready for a bypass should cost the same at any latency. Timed per
// block.
void BM_BypassLongLatency(benchmark::State& state)
{
    constexpr int kChannels = 2;
    constexpr int kFrames = 32;
    CCopyFilter filter(kChannels, static_cast<int>(state.range(0)));
    filter.Init(48000.0, CProcessSetup());
    CFilterBypassManager manager;
    manager.Configure(&filter, 48000.0, kFrames);
    manager.SetRampDuration(10.0);
    CChannels in(kChannels, kFrames), out(kChannels, kFrames);
    const CProcessData data = Block(in, out, kFrames);
    for (auto _ : state)
    {
        manager.Process(data);
        benchmark::ClobberMemory();
    }
    // Without the expected latency in the manager, the timings would say nothing about long
    // delays, so the run is marked as failed.
    if (manager.GetLatency() != state.range(0))
        state.SkipWithError("the filter's latency was not read");
}

// The order must match the benchmarks, which read channels from range(0) and frames from range(1).
// The six pairs run from 64 to 32,768 samples per block.
void Sizes(benchmark::internal::Benchmark* b)
{
    for (int channels : {2, 8})
        for (int frames : {32, 512, 4096})
            b->Args({channels, frames});
}

} // namespace

// The baseline runs at the same sizes as the processors, so rows with equal arguments can be
// compared directly.
BENCHMARK(BM_PlainMultiply)->Apply(Sizes);
BENCHMARK(BM_GainSteady)->Apply(Sizes);
BENCHMARK(BM_GainRamping)->Apply(Sizes);
BENCHMARK(BM_PeakMeter)->Apply(Sizes);
BENCHMARK(BM_Delay)->Apply(Sizes);
BENCHMARK(BM_BypassCrossfade)->Apply(Sizes);
// Only the latency varies, by a factor of about 469 from first to last, so similar times in the
// three rows mean that the cost doesn't depend on it.
BENCHMARK(BM_BypassLongLatency)->Arg(4096)->Arg(48000)->Arg(1920000)->ArgName("latency")->Unit(benchmark::kMicrosecond);
