/*
 * Creates and deletes DSP process instances and finds each a chip with room, sharing chips where
 * it can. A new process is built and numbered, then added to the host's DSP manager and activated,
 * and each failing step undoes the earlier ones. Records come by two separate routes: the DSP
 * manager's go into the managed list, while those from host message 10 go into the allocated list
 * and get a DSP object. ReleaseDSP runs the second route backwards once no process uses the
 * object. The lists belong to the group, so a change made here is seen by the other types too.
 */
#include "protools/library/dsp/DSPProcessType.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "protools/library/dsp/DSP.h"
#include "protools/library/dsp/DSPConnections.h"
#include "protools/library/dsp/DSPProcess.h"
#include "protools/library/dsp/DSPProcessGroup.h"
#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/dsp/ProcessDSP.h"
#include "protools/library/hostlibs/DSPManager.h"
#include "protools/library/util/DAEError.h"

namespace
{

// Keeps exceptions from crossing the COM interface into the host. The code inside a CDAEError is
// lost on the way: the caller sees kDAEErrUnexpected for whatever was thrown.
template <typename Op> SInt32 Guarded(Op op)
{
    try
    {
        return op();
    }
    catch (...)
    {
        return kDAEErrUnexpected;
    }
}

constexpr SInt32 kErrNoDSPRecord = -7077;
constexpr SInt32 kSingleAddressGestalt = 35;

// Messages 12, 14, 19 and 20 carry the DSP record in one of the host's 32-bit words: a record that
// does not fit is refused rather than cut.
SInt32 RecordWord(std::intptr_t record)
{
    // A record of 2,147,483,647 still passes; 2,147,483,648 throws.
    if (record < INT32_MIN || record > INT32_MAX)
    {
        throw CDAEError(kDAEErrUnexpected);
    }
    return static_cast<SInt32>(record);
}

template <typename T> void EraseValue(std::vector<T>* list, T value)
{
    if (list != nullptr)
    {
        list->erase(std::remove(list->begin(), list->end(), value), list->end());
    }
}

IACFUnknown* FaceOf(CDSPProcess* process)
{
    // The process has more than one interface base. Casting through IProcess2 gives the manager
    // the same pointer for adding, activating and removing.
    return static_cast<IProcess2*>(process);
}

// A process taken back after a failed creation: the host's request 144 is its notice.
void Discard(CDSPProcess* process)
{
    try
    {
        process->HostRequest144();
    }
    catch (...)
    {
    }
    // Callers take the process out of the instance list first, since otherwise the list would keep
    // a pointer to a deleted object.
    delete static_cast<CProcess*>(process);
}

} // namespace

CDSPProcessType::CDSPProcessType() = default;

CDSPProcessType::~CDSPProcessType() = default;

SInt32 CDSPProcessType::QueryInterface(const FicInterfaceID& iid, void** object)
{
    return GetOuter()->NonDelegatingQueryInterface(iid, object);
}

UInt32 CDSPProcessType::AddRef()
{
    return static_cast<UInt32>(GetOuter()->NonDelegatingAddRef());
}

UInt32 CDSPProcessType::Release()
{
    return static_cast<UInt32>(GetOuter()->NonDelegatingRelease());
}

std::int32_t CDSPProcessType::NonDelegatingQueryInterface(const FicInterfaceID& iid, void** object)
{
    if (std::memcmp(&iid, &kIID_IProcessType, sizeof iid) == 0 ||
        std::memcmp(&iid, &kIID_IProcessType2, sizeof iid) == 0)
    {
        // One pointer answers both IDs, so IProcessType2 has to keep the methods of IProcessType
        // first and in the same order.
        return DOA::GetInterface(this, static_cast<IProcessType2*>(this), object);
    }
    return DOA::CUnknown::NonDelegatingQueryInterface(iid, object);
}

// --- IProcessType2 ----------------------------------------------------------------------------------

