// Once set up, the audio path of the DSP classes must neither allocate nor free. This program's
// global operator new and delete are replaced here to count the calls made on the calling thread
// while a measured region is open.

#include "DSPTestSupport.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/FilterBypassManager.h"
#include "audio/dsp/Gain.h"
#include "audio/dsp/MultiChannelDelay.h"
#include "audio/dsp/PeakMeter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{

thread_local bool t_counting = false;
thread_local int t_allocations = 0;
thread_local int t_frees = 0;

void* Allocate(std::size_t size)
{
    if (t_counting)
        ++t_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (t_counting)
        ++t_allocations;
    const auto align = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}

void Free(void* p)
{
    if (t_counting && p != nullptr)
        ++t_frees;
    std::free(p);
}

// Counts allocations and frees on this thread while open.
class CAllocationRegion
{
public:
    CAllocationRegion()
    {
        t_allocations = t_frees = 0;
        t_counting = true;
    }
    ~CAllocationRegion() { t_counting = false; }
    int Close()
    {
        t_counting = false;
        return t_allocations + t_frees;
    }
};

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return Allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
void operator delete(void* p) noexcept
{
    Free(p);
}
void operator delete[](void* p) noexcept
{
    Free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    Free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    Free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    Free(p);
}

namespace
{

using namespace Velto::Audio::DSP;
using DSPTest::CBuffers;
using DSPTest::CTestFilter;

constexpr int kBlock = 256;

TEST(DSPRealTime, TheHookSeesAllocations)
{
    CAllocationRegion region;
    auto probe = std::make_unique<int>(3);
    probe.reset();
    EXPECT_EQ(region.Close(), 2);
}

TEST(DSPRealTime, StreamUtilitiesAllocateNothing)
{
    CBuffers a(2, kBlock, 0.5f);
    CBuffers b(3, kBlock, 0.25f);
    CBuffers none(0, kBlock);
    float position = 0.0f;
    CAllocationRegion region;
    ApplyGain(a.Streams(), 0.5f, kBlock);
    AddStreams(a.Streams(), b.Streams(), kBlock);
    CopyStreams(a.Streams(), b.Streams(), kBlock);
    CopyStreamsAndClear(none.Streams(), b.Streams(), kBlock);
    CrossfadeStreams(a.Streams(), none.Streams(), b.Streams(), kBlock, position, 0.01f, -1);
    FadeStreams(none.Streams(), b.Streams(), kBlock, position, -0.01f);
    SilenceStreams(b.Streams());
    AreStreamsBelow(a.Streams(), 1e-10f);
    EXPECT_EQ(region.Close(), 0);
}

TEST(DSPRealTime, GainWithVariationsAllocatesNothing)
{
    Filters::CGainParams params;
    params.channelCount = 8;
    Filters::CGain gain(params);
    CProcessSetup setup;
    setup.resetToDefaults = true;
    setup.maxBlockSize = kBlock;
    gain.Init(48000.0, setup);
    CFilterPropertiesVariations variations;
    variations.ResetToDefaults(gain, 1);
    CBuffers in(8, kBlock, 0.5f);
    CBuffers out(8, kBlock);
    CProcessData data;
    data.inputs = &in.Streams();
    data.outputs = &out.Streams();
    data.sampleCount = kBlock;
    data.variations = &variations;
    gain.Process(data); // the first block may set things up
    variations.Commit();

    CAllocationRegion region;
    for (int block = 0; block < 20; ++block)
    {
        variations.GetEnd().GetParamValues().SetValue(0, block % 2 == 0 ? -6.0 : 3.0);
        variations.GetEnd().GetDirtyFlags(kParamKind).GetAt(0).SetDirty();
        variations.Prepare(kBlock);
        gain.Process(data);
        variations.Commit();
        gain.Process(data);
        data.inputs = &out.Streams(); // in place
        gain.Process(data);
        data.inputs = &in.Streams();
    }
    gain.UpdateOutputObjects();
    EXPECT_EQ(region.Close(), 0);
}

TEST(DSPRealTime, MeterAllocatesNothing)
{
    Filters::CPeakMeterParams params;
    params.channelCount = 8;
    Filters::CPeakMeter meter(params);
    CProcessSetup setup;
    setup.resetToDefaults = true;
    meter.Init(44100.0, setup);
    CFilterProperties properties;
    properties.SetDefaults(meter);
    CBuffers in(8, kBlock, 0.9f);
    CBuffers out(0, kBlock);
    CProcessData data;
    data.inputs = &in.Streams();
    data.outputs = &out.Streams();
    data.sampleCount = kBlock;
    meter.Process(data);

    CAllocationRegion region;
    for (int block = 0; block < 20; ++block)
    {
        properties.GetParamValues().SetValue(Filters::CPeakMeter::kClipReset, block % 2);
        meter.SetProperties(properties);
        meter.Process(data);
        data.inputs = nullptr;
        meter.ProcessSilence(data);
        data.inputs = &in.Streams();
        meter.UpdateOutputParams();
        meter.GetTailSize();
    }
    EXPECT_EQ(region.Close(), 0);
}

TEST(DSPRealTime, DelayAllocatesNothing)
{
    CMultiChannelDelay delay(8);
    delay.Init(512, 8);
    CBuffers in(8, kBlock, 0.5f);
    CBuffers out(8, kBlock);
    CProcessData data;
    data.inputs = &in.Streams();
    data.outputs = &out.Streams();
    data.sampleCount = kBlock;

    CAllocationRegion region;
    for (int block = 0; block < 20; ++block)
    {
        delay.SetDelay(block * 100); // beyond the rings too: clamped, never grown
        delay.SetChannelDelay(3, 5000);
        delay.Process(data);
        delay.Feed(data);
        delay.Flush(data);
    }
    EXPECT_EQ(region.Close(), 0);
}

TEST(DSPRealTime, BypassRampsAllocateNothing)
{
    CTestFilter filter(2, 2);
    filter.SetLatencySamples(300);
    filter.SetTail(-1);
    filter.Init(48000.0, CProcessSetup());
    CFilterBypassManager manager;
    manager.Configure(&filter, 48000.0, kBlock);
    manager.SetRampDuration(10.0);
    CBuffers in(2, kBlock, 0.5f);
    CBuffers out(2, kBlock);
    DSPTest::CMIDIEvents midi;
    midi.events.resize(3);
    DSPTest::CMIDIRecorder recorder;
    recorder.events.reserve(4096);
    CProcessData data;
    data.inputs = &in.Streams();
    data.outputs = &out.Streams();
    data.sampleCount = kBlock;
    data.midiInput = &midi;
    data.midiOutput = &recorder;
    manager.Process(data);

    CAllocationRegion region;
    for (int round = 0; round < 3; ++round)
    {
        manager.SetBypass(true);
        for (int block = 0; block < 8; ++block)
            manager.Process(data);
        data.inputs = nullptr;
        manager.ProcessSilence(data);
        data.inputs = &in.Streams();
        manager.SetBypass(false);
        for (int block = 0; block < 8; ++block)
            manager.Process(data);
        manager.SetBypass(true);
        manager.Process(data);
        manager.SetBypass(false); // reversed mid-ramp
        for (int block = 0; block < 4; ++block)
            manager.Process(data);
    }
    EXPECT_EQ(region.Close(), 0);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kSteady);
}

} // namespace
