#include "audio/midi/MIDIEvent.h"

namespace Velto::Audio::MIDI
{

CMIDIEvent::CMIDIEvent(const IConstMIDIEvent& event) : m_size(event.GetSize()), m_time(event.GetTime())
{
    // A foreign event without bytes would otherwise be read through null.
    if (const std::uint8_t* data = event.GetData())
        CopyBytes(data);
}

} // namespace Velto::Audio::MIDI
