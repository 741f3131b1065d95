#pragma once

// Moves MIDI between the host and the chain's slots through numbered ports. Port 0 is the host's
// side: its input is what the host delivers with the block, what slots send to it goes to the
// host. Ports 1 and up are internal buses that carry a slot's output to later slots in the same
// block (or, for events stamped past the block, to any slot in the next one). The routing table
// says which port feeds which slot and which slot feeds which port.
//
// Every port and the merge buffer have room for kEventCapacity events a block; that room is
// touched, and so costs memory, only where events go: an idle bus costs nothing for it.
//
// Threads: audio thread only, inside the chain's block, but for construction and Reserve. Every
// buffer is reserved before the first block (at construction, or by the owner while it sets up);
// routing allocates nothing. The routing table is borrowed: the chain holds the property value
// that owns it and swaps it only between blocks.

#include "audio/dsp/ProcessData.h"
#include "audio/midi/BufferMIDITarget.h"
#include "audio/midi/MIDITargetMux.h"
#include "core/Array.h"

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
        // The default routing, inline: it is what nearly every slot has, on every block.
        if (slot >= 0 && slot < kRoutedSlots && ((m_defaultRoutes >> slot) & 1u) != 0)
        {
            record.midiInput = hostInput;
            record.midiOutput = nullptr;
            return;
        }
        RouteFromTable(slot, hostInput, record);
    }
    // Port 0's events of this block (those earlier than sampleCount) to the host; target may be
    // null.
    void SendToHost(Velto::Audio::MIDI::IMIDITarget* target, int sampleCount);
    // Drops what this block consumed and carries later events into the next block.
    void Advance(int sampleCount);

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
    Velto::Audio::MIDI::CBufferMIDITarget& GetPort(int port) { return m_ports[port]; }

private:
    // One connection of a slot, in table order: a port that feeds it, or a port it feeds.
    struct SRoute
    {
        std::int16_t port;
        std::int8_t channel;
        bool input;
    };

    void BuildRoutes();
    void RouteFromTable(int slot, const Velto::Audio::DSP::IConstMIDIEvents* hostInput,
                        Velto::Audio::DSP::CProcessData& record);
    void RouteInput(int port, int channel, const Velto::Audio::DSP::IConstMIDIEvents* hostInput, double n,
                    int& inputs, bool& direct, Velto::Audio::DSP::CProcessData& record);
    void RouteOutput(int port, Velto::Audio::DSP::CProcessData& record);

    int m_portCount;
    std::unique_ptr<Velto::Audio::MIDI::CBufferMIDITarget[]> m_ports;
    Velto::Audio::MIDI::CMIDITargetMux m_slotOutput;
    Velto::Audio::MIDI::CBufferMIDITarget m_merge;
    const Velto::Audio::PluginHost::CMIDIRoutingTable* m_table = nullptr;
    // Slot s's routes are m_routes[m_slotFirst[s]] up to m_slotFirst[s + 1]; valid while m_routed.
    std::unique_ptr<SRoute[]> m_routes;
    int m_slotFirst[kRoutedSlots + 1] = {};
    bool m_routed = false;
    // Bit s: slot s hears the host's input alone, on every channel, and feeds no port. Worked
    // out with the routes; 0 without a table or routes.
    std::uint64_t m_defaultRoutes = 0;
};

} // namespace PluginsFilters
