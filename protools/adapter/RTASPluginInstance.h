#pragma once

// The framework side of one effect instance in the Pro Tools host: the plug-in core built around
// the product's filter and GUI, the host parameter adapters of its inputs and outputs, the state
// chunk, and the render path that wraps the host's buffers as streams, feeds the host's MIDI in,
// lets the core process the block with the host's transport and publishes the output parameters
// back to the host controls. The host-facing process (CRTASEffectProcess) owns one and forwards
// the host's calls to it; keeping it apart from the process classes lets the same path be driven
// and measured without a host.
//
// Why this shape: the host's audio thread must never wait. The render path only tries the core's
// locks (a busy core renders silence for that block), re-points streams made once for the largest
// configuration, keeps room for as many MIDI events as a block of the chain carries, and leaves
// every host call and listener notification that its output refresh causes to the main thread
// (DeliverPending).
//
// Threads: construction, Configure, SetSampleRate, ApplyControlValue, DeliverPending and the
// chunk on the host's main thread; Render on the audio thread; SetBypass any thread.

#include "audio/midi/LostMIDI.h"
#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "protools/adapter/RTASParamAdapter.h"
#include "protools/adapter/RTASStateChunk.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct SFicMIDIPacket;
class CEffectMIDIBufferedOutputNode;
class CEffectMIDITransport;

namespace Velto::Audio::DSP
{
class CAudioStream;
class IIOConfiguration;
} // namespace Velto::Audio::DSP

namespace VeltoExt::RTASPlugin
{

class CRTASPluginInstance : public IRTASStateSource
{
public:
    // What the host hands over for one block. Buffers are the host's; the counts say how many.
    struct SBlock
    {
        const float* const* inputs = nullptr;
        int hostInputs = 0; // H
        float* const* outputs = nullptr;
        int hostOutputs = 0;
        int frames = 0;
        // The side-chain input's buffer, null when none is connected.
        const float* sideChain = nullptr;
        // The packets the host put into the instance's MIDI input buffer for this block.
        const SFicMIDIPacket* midiPackets = nullptr;
        std::int32_t midiPacketCount = 0;
        // How many packets the buffer holds; a larger count from the host is not trusted.
        std::int32_t midiPacketCapacity = kMaxMIDIPackets;
        // May be null.
        CEffectMIDIBufferedOutputNode* midiOutput = nullptr;
        const CEffectMIDITransport* transport = nullptr;
    };

    // The host MIDI input buffer's room unless the block says otherwise: 16 KiB of 16-byte packets.
    static constexpr std::int32_t kMaxMIDIPackets = 1024;
    // Events kept for the core per block; later ones still reach its controller handling, and are
    // counted as left out (the filter tells the user, ILostMIDICounter). As many as one of the
    // chain's MIDI buses carries in a block.
    static constexpr int kMaxBlockEvents = 4096;
    // Samples at or below this magnitude count as silence.
    static constexpr float kSilenceThreshold = 1e-10f;

    // Takes the filter and the GUI of the record; host: the instance's host controls (borrowed).
    // core: a core made for the record elsewhere (taken over), or null for the product's own.
    CRTASPluginInstance(const Velto::Audio::Plugin::CPluginInternalsParams& params, IRTASControlHost* host,
                        std::uint32_t manufacturerCode,
                        Velto::Audio::Plugin::CAudioPluginInternalsBase* core = nullptr);
    CRTASPluginInstance(const CRTASPluginInstance&) = delete;
    CRTASPluginInstance& operator=(const CRTASPluginInstance&) = delete;
    // Shuts the core down before anything it points at goes.
    ~CRTASPluginInstance() override;

    // --- configuration (main thread) ---
    // The offered configuration whose host channel counts are these, or -1.
    int FindConfigurationIndex(int hostInputs, int hostOutputs) const;
    // Configuration k, or the main one when k names none.
    const Velto::Audio::DSP::IIOConfiguration& GetConfiguration(int k) const;
    // Applies the configuration matching the host's counts; `reset` (a new instance) puts the
    // core's settings back to their defaults, a rate change keeps them.
    void Configure(double sampleRate, int maxBlockSize, int hostInputs, int hostOutputs, bool reset = true);
    // Re-applies the configuration at a new rate; nothing when the rate is the same.
    void SetSampleRate(double sampleRate, int hostInputs, int hostOutputs);
    int GetHostOutputChannels() const { return m_hostOutputChannels.load(std::memory_order_acquire); }
    bool HasSideChain() const { return m_sideChain.load(std::memory_order_acquire); }
    int GetLatency();

