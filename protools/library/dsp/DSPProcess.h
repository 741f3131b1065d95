#pragma once

// The process every product process derives from: the process model's instance with the host's
// process interfaces (IProcess, IProcess2) on a reference-counted COM base, and its place on an
// accelerator DSP (the DSP object, the record it was attached with, the host's DSP value and its
// number among its type's processes on that DSP).
//
// Threads: the host's main thread.

#include <cstdint>

#include "protools/library/dsp/DSPInterfaces.h"
#include "protools/library/process/Process.h"
#include "protools/library/shell/Unknown.h"

class CDSP;
class CDSPProcessType;

class CDSPProcess : public virtual CProcess, public DOA::CUnknown, public IProcess2
{
public:
    CDSPProcess();
    ~CDSPProcess() override;

    // --- the root, forwarded to the COM base ---
    SInt32 QueryInterface(const FicInterfaceID& iid, void** object) override;
    UInt32 AddRef() override;
    UInt32 Release() override;
    std::int32_t NonDelegatingQueryInterface(const FicInterfaceID& iid, void** object) override;

    // --- IProcess2 ---
    IProcessType2* GetProcessTypeFace() override;
    CDSP* GetDSPObject() override { return m_dsp; }
    SInt32 DetachFromDSP() override;
    SInt32 AttachToDSPFace(CDSP* dsp) override;
    UInt8 IsOnDSPFace() override { return IsOnDSP(); }
    SInt32 Reserved8() override { return 0; }
    SInt32 QueryTypeDSPValueFace(SInt32 a) override;
    SInt32 GetTypeDSPAnswer() override;
    void ClearHostDSPValue() override { m_hostDSPValue = 0; }
    SInt32 SetHostDSPValue(std::intptr_t value) override;
    std::intptr_t GetAttachedDSPRecord() override { return m_attachedRecord; }
    std::intptr_t GetHostDSPValue() override { return m_hostDSPValue; }
    SInt32 CallPrecisionHook() override;

    // --- overrides of the process ---
    void Shutdown() override;
    SInt32 ConnectInput(SInt32 port, std::intptr_t connection) override;
    SInt32 ConnectOutput(SInt32 port, std::intptr_t connection) override;
    SInt32 DisconnectInput(SInt32 port) override;
    SInt32 DisconnectOutput(SInt32 port) override;

    // --- operations of the DSP process ---
    virtual SInt32 GetDSPUsage() { return 100; }
    virtual double GetDSPUsageReal() { return GetDSPUsage(); }
    virtual SInt32 AttachToDSP(CDSP* dsp);
    virtual void SetIndexOnDSP(SInt16 index) { m_indexOnDSP = index; }
    virtual SInt16 GetIndexOnDSP() { return m_indexOnDSP; }
    // A DSP object counts the processes placed on it.
    virtual void SetDSP(std::intptr_t record, CDSP* dsp);
    // The activations of the process's DSP connections when it moves on or off a DSP, through
    // its connection record: 0, or the first failing code after the switched channels went back.
    virtual SInt32 DeactivateTalkers();
    virtual SInt32 DeactivateListeners();
    virtual SInt32 ReactivateTalkers();
    virtual SInt32 ReactivateListeners();
    virtual SInt32 GetFirstTalkerIndex() { return 1; }
    virtual SInt32 GetFirstListenerIndex() { return 1; }

    CDSPProcessType* GetDSPProcessType() const { return m_dspType; }
    void SetDSPProcessType(CDSPProcessType* type) { m_dspType = type; }

private:
    CDSP* m_dsp = nullptr;
    CDSPProcessType* m_dspType = nullptr;
    std::intptr_t m_attachedRecord = 0;
    std::intptr_t m_hostDSPValue = 0;
    SInt16 m_indexOnDSP = -1;
};
