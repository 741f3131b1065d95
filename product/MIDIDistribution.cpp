#include "product/MIDIDistribution.h"

#include "audio/midi/MIDIEventAccessors.h"
#include "audio/pluginhost/MIDIRoutingTable.h"

namespace PluginsFilters
{

using Velto::Audio::DSP::CProcessData;
using Velto::Audio::DSP::IConstMIDIEvents;
using Velto::Audio::MIDI::CBufferMIDITarget;
using Velto::Audio::PluginHost::CMIDIRoutingTable;

CMIDIDistribution::CMIDIDistribution(int portCount)
    : m_portCount(portCount > 0 ? portCount : 0),
      m_ports(new CBufferMIDITarget[static_cast<size_t>(portCount > 0 ? portCount : 0)])
{
    for (int p = 0; p < m_portCount; ++p)
        m_ports[p].Reserve(kEventCapacity);
    m_slotOutput.GetTargets().Reserve(kMaxSlotOutputs);
    m_merge.Reserve(kEventCapacity);
}

CMIDIDistribution::~CMIDIDistribution() = default;

void CMIDIDistribution::RouteSlot(int slot, const IConstMIDIEvents* hostInput, CProcessData& record)
{
    m_slotOutput.GetTargets().SetCount(0);
    m_merge.Clear();
    m_merge.LimitEvents(-1.0);
    record.midiInput = nullptr;
    record.midiOutput = nullptr;
    if (m_table == nullptr)
        return;
    const double n = record.sampleCount;
    int inputs = 0;
    bool direct = false;
    for (const CMIDIRoutingTable::MIDIConnection& c : m_table->connections)
    {
        if (c.destinationType == CMIDIRoutingTable::kPluginSlot && c.destinationIndex == slot &&
            c.sourceType == CMIDIRoutingTable::kMIDIPort)
        {
            const int p = c.sourceIndex;
            if (p < 0 || p >= m_portCount)
                continue;
            // Port 0's buffer holds what slots send to the host; reading from port 0 always means
            // the host's input.
            const IConstMIDIEvents* source = nullptr;
            if (p == 0)
                source = hostInput;
            else
            {
                m_ports[p].Sort();
                m_ports[p].LimitEvents(n);
                source = &m_ports[p].GetEvents();
            }
            if (inputs == 0 && c.channel == 0)
            {
                record.midiInput = source;
                direct = true;
            }
            else
            {
                if (direct)
                {
                    if (record.midiInput != nullptr)
                        m_merge.ReceiveEvents(*record.midiInput);
                    direct = false;
                }
                record.midiInput = &m_merge.GetEvents();
                if (source != nullptr)
                {
                    if (c.channel == 0)
                        m_merge.ReceiveEvents(*source);
                    else
                    {
                        const int count = source->GetCount();
                        for (int i = 0; i < count; ++i)
                            if (Velto::Audio::MIDI::GetChannel(source->GetAt(i)) == c.channel)
                                m_merge.ReceiveEvent(source->GetAt(i));
                    }
                }
            }
            ++inputs;
        }
        else if (c.sourceType == CMIDIRoutingTable::kPluginSlot && c.sourceIndex == slot &&
                 c.destinationType == CMIDIRoutingTable::kMIDIPort)
        {
            const int p = c.destinationIndex;
            if (p < 0 || p >= m_portCount)
                continue;
            record.midiOutput = &m_slotOutput;
            auto& targets = m_slotOutput.GetTargets();
            if (targets.GetCount() < kMaxSlotOutputs)
            {
                Velto::Audio::MIDI::IMIDITarget* port = &m_ports[p];
                targets.SetCount(targets.GetCount() + 1, port);
            }
        }
    }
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
    port.LimitEvents(-1.0);
}

void CMIDIDistribution::Advance(int sampleCount)
{
    for (int p = 0; p < m_portCount; ++p)
        m_ports[p].Advance(sampleCount);
}

} // namespace PluginsFilters
