/*
 * Switches a DSP process's audio channels off and on in the host engine, and sends the requests
 * and identity records that go with it. SConversantInfoFromCDSPProcess::For gathers the identity,
 * channel ranges and side chain of a process; ChangeConnections then prepares the engine and
 * switches listeners first, talkers second. Engine calls for switching go through
 * SFicConnectionsAPI, so another implementation can stand in for the real entries. When a channel
 * in a range fails, the range is switched back and the code travels up, where ChangeConnections
 * turns it into an exception.
 */
#include "protools/library/dsp/DSPConnections.h"

#include "protools/library/dsp/DSPProcess.h"
#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/entry/ProcessGroupInterface.h"
#include "protools/library/group/ProcessGroup.h"
#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/process/ProcessType.h"
#include "protools/library/util/DAEError.h"

namespace
{

constexpr SInt16 kRequestAnnounceShell = 13;
constexpr OSType kConnectionsGestalt = 0x636D7663; // 'cmvc'
constexpr SInt32 kSideChainGestalt = 5;
constexpr OSType kMixerManufacturer = 0x44696769; // 'Digi'
constexpr OSType kMixerProduct = 0x4D697872;      // 'Mixr'
constexpr UInt32 kMixerMarker = 0x87654321;

// Forwards to the host's Fic entries and narrows their answers to 16 bits. Channel indexes are
// passed as unsigned 16-bit values, so a negative index keeps its bit pattern: -2 arrives as
// 65534.
class SPIFicConnectionsAPI final : public SFicConnectionsAPI
{
public:
    SInt16 ReactivateTalker(SFicPlugInSpec* record, SInt32 index) override
    {
        return static_cast<SInt16>(FicReactivateTalker(record, static_cast<UInt16>(index)));
    }
    SInt16 DeactivateTalker(SFicPlugInSpec* record, SInt32 index) override
    {
        return static_cast<SInt16>(FicDeactivateTalker(record, static_cast<UInt16>(index)));
    }
    SInt16 ReactivateListener(SFicPlugInSpec* record, SInt32 index) override
    {
        return static_cast<SInt16>(FicReactivateListener(record, static_cast<UInt16>(index)));
    }
    SInt16 DeactivateListener(SFicPlugInSpec* record, SInt32 index) override
    {
        return static_cast<SInt16>(FicDeactivateListener(record, static_cast<UInt16>(index)));
    }
    SInt16 Gestalt(OSType selector, SInt32* answer) override
    {
        return static_cast<SInt16>(FicGestalt(selector, answer));
    }
    SInt16 PrepareForConnections(bool begin) override
    {
        return static_cast<SInt16>(FicPrepareForConnections(0, begin ? 1 : 0));
    }
    // Only the low byte of the status counts: 0x0100 reads as not prepared.
    bool IsPreparedForConnections() override { return (FicPrepareForConnectionsStatus(0) & 0xFF) != 0; }
    SInt16 CreatePlugInSpec(SFicPlugInSpec* record) override
    {
        return static_cast<SInt16>(
            FicCreatePlugInSpec(record->fManufacturerID, record->fProductID, record->fTypeID, record));
    }
};

// kDAEErrInfoIndex is tolerated like 0, so a channel answering it neither stops a range nor
// triggers an undo.
bool IsFailure(SInt16 result)
{
    return result != 0 && result != kDAEErrInfoIndex;
}

// A process without a type is treated like a type without a group: both throw, so callers can use
// the result unchecked.
CProcessGroup* GroupOf(CProcess& process)
{
    CProcessType* type = process.GetProcessType();
    CProcessGroup* group = type != nullptr ? type->GetGroup() : nullptr;
    if (group == nullptr)
    {
        throw CDAEError(kDAEErrNoGroup);
    }
    return group;
}

} // namespace

// --- requests -------------------------------------------------------------------------------------

SInt16 SendHostRequest13(std::intptr_t record, SInt32 driverType, std::intptr_t shell)
{
    // The field order and the pointer-sized integers define the block the host receives, and its
    // size is sent along; reordering or narrowing a field changes the request. The block lives on
    // the stack for the length of the call.
    struct
    {
        std::intptr_t record;
        SInt32 driverType;
        std::intptr_t shell;
    } const block{record, driverType, shell};
    return SendHostRecord(kRequestAnnounceShell, &block, sizeof block, false);
}

