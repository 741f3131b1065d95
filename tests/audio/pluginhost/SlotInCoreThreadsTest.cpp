// A slot inside the real plug-in core: a small filter with one slot property and a processor
// holder, driven by CAudioPluginInternalsBase. The core must hand the slot's value to the filter
// again after the first initialisation (the filter, like the product, ignores values that arrive
// before it has a sample rate), and every call that reaches the holder off the audio thread
// (initialisation, properties applied outside a block, stop) must run while render is held off.

#include "HostingTestSupport.h"

#include "audio/plugin/AudioPluginTestSupport.h"
#include "audio/pluginhost/AutoAudioIOMapper.h"
#include "audio/pluginhost/ReclaimQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Velto::Audio::PluginHost::Test
{
namespace
{

using Plugin::CAudioPluginInternalsBase;

class CSlotFilter : public Plugin::Test::CTestFilter
{
public:
    explicit CSlotFilter(CReclaimQueue& queue) : m_holder(&queue)
    {
        const DSP::CAutoAudioIOMappingFactory metadata;
        m_inputCustomPropertyInfos.GetVector().SetSize(1, true);
        m_inputCustomPropertyInfos.GetVector()[0].SetMetadataFactory(&metadata);
    }

    void SetCore(CAudioPluginInternalsBase* core) { m_core.store(core); }
    CProcessorHolder& GetHolder() { return m_holder; }

    void SetProperties(const DSP::IConstFilterProperties& properties) override
    {
        CTestFilter::SetProperties(properties);
        ProbeRender();
        // Like the product: nothing is taken over before the first initialisation.
        if (GetSampleRate() == 0.0)
            return;
        const auto& flags = properties.GetDirtyFlags(DSP::kCustomPropertyKind);
        const auto& values = properties.GetCustomPropertyValues();
        if (flags.GetCount() > 0 && values.GetCount() > 0 && flags.GetAt(0).IsDirty() &&
            values.GetValue(0) != nullptr)
            m_holder.SetPropertyValue(values.GetValue(0));
    }
    void Stop() override
    {
        ProbeRender();
        if (Plugin::IAudioProcessor* processor = m_holder.GetProcessor())
            processor->Stop();
        CTestFilter::Stop();
    }

    std::atomic<int> probes{0};
    std::atomic<int> renderRanDuringProbe{0};

protected:
    void OnInit(const DSP::CProcessSetup& setup) override
    {
        CTestFilter::OnInit(setup);
        ProbeRender();
    }
    void ProcessBlock(const DSP::CProcessData& data) override
    {
        inBlock.store(true);
        CTestFilter::ProcessBlock(data); // inputs to outputs, then the end values
        DSP::CProcessData slot = data;
        slot.inputs = data.outputs; // the slot works in place, as in the chain
        m_holder.Process(slot, nullptr);
        inBlock.store(false);
    }

private:
    // Another thread tries to start a render now: it must not get in, unless this very call is
    // part of a render (a block's own values).
    void ProbeRender()
    {
        CAudioPluginInternalsBase* core = m_core.load();
        if (core == nullptr || inBlock.load())
            return;
        ++probes;
        std::thread render(
            [&]
            {
                if (core->BeginProcessing())
                {
                    ++renderRanDuringProbe;
                    core->EndProcessing();
                }
            });
        render.join();
    }

    std::atomic<bool> inBlock{false};
    std::atomic<CAudioPluginInternalsBase*> m_core{nullptr};
    CProcessorHolder m_holder;
};

DSP::CProcessSetup MakeSetup(int maxBlock)
{
    DSP::CProcessSetup setup;
    setup.maxBlockSize = maxBlock;
    setup.variationCapacity = 2;
    return setup;
}

void RunBlock(CAudioPluginInternalsBase& core, CSlotFilter& filter, CSlotPath& path)
{
    ASSERT_TRUE(core.BeginProcessing());
    DSP::CProcessData data = path.block;
    data.variations = core.PrepareBlock(data.sampleCount);
    filter.Process(data);
    if (data.variations != nullptr)
        core.CommitVariations();
    core.EndProcessing();
}

TEST(SlotInCore, ValuesSetBeforeInitReachTheHolderAndHolderCallsRunWithRenderHeldOff)
{
    CReclaimQueue queue(64);
    Plugin::Test::CTestStaticSettings settings;
    auto* filter = new CSlotFilter(queue);
    auto core = std::make_unique<CAudioPluginInternalsBase>(Plugin::Test::MakeParams(filter), settings);
    filter->SetCore(core.get());

    // The slot is filled before the host initialises the plug-in.
    CDestructionLog log;
    auto* processor = new CFakeProcessor(2, 2);
    {
        std::unique_ptr<CFakePluginValue> loaded(MakeValue(processor, &log));
        core->GetInputCustomProperties().GetFactory(0).SetValue(*loaded);
    }
    core->ApplyInputChanges();
    EXPECT_FALSE(filter->GetHolder().HasProcessor()) << "no sample rate yet: the filter ignores it";

    core->SetProcessingInfo(48000.0, MakeSetup(64));
    ASSERT_TRUE(filter->GetHolder().HasProcessor()) << "the core hands every value over again after Init";
    EXPECT_EQ(processor->lastSampleRate, 48000.0); // the value was initialised through IAudioInit
    EXPECT_EQ(processor->lastSetup.maxBlockSize, 64);

    // The slot runs in the block.
    CSlotPath path(2, 2, 64);
    RunBlock(*core, *filter, path);
    EXPECT_GT(processor->processCount, 0);
    EXPECT_EQ(path.Out(1), 4.0f); // 2 x input 1

    // A new value applied outside a block, then a stop: both with render held off.
    {
        std::unique_ptr<CFakePluginValue> other(MakeValue(new CFakeProcessor(2, 1)));
        core->GetInputCustomProperties().GetFactory(0).SetValue(*other);
    }
    core->ApplyInputChanges();
    EXPECT_EQ(filter->GetHolder().GetProcessor()->GetIOConfiguration().GetOutputs().GetCount(), 1);
    core->StopProcessing();

    EXPECT_GE(filter->probes.load(), 4);
    EXPECT_EQ(filter->renderRanDuringProbe.load(), 0);

    core->Shutdown();
    core.reset();
    queue.Drain();
    EXPECT_EQ(log.count.load(), 1);
}

} // namespace
} // namespace Velto::Audio::PluginHost::Test
