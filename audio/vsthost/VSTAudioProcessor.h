#pragma once

// The audio side of a hosted VST 2 effect. Each block turns the framework's record (streams, MIDI,
// transport) into what the effect expects: channel pointer arrays for processReplacing, a VstEvents
// list sent with effProcessEvents, and a VstTimeInfo record that the effect fetches through the
// host callback. MIDI that the effect sends back goes to the block's MIDI output target, or waits in
// a buffer for the next block when it comes from another thread; a block without a MIDI output
// (nothing routed from the slot) drops both.
//
// A block is handed to the effect in pieces of at most the block size announced at Init, each with
// its own events; before Init, and while stopped, the effect is not called and the outputs are
// silent. Effects that cannot bypass themselves are bypassed here through a delay line matching
// their latency, fed with the last samples of every block while not bypassed so that switching is
// seamless. Such an effect hears no MIDI while bypassed; the first block it runs again leads with
// the note-offs and pedal releases it missed (CMissedReleases), so that no note is left sounding.
// That room (every release and a flood's worth of a block's events, some 145 KiB of pages, those
// of a busy block made resident) is made as soon as the owner says it hands the effect MIDI
// (MakeMissedReleasesRoom, off the audio thread), whatever the effect says it takes: many effects
// play MIDI without saying so, and one that says it takes MIDI but is handed none misses nothing.
//
// Latency: the effect's initialDelay is read when the effect is made, right after every resume
// (many effects set it only then) and whenever the effect announces a change through the host
// callback's I/O-changed request, also from inside processReplacing; each change moves the count of
// IAnnouncedLatency so the chain realigns at once. Every Init moves it too: the configuration may
// have changed. A latency beyond kMaxAlignedLatency is taken as 0 (the effect runs without
// compensation) and waits to be reported (IProcessorUpkeep). Sample rate and block size always
// reach the effect before it is resumed, and the host callback answers this processor's rate.
//
// I/O: an effect may change numInputs and numOutputs and announce it through the same request.
// The new counts need a set-up (Init, which reads them into the process information, the
// configuration and the buffers), which the owner runs off the audio thread when Upkeep says so;
// until then blocks run with the counts they have room for, and an effect that grew beyond them is
// not called (its block passes the input through) rather than handed too few channel pointers. A
// latency announced from inside a block beyond the bypass delay's room gets larger rings from
// Upkeep, taken at the next block.
//
// Real time: once Init has sized the buffers, Process allocates nothing and only try-locks (the MIDI
// hand-over from other threads; a busy lock delays that hand-over by one block). Streams of stride
// 1 are handed to the effect without copying.
//
// Threads: Process, and the host callback's time and event calls made while it runs, on the audio
// thread; Init, Start, Stop, SetBypass on the control thread, never while Process runs; Upkeep off
// the audio thread, also while Process runs; effect MIDI may come from any thread.