// Works in two steps: the chip's driver type is looked up, then request 15 converts it, and that
// second value is returned. A failed request throws.
SInt32 GetDriverType(SDsiDSPRecord* record)
{
    SInt32 driverType = 0;
    DspToDriverType(record, &driverType);
    SInt32 result = 0;
    ThrowIfError(SendHostRequest15(driverType, &result));
    return result;
}

// --- identity -------------------------------------------------------------------------------------

SFicPlugInSpec* ApplyMixerMarker(SFicPlugInSpec* record)
{
    if (record->fManufacturerID == kMixerManufacturer && record->fProductID == kMixerProduct)
    {
        record->fInstanceID = static_cast<SInt32>(kMixerMarker);
    }
    return record;
}

// The order matters: for the mixer's IDs the marker is in fInstanceID while FicCreatePlugInSpec
// runs, and only afterwards does the process's own instance ID replace it. Setting the ID earlier
// would let the marker overwrite it.
void FillIdentityRecord(CProcess& process, SFicPlugInSpec* record)
{
    const SInt16 typeIndex = process.GetTypeIndex();
    GroupOf(process)->GetTypeIdentity(typeIndex, &record->fManufacturerID, &record->fProductID, &record->fTypeID);
    ApplyMixerMarker(record);
    FicCreatePlugInSpec(record->fManufacturerID, record->fProductID, record->fTypeID, record);
    record->fInstanceID = process.GetInstanceID();
}

// --- connections ----------------------------------------------------------------------------------

SFicConnectionsAPI* GetConnectionsAPI()
{
    // Built on the first call and kept until the program ends; callers borrow the pointer and must
    // not delete it.
    static SPIFicConnectionsAPI api;
    return &api;
}

// Ranges that start below zero step over index 0: first = -2 gives -2, -1, 1, 2 for k = 0 to 3. A
// range starting at 0 or above is plain addition, so first = 1 gives 1, 2, 3.
SInt32 ChannelIndex(SInt32 first, SInt32 k)
{
    const SInt32 index = first + k;
    return first < 0 && index >= 0 ? index + 1 : index;
}

SConversantInfoFromCDSPProcess::SConversantInfoFromCDSPProcess(SFicConnectionsAPI* api, CDSPProcess* process)
    : m_api(api), m_process(process)
{
}

// The result keeps a borrowed pointer to the process and must not outlive it. Missing identity
// data or channel counts throw.
SConversantInfoFromCDSPProcess SConversantInfoFromCDSPProcess::For(CDSPProcess& process, SFicConnectionsAPI* api)
{
    SConversantInfoFromCDSPProcess info(api, &process);
    FillIdentityRecord(process, &info.identity);
    info.listenerCount = process.GetInputCountOrThrow();
    info.firstListener = process.GetFirstListenerIndex();
    info.talkerCount = process.GetOutputCountOrThrow();
    info.firstTalker = process.GetFirstTalkerIndex();
    SInt32 answer = 0;
    // The answer serves as both flag and index: 3 means a side chain on index 3, while 0 or a
    // negative answer gives no side chain and index 0. It starts at 0, so a query that writes
    // nothing means none.
    GroupOf(process)->GetGestalt(info.identity.fTypeID, kSideChainGestalt, &answer);
    info.sideChain = answer > 0 ? 1 : 0;
    info.sideChainIndex = answer >= 0 ? answer : 0;
    return info;
}

// Used on reactivation only: an input reported as connected is passed over, and without a process
// all inputs are.
bool SConversantInfoFromCDSPProcess::IsListenerSkipped(SInt32 index)
{
    if (m_process == nullptr)
    {
        return true;
    }
    UInt8 connected = 0;
    m_process->IsInputConnected(index, &connected);
    return connected != 0;
}

// Results are ignored on purpose of the caller's code: the first failure is what gets reported,
// and the remaining channels are still switched back.
void SConversantInfoFromCDSPProcess::Undo(Operation back, SInt32 first, SInt32 count)
{
    for (SInt32 k = 0; k < count; ++k)
    {
        (m_api->*back)(&identity, ChannelIndex(first, k));
    }
}

