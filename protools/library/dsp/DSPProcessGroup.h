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
struct SDsiShellRecord;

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

    // The code information the DSP shell asks for: 1 the product name (16 characters at most), 4
    // the DSP usage in percent (16-bit); -1 for other selectors or without a place for the answer.
    SInt32 GetGroupInfo(void* record, SInt16 selector, std::intptr_t out) override;

    // --- operations of the DSP group ---
    // Half the chip's cycle word over the sample rate; 0 at a rate of 0.
    virtual SInt16 GetDSPCapacity(std::intptr_t record);
    static SInt16 CapacityOf(SInt32 infoWord, SInt32 sampleRate);
    // The cycle word of the chip (byte 68 of its info record).
    virtual SInt32 ReadDSPInfoWord(std::intptr_t record);
    virtual void GetDSPLoad(SInt16* a, SInt16* b, std::intptr_t record);
    virtual SInt16 GetDSPUsagePercent(std::intptr_t record);
    virtual SInt32 RequestDSPRecord(std::intptr_t* record);
    virtual SInt32 ReturnDSPRecord(std::intptr_t record);
    virtual bool IsRecordAssigned(std::intptr_t record);
    virtual SInt32 OnDSPReleased(CDSP*) { return 0; }
    virtual SInt32 GetTalkerCapacity(std::intptr_t) { return 1; }
    virtual SInt16 GetDSPCodeResourceIDForCard(SInt32) { return 0; }
    virtual SInt16 GetDSPCodeResourceID(SInt32 cardType, UInt32 coreType, std::intptr_t record);
    virtual CDSP* NewDSPObject(SInt32 cardType, UInt32 coreType, std::intptr_t record);
    // Makes, attaches and loads the DSP object for the record; it joins the group's list. On
    // failure nothing is left behind and the error is thrown.
    virtual SInt32 CreateDSP(std::intptr_t record, CDSP** dsp, std::intptr_t hostRecord, SInt32 driverType);
    virtual SInt32 AnnounceShell(std::intptr_t hostRecord, SInt32 driverType, SDsiShellRecord* shell);

    std::vector<CDSP*>* GetDSPObjectList() const { return m_dspObjects.get(); }
    std::vector<std::intptr_t>* GetAllocatedRecordList() const { return m_allocatedRecords.get(); }
    std::vector<std::intptr_t>* GetManagedRecordList() const { return m_managedRecords.get(); }

private:
    void FreeLists();

    std::unique_ptr<std::vector<std::intptr_t>> m_allocatedRecords;
    std::unique_ptr<std::vector<CDSP*>> m_dspObjects;
    std::unique_ptr<std::vector<std::intptr_t>> m_managedRecords;
};
