#pragma once

// An effect instance as a direct MIDI client of the host: the client record that holds the host's
// MIDI interface and the instance's MIDI nodes, the registration with the host (which falls back
// through older interface versions), and the transport queries the interface answers by version.
//
// Threads: registration on the host's main thread. The transport queries are made on the audio
// thread: they take no lock and allocate nothing.

#include <cstdint>

#include "platform/protools/FicMIDI.h"

class CProcess;
class CEffectMIDIBufferedNode;
class CEffectMIDIDirectDeliveryNode;
class CEffectMIDIOutputNode;

// Every refusal of the MIDI layer.
inline constexpr SInt32 kMIDIRefused = -9145;
// The newest interface version this layer knows.
inline constexpr SInt32 kMIDIHighestInterfaceVersion = 7;

// All zero while the instance is not registered. The nodes are the instance's; the record only
// points at them while they hold a slot.
struct SEffectMIDIClientRecord
{
    SFicMIDIInterface* fInterface;
    SInt32 fVersion;
    SInt32 fInstanceID;
    CEffectMIDIBufferedNode* fBufferedInputs[kFicMIDINodeSlots];
    CEffectMIDIDirectDeliveryNode* fDirectInputs[kFicMIDINodeSlots];
    CEffectMIDIBufferedNode* fAnyChannelBufferedInput;
    CEffectMIDIDirectDeliveryNode* fAnyChannelDirectInput;
    CEffectMIDIOutputNode* fOutputs[kFicMIDINodeSlots];
};

// The packet of one outgoing event: its time in samples cut to an integer (a time that is no number
// or beyond 32 bits is pinned to 0 or the nearest end) and at most its first 4 bytes.
SFicMIDIPacket MakeMIDIPacket(double time, const UInt8* bytes, SInt32 length);

// Registers the record with the host at the highest version the host accepts, from
// `highestVersion` down to 1, under the process's identity (a null process registers as the
// manufacturer "XXXX"). The record keeps the instance ID; its version is set only once the host
// has handed out its interface. Answers 0 or the host's last code; a host that answers 0 without
// ever giving an interface is refused with -9145, since nothing could then reach it.
SInt32 RegisterMIDIClient(SEffectMIDIClientRecord& record, SInt32 highestVersion, SInt32 instanceID,
                          CProcess* process);

// Ends the registration; on the host's 0 the whole record is cleared, and its nodes then find
// version 0 and refuse every host call. Answers the host's code.
SInt32 UnregisterMIDIClient(SEffectMIDIClientRecord& record);

// The host's transport as the registered interface version offers it. Each query answers -9145
// when the record's version is below the one the query needs (given at each), else 0 with the
// host's answer.
class CEffectMIDITransport
{
public:
    explicit CEffectMIDITransport(const SEffectMIDIClientRecord* record) : m_record(record) {}

    SInt32 GetTempo(double* beatsPerMinute) const;                                            // 2
    SInt32 GetMeter(SInt32* numerator, SInt32* denominator) const;                            // 2
    SInt32 IsPlaying(UInt8* playing) const;                                                   // 2
    SInt32 GetTickPosition(SInt64* ticks) const;                                              // 4
    SInt32 GetLoop(UInt8* enabled, SInt64* start, SInt64* end) const;                         // 4
    SInt32 GetStoppedSamplePosition(SInt64* position) const;                                  // 7
    SInt32 GetPlayingSamplePosition(SInt64* position) const;                                  // 7
    SInt32 TransportEntry23(SInt32 a, SInt32 b, SInt32 c) const;                              // 7
    SInt32 GetBarInfo(SInt32* bar, SInt32* beat, SInt64* ticks, SInt64 samplePosition) const; // 7

private:
    // The interface when the record's version reaches `version`, else null.
    SFicMIDIInterface* InterfaceFrom(SInt32 version) const;

    const SEffectMIDIClientRecord* m_record;
};

// The interface of the record when it is registered at `version` or later, else null.
SFicMIDIInterface* MIDIInterfaceFrom(const SEffectMIDIClientRecord* record, SInt32 version);
