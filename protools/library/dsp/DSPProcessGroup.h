#pragma once

// The process group every product group derives from: the process model's group with the host's
// group interface on a reference-counted COM base, the DSP interface started with the group, and
// the group's DSP objects and DSP record lists, which all its DSP types share.
//
// Threads: the host's main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "protools/library/dsp/DSPInterfaces.h"
#include "protools/library/group/ProcessGroup.h"
#include "protools/library/shell/Unknown.h"

class CDSP;

class CDSPProcessGroup : public CProcessGroup, public IProcessGroup, public DOA::CUnknown
{
public:
    CDSPProcessGroup();
    ~CDSPProcessGroup() override;

    // --- the root, forwarded to the COM base ---
    SInt32 QueryInterface(const FicInterfaceID& iid, void** object) override;
    UInt32 AddRef() override;
    UInt32 Release() override;
    std::int32_t NonDelegatingQueryInterface(const FicInterfaceID& iid, void** object) override;

    // --- IProcessGroup ---
    SInt32 GroupHostRequest35(SInt32* value, char** data) override;
    SInt32 GroupHostRequest136(SInt16 kind, SInt32* answer, SInt32 count, UInt32* value) override;

    // --- overrides of the group ---
    // Makes the lists, starts the DSP interface (its failure thrown as CDAEError), builds the
    // types and hands them the lists; whatever fails leaves no list behind.
    SInt32 Initialize() override;
    // Sweeps the DSP objects no process uses any more; -7150 for a negative use count.
    SInt32 DeleteInstance(UInt32 typeID, SInt32 instanceID) override;
    // Detaches every DSP object and frees the lists; the types stay.
    void Terminate() override;

    // --- operations of the DSP group ---
    // Half the chip's cycle word over the sample rate; 0 at a rate of 0.
    virtual SInt16 GetDSPCapacity(SInt32 record);
    static SInt16 CapacityOf(SInt32 infoWord, SInt32 sampleRate);
    // The cycle word (byte 68 of the chip's info record) of the DSP a record names. The records
    // are the DSP manager's 32-bit numbers, which this build cannot turn into the host's DSP
    // record: 0 until a DSP object keeps its info record.
    virtual SInt32 ReadDSPInfoWord(SInt32) { return 0; }
    virtual void GetDSPLoad(SInt16* a, SInt16* b, SInt32 record);
    virtual SInt16 GetDSPUsagePercent(SInt32 record);
    virtual SInt32 RequestDSPRecord(SInt32* record);
    virtual SInt32 ReturnDSPRecord(SInt32 record);
    virtual bool IsRecordAssigned(SInt32 record);
    virtual SInt32 OnDSPReleased(CDSP*) { return 0; }
    virtual SInt32 GetTalkerCapacity(SInt32) { return 1; }

    std::vector<CDSP*>* GetDSPObjectList() const { return m_dspObjects.get(); }
    std::vector<SInt32>* GetAllocatedRecordList() const { return m_allocatedRecords.get(); }
    std::vector<SInt32>* GetManagedRecordList() const { return m_managedRecords.get(); }

private:
    void FreeLists();

    std::unique_ptr<std::vector<SInt32>> m_allocatedRecords;
    std::unique_ptr<std::vector<CDSP*>> m_dspObjects;
    std::unique_ptr<std::vector<SInt32>> m_managedRecords;
};
