#include "ChainTestSupport.h"

#include "audio/midi/MIDIEventAccessors.h"
#include "audio/pluginhost/MIDIRoutingTable.h"
#include "core/Array.h"
#include "core/VectorAdapter.h"
#include "support/RealTimeRegion.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace PluginsFilters::Tests
{
namespace
{

using PluginHost::CMIDIRoutingTable;
using Connection = CMIDIRoutingTable::MIDIConnection;

constexpr int kPort = CMIDIRoutingTable::kMIDIPort;
constexpr int kSlot = CMIDIRoutingTable::kPluginSlot;
constexpr int kHostBlock = 32;

// A block's host input.
class CHostInput
{
public:
    explicit CHostInput(std::vector<MIDI::CMIDIEvent> events) : m_events(std::move(events)), m_view(this) {}
    const DSP::IConstMIDIEvents& Get() const { return m_view; }

private:
    class CView : public DSP::IConstMIDIEvents
    {
    public:
        explicit CView(const CHostInput* owner) : m_owner(owner) {}
        int GetCount() const override { return static_cast<int>(m_owner->m_events.size()); }
        const MIDI::IConstMIDIEvent& GetAt(int i) const override
        {
            return m_owner->m_events[static_cast<size_t>(i)];
        }

    private:
        const CHostInput* m_owner;
    };
    std::vector<MIDI::CMIDIEvent> m_events;
    CView m_view;
};

std::vector<double> Times(const DSP::IConstMIDIEvents* events)
{
    std::vector<double> times;
    if (events != nullptr)
        for (int i = 0; i < events->GetCount(); ++i)
            times.push_back(events->GetAt(i).GetTime());
    return times;
}

class MIDIDistribution : public testing::Test
{
protected:
    CMIDIDistribution midi{17};
    CMIDIRoutingTable table;
    DSP::CProcessData record;

    void SetUp() override
    {
        record.sampleCount = kHostBlock;
        midi.SetRoutingTable(&table);
    }
    void Connect(int sourceType, int source, int destinationType, int destination, int channel = 0)
    {
        table.connections.push_back(Connection(sourceType, source, destinationType, destination, channel));
        // The distribution works out its routes when it is given a table, as the chain does when
        // the table property changes.
        midi.SetRoutingTable(&table);
    }
    // Runs slot s: routes it, then lets it send these events to its output.
    void RunSlot(int slot, const DSP::IConstMIDIEvents* host, const std::vector<MIDI::CMIDIEvent>& sends = {})
    {
        midi.RouteSlot(slot, host, record);
        for (const auto& event : sends)
            if (record.midiOutput != nullptr)
                record.midiOutput->ReceiveEvent(event);
    }
};

TEST_F(MIDIDistribution, NoTableNoMIDI)
{
    midi.SetRoutingTable(nullptr);
    CHostInput host({MakeNote(1, 1)});
    midi.RouteSlot(0, &host.Get(), record);
    EXPECT_EQ(record.midiInput, nullptr);
    EXPECT_EQ(record.midiOutput, nullptr);
}

TEST_F(MIDIDistribution, HostInputGoesDirectlyToEverySlotByDefault)
{
    for (int s = 0; s < 64; ++s)
        Connect(kPort, 0, kSlot, s);
    CHostInput host({MakeNote(1, 1), MakeNote(5, 2)});
    for (int s : {0, 17, 63})
    {
        midi.RouteSlot(s, &host.Get(), record);
        EXPECT_EQ(record.midiInput, &host.Get());
        EXPECT_EQ(record.midiOutput, nullptr);
    }
}

// The default routing is taken without a look at the routes; a table that replaces it must be
// followed from the next slot run on.
TEST_F(MIDIDistribution, ASlotFollowsTheTableThatReplacedItsDefaultRouting)
{
    struct Case
    {
        const char* name;
        std::vector<CMIDIRoutingTable::MIDIConnection> connections;
        bool table;
        std::vector<double> times;
        bool feedsAPort;
    };
    const Case cases[] = {
        {"channel filter", {Connection(kPort, 0, kSlot, 3, 3)}, true, {2}, false},
        {"feeds a port",
         {Connection(kPort, 0, kSlot, 3, 0), Connection(kSlot, 3, kPort, 2, 0)},
         true,
         {1, 2},
         true},
        {"another port", {Connection(kPort, 1, kSlot, 3, 0)}, true, {}, false},
        {"no table", {}, false, {}, false},
    };
    CHostInput host({MakeNote(1, 1), MakeNote(2, 3)});
    // The default routing is taken before the table changes, with no notes sounding in the slot:
    // a table that takes their channel or port away has the slot released first.
    const CHostInput silent({});
    for (const Case& c : cases)
    {
        // What the previous case left sounding is released here.
        midi.SetRoutingTable(nullptr);
        midi.RouteSlot(3, &silent.Get(), record);
        table.connections.clear();
        Connect(kPort, 0, kSlot, 3);
        midi.RouteSlot(3, &silent.Get(), record);
        ASSERT_EQ(record.midiInput, &silent.Get()) << c.name;

        table.connections.assign(c.connections.begin(), c.connections.end());
        midi.SetRoutingTable(c.table ? &table : nullptr);
        midi.RouteSlot(3, &host.Get(), record);
        EXPECT_EQ(Times(record.midiInput), c.times) << c.name;
        EXPECT_EQ(record.midiOutput != nullptr, c.feedsAPort) << c.name;
    }
}

// A slot the table gives no route hears nothing and feeds nothing, without a look at the routes;
// a table that gives it one is followed from its next run on, and one that takes it away again
// leaves it with nothing.
TEST_F(MIDIDistribution, ASlotWithoutARouteIsFollowedOnceATableGivesItOne)
{
    struct SStep
    {
        const char* name;
        std::vector<CMIDIRoutingTable::MIDIConnection> connections;
        std::vector<double> times; // of what it hears, -1 for nothing at all
        bool feedsAPort;
    };
    const SStep steps[] = {
        {"an empty table", {}, {-1}, false},
        {"another slot's route", {Connection(kPort, 0, kSlot, 4, 0)}, {-1}, false},
        {"a port to feed", {Connection(kSlot, 3, kPort, 2, 0)}, {-1}, true},
        {"none again", {}, {-1}, false},
        {"a channel of the host's", {Connection(kPort, 0, kSlot, 3, 3)}, {2}, false},
        {"the host's input", {Connection(kPort, 0, kSlot, 3, 0)}, {1, 2}, false},
    };
    CHostInput host({MakeNote(1, 1), MakeNote(2, 3)});
    for (const SStep& step : steps)
    {
        table.connections.assign(step.connections.begin(), step.connections.end());
        midi.SetRoutingTable(&table);
        midi.RouteSlot(3, &host.Get(), record);
        if (step.times == std::vector<double>{-1})
            EXPECT_EQ(record.midiInput, nullptr) << step.name;
        else
            EXPECT_EQ(Times(record.midiInput), step.times) << step.name;
        EXPECT_EQ(record.midiOutput != nullptr, step.feedsAPort) << step.name;
    }
}

TEST_F(MIDIDistribution, ChannelFilterAndMerge)
{
    Connect(kPort, 0, kSlot, 3, 3);
    CHostInput host({MakeNote(1, 1), MakeNote(2, 3), MakeNote(3, 3), MakeNote(4, 4)});
    midi.RouteSlot(3, &host.Get(), record);
    EXPECT_EQ(Times(record.midiInput), (std::vector<double>{2, 3}));

    // Port 0 and port 2 on one slot: merged by time.
    table.connections.clear();
    Connect(kSlot, 1, kPort, 2);
    Connect(kPort, 0, kSlot, 5);
    Connect(kPort, 2, kSlot, 5);
    RunSlot(1, nullptr, {MakeNote(6, 1), MakeNote(0.5, 1)});
    midi.RouteSlot(5, &host.Get(), record);
    EXPECT_EQ(Times(record.midiInput), (std::vector<double>{0.5, 1, 2, 3, 4, 6}));
}

TEST_F(MIDIDistribution, MergedPortIsLimitedToTheBlock)
{
    // Slot 1 writes port 2 with one event inside and one past the block.
    Connect(kSlot, 1, kPort, 2);
    Connect(kPort, 0, kSlot, 5);
    Connect(kPort, 2, kSlot, 5);
    CHostInput host({MakeNote(2, 1)});
    RunSlot(1, nullptr, {MakeNote(kHostBlock + 4, 1), MakeNote(3, 1)});
    midi.RouteSlot(5, &host.Get(), record);
    EXPECT_EQ(Times(record.midiInput), (std::vector<double>{2, 3}));
    midi.Advance(kHostBlock);
    // Next block: the late event arrives, moved into its time base.
    CHostInput none({});
    midi.RouteSlot(5, &none.Get(), record);
    EXPECT_EQ(Times(record.midiInput), (std::vector<double>{4}));
}

// An event further ahead than the next block moves on with every block, though nothing writes to
// its port again. (A controller change: a note would have its release sent when the slot stops.)
TEST_F(MIDIDistribution, AnEventBlocksAheadArrivesInItsOwnBlock)
{
    Connect(kSlot, 1, kPort, 2);
    Connect(kPort, 2, kSlot, 5);
    MIDI::CMIDIEvent volume = MakeNote(2 * kHostBlock + 4, 1);
    volume.GetWritableData()[0] = 0xB0;
    volume.GetWritableData()[1] = 7;
    RunSlot(1, nullptr, {volume});
    std::vector<std::vector<double>> heard;
    for (int b = 0; b < 3; ++b)
    {
        midi.RouteSlot(5, nullptr, record);
        heard.push_back(Times(record.midiInput));
        midi.Advance(kHostBlock);
    }
    EXPECT_EQ(heard, (std::vector<std::vector<double>>{{}, {}, {4}}));
}

// Routes are worked out in advance up to a capacity; a larger table is looked up per block and
// must route the same.
TEST_F(MIDIDistribution, ATableBeyondThePreparedRoomRoutesTheSame)
{
    for (bool large : {false, true})
    {
        SCOPED_TRACE(large ? "large" : "small");
        table.connections.clear();
        if (large)
            for (int i = 0; i <= PluginsFilters::CMIDIDistribution::kRouteCapacity; ++i)
                table.connections.push_back(Connection(kPort, 4, kSlot, 60, 5));
        // Set whole, as the chain sets a table: slot 5 hears in both the same as in the other.
        table.connections.push_back(Connection(kSlot, 1, kPort, 2, 0));
        table.connections.push_back(Connection(kPort, 0, kSlot, 5, 0));
        table.connections.push_back(Connection(kPort, 2, kSlot, 5, 1));
        midi.SetRoutingTable(&table);
        CHostInput host({MakeNote(2, 1), MakeNote(4, 2)});
        RunSlot(1, nullptr, {MakeNote(3, 1), MakeNote(1, 3)});
        midi.RouteSlot(5, &host.Get(), record);
        EXPECT_EQ(Times(record.midiInput), (std::vector<double>{2, 3, 4}));
        midi.RouteSlot(0, &host.Get(), record);
        EXPECT_EQ(record.midiInput, nullptr);
        midi.Advance(kHostBlock);
    }
}

TEST_F(MIDIDistribution, PortZeroInputIsTheHostsEvenWithoutHostMIDI)
{
    // Slot 1 sends to the host; slot 5 reads port 0 through the merge path.
    Connect(kSlot, 1, kPort, 0);
    Connect(kPort, 0, kSlot, 5, 2);
    RunSlot(1, nullptr, {MakeNote(1, 2)});
    midi.RouteSlot(5, nullptr, record);
    EXPECT_EQ(Times(record.midiInput), std::vector<double>{});
}

TEST_F(MIDIDistribution, LaterSlotReadsEarlierSlotsPortInTheSameBlock)
{
    Connect(kSlot, 1, kPort, 2);
    Connect(kPort, 2, kSlot, 9);
    RunSlot(1, nullptr, {MakeNote(7, 1), MakeNote(40, 1)});
    midi.RouteSlot(9, nullptr, record);
    EXPECT_EQ(Times(record.midiInput), (std::vector<double>{7}));
    midi.Advance(kHostBlock);
    // Reversed order: the reader sees only what was stamped past the writer's block.
    midi.RouteSlot(9, nullptr, record);
    EXPECT_EQ(Times(record.midiInput), (std::vector<double>{8}));
}

TEST_F(MIDIDistribution, HostGetsEachEventOnce)
{
    Connect(kSlot, 1, kPort, 0);
    CEventSink sink;
    RunSlot(1, nullptr, {MakeNote(kHostBlock + 2, 1), MakeNote(5, 1), MakeNote(kHostBlock, 1)});
    midi.SendToHost(&sink, kHostBlock);
    midi.Advance(kHostBlock);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].GetTime(), 5);
    RunSlot(1, nullptr, {});
    midi.SendToHost(&sink, kHostBlock);
    midi.Advance(kHostBlock);
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[1].GetTime(), 0);
    EXPECT_EQ(sink.events[2].GetTime(), 2);
}

