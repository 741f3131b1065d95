/*
 * Keeps the DSP objects and record lists that a group of process types shares, and answers how
 * loaded a chip is. Initialize makes the lists before the types are built and then lends them to
 * each DSP type, so group and types work on the same vectors. CreateDSP puts an object into the
 * object list; DeleteInstance takes unused ones out, and Terminate detaches whatever is left.
 * Capacity and load are worked out afresh from the chip's info record and the live processes at
 * each call, so no cached figure has to be kept in step.
 */
#include "protools/library/dsp/DSPProcessGroup.h"

#include <algorithm>
#include <cstring>

#include "protools/library/dsp/DSP.h"
#include "protools/library/dsp/DSPConnections.h"
#include "protools/library/dsp/DSPProcess.h"
#include "protools/library/dsp/DSPProcessType.h"
#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/dsp/ProcessDSP.h"
#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/hostlibs/DSIEntries.h"
#include "protools/library/hostlibs/DSPManager.h"
#include "protools/library/util/DAEError.h"

namespace
{

constexpr SInt32 kErrNegativeUseCount = -7150;

// The cast filters out instances that are not DSP processes, so a group may hold both kinds and op
// still receives a CDSPProcess.
template <typename Op> void ForEachDSPProcess(const std::vector<CProcessType*>& types, Op op)
{
    for (CProcessType* type : types)
    {
        for (CProcess* instance : type->GetInstances())
        {
            if (auto* process = dynamic_cast<CDSPProcess*>(instance))
            {
                op(*process);
            }
        }
    }
}

} // namespace

CDSPProcessGroup::CDSPProcessGroup() = default;

CDSPProcessGroup::~CDSPProcessGroup()
{
    // During destruction a virtual call resolves to this class's own Terminate, so an override in
    // a product group does not run from here.
    Terminate();
}

SInt32 CDSPProcessGroup::QueryInterface(const FicInterfaceID& iid, void** object)
{
    return GetOuter()->NonDelegatingQueryInterface(iid, object);
}

UInt32 CDSPProcessGroup::AddRef()
{
    return static_cast<UInt32>(GetOuter()->NonDelegatingAddRef());
}

UInt32 CDSPProcessGroup::Release()
{
    return static_cast<UInt32>(GetOuter()->NonDelegatingRelease());
}

std::int32_t CDSPProcessGroup::NonDelegatingQueryInterface(const FicInterfaceID& iid, void** object)
{
    if (std::memcmp(&iid, &kIID_IProcessGroup, sizeof iid) == 0)
    {
        return DOA::GetInterface(this, static_cast<IProcessGroup*>(this), object);
    }
    return DOA::CUnknown::NonDelegatingQueryInterface(iid, object);
}

SInt32 CDSPProcessGroup::GroupHostRequest35(SInt32* value, char** data)
{
    try
    {
        return HostRequest35(value, data);
    }
    catch (...)
    {
        return kDAEErrUnexpected;
    }
}

SInt32 CDSPProcessGroup::GroupHostRequest136(SInt16 kind, SInt32* answer, SInt32 count, UInt32* value)
{
    try
    {
        return HostRequest136(kind, answer, count, value);
    }
    catch (...)
    {
        return kDAEErrUnexpected;
    }
}

void CDSPProcessGroup::FreeLists()
{
    m_dspObjects.reset();
    m_allocatedRecords.reset();
    m_managedRecords.reset();
}

SInt32 CDSPProcessGroup::Initialize()
{
    try
    {
        m_dspObjects = std::make_unique<std::vector<CDSP*>>();
        m_allocatedRecords = std::make_unique<std::vector<std::intptr_t>>();
        m_managedRecords = std::make_unique<std::vector<std::intptr_t>>();
        ThrowIfLongError(InitSADriver());
        const SInt32 result = CProcessGroup::Initialize();
        for (CProcessType* type : GetTypes())
        {
            if (auto* dspType = dynamic_cast<CDSPProcessType*>(type))
            {
                // The types receive plain pointers to vectors the group owns. They hold good only
                // until FreeLists, which is why the group alone creates and frees them.
                dspType->SetAllocatedRecordList(m_allocatedRecords.get());
                dspType->SetManagedRecordList(m_managedRecords.get());
                dspType->SetDSPObjectList(m_dspObjects.get());
                dspType->SetGroup(this);
            }
        }
        return result;
    }
    catch (...)
    {
        FreeLists();
        throw;
    }
}

