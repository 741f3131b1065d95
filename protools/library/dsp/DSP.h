#pragma once

// What the DSP processes and types need of a DSP chip object: the DSP record it is attached to,
// the client data (the host's driver type), the count of processes placed on it, and the
// messages that tell its shell about connections.

#include <cstdint>

#include "platform/carbon/MacTypes.h"

class CDSP
{
public:
    CDSP() = default;
    CDSP(const CDSP&) = delete;
    CDSP& operator=(const CDSP&) = delete;
    virtual ~CDSP() = default;

    SInt32 GetDSPRecord() const { return m_record; }
    SInt32 GetClientData() const { return m_clientData; }
    virtual void AttachDSP(SInt32 record) { m_record = record; }
    virtual void DetachDSP() { m_record = 0; }
    void SetClientData(SInt32 data) { m_clientData = data; }

    SInt32 GetUseCount() const { return m_useCount; }
    void IncrementUseCount() { ++m_useCount; }
    void DecrementUseCount() { --m_useCount; }

    // The shell starts again once its last process has gone.
    virtual void SInitShell() {}
    virtual void PostMessage1(SInt16 typeIndex, SInt16 indexOnDSP, SInt32 port, SInt32 connection) = 0;
    virtual void PostMessage2(SInt16 typeIndex, SInt16 indexOnDSP, SInt32 port, SInt32 connection) = 0;
    virtual void PostMessage1Default(SInt16 typeIndex, SInt16 indexOnDSP, SInt32 port) = 0;
    virtual void PostMessage2Default(SInt16 typeIndex, SInt16 indexOnDSP, SInt32 port) = 0;

private:
    SInt32 m_record = 0;
    SInt32 m_clientData = 0;
    SInt32 m_useCount = 0;
};
