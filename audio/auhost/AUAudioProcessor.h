#pragma once

// The audio side of an opened Audio Unit. It describes the unit's buses and the I/O
// configurations the unit supports (from its table of channel pairs, or from its present stream
// formats), sets sample rate, slice size and stream formats, and renders each block: the unit
// pulls its inputs through our render callback, MIDI goes in through MusicDeviceMIDIEvent and
// MusicDeviceSysEx, MIDI the unit sends comes back through its MIDI output callback, and the unit
// asks for tempo, musical position and transport through the host callbacks. MIDI the unit sends
// from another thread waits for the next block; a block without a MIDI output (nothing routed from
// the slot) drops it, and what the unit sends during such a block.
//
// A block is rendered in slices of at most the slice size announced at Init (1024 frames when
// Init gave none), each with its own MIDI; a unit is never asked for more frames than it accepts.
// An output bus without channels is not rendered; a bus whose render fails gives silence. Units
// that cannot bypass themselves are bypassed here through a delay line matching their latency;
// such a unit hears no MIDI meanwhile, and the first block it renders again leads with the
// note-offs and pedal releases it missed (CMissedReleases), so that no note is left sounding.
// A latency beyond kMaxAlignedLatency is taken as 0 (no compensation) and waits to be reported.
//
// Real time: once Init has sized the buffers, Process allocates nothing and only try-locks (the
// MIDI hand-over from other threads; a busy lock delays that hand-over by one block). Streams of
// stride 1 are handed to the unit without copying.
//
// Threads: Process, the render callback and the host callbacks on the audio thread (the unit calls
// the callbacks from inside AudioUnitRender); Init, Start, Stop, SetBypass on the control thread,
// never while Process runs; the unit's MIDI may come from any thread.

#include "audio/auhost/AUHostParamsAdapter.h"
#include "audio/dsp/MultiChannelDelay.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/midi/BufferMIDITarget.h"
#include "audio/midi/MissedReleases.h"
#include "audio/plugin/AnnouncedLatency.h"
#include "audio/plugin/AudioPlugin.h"
#include "core/CriticalSection.h"
#include "platform/audiounit/AudioUnitProperties.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Velto::Audio::MIDI
{
class IMIDITarget;
}

namespace Velto::Audio::AUHost
{

class CAUAudioProcessor : public virtual Plugin::IAudioProcessor, public Plugin::IProcessorUpkeep
{
public:
    static constexpr int kMaxMIDIEvents = 2048;
    // The slice size announced when Init is given none.
    static constexpr int kDefaultSliceFrames = 1024;
    // Bounds on what a unit may declare: bus counts, channels of one bus, configurations listed.
    static constexpr int kMaxBuses = 16;
    static constexpr int kMaxBusChannels = 64;
    static constexpr int kMaxConfigurations = 1024;

    // Control thread: lists the parameters and the configurations and installs the callbacks. The
    // processor owns the unit from now on and closes it when destroyed.
    explicit CAUAudioProcessor(AudioUnit unit);
    CAUAudioProcessor(const CAUAudioProcessor&) = delete;
    CAUAudioProcessor& operator=(const CAUAudioProcessor&) = delete;
    // Detaches the parameters, uninitialises and closes the unit.
    ~CAUAudioProcessor() override;

    const DSP::IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    // The configuration chosen by Init, else the process information's own.
    const DSP::IIOConfiguration& GetIOConfiguration() const override;
    // -1 for an endless tail, else samples.
    int GetTailSize() const override;
    int GetLatency() const override;
    // Announces the parameter changes SetParameterValue made on the audio thread; nothing to make
    // room for, no new counts are followed.
    bool Upkeep() override
    {
        m_params.AnnouncePending();
        return false;
    }
    long long TakeRefusedLatency() override
    {
        return m_refusedLatency.exchange(0, std::memory_order_acq_rel);
    }
    void Init(double sampleRate, const DSP::CProcessSetup& setup) override;
    void Start() override;
    void Process(const DSP::CProcessData& data) override;
    // Nothing to do: the unit keeps its own state.
    void Reset() override {}
    void Stop() override;
    void SetBypass(bool bypassed) override;
    bool IsBypassed() const override;
    const Plugin::IConstPluginParams& GetParams() const override { return m_params; }
    Plugin::IPluginParams& GetParams() override { return m_params; }
    void SetParameterValue(int index, double value) override;

    AudioUnit GetUnit() const { return m_unit; }
    bool IsInitialized() const { return m_initialized; }
    bool HasSoftBypass() const { return m_bypassSupported; }
    int GetSliceFrames() const { return m_sliceFrames; }
    double GetSampleRate() const { return m_sampleRate; }
    CAUHostParamsAdapter& GetParamsAdapter() { return m_params; }

private:
    struct CTransportSnapshot
    {
        double tempo = 0.0;
        double beatPosition = 0.0;
        int numerator = 0;
        int denominator = 0;
        double barStartBeat = 0.0;
        bool playing = false;
        bool playingAtLastQuery = false;
        double samplePosition = 0.0;
        bool looping = false;
        double loopStartBeat = 0.0;
        double loopEndBeat = 0.0;
    };

