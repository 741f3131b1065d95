#pragma once

// Hands every event to each target of a list, in list order: one producer, several consumers.
// The owner fills the list with the array's own operations; the mux owns neither the list's
// targets nor their lifetime. Null entries are skipped.
//
// Threads: one thread at a time. Receiving allocates nothing and takes no lock, so it may run on
// the audio thread; changing the list may allocate and belongs outside the audio path.

#include "audio/midi/MIDITarget.h"
#include "core/Array.h"

namespace Velto::Audio::MIDI
{

class CMIDITargetMux : public virtual IMIDITarget
{
public:
    using TargetList = Velto::Core::Array<IMIDITarget*>;

    // An empty list in the mode where every reserved slot is live: reserving fills with null.
    CMIDITargetMux();
    ~CMIDITargetMux() override = default;

    CMIDITargetMux(const CMIDITargetMux&) = delete;
    CMIDITargetMux& operator=(const CMIDITargetMux&) = delete;

    // Every non-null target is called, also after one refused; true only when all took
    // everything (an empty list answers true).
    bool ReceiveEvent(const IConstMIDIEvent& event) override;
    bool ReceiveEvents(const Velto::Containers::IConstVector<IConstMIDIEvent>& events) override;

    TargetList& GetTargets() { return m_targets; }
    const TargetList& GetTargets() const { return m_targets; }

private:
    TargetList m_targets; // in delivery order; not owned
};

} // namespace Velto::Audio::MIDI
