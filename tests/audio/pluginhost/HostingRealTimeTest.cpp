// Once set up, the hosting audio path must neither allocate nor free: processing a slot, taking a
// new slot value (the old one goes to the reclaim queue) and reading the tables. The program links
// the shared allocation hook, which counts the calls of the calling thread while a region is open.

#include "HostingTestSupport.h"
#include "support/AllocationHook.h"

#include "audio/plugin/ProcessorIOMap.h"
#include "audio/pluginhost/MIDIRoutingTable.h"
#include "audio/pluginhost/ParamsMappingTable.h"
#include "audio/pluginhost/ReclaimQueue.h"

#include <gtest/gtest.h>

namespace
{

// Counts allocations and frees of this thread while open.
class CMeasuredRegion
{
public:
    int Close()
    {
        m_scope.Pause();
        return m_scope.GetTotal();
    }

private:
    Velto::Tests::CAllocationScope m_scope;
};

} // namespace

namespace Velto::Audio::PluginHost::Test
{
namespace
{

TEST(HostingRealTime, TheRegionCountsThisThreadsAllocations)
{
    CMeasuredRegion region;
    // Through a volatile pointer: an optimised build may leave out a new whose result nothing reads.
    int* volatile allocated = new int(3);
    delete allocated;
    EXPECT_EQ(region.Close(), 2);
}

TEST(HostingRealTime, ProcessingAndSwappingSlotValuesAllocateNothing)
{
    CReclaimQueue queue(64);
    CProcessorHolder holder(&queue);

    // Values prepared off the audio thread: plain, mono, mapped with an in-place swap.
    std::vector<IPropertyValueItem*> items;
    items.push_back(MakeItem(MakeValue(new CFakeProcessor(2, 2, 32))));
    items.push_back(MakeItem(MakeValue(new CFakeProcessor(1, 1, 16))));
    CFakePluginValue* mapped = MakeValue(new CFakeProcessor(2, 2));
    DSP::CProcessorIOMap map;
    map.SetInputsCount(2);
    map.SetInputMap(0, 1);
    map.SetInputMap(1, 0);
    map.SetOutputsCount(2);
    mapped->SetIOMap(map);
    items.push_back(MakeItem(mapped));
    items.push_back(MakeItem(new DataModel::Objects::CEmptyDynamicPropertyValue()));

    CSlotPath path(4, 4, 64, true);
    holder.SetMonoLimit(2);
    // The first block of each value may set things up.
    for (IPropertyValueItem* item : items)
    {
        ASSERT_TRUE(holder.SetPropertyValue(item));
        holder.Process(path.block, &path.scratch);
    }
    queue.Drain();

    int calls = 0;
    {
        CMeasuredRegion region;
        for (int round = 0; round < 10; ++round)
        {
            for (IPropertyValueItem* item : items)
            {
                holder.SetPropertyValue(item);
                holder.SetChannelLimits(-1, round % 3 == 0 ? 1 : -1);
                for (int block = 0; block < 4; ++block)
                    holder.Process(path.block, &path.scratch);
                holder.UpdateLatency();
                for (int k = 0; k < 4; ++k)
                    calls += holder.GetChannelLatency(k) >= 0 ? 0 : 1;
            }
        }
        // A value dropped by everyone else: the holder's last reference goes to the queue, not free().
        IPropertyValueItem* last = items.back();
        items.pop_back();
        last->Release();
        holder.SetPropertyValue(items.front());
        calls += region.Close();
    }
    EXPECT_EQ(calls, 0);
    EXPECT_GT(queue.Drain(), 0);

    for (IPropertyValueItem* item : items)
        item->Release();
    queue.Drain();
}

TEST(HostingRealTime, ABusySetUpSkipsTheBlockWithoutWaitingOrAllocating)
{
    CReclaimQueue queue(8);
    CProcessorHolder holder(&queue);
    CFakePluginValue* value = MakeValue(new CFakeProcessor(2, 2));
    IPropertyValueItem* item = MakeItem(value);
    ASSERT_TRUE(holder.SetPropertyValue(item));
    CSlotPath path(2, 2);
    holder.Process(path.block, &path.scratch);
    const int processed = ProcessorOf(holder).processCount;

    value->GetSharedPlugin()->EnterSetUp();
    CMeasuredRegion region;
    holder.Process(path.block, &path.scratch);
    EXPECT_EQ(region.Close(), 0);
    value->GetSharedPlugin()->LeaveSetUp();
    EXPECT_EQ(ProcessorOf(holder).processCount, processed);
    EXPECT_EQ(path.Out(0), 1.0f); // the dry input
    EXPECT_EQ(path.Out(1), 2.0f);

    holder.Process(path.block, &path.scratch);
    EXPECT_EQ(ProcessorOf(holder).processCount, processed + 1);
    item->Release();
}

TEST(HostingRealTime, ReadingTheTablesAllocatesNothing)
{
    CMIDIRoutingTable routing;
    for (int slot = 0; slot < 64; ++slot)
        routing.AddConnection(CMIDIRoutingTable::MIDIConnection(CMIDIRoutingTable::kMIDIPort, 0,
                                                                CMIDIRoutingTable::kPluginSlot, slot, 0));
    CParamsMappingTable mapping(40);
    mapping.entries[3] = CParamsMappingTable::PluginParamIndex(2, 7);

    CMeasuredRegion region;
    int found = 0;
    const void* table = routing.GetInterface(Runtime::TTypeInfo<CMIDIRoutingTable>::TypeId);
    for (const auto& connection : static_cast<const CMIDIRoutingTable*>(table)->connections)
        found += connection.destinationIndex == 9 ? 1 : 0;
    for (const auto& entry : mapping.entries)
        found += entry.IsEmpty() ? 0 : 1;
    EXPECT_EQ(region.Close(), 0);
    EXPECT_EQ(found, 2);
}

} // namespace
} // namespace Velto::Audio::PluginHost::Test
