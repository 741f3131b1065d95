/*
 * Serves the host's connection calls and render callback from four parallel arrays, each with one
 * entry per port. Initialize allocates them, so SetPortCount has to come before it and CreateShell
 * after it, since the shell is given the raw connection arrays. A block enters at the static
 * RenderCallback, which finds the process through the block's data record; Render then gathers the
 * sample pointers and calls RenderAudio. Connection calls number ports from 1 while the arrays
 * start at 0, hence the port - 1. Shutdown goes backwards: shell, arrays, base process.
 */
#include "protools/library/process/EffectProcessRTAS.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/process/EffectShellSupport.h"
#include "protools/library/shell/AdaptorPlugIn.h"
#include "protools/library/shell/PlugInConnections.h"
#include "protools/library/util/HostCodes.h"

namespace
{

// A list of this many pointers or more cannot be allocated.
constexpr SInt32 kMaxListEntries = SInt32{1} << 30;

} // namespace

CEffectProcessRTAS::CEffectProcessRTAS()
{
    // RenderCallback holds only a CProcess pointer, and static_cast cannot go down from a virtual
    // base, so the object registers itself under its own type here.
    SetRealTimeProcess(this);
}

CEffectProcessRTAS::~CEffectProcessRTAS() = default;

void CEffectProcessRTAS::Initialize()
{
    CEffectProcess::Initialize();
    AllocateConnections();
    // Set last: if the allocation throws, the port count can still be changed. From here on it has
    // to match the length of the arrays.
    m_initialised = 1;
}

void CEffectProcessRTAS::SetPortCount(SInt32 count)
{
    if (m_initialised == 0)
    {
        m_portCount = count;
    }
}

void CEffectProcessRTAS::AllocateConnections()
{
    FreeConnections();
    if (m_portCount >= kMaxListEntries)
    {
        throw std::bad_alloc();
    }
    // A negative count is taken as 0 and gives empty arrays, in which no port is listed. The
    // trailing parentheses below zero the entries, so every port starts out unconnected.
    const auto n = static_cast<std::size_t>(std::max<SInt32>(m_portCount, 0));
    m_inputBuffers.reset(new float*[n]());
    m_outputBuffers.reset(new float*[n]());
    m_inputConnections.reset(new SPlugInConnection*[n]());
    m_outputConnections.reset(new SPlugInConnection*[n]());
}

void CEffectProcessRTAS::FreeConnections()
{
    m_inputBuffers.reset();
    m_outputBuffers.reset();
    m_inputConnections.reset();
    m_outputConnections.reset();
}

// The input list stands for all four here, since they are allocated and freed together. Its null
// test covers calls before Initialize and after Shutdown.
bool CEffectProcessRTAS::IsOwnPort(SInt32 port) const
{
    // An own port beyond the lists has no slot: it is refused like any other port out of range.
    return HasAOSInfo(port) && IsListedPort(port) && m_inputConnections != nullptr;
}

SInt32 CEffectProcessRTAS::IsInputConnected(SInt32 port, UInt8* connected)
{
    if (IsOwnPort(port))
    {
        *connected = m_inputConnections[port - 1] != nullptr ? 1 : 0;
        return 0;
    }
    return ConnIsSet(port, connected, m_inputConnections.get(), ListedCount());
}

// An own port answers available even while its slot holds a connection, which matches
// ConnectOutput: it overwrites such a slot without asking.
SInt32 CEffectProcessRTAS::IsOutputAvailable(SInt32 port, UInt8* available)
{
    if (IsOwnPort(port))
    {
        *available = 1;
        return 0;
    }
    return ConnIsFree(port, available, m_outputConnections.get(), ListedCount());
}

SInt32 CEffectProcessRTAS::IsOutputConnected(SInt32 port, UInt8* connected)
{
    if (IsOwnPort(port))
    {
        *connected = m_outputConnections[port - 1] != nullptr ? 1 : 0;
        return 0;
    }
    return ConnIsSet(port, connected, m_outputConnections.get(), ListedCount());
}

