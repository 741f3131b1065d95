// A render thread and a main thread working on one plug-in at once, beside the core's own timers:
// clean under ThreadSanitizer.

#include "AudioPluginTestSupport.h"
#include "TestProperty.h"

#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/FilterUpkeep.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace Velto::Audio::Plugin::Test
{
namespace
{

TEST(AudioPluginInternalsThreads, RenderWhileTheMainThreadChangesSettingsAndReadsOutputs)
{
    constexpr int kFrames = 64;
    CTestFilterConfig config;
    config.params = 3;
    config.outputParams = 1;
    config.inputStrings = 1;
    config.outputStrings = 1;
    CTestStaticSettings settings;
    auto* filter = new CTestFilter(config);
    auto* core = new CAudioPluginInternalsBase(MakeParams(filter), settings);
    CAudioPluginFromCore plugin("test", MakeParams(filter), core);
    auto& processor = plugin.GetProcessor();
    DSP::CProcessSetup setup;
    setup.maxBlockSize = kFrames;
    processor.Init(44100.0, setup);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread render([&] {
        CStereoRenderBlock block(kFrames, 0.25f);
        while (!stop.load())
        {
            filter->nextOutput = (blocks.load() % 10) * 0.1;
            filter->nextStringValue = blocks.load() % 5;
            processor.Process(block.data);
            ++blocks;
        }
    });

    double sum = 0.0;
    for (int round = 0; round < 200; ++round)
    {
        processor.SetParameterValue(1 + round % 3, 0.01 * (round % 100));
        core->GetInputStrings().GetFactory(0).SetValue(round % 2 == 0 ? "even" : "odd");
        sum += processor.GetParameter(4).GetValue();
        std::unique_ptr<char[]> text(core->GetOutputStrings().GetFactory(0).CreateValue());
        if (round % 20 == 0)
        {
            processor.Start(); // new processing settings while render runs
            Serialization::CMemDataObject state;
            EXPECT_TRUE(core->SerializeTo(state));
        }
        if (round % 50 == 25)
        {
            processor.Reset();
            core->CollectRetiredValues();
        }
        std::this_thread::yield();
    }
    while (blocks.load() < 100)
        std::this_thread::yield();
    stop = true;
    render.join();
    EXPECT_GE(sum, 0.0);
    EXPECT_GT(filter->processCalls.load(), 0);
}

// A filter with one custom property and an upkeep, which notes the value each upkeep is given.
class CUpkeepFilter final : public CTestFilter, public DSP::IFilterUpkeep
{
public:
    CUpkeepFilter() { m_inputCustomPropertyInfos.GetVector().SetSize(1, true); }
    IFilter* Clone() const override { return new CUpkeepFilter(); }
    int Upkeep(const DSP::IConstCustomPropertyItems& values) override
    {
        const auto* item = values.GetCount() > 0 ? values.GetValue(0) : nullptr;
        const auto* property =
            item != nullptr ? static_cast<const PluginTest::CTestProperty*>(
                                  item->Get().GetInterface(PluginTest::CTestProperty::kTypeId))
                            : nullptr;
        seen.store(property != nullptr ? property->a : -1.0);
        upkeepThread.store(std::this_thread::get_id());
        ++upkeeps;
        return longest.load();
    }
    // The latency the filter reports from now on (as its values would have it).
    void ReportLatency(int samples) { SetLatency(samples); }
    std::atomic<int> upkeeps{0};
    std::atomic<double> seen{-1.0};
    std::atomic<std::thread::id> upkeepThread{};
    // What the upkeep answers: the longest latency the filter may report.
    std::atomic<int> longest{0};
};

// The core's timer runs the filter's upkeep every few tens of milliseconds on its message loop.
// Were that upkeep to take the objects lock, a preempted message loop would keep stored values
// from the blocks meanwhile (the audio thread only tries that lock): the first block of a render
// that follows a restored state could run without them. So the timer's upkeeps run on the values
// that the last store's own upkeep took, also while that lock is held elsewhere.
TEST(AudioPluginInternalsThreads, TheTimersUpkeepNeverWaitsForTheObjectsLock)
{
    CTestStaticSettings settings;
    auto* filter = new CUpkeepFilter();
    auto* core = new CAudioPluginInternalsBase(MakeParams(filter), settings);
    CAudioPluginFromCore plugin("test", MakeParams(filter), core);
    DSP::CProcessSetup setup;
    setup.maxBlockSize = 64;
    plugin.GetProcessor().Init(48000.0, setup);
    const auto waitFor = [](const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };

    auto& factory = plugin.GetCore().GetInputCustomProperties().GetFactory(0);
    factory.AdoptValue(*new PluginTest::CTestProperty(1.0, 0.0));
    EXPECT_EQ(filter->seen.load(), 1.0) << "a store's own upkeep sees the stored value at once";
    const int beforeHold = filter->upkeeps.load();
    ASSERT_TRUE(waitFor([&] { return filter->upkeeps.load() > beforeHold; })) << "the timer runs the upkeep";

    System::CCriticalSection& objects = plugin.GetCore().GetObjectsLock();
    objects.Lock();
    const int held = filter->upkeeps.load();
    const bool ranWhileHeld = waitFor([&] { return filter->upkeeps.load() >= held + 2; });
    objects.Unlock();
    EXPECT_TRUE(ranWhileHeld) << "the timer's upkeep waited for the objects lock";
    EXPECT_EQ(filter->seen.load(), 1.0);

    // A later store is what the following timer upkeeps see too.
    factory.AdoptValue(*new PluginTest::CTestProperty(2.0, 0.0));
    EXPECT_EQ(filter->seen.load(), 2.0);
    const int afterStore = filter->upkeeps.load();
    ASSERT_TRUE(waitFor([&] { return filter->upkeeps.load() > afterStore; }));
    EXPECT_EQ(filter->seen.load(), 2.0);
}

// A host rendering offline: a render must come out the same at any pace, so the blocks take over
// the upkeep from the timer. It runs once after every block, on the thread that rendered it, and
// the timer leaves it alone; a block whose processing lock another thread holds waits for it
// instead of rendering silence. Back in real time, the timer runs the upkeep again.
TEST(AudioPluginInternalsThreads, OfflineEveryBlockRunsTheUpkeepAndWaitsForItsLock)
{
    constexpr int kFrames = 64;
    CTestStaticSettings settings;
    auto* filter = new CUpkeepFilter();
    auto* core = new CAudioPluginInternalsBase(MakeParams(filter), settings);
    CAudioPluginFromCore plugin("test", MakeParams(filter), core);
    DSP::CProcessSetup setup;
    setup.maxBlockSize = kFrames;
    plugin.GetProcessor().Init(48000.0, setup);
    CStereoRenderBlock block(kFrames, 0.25f);
    const DSP::CProcessData& data = block.data;

    plugin.GetCore().SetOfflineRendering(true);
    // A timer's upkeep under way as the switch came is over once the first block's has run.
    plugin.GetProcessor().Process(data);
    const int afterFirst = filter->upkeeps.load();
    for (int b = 1; b <= 5; ++b)
    {
        plugin.GetProcessor().Process(data);
        EXPECT_EQ(filter->upkeeps.load(), afterFirst + b) << "block " << b;
        EXPECT_EQ(filter->upkeepThread.load(), std::this_thread::get_id());
    }
    // Several of the timer's periods without a block: no upkeep.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(filter->upkeeps.load(), afterFirst + 5) << "the timer ran the upkeep offline";

    std::atomic<bool> held{false};
    std::thread holder(
        [&]
        {
            plugin.GetCore().GetProcessingLock().Lock();
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            plugin.GetCore().GetProcessingLock().Unlock();
        });
    while (!held.load())
        std::this_thread::yield();
    const int calls = filter->processCalls.load();
    plugin.GetProcessor().Process(data);
    EXPECT_EQ(filter->processCalls.load(), calls + 1) << "the block waited for its lock";
    holder.join();

    plugin.GetCore().SetOfflineRendering(false);
    const int realTime = filter->upkeeps.load();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (filter->upkeeps.load() == realTime && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(filter->upkeeps.load(), realTime) << "the timer runs it in real time";
    EXPECT_NE(filter->upkeepThread.load(), std::this_thread::get_id());
}

// Instances share the global settings: one may be closed on the host's thread while the user
// commits new global settings in the window of another. The closing core deleted its filter
// before it stopped following the settings, and a change meanwhile reached into the deleted
// filter from the committing thread.
TEST(AudioPluginInternalsThreads, AClosingInstanceStopsFollowingTheGlobalSettingsBeforeItsFilterGoes)
{
    CTestStaticSettings settings;
    CAudioPluginDefaultSettings& defaults = settings.GetDefaultSettings();
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    std::thread committing(
        [&]
        {
            while (!stop.load())
            {
                defaults.SetOutputRefreshRate(changes.load() % 2 == 0 ? 30.0 : 60.0);
                ++changes;
            }
        });
    for (int round = 0; round < 40; ++round)
    {
        auto* filter = new CTestFilter();
        auto* core = new CAudioPluginInternalsBase(MakeParams(filter), settings);
        CAudioPluginFromCore plugin("test", MakeParams(filter), core);
        const int seen = changes.load();
        while (changes.load() < seen + 2)
            std::this_thread::yield();
    }
    stop = true;
    committing.join();
}

} // namespace
} // namespace Velto::Audio::Plugin::Test
