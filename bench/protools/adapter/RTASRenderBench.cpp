// The Pro Tools adapter's render path against the framework's own plug-in path, on the same
// product chain (the effect's empty chain, stereo) with the same core, in one run. Each iteration
// renders one block through each; the counters give both mean block times, the adapter's overhead
// per block (adapter minus framework) and the allocations the adapter path made after warm-up.

#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/Filter.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "product/ProductIdentity.h"
#include "protools/adapter/RTASPluginInstance.h"
#include "protools/library/entry/PlugInEntry.h"
#include "tests/audio/plugin/AudioPluginTestSupport.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{

std::atomic<long> g_allocations{0};
thread_local bool t_counting = false;

} // namespace

static void (*volatile g_release)(void*) = std::free;

void* operator new(std::size_t size)
{
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}
void operator delete(void* memory) noexcept
{
    g_release(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    g_release(memory);
}

// This program loads no bundle.
CProcessGroupInterface* CreatePlugInGroup()
{
    return nullptr;
}

namespace
{

using namespace Velto::Audio;
using Clock = std::chrono::steady_clock;

Plugin::CPluginInternalsParams ProductParams()
{
    const auto& identity = PluginsFilters::GetProductIdentity(PluginsFilters::EProductVariant::kFx);
    Plugin::CPluginInternalsParams params;
    params.filter = identity.CreateFilter();
    params.productInfo = &identity.GetProductInfo();
    params.packageInfo = &identity.GetPackageInfo();
    PluginsFilters::FillPluginInternalsOptions(params.options);
    return params;
}

void AdapterVsFramework(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    constexpr double kRate = 48000.0;

    Plugin::Test::CTestStaticSettings frameworkSettings;
    const Plugin::CPluginInternalsParams frameworkParams = ProductParams();
    Plugin::CAudioPluginFromCore framework("bench", frameworkParams,
                                           new Plugin::CAudioPluginInternalsBase(frameworkParams, frameworkSettings));
    DSP::CProcessSetup setup;
    setup.maxBlockSize = frames;
    framework.GetProcessor().Init(kRate, setup);

    Plugin::Test::CTestStaticSettings adapterSettings;
    const Plugin::CPluginInternalsParams adapterParams = ProductParams();
    VeltoExt::RTASPlugin::CRTASPluginInstance adapter(
        adapterParams, nullptr, PluginsFilters::kManufacturerCode,
        new Plugin::CAudioPluginInternalsBase(adapterParams, adapterSettings));
    adapter.Configure(kRate, frames, 2, 2);

    std::vector<float> in(static_cast<std::size_t>(2 * frames));
    std::vector<float> out(static_cast<std::size_t>(2 * frames));
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.25f * static_cast<float>((i % 64) - 32) / 32.0f;
    const std::array<const float*, 2> inputs = {in.data(), in.data() + frames};
    const std::array<float*, 2> outputs = {out.data(), out.data() + frames};

    std::array<float*, 2> frameworkIn = {in.data(), in.data() + frames};
    DSP::CAudioStreams frameworkInputs(frameworkIn.data(), 2);
    DSP::CAudioStreams frameworkOutputs(const_cast<float* const*>(outputs.data()), 2);
    frameworkInputs.SetBuffers(frameworkIn.data(), frames);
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
    double frameworkSeconds = 0.0;
    double adapterSeconds = 0.0;
    long blocks = 0;
    g_allocations.store(0);
    // The two run in turn, each first every other block, so neither gains from the other's cache.
    const auto timeFramework = [&] {
        const auto start = Clock::now();
        framework.GetProcessor().Process(data);
        frameworkSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    };
    const auto timeAdapter = [&] {
        const auto start = Clock::now();
        t_counting = true;
        adapter.Render(block);
        t_counting = false;
        adapterSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (auto _ : state)
    {
        if ((blocks & 1) == 0)
        {
            timeFramework();
            timeAdapter();
        }
        else
        {
            timeAdapter();
            timeFramework();
        }
        ++blocks;
        benchmark::DoNotOptimize(out.data());
    }
    const double n = blocks > 0 ? static_cast<double>(blocks) : 1.0;
    state.counters["framework_ns"] = 1e9 * frameworkSeconds / n;
    state.counters["adapter_ns"] = 1e9 * adapterSeconds / n;
    state.counters["overhead_ns"] = 1e9 * (adapterSeconds - frameworkSeconds) / n;
    state.counters["ratio"] = frameworkSeconds > 0.0 ? adapterSeconds / frameworkSeconds : 0.0;
    state.counters["adapter_allocs"] = static_cast<double>(g_allocations.load());
}

} // namespace

BENCHMARK(AdapterVsFramework)->Arg(32)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
