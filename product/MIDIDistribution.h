#pragma once

// Moves MIDI between the host and the chain's slots through numbered ports. Port 0 is the host's
// side: its input is what the host delivers with the block, what slots send to it goes to the
// host. Ports 1 and up are internal buses that carry a slot's output to later slots in the same
// block (or, for events stamped past the block, to any slot in the next one). The routing table
// says which port feeds which slot and which slot feeds which port.
//
// Threads: audio thread only, inside the chain's block. Every buffer is reserved at construction;
// routing allocates nothing. The routing table is borrowed: the chain holds the property value
// that owns it and swaps it only between blocks.

#include "audio/dsp/ProcessData.h"
#include "audio/midi/BufferMIDITarget.h"
#include "audio/midi/MIDITargetMux.h"
#include "core/Array.h"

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

    explicit CMIDIDistribution(int portCount);
    CMIDIDistribution(const CMIDIDistribution&) = delete;
    CMIDIDistribution& operator=(const CMIDIDistribution&) = delete;
    ~CMIDIDistribution();

    // Borrowed; null: slots get no MIDI.
    void SetRoutingTable(const Velto::Audio::PluginHost::CMIDIRoutingTable* table) { m_table = table; }
    const Velto::Audio::PluginHost::CMIDIRoutingTable* GetRoutingTable() const { return m_table; }

    // Sets the record's MIDI input and output for slot `slot`, just before it runs. hostInput may
    // be null.
    void RouteSlot(int slot, const Velto::Audio::DSP::IConstMIDIEvents* hostInput,
                   Velto::Audio::DSP::CProcessData& record);
    // Port 0's events of this block (those earlier than sampleCount) to the host; target may be
    // null.
    void SendToHost(Velto::Audio::MIDI::IMIDITarget* target, int sampleCount);
    // Drops what this block consumed and carries later events into the next block.
    void Advance(int sampleCount);

    int GetPortCount() const { return m_portCount; }
    Velto::Audio::MIDI::CBufferMIDITarget& GetPort(int port) { return m_ports[port]; }

private:
    int m_portCount;
    std::unique_ptr<Velto::Audio::MIDI::CBufferMIDITarget[]> m_ports;
    Velto::Audio::MIDI::CMIDITargetMux m_slotOutput;
    Velto::Audio::MIDI::CBufferMIDITarget m_merge;
    const Velto::Audio::PluginHost::CMIDIRoutingTable* m_table = nullptr;
};

} // namespace PluginsFilters
