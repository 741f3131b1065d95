#include "audio/vsthost/VSTAudioProcessor.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/InPlaceChannels.h"
#include "audio/dsp/ProcessData.h"
#include "audio/dsp/TransportInfo.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDIEventAccessors.h"
#include "audio/vsthost/VSTEffect.h"
#include "audio/vsthost/VSTHostCallback.h"
#include "core/Lock.h"
#include "core/Thread.h"
#include "core/TimeSource.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace Velto::Audio::VSTHost
{

namespace
{

// The least the bypass delay holds, whatever the latency when it was sized.
constexpr int kBypassDelayRoom = 1024;

// An effect may hand us any count; this bounds the walk over its list.
constexpr VstInt32 kMaxEffectEventsPerCall = 65536;

constexpr VstInt32 kTransportStateFlags = kVstTransportPlaying | kVstTransportRecording;

// The transport's SMPTE frame-rate codes 0..10 as VST 2 codes; 0 (none) clears the valid flag.
constexpr VstInt32 kSMPTEFrameRates[] = {0,
                                         kVstSmpte24fps,
                                         kVstSmpte25fps,
                                         kVstSmpte2997fps,
                                         kVstSmpte2997dfps,
                                         kVstSmpte30fps,
                                         kVstSmpte30dfps,
                                         kVstSmpte239fps,
                                         kVstSmpte249fps,
                                         kVstSmpte599fps,
                                         kVstSmpte60fps};

double HostClockNanoseconds()
{
    const System::ITimeSource& clock = System::GetTimeSource();
    std::uint32_t numer = 1;
    std::uint32_t denom = 1;
    clock.GetTimeBase(numer, denom);
    return static_cast<double>(clock.GetAbsoluteTime()) * numer / (denom != 0 ? denom : 1);
}

void CompleteTimeInfo(VstTimeInfo& info)
{
    info.flags |= kVstNanosValid;
    if (info.tempo != 0.0)
    {
        info.flags |= kVstTempoValid;
    }
    else
    {
        info.tempo = 100.0;
        info.flags &= ~kVstTempoValid;
    }
    if (info.timeSigNumerator != 0 && info.timeSigDenominator != 0)
    {
        info.flags |= kVstTimeSigValid;
    }
    else
    {
        info.timeSigNumerator = 4;
        info.timeSigDenominator = 4;
        info.flags &= ~kVstTimeSigValid;
    }
    info.flags |= kVstPpqPosValid | kVstBarsValid;
}

// The sample offset of an event in its block; NaN and negative times count as 0.
int EventFrame(double time)
{
    constexpr double kLimit = 1.0e9;
    if (!(time > 0.0))
        return 0;
    return time >= kLimit ? static_cast<int>(kLimit) : static_cast<int>(time);
}

// An arrangement record with room for max(8, count) speakers, every speaker undefined.
std::unique_ptr<unsigned char[]> MakeSpeakerArrangement(int count)
{
    const int room = std::max(8, count);
    const std::size_t size = offsetof(VstSpeakerArrangement, speakers) +
                             static_cast<std::size_t>(room) * sizeof(VstSpeakerProperties);
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]());
    auto* arrangement = reinterpret_cast<VstSpeakerArrangement*>(bytes.get());
    switch (count)
    {
    case 0:
        arrangement->type = kSpeakerArrEmpty;
        break;
    case 1:
        arrangement->type = kSpeakerArrMono;
        break;
    case 2:
        arrangement->type = kSpeakerArrStereo;
        break;
    default:
        arrangement->type = kSpeakerArrUserDefined;
        break;
    }
    arrangement->numChannels = count;
    auto* speakers =
        reinterpret_cast<VstSpeakerProperties*>(bytes.get() + offsetof(VstSpeakerArrangement, speakers));
    for (int i = 0; i < room; ++i)
        speakers[i].type = kSpeakerUndefined;
    return bytes;
}

// Keeps the first `inputs` and `outputs` channels, with one main bus per direction over them.
void TrimConfiguration(DSP::CIOConfiguration& configuration, int inputs, int outputs)
{
    configuration.GetInputList().GetVector().SetSize(inputs, false);
    configuration.GetOutputList().GetVector().SetSize(outputs, false);
    auto trimBuses = [](DSP::CIOConfiguration::Buses& buses, int channels)
    {
        if (channels == 0)
        {
            buses.GetVector().SetSize(0, false);
            return;
        }
        if (buses.GetCount() == 0)
            return;
        buses.GetVector().SetSize(1, false);
        buses.GetVector()[0].SetFirstChannel(0);
        buses.GetVector()[0].SetChannelCount(channels);
    };
    trimBuses(configuration.GetInputBusList(), inputs);
    trimBuses(configuration.GetOutputBusList(), outputs);
}

