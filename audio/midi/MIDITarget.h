#pragma once

// The receiver of MIDI events: whoever has events hands them to a target, and the answer says
// whether the target took them. A target may refuse for lack of room, never takes ownership of
// what it is given, and keeps copies when it keeps anything.

#include "core/VectorInterfaces.h"

namespace Velto::Audio::MIDI
{

class IConstMIDIEvent;

class IMIDITarget
{
public:
    // True when the target took the event.
    virtual bool ReceiveEvent(const IConstMIDIEvent& event) = 0;
    // True when the target took every event; what a partial acceptance leaves is the target's call.
    virtual bool ReceiveEvents(const Velto::Containers::IConstVector<IConstMIDIEvent>& events) = 0;
    virtual ~IMIDITarget() = default;
};

} // namespace Velto::Audio::MIDI
