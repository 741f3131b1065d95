#include "AudioPluginTestSupport.h"

#include "audio/dsp/AudioStreams.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace Velto::Audio::Plugin::Test
{
namespace
{

using namespace std::chrono_literals;

// Waits (bounded) for a condition that another thread makes true.
template <class F> bool Eventually(F&& condition)
{
    for (int i = 0; i < 4000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

// A plug-in around a test filter, with its own static settings.
struct CPlugin
{
    explicit CPlugin(const CTestFilterConfig& config = CTestFilterConfig(), bool programChangesOnGUIThread = true)
    {
        filter = new CTestFilter(config);
        auto* core = new CAudioPluginInternalsBase(MakeParams(filter, programChangesOnGUIThread), settings);
        plugin = std::make_unique<CAudioPluginFromCore>("test", MakeParams(filter), core);
    }
    CAudioPluginInternalsBase& Core() { return plugin->GetCore(); }
    CAudioPluginFromCore::CAudioProcessor& Processor() { return plugin->GetProcessor(); }

    CTestStaticSettings settings;
    CTestFilter* filter = nullptr;
    std::unique_ptr<CAudioPluginFromCore> plugin;
};

// Stereo buffers for blocks of `frames` samples.
struct CBlock
{
    explicit CBlock(int frames, int channels = 2)
        : in(static_cast<std::size_t>(frames * channels), 0.25f), out(static_cast<std::size_t>(frames * channels)),
          inputs(channels), outputs(channels)
    {
        for (int c = 0; c < channels; ++c)
        {
            inputs.GetStream(c).Set(in.data() + c * frames, frames, 0, 1, false);
            outputs.GetStream(c).Set(out.data() + c * frames, frames, 0, 1, false);
        }
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.sampleCount = frames;
    }
    std::vector<float> in;
    std::vector<float> out;
    DSP::CAudioStreams inputs;
    DSP::CAudioStreams outputs;
    DSP::CProcessData data;
};

DSP::CProcessSetup MakeSetup(int maxBlock)
{
    DSP::CProcessSetup setup;
    setup.maxBlockSize = maxBlock;
    setup.variationCapacity = 2;
    return setup;
}

TEST(AudioPluginInternals, BypassIsParameterZeroWhateverTheFilterDeclares)
{
    for (int params : {0, 3})
    {
        CTestFilterConfig config;
        config.params = params;
        CPlugin plugin(config);
        const auto& infos = plugin.Core().GetInputParamInfos();
        ASSERT_EQ(infos.GetCount(), params + 1);
        EXPECT_STREQ(infos.GetAt(0).GetName(), "Bypass");
        EXPECT_EQ(infos.GetAt(0).GetType(), 0);
        char* text = nullptr;
        infos.GetAt(0).GetValueToText().ValueToText(0.0, text);
        EXPECT_STREQ(text, "Off");
        delete[] text;
        infos.GetAt(0).GetValueToText().ValueToText(1.0, text);
        EXPECT_STREQ(text, "On");
        delete[] text;
        if (params > 0)
        {
            EXPECT_STREQ(infos.GetAt(1).GetName(), "P0");
        }
    }
}

TEST(AudioPluginInternals, ConstructionWithoutPresetsTimersFollowTheOptions)
{
    struct Case
    {
        int inputStrings;
        bool programChangesOnGUIThread;
        std::size_t timers;
        bool guiService;
    };
    // watchdog always; program changes unless the GUI applies them; the collector only with
    // input objects.
    const Case cases[] = {{0, true, 1, true}, {0, false, 2, false}, {1, false, 3, false}, {1, true, 2, true}};
    for (const Case& c : cases)
    {
        CTestFilterConfig config;
        config.inputStrings = c.inputStrings;
        CPlugin plugin(config, c.programChangesOnGUIThread);
        CAudioPluginInternalsBase& core = plugin.Core();
        EXPECT_EQ(core.GetMessageLoop().GetTimerCount(), c.timers);
        EXPECT_EQ(core.GetGUIConnections().GetGUIServiceCommand() != nullptr, c.guiService);
        EXPECT_EQ(core.GetPresets().GetCount(), 0);
        EXPECT_STREQ(core.GetPresetsTree().GetName(), "Factory Presets");
        EXPECT_STREQ(core.GetUserPresetsTree().GetName(), "User Presets");
        std::unique_ptr<char[]> name(core.GetCurrentPresetName());
        EXPECT_STREQ(name.get(), "Default Settings");
    }
}

TEST(AudioPluginInternals, ProcessingInfoThenBlocksThenOutputs)
{
    CTestFilterConfig config;
    config.outputParams = 1;
    config.outputStrings = 1;
    CPlugin plugin(config);
    CAudioPluginInternalsBase& core = plugin.Core();
    auto& processor = plugin.Processor();

    processor.Init(48000.0, MakeSetup(64));
    EXPECT_TRUE(core.IsProcessingInfoSet());
    EXPECT_EQ(core.GetSampleRate().GetValue(), 48000.0);
    EXPECT_EQ(core.GetMaxBlockSize().GetValue(), 64.0);
    EXPECT_EQ(core.GetConnectedInputsCount().GetValue(), 2);
    EXPECT_EQ(core.GetInputBusesCount().GetValue(), 1);

    // A parameter change reaches the filter with the next block.
    processor.SetParameterValue(1, 0.75);
    plugin.filter->nextOutput = 0.5;
    plugin.filter->nextStringValue = 7;
    CBlock block(64);
    // 50 refreshes per second at 48 kHz: one every 960 samples.
    for (int i = 0; i < 16; ++i)
        processor.Process(block.data);
    EXPECT_EQ(plugin.filter->processCalls.load(), 16);
    EXPECT_DOUBLE_EQ(plugin.filter->GetAppliedParam(0), 0.75);
    EXPECT_FLOAT_EQ(block.out[0], 0.25f);
    EXPECT_DOUBLE_EQ(processor.GetParameter(2).GetValue(), 0.5);
    std::unique_ptr<char[]> published(core.GetOutputStrings().GetFactory(0).CreateValue());
    EXPECT_STREQ(published.get(), "out7");
    EXPECT_FALSE(core.IsOutputsUpdatePending());
}

// What was set before the first block is the filter's as that block begins; a value moved after it
// comes as a change over the next block, which leads from the old value to the new, and never at
// once: every block after the first plays from where the one before ended.
TEST(AudioPluginInternals, AfterTheFirstBlockAMovedValueIsAChangeOverTheNextBlock)
{
    CPlugin plugin;
    auto& processor = plugin.Processor();
    processor.Init(48000.0, MakeSetup(64));
    CBlock block(64);

    processor.SetParameterValue(1, 0.75);
    processor.Process(block.data);
    EXPECT_DOUBLE_EQ(plugin.filter->paramAtBlockStart.load(), 0.75) << "the first block plays what was set before it";
    EXPECT_EQ(plugin.filter->changingBlocks.load(), 0);

    for (const double value : {0.25, 0.5})
    {
        SCOPED_TRACE(value);
        const double before = plugin.filter->GetAppliedParam(0);
        const int changing = plugin.filter->changingBlocks.load();
        processor.SetParameterValue(1, value);
        processor.Process(block.data);
        EXPECT_EQ(plugin.filter->changingBlocks.load(), changing + 1);
        EXPECT_DOUBLE_EQ(plugin.filter->paramAtBlockStart.load(), before) << "the block begins where the last ended";
        EXPECT_DOUBLE_EQ(plugin.filter->GetAppliedParam(0), value);
    }
    // A block that moves nothing is given nothing to lead over.
    const int changing = plugin.filter->changingBlocks.load();
    processor.Process(block.data);
    EXPECT_EQ(plugin.filter->changingBlocks.load(), changing);
}

TEST(AudioPluginInternals, BusyProcessingLockRendersSilence)
{
    CPlugin plugin;
    plugin.Processor().Init(48000.0, MakeSetup(32));
    CBlock block(32);
    block.out.assign(block.out.size(), 1.0f);
    std::thread holder;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    holder = std::thread([&] {
        plugin.Core().GetProcessingLock().Lock();
        held = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
        plugin.Core().GetProcessingLock().Unlock();
    });
    ASSERT_TRUE(Eventually([&] { return held.load(); }));
    plugin.Processor().Process(block.data);
    release = true;
    holder.join();
    EXPECT_EQ(plugin.filter->processCalls.load(), 0);
    EXPECT_TRUE(block.outputs.GetAt(0).IsSilent());
}

TEST(AudioPluginInternals, ShutdownTwiceIsHarmlessAndTheFilterGoesOnce)
{
    const int before = CTestFilter::destroyed.load();
    {
        CTestStaticSettings settings;
        auto* filter = new CTestFilter();
        CAudioPluginInternalsBase core(MakeParams(filter), settings);
        core.Shutdown();
        EXPECT_EQ(CTestFilter::destroyed.load(), before + 1);
        EXPECT_EQ(core.GetFilter(), nullptr);
        core.Shutdown();
        EXPECT_TRUE(core.IsShutDown());
    }
    EXPECT_EQ(CTestFilter::destroyed.load(), before + 1);
}

TEST(AudioPluginInternals, WatchdogTakesOverOnTheInjectedClockWhenRenderingStops)
{
    System::CManualTimeSource clock;
    System::CScopedTimeSource scoped(clock);
    CTestFilterConfig config;
    config.outputParams = 1;
    CPlugin plugin(config);
    auto& processor = plugin.Processor();
    processor.Init(48000.0, MakeSetup(64));
    CBlock block(64);
    processor.Process(block.data);
    EXPECT_TRUE(plugin.Core().IsProcessingActive());

    // 1.5 s without a block: the watchdog declares processing stopped, then refreshes the
    // outputs itself every 50 ms.
    plugin.filter->nextOutput = 0.25;
    ASSERT_TRUE(Eventually([&] {
        clock.AdvanceMilliseconds(50);
        return !plugin.Core().IsProcessingActive();
    }));
    ASSERT_TRUE(Eventually([&] {
        clock.AdvanceMilliseconds(50);
        return processor.GetParameter(2).GetValue() == 0.25;
    }));

    // A block brings the host back in charge. One that arrives while the watchdog is refreshing
    // the outputs does not wait for it (the audio thread never waits): the next one takes over.
    EXPECT_TRUE(Eventually([&] {
        processor.Process(block.data);
        return plugin.Core().IsProcessingActive();
    }));
}

TEST(AudioPluginInternals, WatchdogStandsStillWithoutAWrapper)
{
    System::CManualTimeSource clock;
    System::CScopedTimeSource scoped(clock);
    CTestStaticSettings settings;
    auto* filter = new CTestFilter();
    CAudioPluginInternalsBase core(MakeParams(filter), settings);
    core.SetProcessingInfo(44100.0, MakeSetup(64));
    for (int i = 0; i < 40; ++i)
        clock.AdvanceMilliseconds(50);
    // Run one loop turn to be sure the timers had their chance.
    core.GetMessageLoop().InvokeSync(new Core::TCommand<CAudioPluginInternalsBase>(&core, &CAudioPluginInternalsBase::CollectRetiredValues), true);
    EXPECT_TRUE(core.IsProcessingActive());
}

} // namespace
} // namespace Velto::Audio::Plugin::Test
