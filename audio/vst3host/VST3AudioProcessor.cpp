/*
 * Runs one VST 3 plug-in as an audio processor. Init configures and activates it, Process feeds it
 * blocks cut into pieces of at most m_pieceFrames, and OnTimer takes over the parameter changes
 * when no audio has run for a while. The set-up, the process calls and the restarts share m_lock,
 * which a thread may take again while holding it; the audio thread merely tries it and passes its
 * input on when it is busy. A parameter change is found as a difference between m_params and
 * m_lastSent. Restarts that come at a bad moment collect in m_pendingRestart.
 */
#include "audio/vst3host/VST3AudioProcessor.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/ProcessData.h"
#include "audio/dsp/TransportInfo.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDIEventAccessors.h"
#include "audio/midi/MIDITarget.h"
#include "audio/pluginhost/IOConfigurationQueries.h"
#include "audio/vst3host/VST3InterfaceHelpers.h"
#include "core/Lock.h"
#include "core/TimeSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Velto::Audio::VST3Host
{

namespace
{

using Steinberg::kResultOk;
using Steinberg::Vst::Event;
using Steinberg::Vst::ParameterInfo;
using Steinberg::Vst::ProcessContext;

// The processor whose Process runs on this thread: a restart asked for from inside it must wait.
thread_local const CVST3AudioProcessor* t_processing = nullptr;

std::atomic<System::ITimerProvider*> g_defaultTimerProvider{nullptr};

// The restart flags acted on through ApplyRestart. kIoChanged takes its own way through
// m_ioChanged, and other flags are answered with kResultOk and nothing more.
constexpr Steinberg::int32 kHandledRestarts =
    Steinberg::Vst::kLatencyChanged | Steinberg::Vst::kParamValuesChanged;

// Scales clock ticks by the time base: 24 ticks at 125/3 give 1000 ns. Working in double keeps the
// product from overflowing 64 bits, at the price of the lowest digits once it passes 2^53; a
// denominator of 0 counts as 1.
std::int64_t SystemTimeNanoseconds()
{
    const System::ITimeSource& clock = System::GetTimeSource();
    std::uint32_t numer = 1;
    std::uint32_t denom = 1;
    clock.GetTimeBase(numer, denom);
    return static_cast<std::int64_t>(static_cast<double>(clock.GetAbsoluteTime()) * numer /
                                     (denom != 0 ? denom : 1));
}

// The sample offset of an event in its block: truncated, and kept inside the block (events before
// it count as at its start, events after it as at its last sample).
int EventFrame(double time, int frames)
{
    // Written as a negation so that a NaN time also lands at 0, because NaN > 0.0 is false.
    if (!(time > 0.0))
        return 0;
    // In a block of 512 frames, time 10.9 gives 10 and time 600 gives 511. With frames at 0 the
    // comparison is against -1 and the result is 0.
    if (time >= static_cast<double>(frames - 1))
        return std::max(frames - 1, 0);
    return static_cast<int>(time);
}

// Framework MIDI to a VST 3 note event; false for kinds that are not events.
bool ToVST3Event(const MIDI::IConstMIDIEvent& midi, int offset, Event& event)
{
    std::memset(&event, 0, sizeof(event));
    event.sampleOffset = offset;
    const int type = MIDI::GetMessageType(midi);
    // An event shorter than three bytes, or without data, counts as velocity 0, which the switch
    // below turns from a note-on into a note-off. For kind 5 the same byte is the pressure.
    const int velocity = midi.GetSize() >= 3 && midi.GetData() != nullptr ? midi.GetData()[2] & 0x7F : 0;
    const auto channel = static_cast<Steinberg::int16>(std::max(MIDI::GetChannel(midi) - 1, 0));
    const auto pitch = static_cast<Steinberg::int16>(std::max(MIDI::GetNoteNumber(midi), 0));
    // A note-on of velocity 0 is MIDI's other note-off; a VST 3 note-on of velocity 0 would start a
    // note that no note-off follows.
    switch (type == 1 && velocity == 0 ? 0 : type)
    {
    case 1:
        event.type = Event::kNoteOnEvent;
        event.noteOn.channel = channel;
        event.noteOn.pitch = pitch;
        event.noteOn.velocity = static_cast<float>(velocity) / 127.0f;
        return true;
    case 0:
        event.type = Event::kNoteOffEvent;
        event.noteOff.channel = channel;
        event.noteOff.pitch = pitch;
        event.noteOff.velocity = static_cast<float>(velocity) / 127.0f;
        return true;
    case 5:
        event.type = Event::kPolyPressureEvent;
        event.polyPressure.channel = channel;
        event.polyPressure.pitch = pitch;
        event.polyPressure.pressure = static_cast<float>(velocity) / 127.0f;
        return true;
    default:
        return false;
    }
}

std::uint8_t SevenBits(double value)
{
    const double scaled = std::clamp(value * 127.0, 0.0, 127.0) + 0.5;
    return static_cast<std::uint8_t>(std::min(scaled, 127.0));
}

// A VST 3 event from the plug-in to framework MIDI; false for kinds that are not MIDI here.
bool FromVST3Event(const Event& event, MIDI::CMIDIEvent& midi)
{
    int status = 0;
    int channel = 0;
    int pitch = 0;
    double value = 0.0;
    switch (event.type)
    {
    case Event::kNoteOnEvent:
        status = 0x90;
        channel = event.noteOn.channel;
        pitch = event.noteOn.pitch;
        value = event.noteOn.velocity;
        break;
    case Event::kNoteOffEvent:
        status = 0x80;
        channel = event.noteOff.channel;
        pitch = event.noteOff.pitch;
        value = event.noteOff.velocity;
        break;
    case Event::kPolyPressureEvent:
        status = 0xA0;
        channel = event.polyPressure.channel;
        pitch = event.polyPressure.pitch;
        value = event.polyPressure.pressure;
        break;
    default:
        return false;
    }
    // The channel is combined with the status by OR, so one above 15 could change the message
    // kind: 32 | 0x90 is 0xB0, a controller message. An invalid channel goes to 0 instead.
    if (channel < 0 || channel > 15)
        channel = 0;
    std::uint8_t* bytes = midi.GetWritableData();
    bytes[0] = static_cast<std::uint8_t>(status | channel);
    bytes[1] = static_cast<std::uint8_t>(std::clamp(pitch, 0, 127));
    bytes[2] = std::isnan(value) ? 0 : SevenBits(value);
    midi.SetSize(3);
    return true;
}

} // namespace

void CVST3AudioProcessor::SetDefaultTimerProvider(System::ITimerProvider* provider)
{
    g_defaultTimerProvider.store(provider, std::memory_order_release);
}

// Each interface passed in gets a reference of its own, given back in Release; null ones are
// allowed and leave their part of the work out. The order matters at the end: the timer starts
// last, when the lists, the baseline values and the latency it relies on are in place.
CVST3AudioProcessor::CVST3AudioProcessor(Steinberg::Vst::IAudioProcessor* processor,
                                         Steinberg::Vst::IComponent* component,
                                         Steinberg::Vst::IEditController* controller)
    : m_params(controller), m_processor(processor), m_component(component), m_controller(controller),
      m_bypassDelay(1)
{
    if (m_processor != nullptr)
        m_processor->addRef();
    if (m_component != nullptr)
        m_component->addRef();
    if (m_controller != nullptr)
    {
        m_controller->addRef();
        void* mapping = nullptr;
        // queryInterface returns the mapping already counted, so no addRef follows; without a
        // mapping, QueueEvents drops controller messages.
        if (m_controller->queryInterface(Steinberg::Vst::IMidiMapping::iid, &mapping) == kResultOk)
            m_midiMapping = static_cast<Steinberg::Vst::IMidiMapping*>(mapping);
    }

    m_inputEvents = new Steinberg::Vst::EventList(kMaxEvents);
    m_outputEvents = new Steinberg::Vst::EventList(kMaxEvents);
    m_inputChanges = new Steinberg::Vst::ParameterChanges(m_params.GetParamCount());
    m_outputChanges = new Steinberg::Vst::ParameterChanges(m_params.GetParamCount());

    if (m_component != nullptr && m_processor != nullptr)
        m_busCounts =
            DiscoverIOConfigurations(*m_component, *m_processor, m_processInfo, m_sets, m_arrangementCalls);
    FindSpecialParams();

    const int count = m_params.GetParamCount();
    // What the plug-in already has is taken as sent, so the first QueueParameterChanges finds no
    // difference; TakeChanged then drops any mark left so far. At least one element is allocated
    // even for a plug-in without parameters.
    m_lastSent.reset(new double[static_cast<std::size_t>(std::max(count, 1))]);
    for (int i = 0; i < count; ++i)
        m_lastSent[i] = m_params.GetNormalizedValue(i);
    m_params.TakeChanged();
    ReadLatency();
    m_context.sampleRate = m_sampleRate.load(std::memory_order_relaxed);

    m_timerProvider = g_defaultTimerProvider.load(std::memory_order_acquire);
    if (m_timerProvider == nullptr)
        m_timerProvider = m_loop.GetInstance();
    if (m_timerProvider != nullptr)
    {
        m_timerCommand = new Core::TCommand<CVST3AudioProcessor>(this, &CVST3AudioProcessor::OnTimer);
        m_timerProvider->AddTimer(kTimerPeriodMilliseconds, m_timerCommand);
    }
}

CVST3AudioProcessor::~CVST3AudioProcessor()
{
    Release();
    ReleaseInterface(m_inputEvents);
    ReleaseInterface(m_outputEvents);
    ReleaseInterface(m_inputChanges);
    ReleaseInterface(m_outputChanges);
}

void CVST3AudioProcessor::FindSpecialParams()
{
    if (m_controller == nullptr)
        return;
    const int count = m_params.GetParamCount();
    // The search stops once both are found. The first parameter of a kind wins, and one flagged as
    // both counts as the bypass alone; an index left negative means the plug-in has none.
    for (int i = 0; i < count && (m_bypassParam < 0 || m_programParam < 0); ++i)
    {
        ParameterInfo info{};
        if (m_controller->getParameterInfo(i, info) != kResultOk)
            continue;
        if ((info.flags & ParameterInfo::kIsBypass) != 0)
        {
            if (m_bypassParam < 0)
                m_bypassParam = i;
        }
        else if ((info.flags & ParameterInfo::kIsProgramChange) != 0 && m_programParam < 0)
        {
            m_programParam = i;
            m_programSteps = info.stepCount;
        }
    }
}

// The timer goes before m_lock is taken: RemoveTimer waits for a running OnTimer, and that one may
// itself be waiting for m_lock in ApplyRestart, so holding the lock here would stop both for good.
// Under the lock, m_initialised falls first, and m_params lets go of the controller before its
// reference is given up.
void CVST3AudioProcessor::Release()
{
    if (m_timerCommand != nullptr && m_timerProvider != nullptr)
    {
        // Waits for a run in progress; deletes the command.
        m_timerProvider->RemoveTimer(m_timerCommand, true);
    }
    m_timerCommand = nullptr;
    const Core::CAutoLock lock(m_lock);
    m_initialised.store(false, std::memory_order_release);
    m_params.Detach();
    ReleaseInterface(m_processor);
    ReleaseInterface(m_component);
    ReleaseInterface(m_midiMapping);
    ReleaseInterface(m_controller);
    m_loop.Release();
}

const DSP::IIOConfiguration& CVST3AudioProcessor::GetIOConfiguration() const
{
    const auto& list = m_processInfo.GetConfigurations();
    if (m_currentConfiguration >= 0 && m_currentConfiguration < list.GetCount())
        return list.GetAt(m_currentConfiguration);
    return m_processInfo;
}

int CVST3AudioProcessor::GetTailSize() const
{
    if (m_processor == nullptr)
        return 0;
    const Steinberg::uint32 tail = m_processor->getTailSamples();
    return tail == Steinberg::Vst::kInfiniteTail ? -1 : static_cast<int>(tail);
}

void CVST3AudioProcessor::ReadLatency()
{
    const long long reported =
        m_processor != nullptr ? static_cast<long long>(m_processor->getLatencySamples()) : 0;
    // A bogus latency is refused for this plug-in alone, and reported once per value.
    if (reported > Plugin::kMaxAlignedLatency)
    {
        // exchange keeps the last refused value, so a plug-in that repeats it is reported once. An
        // acceptable latency resets it to 0, after which the same bad value is reported again.
        if (m_lastRefusedLatency.exchange(reported, std::memory_order_acq_rel) != reported)
            m_refusedLatency.store(reported, std::memory_order_release);
    }
    else
    {
        m_lastRefusedLatency.store(0, std::memory_order_release);
    }
    m_latency.store(Plugin::AlignedLatency(reported), std::memory_order_release);
}

// Works in two passes because the buses point into one flat pointer array, which must have its
// final size before addresses are taken from it. For buses of 2 and 1 channels the array has 3
// entries, and the second bus starts at entry 2. emptyBuses has the same shape over null pointers,
// for the calls without samples.
void CVST3AudioProcessor::ActivateBuses(Steinberg::Vst::BusDirection direction,
                                        const std::vector<Steinberg::Vst::SpeakerArrangement>& arrangements,
                                        const std::vector<bool>& active, int channelLimit,
                                        SChannels& channels)
{
    const int count = static_cast<int>(arrangements.size());
    channels.buses.assign(static_cast<std::size_t>(count), Steinberg::Vst::AudioBusBuffers{});
    channels.emptyBuses.assign(static_cast<std::size_t>(count), Steinberg::Vst::AudioBusBuffers{});
    std::vector<int> counts(static_cast<std::size_t>(count));
    int total = 0;
    for (int b = 0; b < count; ++b)
    {
        bool on = active[static_cast<std::size_t>(b)];
        // A bus is switched off when the channels before it already reach the limit, negative
        // meaning no limit. With limit 2 and two stereo buses the first stays as configured and
        // the second goes off, yet its two channels still count, so pointers for it exist.
        if (channelLimit >= 0 && total >= channelLimit)
            on = false;
        m_component->activateBus(Steinberg::Vst::kAudio, direction, b, on ? 1 : 0);
        const int n = Steinberg::Vst::SpeakerArr::getChannelCount(arrangements[static_cast<std::size_t>(b)]);
        counts[static_cast<std::size_t>(b)] = n;
        total += n;
    }
    channels.channels = total;
    channels.pointers.assign(static_cast<std::size_t>(std::max(total, 1)), nullptr);
    channels.nullPointers.assign(static_cast<std::size_t>(std::max(total, 1)), nullptr);
    int first = 0;
    for (int b = 0; b < count; ++b)
    {
        const int n = counts[static_cast<std::size_t>(b)];
        channels.buses[static_cast<std::size_t>(b)].numChannels = n;
        channels.buses[static_cast<std::size_t>(b)].channelBuffers32 = channels.pointers.data() + first;
        channels.emptyBuses[static_cast<std::size_t>(b)].numChannels = n;
        channels.emptyBuses[static_cast<std::size_t>(b)].channelBuffers32 =
            channels.nullPointers.data() + first;
        first += n;
    }
}

// Reconfigures the plug-in from top to bottom while holding m_lock. VST 3 wants a component
// inactive for setupProcessing and setBusArrangements, hence the order: stop, deactivate, set up,
// arrange, activate the buses, activate, start. Blocks that arrive meanwhile pass through dry.
void CVST3AudioProcessor::Init(double sampleRate, const DSP::CProcessSetup& setup)
{
    m_processed.store(true, std::memory_order_release);
    int previousLatency = 0;
    int latency = 0;
    {
        const Core::CAutoLock lock(m_lock);
        m_audioActive.store(true, std::memory_order_release);
        if (m_component == nullptr || m_processor == nullptr)
            return;
        previousLatency = GetLatency();
        // Restarts the plug-in asks for on this thread from here on are held back by
        // OnRestartComponent, since the lock alone would let the same thread in again.
        m_settingUp = true;

        Stop();
        m_component->setActive(0);
        m_sampleRate.store(sampleRate, std::memory_order_release);
        m_maxBlockSize = std::max(setup.maxBlockSize, 0);
        // The plug-in is promised blocks no longer than this, and Process keeps the promise by
        // cutting. A maximum below 1 falls back to kDefaultBlockSize.
        m_pieceFrames =
            setup.maxBlockSize >= 1 ? std::min(setup.maxBlockSize, kMaxPieceFrames) : kDefaultBlockSize;

        Steinberg::Vst::ProcessSetup processSetup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32,
                                                  m_pieceFrames, sampleRate};
        m_processor->setupProcessing(processSetup);

        // New buses or arrangements the plug-in announced: its configurations are found anew, and
        // an index chosen among the old ones means nothing now.
        const bool rediscovered = m_ioChanged.exchange(false, std::memory_order_acq_rel);
        if (rediscovered)
            m_busCounts = DiscoverIOConfigurations(*m_component, *m_processor, m_processInfo, m_sets,
                                                   m_arrangementCalls);
        const int configurations = static_cast<int>(m_sets.size());
        // set selects the arrangements to send, while m_currentConfiguration records a
        // configuration that was asked for by index or matched after a rediscovery. The default
        // choice leaves it at -1, so GetIOConfiguration then answers with m_processInfo itself.
        int set = -1;
        m_currentConfiguration = -1;
        if (rediscovered)
        {
            set = PluginHost::FindBestIOConfiguration(m_processInfo, setup.inputChannelCount,
                                                      setup.outputChannelCount, m_busCounts.audioInputs,
                                                      m_busCounts.audioOutputs);
            if (set >= 0 && set < configurations)
                m_currentConfiguration = set;
            else
                set = 0;
        }
        else if (setup.ioConfigurationIndex >= 0 && setup.ioConfigurationIndex < configurations)
        {
            set = setup.ioConfigurationIndex;
            m_currentConfiguration = set;
        }
        else
        {
            set = PluginHost::FindBestIOConfiguration(m_processInfo, -1, -1, m_busCounts.audioInputs,
                                                      m_busCounts.audioOutputs);
            if (set < 0 || set >= configurations)
                set = 0;
        }
        if (set < configurations)
        {
            CVST3ArrangementSet& arrangements = m_sets[static_cast<std::size_t>(set)];
            m_processor->setBusArrangements(
                arrangements.inputs.data(), static_cast<Steinberg::int32>(arrangements.inputs.size()),
                arrangements.outputs.data(), static_cast<Steinberg::int32>(arrangements.outputs.size()));
            ActivateBuses(Steinberg::Vst::kInput, arrangements.inputs, arrangements.inputActive,
                          setup.inputChannelCount, m_inputs);
            ActivateBuses(Steinberg::Vst::kOutput, arrangements.outputs, arrangements.outputActive,
                          setup.outputChannelCount, m_outputs);
        }
        // A plug-in whose event buses are not active by default would never hear its notes.
        for (int b = 0; b < m_busCounts.eventInputs; ++b)
            m_component->activateBus(Steinberg::Vst::kEvent, Steinberg::Vst::kInput, b, 1);
        for (int b = 0; b < m_busCounts.eventOutputs; ++b)
            m_component->activateBus(Steinberg::Vst::kEvent, Steinberg::Vst::kOutput, b, 1);

        // One stretch of m_pieceFrames samples per channel: 2 channels of 512 take 1024 floats,
        // and channel 1 starts at 512. It is allocated here so that Process need not.
        m_inputs.scratch.assign(
            static_cast<std::size_t>(m_inputs.channels) * static_cast<std::size_t>(m_pieceFrames), 0.0f);
        m_outputs.scratch.assign(
            static_cast<std::size_t>(m_outputs.channels) * static_cast<std::size_t>(m_pieceFrames), 0.0f);

        m_component->setActive(1);
        Start();
        m_blockSinceSetUp = false;
        ReadLatency();
        latency = GetLatency();
        m_bypassDelay.Init(latency, std::min(m_inputs.channels, m_outputs.channels));
        if (m_bypassParam < 0)
            m_missedReleases.Reserve(kMaxEvents);
        m_context = ProcessContext{};
        m_context.sampleRate = sampleRate;

        m_settingUp = false;
        m_initialised.store(true, std::memory_order_release);
        // Latency restarts during the set-up are answered by the latency just read.
        if ((m_pendingRestart.fetch_and(~Steinberg::Vst::kLatencyChanged) &
             Steinberg::Vst::kParamValuesChanged) != 0)
        {
            m_pendingRestart.fetch_and(~Steinberg::Vst::kParamValuesChanged);
            ResyncValuesLocked();
        }
    }
    // Marked a second time: a timer run during a long set-up may have used up the first mark, and
    // idle time counts from here.
    m_processed.store(true, std::memory_order_release);
    // Told after the lock is released, so a listener that calls back into the processor does not
    // hold up the audio thread; an unchanged latency tells nobody.
    if (latency != previousLatency)
        m_latencyChanged.Notify();
}