SInt32 CEffectProcessRTAS::ConnectInput(SInt32 port, std::intptr_t connection)
{
    if (port == GetSpecialInputPort())
    {
        // Runs before the record is stored, so the hook cannot yet find the new connection in the
        // slot.
        SpecialInputConnected();
    }
    auto* record = reinterpret_cast<SPlugInConnection*>(connection);
    if (IsOwnPort(port))
    {
        m_inputConnections[port - 1] = record;
        return 0;
    }
    return ConnSetInput(port, record, m_inputConnections.get(), ListedCount());
}

SInt32 CEffectProcessRTAS::DisconnectInput(SInt32 port)
{
    if (port == GetSpecialInputPort())
    {
        // The mirror of ConnectInput: the hook runs while the slot still holds the old connection.
        SpecialInputDisconnected();
    }
    if (IsOwnPort(port))
    {
        m_inputConnections[port - 1] = nullptr;
        return 0;
    }
    return ConnClear(port, m_inputConnections.get(), ListedCount());
}

SInt32 CEffectProcessRTAS::ConnectOutput(SInt32 port, std::intptr_t connection)
{
    auto* record = reinterpret_cast<SPlugInConnection*>(connection);
    if (IsOwnPort(port))
    {
        m_outputConnections[port - 1] = record;
        return 0;
    }
    return ConnSetOutput(port, record, m_outputConnections.get(), ListedCount());
}

SInt32 CEffectProcessRTAS::DisconnectOutput(SInt32 port)
{
    if (IsOwnPort(port))
    {
        m_outputConnections[port - 1] = nullptr;
        return 0;
    }
    return ConnClear(port, m_outputConnections.get(), ListedCount());
}

SInt32 CEffectProcessRTAS::SetControlValue(SInt32 index, SInt32 value)
{
    SInt32 bypassIndex = 0;
    GetBypassControlIndex(&bypassIndex);
    if (index == bypassIndex)
    {
        // Any positive value switches bypass on; zero and negative values switch it off. The flag
        // is only a copy for IsBypassOn, and the value still goes to the process below like that
        // of any other control.
        m_bypassed = value > 0 ? 1 : 0;
    }
    return CProcess::SetControlValue(index, value);
}

// Reports no latency. A derived process that delays its audio has to override this to report it.
SInt32 CEffectProcessRTAS::GetDelaySamples(SInt16* samples)
{
    *samples = 0;
    return 0;
}

void CEffectProcessRTAS::Shutdown()
{
    // The shell goes first: once it is withdrawn the host renders nothing through the lists.
    m_shell.reset();
    // With the lists gone ListedCount answers 0, so a later connection call sees no slots instead
    // of freed memory.
    FreeConnections();
    CProcess::Shutdown();
}

SInt32 CEffectProcessRTAS::GetExtraName(SInt32 key, UInt8* name)
{
    if (key == kEditableExtraNameKey)
    {
        // Edits the name already in the caller's buffer; the base class is not asked for this key.
        // The hook returns nothing, so the lambda supplies the 0.
        EditPascalName(name,
                       [this](char* text)
                       {
                           EditKeyFiveString(text);
                           return 0;
                       });
        return 0;
    }
    return CEffectProcess::GetExtraName(key, name);
}

// Leaves the text as it is, so by default the name comes back unchanged apart from the cut to 31
// characters.
void CEffectProcessRTAS::EditKeyFiveString(char*) {}

SInt32 CEffectProcessRTAS::GetPortFormat(SInt16 a, SInt16 b, char* format)
{
    return FillStandardPortFormat(a, b, format);
}

SInt32 CEffectProcessRTAS::CheckPortFormat(SInt16 a, SInt16 b, char* format)
{
    return ValidatePortFormat(a, b, format);
}

SInt32 CEffectProcessRTAS::CreateShell(const SEffectIdentity& identity, SInt32 instanceID)
{
    std::unique_ptr<CAdaptorPlugIn> shell;
    // The callback is this class's own, and the table size of 0 skips the port comparison in
    // MakeEffectShell. Render compares the port counts with the lists for each block instead.
    const SInt32 made =
        MakeEffectShell(identity, instanceID, this, m_inputConnections.get(), m_outputConnections.get(),
                        &CEffectProcessRTAS::RenderCallback, 0, 0, &shell);
    if (made != 0)
    {
        return made;
    }
    // Stored before it is published, so that the process already owns the shell should Publish
    // throw.
    m_shell = std::move(shell);
    m_shell->Publish();
    return 0;
}