#include "audio/dsp/AudioStream.h"
#include "audio/dsp/IOConfiguration.h"
#include "audio/dsp/MultiChannelDelay.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/midi/BufferMIDITarget.h"
#include "audio/midi/MissedReleases.h"
#include "audio/plugin/AnnouncedLatency.h"
#include "audio/plugin/AudioPlugin.h"
#include "audio/pluginhost/ProcessorMIDIUpkeep.h"
#include "audio/vsthost/VSTHostParamsAdapter.h"
#include "core/CriticalSection.h"
#include "core/Thread.h"
#include "platform/vst2/VST2.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Velto::Audio::VSTHost
{

// Plain (not virtual) bases: their three table pointers then sit at the start of the object, in
// the cache line the block's other fields share. (A fourth would push the block's flags into the
// next line.)
class alignas(64) CVSTAudioProcessor : public Plugin::IAudioProcessor,
                                       public Plugin::IAnnouncedLatency,
                                       public PluginHost::IProcessorMIDIUpkeep
{
public:
    // MIDI room, each way: effects that say they take MIDI (or are instruments), and effects that
    // say they send it, get kMaxMIDIEvents, what one of the chain's MIDI buses carries in a block;
    // the others kQuietMIDIEvents, enough for what a host sends every slot by default without
    // holding thousands of records per slot. A piece of a block with more events than the room
    // goes to the effect in several lists, in order, each sent before the piece is processed:
    // every event reaches it.
    static constexpr int kMaxMIDIEvents = 4096;
    static constexpr int kQuietMIDIEvents = 64;
    // The block size announced when Init is given none.
    static constexpr int kDefaultBlockSize = 1024;

    // Control thread, after effOpen: builds the parameters, reads the pin names and asks whether the
    // effect bypasses itself and wants time information.
    CVSTAudioProcessor(AEffect* effect, audioMasterCallback hostCallback);
    CVSTAudioProcessor(const CVSTAudioProcessor&) = delete;
    CVSTAudioProcessor& operator=(const CVSTAudioProcessor&) = delete;
    // Sends nothing to the effect.
    ~CVSTAudioProcessor() override;

    const DSP::IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    const DSP::IIOConfiguration& GetIOConfiguration() const override { return m_configuration; }
    // -1 when the effect gives no tail length, 0 for none, else samples.
    int GetTailSize() const override;
    // Any thread: the initialDelay last read (never negative).
    int GetLatency() const override { return m_latency.load(std::memory_order_acquire); }
    const std::atomic<unsigned>& GetLatencyChangeCounter() const override { return m_latencyChanges; }
    void Init(double sampleRate, const DSP::CProcessSetup& setup) override;
    void Start() override;
    void Process(const DSP::CProcessData& data) override;
    // Nothing to do: the effect keeps its own state.
    void Reset() override {}
    void Stop() override;
    void SetBypass(bool bypassed) override;
    bool IsBypassed() const override { return m_bypassed.load(std::memory_order_acquire); }
    const Plugin::IConstPluginParams& GetParams() const override { return m_params; }
    Plugin::IPluginParams& GetParams() override { return m_params; }
    // Straight to the effect: no change test, no notification.
    void SetParameterValue(int index, double value) override;

    // Room in the bypass delay for the latency announced last; true while the effect's announced
    // input or output counts wait for a set-up.
    bool Upkeep() override;
    long long TakeRefusedLatency() override
    {
        return m_refusedLatency.exchange(0, std::memory_order_acq_rel);
    }
    // Off the audio thread, also while blocks run: the effect is handed MIDI, whatever it says it
    // takes; the releases it misses while bypassed here are followed from the next block on.
    // Nothing for an effect that bypasses itself (it hears every block). Never given back.
    void MakeMissedReleasesRoom() override;

    // ---- Host callback side --------------------------------------------------------------

    // Any thread (the audio thread when the effect asks from processReplacing): the effect
    // announced new I/O; its latency is read again, and new channel counts wait for a set-up.
    // True: taken.
    bool OnIOChanged();
    // Any thread: MIDI from the effect. True when every MIDI event was taken (also when the
    // block it comes from has no MIDI output, and drops it).
    bool ReceiveEffectEvents(const VstEvents* events);
    // Audio thread: the record as last filled.
    VstTimeInfo* GetTimeInfo() { return &m_timeInfo; }
    // An effect's question for the time: the record, filled for the current piece when the
    // question comes from inside a block before the record was wanted. From now on every block
    // fills it.
    VstTimeInfo* AnswerTimeRequest();
    // Any thread: from now on every block fills the time record.
    void SetTimeInfoWanted() { m_timeInfoWanted.store(true, std::memory_order_release); }
    bool IsTimeInfoWanted() const { return m_timeInfoWanted.load(std::memory_order_acquire); }
    // Any thread: the largest block announced, 1024 while Init gave none.
    int GetMaxBlockSize() const;
    // Any thread.
    double GetSampleRate() const { return m_sampleRate.load(std::memory_order_acquire); }
    bool IsStarted() const { return m_started.load(std::memory_order_acquire); }
    bool HasSoftBypass() const { return m_softBypass; }
    // Events handed to the effect per block, and held from it between blocks.
    int GetMIDIInputCapacity() const { return m_midiInputCapacity; }
    int GetMIDIOutputCapacity() const { return m_effectMIDI.GetCapacity(); }
    // Any thread: the events of a block that may follow the releases the effect missed while
    // bypassed here; 0 while it has no room for them (nothing is followed then).
    int GetMissedReleasesCapacity() const { return m_missedReleasesRoom.load(std::memory_order_acquire); }
    CVSTHostParamsAdapter& GetParamsAdapter() { return m_params; }

private:
    // Views of the last samples of the block's inputs: only they matter to the bypass delay.
    class CTailViews : public DSP::IAudioStreams
    {
    public:
        int GetCount() const override { return m_count; }
        const DSP::IAudioStream& GetAt(int index) const override { return m_views[index]; }
        DSP::IAudioStream& GetAt(int index) override { return m_views[index]; }

        std::unique_ptr<DSP::CAudioStream[]> m_views;
        int m_capacity = 0;
        int m_count = 0;
    };

    void AllocateChannelBuffers();
    // Control thread: the process information anew from the effect's channel counts and pin names.
    void ReadPins();
    // Any thread: initialDelay into m_latency, counting a change (a refused one is noted).
    void ReadLatency();
    // The block's inputs to its outputs, the rest of the outputs cleared: the effect is not called.
    static void PassThrough(const DSP::CProcessData& data);
    void SendSampleRateAndBlockSize();
    void FeedBypassDelay(const DSP::CProcessData& data);
    void FillTimeInfo(const DSP::ITransportInfo* transport);
    void AdvanceTimeInfo(int frames);
    // Sends the events of a block of `blockFrames` that fall in [start, start + frames), as many
    // lists as the room needs; times become piece-relative.
    void SendEvents(const DSP::IConstMIDIEvents& midiInput, int blockFrames, int start, int frames);
    // One piece of the block, in place on the channels the caller looked up (CInPlaceChannels) when
    // the effect can take them as they are; false (nothing done) otherwise.
    bool ProcessLookedUp(const DSP::CProcessData& data, int start, int frames, int inputs, int outputs);
    // One piece of the block through the streams; `inputs` and `outputs`: the effect's channels
    // that the buffers hold.
    void ProcessStreams(const DSP::CProcessData& data, int start, int frames, int inputs, int outputs);
    // Channel pointer lists up to this size live on the stack.
    static constexpr int kStackChannels = 8;
    // What waits goes to the target, or nowhere without one.
    void DrainEffectMIDI(MIDI::IMIDITarget* target);
    bool DeliverEffectEvents(const VstEvents* events, MIDI::IMIDITarget& target, int timeOffset);
    // Under m_lock: into m_effectMIDI, for the next block.
    bool KeepEffectEvents(const VstEvents* events);

    // What every block reads fills the object's first two cache lines, the first with the three
    // table pointers (the object is line-aligned): a chain runs many processors per block, and the
    // first touch of each one's lines is most of what a slot costs it beyond the effect's own work.
    AEffect* m_effect;
    int m_inputCapacity = 0;
    int m_outputCapacity = 0;
    // The block size announced to the effect; pieces never exceed it. Control thread.
    int m_pieceFrames = 0;
    // Written by ReadLatency on any thread; read anywhere.
    std::atomic<int> m_latency{0};
    std::atomic<unsigned> m_latencyChanges{0};
    // The delay last given to m_bypassDelay; -1 after its rings were sized, when it must be set
    // again. Audio thread (and the control thread while it sizes them).
    int m_bypassDelaySet = -1;
    // The delay was clamped to rings shorter than it: larger ones may be waiting. Audio thread.
    bool m_bypassDelayShort = false;
    // effMainsChanged state and bypass: written on the control thread, read by Process.
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_bypassed{false};
    bool m_softBypass = false;
    // Set by effCanDo "receiveTimeInfo" or by audioMasterGetTime, from any thread.
    std::atomic<bool> m_timeInfoWanted{false};
    // Set under m_lock when m_effectMIDI took events, cleared under it when they left: a block
    // with nothing waiting (nearly all of them) does not touch the lock.
    std::atomic<bool> m_effectMIDIWaiting{false};

    // The thread running Process (none outside it): MIDI the effect sends from inside its
    // processReplacing may go straight to the block's target, with no lock. A field of the
    // processor, not a thread-local: in a loaded module every thread-local access is a call.
    std::atomic<System::ThreadId> m_processingThread{};
    bool IsProcessingOnThisThread() const
    {
        return System::IsSameThread(m_processingThread.load(std::memory_order_relaxed),
                                    System::GetCurrentThreadId());
    }

    // Only written by a block that does not call the effect back: the current block's target and
    // the offset of the current piece. Audio thread, during Process.
    MIDI::IMIDITarget* m_blockTarget = nullptr;
    const DSP::ITransportInfo* m_blockTransport = nullptr;
    int m_pieceOffset = 0;
    // MIDI to the effect: m_midiInputCapacity records per block. Audio thread.
    int m_midiInputCapacity;
    // What the effect missed while bypassed here (never for one that bypasses itself, nor for one
    // without room for it). Every block asks whether something is owed: here, its first field
    // shares the second line with the block's marks. Audio thread; room made under m_setUpLock.
    MIDI::CMissedReleases m_missedReleases;
    // The block events m_missedReleases has room for besides the releases, 0 for none: then it is
    // left alone. Stored (once, under m_setUpLock) after the room was made; read by a bypassed
    // block.
    std::atomic<int> m_missedReleasesRoom{0};
    // Sized by the control thread (Init) or, when the effect grew its channels, by Process.
    std::vector<float*> m_inputPointers;
    std::vector<float*> m_outputPointers;
    int m_scratchFrames = 0;

    CVSTHostParamsAdapter m_params;
    DSP::CProcessInfo m_processInfo;
    // Control thread only (Init), read on any thread while no Init runs.
    DSP::CIOConfiguration m_configuration;
    std::atomic<double> m_sampleRate{44100.0};
    DSP::CMultiChannelDelay m_bypassDelay;
    CTailViews m_tailViews;

    std::vector<float> m_inputScratch;  // m_inputCapacity x m_pieceFrames
    std::vector<float> m_outputScratch; // m_outputCapacity x m_pieceFrames
    // -1 before any Init, else max(0, the block size given to Init). Written by Init, read anywhere.
    std::atomic<int> m_maxBlockSize{-1};

    // A VstEvents list with room for `capacity` events and their records, pointed at as a block
    // fills them. A large room is mapped pages of its own, the first 128 events' touched when it
    // is made and the rest only when a block writes there: the room is kept for the busiest block,
    // and most blocks bring a few events or none.
    class CEventRoom
    {
    public:
        explicit CEventRoom(int capacity);
        CEventRoom(const CEventRoom&) = delete;
        CEventRoom& operator=(const CEventRoom&) = delete;
        ~CEventRoom();
        VstEvents* GetList() { return reinterpret_cast<VstEvents*>(m_bytes); }
        // Record `index` (below the capacity), its pointer in the list set to it.
        VstMidiEvent& Record(int index);

    private:
        std::size_t m_size;
        unsigned char* m_bytes;
        VstMidiEvent* m_records;
    };
    // m_midiInputCapacity events. Audio thread.
    CEventRoom m_eventRoom;

    // The effect has been told a sample rate and a block size. Control thread.
    bool m_settingsSent = false;

    // Announced by the effect: new channel counts (cleared by Init), and a latency refused as
    // beyond the limit (the last one, and the one waiting to be reported).
    std::atomic<bool> m_ioChanged{false};
    // The channel counts the process information was made with, for any thread to compare.
    std::atomic<int> m_pinInputs{0};
    std::atomic<int> m_pinOutputs{0};
    std::atomic<long long> m_lastRefusedLatency{0};
    std::atomic<long long> m_refusedLatency{0};
    // Keeps Init and Upkeep apart (never taken by the audio thread).
    std::mutex m_setUpLock;

    // Guards m_effectMIDI. The audio thread only try-locks it.
    System::CCriticalSection m_lock;
    // MIDI the effect sent from outside a block of this processor, for the next block's target.
    MIDI::CBufferMIDITarget m_effectMIDI;

    // Audio thread (and construction).
    VstTimeInfo m_timeInfo{};
};

} // namespace Velto::Audio::VSTHost