bool CanDo(AEffect* effect, const char* what)
{
    char text[32] = {};
    std::strncpy(text, what, sizeof(text) - 1);
    return Dispatch(effect, effCanDo, 0, 0, text) == 1;
}

bool TakesMIDI(AEffect* effect)
{
    return (effect != nullptr && (effect->flags & effFlagsIsSynth) != 0) ||
           CanDo(effect, "receiveVstEvents") || CanDo(effect, "receiveVstMidiEvent");
}

bool SendsMIDI(AEffect* effect)
{
    return CanDo(effect, "sendVstEvents") || CanDo(effect, "sendVstMidiEvent");
}

void SilenceOutputs(const DSP::CProcessData& data, int count)
{
    if (data.outputs == nullptr)
        return;
    const int n = std::min(data.outputs->GetCount(), count);
    for (int j = 0; j < n; ++j)
        DSP::ClearStream(data.outputs->GetAt(j), data.sampleCount);
}

} // namespace

CVSTAudioProcessor::CVSTAudioProcessor(AEffect* effect, audioMasterCallback hostCallback)
    : m_effect(effect), m_midiInputCapacity(TakesMIDI(effect) ? kMaxMIDIEvents : kQuietMIDIEvents),
      m_params(effect, hostCallback),
      m_processInfo(GetEffectInputCount(effect), GetEffectOutputCount(effect)), m_bypassDelay(1),
      m_eventRoom(m_midiInputCapacity), m_effectMIDI(SendsMIDI(effect) ? kMaxMIDIEvents : kQuietMIDIEvents)
{
    // Made for a chain whose rate is known: start from it, as the effect was told while created.
    if (CEffectAudioSettingsScope::GetSampleRate() > 0.0)
        m_sampleRate.store(CEffectAudioSettingsScope::GetSampleRate(), std::memory_order_release);
    m_timeInfo.sampleRate = GetSampleRate();
    m_timeInfo.nanoSeconds = HostClockNanoseconds();
    CompleteTimeInfo(m_timeInfo);

    ReadPins();
    m_configuration = static_cast<const DSP::CIOConfiguration&>(m_processInfo);
    ReadLatency();
    AllocateChannelBuffers();


    static char kBypass[] = "bypass";
    static char kReceiveTimeInfo[] = "receiveTimeInfo";
    m_softBypass = Dispatch(effect, effCanDo, 0, 0, kBypass) == 1;
    if (Dispatch(effect, effCanDo, 0, 0, kReceiveTimeInfo) == 1)
        SetTimeInfoWanted();
}

CVSTAudioProcessor::~CVSTAudioProcessor() = default;

namespace
{
// From this size on a room is pages of its own: from the heap, its untouched part would still be
// counted against the process, and a freed room could not hand its pages back.
constexpr std::size_t kPagedRoom = 64 * 1024;
// The events of a busy block's worth touched up front, here: a block that brings no more never has
// the kernel find a page for the room on the audio thread.
constexpr std::size_t kWarmEvents = 128;
} // namespace

CVSTAudioProcessor::CEventRoom::CEventRoom(int capacity)
{
    const std::size_t count = static_cast<std::size_t>(std::max(capacity, 1));
    // The records after the list, aligned as they must be.
    const std::size_t list = offsetof(VstEvents, events) + count * sizeof(VstEvent*);
    const std::size_t recordsAt = (list + alignof(VstMidiEvent) - 1) / alignof(VstMidiEvent) * alignof(VstMidiEvent);
    m_size = recordsAt + count * sizeof(VstMidiEvent);
    void* bytes = nullptr;
    if (m_size >= kPagedRoom)
    {
        bytes = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (bytes == MAP_FAILED)
            throw std::bad_alloc();
    }
    else
    {
        bytes = ::operator new(m_size);
    }
    m_bytes = static_cast<unsigned char*>(bytes);
    m_records = reinterpret_cast<VstMidiEvent*>(m_bytes + recordsAt);
    // The list's head, and the pages of the first events' pointers and records; the rest are
    // touched only by a block that fills them.
    const std::size_t warm = std::min(count, kWarmEvents);
    std::memset(m_bytes, 0, offsetof(VstEvents, events) + warm * sizeof(VstEvent*));
    std::memset(static_cast<void*>(m_records), 0, warm * sizeof(VstMidiEvent));
}

CVSTAudioProcessor::CEventRoom::~CEventRoom()
{
    if (m_size >= kPagedRoom)
        munmap(m_bytes, m_size);
    else
        ::operator delete(m_bytes);
}

