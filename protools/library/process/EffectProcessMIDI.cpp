#include "protools/library/process/EffectProcessMIDI.h"

#include "protools/library/group/EffectGroup.h"
#include "protools/library/process/EffectType.h"

namespace
{

// The size the chunk is registered with; the real size is computed when the host asks.
constexpr SInt32 kComputedChunkSize = -152;

// Names the instance ID has been saved under, newest first.
constexpr const char* kInstanceIDNames[] = {"Instance ID", "Node ID", "OMS Node ID"};

} // namespace

CEffectProcessMIDI::CEffectProcessMIDI()
{
    AddChunk(kMIDIChunkID, kMIDIChunkName, kComputedChunkSize);
}

CEffectProcessMIDI::~CEffectProcessMIDI()
{
    // An instance the host refused as a client still holds its ID: it goes back with the instance.
    ReleaseHeldMIDIIndex();
}

CEffectGroupMIDI* CEffectProcessMIDI::FindMIDIGroup() const
{
    auto* type = dynamic_cast<CEffectType*>(GetProcessType());
    return type == nullptr ? nullptr : dynamic_cast<CEffectGroupMIDI*>(type->GetGroup());
}

void CEffectProcessMIDI::SetRegistered(UInt8 registered)
{
    // A registered instance writes its ID, 20 bytes more: the host sizes its buffer by the size
    // answered, so the size follows the registration.
    if (registered != m_registered)
    {
        m_cachedChunkSize = 0;
    }
    m_registered = registered;
}

void CEffectProcessMIDI::ClaimMIDIIndex()
{
    if (CEffectGroupMIDI* group = FindMIDIGroup())
    {
        // An ID this instance holds already is given back first, so that it gets the same one
        // again rather than a second.
        ReleaseHeldMIDIIndex();
        group->AllocateMIDIIndex(&m_midiInstanceID);
        m_holdsMIDIIndex = true;
    }
}

void CEffectProcessMIDI::ReleaseHeldMIDIIndex()
{
    // Only an ID this instance claimed goes back: one it merely stores (restored while it was no
    // client, or given back already) may be another instance's, and releasing that would let a
    // third instance take it, so that the host shows two sets of nodes under one name.
    if (!m_holdsMIDIIndex)
    {
        return;
    }
    m_holdsMIDIIndex = false;
    if (CEffectGroupMIDI* group = FindMIDIGroup())
    {
        group->ReleaseMIDIIndex(m_midiInstanceID);
    }
}

SInt32 CEffectProcessMIDI::RegisterMIDIClient()
{
    ClaimMIDIIndex();
    if (m_client == nullptr)
    {
        return kErrMIDIRefused;
    }
    const SInt32 result = m_client->Register(m_highestVersion, m_midiInstanceID, *this);
    if (result == 0)
    {
        SetRegistered(1);
    }
    return result;
}

SInt32 CEffectProcessMIDI::UnregisterMIDIClient()
{
    const SInt32 answer = m_client == nullptr ? kErrMIDIRefused : m_client->Unregister();
    if (answer == 0)
    {
        SetRegistered(0);
    }
    ReleaseHeldMIDIIndex();
    return static_cast<SInt16>(answer);
}

SInt32 CEffectProcessMIDI::HostRequest144()
{
    return m_registered != 0 ? UnregisterMIDIClient() : 0;
}

SInt32 CEffectProcessMIDI::PrepareMIDIChunk()
{
    m_parser.Clear();
    if (m_registered != 0)
    {
        m_parser.AddLong(kInstanceIDNames[0], m_midiInstanceID);
    }
    return m_parser.GetRecordSize();
}

SInt32 CEffectProcessMIDI::GetChunkSize(UInt32 chunkID, SInt32* size)
{
    if (chunkID != kMIDIChunkID)
    {
        return CEffectProcess::GetChunkSize(chunkID, size);
    }
    if (m_cachedChunkSize == 0)
    {
        m_cachedChunkSize = PrepareMIDIChunk();
    }
    *size = m_cachedChunkSize;
    return 0;
}

SInt32 CEffectProcessMIDI::GetChunk(UInt32 chunkID, SFicPlugInChunk* chunk)
{
    if (chunkID != kMIDIChunkID)
    {
        return CEffectProcess::GetChunk(chunkID, chunk);
    }
    PrepareMIDIChunk();
    m_parser.Write(chunk);
    return 0;
}

SInt32 CEffectProcessMIDI::SetChunk(UInt32 chunkID, SFicPlugInChunk* chunk)
{
    if (chunkID != kMIDIChunkID)
    {
        return CEffectProcess::SetChunk(chunkID, chunk);
    }
    // A chunk that does not hold together restores nothing.
    const SInt32 parsed = m_parser.Parse(chunk);
    if (parsed != 0)
    {
        return parsed;
    }
    SInt32 restored = 0;
    bool found = false;
    for (const char* name : kInstanceIDNames)
    {
        if (m_parser.GetLong(name, &restored))
        {
            found = true;
            break;
        }
    }
    // Without an ID the instance keeps its own, still claimed: giving it back to the group first
    // would let another instance take it and the host show two sets of nodes under one name.
    if (!found)
    {
        return kErrNoMIDIClient;
    }
    ReleaseHeldMIDIIndex();
    m_midiInstanceID = restored;
    if (m_registered == 0)
    {
        return kErrNoMIDIClient;
    }
    ClaimMIDIIndex();
    if (m_client != nullptr)
    {
        m_client->ChangeInstanceID(m_midiInstanceID);
    }
    return 0;
}
