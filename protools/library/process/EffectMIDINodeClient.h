#pragma once

// The MIDI client of an effect instance over the host's client record: the registration that the
// MIDI effect process asks for, one buffered MIDI input node and one MIDI output node made once
// the host has accepted the client, the transport, and the per-block steps of the render path
// (prepare the input, read its packets, append outgoing packets).
//
// Threads: construction, registration, opening, naming and destruction on the host's main thread;
// BeginBlock, the packet accessors, SendMIDI and the transport on the audio thread, where nothing
// is allocated and no lock is taken.

#include <cstdint>
#include <memory>
#include <vector>

#include "protools/library/process/EffectMIDIClient.h"
#include "protools/library/process/EffectProcessMIDI.h"

class CEffectMIDIOtherBufferedNode;
class CEffectMIDIRTASBufferedOutputNode;
struct SFicRenderContext;

class CEffectMIDINodeClient final : public IEffectMIDIClient
{
public:
    // Packets of the input node's buffer, and of the host's buffer behind the output node.
    static constexpr SInt32 kBufferPackets = 8192;

    CEffectMIDINodeClient();
    // A client still registered is unregistered first, so that the host forgets the record before
    // the nodes go.
    ~CEffectMIDINodeClient() override;
    CEffectMIDINodeClient(const CEffectMIDINodeClient&) = delete;
    CEffectMIDINodeClient& operator=(const CEffectMIDINodeClient&) = delete;

    // --- what the MIDI effect process asks of its client ---
    SInt32 Register(SInt32 highestVersion, SInt32 midiInstanceID, CProcess& process) override;
    SInt32 Unregister() override;
    void ChangeInstanceID(SInt32 midiInstanceID) override;

    // After the registration succeeded: makes and opens the input node and the output node under
    // these names (shown by the host with the instance's MIDI ID). The first refusal is answered;
    // a node the host refused stays closed and the block steps pass over it. -9145 when the
    // client is not registered or the nodes exist already.
    SInt32 OpenNodes(const char* inputName, const char* outputName, SInt32 inputWord = 0,
                     SInt32 outputWord = 0);

    // --- per block (audio thread) ---
    // Follows the host's wish for the input node's value (never above the buffer) and prepares
    // the block's input; the count of packets that arrived.
    SInt32 BeginBlock(const SFicRenderContext& context, SInt32 frames);
    SInt32 GetInputPacketCount() const;
    const SFicMIDIPacket* GetInputPackets() const;
    // Hands one event to the host at a sample offset within the block: the new packet count, or
    // -9145 when the host's buffer is full or there is no output node.
    SInt32 SendMIDI(double time, const UInt8* bytes, SInt32 length);

    const CEffectMIDITransport& Transport() const { return m_transport; }
    const SEffectMIDIClientRecord& Record() const { return m_record; }
    CEffectMIDIOtherBufferedNode* InputNode() const { return m_input.get(); }
    CEffectMIDIRTASBufferedOutputNode* OutputNode() const { return m_output.get(); }

private:
    // Before the nodes: they point at the record and the buffer.
    struct CUnmap
    {
        void operator()(SFicMIDIPacket* packets) const;
    };

    SEffectMIDIClientRecord m_record{};
    // Pages of their own, which the system gives zeroed as they are first touched: of the 128 KiB
    // only what the host writes packets into takes memory (most inserts receive little MIDI).
    std::unique_ptr<SFicMIDIPacket[], CUnmap> m_inputBuffer;
    CEffectMIDITransport m_transport{&m_record};
    std::unique_ptr<CEffectMIDIOtherBufferedNode> m_input;
    std::unique_ptr<CEffectMIDIRTASBufferedOutputNode> m_output;
};
