#include "protools/library/dsp/DSPProcessGroup.h"

#include <algorithm>
#include <cstring>

#include "protools/library/dsp/DSP.h"
#include "protools/library/dsp/DSPProcess.h"
#include "protools/library/dsp/DSPProcessType.h"
#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/hostlibs/DSIEntries.h"
#include "protools/library/hostlibs/DSPManager.h"
#include "protools/library/util/DAEError.h"

namespace
{

constexpr SInt32 kErrNegativeUseCount = -7150;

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
        m_allocatedRecords = std::make_unique<std::vector<SInt32>>();
        m_managedRecords = std::make_unique<std::vector<SInt32>>();
        ThrowIfLongError(InitSADriver());
        const SInt32 result = CProcessGroup::Initialize();
        for (CProcessType* type : GetTypes())
        {
            if (auto* dspType = dynamic_cast<CDSPProcessType*>(type))
            {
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
            dsp->DetachDSP();
        }
    }
    FreeLists();
}

SInt32 CDSPProcessGroup::DeleteInstance(UInt32 typeID, SInt32 instanceID)
{
    const SInt32 result = CProcessGroup::DeleteInstance(typeID, instanceID);
    if (result != 0 || m_dspObjects == nullptr)
    {
        return result;
    }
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
        released = OnDSPReleased(dsp);
        delete dsp;
    }
    return released;
}

SInt16 CDSPProcessGroup::CapacityOf(SInt32 infoWord, SInt32 sampleRate)
{
    return sampleRate == 0 ? SInt16{0} : static_cast<SInt16>((infoWord / 2) / sampleRate);
}

SInt16 CDSPProcessGroup::GetDSPCapacity(SInt32 record)
{
    return CapacityOf(ReadDSPInfoWord(record), GetSampleRate());
}

void CDSPProcessGroup::GetDSPLoad(SInt16* a, SInt16* b, SInt32 record)
{
    *a = 0;
    *b = 0;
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

SInt16 CDSPProcessGroup::GetDSPUsagePercent(SInt32 record)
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
    return static_cast<SInt16>(std::min(sum, 100.0) + 0.5);
}

SInt32 CDSPProcessGroup::RequestDSPRecord(SInt32* record)
{
    *record = 0;
    IFicDSPManager* manager = GetDSPManager();
    return manager == nullptr ? 0 : manager->RequestRecord(static_cast<IProcessGroup*>(this), record);
}

SInt32 CDSPProcessGroup::ReturnDSPRecord(SInt32 record)
{
    IFicDSPManager* manager = GetDSPManager();
    return manager == nullptr ? 0 : static_cast<SInt16>(manager->ReleaseRecord(record));
}

bool CDSPProcessGroup::IsRecordAssigned(SInt32 record)
{
    bool assigned = false;
    ForEachDSPProcess(GetTypes(), [&](CDSPProcess& process)
                      { assigned = assigned || process.GetHostDSPValue() == record; });
    return assigned;
}
