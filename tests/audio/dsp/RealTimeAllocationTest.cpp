// Once set up, the audio path of the DSP classes must neither allocate nor free. This program
// links the allocation hook, which counts the calls made on the calling thread inside a scope.

#include "DSPTestSupport.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/FilterBypassManager.h"
#include "audio/dsp/Gain.h"
#include "audio/dsp/MultiChannelDelay.h"
#include "audio/dsp/PeakMeter.h"
#include "support/AllocationHook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>

namespace
{

using namespace Velto::Audio::DSP;
using DSPTest::CBuffers;
using DSPTest::CTestFilter;
using Velto::Tests::CAllocationScope;

constexpr int kBlock = 256;

// Guards the other tests: a hook that was not linked in would report zero everywhere and let them
// all pass.
TEST(DSPRealTime, TheHookSeesAllocations)
{
    CAllocationScope region;
    auto probe = std::make_unique<int>(3);
    // The compiler may drop a new and delete pair whose memory is not used; making the pointer
    // observable keeps both calls, one allocation and one free.
    Velto::Tests::KeepObservable(probe.get());
    probe.reset();
    EXPECT_EQ(region.GetTotal(), 2);
}

// Every replaceable form must reach the hook, or a path using it would pass unseen.
TEST(DSPRealTime, TheHookSeesEveryFormOfNewAndDelete)
{
    constexpr std::align_val_t kAlign{64};
    struct Case
    {
        const char* name;
        void* (*allocate)();
        void (*release)(void*);
        // Alignment 1 makes the remainder check below hold for any address; 64 gives it meaning
        // for the aligned forms.
        std::size_t alignment;
    };
    // These call the operator functions directly, since a new expression could be optimised away.
    // The lambdas capture nothing and so convert to plain function pointers. Two cases ask for
    // zero bytes, for which a successful allocation must still return a non-null pointer.
    const Case cases[] = {
        {"new", [] { return ::operator new(8); }, [](void* p) { ::operator delete(p); }, 1},
        {"new[]", [] { return ::operator new[](8); }, [](void* p) { ::operator delete[](p); }, 1},
        {"sized", [] { return ::operator new(8); }, [](void* p) { ::operator delete(p, 8); }, 1},
        {"sized[]", [] { return ::operator new[](8); }, [](void* p) { ::operator delete[](p, 8); }, 1},
        {"nothrow", [] { return ::operator new(0, std::nothrow); },
         [](void* p) { ::operator delete(p, std::nothrow); }, 1},
        {"nothrow[]", [] { return ::operator new[](8, std::nothrow); },
         [](void* p) { ::operator delete[](p, std::nothrow); }, 1},
        {"aligned", [] { return ::operator new(8, kAlign); }, [](void* p) { ::operator delete(p, kAlign); },
         64},
        {"aligned[]", [] { return ::operator new[](0, kAlign); },
         [](void* p) { ::operator delete[](p, kAlign); }, 64},
        {"sized aligned", [] { return ::operator new(8, kAlign); },
         [](void* p) { ::operator delete(p, 8, kAlign); }, 64},
        {"sized aligned[]", [] { return ::operator new[](100, kAlign); },
         [](void* p) { ::operator delete[](p, 100, kAlign); }, 64},
        {"aligned nothrow", [] { return ::operator new(8, kAlign, std::nothrow); },
         [](void* p) { ::operator delete(p, kAlign, std::nothrow); }, 64},
        {"aligned nothrow[]", [] { return ::operator new[](8, kAlign, std::nothrow); },
         [](void* p) { ::operator delete[](p, kAlign, std::nothrow); }, 64},
    };
    for (const Case& c : cases)
    {
        CAllocationScope scope;
        void* memory = c.allocate();
        ASSERT_NE(memory, nullptr) << c.name;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % c.alignment, 0u) << c.name;
        c.release(memory);
        // Exactly one, not at least one: the array forms by default forward to the single-object
        // forms, and a hook counting at both levels would report two.
        EXPECT_EQ(scope.GetAllocations(), 1) << c.name;
        EXPECT_EQ(scope.GetFrees(), 1) << c.name;
    }
}

// A blocking lock is as bad as an allocation on the audio thread; a try-lock is fine.
TEST(DSPRealTime, TheHookSeesEveryBlockingLockButNoTryLock)
{
    if (!Velto::Tests::kCountsLocks)
        GTEST_SKIP() << "the sanitizer owns the lock calls";
    struct Case
    {
        const char* name;
        void (*run)();
        int blocking;
    };
    // Static storage lets the lambdas below name the mutexes without capturing them, which their
    // conversion to function pointers requires.
    static std::mutex mutex;
    static std::recursive_mutex recursive;
    static std::shared_mutex shared;
    const Case cases[] = {
        {"mutex", [] { std::lock_guard lock(mutex); }, 1},
        {"recursive", [] { std::lock_guard lock(recursive); }, 1},
        {"shared", [] { std::shared_lock lock(shared); }, 1},
        {"exclusive", [] { std::unique_lock lock(shared); }, 1},
        {"try", [] { std::unique_lock lock(mutex, std::try_to_lock); }, 0},
        {"try shared", [] { std::shared_lock lock(shared, std::try_to_lock); }, 0},
    };
    for (const Case& c : cases)
    {
        CAllocationScope scope;
        c.run();
        // The guards unlock before the lambda returns, so every case finds its mutex free and the
        // try-locks have nothing to contend with. The unlocks count nothing.
        EXPECT_EQ(scope.GetBlockingLocks(), c.blocking) << c.name;
        // The total includes blocking locks as well as allocations and frees, so a zero total in
        // the tests below rules out all three.
        EXPECT_EQ(scope.GetTotal(), c.blocking) << c.name;
    }
}

