#pragma once

// The plug-in shell of one effect instance: the process seen by the host's shell model as a
// plug-in with numbered input and output ports, one worker whose render callback the host calls
// for every block, and one data block, the instance record, that tells the callback where the
// process and its connection tables are.
//
// The instance record (S_RTASP_CustomDataRecord) in field order: the process, the input
// connection table, the output connection table (pointer-sized), then the input channel count
// (without the side-chain port), the output port count, the side-chain port number (0: none) and
// the variable-block flag (32-bit each).
//
// Errors: a port that cannot be made throws the plain 32-bit value -9006 (the ports made so far
// are deleted first); the shell's containers throw their 16-bit -1.
//
// Threads: construction, publication and destruction on the host's main thread; the render
// callbacks (ShellRender.h) on the audio thread.

#include <cstdint>

#include "platform/protools/FicTypes.h"
#include "protools/library/shell/PlugIn.h"
#include "protools/library/shell/PlugInData.h"
#include "protools/library/shell/PlugInWorker.h"

class CProcess;
struct SPlugInConnection;

class CAdaptorPlugIn : public CPlugIn
{
public:
    static constexpr std::size_t kNameRoom = 64;

    // The identity holds the four words the effect type builds for the instance and the
    // instance ID. Without a callback the worker renders with ShellRenderStrict, or with
    // ShellRenderLenient when the type asks for it (gestalt 38).
    CAdaptorPlugIn(const SPlugInIdentity& identity, CProcess* process, SPlugInConnection** inputTable,
                   SPlugInConnection** outputTable, FicRenderCallbackProc callback);
    // Deletes the ports and publishes again, so that the host sees the plug-in without ports.
    ~CAdaptorPlugIn() override;

    CPlugInWorker& Worker() { return m_worker; }
    S_RTASP_CustomDataAdmin& InstanceRecord() { return m_record; }
    SInt16 GetInputPortCount() const { return m_inputPortCount; }
    SInt16 GetOutputPortCount() const { return m_outputPortCount; }
    // The type's name, or "<unknown>".
    const char* GetName() const { return m_name; }

private:
    void Build(CProcess* process, SPlugInConnection** inputTable, SPlugInConnection** outputTable,
               bool callbackGiven);
    void DeletePorts();

    SInt16 m_inputPortCount = 0;
    SInt16 m_outputPortCount = 0;
    CPlugInWorker m_worker;
    S_RTASP_CustomDataAdmin m_record;
    // Bound to m_record, which is the structure constructed last before them.
    CFieldDescriptor m_processField{CFieldDescriptor::EWidth::kPointer};
    CFieldDescriptor m_inputTableField{CFieldDescriptor::EWidth::kPointer};
    CFieldDescriptor m_outputTableField{CFieldDescriptor::EWidth::kPointer};
    CFieldDescriptor m_inputCountField;
    CFieldDescriptor m_outputCountField;
    CFieldDescriptor m_sideChainField;
    CFieldDescriptor m_variableBlocksField;
    char m_name[kNameRoom] = {};
};
