/*
 * Implements what a port does for the host: hold one connection value, describe itself, and answer
 * the remaining slots with fixed codes. An input or output joins its plug-in's set and registers
 * when built, and undoes both when destroyed, so the plug-in's sets must still exist at that
 * moment.
 */
#include "protools/library/shell/PlugInPort.h"

#include "protools/library/hostlibs/StructureService.h"
#include "protools/library/shell/Description.h"
#include "protools/library/shell/PlugIn.h"

CPlugInPort::CPlugInPort(CPlugIn* plugIn, SInt32 portNumber) : m_plugIn(plugIn), m_portNumber(portNumber) {}

CPlugInPort::~CPlugInPort() = default;

bool CPlugInPort::IsConnected()
{
    return m_connection != 0;
}
SInt16 CPlugInPort::Slot3()
{
    return 1;
}
// The new value replaces the old one without a check; passing 0 leaves the port unconnected, just
// as ClearConnection does.
SInt16 CPlugInPort::SetConnection(SInt32 connection)
{
    m_connection = connection;
    return 0;
}
SInt16 CPlugInPort::ClearConnection()
{
    m_connection = 0;
    return 0;
}
// Clears the outputs although the answer is a failure code, so a caller that ignores the code
// reads 0. A null output is skipped.
SInt16 CPlugInPort::Slot6(SInt32* out1, SInt32* out2)
{
    if (out1 != nullptr)
    {
        *out1 = 0;
    }
    if (out2 != nullptr)
    {
        *out2 = 0;
    }
    return kShellNotImplemented;
}
SInt16 CPlugInPort::Slot7()
{
    return 0;
}
SInt16 CPlugInPort::Slot8()
{
    return kShellNotImplemented;
}
SInt16 CPlugInPort::Slot9()
{
    return kShellNotImplemented;
}
SInt16 CPlugInPort::Slot10()
{
    return kShellNotImplemented;
}
SInt16 CPlugInPort::Slot11()
{
    return kShellNotImplemented;
}
SInt16 CPlugInPort::Slot12()
{
    return kShellNotImplemented;
}
SInt16 CPlugInPort::Slot13()
{
    return kShellNotImplemented;
}
SInt16 CPlugInPort::Slot14()
{
    return kShellNotImplemented;
}
SInt16 CPlugInPort::Slot15()
{
    return 0;
}
void CPlugInPort::Slot16() {}

// Inputs and outputs both send the leading 1; only the kind they register under tells them apart.
void CPlugInPort::DescribePort()
{
    CDescriptionList list;
    list.AddWord(1);
    list.AddPointer(m_plugIn);
    list.AddWord(static_cast<UInt32>(m_portNumber));
    SendDescription(this, list);
}

CPlugInInput::CPlugInInput(CPlugIn* plugIn, SInt32 portNumber)
    : CPlugInPort(plugIn, portNumber != 0 ? portNumber : plugIn->GetInputCount() + 1)
{
    // The base took its number before this line, so the count did not include this port: with two
    // inputs present, number 0 becomes 3.
    plugIn->Inputs().Add(this);
    RegisterSmartStructure(this, kSmartStructurePlugInInput);
}

CPlugInInput::~CPlugInInput()
{
    m_plugIn->Inputs().Remove(this);
    UnregisterSmartStructure(this);
}

CPlugInOutput::CPlugInOutput(CPlugIn* plugIn, SInt32 portNumber)
    : CPlugInPort(plugIn, portNumber != 0 ? portNumber : plugIn->GetOutputCount() + 1)
{
    plugIn->Outputs().Add(this);
    RegisterSmartStructure(this, kSmartStructurePlugInOutput);
}

CPlugInOutput::~CPlugInOutput()
{
    m_plugIn->Outputs().Remove(this);
    UnregisterSmartStructure(this);
}

// Passes 0 straight to the base, so no number is assigned, and joins no port set.
CDefaultPlugInPort::CDefaultPlugInPort(CPlugIn* plugIn) : CPlugInPort(plugIn, 0) {}