void CDSPProcessGroup::Terminate()
{
    if (m_dspObjects != nullptr)
    {
        for (CDSP* dsp : *m_dspObjects)
        {
            // Runs from the destructor too: a chip the host will not take back stops nothing.
            try
            {
                dsp->DetachDSP();
            }
            catch (...)
            {
            }
        }
    }
    // Leaves m_dspObjects null, so a second Terminate, such as the one from the destructor, passes
    // over the loop.
    FreeLists();
}

SInt32 CDSPProcessGroup::DeleteInstance(UInt32 typeID, SInt32 instanceID)
{
    const SInt32 result = CProcessGroup::DeleteInstance(typeID, instanceID);
    if (result != 0 || m_dspObjects == nullptr)
    {
        return result;
    }
    // The use counts are all checked before anything is removed, so a negative count returns with
    // the list untouched. Collecting the unused objects separately also keeps the erase below from
    // invalidating the iterator of this loop.
    std::vector<CDSP*> unused;
    for (CDSP* dsp : *m_dspObjects)
    {
        if (dsp->GetUseCount() < 0)
        {
            return kErrNegativeUseCount;
        }
        if (dsp->GetUseCount() == 0)
        {
            unused.push_back(dsp);
        }
    }
    SInt32 released = 0;
    for (CDSP* dsp : unused)
    {
        m_dspObjects->erase(std::find(m_dspObjects->begin(), m_dspObjects->end(), dsp));
        dsp->DetachDSP();
        // Each pass overwrites the previous answer, so the caller sees the one for the last object
        // released, or 0 if none was unused. The hook gets an object that is already detached but
        // not yet deleted.
        released = OnDSPReleased(dsp);
        delete dsp;
    }
    return released;
}

SInt16 CDSPProcessGroup::CapacityOf(SInt32 infoWord, SInt32 sampleRate)
{
    // Both divisions drop the remainder. An info word of 96,000,000 at 48,000 Hz gives 48,000,000
    // / 48,000 = 1000, and at 96,000 Hz it gives 500.
    return sampleRate == 0 ? SInt16{0} : static_cast<SInt16>((infoWord / 2) / sampleRate);
}

SInt16 CDSPProcessGroup::GetDSPCapacity(std::intptr_t record)
{
    return CapacityOf(ReadDSPInfoWord(record), GetSampleRate());
}

void CDSPProcessGroup::GetDSPLoad(SInt16* a, SInt16* b, std::intptr_t record)
{
    *a = 0;
    *b = 0;
    // Adds up what each DSP type reports for the record. A type that keeps the default
    // GetDSPRequirements adds 0 to both sums.
    for (CProcessType* type : GetTypes())
    {
        if (auto* dspType = dynamic_cast<CDSPProcessType*>(type))
        {
            SInt16 typeA = 0;
            SInt16 typeB = 0;
            dspType->GetDSPRequirements(&typeA, &typeB, record);
            *a = static_cast<SInt16>(*a + typeA);
            *b = static_cast<SInt16>(*b + typeB);
        }
    }
}

SInt16 CDSPProcessGroup::GetDSPUsagePercent(std::intptr_t record)
{
    double sum = 0;
    ForEachDSPProcess(GetTypes(),
                      [&](CDSPProcess& process)
                      {
                          if (process.GetAttachedDSPRecord() == record)
                          {
                              sum += process.GetDSPUsageReal();
                          }
                      });
    // The cap comes before the rounding: 66.6 becomes 67.1 and is cut to 67, while 130 becomes
    // 100.5 and is cut to 100.
    return static_cast<SInt16>(std::min(sum, 100.0) + 0.5);
}

SInt32 CDSPProcessGroup::RequestDSPRecord(std::intptr_t* record)
{
    *record = 0;
    IFicDSPManager* manager = GetDSPManager();
    // Without a manager this answers 0 and leaves the record at 0, so a caller has to test the
    // record as well as the result, as AllocateDSPRecord does.
    return manager == nullptr ? 0 : manager->RequestRecord(static_cast<IProcessGroup*>(this), record);
}

SInt32 CDSPProcessGroup::ReturnDSPRecord(std::intptr_t record)
{
    IFicDSPManager* manager = GetDSPManager();
    return manager == nullptr ? 0 : static_cast<SInt16>(manager->ReleaseRecord(record));
}

