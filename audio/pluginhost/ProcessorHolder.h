#pragma once

// The audio side's handle on one plug-in slot.
//
// Why: a slot's hosted plug-in lives in a custom property value that the user-interface side
// replaces whenever the slot changes (load, unload, new I/O map). The product hands each new value
// to the slot's holder at a block boundary; the holder keeps its own counted reference, so the
// value and the plug-in inside it stay alive for as long as the audio side may still run them,
// whatever the model does meanwhile. On every block it runs the plug-in's processor on the slot's
// streams: only as many streams as the processor and the channel limits allow, routed through the
// slot's I/O map when it has one, with the channels the processor does not produce filled from the
// dry input (or silence), and a mono output spread over the first channels (not while the plug-in
// is bypassed: it then passes its input through). It also reports the
// processor's latency per output channel, so that the chain can align its parallel rows.
//
// Threads: SetPropertyValue, the limit setters, Process and the latency operations run on the
// audio thread, or on the owner's thread while the plug-in core keeps render stopped (its
// processing lock: initialisation, properties applied outside a block, stop). The holder takes no
// lock and, after the first block, allocates and frees nothing: the reference it replaces goes to
// a reclaim queue (the shared one unless told otherwise) and is released by the message loop,
// because dropping the last reference would destroy the plug-in on the audio thread. A block that
// meets a set-up of the same plug-in on another thread (a value copy being re-initialised) is not
// waited for: the slot passes its input through for that block.
//
// Ownership: one counted reference to the current value; the plug-in, its processor and the I/O
// map are borrowed from that value and valid while it is held. Construction and destruction happen
// off the audio thread (the destructor releases directly).

#include "audio/dsp/AudioStream.h"
#include "audio/dsp/ProcessData.h"
#include "audio/pluginhost/ReclaimQueue.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/RefCountItem.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>

namespace Velto::Audio::DSP
{
class CProcessorIOMap;
class IConstFilterProductInfo;
} // namespace Velto::Audio::DSP

namespace Velto::Audio::Plugin
{
class IAudioPlugin;
class IAudioProcessor;
} // namespace Velto::Audio::Plugin

namespace Velto::Audio::PluginHost
{

class CSharedAudioPlugin;

// A shared reference to one custom property value (a slot's current value).
using IPropertyValueItem = Core::IRefCountItem<const DataModel::Objects::IDynamicPropertyValue&>;

class CProcessorHolder
{
public:
    // References the holder replaces go to `queue` (borrowed; it must outlive the holder); null:
    // the process-wide queue, held as long as the holder.
    explicit CProcessorHolder(CReclaimQueue* queue = nullptr);
    CProcessorHolder(const CProcessorHolder&) = delete;
    CProcessorHolder& operator=(const CProcessorHolder&) = delete;
    // Off the audio thread: releases the value (and the references still parked).
    ~CProcessorHolder();

    // Audio thread (or render stopped): takes a reference to the slot's new value (not null),
    // asks it for the plug-in and the I/O map, resets the latency to 0 and hands the reference it
    // held before to the reclaim queue. Passing the value already held only resets the latency.
    // False, nothing changed, only when neither the queue nor the holder's small parking space
    // can take the old reference (the caller keeps the change pending and tries again).
    bool SetPropertyValue(IPropertyValueItem* value);

    bool HasProcessor() const { return m_plugin != nullptr; }
    // Null without a plug-in. Asked of the plug-in once per value taken: a plug-in keeps its
    // processor for its whole life.
    Plugin::IAudioProcessor* GetProcessor() const { return m_processor; }
    const DSP::IConstFilterProductInfo* GetProductInfo() const;
    // A plug-in of category instrument, generator or MIDI processor.
    bool IsInstrumentKind() const;
    Plugin::IAudioPlugin* GetPlugin() const { return m_plugin; }
    DSP::CProcessorIOMap* GetIOMap() const { return m_ioMap; }
    IPropertyValueItem* GetPropertyValue() const { return m_value; }

