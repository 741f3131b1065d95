// The chain's upkeep on another thread while blocks run, as the plug-in core's timer runs it: the
// delay lines it grows are taken at a block boundary, the plug-ins it sets up anew are not read
// while it does, and the blocks meanwhile neither wait nor race with it.

#include "ChainTestSupport.h"

#include "audio/vst3host/VST3HostTestSupport.h"
#include "audio/vst3host/VST3PluginPropertyValue.h"
#include "product/TessellarVariants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace PluginsFilters::Tests
{
namespace
{

using namespace TessellarParams;

class CStereoChain : public CTessellar
{
public:
    CStereoChain() : CTessellar(2, 2) {}
};

TEST(TessellarUpkeepThreads, LinesGrownWhileBlocksRunAlignTheRowsOnceTaken)
{
    constexpr int kBlock = 64;
    constexpr int kLatency = 3000;
    TChainRig<CStereoChain> rig;
    rig.Init(1, kBlock);
    rig.SetParam(kColumns, 3);
    rig.SetParam(kRows, 2);
    rig.SetParam(kFirstPower, 1.0);
    rig.SetParam(kFirstPower + 1, 1.0);
    CFakeSettings latent;
    latent.latency = kLatency;
    latent.channels = 2;
    rig.Load(8, latent);
    rig.Apply();
    // The values the core would hand over, held apart from the rig's (which the blocks use).
    Velto::Audio::DSP::TRefCountItemValues<const DataModel::Objects::IDynamicPropertyValue&> values;
    values.SetCount(kCustomPropertyCount);
    values.SetValue(8, rig.variations.GetEnd().GetCustomPropertyValues().GetValue(8));

    std::atomic<bool> done{false};
    std::thread upkeep(
        [&]
        {
            while (!done.load())
            {
                rig.filter.Upkeep(values);
                std::this_thread::yield();
            }
        });
    rig.Fill(0, 0.5f);
    rig.Fill(1, 0.5f);
    // Until the longer lines are in and the latency has passed through them.
    int blocks = 0;
    while (rig.filter.GetDelayLine(1).GetChannelCapacity(0) < kLatency && blocks < 200000)
    {
        rig.Process();
        ++blocks;
    }
    for (int b = 0; b < kLatency / kBlock + 2; ++b)
        rig.Process();
    done.store(true);
    upkeep.join();
    ASSERT_GE(rig.filter.GetDelayLine(1).GetChannelCapacity(0), kLatency);
    // Both rows carry the steady input, one of them 3,000 frames late: averaged, 0.5.
    for (int f = 0; f < kBlock; ++f)
        ASSERT_FLOAT_EQ(rig.Out(0, f), 0.5f) << f;
}

// A VST 3 plug-in in a chain with a side chain announces new buses again and again; each upkeep
// sets it up anew, finding its configurations again, while blocks run. Every block asks whether
// the slot reaches past the main channels (to leave the idle side chain out): it must not read
// the configurations the set-up is rebuilding.
TEST(TessellarUpkeepThreads, ABlockDoesNotReadAPlugInTheUpkeepSetsUp)
{
    constexpr int kBlock = 64;
    constexpr int kSideChainStereo = 1; // 2 main and 2 side-chain inputs, 2 outputs
    VST3HostTest::CManualTimers timers;
    VST3HostTest::CProbe probe("VST3FixtureEffect");
    TChainRig<CTessellarWithSideChain> rig;
    rig.Init(kSideChainStereo, kBlock);
    ASSERT_EQ(rig.in, 4);
    rig.SetParam(kColumns, 1);
    rig.SetParam(kRows, 1);
    auto* value = new VST3Host::CVST3PluginPropertyValue();
    DSP::AudioInitInfo info = VST3HostTest::StereoInitInfo(kBlock);
    info.connectedInputsCount = 4;
    value->Init(info);
    ASSERT_TRUE(value->LoadPlugin(VST3HostTest::ModulePath("VST3FixtureEffect").c_str(), VST3HostTest::kEffectCid));
    auto* item = MakeItem(value);
    item->AddRef();
    rig.SetProperty(0, item);
    rig.Apply();
    Velto::Audio::DSP::TRefCountItemValues<const DataModel::Objects::IDynamicPropertyValue&> values;
    values.SetCount(kCustomPropertyCount);
    values.SetValue(0, item);
    item->Release();

    constexpr int kSetUps = 200;
    std::atomic<bool> done{false};
    std::thread upkeep(
        [&]
        {
            for (int i = 0; i < kSetUps; ++i)
            {
                probe.Restart(Steinberg::Vst::kIoChanged);
                rig.filter.Upkeep(values);
            }
            done.store(true);
        });
    rig.Fill(0, 0.5f);
    rig.Fill(1, 0.5f);
    // Nothing feeds the side chain.
    rig.inputs.GetVector()[2].SetSilent(true);
    rig.inputs.GetVector()[3].SetSilent(true);
    int blocks = 0;
    while (!done.load())
    {
        rig.Process();
        ++blocks;
    }
    upkeep.join();
    EXPECT_GT(blocks, 0);
    EXPECT_EQ(probe.Log().setupProcessingCalls, kSetUps + 1);
    rig.Process();
    for (int f = 0; f < kBlock; ++f)
        ASSERT_FLOAT_EQ(rig.Out(0, f), 0.5f) << f;
}

} // namespace
} // namespace PluginsFilters::Tests
