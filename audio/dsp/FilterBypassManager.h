#pragma once

// Runs a DSP filter block by block and implements its bypass. Bypassed, the output is the input
// delayed by the filter's latency (so the signal keeps its timing), the filter keeps running on
// silence (its tail dies out, its state stays coherent) and MIDI passes straight from the input
// to the output. The switch is made without clicks in two ramps: to bypass, the output first
// crosses from the filter to the delayed dry signal (state 1), then the filter's input fades out
// (state 0); back to active, the filter's input first fades in while the output stays dry
// (state 0), then the output crosses back to the filter (state 1). A filter without latency
// switches at once. Reversing mid-ramp carries on from the current gain.
//
// Missing channels read as silence: a filter without inputs (an instrument) bypasses to silence,
// and a host that hands fewer inputs than the configuration has gets silence for the rest.
//
// The dry signal waits in a ring per input channel, as long as the latency and the longest block
// (a power of two), so that a block costs the same whatever the latency. The ring never grows on
// the audio thread: when the filter's latency outgrows it, PrepareDryRoom makes a longer one off
// that thread, which the next block takes (starting from silence); until then the dry signal is
// delayed by as much as the ring holds.
//
// Threads: Configure and SetRampDuration on the set-up thread, SetBypass / Process /
// ProcessSilence on the audio thread; the core's processing lock keeps them apart, so the manager
// has no lock. PrepareDryRoom off the audio thread, also while blocks run, but never beside
// Configure (its caller keeps the two apart). GetLatency may be read from any thread. Nothing
// allocates on the audio thread while blocks stay within the maximum block size given to
// Configure.

#include "audio/dsp/DynamicAudioStream.h"
#include "audio/dsp/EmptyStream.h"
#include "audio/dsp/Filter.h"
#include "audio/dsp/MultiChannelDelay.h"
#include "audio/midi/MIDITarget.h"
#include "core/Collection.h"
#include "core/Holder.h"

#include <atomic>
#include <utility>

// Swallows the filter's MIDI output while it is bypassed.
class CDummyMidiTarget : public Velto::Audio::MIDI::IMIDITarget
{
public:
    bool ReceiveEvent(const Velto::Audio::MIDI::IConstMIDIEvent&) override { return true; }
    bool ReceiveEvents(const Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>&) override
    {
        return true;
    }
};

namespace Velto::Audio::DSP
{

using CDynamicAudioStreams =
    Velto::CoreUtilities::TDynamicCollection<CDynamicAudioStream, IAudioStream, IAudioStreams>;

class CFilterBypassManagerBase
{
public:
    enum EState
    {
        kInputFade = 0,
        kOutputCrossfade = 1,
        kSteady = 2
    };

    explicit CFilterBypassManagerBase(CDynamicAudioStreams* wetBuffers);
    CFilterBypassManagerBase(const CFilterBypassManagerBase& other);
    CFilterBypassManagerBase& operator=(const CFilterBypassManagerBase&) = delete;
    virtual ~CFilterBypassManagerBase() = default;

    // Set-up thread, after the filter's Init: binds the filter and sizes the buffers for blocks of
    // up to maxBlockSize samples (not positive: unknown).
    void Configure(IFilter* filter, double sampleRate, int maxBlockSize);
    // Set-up thread: each ramp lasts max(sampleRate * ms / 1000, latency) samples; none without
    // latency, sample rate or duration.
    void SetRampDuration(double milliseconds);
    // Audio thread, before every block.
    void SetBypass(bool bypassed);
    // Audio thread: one block with input.
    void Process(const CProcessData& data);
    // Audio thread: one block whose inputs are all silent or absent; the filter's answer.
    bool ProcessSilence(const CProcessData& data);
    int GetLatency() const { return m_latency.load(std::memory_order_relaxed); }
    void UpdateLatency();
    // Steady state, gain from the active flag.
    void ResetRamp();
    // The dry path: the inputs delayed by the latency (the inputs themselves without latency),
    // count samples of each. Missing input channels read as silence.
    IAudioStreams& DelayDry(IAudioStreams* inputs, int count);
    // Off the audio thread: room in the dry rings for a latency of `latency` samples and the
    // longest block, taken by the next block. False when memory ran out (the rings stay).
    bool PrepareDryRoom(int latency);