// Acts on a change alone, so setProcessing is not sent twice in a row. Init and ApplyRestart call
// it with m_lock held, which works because the lock is recursive.
void CVST3AudioProcessor::Start()
{
    const Core::CAutoLock lock(m_lock);
    if (m_started.load(std::memory_order_acquire) || m_processor == nullptr)
        return;
    m_started.store(true, std::memory_order_release);
    m_processor->setProcessing(1);
}

void CVST3AudioProcessor::Stop()
{
    const Core::CAutoLock lock(m_lock);
    if (!m_started.load(std::memory_order_acquire) || m_processor == nullptr)
        return;
    m_started.store(false, std::memory_order_release);
    m_processor->setProcessing(0);
}

// A plug-in with a bypass parameter gets the request as a parameter change and keeps receiving
// audio; without one, Process does the bypassing from m_bypassed.
void CVST3AudioProcessor::SetBypass(bool bypassed)
{
    if (m_bypassParam >= 0 && m_controller != nullptr)
    {
        if (m_bypassParam < m_params.GetCount())
        {
            DataModel::ICaptureParam& param = m_params.GetAt(m_bypassParam);
            param.SetValue(bypassed ? param.GetInfo().GetMax() : param.GetInfo().GetMin());
        }
        else
        {
            // A bypass parameter outside the list still has to reach the plug-in.
            const double value = bypassed ? 1.0 : 0.0;
            m_controller->setParamNormalized(m_params.GetParamID(m_bypassParam), value);
            m_params.SetNormalizedValue(m_bypassParam, value);
        }
    }
    m_bypassed.store(bypassed, std::memory_order_release);
}