    // Negative: no limit.
    void SetChannelLimits(int inputLimit, int outputLimit)
    {
        m_inputLimit = inputLimit;
        m_outputLimit = outputLimit;
        m_withinKnown = false;
        m_plain = false;
    }
    void SetMonoLimit(int count)
    {
        m_monoLimit = count;
        m_withinKnown = false;
        m_plain = false;
    }
    int GetInputLimit() const { return m_inputLimit; }
    int GetOutputLimit() const { return m_outputLimit; }
    int GetMonoLimit() const { return m_monoLimit; }

    // Audio thread: one block. scratch (may be null) holds one stream per slot channel for outputs
    // written in place over an input another pin still reads. Without a plug-in the streams are
    // left as given.
    void Process(const DSP::CProcessData& data, DSP::IAudioStreams* scratch);
    // Audio thread: what Process does, for a block in place on `available` streams (those its
    // looked-up channels count, else all of them), without its per-block questions, which the
    // answer still holds for: the slot was plain when it last ran on as many streams (a processor
    // with a change count, as many inputs and outputs as there are streams within the limits, no
    // I/O map, no mono spread, no latency) and its change count has not moved since.
    bool IsPlain(const DSP::CProcessData& data, int available) const
    {
        return m_plain && available == m_plainChannels && data.inputs == data.outputs && m_parkedCount == 0 &&
               ChangeCount() == m_plainCount;
    }
    // After IsPlain said so for the same block. A set-up that moved the change count since (on
    // another thread) sends the block the full way.
    void ProcessPlain(const DSP::CProcessData& data, DSP::IAudioStreams* scratch);

    // Audio thread: latency = the processor's, 0 without a plug-in. Also notes how many outputs
    // the processor's current configuration has, for GetChannelLatency. While the plug-in is being
    // set up on another thread the previous reading stays. A processor that counts its latency
    // changes (IAnnouncedLatency) is asked again only when its count moved; Process itself takes a
    // change announced during the block.
    void UpdateLatency()
    {
        // A latency of 0 that the processor has not announced a change of needs nothing else: the
        // channel latencies are all 0 whatever its outputs and bypass. (Asked of every slot by
        // every block: kept here, where the caller's loop inlines it.)
        if (!(m_latencyRead && m_latency == 0 && m_changeCount != nullptr && ChangeCount() == m_latencyCount))
            RereadLatency();
    }
    int GetLatency() const { return m_latency; }
    // Audio thread: whether a block would reach no stream past the first `channels`, reading or
    // writing (true without a plug-in; false with an I/O map, which may route any stream, and
    // while the plug-in is being set up on another thread, which may rebuild its counts).
    bool StaysWithin(int channels)
    {
        // A chain asks every loaded slot before every block: the answer holds until the value, the
        // limits or the processor's configuration (its change count) move.
        if (m_withinKnown && channels == m_withinChannels && m_changeCount != nullptr &&
            ChangeCount() == m_withinCount)
            return m_within;
        return RecheckWithin(channels);
    }
    // The latency when the processor produces that output channel (itself, through the map, or by
    // the mono spread), else 0. Reads what UpdateLatency noted.
    int GetChannelLatency(int channel) const;

    // References waiting in the holder for room in the queue.
    int GetParkedCount() const { return m_parkedCount; }

private:
    static constexpr int kParkedCapacity = 8;