SInt32 CDSPProcessType::ReleaseDSPFace(CDSP* dsp)
{
    return Guarded([&] { return ReleaseDSP(dsp); });
}

SInt32 CDSPProcessType::GetDSPForNewInstanceFace(CDSP** dsp)
{
    // Not wrapped in Guarded, because the code carried by a CDAEError, such as the one for a
    // missing group, is to reach the host unchanged.
    try
    {
        return GetDSPForNewInstance(dsp);
    }
    catch (const CDAEError& error)
    {
        return error.GetCode();
    }
    catch (...)
    {
        return kDAEErrUnexpected;
    }
}

SInt32 CDSPProcessType::GetTypeNameFace(SInt32 maxLength, char* name)
{
    return Guarded([&] { return GetTypeName(maxLength, name); });
}

SInt32 CDSPProcessType::ReleaseRecordIfUnassigned(std::intptr_t record)
{
    return Guarded(
        [&]
        {
            // A record that some process of the group still holds as its host DSP value is kept,
            // and that counts as success.
            if (m_dspGroup != nullptr && m_dspGroup->IsRecordAssigned(record))
            {
                return SInt32{0};
            }
            return ReleaseDSPRecord(record);
        });
}

SInt32 CDSPProcessType::AcquireDSPRecord(std::intptr_t* record)
{
    return Guarded(
        [&]
        {
            // Records already held are tried first, and the first with room for both outputs and
            // load is taken. A new one is requested only when none fits.
            if (m_managedRecords != nullptr)
            {
                for (std::intptr_t candidate : *m_managedRecords)
                {
                    if (HasTalkerCapacity(candidate) && FitsOnDSP(candidate))
                    {
                        *record = candidate;
                        return SInt32{0};
                    }
                }
            }
            return AllocateDSPRecord(record);
        });
}

IProcessGroup* CDSPProcessType::GetGroupFace()
{
    return m_dspGroup;
}

SInt32 CDSPProcessType::GetTypeIDFace(OSType* id)
{
    return GetTypeID(id);
}

SInt32 CDSPProcessType::GroupHostRequest35Face(SInt32* value, char** data)
{
    return Guarded(
        [&]
        { return m_dspGroup == nullptr ? kDAEErrNoProcessList : m_dspGroup->HostRequest35(value, data); });
}

SInt32 CDSPProcessType::GroupHostRequest136Face(SInt16 kind, SInt32* answer, SInt32 count, UInt32* value)
{
    return Guarded(
        [&]
        {
            return m_dspGroup == nullptr ? kDAEErrNoProcessList
                                         : m_dspGroup->HostRequest136(kind, answer, count, value);
        });
}

// --- the process type -------------------------------------------------------------------------------

SInt32 CDSPProcessType::GetTypeID(OSType* id)
{
    *id = kTypeID;
    return 0;
}

SInt32 CDSPProcessType::CreateInstanceObject(SInt32* instanceID)
{
    CDSPProcess* process = CreateProcessObject();
    if (process == nullptr)
    {
        return kDAEErrNullPointer;
    }
    // Finds the lowest free number from 1 up. Each clash restarts the scan, because the raised
    // number may belong to an instance already passed: with 3, 1 and 2 in use, it moves through 2
    // and 3 and settles on 4.
    SInt32 id = 1;
    for (bool taken = true; taken;)
    {
        taken = false;
        for (CProcess* instance : GetInstances())
        {
            if (instance->GetInstanceID() == id)
            {
                ++id;
                taken = true;
                break;
            }
        }
    }
    try
    {
        // If adding fails, the process is not yet in the list, so it is discarded without a
        // RemoveInstance.
        AddInstance(process);
    }
    catch (...)
    {
        Discard(process);
        throw;
    }
    *instanceID = id;
    try
    {
        // The type links, index and number are set before Initialize, so an Initialize override
        // can already rely on them. The sample rate and host value follow after it.
        process->SetProcessType(this);
        process->SetDSPProcessType(this);
        process->SetTypeIndex(GetIndex());
        process->SetInstanceID(static_cast<SInt16>(id));
        process->Initialize();
        process->SetSampleRate(GetSampleRate());
        process->SetHostValue(GetHostValue());
        return 0;
    }
    catch (...)
    {
        RemoveInstance(process);
        Discard(process);
        throw;
    }
}

