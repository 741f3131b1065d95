#pragma once

// The numbered input and output ports of a shell plug-in (1-based), and the placeholder port a
// plug-in type hands out for positions that do not exist. The host calls them by slot; unnamed
// slots answer fixed codes.
//
// Threads: the host's main thread.

#include <cstdint>

#include "platform/protools/FicTypes.h"
#include "protools/library/shell/ShellErrors.h"

class CPlugIn;

class CPlugInPort
{
public:
    // Sets the fields only; not registered.
    CPlugInPort(CPlugIn* plugIn, SInt32 portNumber);
    CPlugInPort(const CPlugInPort&) = delete;
    CPlugInPort& operator=(const CPlugInPort&) = delete;

    // --- virtual operations, in slot order ---
    virtual ~CPlugInPort();
    virtual bool IsConnected();
    virtual SInt16 Slot3();
    virtual SInt16 SetConnection(SInt32 connection);
    virtual SInt16 ClearConnection();
    virtual SInt16 Slot6(SInt32* out1, SInt32* out2);
    virtual SInt16 Slot7();
    virtual SInt16 Slot8();
    virtual SInt16 Slot9();
    virtual SInt16 Slot10();
    virtual SInt16 Slot11();
    virtual SInt16 Slot12();
    virtual SInt16 Slot13();
    virtual SInt16 Slot14();
    virtual SInt16 Slot15();
    virtual void Slot16();
    // Sends 1, the owning plug-in, the port number.
    virtual void DescribePort();

    CPlugIn* GetPlugIn() const { return m_plugIn; }
    SInt32 GetPortNumber() const { return m_portNumber; }

protected:
    SInt32 m_connection = 0;
    CPlugIn* m_plugIn;
    SInt32 m_portNumber;
};

// An input: number 0 takes the next number (the plug-in's input count + 1). Joins the plug-in's
// inputs and registers as kind 4; leaves and unregisters when destroyed.
class CPlugInInput : public CPlugInPort
{
public:
    CPlugInInput(CPlugIn* plugIn, SInt32 portNumber);
    ~CPlugInInput() override;
};

// The same for outputs, kind 5.
class CPlugInOutput : public CPlugInPort
{
public:
    CPlugInOutput(CPlugIn* plugIn, SInt32 portNumber);
    ~CPlugInOutput() override;
};

// Port 0 of a type's placeholder plug-in: always connected, and -7106 for what a port does.
class CDefaultPlugInPort : public CPlugInPort
{
public:
    explicit CDefaultPlugInPort(CPlugIn* plugIn);

    bool IsConnected() override { return true; }
    SInt16 Slot3() override { return 0; }
    SInt16 SetConnection(SInt32) override { return kBadPort; }
    SInt16 ClearConnection() override { return kBadPort; }
    SInt16 Slot6(SInt32*, SInt32*) override { return kBadPort; }
    SInt16 Slot8() override { return kBadPort; }
    SInt16 Slot9() override { return kBadPort; }

    static constexpr SInt16 kBadPort = -7106;
};
