/*
 * Runs one effect instance between the host and the plug-in core. The constructor gives the core a
 * first setup, makes stream arrays for the largest channel layout, and connects the parameter
 * adapters; Configure then picks the layout for the host's channel counts. Render gathers the
 * block's MIDI, wraps the host's buffers as streams, runs the filter when the core's lock is free,
 * and stores due output values in the adapters, whose host calls wait for DeliverPending on the
 * main thread. Events of a block the filter did not run stay in m_blockEvents for the next one,
 * except when there is no filter.
 */
#include "protools/adapter/RTASPluginInstance.h"

#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/ChannelNegotiation.h"
#include "audio/dsp/Filter.h"
#include "audio/dsp/FilterBypassManager.h"
#include "audio/dsp/OutputDataSync.h"
#include "audio/dsp/ProcessData.h"
#include "audio/midi/BufferMIDITarget.h"
#include "protools/adapter/RTASMIDITarget.h"
#include "protools/adapter/RTASProcessGroup.h"
#include "protools/adapter/RTASTransportInfo.h"
#include "protools/library/process/EffectMIDIClient.h"
#include "protools/library/process/EffectMIDINode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace VeltoExt::RTASPlugin
{

namespace
{

using Velto::Audio::DSP::CAudioStream;
using Velto::Audio::DSP::IIOConfiguration;

// A page holds eight controls but takes sixteen words in the table; BuildPageTable fills the other
// eight with zeros.
constexpr int kPageSize = 8;
constexpr int kPageWords = 16;

// The most input and output channels of the main and of every listed configuration.
void GetMostChannels(const Velto::Audio::DSP::IProcessInfo& info, int& inputs, int& outputs)
{
    // The main lists are the starting point and each configuration can only raise the counts: a
    // main layout of 2 in and 2 out with a listed one of 1 in and 6 out gives 2 and 6.
    inputs = info.GetInputs().GetCount();
    outputs = info.GetOutputs().GetCount();
    const auto& list = info.GetConfigurations();
    for (int i = 0; i < list.GetCount(); ++i)
    {
        inputs = std::max(inputs, list.GetAt(i).GetInputs().GetCount());
        outputs = std::max(outputs, list.GetAt(i).GetOutputs().GetCount());
    }
}

// Sixteen samples at a time in four-float vectors: a silent block is scanned whole every block, and
// a sample at a time that costs more than the silent path saves. The comparisons are those of one
// sample at a time (a NaN is not loud).
bool IsSilent(const float* samples, int frames)
{
    using CFour = float __attribute__((vector_size(16)));
    using CMask = std::int32_t __attribute__((vector_size(16)));
    constexpr float kThreshold = CRTASPluginInstance::kSilenceThreshold;
    const CFour threshold = {kThreshold, kThreshold, kThreshold, kThreshold};
    // Clearing the sign bit gives the absolute value, so one comparison covers both polarities.
    const CMask magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    int f = 0;
    // Whole groups of sixteen only: for 40 frames this loop covers samples 0 to 31 and the plain
    // loop below the last 8, so nothing is read past the buffer.
    for (; f + 16 <= frames; f += 16)
    {
        CMask loud = {};
        for (int k = 0; k < 16; k += 4)
        {
            CFour x;
            // Copying the four floats in puts no demand on the alignment of the host's buffer,
            // which a direct vector load would.
            std::memcpy(&x, samples + f + k, sizeof(x));
            x = reinterpret_cast<CFour>(reinterpret_cast<CMask>(x) & magnitude);
            // Each lane turns to all ones where its sample is above the threshold. Or-ing the four
            // vectors lets one test decide for sixteen samples; a sample equal to the threshold
            // counts as silent.
            loud |= x > threshold;
        }
        if ((loud[0] | loud[1] | loud[2] | loud[3]) != 0)
            return false;
    }
    for (; f < frames; ++f)
        if (std::fabs(samples[f]) > kThreshold)
            return false;
    // Zero frames also end here, so an empty block counts as silent.
    return true;
}

// Every sample +0.0 (a -0.0 is a sample like another): bit patterns or-ed sixteen at a time.
bool IsAllZero(const float* samples, int frames)
{
    using CMask = std::int32_t __attribute__((vector_size(16)));
    int f = 0;
    CMask bits = {};
    for (; f + 16 <= frames; f += 16)
    {
        for (int k = 0; k < 16; k += 4)
        {
            CMask x;
            std::memcpy(&x, samples + f + k, sizeof(x));
            bits |= x;
        }
        // Stricter than IsSilent: a sample below the threshold but not zero sets bits here and
        // ends the scan.
        if ((bits[0] | bits[1] | bits[2] | bits[3]) != 0)
            return false;
    }
    for (; f < frames; ++f)
        if (std::bit_cast<std::uint32_t>(samples[f]) != 0)
            return false;
    return true;
}

} // namespace

// A null core makes the standard one. m_core is initialised from *m_coreOwner, and members are
// initialised in the order of their declaration, so the owner has to stay declared ahead of it
// whatever the order written here.
CRTASPluginInstance::CRTASPluginInstance(const Velto::Audio::Plugin::CPluginInternalsParams& params,
                                         IRTASControlHost* host, std::uint32_t manufacturerCode,
                                         Velto::Audio::Plugin::CAudioPluginInternalsBase* core)
    : m_coreOwner(core != nullptr ? core : new Velto::Audio::Plugin::CAudioPluginInternals(params)),
      m_core(*m_coreOwner), m_chunk(manufacturerCode, *this)
{
    // The core is set up before the host has named a block size or channels; -1 is also what
    // SetSampleRate passes on when the core reports no positive block size.
    Velto::Audio::DSP::CProcessSetup first;
    first.resetToDefaults = true;
    first.maxBlockSize = -1;
    first.variationCapacity = 2;
    m_core.SetProcessingInfo(m_sampleRate, first);

    // The arrays are sized once for the largest layout, so a later Configure needs no new ones.
    // Render cuts its channel counts to these sizes, and without a filter no arrays are made.
    if (const Velto::Audio::DSP::IFilter* filter = m_core.GetFilter())
    {
        GetMostChannels(filter->GetProcessInfo(), m_inputStreamCount, m_outputStreamCount);
        if (m_inputStreamCount > 0)
            m_inputStreams.reset(new CAudioStream[static_cast<std::size_t>(m_inputStreamCount)]);
        if (m_outputStreamCount > 0)
            m_outputStreams.reset(new CAudioStream[static_cast<std::size_t>(m_outputStreamCount)]);
    }

    auto& controller = m_core.GetMIDIController();
    // Host control indices run on from the inputs to the outputs: with 5 inputs, these take 1 to 5
    // and the first output takes 6. ApplyControlValue undoes the same numbering, so the two must
    // change together.
    m_inputs.Fill(host, m_core.GetInputParamInfos(), &controller.GetInputCCSettings(), 1);
    m_outputs.Fill(host, m_core.GetOutputParamInfos(), &controller.GetOutputCCSettings(), m_inputs.GetCount() + 1);
    m_core.Connect(&m_inputs, &m_outputs, nullptr, nullptr);
    const auto& changes = m_inputs.GetChanges();
    // The core gets the address of the count, not its value, so that it sees every store an input
    // adapter makes later.
    m_core.SetInputChangeCount(&changes.GetCount());
    m_core.SetInputChangedWords(changes.GetWords(), changes.GetWordCount());

    // Three bytes are the length of a MIDI controller change, and UpdateHostOutputs sends no more
    // than that from this event.
    m_outgoingEvent.SetSize(3);
    // ReadMIDIInput stops adding at kMaxBlockEvents, so with this room reserved the vector never
    // grows on the audio thread. The clear below keeps the capacity.
    m_blockEvents.reserve(kMaxBlockEvents);
    // The events a busy block brings are written here, not first on the audio thread: a page the
    // render path touched first would have it wait on the kernel.
    m_blockEvents.resize(Velto::Audio::MIDI::CBufferMIDITarget::kBusyBlockEvents);
    m_blockEvents.clear();
    // Stays null when there is no filter or the filter does not count lost events; Render checks
    // for that before each use.
    m_lostMIDICounter = dynamic_cast<Velto::Audio::MIDI::ILostMIDICounter*>(m_core.GetFilter());
}

CRTASPluginInstance::~CRTASPluginInstance()
{
    // The body runs before any member is destroyed, so the core shuts down while the adapters it
    // was connected to still exist.
    m_core.Shutdown();
}

// --- configuration --------------------------------------------------------------------------------

int CRTASPluginInstance::FindConfigurationIndex(int hostInputs, int hostOutputs) const
{
    // Returns the filter's own configuration index, not the position in the offered list, and the
    // first match wins. A filter that lists no configurations and a channel pair that none offers
    // both give -1, which Configure passes on unchanged.
    const Velto::Audio::DSP::IFilter* filter = m_core.GetFilter();
    if (filter == nullptr || filter->GetProcessInfo().GetConfigurations().GetCount() == 0)
        return -1;
    const Velto::Audio::DSP::IProcessInfo& info = filter->GetProcessInfo();
    const Velto::Core::Array<int> offered = Velto::Audio::DSP::ListHostConfigurations(info);
    for (int n = 0; n < offered.GetCount(); ++n)
    {
        int inputs = 0;
        int outputs = 0;
        GetHostChannelCounts(VeltoExt::RTASPlugin::GetConfiguration(info, offered[n]), inputs, outputs);
        if (inputs == hostInputs && outputs == hostOutputs)
            return offered[n];
    }
    return -1;
}

const IIOConfiguration& CRTASPluginInstance::GetConfiguration(int k) const
{
    // The filter is not checked here, so callers must know that there is one; Configure returns
    // early without it. The full qualification is needed because this member hides the free
    // function of the same name.
    return VeltoExt::RTASPlugin::GetConfiguration(m_core.GetFilter()->GetProcessInfo(), k);
}

void CRTASPluginInstance::Configure(double sampleRate, int maxBlockSize, int hostInputs, int hostOutputs, bool reset)
{
    if (m_core.GetFilter() == nullptr)
        return;
    const int k = FindConfigurationIndex(hostInputs, hostOutputs);
    const IIOConfiguration& configuration = GetConfiguration(k);
    const auto& inputBuses = configuration.GetInputBuses();
    const auto& outputBuses = configuration.GetOutputBuses();
    // Buses, where the configuration has them, replace the flat output list: buses of 2 and 6
    // channels give 8 outputs.
    int outputs = configuration.GetOutputs().GetCount();
    if (outputBuses.GetCount() > 0)
    {
        outputs = 0;
        for (int b = 0; b < outputBuses.GetCount(); ++b)
            outputs += outputBuses.GetAt(b).GetChannelCount();
    }
    // Only the first two input buses count, the main one and the side chain: buses of 2, 1 and 4
    // channels give 3 inputs. Without buses the host's own input count stands.
    int inputs = hostInputs;
    if (inputBuses.GetCount() > 0)
    {
        inputs = 0;
        for (int b = 0; b < std::min(inputBuses.GetCount(), 2); ++b)
            inputs += inputBuses.GetAt(b).GetChannelCount();
    }
    Velto::Audio::DSP::CProcessSetup setup;
    setup.resetToDefaults = reset;
    setup.maxBlockSize = maxBlockSize;
    setup.variationCapacity = 1;
    setup.ioConfigurationIndex = k;
    setup.inputChannelCount = inputs;
    setup.outputChannelCount = outputs;
    m_core.SetProcessingInfo(sampleRate, setup);
    m_sampleRate = sampleRate;
    // The second input bus is the side chain. Its channel count goes through an atomic because
    // Render reads it on the audio thread to spread the key input.
    m_sideChain.store(inputBuses.GetCount() > 1, std::memory_order_release);
    m_sideChainChannels.store(inputBuses.GetCount() > 1 ? inputBuses.GetAt(1).GetChannelCount() : 0,
                              std::memory_order_release);
    // The larger count is the bound: a host with 2 outputs around a filter with 1 stores 2.
    m_hostOutputChannels.store(std::max(hostOutputs, outputs), std::memory_order_release);
}

void CRTASPluginInstance::SetSampleRate(double sampleRate, int hostInputs, int hostOutputs)
{
    // The comparison is exact, against the rate of the last Configure, so a host that repeats the
    // same rate does not set up the core again.
    if (sampleRate == m_sampleRate || m_core.GetFilter() == nullptr)
        return;
    // The block size and channels stay as configured: only the rate changes, without a reset.
    const double maxBlock = m_core.GetMaxBlockSize().GetValue();
    Configure(sampleRate, maxBlock > 0.0 ? static_cast<int>(maxBlock) : -1, hostInputs, hostOutputs, false);
}

int CRTASPluginInstance::GetLatency()
{
    return m_core.GetBypassManager().GetLatency();
}

// --- controls -------------------------------------------------------------------------------------

bool CRTASPluginInstance::ApplyControlValue(std::int32_t index, std::int32_t value)
{
    // With 3 inputs and 2 outputs, indices 1 to 3 reach input adapters 0 to 2, indices 4 and 5
    // reach output adapters 0 and 1, and 0 or 6 is refused.
    const int inputs = m_inputs.GetCount();
    const int outputs = m_outputs.GetCount();
    if (index < 1 || index > inputs + outputs)
        return false;
    // Control 1 switches the bypass and then still goes on to its own adapter, so its stored value
    // follows as well. Zero itself means not bypassed.
    if (index == 1)
        SetBypass(value > 0);
    if (index <= inputs)
        m_inputs.Adapter(index - 1).SetFromControlValue(value);
    else
        m_outputs.Adapter(index - inputs - 1).SetFromControlValue(value);
    return true;
}

void CRTASPluginInstance::DeliverPending()
{
    // The inputs take part too, because a MIDI-driven change can store an input value on the audio
    // thread and leave the host call waiting.
    m_inputs.DeliverPending();
    m_outputs.DeliverPending();
}

std::vector<std::int16_t> CRTASPluginInstance::BuildPageTable(int controls)
{
    std::vector<std::int16_t> table;
    if (controls <= 0)
        return table;
    // Rounds up: 10 controls need (10 + 7) / 8 = 2 pages. The table is then 16, 2, 32, followed by
    // two pages of 16 words and two closing zeros, 37 words in all, which is what the reserve asks
    // for.
    const int pages = (controls + kPageSize - 1) / kPageSize;
    table.reserve(static_cast<std::size_t>(3 + pages * kPageWords + 2));
    table.push_back(kPageWords);
    table.push_back(static_cast<std::int16_t>(pages));
    table.push_back(static_cast<std::int16_t>(kPageWords * pages));
    for (int p = 0; p < pages; ++p)
        for (int w = 0; w < kPageWords; ++w)
        {
            const int control = p * kPageSize + w + 1;
            // The test on w matters as much as the one on the count: word 8 of the first page
            // works out to control 9, which belongs at the start of the second page. For 10
            // controls that page holds 9, 10 and fourteen zeros.
            table.push_back(static_cast<std::int16_t>(w < kPageSize && control <= controls ? control : 0));
        }
    table.push_back(0);
    table.push_back(0);
    return table;
}

// --- state ----------------------------------------------------------------------------------------

bool CRTASPluginInstance::SerializeState(Velto::Serialization::IWriteDataStream& stream) const
{
    return m_core.SerializePresetState(stream);
}

bool CRTASPluginInstance::DeSerializeState(const Velto::Serialization::IReadDataStream& stream)
{
    return m_core.DeSerializePresetState(stream);
}

// --- render ---------------------------------------------------------------------------------------

void CRTASPluginInstance::ReadMIDIInput(const SBlock& block)
{
    if (block.midiPackets == nullptr || block.midiPacketCount <= 0)
        return;
    // The host's count is not trusted beyond the buffer it filled.
    const std::int32_t count = std::min(block.midiPacketCount, std::max(block.midiPacketCapacity, 0));
    bool controllerChange = false;
    // One event object serves all packets, and the vector keeps copies of it. The size is set
    // before the bytes are written, so that the event's data has the packet's length.
    Velto::Audio::MIDI::CMIDIEvent event;
    for (std::int32_t p = 0; p < count; ++p)
    {
        const SFicMIDIPacket& packet = block.midiPackets[p];
        // A packet with an impossible length is passed over entirely: it does not count as lost
        // and the core does not see it.
        if (packet.fLength < 0 || packet.fLength > kFicMIDIPacketMaxBytes)
            continue;
        event.SetSize(packet.fLength);
        std::memcpy(event.GetWritableData(), packet.fBytes, static_cast<std::size_t>(packet.fLength));
        // The unsigned step keeps a time stamp with its top bit set from becoming a negative time.
        event.SetTime(static_cast<double>(static_cast<std::uint32_t>(packet.fTimeStamp)));
        // An event beyond the room is lost only to the filter's list; the call below still gets
        // it, so a controller change in it can still move a parameter.
        if (static_cast<int>(m_blockEvents.size()) < kMaxBlockEvents)
            m_blockEvents.push_back(event);
        else
            ++m_blockLostMIDI;
        // The call stands left of the || so that it runs for every event; the other way round, the
        // first controller change would keep later events from being applied.
        controllerChange = m_core.ApplyMIDIInputEvent(event, m_blockCCMessage) || controllerChange;
    }
    // Published once per block, after the loop, with the message as the last applied event left
    // it.
    if (controllerChange)
        m_core.GetMIDIController().GetLastCCMessage().Set(m_blockCCMessage, true);
}

void CRTASPluginInstance::SilenceOutputs(const SBlock& block) const
{
    if (block.outputs == nullptr || block.frames <= 0)
        return;
    // Both limits count: the block's own channel count and the bound Configure stored. Channels
    // without a buffer are skipped.
    const int channels = std::min(block.hostOutputs, GetHostOutputChannels());
    for (int c = 0; c < channels; ++c)
        if (block.outputs[c] != nullptr)
            std::fill(block.outputs[c], block.outputs[c] + block.frames, 0.0f);
}

void CRTASPluginInstance::CarryMIDIToTheNextBlock()
{
    // The old times belonged to a block that has passed, so an event at time 300 plays at the
    // start of the next block. Order is kept, because new events are appended behind these.
    for (Velto::Audio::MIDI::CMIDIEvent& event : m_blockEvents)
        event.SetTime(0.0);
}

void CRTASPluginInstance::Render(const SBlock& block)
{
    // Reading comes first so that a block which ends early below still takes in its MIDI; the list
    // may already hold events carried over from the block before.
    ReadMIDIInput(block);
    Velto::Audio::DSP::IFilter* filter = m_core.GetFilter();
    if (filter == nullptr)
    {
        // Shut down: this block is silence, and its events go nowhere.
        SilenceOutputs(block);
        m_blockEvents.clear();
        return;
    }
    // Once this has returned true, the path must reach EndProcessing near the end, so no early
    // return may be added in between.
    if (!m_core.BeginProcessing())
    {
        // New settings are being applied: this block is silence.
        SilenceOutputs(block);
        CarryMIDIToTheNextBlock();
        return;
    }
    // What the block's room left out is counted with the filter's own losses of this block (kept
    // for the next block the filter runs when it does not run this one).
    if (m_blockLostMIDI > 0)
    {
        // The total is atomic for readers on other threads; relaxed order is enough since no other
        // data hangs on it.
        m_lostMIDIInput.fetch_add(m_blockLostMIDI, std::memory_order_relaxed);
        if (m_lostMIDICounter != nullptr)
            m_lostMIDICounter->CountLostInput(m_blockLostMIDI);
        m_blockLostMIDI = 0;
    }
    const int frames = std::max(block.frames, 0);
    // The filter's channels as last configured, which its bypass manager keeps.
    Velto::Audio::DSP::CFilterBypassManager& bypass = m_core.GetBypassManager();
    // The manager's counts are cut to the arrays made in the constructor, which the indices below
    // must not leave.
    const int inputCount = std::min(bypass.GetFilterInputCount(), m_inputStreamCount);
    const int outputCount = std::min(bypass.GetFilterOutputCount(), m_outputStreamCount);
    const int sideChainChannels = m_sideChainChannels.load(std::memory_order_acquire);
    const int hostInputs = block.inputs != nullptr ? std::clamp(block.hostInputs, 0, inputCount) : 0;
    const int hostOutputs =
        block.outputs != nullptr ? std::clamp(std::min(block.hostOutputs, GetHostOutputChannels()), 0, outputCount) : 0;
    const bool useSideChain = HasSideChain() && block.sideChain != nullptr;

    bool silent = true;
    // The index runs on through three loops. With 4 filter inputs, 2 host inputs and a one-channel
    // side chain, 0 and 1 read the host, 2 reads the key input and 3 reads the idle sample.
    int i = 0;
    for (; i < hostInputs; ++i)
    {
        float* samples = const_cast<float*>(block.inputs[i]);
        m_inputStreams[static_cast<std::size_t>(i)].Set(samples, frames, 0, 1, false);
        // After the first loud channel the && skips the scan of the remaining ones.
        silent = silent && IsSilent(samples, frames);
    }
    if (useSideChain)
    {
        // Every side-chain channel reads the host's one side-chain buffer. A key input the host
        // feeds with zeros (none chosen) reads as the idle input, so that the chain's copies of it
        // are silence, which its later steps skip.
        float* samples = const_cast<float*>(block.sideChain);
        const bool zeros = IsAllZero(samples, frames);
        // A buffer found to be all zeros is silent already, which saves the second scan.
        silent = silent && (zeros || IsSilent(samples, frames));
        for (int s = 0; s < sideChainChannels && i < inputCount; ++s, ++i)
        {
            if (zeros)
                m_inputStreams[static_cast<std::size_t>(i)].Set(&m_silentInput, frames, 0, 0, false);
            else
                m_inputStreams[static_cast<std::size_t>(i)].Set(samples, frames, 0, 1, false);
        }
    }
    // The fourth argument is 0 here and 1 for a host buffer: the stream stays on the single float
    // m_silentInput for all frames.
    for (; i < inputCount; ++i)
        m_inputStreams[static_cast<std::size_t>(i)].Set(&m_silentInput, frames, 0, 0, false);
    for (int o = 0; o < outputCount; ++o)
    {
        CAudioStream& stream = m_outputStreams[static_cast<std::size_t>(o)];
        // Filter outputs the host gave no channel for all write to the one float m_discardOutput,
        // so the filter can run its full layout.
        if (o < hostOutputs)
            stream.Set(block.outputs[o], frames, 0, 1, false);
        else
            stream.Set(&m_discardOutput, frames, 0, 0, false);
    }
    // The stream objects live from block to block, so a silent mark set during the last block must
    // not stick to this block's samples.
    for (int s = 0; s < inputCount; ++s)
        m_inputStreams[static_cast<std::size_t>(s)].SetSilent(false);
    for (int s = 0; s < outputCount; ++s)
        m_outputStreams[static_cast<std::size_t>(s)].SetSilent(false);

    Velto::Audio::DSP::CAudioStreams inputs(inputCount, m_inputStreams.get(), false);
    Velto::Audio::DSP::CAudioStreams outputs(outputCount, m_outputStreams.get(), false);
    const CRTASTransportInfo transport(block.transport, m_core.GetSampleRate().GetValue());
    CRTASMIDITarget target(block.midiOutput);
    // Shows m_blockEvents to the filter as a list without copying it. It holds only a reference,
    // so the vector must stay unchanged until processing is over.
    struct CBlockEvents final : Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>
    {
        explicit CBlockEvents(const std::vector<Velto::Audio::MIDI::CMIDIEvent>& events) : m_events(events) {}
        int GetCount() const override { return static_cast<int>(m_events.size()); }
        const Velto::Audio::MIDI::IConstMIDIEvent& GetAt(int index) const override
        {
            return m_events[static_cast<std::size_t>(index)];
        }
        const std::vector<Velto::Audio::MIDI::CMIDIEvent>& m_events;
    } events(m_blockEvents);

    bypass.SetBypass(IsBypassed());
    const Velto::Audio::DSP::IConstFilterPropertiesVariations* variations = m_core.PrepareBlock(frames);
    Velto::Audio::DSP::CProcessData data;
    data.inputs = &inputs;
    data.outputs = &outputs;
    data.sampleCount = frames;
    data.variations = variations;
    data.midiInput = &events;
    data.midiOutput = block.midiOutput != nullptr ? &target : nullptr;
    data.transport = block.transport != nullptr ? &transport : nullptr;
    bool ran = false;
    // The audio thread only tries the lock and never waits; when another thread holds it, the
    // block becomes silence and its events are carried over.
    if (m_core.TryLockCore())
    {
        // A filter without inputs leaves the silent flag true because nothing was scanned; the
        // count test sends it through Process, so that a generator still sounds.
        if (silent && inputCount > 0)
            bypass.ProcessSilence(data);
        else
            bypass.Process(data);
        m_core.UnlockCore();
        ran = true;
    }
    else
    {
        SilenceOutputs(block);
    }
    // Runs whether or not the filter did, so that the output updates keep pace with the host's
    // frames.
    m_core.AdvanceOutputSync(frames);
    if (variations != nullptr)
        m_core.CommitVariations();

    // A filter without outputs passes the host's audio through untouched.
    if (outputCount == 0 && block.outputs != nullptr)
    {
        // A host with 1 input and 2 outputs gets its first channel copied and the second filled
        // with zeros.
        const int channels = std::min(block.hostOutputs, GetHostOutputChannels());
        for (int c = 0; c < channels; ++c)
        {
            if (block.outputs[c] == nullptr)
                continue;
            if (c < block.hostInputs && block.inputs != nullptr && block.inputs[c] != nullptr)
                std::copy(block.inputs[c], block.inputs[c] + frames, block.outputs[c]);
            else
                std::fill(block.outputs[c], block.outputs[c] + frames, 0.0f);
        }
    }

    Velto::Audio::DSP::IOutputDataSync* sync = m_core.GetOutputDataSync();
    if (sync != nullptr && sync->IsUpdateDue())
    {
        sync->Reset();
        UpdateHostOutputs(block.midiOutput);
    }
    else if (m_core.IsOutputsUpdatePending())
    {
        // Retries an update that failed earlier: the flag stays set until UpdateOutputs returns
        // true.
        m_core.SetOutputsUpdatePending(!m_core.UpdateOutputs(false));
    }
    m_core.EndProcessing();
    // Only events the filter was given in a run are dropped.
    if (ran)
        m_blockEvents.clear();
    else
        CarryMIDIToTheNextBlock();
}

bool CRTASPluginInstance::UpdateHostOutputs(CEffectMIDIBufferedOutputNode* midiOutput)
{
    Velto::Audio::DSP::IFilter* filter = m_core.GetFilter();
    if (filter == nullptr)
        return false;
    // When the lock is taken, the filter's values are not refreshed and the loop below works with
    // those it already has.
    if (m_core.TryLockCore())
    {
        filter->UpdateOutputParams();
        m_core.UnlockCore();
    }
    const Velto::Audio::DSP::IConstParamValues& values = filter->GetOutputParamValues();
    const int count = std::min(values.GetCount(), m_outputs.GetCount());
    for (int j = 0; j < count; ++j)
    {
        const double value = values.GetValue(j);
        CRTASParamAdapter& adapter = m_outputs.Adapter(j);
        // Most outputs hold their value from one update to the next (the meters of channels the
        // configuration does not use): their mappings, cold by now, are not looked at.
        if (!adapter.Holds(value))
        {
            const Velto::Audio::Plugin::IMIDICCSetting* mapping = adapter.GetMapping();
            // Automated outputs reach the host as edits, so that automation records them.
            adapter.SetFromCoreValue(value, mapping != nullptr && mapping->IsAutomationEnabled());
        }
        // Stands outside the test above, so the core is asked for a message on each output even
        // when the adapter's value did not change.
        if (midiOutput != nullptr && m_core.GetOutputMIDIEvent(j, m_outgoingEvent))
        {
            const int size = std::min(m_outgoingEvent.GetSize(), 3);
            const SFicMIDIPacket packet = MakeMIDIPacket(0.0, m_outgoingEvent.GetData(), size);
            // A full host buffer drops the controller change; the next change sends the new value.
            midiOutput->AppendPacket(&packet);
        }
    }
    // A false result marks the update as pending, and Render tries again in a later block without
    // waiting for the next due update.
    const bool updated = m_core.UpdateOutputs(false);
    m_core.SetOutputsUpdatePending(!updated);
    return updated;
}

} // namespace VeltoExt::RTASPlugin
