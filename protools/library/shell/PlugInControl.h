#pragma once

// A control of a shell plug-in as the host sees it: a list of names of decreasing length, from
// which the host's name buffer receives the first that fits. The placeholder control of a type
// answers -7300 where a control would act. The host calls them by slot.
//
// Threads: the host's main thread.

#include "platform/protools/FicTypes.h"
#include "protools/library/shell/NameList.h"
#include "protools/library/shell/ShellErrors.h"

class CPlugIn;

class CSNPlugInControl
{
public:
    // Joins the plug-in's controls and registers as kind 6.
    explicit CSNPlugInControl(CPlugIn* plugIn);
    CSNPlugInControl(const CSNPlugInControl&) = delete;
    CSNPlugInControl& operator=(const CSNPlugInControl&) = delete;

    // --- virtual operations, in slot order ---
    // Leaves the plug-in's controls and unregisters; the names are freed with the list.
    virtual ~CSNPlugInControl();
    virtual SInt16 Slot2();
    virtual SInt16 Slot3();
    virtual SInt16 Slot4();
    virtual SInt16 Slot5();
    virtual SInt16 Slot6();
    virtual SInt16 Slot7();
    virtual SInt16 Slot8();
    virtual SInt16 Slot9();
    virtual SInt16 Slot10();
    virtual SInt16 Slot11();
    virtual SInt16 Slot12();
    virtual SInt16 Slot13();
    virtual SInt16 Slot14();
    virtual SInt32 GetControlName(const SNameBuffer& name);
    virtual SInt32 GetControlNameAndFlag(const SNameBuffer& name, SInt32 ignored, UInt8* flag);
    virtual void GetControlTextA(SInt32 ignored, const SNameBuffer& text);
    virtual void GetControlTextB(const SNameBuffer& text);
    virtual SInt16 Slot19();
    virtual SInt16 Slot20();
    virtual void Slot21(UInt8* outByte, SInt32* outWord);
    virtual SInt16 Slot22();
    virtual SInt16 Slot23();
    virtual SInt16 Slot24();

    CNameList& Names() { return m_names; }
    CPlugIn* GetPlugIn() const { return m_plugIn; }

private:
    CNameList m_names;
    CPlugIn* m_plugIn;
};

class CDefaultPlugInControl : public CSNPlugInControl
{
public:
    using CSNPlugInControl::CSNPlugInControl;

    SInt16 Slot5() override { return kBadControl; }
    SInt16 Slot6() override { return kBadControl; }
    SInt16 Slot7() override { return kBadControl; }
    SInt16 Slot8() override { return kBadControl; }
    SInt16 Slot10() override { return kBadControl; }
    SInt16 Slot22() override { return kBadControl; }

    static constexpr SInt16 kBadControl = -7300;
};
