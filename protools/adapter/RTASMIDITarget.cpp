/*
 * Turns each MIDI event of the core into a packet for the host's node; a list ends at its first
 * refusal, and the events before it stay sent.
 */
#include "protools/adapter/RTASMIDITarget.h"

#include "audio/midi/MIDIEvent.h"
#include "protools/library/process/EffectMIDIClient.h"
#include "protools/library/process/EffectMIDINode.h"

bool CRTASMIDITarget::ReceiveEvent(const Velto::Audio::MIDI::IConstMIDIEvent& event)
{
    if (m_node == nullptr)
        return false;
    const int size = event.GetSize();
    if (size < 0 || size > kFicMIDIPacketMaxBytes)
        return false;
    // An empty event still goes out, as a packet of length 0 made from a null pointer.
    const SFicMIDIPacket packet = MakeMIDIPacket(event.GetTime(), size > 0 ? event.GetData() : nullptr, size);
    return m_node->AppendPacket(&packet) >= 0;
}

bool CRTASMIDITarget::ReceiveEvents(const Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>& events)
{
    for (int i = 0; i < events.GetCount(); ++i)
        if (!ReceiveEvent(events.GetAt(i)))
            return false;
    return true;
}