VstMidiEvent& CVSTAudioProcessor::CEventRoom::Record(int index)
{
    VstMidiEvent* record = m_records + index;
    reinterpret_cast<VstEvent**>(m_bytes + offsetof(VstEvents, events))[index] = reinterpret_cast<VstEvent*>(record);
    return *record;
}

void CVSTAudioProcessor::ReadPins()
{
    const VstInt32 inputs = GetEffectInputCount(m_effect);
    const VstInt32 outputs = GetEffectOutputCount(m_effect);
    if (m_processInfo.GetInputs().GetCount() != inputs || m_processInfo.GetOutputs().GetCount() != outputs)
        m_processInfo = DSP::CProcessInfo(inputs, outputs);
    m_pinInputs.store(inputs, std::memory_order_release);
    m_pinOutputs.store(outputs, std::memory_order_release);
    VstPinProperties pin{};
    for (VstInt32 i = 0; i < inputs; ++i)
    {
        std::memset(&pin, 0, sizeof(pin));
        if (Dispatch(m_effect, effGetInputProperties, i, 0, &pin) != 0)
        {
            pin.label[sizeof(pin.label) - 1] = '\0';
            m_processInfo.GetInputList().GetVector()[i].SetName(pin.label);
        }
    }
    for (VstInt32 i = 0; i < outputs; ++i)
    {
        std::memset(&pin, 0, sizeof(pin));
        if (Dispatch(m_effect, effGetOutputProperties, i, 0, &pin) != 0)
        {
            pin.label[sizeof(pin.label) - 1] = '\0';
            m_processInfo.GetOutputList().GetVector()[i].SetName(pin.label);
        }
    }
}

int CVSTAudioProcessor::GetTailSize() const
{
    const VstIntPtr tail = Dispatch(m_effect, effGetTailSize);
    if (tail == 0)
        return -1;
    if (tail == 1)
        return 0;
    return static_cast<int>(std::clamp<VstIntPtr>(tail, -1, INT32_MAX));
}

void CVSTAudioProcessor::ReadLatency()
{
    const VstInt32 reported = m_effect != nullptr ? m_effect->initialDelay : 0;
    // A bogus latency is refused for this effect alone: compensating it would size delay lines
    // past any memory. Reported once per value.
    if (reported > Plugin::kMaxAlignedLatency)
    {
        if (m_lastRefusedLatency.exchange(reported, std::memory_order_acq_rel) != reported)
            m_refusedLatency.store(reported, std::memory_order_release);
    }
    else
    {
        m_lastRefusedLatency.store(0, std::memory_order_release);
    }
    const int latency = Plugin::AlignedLatency(reported);
    if (m_latency.exchange(latency, std::memory_order_acq_rel) != latency)
        m_latencyChanges.fetch_add(1, std::memory_order_acq_rel);
}

bool CVSTAudioProcessor::OnIOChanged()
{
    ReadLatency();
    // Taken by a set-up off the audio thread (Upkeep tells the owner).
    if (GetEffectInputCount(m_effect) != m_pinInputs.load(std::memory_order_acquire) ||
        GetEffectOutputCount(m_effect) != m_pinOutputs.load(std::memory_order_acquire))
        m_ioChanged.store(true, std::memory_order_release);
    return true;
}

bool CVSTAudioProcessor::Upkeep()
{
    const std::lock_guard<std::mutex> lock(m_setUpLock);
    // The bypass delay was sized when the effect was set up; a longer latency announced since
    // gets larger rings (nothing happens while they are long enough).
    if (!m_softBypass)
        m_bypassDelay.Prepare(GetLatency());
    return m_ioChanged.load(std::memory_order_acquire);
}

void CVSTAudioProcessor::PassThrough(const DSP::CProcessData& data)
{
    if (data.outputs == nullptr || data.inputs == data.outputs)
        return;
    const int inputs = data.inputs != nullptr ? data.inputs->GetCount() : 0;
    for (int j = 0; j < data.outputs->GetCount(); ++j)
    {
        if (j < inputs)
            DSP::CopyStream(data.inputs->GetAt(j), data.outputs->GetAt(j), data.sampleCount);
        else
            DSP::ClearStream(data.outputs->GetAt(j), data.sampleCount);
    }
}

int CVSTAudioProcessor::GetMaxBlockSize() const
{
    const int size = m_maxBlockSize.load(std::memory_order_acquire);
    return size > 0 ? size : kDefaultBlockSize;
}

