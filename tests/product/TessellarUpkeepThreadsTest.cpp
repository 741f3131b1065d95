// The chain's upkeep on another thread while blocks run, as the plug-in core's timer runs it: the
// delay lines it grows are taken at a block boundary, and the blocks meanwhile neither wait nor
// race with it.

#include "ChainTestSupport.h"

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

} // namespace
} // namespace PluginsFilters::Tests
