/*
 * Resolves entries of the host's DSP interface by id and calls them, with the listed wrappers
 * generated around GetDSIEntry. InitSADriver binds the library before its lookup; the two combined
 * commands at the end expect it bound already. Each of those prefers the host's own entry and
 * otherwise builds the command from simpler wrappers, the data list command going through the
 * empty-port command for its middle step.
 */
#include "protools/library/hostlibs/DSIEntries.h"

namespace
{

constexpr SInt32 kInitSADriverID = 1;
constexpr SInt32 kDsiSendLo24of32ID = 165;
constexpr SInt32 kDsiGetLo24ofS32ID = 169;
constexpr SInt32 kDsiDoHostCommandID = 175;
constexpr SInt32 kDsiWaitHostBitID = 178;
constexpr SInt32 kDsiDoHostCommandOnEmptyHostPortID = 223;
constexpr SInt32 kDsiDoHostCommandWithDataListID = 224;

constexpr SInt32 kHostPortEmptyBit = 2;
constexpr SInt32 kHostPortTimeout = 1000000000;

bool Resolved(SInt32 id)
{
    return GetDSIEntry(id, nullptr) != nullptr;
}

// Sends the words in order and returns the first nonzero code, leaving the rest unsent. A count of
// 0 or less sends nothing, never reads `words` and answers 0.
SInt32 SendWords(SDsiDSPRecord* dsp, SInt32 count, const SInt32* words)
{
    for (SInt32 i = 0; i < count; ++i)
    {
        if (const SInt32 code = DsiSendLo24of32(dsp, words[i], kHostPortTimeout); code != 0)
        {
            return code;
        }
    }
    return 0;
}

} // namespace

void* GetDSIEntry(SInt32 id, SInt16* failure)
{
    const CDSILibAccess* dsi = GetDSILibAccess();
    void* entry = dsi == nullptr ? nullptr : dsi->GetEntry(id);
    if (entry == nullptr && failure != nullptr)
    {
        *failure = dsi == nullptr ? kHostLibNotBound : kHostLibEntryMissing;
    }
    return entry;
}

// The order of these lines is the point.
// clang-format off
#define HOST_ENTRY_LOOKUP(id, failure) GetDSIEntry(id, failure)
#include "protools/library/hostlibs/HostEntryDefinitions.h"
#include "protools/library/hostlibs/DSIEntryList.inc"
#include "protools/library/hostlibs/HostEntryRowsEnd.h"
#undef HOST_ENTRY_LOOKUP
// clang-format on

SInt32 InitSADriver()
{
    const SInt16 bound = BindDSILibAccess();
    if (bound != 0)
    {
        return bound;
    }
    SInt16 failure = 0;
    void* entry = GetDSIEntry(kInitSADriverID, &failure);
    return HostEntryCall::Code(entry, failure);
}

SInt32 DsiDoHostCommandOnEmptyHostPort(SDsiDSPRecord* dsp, UInt16 command, SInt32 timeout)
{
    // Checked separately because the lookups below pass no `failure`, so a null entry alone could
    // not tell an unbound library from a missing entry.
    if (GetDSILibAccess() == nullptr)
    {
        return kHostLibNotBound;
    }
    if (void* entry = GetDSIEntry(kDsiDoHostCommandOnEmptyHostPortID, nullptr))
    {
        // The failure argument is 0 because the entry is known to exist here.
        return HostEntryCall::Code(entry, 0, dsp, command, timeout);
    }
    // Both parts are checked before the wait starts, so a host lacking either one gets -2802 at
    // once. `timeout` is then passed in full to the wait and again to the command.
    if (!Resolved(kDsiWaitHostBitID) || !Resolved(kDsiDoHostCommandID))
    {
        return kHostLibEntryMissing;
    }
    if (const SInt32 code = DsiWaitHostBit(dsp, kHostPortEmptyBit, 1, timeout); code != 0)
    {
        return code;
    }
    return DsiDoHostCommand(dsp, command, timeout);
}

SInt32 DsiDoHostCommandWithDataList(SDsiDSPRecord* dsp, UInt16 command, UInt8 sendFirst, SInt32 readCount,
                                    SInt32* read, SInt32 sendCount, const SInt32* send)
{
    if (GetDSILibAccess() == nullptr)
    {
        return kHostLibNotBound;
    }
    if (void* entry = GetDSIEntry(kDsiDoHostCommandWithDataListID, nullptr))
    {
        return HostEntryCall::Code(entry, 0, dsp, command, sendFirst, readCount, read, sendCount, send);
    }
    // Resolved before the first send, so a host without the read entry fails with no word sent.
    if (!Resolved(kDsiSendLo24of32ID) || !Resolved(kDsiGetLo24ofS32ID))
    {
        return kHostLibEntryMissing;
    }
    // The words go out on exactly one side of the command. With sendCount 2 and readCount 1, a
    // nonzero `sendFirst` gives send, send, command, read; zero gives command, send, send, read.
    if (sendFirst != 0)
    {
        if (const SInt32 code = SendWords(dsp, sendCount, send); code != 0)
        {
            return code;
        }
    }
    if (const SInt32 code = DsiDoHostCommandOnEmptyHostPort(dsp, command, kHostPortTimeout); code != 0)
    {
        return code;
    }
    if (sendFirst == 0)
    {
        if (const SInt32 code = SendWords(dsp, sendCount, send); code != 0)
        {
            return code;
        }
    }
    // Reads come last in both orders. If read[2] fails, read[0] and read[1] are already filled and
    // the later elements are untouched.
    for (SInt32 i = 0; i < readCount; ++i)
    {
        if (const SInt32 code = DsiGetLo24ofS32(dsp, &read[i], kHostPortTimeout); code != 0)
        {
            return code;
        }
    }
    return 0;
}
