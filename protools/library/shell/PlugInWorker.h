#pragma once

// The worker of a shell plug-in: the render callback the host calls for every block, with the
// data blocks and ports the callback works on.
//
// Threads: built, described and destroyed on the host's main thread; its callback runs on the
// host's audio thread.

#include <cstdint>

#include "platform/protools/FicTypes.h"
#include "protools/library/shell/Set.h"

class CPlugIn;
class CPlugInData;
class CPlugInPort;

class CPlugInWorker
{
public:
    // Joins the plug-in's workers and registers as kind 7. The name is not copied.
    CPlugInWorker(CPlugIn* plugIn, FicRenderCallbackProc callback, const char* name);
    CPlugInWorker(const CPlugInWorker&) = delete;
    CPlugInWorker& operator=(const CPlugInWorker&) = delete;

    // --- virtual operations, in slot order ---
    // Leaves the plug-in's workers and unregisters.
    virtual ~CPlugInWorker();
    // Sends 6, the callback, 4, then the data blocks, inputs, outputs and the fourth set (each a
    // count and the elements), the name and the flags word.
    virtual void DescribeWorker();

    CSet<CPlugInData*>& DataBlocks() { return m_dataBlocks; }
    const CSet<CPlugInData*>& DataBlocks() const { return m_dataBlocks; }
    CSet<CPlugInPort*>& Inputs() { return m_inputs; }
    CSet<CPlugInPort*>& Outputs() { return m_outputs; }
    FicRenderCallbackProc GetCallback() const { return m_callback; }
    void SetCallback(FicRenderCallbackProc callback) { m_callback = callback; }
    const char* GetName() const { return m_name; }

private:
    CSet<CPlugInData*> m_dataBlocks;
    CSet<CPlugInPort*> m_inputs;
    CSet<CPlugInPort*> m_outputs;
    CSet<void*> m_fourth; // left empty
    CPlugIn* m_plugIn;
    FicRenderCallbackProc m_callback;
    const char* m_name;
    UInt32 m_flags = 0;
};
