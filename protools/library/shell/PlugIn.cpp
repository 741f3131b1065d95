/*
 * Keeps the ports, controls, workers and user interface of one plug-in and tells the host about
 * them. Construction registers the object's address with the structure service and destruction
 * withdraws it; in between, Publish sends the current contents, and the count setters end with it
 * so that the host sees the change. Lookups by position start at 1 and fall back to the type's
 * default object, so a plug-in without a type throws where others get a placeholder. Most of the
 * remaining operations are fixed answers for derived classes to override.
 */
#include "protools/library/shell/PlugIn.h"

#include <cstring>

#include "protools/library/hostlibs/StructureService.h"
#include "protools/library/shell/PlugInData.h"
#include "protools/library/shell/PlugInPort.h"
#include "protools/library/shell/PlugInType.h"
#include "protools/library/shell/PlugInUserInterface.h"
#include "protools/library/shell/PlugInWorker.h"
#include "protools/library/shell/ShellErrors.h"

CPlugIn::CPlugIn(const SPlugInIdentity& identity, CPlugInType* type) : m_identity(identity), m_type(type)
{
    RegisterSmartStructure(this, kSmartStructurePlugIn);
}

CPlugIn::CPlugIn(const SPlugInIdentity& identity) : CPlugIn(identity, nullptr) {}

// Plug-ins made with the same owner variable share one address in the fifth word: the first finds
// it null and stores itself, and later ones reuse it. Unlike the other constructors, this one
// reads the type at once, so the type must not be null.
CPlugIn::CPlugIn(CPlugInType* type, CPlugIn*& owner) : m_identity(type->GetIdentity()), m_type(type)
{
    if (owner == nullptr)
    {
        owner = this;
    }
    m_identity.words[4] = reinterpret_cast<FicDescriptionWord>(owner);
    RegisterSmartStructure(this, kSmartStructurePlugIn);
}

CPlugIn::~CPlugIn()
{
    delete m_userInterface;
    UnregisterSmartStructure(this);
    // Ports still attached (those a count change made) would stay registered with the host and
    // point at this plug-in; they go with it. Each takes itself out of its set.
    for (CSet<CPlugInPort*>* ports : {&m_inputs, &m_outputs})
    {
        while (CPlugInPort* port = ports->GetAt(1))
        {
            ports->Remove(port);
            delete port;
        }
    }
}

void CPlugIn::SetUserInterface(CPlugInUserInterface* userInterface)
{
    // Setting the same object again must do nothing, or it would be deleted and then kept as a
    // dangling pointer.
    if (userInterface != m_userInterface)
    {
        delete m_userInterface;
        m_userInterface = userInterface;
    }
}

SPlugInIdentity CPlugIn::GetIdentity()
{
    return m_identity;
}

SInt32 CPlugIn::GetInputCount()
{
    return m_inputs.GetCount();
}

// Grows or shrinks the set at its end and then publishes. A negative count is ignored with answer
// 0, and an unchanged count passes even where changes are forbidden and still publishes. Going
// from 2 to 4 asks NewInput for ports 3 and 4. An error answer returns before Publish, so the host
// is not told of a change that stopped halfway.
SInt16 CPlugIn::SetInputCount(SInt32 count)
{
    if (count < 0)
    {
        return 0;
    }
    SInt32 current = GetInputCount();
    if (count != current && !CanChangeInputCount())
    {
        return kShellInputCountFixed;
    }
    for (SInt32 k = 1; k <= count - current; ++k)
    {
        CPlugInPort* port = NewInput(current + k);
        if (port == nullptr)
        {
            return kShellNoPort;
        }
        m_inputs.Add(port);
    }
    while (count < current)
    {
        CPlugInPort* port = GetInput(current);
        // GetInput may hand back the type's default port for a position that has none. That port
        // belongs to the type, so only a port found in this set may be deleted.
        if (port == nullptr || !m_inputs.Contains(port))
        {
            return kShellNoPort;
        }
        m_inputs.Remove(port);
        delete port;
        --current;
    }
    Publish();
    return 0;
}

// A position outside the set gives the type's default port, so a caller cannot use the result to
// test whether a port exists.
CPlugInPort* CPlugIn::GetInput(SInt32 position)
{
    CPlugInPort* port = m_inputs.GetAt(position);
    return port != nullptr ? port : GetDefaultPort();
}

SInt32 CPlugIn::GetOutputCount()
{
    return m_outputs.GetCount();
}

// Works as SetInputCount does, with its own permission check and refusal code. Going from 4 to 2
// deletes port 4, then port 3, so the remaining positions do not shift.
SInt16 CPlugIn::SetOutputCount(SInt32 count)
{
    if (count < 0)
    {
        return 0;
    }
    SInt32 current = GetOutputCount();
    if (count != current && !CanChangeOutputCount())
    {
        return kShellOutputCountFixed;
    }
    for (SInt32 k = 1; k <= count - current; ++k)
    {
        CPlugInPort* port = NewOutput(current + k);
        if (port == nullptr)
        {
            return kShellNoPort;
        }
        m_outputs.Add(port);
    }
    while (count < current)
    {
        CPlugInPort* port = GetOutput(current);
        // Guards the type's default port against deletion, as in SetInputCount.
        if (port == nullptr || !m_outputs.Contains(port))
        {
            return kShellNoPort;
        }
        m_outputs.Remove(port);
        delete port;
        --current;
    }
    Publish();
    return 0;
}

