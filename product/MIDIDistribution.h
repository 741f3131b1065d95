#pragma once

// Moves MIDI between the host and the chain's slots through numbered ports. Port 0 is the host's
// side: its input is what the host delivers with the block, what slots send to it goes to the
// host. Ports 1 and up are internal buses that carry a slot's output to later slots in the same
// block (or, for events stamped past the block, to any slot in the next one). The routing table
// says which port feeds which slot and which slot feeds which port.
//
// Every port and the merge buffer have room for kEventCapacity events a block. The part a busy
// block fills (CBufferMIDITarget::kBusyBlockEvents) is made resident with the room, so that the
// audio thread does not fault on it; the rest is touched, and so costs memory, only where events
// go: an idle bus costs that part alone. What a full buffer refuses (a bus or the host's port a
// slot sends to, the merged input of a slot that hears several) is lost and counted, for the
// owner to tell the user off the audio thread.
//
// A slot the chain leaves out for a while (its row switched off, soloed away or beyond Rows or
// Columns) hears nothing meanwhile, also not the note-offs of the notes it was playing: its
// plug-in would hold them for good once the slot runs again. So the distribution follows the
// notes (and sustain pedals) each slot was sent, and a slot that runs again after a block without
// it first gets the releases of what it still holds, at frame 0, ahead of that block's events.
// What a slot sends out through its routes is followed the same way: when it is left out, the
// ports it sent notes to (the slots reading them, or the host) get the releases at the start of
// the next block, since its plug-in, not running, will not end them.
// A new routing table can do the same to a slot that runs on: one that no longer hears a port (or
// a channel of it) that it heard is released as it would be after a block without it, and the
// ports a slot no longer feeds get the releases of what it sent out, at the start of the next
// block.
//
// Threads: audio thread only, inside the chain's block, but for construction and Reserve. Every
// buffer is reserved before the first block (at construction, or by the owner while it sets up);
// routing allocates nothing. The routing table is borrowed: the chain holds the property value
// that owns it and swaps it only between blocks.

#include "audio/dsp/ProcessData.h"
#include "audio/midi/BufferMIDITarget.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Velto::Audio::PluginHost
{
class CMIDIRoutingTable;
}

namespace PluginsFilters
{

class CMIDIDistribution
{
public:
    static constexpr int kEventCapacity = 4096;
    static constexpr int kMaxSlotOutputs = 17;

    // Every port and the merge buffer get room for `eventCapacity` events (Reserve can add more).
    explicit CMIDIDistribution(int portCount, int eventCapacity = kEventCapacity);
    CMIDIDistribution(const CMIDIDistribution&) = delete;
    CMIDIDistribution& operator=(const CMIDIDistribution&) = delete;
    ~CMIDIDistribution();

    // Slots whose routes are worked out when the table is set; others are looked up in the table.
    static constexpr int kRoutedSlots = 64;
    static_assert(kRoutedSlots <= 64, "one bit per slot in m_defaultRoutes");
    // Connections worked out in advance; a larger table is looked up on every block instead.
    static constexpr int kRouteCapacity = 4096;

    // Borrowed; null: slots get no MIDI. Works out each slot's routes (no allocation); a table must
    // not change while it is set.
    void SetRoutingTable(const Velto::Audio::PluginHost::CMIDIRoutingTable* table);
    const Velto::Audio::PluginHost::CMIDIRoutingTable* GetRoutingTable() const { return m_table; }

    // Sets the record's MIDI input and output for slot `slot`, just before it runs. hostInput may
    // be null.
    void RouteSlot(int slot, const Velto::Audio::DSP::IConstMIDIEvents* hostInput,
                   Velto::Audio::DSP::CProcessData& record)
    {
        if (slot < 0 || slot >= kRoutedSlots)
        {
            RouteFromTable(slot, hostInput, record);
            return;
        }
        const std::uint64_t bit = std::uint64_t{1} << slot;
        // The default routing and none at all, inline: they are what nearly every slot has, on
        // every block.
        if ((m_defaultRoutes & bit) != 0)
        {
            record.midiInput = hostInput;
            record.midiOutput = nullptr;
        }
        else if ((m_unrouted & bit) != 0)
        {
            record.midiInput = nullptr;
            record.midiOutput = nullptr;
        }
        else
            RouteFromTable(slot, hostInput, record);
        if ((m_heldSlots & (~(m_routedBefore | m_routedNow) | m_deafened) & bit) != 0)
            ReleaseHeld(slot, record);
        m_deafened &= ~bit;
        m_routedNow |= bit;
        if (record.midiInput != nullptr && (record.midiInput == hostInput ? HostInputHasEvents(*hostInput)
                                                                          : record.midiInput->GetCount() > 0))
            FollowNotes(slot, *record.midiInput);
    }