    // --- controls (main thread) ---
    int GetInputCount() const { return m_inputs.GetCount(); }
    int GetOutputCount() const { return m_outputs.GetCount(); }
    // Host control `index` (1-based: 1..N inputs, N+1..N+M outputs) took `value`; control 1 also
    // sets the bypass. False for an index that names no control (nothing changes then).
    bool ApplyControlValue(std::int32_t index, std::int32_t value);
    // Host calls and notifications queued by the audio thread.
    void DeliverPending();
    CRTASParamsAdapter& GetInputAdapters() { return m_inputs; }
    CConstRTASParamsAdapter& GetOutputAdapters() { return m_outputs; }
    void SetBypass(bool bypassed) { m_bypassed.store(bypassed, std::memory_order_release); }
    bool IsBypassed() const { return m_bypassed.load(std::memory_order_acquire); }

    // --- audio thread ---
    void Render(const SBlock& block);
    // Any thread: the host's MIDI events left out of the blocks (beyond kMaxBlockEvents), since the
    // instance was made.
    std::int64_t GetLostMIDIInput() const { return m_lostMIDIInput.load(std::memory_order_relaxed); }
    // Outputs pending publication because the outputs lock was busy.
    bool IsOutputsUpdatePending() const { return m_core.IsOutputsUpdatePending(); }

    // --- state (main thread) ---
    CRTASStateChunk& GetStateChunk() { return m_chunk; }
    bool SerializeState(Velto::Serialization::IWriteDataStream& stream) const override;
    bool DeSerializeState(const Velto::Serialization::IReadDataStream& stream) override;

    Velto::Audio::Plugin::CAudioPluginInternalsBase& GetCore() { return m_core; }

    // The host's control page table ('PcTL') for `controls` host controls: 16, P pages, 16 * P
    // entries, each page the next 8 control numbers padded with zeros to 16 words, then 0, 0.
    // Empty for no controls.
    static std::vector<std::int16_t> BuildPageTable(int controls);

private:
    void ReadMIDIInput(const SBlock& block);
    // Publishes the filter's output values to the host controls; false when the outputs lock was busy.
    bool UpdateHostOutputs(CEffectMIDIBufferedOutputNode* midiOutput);
    void SilenceOutputs(const SBlock& block) const;
    // A block that does not run (new settings being applied, the core busy) hands its events to the
    // next one, at its start: a note-off lost there would leave its note sounding.
    void CarryMIDIToTheNextBlock();

    std::unique_ptr<Velto::Audio::Plugin::CAudioPluginInternalsBase> m_coreOwner;
    Velto::Audio::Plugin::CAudioPluginInternalsBase& m_core;
    CRTASParamsAdapter m_inputs;
    CConstRTASParamsAdapter m_outputs;
    CRTASStateChunk m_chunk;
    // Sized once to the most channels of any configuration; re-pointed every block.
    std::unique_ptr<Velto::Audio::DSP::CAudioStream[]> m_inputStreams;
    std::unique_ptr<Velto::Audio::DSP::CAudioStream[]> m_outputStreams;
    int m_inputStreamCount = 0;
    int m_outputStreamCount = 0;
    float m_silentInput = 0.0f;  // audio thread: read by idle input streams
    float m_discardOutput = 0.0f; // audio thread: written by idle output streams
    std::vector<Velto::Audio::MIDI::CMIDIEvent> m_blockEvents; // audio thread; room for kMaxBlockEvents
    // The filter's counter of lost MIDI, or null (found once, with the filter). Events left out of
    // the block being read but not handed to the counter yet (audio thread); all of them (written
    // by the audio thread, read by any).
    Velto::Audio::MIDI::ILostMIDICounter* m_lostMIDICounter = nullptr;
    std::int64_t m_blockLostMIDI = 0;
    std::atomic<std::int64_t> m_lostMIDIInput{0};
    Velto::Audio::MIDI::CMIDIEvent m_outgoingEvent;            // audio thread
    Velto::Audio::Plugin::CMIDICCMessage m_blockCCMessage;     // audio thread
    std::atomic<bool> m_bypassed{false};      // main thread writes, audio thread reads
    std::atomic<bool> m_sideChain{false};     // main thread writes, audio thread reads
    std::atomic<int> m_sideChainChannels{0};  // main thread writes, audio thread reads
    std::atomic<int> m_hostOutputChannels{0}; // main thread writes, audio thread reads
    double m_sampleRate = 44100.0;            // main thread
};

} // namespace VeltoExt::RTASPlugin
