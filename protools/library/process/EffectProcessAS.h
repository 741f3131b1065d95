#pragma once

// The offline (AudioSuite) side of an effect instance: fixed tables of 48 input and 48 output
// connections, the bypass state, and the hooks through which an offline effect works on each
// block (GetAdjustmentA, reached through AdjustValueA from the shell's render callbacks and from
// the host), answers the host's second request of that shape (GetAdjustmentB) and edits extra
// name 5. It has no render callback of its own: a shell made for it renders with the shell's own.
//
// Ports count from 1 and must lie within 1..48; a port inside one of the instance's extra output
// buses is its own and is connected without the in-use checks.
//
// Threads: the host's main thread; AdjustValueA also from the shell's render callbacks.

#include <cstdint>
#include <memory>

#include "protools/library/process/EffectProcess.h"
#include "protools/library/process/EffectShellOwner.h"

class CAdaptorPlugIn;
struct SPlugInConnection;

class CEffectProcessAS : public virtual CEffectProcess, public IEffectShellOwner
{
public:
    static constexpr SInt32 kTablePorts = 48;

    CEffectProcessAS();
    ~CEffectProcessAS() override;

    // --- overrides of the process and the effect process ---
    void Initialize() override;
    SInt32 IsInputConnected(SInt32 port, UInt8* connected) override;
    SInt32 IsOutputAvailable(SInt32 port, UInt8* available) override;
    SInt32 IsOutputConnected(SInt32 port, UInt8* connected) override;
    SInt32 ConnectInput(SInt32 port, std::intptr_t connection) override;
    SInt32 DisconnectInput(SInt32 port) override;
    SInt32 ConnectOutput(SInt32 port, std::intptr_t connection) override;
    SInt32 DisconnectOutput(SInt32 port) override;
    SInt32 SetControlValue(SInt32 index, SInt32 value) override;
    // Input 1's stream format to every connected output (at most 48). Throws CDAEError when the
    // output count cannot be had.
    SInt32 CopyInputFormat() override;
    SInt32 GetDelaySamples(SInt16* samples) override;
    SInt32 GetPortFormat(SInt16 a, SInt16 b, char* format) override;
    SInt32 CheckPortFormat(SInt16 a, SInt16 b, char* format) override;
    // Add the hook's answer for the current bypass state to the value; 0.
    SInt32 AdjustValueA(SInt32* value) override;
    SInt32 AdjustValueB(SInt32* value) override;
    // Key 5 answers EditKeyFiveString's result.
    SInt32 GetExtraName(SInt32 key, UInt8* name) override;

    // Made only when a real-time type creates the instance; the shell renders with its own
    // callbacks. One whose ports would lie beyond the tables is refused with -7106.
    SInt32 CreateShell(const SEffectIdentity& identity, SInt32 instanceID) override;

    // --- hooks of an offline effect ---
    virtual void InitializeOffline();
    virtual SInt32 GetAdjustmentA(UInt8 bypassed) = 0;
    virtual SInt32 GetAdjustmentB(UInt8 bypassed);
    // The text of extra name 5 in place (room for 31 characters); -7000 unless overridden.
    virtual SInt32 EditKeyFiveString(char* text);

    SPlugInConnection* GetInputConnection(SInt32 index) const;
    SPlugInConnection* GetOutputConnection(SInt32 index) const;
    bool IsBypassOn() const { return m_bypassed != 0; }
    CAdaptorPlugIn* GetShell() const { return m_shell.get(); }

private:
    bool IsOwnPort(SInt32 port) const { return HasAOSInfo(port) && port >= 1 && port <= kTablePorts; }

    UInt8 m_bypassed = 0;
    SPlugInConnection* m_inputs[kTablePorts] = {};
    SPlugInConnection* m_outputs[kTablePorts] = {};
    // Declared last: it goes before the tables it points at.
    std::unique_ptr<CAdaptorPlugIn> m_shell;
};