SInt32 CDSPProcessType::CreateInstance(SInt32* instanceID)
{
    const SInt32 created = CProcessType::CreateInstance(instanceID);
    if (created != 0)
    {
        return created;
    }
    auto* process = dynamic_cast<CDSPProcess*>(FindInstance(*instanceID));
    if (process == nullptr)
    {
        return 0;
    }
    IFicDSPManager* manager = GetDSPManager();
    if (manager == nullptr)
    {
        RemoveInstance(process);
        Discard(process);
        return kDAEErrNoDSPManager;
    }
    SInt32 result = manager->AddProcess(FaceOf(process));
    // Only negative answers count as failures; a positive one passes, and the method still returns
    // 0.
    if (result < 0)
    {
        RemoveInstance(process);
        Discard(process);
        return result;
    }
    result = manager->ActivateProcess(FaceOf(process));
    if (result < 0)
    {
        // Activation failed after the manager had accepted the process, so it must be removed
        // there before the object is deleted, or the manager would be left with a dead pointer.
        manager->RemoveProcess(FaceOf(process));
        RemoveInstance(process);
        Discard(process);
        return result;
    }
    return 0;
}

SInt32 CDSPProcessType::DeleteInstance(SInt32 instanceID)
{
    if (auto* process = dynamic_cast<CDSPProcess*>(FindInstance(instanceID)))
    {
        SFicPlugInSpec cleared{};
        process->SetPlugInSpec(&cleared);
        // Read before the manager calls below, so the object can still be released if those calls
        // take the process off its DSP.
        CDSP* dsp = process->GetDSPObject();
        IFicDSPManager* manager = GetDSPManager();
        if (manager == nullptr)
        {
            throw CDAEError(kDAEErrNoDSPManager);
        }
        manager->DeactivateProcess(FaceOf(process));
        manager->RemoveProcess(FaceOf(process));
        if (dsp != nullptr)
        {
            // Does nothing while other processes still use the object, because ReleaseDSP checks
            // the use count itself.
            ReleaseDSP(dsp);
        }
    }
    return CProcessType::DeleteInstance(instanceID);
}

// --- DSP bookkeeping -----------------------------------------------------------------------------

bool CDSPProcessType::IsDSPUnused(CDSP* dsp)
{
    return dsp->GetUseCount() == 0;
}

SInt32 CDSPProcessType::ReleaseDSP(CDSP* dsp)
{
    if (dsp->GetUseCount() != 0)
    {
        return 0;
    }
    // Both values are read now because the object is deleted before FreeDSPRecord needs them.
    const std::intptr_t record = dsp->GetDSPRecord();
    const SInt32 driverType = dsp->GetClientData();
    // The hook runs while the object is still listed and attached. Its answer does not stop the
    // release; it is only kept for the return value.
    const SInt32 result = m_dspGroup == nullptr ? 0 : m_dspGroup->OnDSPReleased(dsp);
    if (m_dspObjects != nullptr)
    {
        m_dspObjects->erase(std::remove(m_dspObjects->begin(), m_dspObjects->end(), dsp),
                            m_dspObjects->end());
    }
    dsp->DetachDSP();
    delete dsp;
    const SInt32 freed = FreeDSPRecord(record, driverType, record);
    // The host's refusal to take the DSP back is not lost behind the group's answer.
    return result != 0 ? result : freed;
}

void CDSPProcessType::GetDSPRequirements(SInt16* a, SInt16* b, std::intptr_t)
{
    *a = 0;
    *b = 0;
}