void CVSTAudioProcessor::AllocateChannelBuffers()
{
    const int inputs = GetEffectInputCount(m_effect);
    const int outputs = GetEffectOutputCount(m_effect);
    if (m_inputCapacity != inputs && inputs > 0)
    {
        m_inputPointers.assign(static_cast<std::size_t>(inputs), nullptr);
        m_inputCapacity = inputs;
    }
    if (m_outputCapacity != outputs && outputs > 0)
    {
        m_outputPointers.assign(static_cast<std::size_t>(outputs), nullptr);
        m_outputCapacity = outputs;
    }
    // processReplacing always gets arrays, even for an effect without inputs or outputs.
    if (m_inputPointers.empty())
        m_inputPointers.assign(1, nullptr);
    if (m_outputPointers.empty())
        m_outputPointers.assign(1, nullptr);
    m_scratchFrames = m_pieceFrames;
    m_inputScratch.assign(
        static_cast<std::size_t>(m_inputCapacity) * static_cast<std::size_t>(m_scratchFrames), 0.0f);
    m_outputScratch.assign(
        static_cast<std::size_t>(m_outputCapacity) * static_cast<std::size_t>(m_scratchFrames), 0.0f);
    // Room for a latency the effect announces later from inside a block, when nothing may grow
    // until Upkeep makes more.
    m_bypassDelay.Init(std::max(GetLatency(), kBypassDelayRoom), std::min(m_inputCapacity, m_outputCapacity));
    m_bypassDelaySet = -1;
    m_bypassDelayShort = false;
    if (m_tailViews.m_capacity != m_inputCapacity)
    {
        m_tailViews.m_views.reset(new DSP::CAudioStream[static_cast<std::size_t>(m_inputCapacity)]);
        m_tailViews.m_capacity = m_inputCapacity;
        m_tailViews.m_count = 0;
    }
}

void CVSTAudioProcessor::FeedBypassDelay(const DSP::CProcessData& data)
{
    const int latency = GetLatency();
    if (latency <= 0 || data.inputs == nullptr)
        return;
    const int frames = data.sampleCount;
    const int tail = std::min(frames, latency);
    const int count = std::min(data.inputs->GetCount(), m_tailViews.m_capacity);
    for (int i = 0; i < count; ++i)
    {
        const DSP::IAudioStream& stream = data.inputs->GetAt(i);
        const float* samples = stream.GetData();
        const int stride = stream.GetStride();
        DSP::CAudioStream& view = m_tailViews.m_views[i];
        if (samples == nullptr)
            view.Set(nullptr, 0, 0, 1, false);
        else if (stride == 0)
            view.Set(const_cast<float*>(samples), tail, 0, 0, false);
        else
            view.Set(const_cast<float*>(samples), tail * stride, (frames - tail) * stride, stride, false);
    }
    m_tailViews.m_count = count;
    DSP::CProcessData feed;
    feed.inputs = &m_tailViews;
    feed.sampleCount = tail;
    m_bypassDelay.Feed(feed);
}

void CVSTAudioProcessor::Init(double sampleRate, const DSP::CProcessSetup& setup)
{
    const std::lock_guard<std::mutex> lock(m_setUpLock);
    Stop();
    // Counts the effect announced since the last set-up are taken now (with their pins' names).
    m_ioChanged.store(false, std::memory_order_release);
    if (GetEffectInputCount(m_effect) != m_processInfo.GetInputs().GetCount() ||
        GetEffectOutputCount(m_effect) != m_processInfo.GetOutputs().GetCount())
        ReadPins();

    m_sampleRate.store(sampleRate, std::memory_order_release);
    m_maxBlockSize.store(std::max(0, setup.maxBlockSize), std::memory_order_release);
    m_pieceFrames = setup.maxBlockSize > 0 ? setup.maxBlockSize : kDefaultBlockSize;
    SendSampleRateAndBlockSize();

    const int effectInputs = GetEffectInputCount(m_effect);
    const int effectOutputs = GetEffectOutputCount(m_effect);
    // A negative count asks for all of the effect's channels.
    const int inputs =
        setup.inputChannelCount < 0 ? effectInputs : std::min(setup.inputChannelCount, effectInputs);
    const int outputs =
        setup.outputChannelCount < 0 ? effectOutputs : std::min(setup.outputChannelCount, effectOutputs);
    std::unique_ptr<unsigned char[]> inputArrangement = MakeSpeakerArrangement(inputs);
    std::unique_ptr<unsigned char[]> outputArrangement = MakeSpeakerArrangement(outputs);
    const VstIntPtr accepted =
        Dispatch(m_effect, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(inputArrangement.get()),
                 outputArrangement.get());
    m_configuration = static_cast<const DSP::CIOConfiguration&>(m_processInfo);
    if (accepted != 0)
        TrimConfiguration(m_configuration, inputs, outputs);
    // Hosts keep what they read of the configuration until the count moves.
    m_latencyChanges.fetch_add(1, std::memory_order_acq_rel);

    // Resumed first: the latency many effects set only then sizes the bypass delay.
    Start();
    AllocateChannelBuffers();
}

