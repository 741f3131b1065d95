// The program links the shared allocation hook, which counts the allocations of a marked thread
// region, so that a chain block can be shown not to allocate once warmed up.

#include "ChainTestSupport.h"
#include "PageFaults.h"
#include "support/AllocationHook.h"
#include "support/HostingTestRig.h"

#include "audio/pluginhost/MIDIRoutingTable.h"

#include <gtest/gtest.h>

#include <functional>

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
using Velto::Tests::CEventList;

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

// What the MIDI distribution writes on the audio thread is resident before the first block that
// writes it: the first note into each of the 64 slots, the first events on a bus, the first merged
// input of a slot hearing two, the releases of a slot that runs again after a block without it.
// That block takes no page fault and allocates nothing.
TEST(TessellarRealTime, WhatAFirstBlockWritesIsResidentBeforeIt)
{
    using Connection = PluginHost::CMIDIRoutingTable::MIDIConnection;
    constexpr int kPort = PluginHost::CMIDIRoutingTable::kMIDIPort;
    constexpr int kSlot = PluginHost::CMIDIRoutingTable::kPluginSlot;
    using Rig = TChainRig<CWideChain>;
    using Plugins = std::vector<std::shared_ptr<CFakePlugin>>;
    struct SCase
    {
        const char* what;
        // Loads and routes; the plug-ins, the first being the one whose change makes the block.
        std::function<Plugins(Rig&)> setUp;
        // Turns the warmed-up chain into the one whose next block writes first.
        std::function<void(Rig&, Plugins&)> change;
        // The host's events of the warm-up blocks and of the measured one.
        std::vector<std::uint8_t> warm, first;
    };
    const auto grid = [](Rig& rig, int rows, int columns)
    {
        rig.SetParam(kRows, rows);
        rig.SetParam(kColumns, columns);
        for (int r = 0; r < rows; ++r)
            rig.SetParam(kFirstPower + r, 1.0);
    };
    const auto route = [](Rig& rig, std::initializer_list<Connection> connections)
    {
        auto* table = new PluginHost::CMIDIRoutingTable();
        for (const Connection& c : connections)
            table->AddConnection(c);
        rig.SetProperty(kRoutingTableProperty, MakeItem(table));
    };
    // Slot `slot` sends 60 events in every block once changed: what a busy block brings, also two
    // of them merged (the room made resident up front is for 128).
    const auto sender = [](Rig& rig, int slot) { return rig.Load(slot, CFakeSettings()); };
    const auto sends = [](CFakePlugin& plugin)
    {
        plugin.processor.Settings().emitTime = 0.0;
        plugin.processor.Settings().emitCount = 60;
        plugin.processor.Settings().emitStep = 0.5;
    };
    const SCase cases[] = {
        {"the first note into every slot",
         [&](Rig& rig)
         {
             grid(rig, 8, 8);
             Plugins plugins;
             for (int slot = 0; slot < kSlotCount; ++slot)
                 plugins.push_back(rig.Load(slot, CFakeSettings()));
             return plugins;
         },
         [](Rig&, Plugins&) {},
         {0x80, 60, 0},
         {0x90, 60, 100}},
        {"the first events on a bus",
         [&](Rig& rig)
         {
             grid(rig, 1, 2);
             Plugins plugins{sender(rig, 0), rig.Load(56, CFakeSettings())};
             route(rig, {Connection(kSlot, 0, kPort, 5, 0), Connection(kPort, 5, kSlot, 56, 0)});
             return plugins;
         },
         [&](Rig&, Plugins& plugins) { sends(*plugins[0]); },
         {},
         {}},
        {"the first merged input of a slot hearing two buses",
         [&](Rig& rig)
         {
             grid(rig, 2, 2);
             Plugins plugins{sender(rig, 0), sender(rig, 1), rig.Load(56, CFakeSettings())};
             route(rig, {Connection(kSlot, 0, kPort, 5, 0), Connection(kSlot, 1, kPort, 6, 0),
                         Connection(kPort, 5, kSlot, 56, 0), Connection(kPort, 6, kSlot, 56, 0)});
             return plugins;
         },
         [&](Rig&, Plugins& plugins)
         {
             sends(*plugins[0]);
             sends(*plugins[1]);
         },
         {},
         {}},
        {"the releases of a slot that runs again",
         [&](Rig& rig)
         {
             grid(rig, 1, 3);
             return Plugins{rig.Load(8, CFakeSettings())};
         },
         [](Rig& rig, Plugins&)
         {
             CEventList note;
             note.Add(0.0, 0x90, 60, 100);
             rig.Process(false, &note);
             rig.SetParam(kColumns, 2);
             rig.Apply();
             rig.Process();
             rig.SetParam(kColumns, 3);
             rig.Apply();
         },
         {0x80, 61, 0},
         {0x80, 61, 0}},
    };
    // One chain through the case: warmed up, changed, and the block that writes first. The first
    // chain rehearses it, so that the code the block runs has run before (its pages of the program
    // are loaded, as in a host that has played a while); the second is measured.
    const auto play = [&](const SCase& c, bool measured)
    {
        Rig rig;
        rig.Init(1, 64);
        Plugins plugins = c.setUp(rig);
        rig.Apply();
        rig.Fill(0, 0.5f);
        rig.Fill(1, 0.25f);
        // Room for what each plug-in keeps of its input, whatever it hears, written once: the
        // test's plug-ins must not be the ones that fault.
        const auto roomForWhatTheyHear = [&]
        {
            for (auto& plugin : plugins)
            {
                plugin->processor.lastMIDI.resize(512);
                plugin->processor.lastMIDI.clear();
            }
        };
        roomForWhatTheyHear();
        CEventList warm;
        if (!c.warm.empty())
            warm.Add(1.0, c.warm[0], c.warm[1], c.warm[2]);
        CEventList first;
        if (!c.first.empty())
            first.Add(1.0, c.first[0], c.first[1], c.first[2]);

        CRealStackFrames realStack;
        TouchStack();
        for (int b = 0; b < 8; ++b)
            rig.Process(false, &warm);
        c.change(rig, plugins);
        roomForWhatTheyHear();
        std::int64_t faults = 0;
        int allocations = 0;
        {
            CCountAllocations count;
            const std::int64_t before = ThreadPageFaults();
            rig.Process(false, &first);
            faults = ThreadPageFaults() - before;
            allocations = count.Count();
        }
        // The block did write what it was meant to.
        EXPECT_FALSE(plugins.back()->processor.lastMIDI.empty());
        if (!measured)
            return std::int64_t{0};
        EXPECT_EQ(allocations, 0);
        return faults;
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        play(c, false);
        EXPECT_EQ(FaultsOfFreshRuns([&] { return play(c, true); }), 0);
    }
}

} // namespace
} // namespace PluginsFilters::Tests