void CDSPProcessType::GetInstanceRequirements(SInt16* a, SInt16* b, std::intptr_t)
{
    *a = 0;
    *b = 0;
}

void CDSPProcessType::NumberProcessesOnDSP()
{
    // Numbers runs of neighbouring instances with the same reference. References 5, 5, 8 give 1,
    // 2, 1, but 5, 8, 5 give 1, 1, 1, so the numbering relies on instances of one DSP standing
    // next to each other. Starting at 0 gives the first instance number 1 even if its reference is
    // -1.
    std::intptr_t previous = -1;
    SInt16 number = 0;
    for (CProcess* instance : GetInstances())
    {
        const std::intptr_t ref = instance->GetDSPRefB();
        number = ref == previous ? static_cast<SInt16>(number + 1) : SInt16{1};
        previous = ref;
        if (auto* process = dynamic_cast<CDSPProcess*>(instance))
        {
            process->SetIndexOnDSP(number);
        }
    }
}

SInt32 CDSPProcessType::QueryDSPKind()
{
    SInt32 answer = 0;
    UInt32 scratch[4] = {};
    // The request's result is dropped, so a type without a group gets the initial 0 as its answer.
    GroupHostRequest136Face(AnyDSPIsDSP321() ? 29 : 21, &answer, 10, scratch);
    return answer;
}

SInt32 CDSPProcessType::AllocateDSPRecord(std::intptr_t* record)
{
    if (m_dspGroup == nullptr)
    {
        throw CDAEError(kDAEErrNoProcessList);
    }
    *record = 0;
    const SInt32 result = m_dspGroup->RequestDSPRecord(record);
    if (result != 0)
    {
        return result;
    }
    // Success with a zero record is what RequestDSPRecord gives when there is no DSP manager, so
    // it is turned into an error here.
    if (*record == 0)
    {
        return -7077;
    }
    if (m_managedRecords == nullptr)
    {
        // With no list to remember the record in, it goes straight back to the manager; otherwise
        // nobody would return it later.
        m_dspGroup->ReturnDSPRecord(*record);
        throw CDAEError(kDAEErrNoProcessList);
    }
    m_managedRecords->push_back(*record);
    return 0;
}

bool CDSPProcessType::HasTalkerCapacity(std::intptr_t record)
{
    // Adds the outputs of the processes of all types that hold this record, then those a new
    // instance of this type would bring. With the default capacity of 1, a one-output type fits an
    // empty record (1 >= 1) but not one that already carries an output (1 >= 2).
    SInt32 sum = 0;
    if (m_dspGroup != nullptr)
    {
        for (CProcessType* type : m_dspGroup->GetTypes())
        {
            for (CProcess* instance : type->GetInstances())
            {
                auto* process = dynamic_cast<CDSPProcess*>(instance);
                SInt16 outputs = 0;
                if (process != nullptr && process->GetHostDSPValue() == record &&
                    process->GetOutputCount(&outputs) == 0)
                {
                    sum += outputs;
                }
            }
        }
    }
    SInt16 own = 0;
    GetOutputChannelCount(0, &own);
    sum += own;
    return m_dspGroup != nullptr && m_dspGroup->GetTalkerCapacity(record) >= sum;
}

bool CDSPProcessType::FitsOnDSP(std::intptr_t record)
{
    if (m_dspGroup == nullptr)
    {
        return false;
    }
    const SInt32 capacity = m_dspGroup->GetDSPCapacity(record);
    SInt16 a = 0;
    SInt16 b = 0;
    m_dspGroup->GetDSPLoad(&a, &b, record);
    SInt16 c = 0;
    SInt16 d = 0;
    GetInstanceRequirements(&c, &d, record);
    // The comparison is strict, so a chip is never filled completely: at a capacity of 1000 a
    // total of 999 fits and 1000 does not. A capacity of 0 refuses even a type that reports no
    // needs.
    return a + b + c + d < capacity;
}