TEST(DSPRealTime, TheHookCountsOnlyTheScopesThreadWhileNotPaused)
{
    std::atomic<bool> go{false};
    // Started before the scope opens, because creating a thread may itself allocate on this one.
    // It spins until released, so that its own allocation falls while the scope is counting.
    std::thread other(
        [&go]
        {
            while (!go.load())
                std::this_thread::yield();
            ::operator delete(::operator new(8));
        });
    CAllocationScope scope;
    go.store(true);
    // Joining first guarantees the other thread's new and delete have happened by the time the
    // count is read.
    other.join();
    EXPECT_EQ(scope.GetTotal(), 0) << "another thread's allocation";

    scope.Pause();
    ::operator delete(::operator new(8));
    scope.Resume();
    EXPECT_EQ(scope.GetTotal(), 0) << "paused";

    ::operator delete(::operator new(8));
    // Counting goes on after the pause, and this pair is the first to register: one allocation and
    // one free make a total of two.
    EXPECT_EQ(scope.GetAllocations(), 1);
    EXPECT_EQ(scope.GetFrees(), 1);
    EXPECT_EQ(scope.GetTotal(), 2);
}

TEST(DSPRealTime, StreamUtilitiesAllocateNothing)
{
    CBuffers a(2, kBlock, 0.5f);
    CBuffers b(3, kBlock, 0.25f);
    // Stream sets of two, three and no channels make the calls below meet unequal channel counts
    // as well.
    CBuffers none(0, kBlock);
    float position = 0.0f;
    // Opened after the buffers, so that building them stays out of the count.
    CAllocationScope region;
    ApplyGain(a.Streams(), 0.5f, kBlock);
    AddStreams(a.Streams(), b.Streams(), kBlock);
    CopyStreams(a.Streams(), b.Streams(), kBlock);
    CopyStreamsAndClear(none.Streams(), b.Streams(), kBlock);
    CrossfadeStreams(a.Streams(), none.Streams(), b.Streams(), kBlock, position, 0.01f, -1);
    FadeStreams(none.Streams(), b.Streams(), kBlock, position, -0.01f);
    SilenceStreams(b.Streams());
    AreStreamsBelow(a.Streams(), 1e-10f);
    EXPECT_EQ(region.GetTotal(), 0);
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

    CAllocationScope region;
    for (int block = 0; block < 20; ++block)
    {
        // Alternating between two values gives every round a real change to process rather than a
        // repeat of the last setting.
        variations.GetEnd().GetParamValues().SetValue(0, block % 2 == 0 ? -6.0 : 3.0);
        variations.GetEnd().GetDirtyFlags(kParamKind).GetAt(0).SetDirty();
        // Value and dirty flag are set before this call, so the change is in place when the
        // variations are prepared for the block.
        variations.Prepare(kBlock);
        gain.Process(data);
        variations.Commit();
        // Runs again after the commit, so a block following the change is covered as well as the
        // one carrying it.
        gain.Process(data);
        data.inputs = &out.Streams(); // in place
        gain.Process(data);
        // Puts the separate input back; otherwise every later round would run in place from its
        // first call.
        data.inputs = &in.Streams();
    }
    gain.UpdateOutputObjects();
    EXPECT_EQ(region.GetTotal(), 0);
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
    // No output channels: the meter is driven with input alone.
    CBuffers out(0, kBlock);
    CProcessData data;
    data.inputs = &in.Streams();
    data.outputs = &out.Streams();
    data.sampleCount = kBlock;
    meter.Process(data);

    CAllocationScope region;
    for (int block = 0; block < 20; ++block)
    {
        // Goes 0, 1, 0, 1, so the clip reset is both raised and released while counting.
        properties.GetParamValues().SetValue(Filters::CPeakMeter::kClipReset, block % 2);
        meter.SetProperties(properties);
        meter.Process(data);
        data.inputs = nullptr;
        meter.ProcessSilence(data);
        // The silent call ran without inputs; the next round's Process needs them again.
        data.inputs = &in.Streams();
        meter.UpdateOutputParams();
        meter.GetTailSize();
    }
    EXPECT_EQ(region.GetTotal(), 0);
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

    CAllocationScope region;
    for (int block = 0; block < 20; ++block)
    {
        // Runs from 0 to 1900 in steps of 100, passing the 512 given to Init from block 6 on.
        delay.SetDelay(block * 100); // beyond the rings too: clamped, never grown
        delay.SetChannelDelay(3, 5000);
        delay.Process(data);
        delay.Feed(data);
        delay.Flush(data);
    }
    EXPECT_EQ(region.GetTotal(), 0);
}