    void Retire(IPropertyValueItem* value);
    void FlushParked();
    void LookUp();
    void ReadLatency(const Plugin::IAudioProcessor& processor);
    void RereadLatency();
    unsigned ChangeCount() const { return m_changeCount->load(std::memory_order_acquire); }
    // The counts read since the processor last announced a change; false when there are none.
    bool KnownChannelCounts(int& inputs, int& outputs) const
    {
        if (m_changeCount == nullptr || !m_channelsKnown || ChangeCount() != m_channelsCount)
            return false;
        inputs = m_processorInputs;
        outputs = m_processorOutputs;
        return true;
    }
    // The processor's input and output counts for this block: those kept, while its change count
    // says they hold.
    void ReadChannelCounts(const Plugin::IAudioProcessor& processor, int& inputs, int& outputs)
    {
        if (!KnownChannelCounts(inputs, outputs))
            RereadChannelCounts(processor, inputs, outputs);
    }
    void RereadChannelCounts(const Plugin::IAudioProcessor& processor, int& inputs, int& outputs);
    bool RecheckWithin(int channels);
    // After a block on `available` streams in place that took no window, no fill and no spread.
    void NotePlain(int accepted, int produced, int available);
    void FillFrom(const DSP::CProcessData& data, int first) const;
    // The processor on the first `inputs` / `outputs` streams (negative: all of that side).
    void ProcessNarrowed(Plugin::IAudioProcessor& processor, const DSP::CProcessData& data, int inputs,
                         int outputs);
    // The first output copied to the others, up to the mono limit.
    void SpreadMono(const DSP::CProcessData& data, int available) const;

    // Thread notes: "audio" = written and read by the audio thread, or by the owner's thread while
    // the plug-in core keeps render stopped (its processing lock orders the two).
    // What each block reads first, in as few cache lines as it takes: a chain runs 64 holders.
    Plugin::IAudioPlugin* m_plugin = nullptr;       // audio; borrowed from m_value
    Plugin::IAudioProcessor* m_processor = nullptr; // audio; m_plugin's, asked when m_value was taken
    // audio; the processor's latency-change count, when it keeps one: loaded directly (no call) by
    // the three places that read it in a block.
    const std::atomic<unsigned>* m_changeCount = nullptr;
    DSP::CProcessorIOMap* m_ioMap = nullptr;      // audio; borrowed from m_value, only while defined
    CSharedAudioPlugin* m_sharedPlugin = nullptr; // audio; borrowed from m_value (set-up guard), may be null
    int m_parkedCount = 0;                        // audio; references waiting in m_parked
    int m_latency = 0;                            // audio
    int m_latencyOutputs = 0;                     // audio; the processor's outputs when the latency was read
    unsigned m_latencyCount = 0;                  // audio; the processor's change count at that reading
    bool m_latencyBypassed = false;               // audio; whether it was bypassed then (no mono spread)
    bool m_latencyRead = false;                   // audio; m_latency read from the current processor
    // The processor's channel counts, kept while its change count stays (a set-up that changes
    // its configuration moves the count); only for processors that count. Reading them takes six
    // calls into the processor's configuration, on every slot in every block.
    bool m_channelsKnown = false; // audio
    unsigned m_channelsCount = 0; // audio; the change count they were read at
    int m_processorInputs = 0;    // audio
    int m_processorOutputs = 0;   // audio
    // StaysWithin's last answer, for `m_withinChannels` at change count `m_withinCount`; only for
    // processors that count, and not while a set-up kept the counts from being read.
    bool m_withinKnown = false;   // audio
    bool m_within = false;        // audio
    int m_withinChannels = 0;     // audio
    unsigned m_withinCount = 0;   // audio
    // The slot was plain on m_plainChannels streams at change count m_plainCount (see IsPlain).
    bool m_plain = false;         // audio
    int m_plainChannels = 0;      // audio
    unsigned m_plainCount = 0;    // audio
    int m_monoLimit = 1;          // audio
    int m_inputLimit = -1;        // audio
    int m_outputLimit = -1;       // audio

    std::optional<CSharedReclaimQueue> m_sharedQueue;   // set at construction when no queue was given
    CReclaimQueue* m_queue;                             // set at construction, read by the audio thread
    IPropertyValueItem* m_value = nullptr;              // audio; one reference owned
    IPropertyValueItem* m_parked[kParkedCapacity] = {}; // audio; references the queue could not take yet
};

} // namespace Velto::Audio::PluginHost