SInt32 CDSPProcessType::ReleaseDSPRecord(std::intptr_t record)
{
    if (m_dspGroup == nullptr)
    {
        throw CDAEError(kDAEErrNoProcessList);
    }
    const SInt32 result = m_dspGroup->ReturnDSPRecord(record);
    // If the return is refused, the record stays in the managed list and can still be offered by
    // AcquireDSPRecord.
    if (result != 0)
    {
        return result;
    }
    if (m_managedRecords != nullptr)
    {
        m_managedRecords->erase(std::remove(m_managedRecords->begin(), m_managedRecords->end(), record),
                                m_managedRecords->end());
    }
    return 0;
}

// --- DSP allocation ------------------------------------------------------------------------------------

SInt32 CDSPProcessType::GetDriverTypeOf(std::intptr_t record)
{
    return GetDriverType(reinterpret_cast<SDsiDSPRecord*>(record));
}

void CDSPProcessType::GetAllocationRequest(SInt16* a, SInt16* b, SInt16* c, SInt16* d)
{
    *a = 1;
    *b = 1;
    *c = 0;
    *d = 0;
}

SInt32 CDSPProcessType::GetDSPForNewInstance(CDSP** dsp)
{
    *dsp = nullptr;
    if (m_dspObjects != nullptr)
    {
        // Takes the first object that passes both tests, in list order, rather than the least
        // loaded one.
        for (CDSP* candidate : *m_dspObjects)
        {
            const std::intptr_t record = candidate->GetDSPRecord();
            if (CanReuseDSP(record) && FitsOnDSP(record))
            {
                *dsp = candidate;
                return 0;
            }
        }
    }
    return AllocateNewDSPObject(dsp);
}

SInt32 CDSPProcessType::AllocateNewDSPObject(CDSP** dsp)
{
    std::intptr_t record = 0;
    SInt32 driverType = 0;
    return AllocateNewDSP(&record, dsp, &driverType);
}