bool CVST3AudioProcessor::IsBypassed() const
{
    if (m_bypassParam >= 0 && m_controller != nullptr)
        return m_params.GetNormalizedValue(m_bypassParam) > 0.5;
    return m_bypassed.load(std::memory_order_acquire);
}

void CVST3AudioProcessor::SetParameterValue(int index, double value)
{
    m_params.SetValueFromHost(index, value);
}

bool CVST3AudioProcessor::Upkeep()
{
    m_params.ApplyPending();
    // The flag is read, not taken: the answer stays true until Init finds the configurations anew.
    return m_ioChanged.load(std::memory_order_acquire);
}

// Turns differences into points for the next process call, so it needs m_lock and a process call
// after it. Just the latest value goes out: with 0.25 sent last and moves to 0.5 and 0.75 since,
// one point of 0.75 is queued, and a value moved away and back queues none.
bool CVST3AudioProcessor::QueueParameterChanges()
{
    if (!m_params.TakeChanged())
        return false;
    bool queued = false;
    bool refused = false;
    const int count = m_params.GetParamCount();
    for (int i = 0; i < count; ++i)
    {
        const double value = m_params.GetNormalizedValue(i);
        if (!Differs(value, m_lastSent[i]))
            continue;
        Steinberg::int32 index = 0;
        Steinberg::Vst::ParamID id = m_params.GetParamID(i);
        Steinberg::Vst::IParamValueQueue* queue = m_inputChanges->addParameterData(id, index);
        Steinberg::int32 point = 0;
        // The point sits at offset 0, the start of the next call. m_lastSent moves on only after
        // success, so a refused value still differs and is tried again.
        if (queue == nullptr || queue->addPoint(0, value, point) != kResultOk)
        {
            refused = true;
            continue;
        }
        m_lastSent[i] = value;
        queued = true;
    }
    // What could not be queued goes with the next call.
    if (refused)
        m_params.MarkChanged();
    return queued;
}