// Switches channels in order and stops at the first failure. With first = 1 and a failure at k =
// 2, channels 1, 2 and 3 are switched back and that code is returned; a count of 0 returns 0.
SInt32 SConversantInfoFromCDSPProcess::SwitchRange(Operation forward, Operation back, SInt32 first, SInt32 count)
{
    for (SInt32 k = 0; k < count; ++k)
    {
        const SInt16 result = (m_api->*forward)(&identity, ChannelIndex(first, k));
        if (IsFailure(result))
        {
            // The channels tried so far go back, the failing one included: the engine may have
            // half switched it.
            Undo(back, first, k + 1);
            return result;
        }
    }
    return 0;
}

SInt32 SConversantInfoFromCDSPProcess::DeactivateTalkers()
{
    // The two operations must be opposites, since the second is what reverses a partly switched
    // range.
    return SwitchRange(&SFicConnectionsAPI::DeactivateTalker, &SFicConnectionsAPI::ReactivateTalker, firstTalker,
                       talkerCount);
}

SInt32 SConversantInfoFromCDSPProcess::ReactivateTalkers()
{
    return SwitchRange(&SFicConnectionsAPI::ReactivateTalker, &SFicConnectionsAPI::DeactivateTalker, firstTalker,
                       talkerCount);
}

SInt32 SConversantInfoFromCDSPProcess::SwitchListeners(bool reactivate)
{
    const Operation forward =
        reactivate ? &SFicConnectionsAPI::ReactivateListener : &SFicConnectionsAPI::DeactivateListener;
    const Operation back = reactivate ? &SFicConnectionsAPI::DeactivateListener : &SFicConnectionsAPI::ReactivateListener;
    for (SInt32 k = 0; k < listenerCount; ++k)
    {
        const SInt32 index = ChannelIndex(firstListener, k);
        if (reactivate && IsListenerSkipped(index))
        {
            continue;
        }
        const SInt16 result = (m_api->*forward)(&identity, index);
        if (IsFailure(result))
        {
            Undo(back, firstListener, k + 1);
            return result;
        }
    }
    // The side chain comes after the ordinary listeners, and its index is used as it stands,
    // without ChannelIndex.
    if (sideChain == 1 && sideChainIndex >= 1)
    {
        const SInt16 result = (m_api->*forward)(&identity, sideChainIndex);
        if (IsFailure(result))
        {
            // Every listener channel was switched by now: all of them go back.
            Undo(back, firstListener, listenerCount);
            return result;
        }
    }
    return 0;
}

SInt32 SConversantInfoFromCDSPProcess::DeactivateListeners()
{
    return SwitchListeners(false);
}

SInt32 SConversantInfoFromCDSPProcess::ReactivateListeners()
{
    return SwitchListeners(true);
}

// The engine must both answer the 'cmvc' query without error and report a nonzero value; otherwise
// this throws before any channel is touched.
SInt32 SConversantInfoFromCDSPProcess::ChangeConnections(bool reactivate)
{
    SInt32 answer = 0;
    const SInt16 gestalt = m_api->Gestalt(kConnectionsGestalt, &answer);
    if (gestalt != 0)
    {
        throw CDAEError(gestalt);
    }
    if (answer == 0)
    {
        throw CDAEError(-1);
    }
    // Remembers whether someone else already prepared the engine: only a preparation begun here is
    // ended here, so nested use leaves the outer one open.
    const bool wasPrepared = m_api->IsPreparedForConnections();
    if (!wasPrepared)
    {
        ThrowIfError(m_api->PrepareForConnections(true));
    }
    try
    {
        ThrowIfLongError(reactivate ? ReactivateListeners() : DeactivateListeners());
        ThrowIfLongError(reactivate ? ReactivateTalkers() : DeactivateTalkers());
    }
    catch (...)
    {
        if (!wasPrepared)
        {
            // The result is dropped so that the original exception reaches the caller.
            m_api->PrepareForConnections(false);
        }
        throw;
    }
    return wasPrepared ? talkerCount : m_api->PrepareForConnections(false);
}
