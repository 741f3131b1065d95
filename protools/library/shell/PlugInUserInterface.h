/*
 * Gives the host a user interface object whose slots answer without doing any work. The base class
 * answers for a plug-in, and the placeholder class overrides some slots to answer another code.
 * The only state is the plug-in pointer, set once at construction.
 */
#pragma once

// The user interface object of a shell plug-in: the shell draws nothing through it, so most
// slots answer -9007 (the placeholder of a type: -7026).

#include "platform/protools/FicTypes.h"
#include "protools/library/shell/ShellErrors.h"

class CPlugIn;

// Slot5 and Slot14 answer 0 and Slot15 answers nothing; the others report failure. The virtual
// functions are called by slot, so their order must stay as it is.
class CPlugInUserInterface
{
public:
    explicit CPlugInUserInterface(CPlugIn* plugIn) : m_plugIn(plugIn) {}
    CPlugInUserInterface(const CPlugInUserInterface&) = delete;
    CPlugInUserInterface& operator=(const CPlugInUserInterface&) = delete;

    // --- virtual operations, in slot order ---
    virtual ~CPlugInUserInterface() = default;
    virtual SInt16 Slot2() { return kShellNotImplemented; }
    virtual SInt16 Slot3(SInt32, UInt8* out);
    virtual SInt16 Slot4() { return kShellNotImplemented; }
    virtual SInt16 Slot5() { return 0; }
    virtual SInt16 Slot6() { return kShellNotImplemented; }
    virtual SInt16 Slot7() { return kShellNotImplemented; }
    virtual SInt16 Slot8() { return kShellNotImplemented; }
    virtual SInt16 Slot9() { return kShellNotImplemented; }
    virtual SInt16 Slot10() { return kShellNotImplemented; }
    virtual SInt16 Slot11() { return kShellNotImplemented; }
    virtual SInt16 Slot12() { return kShellNotImplemented; }
    virtual SInt16 Slot13() { return kShellNotImplemented; }
    virtual SInt16 Slot14() { return 0; }
    virtual void Slot15() {}
    virtual SInt16 Slot16(SInt32, UInt8* outByte, SInt32* outWord);
    virtual SInt16 Slot17() { return kShellNotImplemented; }

    CPlugIn* GetPlugIn() const { return m_plugIn; }

private:
    // Not owned: the destructor leaves the plug-in alone.
    CPlugIn* m_plugIn;
};

// Slots not overridden here keep the base answers, so Slot12, Slot13, Slot16 and Slot17 still
// answer kShellNotImplemented, not kUnsupported.
class CDefaultPlugInUserInterface : public CPlugInUserInterface
{
public:
    using CPlugInUserInterface::CPlugInUserInterface;

    SInt16 Slot2() override { return kUnsupported; }
    SInt16 Slot3(SInt32, UInt8* out) override;
    SInt16 Slot4() override { return kUnsupported; }
    SInt16 Slot6() override { return kUnsupported; }
    SInt16 Slot7() override { return kUnsupported; }
    SInt16 Slot8() override { return kUnsupported; }
    SInt16 Slot9() override { return kUnsupported; }
    SInt16 Slot10() override { return kUnsupported; }
    SInt16 Slot11() override { return kUnsupported; }

    // May stand after its uses, since member function bodies see the whole class.
    static constexpr SInt16 kUnsupported = -7026;
};
