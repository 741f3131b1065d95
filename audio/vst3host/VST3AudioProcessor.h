#pragma once

// The audio side of a hosted VST 3 plug-in. Each block turns the framework's record (streams,
// MIDI, transport, parameter values) into VST 3 process calls, and the plug-in's output events
// back into framework MIDI.
//
// Why it looks the way it does:
// - A block is handed to the plug-in in pieces of at most the block size announced at Init (1024
//   when Init gave none); each piece carries the MIDI events that fall inside it, with sample
//   offsets relative to the piece, and MIDI the plug-in sends back is timed relative to the block.
// - Parameter values changed by the framework or the controller reach the component as a point at
//   offset 0 of the next block. When no block comes for 1.5 s, a timer on the shared message loop
//   delivers them in a call of 0 samples instead, so a plug-in that is not running still follows.
// - MIDI controllers, channel pressure and pitch bend go to the parameters the controller maps
//   them to; program changes to the program-change parameter; notes and polyphonic pressure go as
//   events.
// - A plug-in without a bypass parameter is bypassed here, through a delay matching its latency.
//   It hears no MIDI meanwhile; the first block it runs again leads with the note-offs and pedal
//   releases it missed (CMissedReleases), so that no note is left sounding.
// - restartComponent: a new latency is taken at once (the component is deactivated and activated
//   again, the bypass delay grows, GetLatency answers it and the latency event fires, so the chain
//   re-aligns); changed values are read again from the controller and their parameters notified.
//   Restarts asked for from inside a process call are applied by the timer. New buses or
//   arrangements (kIoChanged) need a set-up: Upkeep tells the owner, whose Init, off the audio
//   thread and apart from the blocks, discovers the configurations anew and chooses among them.
// - A latency beyond kMaxAlignedLatency is taken as 0 (no compensation) and waits to be reported.
//
// Real time: Process only try-locks (a block that meets a set-up in progress passes its inputs
// through) and, once Init has sized everything, allocates nothing: scratch buffers hold one piece,
// event lists and parameter changes are allocated at construction.
//
// Threads: Process on the audio thread; Init, Start, Stop, SetBypass, Release on the control
// thread (never while Process runs on another thread: the hosting layer keeps them apart); the
// timer on the shared message-loop thread; restarts on the controller's thread. One lock
// serialises set-up, processing, restarts and the timer's delivery.

#include "audio/dsp/MultiChannelDelay.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/midi/MissedReleases.h"
#include "audio/plugin/AnnouncedLatency.h"
#include "audio/plugin/AudioPlugin.h"
#include "audio/vst3host/VST3ComponentHandler.h"
#include "audio/vst3host/VST3HostParamsAdapter.h"
#include "audio/vst3host/VST3IOConfigurations.h"
#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/MTEventProvider.h"
#include "core/MessageLoopThread.h"
#include "platform/vst3/EventList.h"
#include "platform/vst3/IAudioProcessor.h"
#include "platform/vst3/IComponent.h"
#include "platform/vst3/IMidiMapping.h"
#include "platform/vst3/ParameterChanges.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Velto::System
{
class ITimerProvider;
}

