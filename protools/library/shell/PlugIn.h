#pragma once

// The shell object that stands for one plug-in instance in the host's structure service: its
// identity, its ports, controls, user interface and workers, published to the host as
// description word lists. The host holds these objects by address and calls their virtual
// operations by slot, so the slot order below is the host's. Slots without a name here are
// operations the shell answers with a fixed code.
//
// Errors: 16-bit answers; a default member asked of a plug-in without a type throws
// kShellNoStructure as a plain integer.
//
// Threads: the host's main thread.

#include <cstdint>

#include "platform/protools/FicTypes.h"
#include "protools/library/shell/Description.h"
#include "protools/library/shell/NameList.h"
#include "protools/library/shell/Set.h"
#include "protools/library/shell/ShellErrors.h"

class CPlugInData;
class CPlugInInput;
class CPlugInOutput;
class CPlugInPort;
class CPlugInType;
class CPlugInUserInterface;
class CPlugInWorker;
class CSNPlugInControl;

class CPlugIn
{
public:
    // Registers as kind 3. The type may be null.
    CPlugIn(const SPlugInIdentity& identity, CPlugInType* type);
    explicit CPlugIn(const SPlugInIdentity& identity);
    // The identity comes from the type; a null owner becomes this plug-in, and the owner goes
    // into the fifth identity word.
    CPlugIn(CPlugInType* type, CPlugIn*& owner);
    CPlugIn(const CPlugIn&) = delete;
    CPlugIn& operator=(const CPlugIn&) = delete;

    // --- virtual operations, in slot order ---
    // Deletes the user interface and the ports still attached; controls and workers belong to
    // whoever made them.
    virtual ~CPlugIn();
    virtual SPlugInIdentity GetIdentity();
    virtual SInt32 GetInputCount();
    virtual SInt16 SetInputCount(SInt32 count);
    virtual CPlugInPort* GetInput(SInt32 position);
    virtual SInt32 GetOutputCount();
    virtual SInt16 SetOutputCount(SInt32 count);
    virtual CPlugInPort* GetOutput(SInt32 position);
    virtual SInt32 GetControlCount();
    virtual CSNPlugInControl* GetControl(SInt32 position);
    virtual CPlugInUserInterface* GetUserInterface();
    virtual SInt16 Slot12();
    virtual SInt16 Slot13();
    virtual SInt16 GetInfoTextA(SInt32 ignored, const SNameBuffer& name);
    virtual SInt16 Slot15(SInt32 ignored, UInt8* out);
    virtual SInt16 Slot16();
    virtual SInt16 Slot17();
    virtual SInt16 Slot18();
    virtual void Slot19();
    virtual void Slot20();
    virtual void Slot21();
    virtual void Slot22();
    virtual void Slot23();
    virtual void Slot24();
    virtual SInt16 Slot25();
    virtual SInt16 Slot26();
    virtual SInt16 Slot27();
    virtual SInt16 Slot28();
    virtual SInt16 Slot29();
    virtual SInt16 Slot30();
    virtual SInt16 Slot31();
    virtual SInt32 Slot32(SInt32 ignored, SInt32 value);
    virtual SInt16 Slot33();
    virtual SInt16 Slot34();
    virtual SInt16 Slot35();
    virtual SInt16 GetInfoTextB(SInt32 ignored, const SNameBuffer& name);
    virtual SInt16 Slot37();
    virtual SInt16 Slot38();
    virtual SInt16 Slot39();
    virtual SInt16 Slot40();
    virtual void Slot41();
    virtual SInt16 Slot42();
    virtual OSType Slot43();
    virtual SInt16 GetInfoTextC(SInt32 ignored, const SNameBuffer& name);
    virtual SInt16 Slot45();
    virtual SInt16 Slot46();
    virtual SInt16 Slot47();
    virtual SInt16 Slot48();
    // Reached by the group's broadcasts.
    virtual SInt32 OnBroadcastA(SInt32 value);
    virtual SInt32 OnBroadcastB(SInt32 value);
    virtual SInt32 OnBroadcastC(SInt32 value);
    virtual SInt32 OnBroadcastD(SInt32 a, SInt32 b);
    virtual SInt16 Slot53();
    virtual SInt32 OnBroadcastE(UInt8 flag);
    virtual SInt16 Slot55();
    // Describes every port, worker and data block, then the plug-in, between the two
    // publication notices.
    virtual void Publish();
    virtual void SetPublishing(bool publishing);
    virtual SInt16 Slot58(SInt32 ignored1, SInt32 ignored2, SInt32* out);
    virtual SInt16 Slot59(SInt32 ignored1, SInt32 ignored2, SInt32* out);
    virtual SInt16 Slot60();
    // Zeroes the 20 identity bytes at byte 32 of the host's record.
    virtual SInt16 ClearIdentityOfRecord(SFicPlugInSpec* record);
    virtual SInt16 Slot62(SInt32* out);
    virtual CPlugInPort* GetDefaultPort();
    virtual CSNPlugInControl* GetDefaultControl();
    virtual CPlugInUserInterface* GetDefaultUserInterface();
    virtual bool CanChangeInputCount();
    virtual CPlugInPort* NewInput(SInt32 portNumber);
    virtual bool CanChangeOutputCount();
    virtual CPlugInPort* NewOutput(SInt32 portNumber);