    // A buffer list of `count` buffers, one channel each, no data yet.
    struct CBufferList
    {
        std::unique_ptr<unsigned char[]> bytes;
        int count = 0;
        AudioBufferList* Get() const { return reinterpret_cast<AudioBufferList*>(bytes.get()); }
        AudioBuffer& operator[](int index) const { return Get()->mBuffers[index]; }
        void Make(int buffers, int frames);
    };

    void BuildConfigurations();
    void AdoptWidestConfiguration();
    void AllocateBuffers();
    void InstallCallbacks();
    int GetInputChannelCount() const;
    int GetOutputChannelCount() const;

    void CopyTransport(const DSP::ITransportInfo* transport);
    // The events of a block of `blockFrames` that fall in the slice [start, start + frames).
    void SendMIDI(const DSP::IConstMIDIEvents* midiInput, int blockFrames, int start, int frames);
    // `midiInput`: the block's events, which may differ from the record's (see m_missedReleases).
    void RenderSlice(const DSP::CProcessData& data, const DSP::IConstMIDIEvents* midiInput, int start,
                     int frames);
    // What waits goes to the target, or nowhere without one.
    void DrainUnitMIDI(MIDI::IMIDITarget* target);
    // Inside a block to its target (dropped when it has none), outside one into m_unitMIDI.
    void DeliverUnitMIDI(const AudioTimeStamp* timeStamp, const MIDIPacketList* packets);

    static OSStatus RenderInput(void* refCon, AudioUnitRenderActionFlags* flags,
                                const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                                AudioBufferList* data);
    static OSStatus ReceiveMIDI(void* userData, const AudioTimeStamp* timeStamp, UInt32 output,
                                const MIDIPacketList* packets);
    static OSStatus GetBeatAndTempo(void* userData, Float64* beat, Float64* tempo);
    static OSStatus GetMusicalTimeLocation(void* userData, UInt32* samplesToNextBeat, Float32* numerator,
                                           UInt32* denominator, Float64* downBeat);
    static OSStatus GetTransportState(void* userData, Boolean* playing, Boolean* changed, Float64* sample,
                                      Boolean* cycling, Float64* cycleStart, Float64* cycleEnd);

    CAUHostParamsAdapter m_params;
    AudioUnit m_unit;
    DSP::CProcessInfo m_processInfo;
    // Control thread (Init); read by the audio thread's callbacks while no Init runs.
    double m_sampleRate = 44100.0;
    DSP::CMultiChannelDelay m_bypassDelay;
    // What the unit missed while bypassed here (never for one that bypasses itself). Audio
    // thread; room reserved by Init.
    MIDI::CMissedReleases m_missedReleases;

    // Sized by Init; pointed at the block's memory by Process (audio thread).
    CBufferList m_inputBuffers;
    std::vector<CBufferList> m_outputBuffers; // one per output bus; no list for a bus without channels
    std::vector<float> m_inputScratch;        // input channels x slice frames
    std::vector<float> m_outputScratch;       // output channels x slice frames
    std::vector<float> m_silence;             // slice frames of zeros
    AudioTimeStamp m_timeStamp{};
    // The frames of the slice being rendered: what the render callback may hand out. Audio thread.
    int m_renderFrames = 0;
    // The sample time of the current block's first frame. Audio thread.
    double m_blockStartSampleTime = 0.0;

    // -1 before Init, else max(0, the block size given to Init).
    int m_maxFrames = -1;
    // What the unit was told it may be asked for at once. Control thread.
    int m_sliceFrames = kDefaultSliceFrames;
    bool m_started = false;
    bool m_initialized = false;
    std::atomic<bool> m_bypassed{false};
    // A latency refused as beyond the limit: the last one, and the one waiting to be reported.
    mutable std::atomic<long long> m_lastRefusedLatency{0};
    mutable std::atomic<long long> m_refusedLatency{0};
    bool m_bypassSupported = false;
    int m_inputBusCount = 1;
    int m_outputBusCount = 1;
    // Into the process information's list; -1 when Init chose none.
    int m_selectedConfiguration = -1;

    // Written by Process, read by the host callbacks (both on the audio thread).
    CTransportSnapshot m_transport;

    // Guards m_unitMIDI. The audio thread only try-locks it.
    System::CCriticalSection m_lock;
    // MIDI the unit sent outside a block of this processor, for the next block's target.
    MIDI::CBufferMIDITarget m_unitMIDI;
    // The current block's target: audio thread, during Process.
    MIDI::IMIDITarget* m_blockTarget = nullptr;
};

} // namespace Velto::Audio::AUHost
