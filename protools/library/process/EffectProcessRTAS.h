#pragma once

// The real-time side of an effect instance: it keeps the instance's audio connections (one slot
// per input port and per output port), makes the instance's plug-in shell with a render callback
// of its own, and turns every host block into one RenderAudio call with the block's input buffers
// (the side chain last) and output buffers. It also follows the bypass control.
//
// Ports count from 1. A port that lies in one of the instance's extra output buses is the
// instance's own and is connected without the in-use checks; every port, own or not, must lie
// within 1..port count.
//
// Threads: connections, Initialize, Shutdown and control values on the host's main thread; the
// render callback on the audio thread, where nothing is allocated and no lock is taken. The host
// does not change the connections of an instance while it renders it.

#include <cstdint>
#include <memory>

#include "protools/library/process/EffectProcess.h"
#include "protools/library/process/EffectShellOwner.h"

class CAdaptorPlugIn;
struct SFicRenderContext;
struct SPlugInConnection;
struct S_RTASP_CustomDataRecord;

class CEffectProcessRTAS : public virtual CEffectProcess, public IEffectShellOwner
{
public:
    static constexpr SInt32 kFixedBlockFrames = 32;

    CEffectProcessRTAS();
    ~CEffectProcessRTAS() override;

    // --- overrides of the process and the effect process ---
    // The effect process's initialisation, then the connection lists; the port count is fixed
    // from then on.
    void Initialize() override;
    SInt32 IsInputConnected(SInt32 port, UInt8* connected) override;
    SInt32 IsOutputAvailable(SInt32 port, UInt8* available) override;
    SInt32 IsOutputConnected(SInt32 port, UInt8* connected) override;
    SInt32 ConnectInput(SInt32 port, std::intptr_t connection) override;
    SInt32 DisconnectInput(SInt32 port) override;
    SInt32 ConnectOutput(SInt32 port, std::intptr_t connection) override;
    SInt32 DisconnectOutput(SInt32 port) override;
    SInt32 SetControlValue(SInt32 index, SInt32 value) override;
    SInt32 GetDelaySamples(SInt16* samples) override;
    // Frees the lists and the shell, then shuts the process down (the instance was never on a DSP).
    void Shutdown() override;
    SInt32 GetExtraName(SInt32 key, UInt8* name) override;
    SInt32 GetPortFormat(SInt16 a, SInt16 b, char* format) override;
    SInt32 CheckPortFormat(SInt16 a, SInt16 b, char* format) override;

    // --- the shell ---
    // A shell that cannot be made answers its 32-bit code; so does one whose ports would not fit
    // the connection lists (-7106).
    SInt32 CreateShell(const SEffectIdentity& identity, SInt32 instanceID) override;

    // --- added by the real-time process ---
    // Ignored once initialised.
    virtual void SetPortCount(SInt32 count);
    // One block: `inputs` holds the input channels and then the side chain (when the instance has
    // one), `outputs` the output ports. An exception points the block's outputs at the host's
    // fallback buffer.
    virtual void RenderAudio(float** inputs, float** outputs, SInt32 frameCount) = 0;
    // The text of extra name 5, which a derived process may change in place (room for 31
    // characters).
    virtual void EditKeyFiveString(char* text);

    // The connection at a 0-based index, null outside the lists.
    SPlugInConnection* GetInputConnection(SInt32 index) const;
    SPlugInConnection* GetOutputConnection(SInt32 index) const;
    SInt32 GetPortCount() const { return m_portCount; }
    bool IsBypassOn() const { return m_bypassed != 0; }
    CAdaptorPlugIn* GetShell() const { return m_shell.get(); }
    // The block being rendered (audio thread, inside RenderAudio).
    const S_RTASP_CustomDataRecord* GetInstanceRecord() const { return m_instanceRecord; }
    const SFicRenderContext* GetRenderContext() const { return m_renderContext; }

    // The largest block the host may render: its maximum real-time quantum when it renders blocks
    // of varying length ('vqta'), else 32 frames.
    static SInt32 GetMaximumBlockFrames();
    // What the shell's worker calls for every block.
    static void RenderCallback(void** block, SFicRenderContext* context);

private:
    void AllocateConnections();
    void FreeConnections();
    bool IsOwnPort(SInt32 port) const;
    bool IsListedPort(SInt32 port) const { return port >= 1 && port <= m_portCount; }
    // The entries of the connection lists: none before they are allocated.
    SInt32 ListedCount() const { return m_inputConnections != nullptr ? m_portCount : 0; }
    void Render(void** block, SFicRenderContext* context);

    UInt8 m_bypassed = 0;
    const S_RTASP_CustomDataRecord* m_instanceRecord = nullptr;
    const SFicRenderContext* m_renderContext = nullptr;
    UInt8 m_initialised = 0;
    SInt32 m_portCount = 0;
    std::unique_ptr<float*[]> m_inputBuffers;
    std::unique_ptr<float*[]> m_outputBuffers;
    std::unique_ptr<SPlugInConnection*[]> m_inputConnections;
    std::unique_ptr<SPlugInConnection*[]> m_outputConnections;
    // Declared last: it goes before the lists it points at.
    std::unique_ptr<CAdaptorPlugIn> m_shell;
};