CPlugInPort* CPlugIn::GetOutput(SInt32 position)
{
    CPlugInPort* port = m_outputs.GetAt(position);
    return port != nullptr ? port : GetDefaultPort();
}

SInt32 CPlugIn::GetControlCount()
{
    return m_controls.GetCount();
}

CSNPlugInControl* CPlugIn::GetControl(SInt32 position)
{
    CSNPlugInControl* control = m_controls.GetAt(position);
    return control != nullptr ? control : GetDefaultControl();
}

CPlugInUserInterface* CPlugIn::GetUserInterface()
{
    return m_userInterface != nullptr ? m_userInterface : GetDefaultUserInterface();
}

// The host calls these by slot, and the slot follows from the order of declarations in the class,
// not from the order of these bodies. An operation that only returns a constant still has to keep
// its place.
SInt16 CPlugIn::Slot12()
{
    return 0;
}
SInt16 CPlugIn::Slot13()
{
    return 0;
}
SInt16 CPlugIn::GetInfoTextA(SInt32, const SNameBuffer& name)
{
    CopyToNameBuffer(name, "");
    return 0;
}
SInt16 CPlugIn::Slot15(SInt32, UInt8* out)
{
    if (out != nullptr)
    {
        *out = 0;
    }
    return 0;
}
SInt16 CPlugIn::Slot16()
{
    return 0;
}
SInt16 CPlugIn::Slot17()
{
    return 0;
}
SInt16 CPlugIn::Slot18()
{
    return 0;
}
void CPlugIn::Slot19() {}
void CPlugIn::Slot20() {}
void CPlugIn::Slot21() {}
void CPlugIn::Slot22() {}
void CPlugIn::Slot23() {}
void CPlugIn::Slot24() {}
SInt16 CPlugIn::Slot25()
{
    return 0;
}
SInt16 CPlugIn::Slot26()
{
    return kShellNotImplemented;
}
SInt16 CPlugIn::Slot27()
{
    return 0;
}
SInt16 CPlugIn::Slot28()
{
    return kShellNotImplemented;
}
SInt16 CPlugIn::Slot29()
{
    return 0;
}
SInt16 CPlugIn::Slot30()
{
    return kShellNotImplemented;
}
SInt16 CPlugIn::Slot31()
{
    return kShellNotImplemented;
}
// Hands the second argument back unchanged, so the caller's value stands unless a derived class
// replaces it.
SInt32 CPlugIn::Slot32(SInt32, SInt32 value)
{
    return value;
}
SInt16 CPlugIn::Slot33()
{
    return kShellNotImplemented;
}
SInt16 CPlugIn::Slot34()
{
    return kShellNotImplemented;
}
SInt16 CPlugIn::Slot35()
{
    return kShellNotImplemented;
}
SInt16 CPlugIn::GetInfoTextB(SInt32, const SNameBuffer& name)
{
    CopyToNameBuffer(name, "");
    return 0;
}
SInt16 CPlugIn::Slot37()
{
    return 0;
}
SInt16 CPlugIn::Slot38()
{
    return 0;
}
SInt16 CPlugIn::Slot39()
{
    return 0;
}
SInt16 CPlugIn::Slot40()
{
    return 0;
}
void CPlugIn::Slot41() {}
SInt16 CPlugIn::Slot42()
{
    return 0;
}
OSType CPlugIn::Slot43()
{
    return 0x20202020; // four blanks
}
SInt16 CPlugIn::GetInfoTextC(SInt32, const SNameBuffer& name)
{
    CopyToNameBuffer(name, "");
    return 0;
}
SInt16 CPlugIn::Slot45()
{
    return 0;
}
SInt16 CPlugIn::Slot46()
{
    return kShellForeignChunk;
}
SInt16 CPlugIn::Slot47()
{
    return kShellForeignChunk;
}
SInt16 CPlugIn::Slot48()
{
    return 0;
}
// The broadcast operations answer 0 here, so a plug-in that does not override them does not report
// an error; CDefaultPlugIn answers kShellUnsupported instead.
SInt32 CPlugIn::OnBroadcastA(SInt32)
{
    return 0;
}
SInt32 CPlugIn::OnBroadcastB(SInt32)
{
    return 0;
}
SInt32 CPlugIn::OnBroadcastC(SInt32)
{
    return 0;
}
SInt32 CPlugIn::OnBroadcastD(SInt32, SInt32)
{
    return 0;
}
SInt16 CPlugIn::Slot53()
{
    return 0;
}
SInt32 CPlugIn::OnBroadcastE(UInt8)
{
    return 0;
}
SInt16 CPlugIn::Slot55()
{
    return 0;
}