bool CDSPProcessGroup::IsRecordAssigned(std::intptr_t record)
{
    bool assigned = false;
    // Compares the host's DSP value, not the attached record that GetDSPUsagePercent looks at, so
    // a process counts here as soon as the host has given it the record.
    ForEachDSPProcess(GetTypes(), [&](CDSPProcess& process)
                      { assigned = assigned || process.GetHostDSPValue() == record; });
    return assigned;
}

SInt32 CDSPProcessGroup::ReadDSPInfoWord(std::intptr_t record)
{
    UInt8 info[kDsiInfoRecordSize] = {};
    if (record == 0 || DspGetInfoRecord(reinterpret_cast<SDsiDSPRecord*>(record), info) != 0)
    {
        // A word of 0 makes the capacity 0, so a chip whose info cannot be read takes no process
        // that needs anything.
        return 0;
    }
    SInt32 word = 0;
    // Copied out because the buffer is plain bytes, with no promise of alignment for an SInt32.
    std::memcpy(&word, info + 68, sizeof word);
    return word;
}

SInt32 CDSPProcessGroup::GetGroupInfo(void* record, SInt16 selector, std::intptr_t out)
{
    if (out == 0)
    {
        return -1;
    }
    switch (selector)
    {
    case 1:
        GetProductName(reinterpret_cast<char*>(out), 16);
        return 0;
    case 4:
    {
        const SInt16 usage = GetDSPUsagePercent(reinterpret_cast<std::intptr_t>(record));
        std::memcpy(reinterpret_cast<void*>(out), &usage, sizeof usage);
        return 0;
    }
    default:
        return -1;
    }
}

SInt16 CDSPProcessGroup::GetDSPCodeResourceID(SInt32 cardType, UInt32, std::intptr_t)
{
    return GetDSPCodeResourceIDForCard(cardType);
}

CDSP* CDSPProcessGroup::NewDSPObject(SInt32, UInt32, std::intptr_t record)
{
    return GetNewCProcessDSP(record);
}

SInt32 CDSPProcessGroup::AnnounceShell(std::intptr_t hostRecord, SInt32 driverType, SDsiShellRecord* shell)
{
    return SendHostRequest13(hostRecord, driverType, reinterpret_cast<std::intptr_t>(shell));
}

SInt32 CDSPProcessGroup::CreateDSP(std::intptr_t record, CDSP** dsp, std::intptr_t hostRecord,
                                   SInt32 driverType)
{
    *dsp = nullptr;
    auto* chip = reinterpret_cast<SDsiDSPRecord*>(record);
    SInt32 cardType = 0;
    DspGetCardTypeFromDSP(chip, &cardType);
    UInt32 coreType = 0;
    DspGetCoreType(chip, &coreType);
    const SInt16 code = GetDSPCodeResourceID(cardType, coreType, record);
    CDSP* made = NewDSPObject(cardType, coreType, record);
    if (made == nullptr)
    {
        throw CDAEError(kDAEErrNullPointer);
    }
    // These two flags record how far the setup got, so the handler undoes just the steps that were
    // finished. Each is set after its step succeeds; without listed, a failed push_back would lead
    // to erasing the end iterator.
    bool attached = false;
    bool listed = false;
    try
    {
        if (m_dspObjects == nullptr)
        {
            throw CDAEError(kDAEErrNullPointer);
        }
        m_dspObjects->push_back(made);
        listed = true;
        made->AttachDSP(record);
        made->SetClientData(driverType);
        attached = true;
        // The shell is taken from the attached object and announced to the host before the code is
        // loaded; a refusal skips the load and runs the rollback.
        ThrowIfLongError(AnnounceShell(hostRecord, driverType, made->GetShell()));
        made->LoadDSPCode(GetPlugInBundle(), code);
    }
    catch (...)
    {
        if (attached)
        {
            // A failing detach is swallowed here, so the object is still unlisted and deleted, and
            // the throw at the end passes on the original error rather than this one.
            try
            {
                made->DetachDSP();
            }
            catch (...)
            {
            }
        }
        if (listed)
        {
            m_dspObjects->erase(std::find(m_dspObjects->begin(), m_dspObjects->end(), made));
        }
        delete made;
        throw;
    }
    *dsp = made;
    return 0;
}
