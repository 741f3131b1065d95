// The program links the shared allocation hook, which counts the allocations of a marked thread
// region, so that a chain block can be shown not to allocate once warmed up.

#include "ChainTestSupport.h"
#include "support/AllocationHook.h"

#include "audio/pluginhost/MIDIRoutingTable.h"

#include <gtest/gtest.h>

namespace
{
// Counts the allocations and frees of this thread while alive.
class CCountAllocations
{
public:
    int Count() const { return m_scope.GetTotal(); }

private:
    Velto::Tests::CAllocationScope m_scope;
};
} // namespace

namespace PluginsFilters::Tests
{
namespace
{

using namespace TessellarParams;

class CWideChain : public CTessellar
{
public:
    CWideChain() : CTessellar(2, 2) {}
};

TEST(TessellarRealTime, TheHookCounts)
{
    CCountAllocations count;
    // Through a volatile pointer: an optimised build may leave out a new whose result nothing reads.
    int* volatile allocated = new int(1);
    delete allocated;
    EXPECT_EQ(count.Count(), 2);
}

TEST(TessellarRealTime, WarmBlocksDoNotAllocate)
{
    TChainRig<CWideChain> rig;
    rig.Init(1, 64);
    CFakeSettings latent;
    latent.latency = 5;
    latent.echoMIDI = true;
    for (int slot : {0, 1, 8, 9, 16, 17, 56, 57})
        rig.Load(slot, latent);
    auto* table = new PluginHost::CMIDIRoutingTable();
    using Connection = PluginHost::CMIDIRoutingTable::MIDIConnection;
    table->AddConnection(Connection(0, 0, 1, 0, 0));
    table->AddConnection(Connection(1, 0, 0, 2, 0));
    table->AddConnection(Connection(0, 2, 1, 8, 3));
    table->AddConnection(Connection(0, 0, 1, 8, 0));
    table->AddConnection(Connection(1, 8, 0, 0, 0));
    rig.SetProperty(kRoutingTableProperty, MakeItem(table));
    rig.SetParam(kColumns, 4);
    rig.SetParam(kRows, 2);
    rig.SetParam(kFirstPower, 1.0);
    rig.SetParam(kFirstPower + 1, 1.0);
    rig.SetParam(kFirstFlipPhase + 1, 1.0);
    rig.SetParam(kMix, 60.0);
    rig.Apply();
    rig.Fill(0, 0.5f);
    rig.Fill(1, 0.25f);
    CEventSink sink;
    sink.events.reserve(1024);

    // Warm up, with values riding on the blocks.
    for (int i = 0; i < 4; ++i)
    {
        rig.SetParam(kMix, 40.0 + i);
        rig.SetParam(kFirstPreGain, -1.0 * i);
        rig.SetParam(kFirstControl, 10.0 * i);
        rig.Process(true, nullptr, &sink);
    }
    int allocations = 0;
    {
        CCountAllocations count;
        for (int i = 0; i < 8; ++i)
        {
            rig.SetParam(kMix, 50.0 + i);
            rig.SetParam(kFirstPreGain, -0.5 * i);
            rig.SetParam(kOutGain, 0.25 * i);
            rig.Process(true, nullptr, &sink);
            rig.filter.UpdateOutputParams();
        }
        allocations = count.Count();
    }

    EXPECT_EQ(allocations, 0);
}

} // namespace
} // namespace PluginsFilters::Tests