// The state flags tell the plug-in which fields count. Without a transport no musical field is
// marked valid, and the sample rate and the system time are all it gets.
void CVST3AudioProcessor::FillContext(const DSP::ITransportInfo* transport)
{
    ProcessContext& context = m_context;
    context = ProcessContext{};
    context.sampleRate = m_sampleRate.load(std::memory_order_acquire);
    if (transport != nullptr)
    {
        context.state = ProcessContext::kProjectTimeMusicValid | ProcessContext::kTempoValid |
                        ProcessContext::kBarPositionValid | ProcessContext::kTimeSigValid;
        context.projectTimeSamples = transport->GetSamplePosition();
        context.tempo = transport->GetTempo();
        context.timeSigNumerator = transport->GetMeterNumerator();
        context.timeSigDenominator = transport->GetMeterDenominator();
        context.projectTimeMusic = transport->GetPPQPosition();
        context.barPositionMusic = transport->GetBarStartPPQPosition();
        if (transport->IsPlaying())
            context.state |= ProcessContext::kPlaying;
        if (transport->IsRecording())
            context.state |= ProcessContext::kRecording;
        if (transport->IsLooping())
        {
            context.cycleStartMusic = transport->GetLoopStartPPQPosition();
            context.cycleEndMusic = transport->GetLoopEndPPQPosition();
            context.state |= ProcessContext::kCycleActive | ProcessContext::kCycleValid;
        }
    }
    context.systemTime = SystemTimeNanoseconds();
    context.state |= ProcessContext::kSystemTimeValid;
}

