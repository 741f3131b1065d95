/*
 * Carries MIDI events between the host and plug-in slots through numbered ports, block by block.
 * SetRoutingTable packs the table's connections into routes for each slot; RouteFromTable then
 * points a slot's record at its input and at an output that copies events to the slot's ports
 * while noting which keys and pedals sound. SendToHost hands over port 0, and Advance ends the
 * block by releasing what lost its way and moving the ports on. The merge and release buffers are
 * shared by all slots, so a slot must use its input before the next one is routed.
 */
#include "product/MIDIDistribution.h"

#include "audio/midi/ChannelMessageBytes.h"
#include "audio/midi/MIDIEventAccessors.h"
#include "audio/midi/MissedReleases.h"
#include "audio/pluginhost/MIDIRoutingTable.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

namespace PluginsFilters
{

using Velto::Audio::DSP::CProcessData;
using Velto::Audio::DSP::IConstMIDIEvents;
using Velto::Audio::MIDI::CBufferMIDITarget;
using Velto::Audio::PluginHost::CMIDIRoutingTable;

// A negative port count is taken as zero. The held notes, the sent notes and the routes share one
// anonymous mapping, laid out in that order.
CMIDIDistribution::CMIDIDistribution(int portCount, int eventCapacity)
    : m_portCount(portCount > 0 ? portCount : 0),
      m_ports(new CBufferMIDITarget[static_cast<size_t>(portCount > 0 ? portCount : 0)])
{
    Reserve(eventCapacity, eventCapacity);
    // Lets the routes follow the two note arrays without padding: their offset, 2 * notes, is a
    // multiple of SRoute's alignment. The mapping itself starts on a page boundary.
    static_assert(alignof(SHeldNotes) >= alignof(SRoute) && sizeof(SHeldNotes) % alignof(SRoute) == 0);
    const std::size_t notes = kRoutedSlots * sizeof(SHeldNotes);
    m_roomBytes = 2 * notes + kRouteCapacity * sizeof(SRoute);
    m_room = mmap(nullptr, m_roomBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, not null. The destructor does not run after a throwing
    // constructor, and here there is no mapping to give back.
    if (m_room == MAP_FAILED)
    {
        m_room = nullptr;
        throw std::bad_alloc();
    }
    auto* bytes = static_cast<unsigned char*>(m_room);
    // Written through here, so that every page is resident before the first block: a note played
    // into any slot, or any table, may write any of them, and a page the audio thread wrote first
    // would have it wait on the kernel. (A slot's record is still cleared when first needed.)
    std::memset(bytes, 0, m_roomBytes);
    m_held = reinterpret_cast<SHeldNotes*>(bytes);
    m_sent = reinterpret_cast<SHeldNotes*>(bytes + notes);
    m_routes = reinterpret_cast<SRoute*>(bytes + 2 * notes);
    // Placement new starts the lifetime of each record in the raw memory, which the casts above do
    // not do.
    for (int s = 0; s < kRoutedSlots; ++s)
    {
        ::new (static_cast<void*>(m_held + s)) SHeldNotes;
        ::new (static_cast<void*>(m_sent + s)) SHeldNotes;
    }
    for (int r = 0; r < kRouteCapacity; ++r)
        ::new (static_cast<void*>(m_routes + r)) SRoute;
}

// Both capacities are clamped to 0..kEventCapacity. Buffers only grow: a request below the present
// capacity leaves a buffer as it is.
void CMIDIDistribution::Reserve(int eventCapacity, int busCapacity)
{
    const int capacity = std::clamp(eventCapacity, 0, kEventCapacity);
    const int busRoom = std::clamp(busCapacity, 0, kEventCapacity);
    for (int p = 0; p < m_portCount; ++p)
    {
        // Port 0 collects what goes to the host and is sized by eventCapacity; the other ports
        // carry events between slots and are sized by busCapacity.
        const int room = p == 0 ? capacity : busRoom;
        if (room > m_ports[p].GetCapacity())
            m_ports[p].Reserve(room);
    }
    if (capacity > m_merge.GetCapacity())
        m_merge.Reserve(capacity);
    // A resumed slot's input is at most what the merge or the host's port hand it, after its
    // releases.
    if (capacity + kMaxReleases > m_releases.GetCapacity())
        m_releases.Reserve(capacity + kMaxReleases);
    // What a busy block writes to each buffer is resident before any block: the audio thread never
    // touches a fresh page of them unless a block brings more.
    constexpr int kResident = CBufferMIDITarget::kBusyBlockEvents;
    for (int p = 0; p < m_portCount; ++p)
        m_ports[p].MakeResident(kResident);
    m_merge.MakeResident(kResident);
    m_releases.MakeResident(kResident);
}

// Sums the capacity of the event buffers only; the mapping with the notes and routes is not
// included.
std::size_t CMIDIDistribution::GetReservedBytes() const
{
    std::size_t events = static_cast<std::size_t>(m_merge.GetCapacity() + m_releases.GetCapacity());
    for (int p = 0; p < m_portCount; ++p)
        events += static_cast<std::size_t>(m_ports[p].GetCapacity());
    return events * sizeof(Velto::Audio::MIDI::CMIDIEvent);
}

// The same sum as GetReservedBytes, but over the events built so far instead of the capacities.
std::size_t CMIDIDistribution::GetTouchedBytes() const
{
    std::size_t events = static_cast<std::size_t>(m_merge.GetBuiltCount() + m_releases.GetBuiltCount());
    for (int p = 0; p < m_portCount; ++p)
        events += static_cast<std::size_t>(m_ports[p].GetBuiltCount());
    return events * sizeof(Velto::Audio::MIDI::CMIDIEvent);
}

CMIDIDistribution::~CMIDIDistribution()
{
    // The mapping is returned without destroying its records one by one, which is only allowed
    // while both types are trivially destructible.
    static_assert(std::is_trivially_destructible_v<SHeldNotes> && std::is_trivially_destructible_v<SRoute>);
    if (m_room != nullptr)
        munmap(m_room, m_roomBytes);
}

// Keeps the pointer, not a copy, so the table must outlive its use here. The packed routes are
// made only in this call: a table changed in place needs another one. A null table leaves every
// slot unrouted.
void CMIDIDistribution::SetRoutingTable(const CMIDIRoutingTable* table)
{
    m_table = table;
    BuildRoutes();
    FollowReach();
}

// Reads a connection from the slot's side: port to slot is an input with its channel, slot to port
// is an output whose channel is ignored. After false, slot and route may already be written and
// must not be used.
template <class Connection>
bool CMIDIDistribution::ReadConnection(const Connection& c, int& slot, SRoute& route) const
{
    if (c.destinationType == CMIDIRoutingTable::kPluginSlot && c.sourceType == CMIDIRoutingTable::kMIDIPort)
    {
        slot = c.destinationIndex;
        route = SRoute{static_cast<std::int16_t>(c.sourceIndex), static_cast<std::int8_t>(c.channel), true};
    }
    else if (c.sourceType == CMIDIRoutingTable::kPluginSlot &&
             c.destinationType == CMIDIRoutingTable::kMIDIPort)
    {
        slot = c.sourceIndex;
        route = SRoute{static_cast<std::int16_t>(c.destinationIndex), 0, false};
    }
    else
        return false;
    // Connections to ports that do not exist are skipped, as the lookup skips them.
    const int port = route.input ? c.sourceIndex : c.destinationIndex;
    // Tests the index as the table gives it, not the copy narrowed to 16 bits: port 65537 would
    // narrow to 1 and look valid.
    return slot >= 0 && slot < kRoutedSlots && port >= 0 && port < m_portCount;
}

// Works out which channels each slot hears from each followed port and which ports it feeds, then
// compares with the previous table. A slot that lost a channel is marked in m_deafened, since the
// note-off of a key it holds may no longer reach it. Marks add up over several table changes;
// nothing here clears them.
void CMIDIDistribution::FollowReach()
{
    std::uint16_t heard[kRoutedSlots][kFollowedPorts] = {};
    std::uint32_t feeds[kRoutedSlots] = {};
    if (m_table != nullptr)
        for (const CMIDIRoutingTable::MIDIConnection& c : m_table->connections)
        {
            int slot = -1;
            SRoute route{};
            if (!ReadConnection(c, slot, route) || route.port >= kFollowedPorts)
                continue;
            if (route.input)
            {
                // Channel 0 is every channel; a channel no event has lets nothing through.
                const std::uint16_t channels = c.channel == 0 ? std::uint16_t{0xFFFF}
                                               : c.channel >= 1 && c.channel <= 16
                                                   ? static_cast<std::uint16_t>(1u << (c.channel - 1))
                                                   : std::uint16_t{0};
                // Connections from the same port add up: channels 1 and 3 give 0x1 | 0x4 = 0x5. If
                // the slot heard every channel before, 0xFFFF & ~0x5 = 0xFFFA is lost and the slot
                // is marked.
                heard[slot][route.port] |= channels;
            }
            else
                feeds[slot] |= std::uint32_t{1} << route.port;
        }
    for (int s = 0; s < kRoutedSlots; ++s)
    {
        for (int p = 0; p < kFollowedPorts; ++p)
            if ((m_heard[s][p] & ~heard[s][p]) != 0)
                m_deafened |= std::uint64_t{1} << s;
        std::copy(heard[s], heard[s] + kFollowedPorts, m_heard[s]);
        m_feeds[s] = feeds[s];
    }
}

// Groups the connections by slot with a counting sort: count, turn the counts into start
// positions, then place. m_routed stays false until the routes are complete, and an early return
// leaves RouteFromTable to search the table itself.
void CMIDIDistribution::BuildRoutes()
{
    m_routed = false;
    m_defaultRoutes = 0;
    m_unrouted = m_table == nullptr ? ~std::uint64_t{0} : 0;
    if (m_table == nullptr)
        return;
    int counts[kRoutedSlots] = {};
    int total = 0;
    for (const CMIDIRoutingTable::MIDIConnection& c : m_table->connections)
    {
        int slot = -1;
        SRoute route{};
        // A channel a route cannot hold leaves the table to the lookup on every block.
        if (c.channel < -128 || c.channel > 127)
            return;
        if (ReadConnection(c, slot, route))
        {
            ++counts[slot];
            ++total;
        }
    }
    if (total > kRouteCapacity)
        return;
    // Slot s owns the routes from m_slotFirst[s] up to, but not including, m_slotFirst[s + 1].
    // Counts of 2, 0 and 1 give the starts 0, 2, 2 and 3, so an empty slot has two equal bounds.
    m_slotFirst[0] = 0;
    for (int s = 0; s < kRoutedSlots; ++s)
        m_slotFirst[s + 1] = m_slotFirst[s] + counts[s];
    int next[kRoutedSlots];
    for (int s = 0; s < kRoutedSlots; ++s)
        next[s] = m_slotFirst[s];
    // A second pass in table order keeps each slot's routes in the order of its connections, as
    // the direct search would meet them.
    for (const CMIDIRoutingTable::MIDIConnection& c : m_table->connections)
    {
        int slot = -1;
        SRoute route{};
        if (ReadConnection(c, slot, route))
            m_routes[static_cast<std::size_t>(next[slot]++)] = route;
    }
    m_routed = true;
    for (int s = 0; s < kRoutedSlots; ++s)
    {
        if (m_slotFirst[s + 1] == m_slotFirst[s])
            m_unrouted |= std::uint64_t{1} << s;
        if (m_slotFirst[s + 1] - m_slotFirst[s] != 1)
            continue;
        const SRoute& route = m_routes[static_cast<std::size_t>(m_slotFirst[s])];
        if (route.input && route.port == 0 && route.channel == 0)
            m_defaultRoutes |= std::uint64_t{1} << s;
    }
}

// Adds one input to the slot's record. A single source on all channels is passed by pointer
// without copying; a second source or a channel filter needs the merge buffer. With port 1 on all
// channels and then port 2 on channel 5, the first call passes port 1 directly, and the second
// copies port 1 into m_merge and adds the channel 5 events of port 2.
void CMIDIDistribution::RouteInput(int p, int channel, const IConstMIDIEvents* hostInput, double n,
                                   int& inputs, bool& direct, CProcessData& record)
{
    // Port 0's buffer holds what slots send to the host; reading from port 0 always means the
    // host's input.
    const IConstMIDIEvents* source = nullptr;
    if (p == 0)
        source = hostInput;
    else
    {
        m_ports[p].Sort();
        m_ports[p].LimitEvents(n);
        source = &m_ports[p].GetEvents();
    }
    if (inputs == 0 && channel == 0)
    {
        record.midiInput = source;
        direct = true;
    }
    else
    {
        // The source passed by pointer must move into the merge buffer before midiInput is
        // redirected, or its events would be lost. It may be null when the host gave no input.
        if (direct)
        {
            if (record.midiInput != nullptr)
                Receive(m_merge, *record.midiInput);
            direct = false;
        }
        record.midiInput = &m_merge.GetEvents();
        if (source != nullptr)
        {
            if (channel == 0)
                Receive(m_merge, *source);
            else
            {
                const int count = source->GetCount();
                for (int i = 0; i < count; ++i)
                    if (Velto::Audio::MIDI::GetChannel(source->GetAt(i)) == channel)
                        Receive(m_merge, source->GetAt(i));
            }
        }
    }
    ++inputs;
}

// The slot writes to m_followedOutput and not to a port, so one output can reach several ports and
// its notes are followed on the way.
void CMIDIDistribution::RouteOutput(int p, CProcessData& record)
{
    record.midiOutput = &m_followedOutput;
    // The mask has 32 bits, so a port from 32 on still receives events but is not remembered for
    // releases.
    if (p < 32)
        m_producerPorts |= std::uint32_t{1} << p;
    if (m_outputPortCount < kMaxSlotOutputs)
    {
        m_outputPorts[m_outputPortCount++] = &m_ports[p];
        MarkWritten(p);
    }
}

// Sets a slot's MIDI input and output for this block; both stay null without a table. The packed
// routes and the search through the table end in the same RouteInput and RouteOutput calls.
void CMIDIDistribution::RouteFromTable(int slot, const IConstMIDIEvents* hostInput, CProcessData& record)
{
    record.midiInput = nullptr;
    record.midiOutput = nullptr;
    // FollowOutput books events under this slot, so it must be set before the plug-in runs. A slot
    // outside the range gives -1 and its notes are not followed.
    m_producer = slot >= 0 && slot < kRoutedSlots ? slot : -1;
    m_producerPorts = 0;
    if (m_table == nullptr)
        return;
    const double n = record.sampleCount;
    int inputs = 0;
    bool direct = false;
    if (m_routed && slot >= 0 && slot < kRoutedSlots)
    {
        const int first = m_slotFirst[slot];
        const int end = m_slotFirst[slot + 1];
        // The default routing: the host's input alone, on every channel.
        if (end - first == 1 && m_routes[static_cast<std::size_t>(first)].input &&
            m_routes[static_cast<std::size_t>(first)].port == 0 &&
            m_routes[static_cast<std::size_t>(first)].channel == 0)
        {
            record.midiInput = hostInput;
            return;
        }
        m_outputPortCount = 0;
        m_merge.Clear();
        m_merge.LimitEvents(-1.0);
        for (int i = first; i < end; ++i)
        {
            const SRoute& route = m_routes[static_cast<std::size_t>(i)];
            if (route.input)
                RouteInput(route.port, route.channel, hostInput, n, inputs, direct, record);
            else
                RouteOutput(route.port, record);
        }
    }
    else
    {
        m_outputPortCount = 0;
        m_merge.Clear();
        m_merge.LimitEvents(-1.0);
        for (const CMIDIRoutingTable::MIDIConnection& c : m_table->connections)
        {
            if (c.destinationType == CMIDIRoutingTable::kPluginSlot && c.destinationIndex == slot &&
                c.sourceType == CMIDIRoutingTable::kMIDIPort)
            {
                if (c.sourceIndex >= 0 && c.sourceIndex < m_portCount)
                    RouteInput(c.sourceIndex, c.channel, hostInput, n, inputs, direct, record);
            }
            else if (c.sourceType == CMIDIRoutingTable::kPluginSlot && c.sourceIndex == slot &&
                     c.destinationType == CMIDIRoutingTable::kMIDIPort)
            {
                if (c.destinationIndex >= 0 && c.destinationIndex < m_portCount)
                    RouteOutput(c.destinationIndex, record);
            }
        }
    }
    // Sources were appended one after another, so the merged events need sorting by time. Input
    // passed by pointer skips this.
    if (record.midiInput == &m_merge.GetEvents())
    {
        m_merge.Sort();
        m_merge.LimitEvents(n);
    }
}

void CMIDIDistribution::SendToHost(Velto::Audio::MIDI::IMIDITarget* target, int sampleCount)
{
    if (m_portCount == 0 || target == nullptr)
        return;
    CBufferMIDITarget& port = m_ports[0];
    // Events at or after the block's end belong to the next block, which Advance carries them to.
    port.Sort();
    port.LimitEvents(sampleCount);
    if (port.GetEvents().GetCount() > 0)
        target->ReceiveEvents(port.GetEvents());
    // The limit was for this handover only; the port stays in use until Advance moves it on.
    port.LimitEvents(-1.0);
}

// Updates the record of keys and pedals that sound. The record is cleared only when its first key
// or pedal goes down, and until then releases are ignored, as nothing is held. Messages that are
// not channel messages are skipped.
void CMIDIDistribution::Follow(SHeldNotes& held, std::uint64_t& valid, std::uint64_t bit,
                               const Velto::Audio::MIDI::IConstMIDIEvent& event)
{
    using namespace Velto::Audio::MIDI::ChannelMessageBytes;
    SChannelMessage message;
    if (!ReadChannelMessage(event.GetData(), event.GetSize(), message))
        return;
    const int type = message.type;
    const int channel = message.channel;
    const int key = message.number;
    // The 128 keys take two 64-bit words: key 60 is bit 60 of word 0, and key 64 is bit 0 of word
    // 1.
    const std::uint64_t keyBit = std::uint64_t{1} << (key & 63);
    // A note-on with velocity 0 is a release in MIDI, so it goes on to the branch that clears the
    // key.
    const bool pressed = type == kNoteOnStatus && message.value != 0;
    const bool pedalDown = type == kControlChangeStatus && key == kSustainPedal && message.value >= kPedalDownFrom;
    if ((pressed || pedalDown) && (valid & bit) == 0)
    {
        held = SHeldNotes{};
        valid |= bit;
    }
    if ((valid & bit) == 0)
        return;
    if (pressed)
        held.keys[channel][key >> 6] |= keyBit;
    else if (type == kNoteOnStatus || type == kNoteOffStatus)
        held.keys[channel][key >> 6] &= ~keyBit;
    else if (type == kControlChangeStatus)
    {
        // One bit per channel, counted from 0. Resetting the controllers lifts the pedal but keeps
        // the keys, while the two messages that silence notes clear the keys and keep the pedal.
        const auto pedal = static_cast<std::uint16_t>(1u << channel);
        if (key == kSustainPedal)
            held.pedals = pedalDown ? held.pedals | pedal : held.pedals & ~pedal;
        else if (key == kResetAllControllers)
            held.pedals &= ~pedal;
        else if (key == kAllNotesOff || key == kAllSoundOff)
            held.keys[channel][0] = held.keys[channel][1] = 0;
    }
}

// Notes what the slot was given to play, so that ReleaseHeld can end it later. The slot must be
// within range: it is used as an index and a shift without a check.
void CMIDIDistribution::FollowNotes(int slot, const IConstMIDIEvents& events)
{
    const std::uint64_t bit = std::uint64_t{1} << slot;
    SHeldNotes& held = m_held[static_cast<std::size_t>(slot)];
    const int count = events.GetCount();
    for (int i = 0; i < count; ++i)
        Follow(held, m_heldSlots, bit, events.GetAt(i));
}

void CMIDIDistribution::FollowOutput(const Velto::Audio::MIDI::IConstMIDIEvent& event)
{
    if (m_producer < 0)
        return;
    const std::uint64_t bit = std::uint64_t{1} << m_producer;
    SHeldNotes& sent = m_sent[static_cast<std::size_t>(m_producer)];
    Follow(sent, m_sentSlots, bit, event);
    // Ports add up, so one fed in an earlier block is remembered as well. Without the valid bit
    // the record is left over from earlier use and must not be touched.
    if ((m_sentSlots & bit) != 0)
        sent.ports |= m_producerPorts;
}

// Counts what did not fit: with 10 events offered and a buffer growing from 250 to 256, 10 - 6 = 4
// are added to m_dropped.
void CMIDIDistribution::Receive(CBufferMIDITarget& buffer,
                                const Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>& events)
{
    const int before = buffer.GetCount();
    if (!buffer.ReceiveEvents(events))
        m_dropped += events.GetCount() - (buffer.GetCount() - before);
}

// Each port is offered the event even after another refused it. The answer is true if the drop
// counter did not move, which includes a slot with no ports.
bool CMIDIDistribution::SendToPorts(const Velto::Audio::MIDI::IConstMIDIEvent& event)
{
    const std::int64_t dropped = m_dropped;
    for (int i = 0; i < m_outputPortCount; ++i)
        Receive(*m_outputPorts[i], event);
    return m_dropped == dropped;
}

bool CMIDIDistribution::SendToPorts(
    const Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>& events)
{
    const std::int64_t dropped = m_dropped;
    for (int i = 0; i < m_outputPortCount; ++i)
        Receive(*m_outputPorts[i], events);
    return m_dropped == dropped;
}

// The note is followed before it is sent and whatever the ports answer, so a note-on that a full
// port refused still counts as sounding.
bool CMIDIDistribution::CFollowedOutput::ReceiveEvent(const Velto::Audio::MIDI::IConstMIDIEvent& event)
{
    m_owner.FollowOutput(event);
    return m_owner.SendToPorts(event);
}

bool CMIDIDistribution::CFollowedOutput::ReceiveEvents(
    const Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>& events)
{
    const int count = events.GetCount();
    for (int i = 0; i < count; ++i)
        m_owner.FollowOutput(events.GetAt(i));
    return m_owner.SendToPorts(events);
}

void CMIDIDistribution::SendReleases(const SHeldNotes& held, double time,
                                     Velto::Audio::MIDI::IMIDITarget& target)
{
    Velto::Audio::MIDI::SendReleases(held.keys, held.pedals, 0, 0, time, target);
}

void CMIDIDistribution::SendReleasesToPort(const SHeldNotes& held, double time, int p)
{
    if (p >= m_portCount)
        return;
    CBufferMIDITarget& port = m_ports[p];
    // The port may already hold events, so only the growth from here on counts as releases that
    // arrived.
    const int before = port.GetCount();
    SendReleases(held, time, port);
    MarkWritten(p);
    // A release a full port refused is lost as any other event.
    int owed = std::popcount(held.pedals);
    for (const auto& channel : held.keys)
        owed += std::popcount(channel[0]) + std::popcount(channel[1]);
    // One release is owed for each key and pedal bit: two keys and one pedal owe 3, and if the
    // port grew by 2, one is counted as dropped.
    m_dropped += owed - (port.GetCount() - before);
}

// Walks the set bits from the lowest: 0b1010 visits slots 1 and 3. Every port a slot fed gets the
// full set of releases, and the slot's bit is then cleared so that they are sent once.
void CMIDIDistribution::ReleaseSentBy(std::uint64_t slots, double time)
{
    for (; slots != 0; slots &= slots - 1)
    {
        const int slot = std::countr_zero(slots);
        const SHeldNotes& sent = m_sent[static_cast<std::size_t>(slot)];
        for (std::uint32_t ports = sent.ports; ports != 0; ports &= ports - 1)
            SendReleasesToPort(sent, time, std::countr_zero(ports));
        m_sentSlots &= ~(std::uint64_t{1} << slot);
    }
}

// Puts the releases of everything the slot holds ahead of its input for this block. The caller
// must know that the slot's bit in m_heldSlots is set, as a record without it is out of date.
void CMIDIDistribution::ReleaseHeld(int slot, CProcessData& record)
{
    const std::uint64_t bit = std::uint64_t{1} << slot;
    const SHeldNotes& held = m_held[static_cast<std::size_t>(slot)];
    // Clearing the bit leaves the record's contents alone, so held can still be read below.
    m_heldSlots &= ~bit;
    m_releases.Clear();
    m_releases.LimitEvents(-1.0);
    SendReleases(held, 0.0, m_releases);
    // With nothing to release, the slot keeps its input as it was routed and no events are copied.
    if (m_releases.GetCount() == 0)
        return;
    if (record.midiInput != nullptr)
        Receive(m_releases, *record.midiInput);
    // Stable: the releases stay ahead of the block's own events at frame 0.
    m_releases.Sort();
    record.midiInput = &m_releases.GetEvents();
}

// Called once at the end of a block, after the slots and SendToHost. Releases are written before
// the ports move because their time counts from the start of the present block: at 256 in a block
// of 256 samples, they land on frame 0 of the next.
void CMIDIDistribution::Advance(int sampleCount)
{
    // Put at the block's end, the releases of what slots left out sent are at the start of the
    // next block once the ports move on.
    if ((m_sentSlots & ~m_routedNow) != 0)
        ReleaseSentBy(m_sentSlots & ~m_routedNow, sampleCount);
    // A slot that ran keeps what it sent sounding where it still goes; the ports a new table no
    // longer lets it feed will not hear the releases from it.
    for (std::uint64_t slots = m_sentSlots; slots != 0; slots &= slots - 1)
    {
        const int slot = std::countr_zero(slots);
        SHeldNotes& sent = m_sent[static_cast<std::size_t>(slot)];
        // Ports the slot sent to but no longer feeds: 0b0110 sent and 0b0010 fed leaves 0b0100, so
        // port 2 gets the releases. Dropping the bit afterwards keeps them from being sent again.
        for (std::uint32_t lost = sent.ports & ~m_feeds[slot]; lost != 0; lost &= lost - 1)
            SendReleasesToPort(sent, sampleCount, std::countr_zero(lost));
        sent.ports &= m_feeds[slot];
    }
    // Until the next slot is routed, FollowOutput has no slot to book events under and ignores
    // them.
    m_producer = -1;
    m_hostInputEvents = -1;
    m_routedBefore = m_routedNow;
    m_routedNow = 0;
    // Most ports hold nothing in most blocks: only those written to, or still holding later
    // events, have anything to move on.
    const auto advance = [&](int p)
    {
        CBufferMIDITarget& port = m_ports[p];
        if (port.GetCount() == 0)
            return;
        port.Advance(sampleCount);
        if (port.GetCount() != 0)
            MarkWritten(p);
    };
    // The marks are copied and cleared before the loop, because advance marks a port again when it
    // still holds later events; clearing afterwards would lose those marks.
    std::uint64_t written = m_writtenPorts;
    m_writtenPorts = 0;
    for (; written != 0; written &= written - 1)
        if (const int p = std::countr_zero(written); p < m_portCount)
            advance(p);
    // Ports from kMarkedPorts on have no bit in the mask, so each is looked at in every block.
    for (int p = kMarkedPorts; p < m_portCount; ++p)
        advance(p);
}

} // namespace PluginsFilters