void CVSTAudioProcessor::MakeMissedReleasesRoom()
{
    if (m_softBypass || GetMissedReleasesCapacity() > 0)
        return;
    const std::lock_guard<std::mutex> lock(m_setUpLock);
    if (GetMissedReleasesCapacity() > 0)
        return;
    // Room for what a chain's bus brings besides the releases, whatever the event room: an effect
    // handed MIDI without saying it takes it has lists of the quiet size. Blocks may run meanwhile:
    // without room they leave m_missedReleases alone, and the room is published once it is made.
    m_missedReleases.Reserve(kMaxMIDIEvents);
    m_missedReleasesRoom.store(kMaxMIDIEvents, std::memory_order_release);
}

void CVSTAudioProcessor::SendSampleRateAndBlockSize()
{
    Dispatch(m_effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(GetSampleRate()));
    Dispatch(m_effect, effSetBlockSize, 0, m_pieceFrames > 0 ? m_pieceFrames : kDefaultBlockSize);
    m_settingsSent = true;
}

void CVSTAudioProcessor::Start()
{
    if (m_started.load(std::memory_order_acquire))
        return;
    // An effect resumed before it heard of a rate would run at whatever it assumed.
    if (!m_settingsSent)
        SendSampleRateAndBlockSize();
    Dispatch(m_effect, effMainsChanged, 0, 1);
    ReadLatency();
    if (m_bypassDelay.GetMaxDelay() < GetLatency())
    {
        m_bypassDelay.EnsureCapacity(GetLatency());
        m_bypassDelaySet = -1;
    }
    m_started.store(true, std::memory_order_release);
}

void CVSTAudioProcessor::Stop()
{
    if (!m_started.load(std::memory_order_acquire))
        return;
    m_started.store(false, std::memory_order_release);
    Dispatch(m_effect, effMainsChanged, 0, 0);
}

void CVSTAudioProcessor::SetBypass(bool bypassed)
{
    if (m_softBypass)
        Dispatch(m_effect, effSetBypass, 0, bypassed ? 1 : 0);
    m_bypassed.store(bypassed, std::memory_order_release);
}

void CVSTAudioProcessor::SetParameterValue(int index, double value)
{
    if (index >= 0 && index < m_params.GetCount())
        SetEffectParameter(m_effect, index, static_cast<float>(value));
}

void CVSTAudioProcessor::FillTimeInfo(const DSP::ITransportInfo* transport)
{
    VstTimeInfo& info = m_timeInfo;
    if (transport == nullptr)
    {
        info = VstTimeInfo{};
        info.sampleRate = GetSampleRate();
        info.nanoSeconds = HostClockNanoseconds();
        CompleteTimeInfo(info);
        return;
    }
    info.sampleRate = GetSampleRate();
    info.samplePos = static_cast<double>(transport->GetSamplePosition());
    info.tempo = transport->GetTempo();
    info.timeSigNumerator = transport->GetMeterNumerator();
    info.timeSigDenominator = transport->GetMeterDenominator();
    info.ppqPos = transport->GetPPQPosition();
    info.barStartPos = transport->GetBarStartPPQPosition();

    const VstInt32 state = (transport->IsPlaying() ? kVstTransportPlaying : 0) |
                           (transport->IsRecording() ? kVstTransportRecording : 0);
    if ((info.flags & kTransportStateFlags) == state)
        info.flags &= ~kVstTransportChanged;
    else
        info.flags = (info.flags & ~kTransportStateFlags) | state | kVstTransportChanged;

    if (transport->IsLooping())
    {
        info.cycleStartPos = transport->GetLoopStartPPQPosition();
        info.cycleEndPos = transport->GetLoopEndPPQPosition();
        info.flags |= kVstCyclePosValid | kVstTransportCycleActive;
    }
    else
    {
        info.flags &= ~(kVstCyclePosValid | kVstTransportCycleActive);
    }

    const double offset = transport->GetSMPTEOffset() * 80.0;
    info.smpteOffset = offset > -2.0e9 && offset < 2.0e9 ? static_cast<VstInt32>(offset) : 0;
    // Codes beyond the table are taken as "no SMPTE".
    const int code = transport->GetSMPTEFrameRate();
    const bool knownCode = code > 0 && code < static_cast<int>(std::size(kSMPTEFrameRates));
    info.smpteFrameRate = knownCode ? kSMPTEFrameRates[code] : 0;
    if (knownCode)
        info.flags |= kVstSmpteValid;
    else
        info.flags &= ~kVstSmpteValid;

    info.nanoSeconds = HostClockNanoseconds();
    CompleteTimeInfo(info);
}