void CVST3AudioProcessor::AdvanceContext(int frames)
{
    ProcessContext& context = m_context;
    const double rate = context.sampleRate;
    if ((context.state & (ProcessContext::kPlaying | ProcessContext::kRecording)) != 0)
    {
        context.projectTimeSamples += frames;
        if (rate > 1.0)
        {
            const int denominator = context.timeSigDenominator;
            const double perQuarter = denominator != 0 ? 4.0 / denominator : 1.0;
            // Seconds times beats per second: at 48000 Hz, tempo 120 and 4/4, a piece of 24000
            // frames lasts 0.5 s and adds 1.0.
            context.projectTimeMusic += frames / rate * context.tempo / 60.0 * perQuarter;
            const double bar =
                denominator != 0 ? context.timeSigNumerator * 4.0 / denominator : context.timeSigNumerator;
            if (bar > 0.0 && std::isfinite(context.projectTimeMusic) &&
                std::isfinite(context.barPositionMusic))
            {
                // Whole bars at once: a host's bar start far behind its position must not cost a loop.
                const double bars = std::floor((context.projectTimeMusic - context.barPositionMusic) / bar);
                // With a bar of 4.0, a bar start of 0 and a position of 9.5, bars is 2 and the bar
                // start moves to 8.0. Below one bar nothing moves, nor when the position lies
                // before the bar start.
                if (bars >= 1.0)
                {
                    const double next = context.barPositionMusic + bars * bar;
                    if (next <= context.projectTimeMusic)
                        context.barPositionMusic = next;
                }
            }
        }
    }
    if (rate > 1.0)
        context.systemTime += static_cast<std::int64_t>(frames / rate * 1.0e9);
}

// Touches nothing but the block itself, which is why Process may call it without the lock. Outputs
// beyond the inputs are cleared, and with no inputs that is every output.
void CVST3AudioProcessor::PassThrough(const DSP::CProcessData& data)
{
    if (data.outputs == nullptr)
        return;
    const int inputs = data.inputs != nullptr ? data.inputs->GetCount() : 0;
    for (int k = 0; k < data.outputs->GetCount(); ++k)
    {
        DSP::IAudioStream& output = data.outputs->GetAt(k);
        if (k < inputs)
        {
            if (&data.inputs->GetAt(k) != &output)
                DSP::CopyStream(data.inputs->GetAt(k), output, data.sampleCount);
        }
        else
            DSP::ClearStream(output, data.sampleCount);
    }
}

// Delivers queued changes when there is no block to carry them: numSamples is 0, and emptyBuses
// gives each bus its channel count over null pointers. The caller holds m_lock. withContext fills
// m_context from the transport; otherwise a local context with nothing but rate and time is used
// and m_context stays as it was.
void CVST3AudioProcessor::CallWithoutSamples(bool withContext, const DSP::ITransportInfo* transport)
{
    Steinberg::Vst::ProcessData call{};
    call.processMode = Steinberg::Vst::kRealtime;
    call.symbolicSampleSize = Steinberg::Vst::kSample32;
    call.numSamples = 0;
    call.numInputs = static_cast<Steinberg::int32>(m_inputs.emptyBuses.size());
    call.numOutputs = static_cast<Steinberg::int32>(m_outputs.emptyBuses.size());
    call.inputs = m_inputs.emptyBuses.empty() ? nullptr : m_inputs.emptyBuses.data();
    call.outputs = m_outputs.emptyBuses.empty() ? nullptr : m_outputs.emptyBuses.data();
    // Plug-ins may refuse a call whose lists are missing (some frameworks assert on it and skip
    // the call, input changes included): every call gets all four, empty or not.
    call.inputParameterChanges = m_inputChanges;
    call.outputParameterChanges = m_outputChanges;
    call.inputEvents = m_inputEvents;
    call.outputEvents = m_outputEvents;
    ProcessContext context{};
    if (withContext)
        FillContext(transport);
    else
    {
        context.sampleRate = m_sampleRate.load(std::memory_order_acquire);
        context.systemTime = SystemTimeNanoseconds();
        context.state = ProcessContext::kSystemTimeValid;
    }
    call.processContext = withContext ? &m_context : &context;
    m_processor->process(call);
    m_inputChanges->clearQueue();
    m_inputEvents->clear();
    // No block to carry what the plug-in answers.
    m_outputChanges->clearQueue();
    m_outputEvents->clear();
}