TEST(DSPRealTime, BypassRampsAllocateNothing)
{
    CTestFilter filter(2, 2);
    // Longer than the 256-sample block, so delayed signal has to be carried from one block into
    // the next.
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
    // Room for the recorder's own list, which would otherwise grow inside the scope and be blamed
    // on the manager. Each round makes 22 processing calls, so three rounds with three input
    // events per call come to 198.
    recorder.events.reserve(4096);
    CProcessData data;
    data.inputs = &in.Streams();
    data.outputs = &out.Streams();
    data.sampleCount = kBlock;
    data.midiInput = &midi;
    data.midiOutput = &recorder;
    // Run once before counting, so that first-block setup is not measured.
    manager.Process(data);

    CAllocationScope region;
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
        // Four blocks have to be enough for the reversed ramp to finish, since the state is
        // checked as steady after the last round.
        for (int block = 0; block < 4; ++block)
            manager.Process(data);
    }
    EXPECT_EQ(region.GetTotal(), 0);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kSteady);
}

// The insert's latency can grow while it runs (a hosted plug-in announces a longer one). The dry
// signal's rings are not grown on the audio thread: until room is made off it, the dry signal
// waits as long as the rings hold; from the next block on, for the whole latency.
TEST(DSPRealTime, ALongerLatencyGrowsTheDryRingsOffTheAudioThread)
{
    CTestFilter filter(2, 2);
    filter.SetLatencySamples(300);
    filter.Init(48000.0, CProcessSetup());
    CFilterBypassManager manager;
    manager.Configure(&filter, 48000.0, kBlock);
    CBuffers in(2, kBlock);
    // Numbering from 1 keeps the first sample distinct from the 0 of silence. The test feeds about
    // 52,000 samples, far below 2^24, so a float holds every number exactly.
    float next = 1.0f;
    std::vector<float> dry;
    // Appending must not reallocate inside the counted scopes. The longest run below is 190 whole
    // blocks, 48,640 samples, against 48,768 reserved here, and clearing the vector keeps that
    // capacity.
    dry.reserve(48000 + 3 * kBlock);
    // One block of the input, its samples numbered on from the last; its dry signal appended.
    const auto block = [&]
    {
        for (int k = 0; k < kBlock; ++k)
            in.At(0, k) = in.At(1, k) = next++;
        // Called ahead of the delay so that a latency changed since the last block already applies
        // to this one.
        manager.UpdateLatency();
        const IAudioStream& out = manager.DelayDry(&in.Streams(), kBlock).GetAt(1);
        // A stream flagged silent is recorded as zeros without reading its data.
        for (int k = 0; k < kBlock; ++k)
            dry.push_back(out.IsSilent() ? 0.0f : out.GetData()[k]);
        // The first dry sample of the block just appended.
        return dry[dry.size() - kBlock];
    };
    for (int b = 0; b < 4; ++b)
        block();
    float first = next;
    // Four blocks used the numbers 1 to 1024, so this one starts at 1025 and its first dry sample,
    // 300 earlier, is 725.
    EXPECT_EQ(block(), first - 300.0f);
    const int capacity = manager.GetDryLine().GetChannelCapacity(1);
    // If the rings already held 48,000 samples, the waiting stage below would not be exercised.
    ASSERT_LT(capacity, 48000);

    filter.SetLatencySamples(48000);
    {
        CAllocationScope region;
        for (int b = 0; b < 8; ++b)
        {
            first = next;
            EXPECT_EQ(block(), first - static_cast<float>(capacity)) << "as long as the rings hold";
        }
        EXPECT_EQ(region.GetTotal(), 0);
    }
    // Stands outside both counted scopes, because making room is the step that may allocate.
    ASSERT_TRUE(manager.PrepareDryRoom(48000));
    // The longer rings start from silence; the input comes out 48,000 samples late.
    dry.clear();
    // The number about to enter at index 0 of the cleared record, from which the expected
    // positions below are reckoned.
    first = next;
    {
        CAllocationScope region;
        while (dry.size() < 48000 + 2 * kBlock)
            block();
        EXPECT_EQ(region.GetTotal(), 0);
    }
    // Index 47999 is the last sample of the initial silence, and the first new input follows at
    // 48000.
    EXPECT_EQ(dry[47999], 0.0f);
    EXPECT_EQ(dry[48000], first);
    // With 48,640 samples recorded, the last one must be first + 639.
    EXPECT_EQ(dry.back(), first + static_cast<float>(dry.size() - 1 - 48000));
}

} // namespace