    // Port 0's events of this block (those earlier than sampleCount) to the host; target may be
    // null.
    void SendToHost(Velto::Audio::MIDI::IMIDITarget* target, int sampleCount);
    // Drops what this block consumed and carries later events into the next block.
    void Advance(int sampleCount);
    // The events a full buffer refused since the last call (each port an event did not reach
    // counts once); the count starts again from 0.
    std::int64_t TakeDroppedEvents()
    {
        const std::int64_t dropped = m_dropped;
        m_dropped = 0;
        return dropped;
    }

    // Grows the host's port and the merge buffer to room for `eventCapacity` events, and the
    // internal buses (ports 1 and up) to `busCapacity` (each at most kEventCapacity); never
    // shrinks. Allocates: off the audio thread, while processing is set up.
    void Reserve(int eventCapacity, int busCapacity);
    // The host port's and the merge buffer's room.
    int GetEventCapacity() const { return m_merge.GetCapacity(); }
    // What every buffer holds room for, in bytes.
    std::size_t GetReservedBytes() const;
    // How much of that room events have been written to, in bytes: what the buffers cost.
    std::size_t GetTouchedBytes() const;

    int GetPortCount() const { return m_portCount; }
    // A port handed out may be written to: Advance then looks at it.
    Velto::Audio::MIDI::CBufferMIDITarget& GetPort(int port)
    {
        MarkWritten(port);
        return m_ports[port];
    }

private:
    // One connection of a slot, in table order: a port that feeds it, or a port it feeds.
    struct SRoute
    {
        std::int16_t port;
        std::int8_t channel;
        bool input;
    };

    void MarkWritten(int port)
    {
        if (port >= 0 && port < kMarkedPorts)
            m_writtenPorts |= std::uint64_t{1} << port;
    }
    void BuildRoutes();
    // What each slot hears and feeds under the table now set; marks the slots that hear less.
    void FollowReach();
    // Whether a connection of the table routes a port to a slot or a slot to a port that exists:
    // then the slot, and the route it makes. (A template only so that this header need not know
    // the table's connection type.)
    template <class Connection> bool ReadConnection(const Connection& c, int& slot, SRoute& route) const;
    void RouteFromTable(int slot, const Velto::Audio::DSP::IConstMIDIEvents* hostInput,
                        Velto::Audio::DSP::CProcessData& record);
    void RouteInput(int port, int channel, const Velto::Audio::DSP::IConstMIDIEvents* hostInput, double n,
                    int& inputs, bool& direct, Velto::Audio::DSP::CProcessData& record);
    void RouteOutput(int port, Velto::Audio::DSP::CProcessData& record);
    // The host's input, which every slot of the default routing reads, is asked once a block
    // whether it holds events (most blocks bring none); Advance forgets the answer. A slot's own
    // merged input is asked each time: the same buffer holds another slot's events next.
    bool HostInputHasEvents(const Velto::Audio::DSP::IConstMIDIEvents& hostInput)
    {
        if (m_hostInputEvents < 0)
            m_hostInputEvents = hostInput.GetCount() > 0 ? 1 : 0;
        return m_hostInputEvents != 0;
    }
    // What the slot was sent this block: notes and pedals pressed and released.
    void FollowNotes(int slot, const Velto::Audio::DSP::IConstMIDIEvents& events);
    // What the slot now running sends through its routes.
    void FollowOutput(const Velto::Audio::MIDI::IConstMIDIEvent& event);
    // Slots that sent notes out and did not run in this block: their ports get the releases at
    // `time` (the block's end, which Advance makes the next block's start).
    void ReleaseSentBy(std::uint64_t slots, double time);
    // The slot runs after a block without it: note-offs (and pedal releases) for what it holds,
    // at frame 0, ahead of the record's input.
    void ReleaseHeld(int slot, Velto::Audio::DSP::CProcessData& record);

    // Per slot, the notes it holds (a bit per key, per channel) and the channels whose sustain
    // pedal is down. A slot's record is valid while its bit of m_heldSlots is set (it is cleared
    // when the bit is set again): a slot that stops playing costs nothing to forget.
    struct SHeldNotes
    {
        std::uint64_t keys[16][2];
        std::uint16_t pedals;
        // For what a slot sends: the ports it sent to.
        std::uint32_t ports;
    };
    // One event's part in what `held` holds, for slot bit `bit` of `valid` (a press makes the
    // record valid, clearing it first).
    static void Follow(SHeldNotes& held, std::uint64_t& valid, std::uint64_t bit,
                       const Velto::Audio::MIDI::IConstMIDIEvent& event);
    // Note-offs and pedal releases for what `held` holds, at `time`, to `target`.
    static void SendReleases(const SHeldNotes& held, double time, Velto::Audio::MIDI::IMIDITarget& target);
    // The same to port p when it exists, which Advance then moves on.
    void SendReleasesToPort(const SHeldNotes& held, double time, int p);