// Runs on the audio thread and so tries the lock instead of waiting for it. The early exits
// differ: a busy lock passes the input on, a processor that is not ready gives silence.
void CVST3AudioProcessor::Process(const DSP::CProcessData& data)
{
    // Set even for a block that goes by dry, so that the timer sees audio running and does not
    // count it as idle.
    m_processed.store(true, std::memory_order_release);
    if (!m_lock.TryLock())
    {
        // A set-up or restart is reconfiguring the plug-in: this block goes by dry.
        PassThrough(data);
        return;
    }
    m_audioActive.store(true, std::memory_order_release);
    if (m_processor == nullptr || !m_initialised.load(std::memory_order_acquire) || m_pieceFrames <= 0 ||
        !m_started.load(std::memory_order_acquire))
    {
        if (data.outputs != nullptr)
            DSP::SilenceStreams(*data.outputs);
        m_lock.Unlock();
        return;
    }

    // Marks this thread as being inside process for OnRestartComponent. The earlier value is put
    // back, not null, so that processors nested on one thread each find their own mark.
    struct CProcessingScope
    {
        explicit CProcessingScope(const CVST3AudioProcessor* processor) : previous(t_processing)
        {
            t_processing = processor;
        }
        ~CProcessingScope() { t_processing = previous; }
        const CVST3AudioProcessor* previous;
    } scope(this);

    // Queued before the bypass is looked at, since a bypassed plug-in still has to follow its
    // parameters; the bypass branch sends them in a call without samples.
    const bool changes = QueueParameterChanges();
    if (m_bypassParam < 0)
    {
        // The bypassed signal is held back by the plug-in's latency, so it lines up with the
        // processed one. While not bypassed, a delay with latency is fed the input, and so has its
        // history when the bypass begins.
        m_bypassDelay.SetDelay(GetLatency());
        if (m_bypassed.load(std::memory_order_acquire))
        {
            m_bypassDelay.Process(data);
            m_missedReleases.Miss(data.midiInput);
            if (changes)
                CallWithoutSamples(true, data.transport);
            m_lock.Unlock();
            m_processed.store(true, std::memory_order_release);
            return;
        }
        // Without latency a bypass passes the input straight on: no history to keep.
        if (GetLatency() > 0)
            m_bypassDelay.Feed(data);
    }

    FillContext(data.transport);
    // The first block after a bypass of ours leads with what the plug-in missed meanwhile.
    const DSP::IConstMIDIEvents* midiInput = m_missedReleases.TakeWith(data.midiInput);
    // 1000 samples with pieces of 512 run as 512 and 488. The parameter changes go with the first
    // piece, because ProcessPiece empties the list after its call.
    for (int start = 0; start < data.sampleCount;)
    {
        const int frames = std::min(data.sampleCount - start, m_pieceFrames);
        ProcessPiece(data, midiInput, start, frames);
        start += frames;
        AdvanceContext(frames);
    }
    // Changes queued for a block of no samples still go to the plug-in.
    if (data.sampleCount <= 0 && changes)
        CallWithoutSamples(true, data.transport);
    CompleteOutputs(data);
    m_lock.Unlock();
    m_processed.store(true, std::memory_order_release);
}

// Scans the list once per piece and takes the events that fall into it. With a block of 1000 and
// pieces of 512, an event at 600 is left out of the first and gets offset 88 in the second. Events
// beyond the first kMaxEvents are dropped.
void CVST3AudioProcessor::QueueEvents(const DSP::IConstMIDIEvents* midiInput, int blockFrames, int start,
                                      int frames)
{
    if (midiInput == nullptr)
        return;
    const int total = std::min(midiInput->GetCount(), kMaxEvents);
    const bool mapControllers = m_midiMapping != nullptr && m_busCounts.eventInputs > 0;
    for (int e = 0; e < total; ++e)
    {
        const MIDI::IConstMIDIEvent& midi = midiInput->GetAt(e);
        const int frame = EventFrame(midi.GetTime(), blockFrames);
        if (frame < start || frame >= start + frames)
            continue;
        const int offset = frame - start;
        Event event{};
        if (ToVST3Event(midi, offset, event))
        {
            m_inputEvents->addEvent(event);
            continue;
        }
        const int type = MIDI::GetMessageType(midi);
        const int channel = std::max(MIDI::GetChannel(midi) - 1, 0);
        Steinberg::Vst::ParamID id = Steinberg::Vst::kNoParamId;
        double value = 0.0;
        bool mapped = false;
        if (mapControllers)
        {
            Steinberg::Vst::CtrlNumber controller = -1;
            if (type == 2 && MIDI::GetControllerNumber(midi) >= 0 && MIDI::GetControllerValue(midi) >= 0)
            {
                controller = static_cast<Steinberg::Vst::CtrlNumber>(MIDI::GetControllerNumber(midi));
                value = MIDI::GetControllerValue(midi) / 127.0;
            }
            else if (type == 6 && MIDI::GetChannelPressure(midi) >= 0)
            {
                controller = Steinberg::Vst::kAfterTouch;
                value = MIDI::GetChannelPressure(midi) / 127.0;
            }
            else if (type == 4)
            {
                controller = Steinberg::Vst::kPitchBend;
                // The signed bend runs from -8192 to 8191: -8192 gives 0, the centre 0.5, and 8191
                // just under 1.0.
                value = (MIDI::GetPitchBend(midi) + 8192) / 16384.0;
            }
            if (controller >= 0)
            {
                // Mapped or not, these never go as events.
                if (m_midiMapping->getMidiControllerAssignment(0, static_cast<Steinberg::int16>(channel),
                                                               controller, id) != kResultOk)
                    continue;
                mapped = true;
            }
        }
        // A program change moves the plug-in's program parameter: with 127 steps, program 64
        // becomes 64/127, about 0.504. Numbers past the last step are dropped instead of clamped.
        if (!mapped && type == 3 && m_programParam >= 0 && m_programSteps >= 1)
        {
            const int program = MIDI::GetProgramNumber(midi);
            if (program < 0 || program > m_programSteps)
                continue;
            id = m_params.GetParamID(m_programParam);
            value = static_cast<double>(program) / m_programSteps;
            mapped = true;
        }
        if (!mapped)
            continue;
        Steinberg::int32 index = 0;
        if (Steinberg::Vst::IParamValueQueue* queue = m_inputChanges->addParameterData(id, index))
        {
            Steinberg::int32 point = 0;
            queue->addPoint(offset, value, point);
        }
    }
}

