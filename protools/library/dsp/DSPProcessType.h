#pragma once

// The process type every product type derives from: the process model's type with the host's
// type interfaces (IProcessType, IProcessType2) on a reference-counted COM base, the instances'
// registration with the host's DSP manager, instance IDs that reuse the smallest free number,
// and the DSP bookkeeping it shares with its group (the lists are the group's, borrowed): when the
// host asks for a DSP for a new instance, the type has the host allocate one and makes its DSP
// object. DSP records are the host's handles of its chips: pointer-sized.
//
// Threads: the host's main thread.

#include <cstdint>
#include <vector>

#include "protools/library/dsp/DSPInterfaces.h"
#include "protools/library/process/ProcessType.h"
#include "protools/library/shell/Unknown.h"

class CDSP;
class CDSPProcess;
class CDSPProcessGroup;

class CDSPProcessType : public virtual CProcessType, public IProcessType2, public DOA::CUnknown
{
public:
    static constexpr OSType kTypeID = 0x73774453; // 'swDS'

    CDSPProcessType();
    ~CDSPProcessType() override;

    // --- the root, forwarded to the COM base ---
    SInt32 QueryInterface(const FicInterfaceID& iid, void** object) override;
    UInt32 AddRef() override;
    UInt32 Release() override;
    std::int32_t NonDelegatingQueryInterface(const FicInterfaceID& iid, void** object) override;

    // --- IProcessType2 ---
    SInt32 ReleaseDSPFace(CDSP* dsp) override;
    SInt32 GetDSPForNewInstanceFace(CDSP** dsp) override;
    SInt32 GetTypeNameFace(SInt32 maxLength, char* name) override;
    SInt32 ReleaseRecordIfUnassigned(std::intptr_t record) override;
    SInt32 AcquireDSPRecord(std::intptr_t* record) override;
    IProcessGroup* GetGroupFace() override;
    SInt32 GetTypeIDFace(OSType* id) override;
    SInt32 GroupHostRequest35Face(SInt32* value, char** data) override;
    SInt32 GroupHostRequest136Face(SInt16 kind, SInt32* answer, SInt32 count, UInt32* value) override;

    // --- overrides of the process type ---
    SInt32 GetTypeID(OSType* id) override;
    // Registers the new instance with the DSP manager (-7080 without one); a refused activation
    // takes the instance away again.
    SInt32 CreateInstance(SInt32* instanceID) override;
    SInt32 DeleteInstance(SInt32 instanceID) override;
    // The process is made by CreateProcessObject, gets the smallest positive ID no instance
    // holds, and is set up; a failing step takes it away again and the error goes on.
    SInt32 CreateInstanceObject(SInt32* instanceID) override;

    // --- operations of the DSP type ---
    virtual bool IsDSPUnused(CDSP* dsp);
    virtual SInt32 ReleaseDSP(CDSP* dsp);
    virtual void SetGroup(CDSPProcessGroup* group) { m_dspGroup = group; }
    using CProcessType::SetGroup;
    virtual void SetAllocatedRecordList(std::vector<std::intptr_t>* list) { m_allocatedRecords = list; }
    virtual void SetManagedRecordList(std::vector<std::intptr_t>* list) { m_managedRecords = list; }
    virtual void SetDSPObjectList(std::vector<CDSP*>* list) { m_dspObjects = list; }
    virtual void GetDSPRequirements(SInt16* a, SInt16* b, std::intptr_t record);
    virtual void NumberProcessesOnDSP();
    virtual SInt32 QueryTypeDSPValue(SInt32) { return 0; }
    virtual SInt32 QueryDSPKind();
    virtual SInt32 AllocateDSPRecord(std::intptr_t* record);
    virtual bool CanReuseDSP(std::intptr_t) { return false; }
    virtual bool HasTalkerCapacity(std::intptr_t record);
    virtual bool FitsOnDSP(std::intptr_t record);
    virtual void GetInstanceRequirements(SInt16* a, SInt16* b, std::intptr_t record);
    virtual CDSPProcess* CreateProcessObject() { return nullptr; }
    virtual SInt32 GetAddressMode() { return 0; }
    virtual SInt32 ReleaseDSPRecord(std::intptr_t record);
    // A DSP for a new instance: one of the group's that can be shared, else a new one from the
    // host. 0, or the host's refusal (-7077 when it gives no DSP).
    virtual SInt32 GetDSPForNewInstance(CDSP** dsp);
    virtual SInt32 AllocateNewDSP(std::intptr_t* record, CDSP** dsp, SInt32* driverType);
    virtual void GetAllocationRequest(SInt16* a, SInt16* b, SInt16* c, SInt16* d);
    virtual SInt32 PrepareDSP(std::intptr_t, CDSP*) { return 0; }
    // Gives a released DSP back to the host.
    virtual SInt32 FreeDSPRecord(std::intptr_t record, SInt32 driverType, std::intptr_t sameRecord);
    SInt32 AllocateNewDSPObject(CDSP** dsp);
    SInt32 GetDriverTypeOf(std::intptr_t record);

    std::vector<std::intptr_t>* GetAllocatedRecordList() const { return m_allocatedRecords; }
    std::vector<std::intptr_t>* GetManagedRecordList() const { return m_managedRecords; }
    std::vector<CDSP*>* GetDSPObjectList() const { return m_dspObjects; }
    CDSPProcessGroup* GetDSPGroup() const { return m_dspGroup; }

private:
    std::vector<std::intptr_t>* m_allocatedRecords = nullptr;
    std::vector<std::intptr_t>* m_managedRecords = nullptr;
    std::vector<CDSP*>* m_dspObjects = nullptr;
    CDSPProcessGroup* m_dspGroup = nullptr;
};