TEST_F(MIDIDistribution, InvalidPortsAndTooManyOutputsAreIgnored)
{
    Connect(kPort, 17, kSlot, 1);
    Connect(kSlot, 1, kPort, 17);
    Connect(kPort, -1, kSlot, 1);
    midi.RouteSlot(1, nullptr, record);
    EXPECT_EQ(record.midiInput, nullptr);
    EXPECT_EQ(record.midiOutput, nullptr);
}

class CStereoChain : public CTessellar
{
public:
    CStereoChain() : CTessellar(2, 2) {}
};

TEST(TessellarMIDI, ChainRoutesHostMIDIToSlotsAndBack)
{
    TChainRig<CStereoChain> rig;
    rig.Init(1, kHostBlock);
    ASSERT_NE(rig.filter.GetRoutingTableItem(), nullptr);
    CFakeSettings echo;
    echo.echoMIDI = true;
    auto first = rig.Load(0, echo);
    auto last = rig.Load(56, CFakeSettings());
    rig.Apply();
    CHostInput host({MakeNote(3, 1), MakeNote(kHostBlock + 1, 1)});
    CEventSink sink;
    rig.Process(false, &host.Get(), &sink);
    // The default table: host input to every slot, no slot output anywhere.
    EXPECT_EQ(first->processor.lastMIDICount, 2);
    EXPECT_EQ(last->processor.lastMIDICount, 2);
    EXPECT_TRUE(sink.events.empty());

    auto* table = new CMIDIRoutingTable();
    table->AddConnection(Connection(kPort, 0, kSlot, 0, 0));
    table->AddConnection(Connection(kSlot, 0, kPort, 0, 0));
    table->AddConnection(Connection(kPort, 0, kSlot, 56, 0));
    rig.SetProperty(TessellarParams::kRoutingTableProperty, MakeItem(table));
    rig.Apply();
    rig.Process(false, &host.Get(), &sink);
    EXPECT_EQ(first->processor.lastMIDICount, 2);
    EXPECT_EQ(last->processor.lastMIDICount, 2);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].GetTime(), 3);
    CHostInput none({});
    rig.Process(false, &none.Get(), &sink);
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[1].GetTime(), 1);
}