// Turns the plug-in's answers into MIDI timed in the block: offset 88 in a piece that starts at
// 512 becomes 600. The lists are emptied even without a MIDI output, or the next piece would meet
// them again; parameter changes from the plug-in are dropped.
void CVST3AudioProcessor::SendOutputEvents(const DSP::CProcessData& data, int start, int frames)
{
    if (data.midiOutput != nullptr)
    {
        const int count = std::min(m_outputEvents->getEventCount(), kMaxEvents);
        for (int e = 0; e < count; ++e)
        {
            Event event{};
            if (m_outputEvents->getEvent(e, event) != kResultOk)
                continue;
            MIDI::CMIDIEvent midi;
            if (!FromVST3Event(event, midi))
                continue;
            // Offsets are the piece's; an offset outside it is kept at its edge.
            midi.SetTime(
                static_cast<double>(start + std::clamp<int>(event.sampleOffset, 0, std::max(frames - 1, 0))));
            data.midiOutput->ReceiveEvent(midi);
        }
    }
    m_outputEvents->clear();
    m_outputChanges->clearQueue();
}

// Gives the plug-in the host's buffers directly where the samples lie one after another, and
// scratch memory otherwise. Scratch inputs are filled before process and scratch outputs spread
// back after it. The caller holds m_lock and has prepared m_context, and frames must not exceed
// m_pieceFrames, the room per channel in scratch.
void CVST3AudioProcessor::ProcessPiece(const DSP::CProcessData& data, const DSP::IConstMIDIEvents* midiInput,
                                       int start, int frames)
{
    m_blockSinceSetUp = true;
    const int blockInputs = data.inputs != nullptr ? data.inputs->GetCount() : 0;
    const int blockOutputs = data.outputs != nullptr ? data.outputs->GetCount() : 0;
    const std::size_t stride = static_cast<std::size_t>(m_pieceFrames);

    for (int c = 0; c < m_inputs.channels; ++c)
    {
        float* scratch = m_inputs.scratch.data() + static_cast<std::size_t>(c) * stride;
        const DSP::IAudioStream* source = c < blockInputs ? &data.inputs->GetAt(c) : nullptr;
        if (source != nullptr && source->GetStride() == 1 && source->GetData() != nullptr)
        {
            m_inputs.pointers[static_cast<std::size_t>(c)] = const_cast<float*>(source->GetData()) + start;
            continue;
        }
        // A missing channel is fed from a mono source, else silence.
        if (source == nullptr && blockInputs == 1)
            source = &data.inputs->GetAt(0);
        const float* x = source != nullptr ? source->GetData() : nullptr;
        if (x != nullptr)
        {
            const int step = source->GetStride();
            const float* p = x + static_cast<std::ptrdiff_t>(start) * step;
            for (int k = 0; k < frames; ++k, p += step)
                scratch[k] = *p;
        }
        else
            std::fill(scratch, scratch + frames, 0.0f);
        m_inputs.pointers[static_cast<std::size_t>(c)] = scratch;
    }
    for (int c = 0; c < m_outputs.channels; ++c)
    {
        // Scratch is the default target, so a plug-in output with no host channel still has
        // somewhere to write; its samples are left there.
        float* target = m_outputs.scratch.data() + static_cast<std::size_t>(c) * stride;
        if (c < blockOutputs)
        {
            DSP::IAudioStream& stream = data.outputs->GetAt(c);
            if (stream.GetStride() == 1)
            {
                if (float* samples = stream.GetWritableData())
                    target = samples + start;
            }
        }
        m_outputs.pointers[static_cast<std::size_t>(c)] = target;
    }

    QueueEvents(midiInput, data.sampleCount, start, frames);

    Steinberg::Vst::ProcessData call{};
    call.processMode = Steinberg::Vst::kRealtime;
    call.symbolicSampleSize = Steinberg::Vst::kSample32;
    call.numSamples = frames;
    call.numInputs = static_cast<Steinberg::int32>(m_inputs.buses.size());
    call.numOutputs = static_cast<Steinberg::int32>(m_outputs.buses.size());
    call.inputs = m_inputs.buses.empty() ? nullptr : m_inputs.buses.data();
    call.outputs = m_outputs.buses.empty() ? nullptr : m_outputs.buses.data();
    call.inputParameterChanges = m_inputChanges;
    call.outputParameterChanges = m_outputChanges;
    call.inputEvents = m_inputEvents;
    call.outputEvents = m_outputEvents;
    call.processContext = &m_context;
    // The plug-in sets these flags during process, and those of the last piece must not stand for
    // this one.
    for (auto& bus : m_outputs.buses)
        bus.silenceFlags = 0;
    m_processor->process(call);

    m_inputEvents->clear();
    m_inputChanges->clearQueue();
    SendOutputEvents(data, start, frames);

    const int copied = std::min(blockOutputs, m_outputs.channels);
    for (int c = 0; c < copied; ++c)
    {
        DSP::IAudioStream& stream = data.outputs->GetAt(c);
        if (stream.GetStride() == 1)
            continue;
        float* y = stream.GetWritableData();
        if (y == nullptr)
            continue;
        const int step = stream.GetStride();
        const float* scratch = m_outputs.scratch.data() + static_cast<std::size_t>(c) * stride;
        // With stride 0 the whole stream is one value, and the piece's last sample is the one left
        // in it.
        if (step == 0)
        {
            *y = scratch[frames - 1];
            continue;
        }
        y += static_cast<std::ptrdiff_t>(start) * step;
        for (int k = 0; k < frames; ++k, y += step)
            *y = scratch[k];
    }
}

// Runs once over the whole block after the pieces, for host channels the plug-in has no output
// for. A mono plug-in is copied to them from channel 0, so a stereo host hears both sides;
// otherwise they are silenced.
void CVST3AudioProcessor::CompleteOutputs(const DSP::CProcessData& data)
{
    if (data.outputs == nullptr)
        return;
    for (int k = m_outputs.channels; k < data.outputs->GetCount(); ++k)
    {
        DSP::IAudioStream& output = data.outputs->GetAt(k);
        if (m_outputs.channels == 1)
            DSP::CopyStream(data.outputs->GetAt(0), output, data.sampleCount);
        else
            DSP::SilenceStream(output);
    }
}