    int GetState() const { return m_state; }
    float GetGain() const { return m_gain; }
    float GetIncrement() const { return m_increment; }
    bool IsActive() const { return m_active; }
    IFilter* GetFilter() const { return m_filter; }
    // The filter's input and output channels as configured, which the buffers are sized for.
    int GetFilterInputCount() const { return m_filterInputs; }
    int GetFilterOutputCount() const { return m_filterOutputs; }
    // The dry signal's rings, one channel per input of the filter.
    const CMultiChannelDelay& GetDryLine() const { return m_dryLine; }

protected:
    CDynamicAudioStreams* m_wetBuffers;

private:
    void SizeWet(int count, int length);
    // Output crossfade from dry to wet; true when the ramp ended.
    bool Crossfade(const IAudioStreams& dry, IAudioStreams& outputs, int count);
    static void CopyDry(const IAudioStreams& dry, IAudioStreams& outputs, int count);
    void AdvanceIdle(int count);
    // After a block of the input fade: its next state once the ramp is over.
    void EndInputFadeWhenOver();

    double m_sampleRate = 0.0;
    int m_state = kSteady;
    float m_gain = 0.0f;
    // Positive towards active, negative towards bypass; 0: no ramp.
    float m_increment = 0.0f;
    bool m_active = true;
    IFilter* m_filter = nullptr;
    // Read at Configure: asked of the filter every block, the counts cost a walk through several
    // of its objects, each likely out of the cache once the block's plug-ins have run.
    int m_filterInputs = 0;
    int m_filterOutputs = 0;
    // The inputs as the dry rings read them: those given, then silence.
    class CDryInputs final : public IAudioStreams
    {
    public:
        void Set(IAudioStreams* inputs, int count, int length)
        {
            m_inputs = inputs;
            m_given = inputs != nullptr ? inputs->GetCount() : 0;
            m_count = count;
            m_silence.SetLength(length);
            m_silence.SetSilent(true);
        }
        int GetCount() const override { return m_count; }
        const IAudioStream& GetAt(int index) const override
        {
            return index < m_given ? std::as_const(*m_inputs).GetAt(index) : m_silence;
        }
        IAudioStream& GetAt(int index) override { return index < m_given ? m_inputs->GetAt(index) : m_silence; }

    private:
        IAudioStreams* m_inputs = nullptr;
        int m_given = 0;
        int m_count = 0;
        CEmptyStream m_silence;
    };

    // The longest block Configure was given (0: unknown), which the rings hold beside the latency.
    int m_maxBlock = 0;
    CMultiChannelDelay m_dryLine;
    // What DelayDry answers: the block's dry samples, one stream per input of the filter.
    CDynamicAudioStreams m_dryStreams;
    CDryInputs m_dryInputs;
    std::atomic<int> m_latency{0};
    CEmptyStreams m_noStreams{0, 0};
    CDummyMidiTarget m_dummyMidi;
};

class CFilterBypassManager : public Velto::Core::THolder<CDynamicAudioStreams>,
                             public CFilterBypassManagerBase
{
public:
    CFilterBypassManager() : CFilterBypassManagerBase(&m_held) {}
    // Every field and delay line with its samples; the wet buffers are the copy's own.
    CFilterBypassManager(const CFilterBypassManager& other)
        : THolder(static_cast<const THolder&>(other)), CFilterBypassManagerBase(other)
    {
        m_wetBuffers = &m_held;
    }
    CFilterBypassManager& operator=(const CFilterBypassManager&) = delete;
    ~CFilterBypassManager() override = default;
};

} // namespace Velto::Audio::DSP