VstTimeInfo* CVSTAudioProcessor::AnswerTimeRequest()
{
    if (!IsTimeInfoWanted())
    {
        SetTimeInfoWanted();
        // The block did not fill the record (nothing had asked for it yet): an effect asking
        // without announcing it first would otherwise read, for this block, a position of 0
        // flagged valid wherever the transport is.
        if (IsProcessingOnThisThread())
        {
            FillTimeInfo(m_blockTransport);
            if (m_pieceOffset > 0)
                AdvanceTimeInfo(m_pieceOffset);
        }
    }
    return &m_timeInfo;
}

void CVSTAudioProcessor::AdvanceTimeInfo(int frames)
{
    VstTimeInfo& info = m_timeInfo;
    info.samplePos += frames;
    if ((info.flags & kVstTempoValid) != 0 && info.sampleRate > 0.0)
        info.ppqPos += frames / info.sampleRate * info.tempo / 60.0;
    info.flags &= ~kVstTransportChanged;
}

void CVSTAudioProcessor::Process(const DSP::CProcessData& data)
{
    if (!m_started.load(std::memory_order_acquire) || m_pieceFrames <= 0 ||
        m_effect->processReplacing == nullptr)
    {
        // Not resumed (or nothing to call): the effect must not run, and nothing stale may leave.
        SilenceOutputs(data, GetEffectOutputCount(m_effect));
        return;
    }
    const int effectInputs = GetEffectInputCount(m_effect);
    const int effectOutputs = GetEffectOutputCount(m_effect);
    if (m_inputCapacity < effectInputs || m_outputCapacity < effectOutputs)
    {
        // Grown without a set-up yet: handed fewer channel pointers than it has, the effect would
        // write past them, and nothing may be allocated here. It waits for the set-up.
        m_ioChanged.store(true, std::memory_order_release);
        PassThrough(data);
        return;
    }
    if (IsTimeInfoWanted())
        FillTimeInfo(data.transport);

    struct CProcessingScope
    {
        CProcessingScope(CVSTAudioProcessor& processor, const DSP::CProcessData& data)
            : m_processor(processor)
        {
            processor.m_processingThread.store(System::GetCurrentThreadId(), std::memory_order_relaxed);
            processor.m_blockTarget = data.midiOutput;
            processor.m_blockTransport = data.transport;
            processor.m_pieceOffset = 0;
        }
        ~CProcessingScope()
        {
            m_processor.m_blockTarget = nullptr;
            m_processor.m_blockTransport = nullptr;
            m_processor.m_processingThread.store(System::ThreadId{}, std::memory_order_relaxed);
        }
        CVSTAudioProcessor& m_processor;
    } scope(*this, data);

    // Nearly every block has nothing waiting: no call for it. A block without an output drops
    // what waits: kept, it would reach the first block that has one, long after it was played.
    if (m_effectMIDIWaiting.load(std::memory_order_acquire))
        DrainEffectMIDI(data.midiOutput);

    if (!m_softBypass)
    {
        const int latency = GetLatency();
        if (latency != m_bypassDelaySet || m_bypassDelayShort)
        {
            // Rings Upkeep made for a longer latency are taken at this boundary.
            m_bypassDelay.TakePrepared();
            m_bypassDelay.SetDelay(latency);
            m_bypassDelaySet = latency;
            m_bypassDelayShort =
                m_bypassDelay.GetChannelCount() > 0 && latency > m_bypassDelay.GetChannelCapacity(0);
        }
        if (IsBypassed())
        {
            m_bypassDelay.Process(data);
            // Without room, what was owed could not lead the next block, which would lose its own.
            if (data.midiInput != nullptr && m_missedReleasesRoom.load(std::memory_order_acquire) > 0)
                m_missedReleases.Miss(data.midiInput);
            return;
        }
        // Nothing to keep for a switch without latency.
        if (latency > 0)
            FeedBypassDelay(data);
    }

    const int inputs = std::min(effectInputs, m_inputCapacity);
    const int outputs = std::min(effectOutputs, m_outputCapacity);
    const int frames = data.sampleCount;
    // The first block after a bypass of ours leads with what the effect missed meanwhile.
    const DSP::IConstMIDIEvents* midiInput = m_missedReleases.TakeWith(data.midiInput);
    // A chain hands every slot its bus's list, which is empty in nearly every block: asked once,
    // not once a piece through a call.
    if (midiInput != nullptr && midiInput->GetCount() == 0)
        midiInput = nullptr;
    for (int start = 0; start < frames;)
    {
        const int piece = std::min(frames - start, m_pieceFrames);
        m_pieceOffset = start;
        if (midiInput != nullptr)
            SendEvents(*midiInput, frames, start, piece);
        if (!ProcessLookedUp(data, start, piece, inputs, outputs))
            ProcessStreams(data, start, piece, inputs, outputs);
        start += piece;
        if (start < frames && IsTimeInfoWanted())
            AdvanceTimeInfo(piece);
    }
}