// Takes an index, not a port number: port 1 is index 0.
SPlugInConnection* CEffectProcessRTAS::GetInputConnection(SInt32 index) const
{
    return index >= 0 && index < m_portCount && m_inputConnections != nullptr ? m_inputConnections[index]
                                                                              : nullptr;
}

SPlugInConnection* CEffectProcessRTAS::GetOutputConnection(SInt32 index) const
{
    return index >= 0 && index < m_portCount && m_outputConnections != nullptr ? m_outputConnections[index]
                                                                               : nullptr;
}

SInt32 CEffectProcessRTAS::GetMaximumBlockFrames()
{
    SInt32 variable = 0;
    FicGestalt(kVariableQuantumGestalt, &variable);
    // The variable starts at 0, so a query that writes nothing also leads to the fixed 32 frames.
    if (variable == 0)
    {
        return kFixedBlockFrames;
    }
    const SInt32 quantum = FicGetMaximumRTASQuantum();
    return quantum > 0 ? quantum : kFixedBlockFrames;
}

// Being static, it has no instance of its own and takes it from the record in block[2]. A null
// process, or one that never registered as real-time, gets the fallback outputs.
void CEffectProcessRTAS::RenderCallback(void** block, SFicRenderContext* context)
{
    const auto* record = static_cast<const S_RTASP_CustomDataRecord*>(block[2]);
    CEffectProcessRTAS* process =
        record->fProcess != nullptr ? static_cast<CProcess*>(record->fProcess)->GetRealTimeProcess() : nullptr;
    if (process == nullptr)
    {
        PointOutputsAtFallback(block, context);
        return;
    }
    process->Render(block, context);
}

void CEffectProcessRTAS::Render(void** block, SFicRenderContext* context)
{
    const auto* record = static_cast<const S_RTASP_CustomDataRecord*>(block[2]);
    // Set for RenderAudio to read through the getters. They are not cleared afterwards, so outside
    // RenderAudio they refer to a past block.
    m_instanceRecord = record;
    m_renderContext = context;

    // The side chain counts as one more input. With 2 input channels and a side chain, inputs is
    // 3: ports[0] to ports[2] are inputs and the outputs start at ports[3].
    const SInt32 sideChain = record->fSideChainPort != 0 ? 1 : 0;
    const SInt32 inputs = record->fInputChannelCount + sideChain;
    const SInt32 outputs = record->fOutputPortCount;
    // The lists hold port-count entries; a block that claims more ports than that cannot be
    // rendered into them.
    if (m_inputBuffers == nullptr || record->fInputChannelCount < 0 || outputs < 0 || inputs > m_portCount ||
        outputs > m_portCount)
    {
        // Leaves before RenderAudio and SetHasRendered, so a refused block does not count as
        // rendered.
        PointOutputsAtFallback(block, context);
        return;
    }
    auto* const* ports = reinterpret_cast<SFicPortBuffer* const*>(block + 3);
    for (SInt32 i = 0; i < inputs; ++i)
    {
        m_inputBuffers[i] = ports[i]->fSamples;
    }
    for (SInt32 j = 0; j < outputs; ++j)
    {
        m_outputBuffers[j] = ports[inputs + j]->fSamples;
    }
    const SInt32 frames = record->fVariableBlocks != 0 ? context->fVariableFrameCount : kFixedBlockFrames;
    try
    {
        RenderAudio(m_inputBuffers.get(), m_outputBuffers.get(), frames);
        // Reached only when RenderAudio returns normally; a block that threw does not set the
        // flag.
        SetHasRendered(1);
    }
    catch (...)
    {
        // The host plays its own silence for the block rather than whatever half-written samples
        // the outputs hold; the instance renders again with the next block.
        PointOutputsAtFallback(block, context);
    }
}
