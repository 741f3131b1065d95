/*
 * Ties a control's lifetime to its plug-in's control collection and to the structure registry, and
 * gives the host's calls their default answers. Most slots return a fixed status; the name calls
 * pass the control's own name list and the host's buffer to ChooseName. Derived controls override
 * the slots they need.
 */
#include "protools/library/shell/PlugInControl.h"

#include "protools/library/hostlibs/StructureService.h"
#include "protools/library/shell/PlugIn.h"

CSNPlugInControl::CSNPlugInControl(CPlugIn* plugIn) : m_plugIn(plugIn)
{
    // The plug-in must not be null and must outlive the control, since the destructor goes back to
    // it to remove the entry.
    plugIn->Controls().Add(this);
    RegisterSmartStructure(this, kSmartStructurePlugInControl);
}

CSNPlugInControl::~CSNPlugInControl()
{
    m_plugIn->Controls().Remove(this);
    UnregisterSmartStructure(this);
}

SInt16 CSNPlugInControl::Slot2()
{
    return 3;
}
SInt16 CSNPlugInControl::Slot3()
{
    return 0;
}
SInt16 CSNPlugInControl::Slot4()
{
    return 0;
}
// CDefaultPlugInControl replaces this answer with -7300, as it does for slots 6, 7, 8, 10 and 22;
// slots 23 and 24 keep kShellNotImplemented there.
SInt16 CSNPlugInControl::Slot5()
{
    return kShellNotImplemented;
}
SInt16 CSNPlugInControl::Slot6()
{
    return kShellNotImplemented;
}
SInt16 CSNPlugInControl::Slot7()
{
    return kShellNotImplemented;
}
SInt16 CSNPlugInControl::Slot8()
{
    return kShellNotImplemented;
}
SInt16 CSNPlugInControl::Slot9()
{
    return 0;
}
SInt16 CSNPlugInControl::Slot10()
{
    return kShellNotImplemented;
}
SInt16 CSNPlugInControl::Slot11()
{
    return 0;
}
SInt16 CSNPlugInControl::Slot12()
{
    return 0;
}
SInt16 CSNPlugInControl::Slot13()
{
    return 0;
}
SInt16 CSNPlugInControl::Slot14()
{
    return 0;
}

SInt32 CSNPlugInControl::GetControlName(const SNameBuffer& name)
{
    return ChooseName(m_names, name);
}

// Same name choice as GetControlName; the flag is optional and is cleared whatever the number
// passed.
SInt32 CSNPlugInControl::GetControlNameAndFlag(const SNameBuffer& name, SInt32, UInt8* flag)
{
    const SInt32 length = ChooseName(m_names, name);
    if (flag != nullptr)
    {
        *flag = 0;
    }
    return length;
}

void CSNPlugInControl::GetControlTextA(SInt32, const SNameBuffer& text)
{
    CopyToNameBuffer(text, "0");
}

void CSNPlugInControl::GetControlTextB(const SNameBuffer& text)
{
    CopyToNameBuffer(text, "");
}

SInt16 CSNPlugInControl::Slot19()
{
    return 1;
}
SInt16 CSNPlugInControl::Slot20()
{
    return 0;
}
void CSNPlugInControl::Slot21(UInt8* outByte, SInt32* outWord)
{
    if (outByte != nullptr)
    {
        *outByte = 0;
    }
    if (outWord != nullptr)
    {
        *outWord = 0;
    }
}
SInt16 CSNPlugInControl::Slot22()
{
    return kShellNotImplemented;
}
SInt16 CSNPlugInControl::Slot23()
{
    return kShellNotImplemented;
}
SInt16 CSNPlugInControl::Slot24()
{
    return kShellNotImplemented;
}