inline bool CVSTAudioProcessor::ProcessLookedUp(const DSP::CProcessData& data, int start, int frames, int inputs,
                                                int outputs)
{
    const DSP::CInPlaceChannels* channels = DSP::CInPlaceChannels::For(data);
    if (channels == nullptr || inputs != outputs || inputs > kStackChannels || channels->GetHeldCount() < inputs)
        return false;
    // On the stack, which is in the cache already.
    float* inputList[kStackChannels];
    float* outputList[kStackChannels];
    float* const* samples = channels->GetSamples();
    for (int i = 0; i < inputs; ++i)
    {
        inputList[i] = samples[i] + start;
        outputList[i] = samples[i] + start;
    }
    m_effect->processReplacing(m_effect, inputList, outputList, frames);
    channels->NoteWrittenThrough();
    return true;
}

void CVSTAudioProcessor::ProcessStreams(const DSP::CProcessData& data, int start, int frames, int inputs, int outputs)
{
    const int blockInputs = data.inputs != nullptr ? data.inputs->GetCount() : 0;
    const int blockOutputs = data.inputs == data.outputs ? blockInputs
                             : data.outputs != nullptr   ? data.outputs->GetCount()
                                                         : 0;

    // In place (as a chain runs its slots), every channel contiguous: each stream is asked once
    // for both sides. Any other case, or a stream without samples, takes the general way below,
    // which asks again; asking twice changes nothing. The pointer lists of a few channels live on
    // the stack: the members' buffers would be two more cache lines to fetch for every slot.
    if (data.inputs != nullptr && data.inputs == data.outputs && inputs == outputs && blockInputs >= inputs)
    {
        float* stackInputs[kStackChannels] = {};
        float* stackOutputs[kStackChannels] = {};
        const bool onStack = inputs <= kStackChannels;
        float** inputList = onStack ? stackInputs : m_inputPointers.data();
        float** outputList = onStack ? stackOutputs : m_outputPointers.data();
        bool direct = true;
        for (int i = 0; i < inputs && direct; ++i)
        {
            DSP::IAudioStream& stream = data.outputs->GetAt(i);
            const float* x = std::as_const(stream).GetData();
            float* y = stream.GetStride() == 1 && x != nullptr ? stream.GetWritableData() : nullptr;
            direct = y != nullptr;
            if (direct)
            {
                inputList[i] = const_cast<float*>(x) + start;
                outputList[i] = y + start;
            }
        }
        if (direct)
        {
            m_effect->processReplacing(m_effect, inputList, outputList, frames);
            return;
        }
    }

    for (int i = 0; i < inputs; ++i)
    {
        // A mono source feeds every input of the effect.
        const DSP::IAudioStream* source = i < blockInputs    ? &data.inputs->GetAt(i)
                                          : blockInputs == 1 ? &data.inputs->GetAt(0)
                                                             : nullptr;
        const float* samples = source != nullptr ? source->GetData() : nullptr;
        if (samples != nullptr && i < blockInputs && source->GetStride() == 1)
        {
            m_inputPointers[static_cast<std::size_t>(i)] = const_cast<float*>(samples) + start;
            continue;
        }
        // Only here: the scratch is seldom needed, and its buffer is one more cache line to fetch.
        float* scratch = m_inputScratch.data() + static_cast<std::size_t>(i) * m_scratchFrames;
        if (samples != nullptr)
        {
            const int stride = source->GetStride();
            const float* x = samples + static_cast<std::ptrdiff_t>(start) * stride;
            for (int k = 0; k < frames; ++k, x += stride)
                scratch[k] = *x;
        }
        else
        {
            std::fill(scratch, scratch + frames, 0.0f);
        }
        m_inputPointers[static_cast<std::size_t>(i)] = scratch;
    }

    // Whether some output goes through the scratch and must be copied back after the call.
    bool anyStrided = false;
    for (int j = 0; j < outputs; ++j)
    {
        float* target = nullptr;
        if (j < blockOutputs)
        {
            DSP::IAudioStream& stream = data.outputs->GetAt(j);
            if (stream.GetStride() == 1)
            {
                if (float* samples = stream.GetWritableData())
                    target = samples + start;
            }
            else
                anyStrided = true;
        }
        if (target == nullptr)
            target = m_outputScratch.data() + static_cast<std::size_t>(j) * m_scratchFrames;
        m_outputPointers[static_cast<std::size_t>(j)] = target;
    }

    m_effect->processReplacing(m_effect, m_inputPointers.data(), m_outputPointers.data(), frames);

    const int copied =
        anyStrided ? std::min({blockOutputs, outputs, m_configuration.GetOutputs().GetCount()}) : 0;
    for (int j = 0; j < copied; ++j)
    {
        DSP::IAudioStream& stream = data.outputs->GetAt(j);
        if (stream.GetStride() == 1)
            continue;
        float* y = stream.GetWritableData();
        if (y == nullptr)
            continue;
        const int stride = stream.GetStride();
        const float* scratch = m_outputScratch.data() + static_cast<std::size_t>(j) * m_scratchFrames;
        y += static_cast<std::ptrdiff_t>(start) * stride;
        for (int k = 0; k < frames; ++k, y += stride)
            *y = scratch[k];
    }
}

