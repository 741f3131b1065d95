// A render thread and a main thread working on one plug-in at once: clean under ThreadSanitizer.

#include "AudioPluginTestSupport.h"

#include "audio/dsp/AudioStreams.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <atomic>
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
        float in[2 * kFrames];
        float out[2 * kFrames];
        for (float& sample : in)
            sample = 0.25f;
        DSP::CAudioStreams inputs(2);
        DSP::CAudioStreams outputs(2);
        for (int c = 0; c < 2; ++c)
        {
            inputs.GetStream(c).Set(in + c * kFrames, kFrames, 0, 1, false);
            outputs.GetStream(c).Set(out + c * kFrames, kFrames, 0, 1, false);
        }
        DSP::CProcessData data;
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.sampleCount = kFrames;
        while (!stop.load())
        {
            filter->nextOutput = (blocks.load() % 10) * 0.1;
            filter->nextStringValue = blocks.load() % 5;
            processor.Process(data);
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

} // namespace
} // namespace Velto::Audio::Plugin::Test
