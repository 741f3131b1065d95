// The audio thread's promises: after warm-up Process allocates nothing and never waits for a lock.
// This program links the allocation hook, which counts the allocations and frees of the calling
// thread inside a scope.

#include "AudioPluginTestSupport.h"

#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/FilterUpkeep.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "core/Collection.h"
#include "support/AllocationHook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace Velto::Audio::Plugin::Test
{
namespace
{

using Velto::Tests::CAllocationScope;

class CMIDIEvents : public Containers::IConstVector<MIDI::IConstMIDIEvent>
{
public:
    int GetCount() const override { return 2; }
    const MIDI::IConstMIDIEvent& GetAt(int index) const override { return events[index]; }
    MIDI::CMIDIEvent events[2];
};

class CNullTarget : public MIDI::IMIDITarget
{
public:
    bool ReceiveEvent(const MIDI::IConstMIDIEvent&) override
    {
        ++received;
        return true;
    }
    bool ReceiveEvents(const Containers::IConstVector<MIDI::IConstMIDIEvent>&) override { return true; }
    int received = 0;
};

struct RealTime : testing::Test
{
    RealTime()
    {
        CTestFilterConfig config;
        config.params = 4;
        config.outputParams = 2;
        config.inputStrings = 1;
        config.outputStrings = 1;
        config.internalState = true; // the core lock is used
        filter = new CTestFilter(config);
        auto* core = new CAudioPluginInternalsBase(MakeParams(filter), settings);
        plugin = std::make_unique<CAudioPluginFromCore>("test", MakeParams(filter), core);
        DSP::CProcessSetup setup;
        setup.maxBlockSize = kFrames;
        plugin->GetProcessor().Init(48000.0, setup);

        for (int c = 0; c < 2; ++c)
        {
            inputs.GetStream(c).Set(in + c * kFrames, kFrames, 0, 1, false);
            outputs.GetStream(c).Set(out + c * kFrames, kFrames, 0, 1, false);
        }
        for (float& sample : in)
            sample = 0.5f;
        // A controller change mapped to parameter 1, and a program change.
        settings.GetDefaultSettings().SetProgramChangeChannel(0);
        IMIDICCSetting& setting = plugin->GetCore().GetMIDIController().GetInputCCSettings().GetAt(1);
        setting.SetMIDIEnabled(true);
        setting.SetNumber(7);
        plugin->GetCore().GetMIDIController().GetOutputCCSettings().GetAt(0).SetMIDIEnabled(true);
        midi.events[0].GetWritableData()[0] = 0xB0;
        midi.events[0].GetWritableData()[1] = 7;
        midi.events[0].GetWritableData()[2] = 64;
        midi.events[1].SetSize(2);
        midi.events[1].GetWritableData()[0] = 0xC0;
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.sampleCount = kFrames;
        data.midiOutput = &target;
    }

    void Block(int index)
    {
        data.midiInput = index % 7 == 0 ? &midi : nullptr;
        plugin->GetProcessor().Process(data);
    }

    static constexpr int kFrames = 64;
    CTestStaticSettings settings;
    CTestFilter* filter = nullptr;
    std::unique_ptr<CAudioPluginFromCore> plugin;
    float in[2 * kFrames] = {};
    float out[2 * kFrames] = {};
    DSP::CAudioStreams inputs{2};
    DSP::CAudioStreams outputs{2};
    CMIDIEvents midi;
    CNullTarget target;
    DSP::CProcessData data;
};

TEST_F(RealTime, ProcessAllocatesNothingAfterWarmUp)
{
    {
        // The hook sees this thread's allocations.
        CAllocationScope region;
        std::vector<int> probe;
        probe.push_back(1);
        EXPECT_GT(region.GetTotal(), 0);
    }
    for (int i = 0; i < 64; ++i)
        Block(i);
    // Every input kind changes between blocks (off the audio thread), outputs change too.
    for (int round = 0; round < 20; ++round)
    {
        plugin->GetProcessor().SetParameterValue(2, 0.01 * round);
        plugin->GetCore().GetInputStrings().GetFactory(0).SetValue(round % 2 == 0 ? "a" : "b");
        filter->nextOutput = 0.05 * round;
        filter->nextStringValue = round;
        long allocations = 0;
        {
            CAllocationScope region;
            for (int i = 0; i < 16; ++i)
                Block(i);
            allocations = region.GetTotal();
        }
        EXPECT_EQ(allocations, 0) << "round " << round;
        plugin->GetCore().CollectRetiredValues();
    }
    EXPECT_GT(filter->processCalls.load(), 300);
    EXPECT_GT(target.received, 0);
    EXPECT_GT(filter->stringsApplied.load(), 10);
}

// Meters reach the user interface through the output parameters' events, notified on the audio
// thread; a listener there (as the user interface has) must not make the audio thread wait.
TEST_F(RealTime, PublishingOutputsTakesNoBlockingLock)
{
    if (!Velto::Tests::kCountsLocks)
        GTEST_SKIP() << "the sanitizer owns the lock calls";
    struct CCount : Core::ICommand
    {
        void Execute() override { ++runs; }
        std::atomic<int> runs{0};
    } changed;
    auto& processor = plugin->GetProcessor();
    const int last = processor.GetParameterCount() - 1;
    processor.GetParameter(last).GetValueChangedEvent().AddListener(&changed);
    processor.GetParameter(last - 1).GetValueChangedEvent().AddListener(&changed);
    for (int i = 0; i < 64; ++i)
        Block(i);
    int locks = 0;
    int allocations = 0;
    for (int round = 0; round < 8; ++round)
    {
        filter->nextOutput = 0.1 * (round + 1);
        CAllocationScope region;
        for (int i = 0; i < 64; ++i)
            Block(i);
        locks += region.GetBlockingLocks();
        allocations += region.GetAllocations() + region.GetFrees();
    }
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(changed.runs.load(), 0) << "the outputs were published";
    processor.GetParameter(last).GetValueChangedEvent().DetachListener(&changed);
    processor.GetParameter(last - 1).GetValueChangedEvent().DetachListener(&changed);
}

// The audio thread looks at the input objects only after a store; a store whose block finds their
// lock busy must still arrive, at the next block, and only once.
TEST_F(RealTime, AStoreThatMeetsABusyObjectsLockArrivesAtTheNextBlock)
{
    for (int i = 0; i < 4; ++i)
        Block(i);
    const int before = filter->stringsApplied.load();
    plugin->GetCore().GetInputStrings().GetFactory(0).SetValue("busy");
    {
        std::promise<void> held;
        std::promise<void> done;
        std::thread holder(
            [&]
            {
                plugin->GetCore().GetObjectsLock().Lock();
                held.set_value();
                done.get_future().wait();
                plugin->GetCore().GetObjectsLock().Unlock();
            });
        held.get_future().wait();
        Block(1);
        done.set_value();
        holder.join();
    }
    EXPECT_EQ(filter->stringsApplied.load(), before) << "the objects wait while their lock is busy";
    Block(2);
    EXPECT_EQ(filter->stringsApplied.load(), before + 1);
    Block(3);
    EXPECT_EQ(filter->stringsApplied.load(), before + 1) << "a value arrives once";
}

TEST_F(RealTime, ProcessNeverWaitsForALock)
{
    for (int i = 0; i < 16; ++i)
        Block(i);
    CAudioPluginInternalsBase& core = plugin->GetCore();
    System::CCriticalSection* locks[] = {&core.GetProcessingLock(), &core.GetObjectsLock(),
                                         &core.GetOutputsLock(), &core.GetCoreLock()};
    for (System::CCriticalSection* lock : locks)
    {
        std::promise<void> held;
        std::promise<void> done;
        std::thread holder(
            [&]
            {
                lock->Lock();
                held.set_value();
                done.get_future().wait();
                lock->Unlock();
            });
        held.get_future().wait();
        // Process runs on its own thread so that a wait would show as a timeout, not a hang.
        auto render = std::async(std::launch::async,
                                 [&]
                                 {
                                     for (int i = 0; i < 32; ++i)
                                         Block(i);
                                 });
        EXPECT_EQ(render.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        done.set_value();
        holder.join();
        render.wait();
    }
}

// A filter whose upkeep names the longest latency it may report, and which reports it later, as a
// chain does when a hosted plug-in announces a longer one.
class CGrowingLatencyFilter final : public CTestFilter, public DSP::IFilterUpkeep
{
public:
    int Upkeep(const DSP::IConstCustomPropertyItems&) override { return longest; }
    void ReportLatency(int samples) { SetLatency(samples); }
    int longest = 0;
};

// The bypass keeps the insert's input as long as its latency, ready for a switch: the room for a
// longer latency is made by the upkeep, off the audio thread and before a block reports it, and
// the blocks that then report it allocate nothing.
TEST(RealTimeBypass, TheDryRoomForALongerLatencyIsMadeBeforeABlockReportsIt)
{
    constexpr int kFrames = 64;
    constexpr int kLongest = 48000;
    CTestStaticSettings settings;
    auto* filter = new CGrowingLatencyFilter();
    filter->longest = kLongest;
    auto* core = new CAudioPluginInternalsBase(MakeParams(filter), settings);
    CAudioPluginFromCore plugin("test", MakeParams(filter), core);
    DSP::CProcessSetup setup;
    setup.maxBlockSize = kFrames;
    plugin.GetProcessor().Init(48000.0, setup);
    CStereoRenderBlock block(kFrames, 0.0f);
    const DSP::CProcessData& data = block.data;
    for (int b = 0; b < 4; ++b)
        plugin.GetProcessor().Process(data);

    filter->ReportLatency(kLongest);
    {
        CAllocationScope region;
        for (int b = 0; b < 16; ++b)
            plugin.GetProcessor().Process(data);
        EXPECT_EQ(region.GetTotal(), 0);
    }
    const DSP::CFilterBypassManager& bypass = plugin.GetCore().GetBypassManager();
    EXPECT_EQ(bypass.GetLatency(), kLongest);
    EXPECT_GE(bypass.GetDryLine().GetChannelCapacity(0), kLongest + kFrames) << "the room made beforehand";
}

} // namespace
} // namespace Velto::Audio::Plugin::Test