void CVSTAudioProcessor::SendEvents(const DSP::IConstMIDIEvents& midiInput, int blockFrames, int start,
                                    int frames)
{
    const int total = midiInput.GetCount();
    const bool lastPiece = start + frames >= blockFrames;
    VstEvents* events = m_eventRoom.GetList();
    int count = 0;
    for (int e = 0; e < total; ++e)
    {
        const MIDI::IConstMIDIEvent& event = midiInput.GetAt(e);
        const int frame = EventFrame(event.GetTime());
        // Events past the block's end go with the last piece, at its last frame.
        if (frame < start || (!lastPiece && frame >= start + frames))
            continue;
        if (count == m_midiInputCapacity)
        {
            events->numEvents = count;
            Dispatch(m_effect, effProcessEvents, 0, 0, events);
            count = 0;
        }
        VstMidiEvent& record = m_eventRoom.Record(count++);
        record = VstMidiEvent{};
        record.type = kVstMidiType;
        record.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
        record.deltaFrames = std::min(frame - start, frames - 1);
        if (const std::uint8_t* bytes = event.GetData())
        {
            const int size = std::clamp(event.GetSize(), 0, 4);
            for (int b = 0; b < size; ++b)
                record.midiData[b] = static_cast<char>(bytes[b]);
        }
    }
    if (count == 0)
        return;
    events->numEvents = count;
    Dispatch(m_effect, effProcessEvents, 0, 0, events);
}

void CVSTAudioProcessor::DrainEffectMIDI(MIDI::IMIDITarget* target)
{
    if (!m_effectMIDIWaiting.load(std::memory_order_acquire) || !m_lock.TryLock())
        return;
    if (m_effectMIDI.GetCount() > 0)
    {
        if (target != nullptr)
            target->ReceiveEvents(m_effectMIDI.GetEvents());
        m_effectMIDI.Clear();
    }
    m_effectMIDIWaiting.store(false, std::memory_order_release);
    m_lock.Unlock();
}

bool CVSTAudioProcessor::KeepEffectEvents(const VstEvents* events)
{
    const bool accepted = DeliverEffectEvents(events, m_effectMIDI, 0);
    if (m_effectMIDI.GetCount() > 0)
        m_effectMIDIWaiting.store(true, std::memory_order_release);
    return accepted;
}

bool CVSTAudioProcessor::DeliverEffectEvents(const VstEvents* events, MIDI::IMIDITarget& target,
                                             int timeOffset)
{
    const VstInt32 count = std::min(events->numEvents, kMaxEffectEventsPerCall);
    VstEvent* const* slots = reinterpret_cast<VstEvent* const*>(
        reinterpret_cast<const unsigned char*>(events) + offsetof(VstEvents, events));
    bool accepted = true;
    for (VstInt32 i = 0; i < count; ++i)
    {
        const VstEvent* event = slots[i];
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        MIDI::CMIDIEvent received;
        std::uint8_t* bytes = received.GetWritableData();
        for (int b = 0; b < 4; ++b)
            bytes[b] = static_cast<std::uint8_t>(midi->midiData[b]);
        received.SetTime(static_cast<double>(midi->deltaFrames) + timeOffset);
        // A VST 2 MIDI event has no length of its own: a message is as long as its status byte
        // says. Running status and System Exclusive do not fit such an event; they keep the three
        // bytes it holds.
        const int length = MIDI::GetMessageLength(bytes[0]);
        received.SetSize(length > 0 ? length : 3);
        accepted = target.ReceiveEvent(received) && accepted;
    }
    return accepted;
}

bool CVSTAudioProcessor::ReceiveEffectEvents(const VstEvents* events)
{
    if (events == nullptr || events->numEvents <= 0)
        return false;
    if (IsProcessingOnThisThread())
    {
        // A block without a MIDI output sends them nowhere.
        if (m_blockTarget == nullptr)
            return true;
        return DeliverEffectEvents(events, *m_blockTarget, m_pieceOffset);
    }
    Core::CAutoLock lock(m_lock);
    return KeepEffectEvents(events);
}

} // namespace Velto::Audio::VSTHost
