/*
 * Keeps an offline effect's input and output connections in two fixed tables and answers the
 * host's port requests from them. A port inside an extra output bus has its entry read or written
 * directly, while the others go through the Conn helpers with their checks. Ports count from 1 and
 * table entries from 0. SetControlValue keeps a copy of the bypass state, which the adjustment
 * hooks receive. CreateShell hands the same tables to the shell, which points at them for as long
 * as it lives.
 */
#include "protools/library/process/EffectProcessAS.h"

#include <algorithm>

#include "protools/library/process/EffectShellSupport.h"
#include "protools/library/shell/AdaptorPlugIn.h"
#include "protools/library/shell/PlugInConnections.h"
#include "protools/library/util/HostCodes.h"

// Constructor and destructor are defined here because the header only declares CAdaptorPlugIn, and
// the unique_ptr member needs the full type.
CEffectProcessAS::CEffectProcessAS() = default;

CEffectProcessAS::~CEffectProcessAS() = default;

void CEffectProcessAS::Initialize()
{
    CEffectProcess::Initialize();
    // Called last, so the hook finds channel counts, meters and control count already set.
    InitializeOffline();
}

void CEffectProcessAS::InitializeOffline() {}

SInt32 CEffectProcessAS::IsInputConnected(SInt32 port, UInt8* connected)
{
    // IsOwnPort also checks 1..48, so port - 1 stays within the table: port 48 reads entry 47.
    if (IsOwnPort(port))
    {
        *connected = m_inputs[port - 1] != nullptr ? 1 : 0;
        return 0;
    }
    return ConnIsSet(port, connected, m_inputs, kTablePorts);
}

SInt32 CEffectProcessAS::IsOutputAvailable(SInt32 port, UInt8* available)
{
    // An own port is available even while it is connected, so a new connection may replace the old
    // one.
    if (IsOwnPort(port))
    {
        *available = 1;
        return 0;
    }
    return ConnIsFree(port, available, m_outputs, kTablePorts);
}

SInt32 CEffectProcessAS::IsOutputConnected(SInt32 port, UInt8* connected)
{
    if (IsOwnPort(port))
    {
        *connected = m_outputs[port - 1] != nullptr ? 1 : 0;
        return 0;
    }
    return ConnIsSet(port, connected, m_outputs, kTablePorts);
}

SInt32 CEffectProcessAS::ConnectInput(SInt32 port, std::intptr_t connection)
{
    // The hook runs before the table changes, so an override must not expect to find the new
    // connection there.
    if (port == GetSpecialInputPort())
    {
        SpecialInputConnected();
    }
    // The host passes the record's address as an integer. For an own port only the pointer is
    // stored, so the record must stay alive until it is disconnected.
    auto* record = reinterpret_cast<SPlugInConnection*>(connection);
    if (IsOwnPort(port))
    {
        m_inputs[port - 1] = record;
        return 0;
    }
    return ConnSetInput(port, record, m_inputs, kTablePorts);
}

SInt32 CEffectProcessAS::DisconnectInput(SInt32 port)
{
    // The hook runs while the old connection is still in the table.
    if (port == GetSpecialInputPort())
    {
        SpecialInputDisconnected();
    }
    if (IsOwnPort(port))
    {
        m_inputs[port - 1] = nullptr;
        return 0;
    }
    return ConnClear(port, m_inputs, kTablePorts);
}

SInt32 CEffectProcessAS::ConnectOutput(SInt32 port, std::intptr_t connection)
{
    auto* record = reinterpret_cast<SPlugInConnection*>(connection);
    if (IsOwnPort(port))
    {
        m_outputs[port - 1] = record;
        return 0;
    }
    return ConnSetOutput(port, record, m_outputs, kTablePorts);
}

SInt32 CEffectProcessAS::DisconnectOutput(SInt32 port)
{
    if (IsOwnPort(port))
    {
        m_outputs[port - 1] = nullptr;
        return 0;
    }
    return ConnClear(port, m_outputs, kTablePorts);
}

SInt32 CEffectProcessAS::SetControlValue(SInt32 index, SInt32 value)
{
    SInt32 bypassIndex = 0;
    GetBypassControlIndex(&bypassIndex);
    if (index == bypassIndex)
    {
        // SetBypass sends 0x7FFFFFFF or 0x80000000, which gives 1 or 0 here. Without a bypass
        // control the index is 0 and matches no control, as they count from 1.
        m_bypassed = value > 0 ? 1 : 0;
    }
    return CProcess::SetControlValue(index, value);
}

SInt32 CEffectProcessAS::CopyInputFormat()
{
    // Limited to the table: 60 outputs become 48, and a negative count becomes 0.
    const SInt32 outputs = std::clamp<SInt32>(GetOutputCountOrThrow(), 0, kTablePorts);
    CopyConnectionFormat(m_inputs[0], m_outputs, outputs);
    return 0;
}

SInt32 CEffectProcessAS::GetDelaySamples(SInt16* samples)
{
    *samples = 0;
    return 0;
}

SInt32 CEffectProcessAS::GetPortFormat(SInt16 a, SInt16 b, char* format)
{
    return FillStandardPortFormat(a, b, format);
}

SInt32 CEffectProcessAS::CheckPortFormat(SInt16 a, SInt16 b, char* format)
{
    return ValidatePortFormat(a, b, format);
}

SInt32 CEffectProcessAS::AdjustValueA(SInt32* value)
{
    *value += GetAdjustmentA(m_bypassed);
    return 0;
}

SInt32 CEffectProcessAS::AdjustValueB(SInt32* value)
{
    *value += GetAdjustmentB(m_bypassed);
    return 0;
}

// By default AdjustValueB leaves the value as it was.
SInt32 CEffectProcessAS::GetAdjustmentB(UInt8)
{
    return 0;
}

SInt32 CEffectProcessAS::EditKeyFiveString(char*)
{
    return kNotImplemented;
}

SInt32 CEffectProcessAS::GetExtraName(SInt32 key, UInt8* name)
{
    // This key goes to the hook alone; a name registered for it with AddExtraName is not looked
    // up.
    if (key == kEditableExtraNameKey)
    {
        return EditPascalName(name, [this](char* text) { return EditKeyFiveString(text); });
    }
    return CEffectProcess::GetExtraName(key, name);
}

SInt32 CEffectProcessAS::CreateShell(const SEffectIdentity& identity, SInt32 instanceID)
{
    std::unique_ptr<CAdaptorPlugIn> shell;
    const SInt32 made = MakeEffectShell(identity, instanceID, this, m_inputs, m_outputs, nullptr, kTablePorts,
                                        GetSpecialInputPort(), &shell);
    // On failure the new shell stays local, so m_shell keeps what it held before.
    if (made != 0)
    {
        return made;
    }
    m_shell = std::move(shell);
    // Published only once m_shell owns it, so GetShell already answers during the call.
    m_shell->Publish();
    return 0;
}

// Takes a table index, not a port: port 1 is index 0. Null means either unconnected or out of
// range.
SPlugInConnection* CEffectProcessAS::GetInputConnection(SInt32 index) const
{
    return index >= 0 && index < kTablePorts ? m_inputs[index] : nullptr;
}

SPlugInConnection* CEffectProcessAS::GetOutputConnection(SInt32 index) const
{
    return index >= 0 && index < kTablePorts ? m_outputs[index] : nullptr;
}
