/*
 * Ties a render callback to its plug-in for the worker's lifetime and describes it to the host.
 * The data block and port sets start empty, so they must be filled before DescribeWorker is
 * called.
 */
#include "protools/library/shell/PlugInWorker.h"

#include "protools/library/hostlibs/StructureService.h"
#include "protools/library/shell/Description.h"
#include "protools/library/shell/PlugIn.h"

CPlugInWorker::CPlugInWorker(CPlugIn* plugIn, FicRenderCallbackProc callback, const char* name)
    : m_plugIn(plugIn), m_callback(callback), m_name(name)
{
    plugIn->Workers().Add(this);
    RegisterSmartStructure(this, kSmartStructurePlugInWorker);
}

CPlugInWorker::~CPlugInWorker()
{
    // Needs the plug-in's worker set to exist still.
    m_plugIn->Workers().Remove(this);
    UnregisterSmartStructure(this);
}

void CPlugInWorker::DescribeWorker()
{
    CDescriptionList list;
    list.AddWord(6);
    list.AddPointer(m_callback);
    list.AddWord(4);
    // Each set sends its count first, even when empty. One block, two inputs and one output make
    // 13 entries: 3 leading, then 2, 3, 2 and 1 for the sets, then name and flags.
    list.AddWord(static_cast<UInt32>(m_dataBlocks.GetCount()));
    m_dataBlocks.ForEach([&](CPlugInData* block) { list.AddPointer(block); });
    list.AddWord(static_cast<UInt32>(m_inputs.GetCount()));
    m_inputs.ForEach([&](CPlugInPort* port) { list.AddPointer(port); });
    list.AddWord(static_cast<UInt32>(m_outputs.GetCount()));
    m_outputs.ForEach([&](CPlugInPort* port) { list.AddPointer(port); });
    list.AddWord(static_cast<UInt32>(m_fourth.GetCount()));
    m_fourth.ForEach([&](void* element) { list.AddPointer(element); });
    list.AddPointer(m_name);
    list.AddWord(m_flags);
    SendDescription(this, list);
}
