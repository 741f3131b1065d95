#pragma once

// The MIDI side of an effect instance: its registration as the host's direct MIDI client, a MIDI
// instance ID unique within the plug-in group (the host shows it in the names of the instance's
// MIDI nodes), and the settings chunk "MIDI Connection Data" that keeps that ID with the session,
// so that reopening it gives the nodes the same names.
//
// Threads: the host's main thread.

#include <memory>

#include "protools/library/process/ChunkDataParser.h"
#include "protools/library/process/EffectProcess.h"

class CEffectGroupMIDI;

// The instance's client record with the host and the MIDI nodes in it, as far as the chunk and the
// registration need them.
class IEffectMIDIClient
{
public:
    virtual ~IEffectMIDIClient() = default;
    // Stores the ID in the record and registers with the host, trying the interface versions from
    // the highest down; the host's last answer.
    virtual SInt32 Register(SInt32 highestVersion, SInt32 midiInstanceID, CProcess& process) = 0;
    // The host's answer; on 0 the record is cleared.
    virtual SInt32 Unregister() = 0;
    // Stores the new ID in the record and names every input, output and direct delivery node anew
    // with its own name, so the host shows the new ID.
    virtual void ChangeInstanceID(SInt32 midiInstanceID) = 0;
};

class CEffectProcessMIDI : public virtual CEffectProcess
{
public:
    static constexpr const char* kMIDIChunkName = "MIDI Connection Data";
    static constexpr SInt32 kHighestInterfaceVersion = 7;
    // No instance ID in a restored chunk, or an instance that is no MIDI client.
    static constexpr SInt32 kErrNoMIDIClient = -7082;
    static constexpr SInt32 kErrMIDIRefused = -9145;

    CEffectProcessMIDI();
    ~CEffectProcessMIDI() override;

    // --- overrides of the effect process ---
    SInt32 GetChunkSize(UInt32 chunkID, SInt32* size) override;
    SInt32 GetChunk(UInt32 chunkID, SFicPlugInChunk* chunk) override;
    SInt32 SetChunk(UInt32 chunkID, SFicPlugInChunk* chunk) override;

    // --- added by the MIDI effect process ---
    // Claims an ID from the group, then registers with the host; the host's answer (-9145 with no
    // client to register).
    virtual SInt32 RegisterMIDIClient();
    // The host's answer cut to 16 bits; the ID goes back to the group whatever it answered.
    virtual SInt32 UnregisterMIDIClient();
    // The release of the MIDI client: unregisters when registered.
    SInt32 HostRequest144() override;
    // The chunk's content into the parser; the whole chunk's size.
    virtual SInt32 PrepareMIDIChunk();

    // The adapter's process hands over the client over its record before it registers.
    void SetMIDIClient(std::unique_ptr<IEffectMIDIClient> client) { m_client = std::move(client); }
    IEffectMIDIClient* GetMIDIClient() const { return m_client.get(); }
    bool IsMIDIRegistered() const { return m_registered != 0; }
    SInt32 GetMIDIInstanceID() const { return m_midiInstanceID; }

private:
    // The group that hands out MIDI instance IDs, when the instance's type belongs to one.
    CEffectGroupMIDI* FindMIDIGroup() const;
    void SetRegistered(UInt8 registered);
    // Takes the first free ID at or above the stored one from the group.
    void ClaimMIDIIndex();
    // Gives the ID back to the group when this instance holds it.
    void ReleaseHeldMIDIIndex();

    ChunkDataParser m_parser;
    SInt32 m_cachedChunkSize = 0;
    SInt32 m_highestVersion = kHighestInterfaceVersion;
    UInt8 m_registered = 0;
    SInt32 m_midiInstanceID = 0;
    // Whether the group's pool holds m_midiInstanceID for this instance.
    bool m_holdsMIDIIndex = false;
    std::unique_ptr<IEffectMIDIClient> m_client;
};
