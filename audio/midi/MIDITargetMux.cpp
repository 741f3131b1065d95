/*
 * Forwards single events or whole batches to the listed targets in turn and combines their answers
 * into one.
 */
#include "audio/midi/MIDITargetMux.h"

namespace Velto::Audio::MIDI
{

CMIDITargetMux::CMIDITargetMux() : m_targets(0, false) {}

bool CMIDITargetMux::ReceiveEvent(const IConstMIDIEvent& event)
{
    bool result = true;
    // The call stands left of &&, so an earlier refusal cannot short-circuit it and starve later
    // targets.
    for (IMIDITarget* target : m_targets)
        if (target != nullptr)
            result = target->ReceiveEvent(event) && result;
    return result;
}

bool CMIDITargetMux::ReceiveEvents(const Velto::Containers::IConstVector<IConstMIDIEvent>& events)
{
    bool result = true;
    for (IMIDITarget* target : m_targets)
        if (target != nullptr)
            result = target->ReceiveEvents(events) && result;
    return result;
}

} // namespace Velto::Audio::MIDI
