#pragma once

// How a DSP process deals with the host about its place in the signal routing: the requests it
// hands to the host's callback, its identity record, and the switching off and on of its talkers
// (outputs) and listeners (inputs) as one change that is undone when a step fails.
//
// Threads: the host's main thread.

#include <cstdint>

#include "platform/protools/DsiRecords.h"
#include "platform/protools/FicTypes.h"

class CDSPProcess;
class CProcess;

// --- requests to the host's callback ----------------------------------------------------------------
// Announces the shell; sent like every host record (SendHostRecord), with the same answers.
SInt16 SendHostRequest13(std::intptr_t record, SInt32 driverType, std::intptr_t shell);

// The host's number for the chip's driver; the request's failure is thrown as CDAEError.
SInt32 GetDriverType(SDsiDSPRecord* record);

// --- identity ---------------------------------------------------------------------------------------
// The mixer's own processes carry a marker word where the instance ID goes.
SFicPlugInSpec* ApplyMixerMarker(SFicPlugInSpec* record);
void FillIdentityRecord(CProcess& process, SFicPlugInSpec* record);

// --- the DAE's connection operations behind one object -----------------------------------------------
struct SFicConnectionsAPI
{
    virtual SInt16 ReactivateTalker(SFicPlugInSpec* record, SInt32 index) = 0;
    virtual SInt16 DeactivateTalker(SFicPlugInSpec* record, SInt32 index) = 0;
    virtual SInt16 ReactivateListener(SFicPlugInSpec* record, SInt32 index) = 0;
    virtual SInt16 DeactivateListener(SFicPlugInSpec* record, SInt32 index) = 0;
    virtual SInt16 Gestalt(OSType selector, SInt32* answer) = 0;
    virtual SInt16 PrepareForConnections(bool begin) = 0;
    virtual bool IsPreparedForConnections() = 0;
    virtual SInt16 CreatePlugInSpec(SFicPlugInSpec* record) = 0;

protected:
    ~SFicConnectionsAPI() = default;
};

// The one object that calls the DAE.
SFicConnectionsAPI* GetConnectionsAPI();

// The index of the k-th channel (from 0) of a range that starts at `first`; index 0 is never used.
SInt32 ChannelIndex(SInt32 first, SInt32 k);

struct SConversantInfo
{
    virtual bool IsListenerSkipped(SInt32 index) = 0;

protected:
    ~SConversantInfo() = default;
};

// A process's connection record, built afresh for each change.
class SConversantInfoFromCDSPProcess : public SConversantInfo
{
public:
    // An empty record over the given operations (tests fill the fields themselves).
    explicit SConversantInfoFromCDSPProcess(SFicConnectionsAPI* api, CDSPProcess* process = nullptr);
    // The record of the process: identity, channel counts and first indices, side chain.
    static SConversantInfoFromCDSPProcess For(CDSPProcess& process, SFicConnectionsAPI* api = GetConnectionsAPI());

    // True when the process reports the input connected (always without a process).
    bool IsListenerSkipped(SInt32 index) override;

    // 0, or the first failing DAE code after the channels already switched are switched back.
    // -7103 from the DAE is no failure.
    SInt32 DeactivateTalkers();
    SInt32 ReactivateTalkers();
    SInt32 DeactivateListeners();
    SInt32 ReactivateListeners();

    // The whole change as one transaction: answers the talker count or the result of ending the
    // preparation; failures are thrown as CDAEError, after the preparation this began is ended.
    SInt32 ChangeConnections(bool reactivate);

    SFicPlugInSpec identity{};
    SInt32 listenerCount = 0;
    SInt32 firstListener = 1;
    SInt32 talkerCount = 0;
    SInt32 firstTalker = 1;
    SInt32 sideChain = 0;
    SInt32 sideChainIndex = 0;

private:
    using Operation = SInt16 (SFicConnectionsAPI::*)(SFicPlugInSpec*, SInt32);
    SInt32 SwitchRange(Operation forward, Operation back, SInt32 first, SInt32 count);
    SInt32 SwitchListeners(bool reactivate);
    void Undo(Operation back, SInt32 first, SInt32 count);

    SFicConnectionsAPI* m_api;
    CDSPProcess* m_process;
};

// Builds the process's record and answers the operation's result on it.
template <typename Operation> auto RunWithConnectionRecord(CDSPProcess& process, Operation operation)
{
    SConversantInfoFromCDSPProcess record = SConversantInfoFromCDSPProcess::For(process);
    return operation(record);
}