// The host's port and the sixteen buses have room for the 4,096 events a block the distribution
// gives each: a slot sending that many in one block to a bus, a later slot reading the bus gets
// every one, in order, within the block. Room that events never reach costs only what a busy
// block writes, made resident up front (the audio thread must not be the first to touch it): an
// idle chain has touched that part of each buffer, and one bus carrying a flood touches the rest
// of that bus's alone.
TEST(TessellarMIDI, ABusCarriesAllItsEventsInOrder)
{
    TChainRig<CStereoChain> rig;
    rig.Init(1, kHostBlock);
    auto& midi = rig.filter.GetMIDIDistribution();
    for (int p = 0; p < midi.GetPortCount(); ++p)
        EXPECT_EQ(midi.GetPort(p).GetCapacity(), CMIDIDistribution::kEventCapacity) << "port " << p;
    EXPECT_EQ(midi.GetEventCapacity(), CMIDIDistribution::kEventCapacity);
    // The ports, the merge buffer and the releases' buffer.
    const std::size_t busyPart = MIDI::CBufferMIDITarget::kBusyBlockEvents * sizeof(MIDI::CMIDIEvent);
    const std::size_t buffers = static_cast<std::size_t>(midi.GetPortCount()) + 2;
    EXPECT_EQ(midi.GetTouchedBytes(), buffers * busyPart);

    CFakeSettings burst;
    burst.emitTime = 0.0;
    burst.emitCount = CMIDIDistribution::kEventCapacity;
    burst.emitStep = static_cast<double>(kHostBlock) / CMIDIDistribution::kEventCapacity;
    auto sender = rig.Load(0, burst);
    auto receiver = rig.Load(56, CFakeSettings());
    auto* table = new CMIDIRoutingTable();
    table->AddConnection(Connection(kSlot, 0, kPort, 5, 0));
    table->AddConnection(Connection(kPort, 5, kSlot, 56, 0));
    rig.SetProperty(TessellarParams::kRoutingTableProperty, MakeItem(table));
    rig.Apply();
    rig.Process();

    const std::vector<MIDI::CMIDIEvent>& heard = receiver->processor.lastMIDI;
    ASSERT_EQ(static_cast<int>(heard.size()), CMIDIDistribution::kEventCapacity);
    for (int i = 0; i < CMIDIDistribution::kEventCapacity; ++i)
    {
        ASSERT_EQ(heard[static_cast<std::size_t>(i)].GetData()[1], i % 128) << "event " << i;
        ASSERT_EQ(heard[static_cast<std::size_t>(i)].GetData()[2], i / 128) << "event " << i;
        ASSERT_EQ(heard[static_cast<std::size_t>(i)].GetTime(), i * burst.emitStep) << "event " << i;
    }
    EXPECT_EQ(midi.GetPort(5).GetBuiltCount(), CMIDIDistribution::kEventCapacity);
    EXPECT_EQ(midi.GetTouchedBytes(),
              CMIDIDistribution::kEventCapacity * sizeof(MIDI::CMIDIEvent) + (buffers - 1) * busyPart)
        << "the other buses hold their busy part alone";
}