    // --- members ---
    CSet<CPlugInPort*>& Inputs() { return m_inputs; }
    CSet<CPlugInPort*>& Outputs() { return m_outputs; }
    CSet<CSNPlugInControl*>& Controls() { return m_controls; }
    CSet<CPlugInWorker*>& Workers() { return m_workers; }
    CPlugInType* GetType() const { return m_type; }
    // Takes the user interface object (deleted with the plug-in).
    void SetUserInterface(CPlugInUserInterface* userInterface);

private:
    SPlugInIdentity m_identity;
    CPlugInType* m_type = nullptr;
    CSet<CPlugInPort*> m_inputs;
    CSet<CPlugInPort*> m_outputs;
    CSet<CSNPlugInControl*> m_controls;
    CPlugInUserInterface* m_userInterface = nullptr;
    CSet<CPlugInWorker*> m_workers;
};

// The placeholder plug-in of a type: no ports, and -7026 for what it cannot do.
class CDefaultPlugIn : public CPlugIn
{
public:
    CDefaultPlugIn(const SPlugInIdentity& identity, CPlugInType* type);

    SInt32 GetInputCount() override { return m_inputCount; }
    SInt16 SetInputCount(SInt32) override { return kShellUnsupported; }
    SInt32 GetOutputCount() override { return m_outputCount; }
    SInt16 SetOutputCount(SInt32) override { return kShellUnsupported; }
    SInt16 Slot26() override { return kShellUnsupported; }
    SInt16 Slot28() override { return kShellUnsupported; }
    SInt16 Slot30() override { return kShellUnsupported; }
    SInt16 Slot31() override { return kShellUnsupported; }
    SInt16 Slot33() override { return kShellUnsupported; }
    SInt16 Slot34() override { return kShellUnsupported; }
    SInt16 Slot35() override { return kShellUnsupported; }
    SInt16 Slot46() override { return kShellUnsupported; }
    SInt16 Slot47() override { return kShellUnsupported; }
    SInt32 OnBroadcastA(SInt32) override { return kShellUnsupported; }
    SInt32 OnBroadcastB(SInt32) override { return kShellUnsupported; }
    SInt32 OnBroadcastC(SInt32) override { return kShellUnsupported; }
    SInt32 OnBroadcastD(SInt32, SInt32) override { return kShellUnsupported; }
    SInt16 Slot53() override { return kShellUnsupported; }
    SInt32 OnBroadcastE(UInt8) override { return kShellUnsupported; }
    SInt16 Slot55() override { return kShellUnsupported; }

private:
    SInt32 m_inputCount = 0;
    SInt32 m_outputCount = 0;
};
