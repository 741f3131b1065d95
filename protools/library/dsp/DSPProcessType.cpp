#include "protools/library/dsp/DSPProcessType.h"

#include <algorithm>
#include <cstring>

#include "protools/library/dsp/DSP.h"
#include "protools/library/dsp/DSPProcess.h"
#include "protools/library/dsp/DSPProcessGroup.h"
#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/hostlibs/DSPManager.h"
#include "protools/library/util/DAEError.h"

namespace
{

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

IACFUnknown* FaceOf(CDSPProcess* process)
{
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
    // Allocating a DSP for an instance needs the chip classes, which this build does not make.
    *dsp = nullptr;
    return kDAEErrUnexpected;
}

SInt32 CDSPProcessType::GetTypeNameFace(SInt32 maxLength, char* name)
{
    return Guarded([&] { return GetTypeName(maxLength, name); });
}

SInt32 CDSPProcessType::ReleaseRecordIfUnassigned(SInt32 record)
{
    return Guarded(
        [&]
        {
            if (m_dspGroup != nullptr && m_dspGroup->IsRecordAssigned(record))
            {
                return SInt32{0};
            }
            return ReleaseDSPRecord(record);
        });
}

SInt32 CDSPProcessType::AcquireDSPRecord(SInt32* record)
{
    return Guarded(
        [&]
        {
            if (m_managedRecords != nullptr)
            {
                for (SInt32 candidate : *m_managedRecords)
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
    if (result < 0)
    {
        RemoveInstance(process);
        Discard(process);
        return result;
    }
    result = manager->ActivateProcess(FaceOf(process));
    if (result < 0)
    {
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
    const SInt32 record = dsp->GetDSPRecord();
    const SInt32 result = m_dspGroup == nullptr ? 0 : m_dspGroup->OnDSPReleased(dsp);
    if (m_dspObjects != nullptr)
    {
        m_dspObjects->erase(std::remove(m_dspObjects->begin(), m_dspObjects->end(), dsp),
                            m_dspObjects->end());
    }
    dsp->DetachDSP();
    delete dsp;
    if (m_allocatedRecords != nullptr)
    {
        m_allocatedRecords->erase(std::remove(m_allocatedRecords->begin(), m_allocatedRecords->end(), record),
                                  m_allocatedRecords->end());
    }
    return result;
}

void CDSPProcessType::GetDSPRequirements(SInt16* a, SInt16* b, SInt32)
{
    *a = 0;
    *b = 0;
}

void CDSPProcessType::GetInstanceRequirements(SInt16* a, SInt16* b, SInt32)
{
    *a = 0;
    *b = 0;
}

void CDSPProcessType::NumberProcessesOnDSP()
{
    SInt32 previous = -1;
    SInt16 number = 0;
    for (CProcess* instance : GetInstances())
    {
        const SInt32 ref = instance->GetDSPRefB();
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
    GroupHostRequest136Face(AnyDSPIsDSP321() ? 29 : 21, &answer, 10, scratch);
    return answer;
}

SInt32 CDSPProcessType::AllocateDSPRecord(SInt32* record)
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
    if (*record == 0)
    {
        return -7077;
    }
    if (m_managedRecords == nullptr)
    {
        m_dspGroup->ReturnDSPRecord(*record);
        throw CDAEError(kDAEErrNoProcessList);
    }
    m_managedRecords->push_back(*record);
    return 0;
}

bool CDSPProcessType::HasTalkerCapacity(SInt32 record)
{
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

bool CDSPProcessType::FitsOnDSP(SInt32 record)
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
    return a + b + c + d < capacity;
}

SInt32 CDSPProcessType::ReleaseDSPRecord(SInt32 record)
{
    if (m_dspGroup == nullptr)
    {
        throw CDAEError(kDAEErrNoProcessList);
    }
    const SInt32 result = m_dspGroup->ReturnDSPRecord(record);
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