// Steps in where no block does the work. It applies pending host values, works out whether audio
// has stopped, runs the restarts held back, and with no audio sends parameter changes itself.
// Before Init has finished only the first step runs, and restarts stay pending.
void CVST3AudioProcessor::OnTimer()
{
    // Also before a set-up: the plug-in's editor shows what the host set.
    m_params.ApplyPending();
    if (!m_initialised.load(std::memory_order_acquire))
        return;
    if (m_processed.exchange(false, std::memory_order_acq_rel))
        m_idleTicks = 0;
    else if (m_audioActive.load(std::memory_order_acquire))
    {
        ++m_idleTicks;
        // The lock is taken to switch over so that no block is in progress. A failed try leaves
        // the ticks as they are, and the next run tries again.
        if (m_idleTicks * kTimerPeriodMilliseconds >= kIdleMilliseconds && m_lock.TryLock())
        {
            m_audioActive.store(false, std::memory_order_release);
            m_idleTicks = 0;
            m_lock.Unlock();
        }
    }
    else
        m_idleTicks = 0;

    const Steinberg::int32 pending = m_pendingRestart.exchange(0, std::memory_order_acq_rel);
    if (pending != 0)
        ApplyRestart(pending);

    if (m_audioActive.load(std::memory_order_acquire) || !m_lock.TryLock())
        return;
    // Asked again under the lock, because a block may have started between the first look and the
    // lock.
    if (m_audioActive.load(std::memory_order_acquire) || m_processor == nullptr ||
        !m_started.load(std::memory_order_acquire))
    {
        m_lock.Unlock();
        return;
    }
    if (QueueParameterChanges())
        CallWithoutSamples(false, nullptr);
    m_lock.Unlock();
}

Steinberg::tresult CVST3AudioProcessor::OnRestartComponent(Steinberg::int32 flags)
{
    // Taken by the owner's next set-up, off the audio thread (Upkeep tells it).
    if ((flags & Steinberg::Vst::kIoChanged) != 0)
        m_ioChanged.store(true, std::memory_order_release);
    const Steinberg::int32 handled = flags & kHandledRestarts;
    if (handled == 0)
        return kResultOk;
    // Inside a process call, or inside our own reconfiguration on this thread: later.
    bool later = t_processing == this;
    // The try succeeds on a thread that already holds the lock, and m_settingUp then tells a call
    // from inside the reconfiguration. If another thread holds it the try fails, and ApplyRestart
    // waits its turn.
    if (!later && m_lock.TryLock())
    {
        later = m_settingUp;
        m_lock.Unlock();
    }
    if (later)
    {
        m_pendingRestart.fetch_or(handled, std::memory_order_acq_rel);
        return kResultOk;
    }
    ApplyRestart(handled);
    return kResultOk;
}

void CVST3AudioProcessor::ApplyRestart(Steinberg::int32 flags)
{
    const int previous = GetLatency();
    {
        const Core::CAutoLock lock(m_lock);
        if (m_processor == nullptr)
            return;
        if ((flags & Steinberg::Vst::kLatencyChanged) != 0)
        {
            if (m_initialised.load(std::memory_order_acquire) && m_component != nullptr)
            {
                // The plug-in applies a new latency when it is activated again; the value that
                // caused it goes to the component first.
                m_settingUp = true;
                const bool started = m_started.load(std::memory_order_acquire);
                if (started && QueueParameterChanges())
                    CallWithoutSamples(false, nullptr);
                Stop();
                m_component->setActive(0);
                m_component->setActive(1);
                if (started)
                    Start();
                m_settingUp = false;
                // Re-activation may itself report a latency change; ReadLatency below answers that
                // one, and leaving the flag would repeat the whole cycle on the next timer run.
                m_pendingRestart.fetch_and(~Steinberg::Vst::kLatencyChanged);
            }
            ReadLatency();
            m_bypassDelay.EnsureCapacity(GetLatency());
        }
        const bool pendingValues = (m_pendingRestart.fetch_and(~Steinberg::Vst::kParamValuesChanged) &
                                    Steinberg::Vst::kParamValuesChanged) != 0;
        if ((flags & Steinberg::Vst::kParamValuesChanged) != 0 || pendingValues)
            ResyncValuesLocked();
    }
    if (GetLatency() != previous)
        m_latencyChanged.Notify();
}

void CVST3AudioProcessor::FlushParameterChanges()
{
    // The controller's state is saved too (outside the lock: the controller may restart).
    m_params.ApplyPending();
    const Core::CAutoLock lock(m_lock);
    if (m_processor == nullptr || !m_initialised.load(std::memory_order_acquire) ||
        !m_started.load(std::memory_order_acquire))
        return;
    if (!QueueParameterChanges())
        return;
    if (m_blockSinceSetUp || m_pieceFrames <= 0)
    {
        CallWithoutSamples(false, nullptr);
        return;
    }
    // Before the first block after a set-up, one frame of silence carries the changes. The empty
    // CProcessData has no streams, so the inputs are zeroed scratch and the output stays in
    // scratch.
    const DSP::CProcessData silence;
    ProcessPiece(silence, nullptr, 0, 1);
}

void CVST3AudioProcessor::ResyncValues()
{
    const Core::CAutoLock lock(m_lock);
    ResyncValuesLocked();
}

// The caller holds m_lock. Three values meet for each parameter: stored here, current in the
// controller and last sent. With 0.2 stored and sent and 0.7 current, both become 0.7, so nothing
// is echoed to the plug-in. If 0.5 was stored but unsent, last sent stays 0.2, and the 0.7 taken
// over still counts as unsent.
void CVST3AudioProcessor::ResyncValuesLocked()
{
    if (m_controller == nullptr)
        return;
    const int count = m_params.GetParamCount();
    for (int i = 0; i < count; ++i)
    {
        const Steinberg::Vst::ParamID id = m_params.GetParamID(i);
        if (id == Steinberg::Vst::kNoParamId)
            continue;
        // The host's value that the controller is about to take is newer than the controller's.
        if (i < m_params.GetCount() && m_params.GetItem(i)->IsHostSetPending())
            continue;
        const double stored = m_params.GetNormalizedValue(i);
        const double current = m_controller->getParamNormalized(id);
        const bool waiting = Differs(stored, m_lastSent[i]);
        if (!waiting)
            m_lastSent[i] = current;
        if (!Differs(stored, current))
            continue;
        m_params.SetNormalizedValue(i, current);
        if (i < m_params.GetCount())
            m_params.GetItem(i)->NotifyEdited();
    }
}

} // namespace Velto::Audio::VST3Host