    // The running slot's events to the ports of its routes; what a full port refuses is counted.
    bool SendToPorts(const Velto::Audio::MIDI::IConstMIDIEvent& event);
    bool SendToPorts(const Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>& events);
    // Into a buffer of ours, counting what it refuses.
    void Receive(Velto::Audio::MIDI::CBufferMIDITarget& buffer,
                 const Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>& events);
    void Receive(Velto::Audio::MIDI::CBufferMIDITarget& buffer, const Velto::Audio::MIDI::IConstMIDIEvent& event)
    {
        if (!buffer.ReceiveEvent(event))
            ++m_dropped;
    }

    // The slot output every routed slot writes to: follows what the running slot sends, then
    // hands it to the ports of its routes.
    class CFollowedOutput final : public Velto::Audio::MIDI::IMIDITarget
    {
    public:
        explicit CFollowedOutput(CMIDIDistribution& owner) : m_owner(owner) {}
        bool ReceiveEvent(const Velto::Audio::MIDI::IConstMIDIEvent& event) override;
        bool ReceiveEvents(
            const Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>& events) override;

    private:
        CMIDIDistribution& m_owner;
    };
    // The most releases one slot can be owed: every key and the pedal on every channel.
    static constexpr int kMaxReleases = 16 * 129;

    int m_portCount;
    std::unique_ptr<Velto::Audio::MIDI::CBufferMIDITarget[]> m_ports;
    // The ports the slot now running sends to, in table order.
    Velto::Audio::MIDI::CBufferMIDITarget* m_outputPorts[kMaxSlotOutputs] = {};
    int m_outputPortCount = 0;
    Velto::Audio::MIDI::CBufferMIDITarget m_merge;
    const Velto::Audio::PluginHost::CMIDIRoutingTable* m_table = nullptr;
    // The routes and the slots' note records live in pages of their own (m_room, m_roomBytes),
    // all of them made resident at construction: the audio thread writes them (a table taken
    // between blocks, a note played into any slot) and must never be the first to touch a page.
    void* m_room = nullptr;
    std::size_t m_roomBytes = 0;
    // Slot s's routes are m_routes[m_slotFirst[s]] up to m_slotFirst[s + 1]; valid while m_routed.
    SRoute* m_routes = nullptr;
    int m_slotFirst[kRoutedSlots + 1] = {};
    bool m_routed = false;
    // Bit s: slot s hears the host's input alone, on every channel, and feeds no port. Worked
    // out with the routes; 0 without a table or routes.
    std::uint64_t m_defaultRoutes = 0;
    // Bit s: slot s hears no port and feeds none (every slot while there is no table). Worked out
    // with the routes.
    std::uint64_t m_unrouted = ~std::uint64_t{0};
    SHeldNotes* m_held = nullptr;
    std::uint64_t m_heldSlots = 0;    // bit s: m_held[s] is valid and may hold something
    std::uint64_t m_routedNow = 0;    // bit s: slot s was routed in this block
    std::uint64_t m_routedBefore = 0; // bit s: slot s was routed in the block before
    // Per slot and port, what the table lets the slot hear of the port: bit c - 1 for channel c.
    static constexpr int kFollowedPorts = 32;
    std::uint16_t m_heard[kRoutedSlots][kFollowedPorts] = {};
    // Per slot, the ports the table lets it feed, a bit per port.
    std::uint32_t m_feeds[kRoutedSlots] = {};
    // Bit s: a new table took away something slot s heard; it is released when it next runs.
    std::uint64_t m_deafened = 0;
    // Whether the host's input holds events in this block: -1 not asked yet.
    int m_hostInputEvents = -1;
    // A resumed slot's input: its releases, then what the block brings it.
    Velto::Audio::MIDI::CBufferMIDITarget m_releases;
    // Per slot, the notes it sent out and still sounds in the ports' readers; valid as m_held's.
    SHeldNotes* m_sent = nullptr;
    std::uint64_t m_sentSlots = 0;
    // Bit p: port p was written to since the last Advance, or kept events for the next block.
    // Ports past the mask are always asked: most blocks write to none, and each port is its own
    // cache line to read.
    static constexpr int kMarkedPorts = 64;
    std::uint64_t m_writtenPorts = 0;
    // The slot whose outputs m_outputPorts holds (-1: none) and those outputs' ports.
    int m_producer = -1;
    std::uint32_t m_producerPorts = 0;
    CFollowedOutput m_followedOutput{*this};
    // Events the buffers refused since TakeDroppedEvents (a plug-in may send any number).
    std::int64_t m_dropped = 0;
};

} // namespace PluginsFilters