void CPlugIn::Publish()
{
    CSet<CPlugInData*> blocks;
    // The blocks are collected before the opening notice, so if the container throws here, the
    // host has not yet been told that a publication began.
    m_workers.ForEach([&](CPlugInWorker* worker) { blocks.AddAll(worker->DataBlocks()); });
    SetPublishing(true);
    // The parts are described before the plug-in, whose own description then refers to them by
    // address.
    m_inputs.ForEach([](CPlugInPort* port) { port->DescribePort(); });
    m_outputs.ForEach([](CPlugInPort* port) { port->DescribePort(); });
    m_workers.ForEach([](CPlugInWorker* worker) { worker->DescribeWorker(); });
    blocks.ForEach([](CPlugInData* block) { block->DescribeData(); });

    // The list is the word 1, the five identity words, then a count followed by addresses for
    // inputs, outputs and workers in turn. Two inputs, two outputs and one worker give 1 + 5 + 3 +
    // 3 + 2 = 14 words. The counts come from the sets themselves rather than the virtual getters,
    // so they match the addresses that follow.
    CDescriptionList list;
    list.AddWord(1);
    list.AddIdentity(GetIdentity());
    list.AddWord(static_cast<UInt32>(m_inputs.GetCount()));
    m_inputs.ForEach([&](CPlugInPort* port) { list.AddPointer(port); });
    list.AddWord(static_cast<UInt32>(m_outputs.GetCount()));
    m_outputs.ForEach([&](CPlugInPort* port) { list.AddPointer(port); });
    list.AddWord(static_cast<UInt32>(m_workers.GetCount()));
    m_workers.ForEach([&](CPlugInWorker* worker) { list.AddPointer(worker); });
    SendDescription(this, list);
    SetPublishing(false);
}

void CPlugIn::SetPublishing(bool publishing)
{
    // The first word tells the messages for a plug-in apart: 1 is the full description, 2 opens a
    // publication and 3 closes it.
    SendDescriptionWord(this, publishing ? 2 : 3);
}

SInt16 CPlugIn::Slot58(SInt32, SInt32, SInt32* out)
{
    *out = 0;
    return 0;
}
SInt16 CPlugIn::Slot59(SInt32, SInt32, SInt32* out)
{
    *out = 0;
    return 0;
}
SInt16 CPlugIn::Slot60()
{
    return 0;
}

SInt16 CPlugIn::ClearIdentityOfRecord(SFicPlugInSpec* record)
{
    // Ties the literal offsets below to the host's layout: 32 + 20 = 52, so the clearing runs from
    // the manufacturer field exactly to the end of the record. A changed structure stops the build
    // instead of writing past it.
    static_assert(offsetof(SFicPlugInSpec, fManufacturerID) == 32 && sizeof(SFicPlugInSpec) == 52);
    std::memset(reinterpret_cast<std::uint8_t*>(record) + 32, 0, 20);
    return 0;
}

SInt16 CPlugIn::Slot62(SInt32* out)
{
    *out = 0;
    return kShellUnsupported;
}

CPlugInPort* CPlugIn::GetDefaultPort()
{
    // Plug-ins built from an identity alone, such as CAdaptorPlugIn, have no type, so a lookup
    // past their last port ends here with an exception.
    if (m_type == nullptr)
    {
        ThrowShellStatus(kShellNoStructure);
    }
    return m_type->GetDefaultPort();
}

CSNPlugInControl* CPlugIn::GetDefaultControl()
{
    if (m_type == nullptr)
    {
        ThrowShellStatus(kShellNoStructure);
    }
    return m_type->GetDefaultControl();
}

CPlugInUserInterface* CPlugIn::GetDefaultUserInterface()
{
    if (m_type == nullptr)
    {
        ThrowShellStatus(kShellNoStructure);
    }
    return m_type->GetDefaultUserInterface();
}

bool CPlugIn::CanChangeInputCount()
{
    // Counts are fixed by default: SetInputCount refuses a different count and does not reach
    // NewInput unless a derived class overrides this.
    return false;
}

CPlugInPort* CPlugIn::NewInput(SInt32 portNumber)
{
    // A failed allocation gives null, which SetInputCount turns into kShellNoPort.
    return new (std::nothrow) CPlugInInput(this, portNumber);
}

bool CPlugIn::CanChangeOutputCount()
{
    return false;
}

CPlugInPort* CPlugIn::NewOutput(SInt32 portNumber)
{
    return new (std::nothrow) CPlugInOutput(this, portNumber);
}

// Registers like an ordinary plug-in, but its count getters answer from its own members, which
// start at 0, and not from the port sets.
CDefaultPlugIn::CDefaultPlugIn(const SPlugInIdentity& identity, CPlugInType* type) : CPlugIn(identity, type)
{
}