namespace Velto::Audio::VST3Host
{

class CVST3AudioProcessor : public virtual Plugin::IAudioProcessor,
                            public IVST3RestartTarget,
                            public Plugin::IProcessorUpkeep
{
public:
    static constexpr int kMaxEvents = 2048;
    static constexpr int kDefaultBlockSize = 1024;
    // Pieces never exceed this, whatever Init announces.
    static constexpr int kMaxPieceFrames = 65536;
    static constexpr int kTimerPeriodMilliseconds = 150;
    static constexpr int kIdleMilliseconds = 1500;

    // Control thread. Each may be null; references are taken on the non-null ones.
    CVST3AudioProcessor(Steinberg::Vst::IAudioProcessor* processor, Steinberg::Vst::IComponent* component,
                        Steinberg::Vst::IEditController* controller);
    CVST3AudioProcessor(const CVST3AudioProcessor&) = delete;
    CVST3AudioProcessor& operator=(const CVST3AudioProcessor&) = delete;
    // Releases first.
    ~CVST3AudioProcessor() override;

    const DSP::IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    // The chosen configuration, else the process information's own.
    const DSP::IIOConfiguration& GetIOConfiguration() const override;
    // -1 for an endless tail; 0 without a plug-in.
    int GetTailSize() const override;
    // Any thread: the latency read at Init or at the plug-in's last latency restart.
    int GetLatency() const override { return m_latency.load(std::memory_order_acquire); }
    void Init(double sampleRate, const DSP::CProcessSetup& setup) override;
    void Start() override;
    void Process(const DSP::CProcessData& data) override;
    void Reset() override {}
    void Stop() override;
    // Through the plug-in's bypass parameter when it has one, else bypassed here.
    void SetBypass(bool bypassed) override;
    // Any thread, the audio thread too: the bypass parameter's value as the component has it (or
    // will have it with the next block); the controller is not asked.
    bool IsBypassed() const override;
    const Plugin::IConstPluginParams& GetParams() const override { return m_params; }
    Plugin::IPluginParams& GetParams() override { return m_params; }
    // Audio thread (the chain's mapped controls): the component has the value with the next block;
    // the controller, not to be called here, at the next upkeep or timer period.
    void SetParameterValue(int index, double value) override;

    // Controller thread (the component handler).
    Steinberg::tresult OnRestartComponent(Steinberg::int32 flags) override;

    // Off the audio thread: the controller takes the values SetParameterValue left for it. True
    // while new buses or arrangements the plug-in announced wait for a set-up.
    bool Upkeep() override;
    long long TakeRefusedLatency() override
    {
        return m_refusedLatency.exchange(0, std::memory_order_acq_rel);
    }

    // Control thread: detaches from the plug-in (timer removed, parameters detached, interfaces
    // released). Afterwards Process only silences its outputs.
    void Release();

    // Control thread: values still waiting go to the component now, so that a state saved next
    // holds them: in a call of no samples, or, while no block has run since the set-up, in a
    // call of one silent sample whose output is dropped (some plug-ins read parameter changes only
    // from calls that carry samples). Nothing before Init or while stopped.
    void FlushParameterChanges();

    // Message-loop thread (or a test): one timer period.
    void OnTimer();

    // Control thread: every parameter value the controller holds now becomes the value last sent,
    // except values still waiting to be sent (after the plug-in's state was set from outside).
    void ResyncValues();

    // Fired (on the restarting thread) when a restart changed the latency.
    Core::IEventProvider& GetLatencyChangedEvent() { return m_latencyChanged; }
    CVST3HostParamsAdapter& GetParamsAdapter() { return m_params; }
    const CVST3BusCounts& GetBusCounts() const { return m_busCounts; }
    const std::vector<CVST3ArrangementSet>& GetArrangementSets() const { return m_sets; }
    // How many arrangements the configuration search offered.
    int GetArrangementCalls() const { return m_arrangementCalls; }
    int GetBypassParamIndex() const { return m_bypassParam; }
    int GetProgramParamIndex() const { return m_programParam; }
    int GetPieceFrames() const { return m_pieceFrames; }
    bool IsStarted() const { return m_started.load(std::memory_order_acquire); }

    // Tests put a manual timer provider in place before making processors; null: the shared
    // message loop. Processors keep the provider they were made with.
    static void SetDefaultTimerProvider(System::ITimerProvider* provider);

private:
    struct SChannels
    {
        std::vector<Steinberg::Vst::AudioBusBuffers> buses;
        std::vector<Steinberg::Vst::AudioBusBuffers> emptyBuses;
        std::vector<float*> pointers;
        std::vector<float*> nullPointers;
        std::vector<float> scratch; // channels x piece frames
        int channels = 0;
    };

    void FindSpecialParams();
    void ActivateBuses(Steinberg::Vst::BusDirection direction,
                       const std::vector<Steinberg::Vst::SpeakerArrangement>& arrangements,
                       const std::vector<bool>& active, int channelLimit, SChannels& channels);
    // Under the lock: queues every value that differs from the last sent. True when any was queued.
    bool QueueParameterChanges();
    void FillContext(const DSP::ITransportInfo* transport);
    void AdvanceContext(int frames);
    // `midiInput`: the block's events, which may differ from the record's (see m_missedReleases).
    void ProcessPiece(const DSP::CProcessData& data, const DSP::IConstMIDIEvents* midiInput, int start,
                      int frames);
    // The events of a block of `blockFrames` that fall in [start, start + frames).
    void QueueEvents(const DSP::IConstMIDIEvents* midiInput, int blockFrames, int start, int frames);
    void SendOutputEvents(const DSP::CProcessData& data, int start, int frames);
    void CompleteOutputs(const DSP::CProcessData& data);
    void PassThrough(const DSP::CProcessData& data);
    void CallWithoutSamples(bool withContext, const DSP::ITransportInfo* transport);
    void ApplyRestart(Steinberg::int32 flags);
    void ReadLatency();
    void ResyncValuesLocked();

    CVST3HostParamsAdapter m_params;
    DSP::CProcessInfo m_processInfo;
    int m_currentConfiguration = -1; // control thread

    Steinberg::Vst::IAudioProcessor* m_processor = nullptr; // one reference each
    Steinberg::Vst::IComponent* m_component = nullptr;
    Steinberg::Vst::IEditController* m_controller = nullptr;
    Steinberg::Vst::IMidiMapping* m_midiMapping = nullptr;

    Steinberg::Vst::EventList* m_inputEvents;
    Steinberg::Vst::EventList* m_outputEvents;
    Steinberg::Vst::ParameterChanges* m_inputChanges;
    Steinberg::Vst::ParameterChanges* m_outputChanges;

    SChannels m_inputs; // sized by Init, used by Process and the timer under the lock
    SChannels m_outputs;
    CVST3BusCounts m_busCounts;
    std::vector<CVST3ArrangementSet> m_sets;
    int m_arrangementCalls = 0;

    int m_bypassParam = -1;
    int m_programParam = -1;
    int m_programSteps = 0;

    std::atomic<double> m_sampleRate{44100.0};
    DSP::CMultiChannelDelay m_bypassDelay; // under the lock
    int m_maxBlockSize = 0;                // control thread
    int m_pieceFrames = 0;                 // written by Init under the lock
    // What the plug-in missed while bypassed here (never for one with a bypass parameter). Under
    // the lock; room reserved by Init.
    MIDI::CMissedReleases m_missedReleases;

    std::atomic<bool> m_started{false};
    std::atomic<bool> m_bypassed{false};
    std::atomic<int> m_latency{0};
    // A latency refused as beyond the limit: the last one, and the one waiting to be reported.
    std::atomic<long long> m_lastRefusedLatency{0};
    std::atomic<long long> m_refusedLatency{0};
    // The plug-in announced new buses or arrangements that no Init has discovered yet.
    std::atomic<bool> m_ioChanged{false};

    std::unique_ptr<double[]> m_lastSent; // under the lock

    System::TSharedMessageLoop m_loop;
    System::ITimerProvider* m_timerProvider = nullptr;
    Core::TCommand<CVST3AudioProcessor>* m_timerCommand = nullptr; // owned until removed

    // Activity: the audio-active flag is written under the lock and read anywhere.
    System::CCriticalSection m_lock;
    std::atomic<bool> m_processed{false};
    bool m_blockSinceSetUp = false; // m_lock: a piece with samples went to the plug-in since Init
    std::atomic<bool> m_audioActive{false};
    int m_idleTicks = 0; // timer thread
    std::atomic<bool> m_initialised{false};
    // Restart flags waiting for the timer (asked for while processing) or for the end of a set-up.
    std::atomic<Steinberg::int32> m_pendingRestart{0};
    // Set while Init or a restart reconfigures the plug-in (under the lock).
    bool m_settingUp = false;

    Steinberg::Vst::ProcessContext m_context{}; // audio thread, under the lock
    System::CMTEventProvider m_latencyChanged;
};

} // namespace Velto::Audio::VST3Host
