/*
 * Registers an effect instance with the host's direct MIDI service and answers transport queries
 * through the interface the host hands back. RegisterMIDIClient fills the client record, and its
 * version field then decides what may be called: MIDIInterfaceFrom compares it with the version a
 * query needs and gives null below it. The transport methods share this one gate and refuse
 * without touching their output arguments. UnregisterMIDIClient zeroes the record, which shuts the
 * gate again.
 */
#include "protools/library/process/EffectMIDIClient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/protools/FicTypes.h"
#include "protools/library/dsp/DSPConnections.h"
#include "protools/library/hostlibs/DAEEntries.h"

namespace
{

// Stays in the identity record only when no process is given to fill it.
constexpr OSType kNoManufacturer = 0x58585858; // 'XXXX'

} // namespace

SFicMIDIPacket MakeMIDIPacket(double time, const UInt8* bytes, SInt32 length)
{
    // Zeroed first, so the time stays 0 for a NaN or infinite input and unused data bytes do not
    // carry stray values.
    SFicMIDIPacket packet{};
    if (std::isfinite(time))
    {
        // Both ends of the 32-bit range are exact in a double. The clamp must come before the
        // cast, because converting an out-of-range double to an integer is undefined. For example
        // 1234.9 gives 1234, -0.5 gives 0 and 3e9 gives 2147483647.
        constexpr double lowest = std::numeric_limits<SInt32>::min();
        constexpr double highest = std::numeric_limits<SInt32>::max();
        packet.fTimeStamp = static_cast<SInt32>(std::clamp(std::trunc(time), lowest, highest));
    }
    // A null pointer or a negative length gives 0, which makes the copy below an empty one.
    packet.fLength = bytes != nullptr ? std::clamp<SInt32>(length, 0, kFicMIDIPacketMaxBytes) : 0;
    std::copy(bytes, bytes + packet.fLength, packet.fBytes);
    return packet;
}

SFicMIDIInterface* MIDIInterfaceFrom(const SEffectMIDIClientRecord* record, SInt32 version)
{
    // The separate test for version 0 keeps an unregistered record refused even when the caller
    // asks for version 0 or less.
    if (record == nullptr || record->fVersion == 0 || record->fVersion < version)
    {
        return nullptr;
    }
    return record->fInterface;
}

SInt32 RegisterMIDIClient(SEffectMIDIClientRecord& record, SInt32 highestVersion, SInt32 instanceID,
                          CProcess* process)
{
    record.fInstanceID = instanceID;
    SInt32 result = 0;
    // Starting at 7, a host that refuses 7 and 6 but accepts 5 leaves the record at version 5.
    // With a highest version below 1 the host is not asked and the answer is the refusal code.
    for (SInt32 version = highestVersion; version >= 1; --version)
    {
        // Built anew for each attempt, so nothing a refused call may have written into it carries
        // over to the next.
        SFicPlugInSpec identity{};
        identity.fManufacturerID = kNoManufacturer;
        if (process != nullptr)
        {
            FillIdentityRecord(*process, &identity);
        }
        result = static_cast<SInt16>(FicRegisterDirectMIDIClient(version, &record, &identity, &record));
        // Both conditions count: a 0 without an interface goes on to the next lower version like a
        // refusal does.
        if (result == 0 && record.fInterface != nullptr)
        {
            record.fVersion = version;
            return 0;
        }
    }
    // A 0 without an interface leaves the instance unreachable: no node could ever open.
    return result == 0 ? kMIDIRefused : result;
}

SInt32 UnregisterMIDIClient(SEffectMIDIClientRecord& record)
{
    const SInt32 result = static_cast<SInt16>(FicUnRegisterDirectMIDIClient(record.fInterface));
    // When the host refuses, the record keeps its interface, version and node pointers, so the
    // registration stays usable.
    if (result == 0)
    {
        // This also empties the node slots, so a node destroyed later no longer finds itself
        // there.
        std::memset(&record, 0, sizeof record);
    }
    return result;
}

// --- transport ------------------------------------------------------------------------------------

SFicMIDIInterface* CEffectMIDITransport::InterfaceFrom(SInt32 version) const
{
    return MIDIInterfaceFrom(m_record, version);
}

SInt32 CEffectMIDITransport::GetTempo(double* beatsPerMinute) const
{
    SFicMIDIInterface* host = InterfaceFrom(2);
    if (host == nullptr)
    {
        return kMIDIRefused;
    }
    // The version test comes before the table is touched, since an older interface is not known to
    // have this entry. The 0 returned below says only that the call was made.
    host->fOperations->fGetTempo(host, beatsPerMinute);
    return 0;
}

SInt32 CEffectMIDITransport::GetMeter(SInt32* numerator, SInt32* denominator) const
{
    SFicMIDIInterface* host = InterfaceFrom(2);
    if (host == nullptr)
    {
        return kMIDIRefused;
    }
    host->fOperations->fGetMeter(host, numerator, denominator);
    return 0;
}

SInt32 CEffectMIDITransport::IsPlaying(UInt8* playing) const
{
    SFicMIDIInterface* host = InterfaceFrom(2);
    if (host == nullptr)
    {
        return kMIDIRefused;
    }
    host->fOperations->fGetPlayState(host, playing);
    return 0;
}

SInt32 CEffectMIDITransport::GetTickPosition(SInt64* ticks) const
{
    // Tick positions and the loop need version 4, so a record registered at 2 or 3 answers tempo
    // and meter but refuses these.
    SFicMIDIInterface* host = InterfaceFrom(4);
    if (host == nullptr)
    {
        return kMIDIRefused;
    }
    host->fOperations->fGetTickPosition(host, ticks);
    return 0;
}

SInt32 CEffectMIDITransport::GetLoop(UInt8* enabled, SInt64* start, SInt64* end) const
{
    SFicMIDIInterface* host = InterfaceFrom(4);
    if (host == nullptr)
    {
        return kMIDIRefused;
    }
    host->fOperations->fGetLoop(host, enabled, start, end);
    return 0;
}

SInt32 CEffectMIDITransport::GetStoppedSamplePosition(SInt64* position) const
{
    SFicMIDIInterface* host = InterfaceFrom(7);
    if (host == nullptr)
    {
        return kMIDIRefused;
    }
    host->fOperations->fGetStoppedSamplePosition(host, position);
    return 0;
}

SInt32 CEffectMIDITransport::GetPlayingSamplePosition(SInt64* position) const
{
    SFicMIDIInterface* host = InterfaceFrom(7);
    if (host == nullptr)
    {
        return kMIDIRefused;
    }
    host->fOperations->fGetPlayingSamplePosition(host, position);
    return 0;
}

SInt32 CEffectMIDITransport::TransportEntry23(SInt32 a, SInt32 b, SInt32 c) const
{
    SFicMIDIInterface* host = InterfaceFrom(7);
    if (host == nullptr)
    {
        return kMIDIRefused;
    }
    host->fOperations->fEntry23(host, a, b, c);
    return 0;
}

SInt32 CEffectMIDITransport::GetBarInfo(SInt32* bar, SInt32* beat, SInt64* ticks, SInt64 samplePosition) const
{
    SFicMIDIInterface* host = InterfaceFrom(7);
    if (host == nullptr)
    {
        return kMIDIRefused;
    }
    // The sample position is the input; bar, beat and ticks are the host's to fill.
    host->fOperations->fGetBarInfo(host, bar, beat, ticks, samplePosition);
    return 0;
}