SInt32 CDSPProcessType::AllocateNewDSP(std::intptr_t* record, CDSP** dsp, SInt32* driverType)
{
    *record = 0;
    *dsp = nullptr;
    *driverType = 0;
    if (m_dspGroup == nullptr)
    {
        throw CDAEError(kDAEErrNoProcessList);
    }
    SInt16 request[4] = {};
    GetAllocationRequest(&request[0], &request[1], &request[2], &request[3]);
    try
    {
        const SInt32 asked =
            m_dspGroup->HostMessage10(record, driverType, request[0], request[1], request[2], request[3]);
        if (asked != 0)
        {
            return asked;
        }
        if (*record == 0)
        {
            return kErrNoDSPRecord;
        }
    }
    catch (...)
    {
        // The host may have filled in the record before the failure, and nothing else knows of it
        // yet, so it is handed back before the error goes on.
        if (*record != 0)
        {
            m_dspGroup->HostMessage11(*record, *driverType);
        }
        throw;
    }

    // Setting up the DSP for the record.
    const std::intptr_t allocated = *record;
    // If the host names a record that already has an object, that object is shared: it is not set
    // up again, and the record is not listed a second time.
    if (m_dspObjects != nullptr)
    {
        for (CDSP* existing : *m_dspObjects)
        {
            if (existing->GetDSPRecord() == allocated)
            {
                *dsp = existing;
                return 0;
            }
        }
    }
    // From here on the record belongs to this call until the object is returned. The two locals
    // tell the handler below what there is to undo.
    CDSP* made = nullptr;
    bool listed = false;
    try
    {
        if (m_allocatedRecords == nullptr)
        {
            throw CDAEError(kDAEErrNoProcessList);
        }
        m_allocatedRecords->push_back(allocated);
        listed = true;
        const SInt32 hostDriverType = GetDriverTypeOf(allocated);
        // CreateDSP clears up after itself when it throws and leaves made null. The handler below
        // therefore removes an object only when a later step failed.
        ThrowIfLongError(m_dspGroup->CreateDSP(allocated, &made, allocated, hostDriverType));
        ThrowIfLongError(PrepareDSP(allocated, made));
        if (const SInt32 mode = GetAddressMode(); mode != 0)
        {
            // Mode 2 starts both values at -1024, and any other nonzero mode starts them at -1.
            // Mode 0 sends no message 12, and FreeDSPRecord then sends no message 14.
            const SInt16 start = mode == 2 ? SInt16{-1024} : SInt16{-1};
            SInt32 first = start;
            SInt32 second = start;
            ThrowIfLongError(m_dspGroup->HostMessage12(RecordWord(allocated), hostDriverType, first, second));
            if (auto* process = dynamic_cast<CProcessDSP*>(made))
            {
                process->SetAddressPair(static_cast<SInt16>(first), static_cast<SInt16>(second));
            }
        }
        SInt32 single = 0;
        // A failed query and an answer of 0 both skip this step. An answer of 1 gives -1024, and
        // other nonzero answers give 0. FreeDSPRecord tests the same condition before message 20,
        // so the two tests must change together.
        if (GetGestalt(kSingleAddressGestalt, &single) == 0 && single != 0)
        {
            const SInt16 address = single == 1 ? SInt16{-1024} : SInt16{0};
            m_dspGroup->HostMessage19(RecordWord(allocated), hostDriverType, address);
            if (auto* process = dynamic_cast<CProcessDSP*>(made))
            {
                process->SetSingleAddress(address);
            }
        }
        *dsp = made;
        return 0;
    }
    catch (...)
    {
        try
        {
            if (listed)
            {
                EraseValue(m_allocatedRecords, allocated);
            }
            if (made != nullptr)
            {
                // Unlisted before it is detached and deleted, so a failure in between cannot leave
                // the shared list pointing at a dead object.
                EraseValue(m_dspObjects, made);
                made->DetachDSP();
                m_dspGroup->OnDSPReleased(made);
                delete made;
                // Cleared because message 11 below may still throw, and the inner handler would
                // then delete the object a second time.
                made = nullptr;
                *dsp = nullptr;
            }
            // The driver type is read again because hostDriverType went out of scope with the try
            // block.
            m_dspGroup->HostMessage11(allocated, GetDriverTypeOf(allocated));
        }
        catch (...)
        {
            delete made;
            *dsp = nullptr;
        }
        // Passes on the error that stopped the setup; one raised during the clean-up has already
        // been swallowed.
        throw;
    }
}

SInt32 CDSPProcessType::FreeDSPRecord(std::intptr_t record, SInt32 driverType, std::intptr_t sameRecord)
{
    if (m_dspGroup == nullptr)
    {
        throw CDAEError(kDAEErrNoProcessList);
    }
    // Undoes the setup before message 11 gives the record itself back. A nonzero code from message
    // 14 or 20 returns at once, so message 11 is not sent and the record stays in the allocated
    // list.
    if (GetAddressMode() != 0)
    {
        if (const SInt32 code = m_dspGroup->HostMessage14(RecordWord(record), driverType); code != 0)
        {
            return code;
        }
    }
    SInt32 single = 0;
    if (GetGestalt(kSingleAddressGestalt, &single) == 0 && single != 0)
    {
        if (const SInt32 code = m_dspGroup->HostMessage20(RecordWord(record), driverType); code != 0)
        {
            return code;
        }
    }
    const SInt32 result = m_dspGroup->HostMessage11(record, driverType);
    // Runs whatever message 11 answered: the chip's client value is cleared and the record leaves
    // the allocated list, while the host's answer still goes back to the caller.
    DspSetClientValue(reinterpret_cast<SDsiDSPRecord*>(sameRecord), 0);
    EraseValue(m_allocatedRecords, sameRecord);
    return result;
}