// MIDI beyond the room of what carries it in a block (a bus, the host's port, the merged input of a
// slot that hears two buses) is lost past the first 4,096 events, which go on in order; so are the
// releases a full bus refuses for a slot left out while it held notes there, and what the host layer
// in front of the chain left out of its input. The warning names how many were left out, once per
// episode, written by the upkeep once the episode has ended (a second without a loss): blocks that
// lose some less than a second apart are one episode, told with all it lost. The blocks count
// without logging or allocating; a chain that stops tells what its episode lost so far.
TEST(TessellarMIDI, MIDIBeyondTheRoomIsLeftOutAndToldOncePerEpisode)
{
    constexpr int kRoom = CMIDIDistribution::kEventCapacity;
    // A second of blocks at the rig's rate.
    constexpr int kSecond = 48000 / kHostBlock;
    using Rig = TChainRig<CStereoChain>;
    // What makes the next block lose (arm), what makes the blocks after it lose nothing (calm),
    // and what the first losing block is checked for.
    struct SLoss
    {
        std::function<void(Rig&)> arm;
        std::function<void(Rig&)> calm = [](Rig&) {};
        std::function<void(const CEventSink&)> check = [](const CEventSink&) {};
    };
    struct SCase
    {
        const char* what;
        std::function<SLoss(Rig&)> setUp;
        int lost; // by each losing block
    };
    // Slots that send counts[i] events in a losing block (100 in the others) from slot i to port
    // 5 + i (or the host), connections besides; slot 56 reads. What fits goes on, in order.
    const auto bursts = [](Rig& rig, std::vector<int> counts, std::vector<Connection> reading, bool toHost)
    {
        auto* table = new CMIDIRoutingTable();
        std::vector<std::shared_ptr<CFakePlugin>> senders;
        for (std::size_t i = 0; i < counts.size(); ++i)
        {
            CFakeSettings settings;
            settings.emitTime = 0.0;
            settings.emitCount = 100;
            settings.emitStep = static_cast<double>(kHostBlock) / counts[i];
            const int slot = static_cast<int>(i);
            senders.push_back(rig.Load(slot, settings));
            table->AddConnection(Connection(kSlot, slot, kPort, toHost ? 0 : 5 + slot, 0));
        }
        for (const Connection& connection : reading)
            table->AddConnection(connection);
        std::shared_ptr<CFakePlugin> receiver = rig.Load(56, CFakeSettings());
        receiver->processor.lastMIDI.reserve(2 * kRoom);
        rig.SetProperty(TessellarParams::kRoutingTableProperty, MakeItem(table));
        rig.Apply();
        const auto emit = [senders](std::vector<int> sent)
        {
            return [senders, sent](Rig&)
            {
                for (std::size_t i = 0; i < senders.size(); ++i)
                    senders[i]->processor.Settings().emitCount = sent[i];
            };
        };
        SLoss loss;
        loss.arm = emit(counts);
        loss.calm = emit(std::vector<int>(counts.size(), 100));
        loss.check = [receiver, toHost](const CEventSink& host)
        {
            const std::vector<MIDI::CMIDIEvent>& heard = toHost ? host.events : receiver->processor.lastMIDI;
            ASSERT_EQ(static_cast<int>(heard.size()), CMIDIDistribution::kEventCapacity);
            for (std::size_t i = 1; i < heard.size(); ++i)
                ASSERT_LE(heard[i - 1].GetTime(), heard[i].GetTime()) << "event " << i;
        };
        return loss;
    };
    const SCase cases[] = {
        {"a bus", [&](Rig& rig) { return bursts(rig, {5000}, {Connection(kPort, 5, kSlot, 56, 0)}, false); },
         5000 - kRoom},
        {"a slot's merged input",
         [&](Rig& rig)
         {
             return bursts(rig, {3000, 3000},
                           {Connection(kPort, 5, kSlot, 56, 0), Connection(kPort, 6, kSlot, 56, 0)}, false);
         },
         6000 - kRoom},
        {"the host's port", [&](Rig& rig) { return bursts(rig, {5000}, {}, true); }, 5000 - kRoom},
        // Slot 8 fills the bus with notes for the next block (128 keys held at its end), in which it
        // is left out: the bus, full, refuses the releases of its notes.
        {"the releases a full bus refuses",
         [](Rig& rig)
         {
             CFakeSettings settings;
             settings.emitTime = kHostBlock;
             settings.emitCount = kRoom;
             rig.Load(8, settings);
             rig.Load(56, CFakeSettings())->processor.lastMIDI.reserve(2 * kRoom);
             auto* table = new CMIDIRoutingTable();
             table->AddConnection(Connection(kSlot, 8, kPort, 5, 0));
             table->AddConnection(Connection(kPort, 5, kSlot, 56, 0));
             rig.SetProperty(TessellarParams::kRoutingTableProperty, MakeItem(table));
             rig.SetParam(TessellarParams::kFirstPower, 1.0);
             rig.SetParam(TessellarParams::kColumns, 2);
             rig.Apply();
             SLoss loss;
             loss.arm = [](Rig& rig)
             {
                 rig.SetParam(TessellarParams::kColumns, 3);
                 rig.Apply();
                 rig.Process();
                 rig.SetParam(TessellarParams::kColumns, 2);
                 rig.Apply();
             };
             return loss;
         },
         128},
        {"the host layer's input",
         [](Rig&)
         {
             SLoss loss;
             loss.arm = [](Rig& rig) { rig.filter.CountLostInput(904); };
             return loss;
         },
         904},
    };
    const auto entry = [](std::int64_t lost)
    {
        return std::to_string(lost) +
               " MIDI messages left out: a block held more than a MIDI bus of the chain or a slot's MIDI "
               "input has room for (4,096 messages a block)";
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CHostingLog log;
        Rig rig;
        rig.Init(1, kHostBlock);
        const SLoss loss = c.setUp(rig);
        CEventSink host;
        host.events.reserve(2 * kRoom);
        const auto block = [&]
        {
            host.events.clear();
            rig.Process(false, nullptr, &host);
        };
        const auto lose = [&]
        {
            loss.arm(rig);
            block();
            loss.calm(rig);
        };
        const auto quiet = [&](int blocks)
        {
            for (int b = 0; b < blocks; ++b)
                block();
        };
        const auto upkeep = [&] { rig.filter.Upkeep(rig.variations.GetEnd().GetCustomPropertyValues()); };
        std::vector<std::string> told;

        // Two losses a few blocks apart, then almost a second without: one episode, not told yet.
        lose();
        loss.check(host);
        upkeep();
        quiet(10);
        loss.arm(rig);
        {
            Velto::Tests::CRealTimeRegion region;
            block();
            region.Close();
            EXPECT_EQ(region.Allocations(), 0);
        }
        loss.calm(rig);
        quiet(kSecond - 1);
        upkeep();
        EXPECT_TRUE(log.Entries().empty()) << "told only once it has ended";
        // The block that ends it allocates nothing either, and logs nothing; the upkeep tells it
        // whole.
        {
            Velto::Tests::CRealTimeRegion region;
            block();
            region.Close();
            EXPECT_EQ(region.Allocations(), 0);
        }
        EXPECT_TRUE(log.Entries().empty()) << "nothing is logged on the audio thread";
        upkeep();
        told.push_back(entry(2 * c.lost));
        EXPECT_EQ(log.Entries(), told);

        // A chain that stops tells what the episode it was in has lost so far.
        lose();
        rig.filter.Stop();
        upkeep();
        told.push_back(entry(c.lost));
        EXPECT_EQ(log.Entries(), told);
        EXPECT_EQ(rig.filter.GetDroppedMIDIEvents(), 3 * static_cast<std::int64_t>(c.lost));
    }
}

