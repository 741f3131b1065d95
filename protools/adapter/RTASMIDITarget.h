#pragma once

// Hands the plug-in core's MIDI output to the host's MIDI output node as 16-byte packets. The
// render call makes one on its stack per block.
//
// Threads: the audio thread; allocates nothing.

#include "audio/midi/MIDITarget.h"

class CEffectMIDIBufferedOutputNode;

class CRTASMIDITarget : public Velto::Audio::MIDI::IMIDITarget
{
public:
    // node: borrowed, may be null (then every event is refused).
    explicit CRTASMIDITarget(CEffectMIDIBufferedOutputNode* node) : m_node(node) {}
    ~CRTASMIDITarget() override = default;

    // False without a node, when the host's buffer is full, or for an event longer than a packet
    // carries (4 bytes): such an event is not sent cut short.
    bool ReceiveEvent(const Velto::Audio::MIDI::IConstMIDIEvent& event) override;
    // Stops at the first refusal; true for an empty list.
    bool ReceiveEvents(const Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>& events) override;

private:
    CEffectMIDIBufferedOutputNode* m_node;
};