// Losses that come back are folded into the episode they continue, however often an upkeep runs
// (offline, one runs after every block): a loss every other block for two seconds is one line. A
// flood that never ends is told every ten seconds with what it lost meanwhile, not never.
TEST(TessellarMIDI, RepeatedLossesAreFoldedIntoOneReport)
{
    constexpr int kSecond = 48000 / kHostBlock;
    struct SCase
    {
        const char* what;
        int blocks;
        int every; // a block in so many loses 904 events
        std::vector<std::int64_t> told;
    };
    const SCase cases[] = {
        {"every other block for two seconds", 2 * kSecond, 2, {kSecond * 904}},
        {"every block for ten seconds and a bit", 10 * kSecond + 10, 1, {10 * kSecond * 904, 10 * 904}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CHostingLog log;
        TChainRig<CStereoChain> rig;
        rig.Init(1, kHostBlock);
        const auto upkeep = [&] { rig.filter.Upkeep(rig.variations.GetEnd().GetCustomPropertyValues()); };
        for (int b = 0; b < c.blocks + kSecond; ++b)
        {
            if (b < c.blocks && b % c.every == 0)
                rig.filter.CountLostInput(904);
            rig.Process();
            upkeep();
        }
        std::vector<std::string> told;
        for (const std::int64_t lost : c.told)
            told.push_back(std::to_string(lost) +
                           " MIDI messages left out: a block held more than a MIDI bus of the chain or a slot's "
                           "MIDI input has room for (4,096 messages a block)");
        EXPECT_EQ(log.Entries(), told);
    }
}

} // namespace
} // namespace PluginsFilters::Tests
