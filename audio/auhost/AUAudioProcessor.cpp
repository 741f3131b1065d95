/*
 * Runs a macOS Audio Unit as one processor of an audio chain: it lists the unit's channel layouts,
 * sets the unit up, renders blocks through it and answers its callbacks. Init stops the unit,
 * agrees on rate and formats, starts it again and sizes the buffers. Process cuts a block into
 * slices; each slice sends its MIDI, points the input buffers at samples and calls
 * AudioUnitRender, during which the unit may call back for input, transport and MIDI output. Those
 * callbacks read members that Process and RenderSlice set just before. A unit without a bypass
 * property is bypassed here, through a delay as long as its latency.
 */
#include "audio/auhost/AUAudioProcessor.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/ProcessData.h"
#include "audio/dsp/TransportInfo.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDIEventAccessors.h"
#include "audio/pluginhost/IOConfigurationQueries.h"
#include "core/Lock.h"
#include "platform/audiounit/MusicDevice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace Velto::Audio::AUHost
{

namespace
{

// The processor whose Process runs on this thread: MIDI the unit sends from inside its render may
// go straight to the block's target, with no lock.
thread_local const CAUAudioProcessor* t_processing = nullptr;

// A unit may hand us any count; this bounds the walk over its packet list.
constexpr UInt32 kMaxPacketsPerCall = 65536;
// Blocks announced larger than this are still rendered whole, in slices of this size.
constexpr int kMaxSliceFrames = 16384;
// The channel pairs read from a unit (512 bytes).
constexpr int kMaxChannelPairs = 128;
// With the "any number" pairs, each side offers 1 to this many channels.
constexpr int kAnyChannelsUpTo = 8;

constexpr UInt32 kFloatFormatFlags =
    kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;

// Hands each message of a packet to the target on its own: CoreMIDI packs the messages that share
// a time stamp into one packet, with running status, and real-time bytes may come between the
// bytes of a message. System Exclusive longer than an event holds, stray data bytes and a message
// the packet cuts off are left out.
void DeliverPacket(const Byte* data, int length, double time, MIDI::IMIDITarget& target)
{
    MIDI::CMIDIEvent message;
    message.SetTime(time);
    std::uint8_t* bytes = message.GetWritableData();
    // The last channel status, kept so that data bytes without a status of their own can start a
    // message. The bytes 90 3C 64 3E 64 give two messages, 90 3C 64 and 90 3E 64.
    std::uint8_t running = 0;
    // Bytes collected so far and bytes the current message takes; have is 0 between messages. A
    // new status byte restarts the count, which drops an unfinished message.
    int have = 0;
    int need = 0;
    for (int i = 0; i < length; ++i)
    {
        const std::uint8_t byte = data[i];
        if (byte >= 0xF8)
        {
            // A real-time byte goes out through an event of its own, so the message being
            // collected, its count and the running status stay as they are: 90 F8 3C 64 delivers
            // F8 first and then 90 3C 64.
            MIDI::CMIDIEvent realTime;
            realTime.GetWritableData()[0] = byte;
            realTime.SetSize(1);
            realTime.SetTime(time);
            target.ReceiveEvent(realTime);
            continue;
        }
        if (byte == 0xF0)
        {
            int end = i + 1;
            while (end < length && data[end] != 0xF7)
                ++end;
            // The size counts both the F0 and the F7: for F0 01 F7 at i = 0, end is 2 and size is
            // 3. Without an F7, end reaches length, nothing is delivered and the outer loop ends.
            const int size = end - i + 1;
            if (end < length && size <= MIDI::CMIDIEvent::kDataBytes)
            {
                MIDI::CMIDIEvent sysEx;
                std::memcpy(sysEx.GetWritableData(), data + i, static_cast<std::size_t>(size));
                sysEx.SetSize(size);
                sysEx.SetTime(time);
                target.ReceiveEvent(sysEx);
            }
            // Continues after the F7, and clears the running status: data bytes that follow a
            // System Exclusive message have no status to belong to.
            i = end;
            running = 0;
            have = 0;
            continue;
        }
        if ((byte & 0x80) != 0)
        {
            // Only channel statuses, below F0, may be repeated as running status; a system status
            // clears it, so later data bytes are skipped until a new status arrives.
            running = byte < 0xF0 ? byte : 0;
            need = MIDI::GetMessageLength(byte);
            have = 0;
            if (need == 0)
                continue;
            // The event object is reused for the whole packet. Without the clearing, a two-byte
            // message would still hold the third byte of the message before it.
            std::memset(bytes, 0, MIDI::CMIDIEvent::kDataBytes);
            bytes[have++] = byte;
        }
        else
        {
            if (have == 0)
            {
                if (running == 0)
                    continue;
                // The first data byte after a complete message: the message is begun again from
                // the remembered status, and the byte is then added as if the status had been
                // sent.
                need = MIDI::GetMessageLength(running);
                std::memset(bytes, 0, MIDI::CMIDIEvent::kDataBytes);
                bytes[have++] = running;
            }
            bytes[have++] = byte;
        }
        if (have == need)
        {
            message.SetSize(need);
            target.ReceiveEvent(message);
            // Only the count goes back to 0; the running status stays, so the next data byte can
            // open another message of the same kind.
            have = 0;
        }
    }
}

// Seconds read from a unit as samples: 0 when not a number, never beyond int.
int SecondsToSamples(double seconds, double sampleRate)
{
    // Adding a half before the cast rounds to the nearest sample: 0.01 s at 48000 Hz gives 480.5
    // and so 480. The negated comparison also catches NaN, for which any comparison is false, and
    // the upper limit keeps the cast within int.
    const double samples = seconds * sampleRate + 0.5;
    if (!(samples > 0.0))
        return 0;
    return samples >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(samples);
}

// The sample offset of an event in its block; NaN and negative times count as 0.
int EventFrame(double time)
{
    // The limit lies below INT_MAX, so the cast is defined for huge or infinite times too.
    // Fractions are cut off: 12.9 is frame 12.
    constexpr double kLimit = 1.0e9;
    if (!(time > 0.0))
        return 0;
    return time >= kLimit ? static_cast<int>(kLimit) : static_cast<int>(time);
}

void SilenceOutputs(const DSP::CProcessData& data)
{
    if (data.outputs == nullptr)
        return;
    for (int j = 0; j < data.outputs->GetCount(); ++j)
        DSP::ClearStream(data.outputs->GetAt(j), data.sampleCount);
}

// A stream that holds the frames [start, start + frames).
bool Covers(const DSP::IAudioStream& stream, int start, int frames)
{
    return stream.GetLength() >= start + frames;
}

// One configuration to be listed: per side, a number of buses and the channels of each.
struct CConfigurationPlan
{
    // Only the first inputBuses and outputBuses entries of the arrays count; later entries may
    // hold values and are ignored when the plan is turned into a configuration.
    int inputBuses = 0;
    int outputBuses = 0;
    int inputChannels[CAUAudioProcessor::kMaxBuses] = {};
    int outputChannels[CAUAudioProcessor::kMaxBuses] = {};
};

void LayOutBuses(DSP::CIOConfiguration::Buses& buses, const int* channels, int count)
{
    buses.GetVector().SetSize(count, true);
    // Channels are numbered through all buses of one side without gaps: buses of 2, 1 and 2
    // channels start at channels 0, 2 and 3. Rendering uses these first channels as indexes into
    // the flat channel lists.
    int first = 0;
    for (int b = 0; b < count; ++b)
    {
        DSP::CBusInfo& bus = buses.GetVector()[b];
        bus.SetFirstChannel(first);
        bus.SetChannelCount(channels[b]);
        first += channels[b];
    }
}

int SumChannels(const int* channels, int count)
{
    int sum = 0;
    for (int b = 0; b < count; ++b)
        sum += channels[b];
    return sum;
}

void BuildConfiguration(DSP::CIOConfiguration& configuration, const CConfigurationPlan& plan)
{
    // The channel lists are as long as the sums over the buses, so they match the numbering
    // LayOutBuses gives: two buses of two channels make a list of four.
    const int inputs = SumChannels(plan.inputChannels, plan.inputBuses);
    const int outputs = SumChannels(plan.outputChannels, plan.outputBuses);
    configuration.GetInputList().GetVector().SetSize(inputs, true);
    configuration.GetOutputList().GetVector().SetSize(outputs, true);
    // A side without channels has no buses.
    LayOutBuses(configuration.GetInputBusList(), plan.inputChannels, inputs > 0 ? plan.inputBuses : 0);
    LayOutBuses(configuration.GetOutputBusList(), plan.outputChannels, outputs > 0 ? plan.outputBuses : 0);
}

} // namespace

// ---- Buffers -----------------------------------------------------------------------------------

void CAUAudioProcessor::CBufferList::Make(int buffers, int frames)
{
    // Makes the list headers only. mData stays null until RenderSlice points it at the samples of
    // a slice, so this object never owns audio memory. Zero or fewer buffers leave bytes null,
    // which the render code takes as having nothing to do.
    count = buffers;
    if (buffers <= 0)
    {
        bytes.reset();
        count = 0;
        return;
    }
    // AudioBufferList declares a single AudioBuffer and is meant to be allocated longer. In a
    // 64-bit build the array starts at byte 8 and each entry takes 16, so two buffers need 40
    // bytes. The maximum keeps the block at least as large as the declared struct.
    const std::size_t size =
        std::max(sizeof(AudioBufferList), offsetof(AudioBufferList, mBuffers) +
                                              static_cast<std::size_t>(buffers) * sizeof(AudioBuffer));
    bytes.reset(new unsigned char[size]());
    Get()->mNumberBuffers = static_cast<UInt32>(buffers);
    for (int i = 0; i < buffers; ++i)
    {
        AudioBuffer& buffer = (*this)[i];
        // One channel per buffer, because the stream format set in Init is non-interleaved.
        buffer.mNumberChannels = 1;
        buffer.mDataByteSize = static_cast<UInt32>(4 * (frames > 0 ? frames : 1024));
        buffer.mData = nullptr;
    }
}

// ---- Construction ------------------------------------------------------------------------------

CAUAudioProcessor::CAUAudioProcessor(AudioUnit unit)
    : m_params(unit), m_unit(unit), m_bypassDelay(1), m_unitMIDI(kMaxMIDIEvents)
{
    m_timeStamp.mHostTime = AudioGetCurrentHostTime();
    m_timeStamp.mFlags = kAudioTimeStampSampleHostTimeValid;

    // Must come first: it sets the bus counts that InstallCallbacks loops over, and the
    // configurations from which AllocateBuffers takes its sizes.
    BuildConfigurations();

    UInt32 size = 0;
    // The property has to exist and have a size. The answer decides whether the unit bypasses
    // itself or Process does it with m_bypassDelay and m_missedReleases.
    m_bypassSupported = m_unit != nullptr &&
                        AudioUnitGetPropertyInfo(m_unit, kAudioUnitProperty_BypassEffect,
                                                 kAudioUnitScope_Global, 0, &size, nullptr) == noErr &&
                        size != 0;
    AllocateBuffers();
    if (m_unit != nullptr)
        InstallCallbacks();
}

CAUAudioProcessor::~CAUAudioProcessor()
{
    // The parameters were built on the same unit, so they let go of it while it still exists.
    // After that the unit is uninitialised and then closed; this object owns it.
    m_params.Detach();
    if (m_unit != nullptr)
    {
        Stop();
        CloseComponent(m_unit);
        m_unit = nullptr;
    }
}

void CAUAudioProcessor::InstallCallbacks()
{
    // The unit keeps this as its context pointer in all the callbacks below, so the processor must
    // stay at the same address until the destructor closes the unit.
    const AURenderCallbackStruct input{&CAUAudioProcessor::RenderInput, this};
    for (int b = 0; b < m_inputBusCount; ++b)
        AudioUnitSetProperty(m_unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                             static_cast<AudioUnitElement>(b), &input, sizeof(input));
    const MIDIOutputCallbackStruct midi{&CAUAudioProcessor::ReceiveMIDI, this};
    AudioUnitSetProperty(m_unit, kAudioUnitProperty_MIDIOutputCallback, kAudioUnitScope_Global, 0, &midi,
                         sizeof(midi));
    const HostCallbackInfo host{this, &CAUAudioProcessor::GetBeatAndTempo,
                                &CAUAudioProcessor::GetMusicalTimeLocation,
                                &CAUAudioProcessor::GetTransportState};
    AudioUnitSetProperty(m_unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &host,
                         sizeof(host));
}

void CAUAudioProcessor::BuildConfigurations()
{
    // A failed query or a count of 0 is taken as one bus, so that the loops below yield at least
    // one bus combination. A side whose channel count turns out to be 0 loses its buses again in
    // BuildConfiguration.
    auto busCount = [this](AudioUnitScope scope)
    {
        UInt32 count = 0;
        UInt32 size = sizeof(count);
        if (m_unit == nullptr ||
            AudioUnitGetProperty(m_unit, kAudioUnitProperty_ElementCount, scope, 0, &count, &size) != noErr ||
            count == 0)
            return 1;
        return static_cast<int>(std::min<UInt32>(count, kMaxBuses));
    };
    m_inputBusCount = busCount(kAudioUnitScope_Input);
    m_outputBusCount = busCount(kAudioUnitScope_Output);

    std::vector<CConfigurationPlan> plans;
    // Once the list is full, further plans are dropped without notice, so the order in which the
    // cases below add them decides which ones remain.
    auto add = [&plans](const CConfigurationPlan& plan)
    {
        if (static_cast<int>(plans.size()) < kMaxConfigurations)
            plans.push_back(plan);
    };
    // For every bus combination: i input buses of `in` channels, j output buses of `out` channels.
    auto addUniform = [&](int in, int out)
    {
        in = std::min(in, kMaxBusChannels);
        // The loops below add one plan for each bus combination: with two input buses and one
        // output bus, the pair 2 in, 2 out gives a plan with one stereo input bus and another with
        // two, each with one stereo output bus.
        out = std::min(out, kMaxBusChannels);
        for (int i = 1; i <= m_inputBusCount; ++i)
        {
            for (int j = 1; j <= m_outputBusCount; ++j)
            {
                CConfigurationPlan plan;
                plan.inputBuses = i;
                plan.outputBuses = j;
                std::fill(plan.inputChannels, plan.inputChannels + i, in);
                std::fill(plan.outputChannels, plan.outputChannels + j, out);
                add(plan);
            }
        }
    };

    // The unit writes its table here and sets size to the bytes written; the division turns that
    // into pairs, so 12 bytes are 3 pairs. A failed read leaves pairCount at 0, the same as an
    // empty table.
    AUChannelInfo pairs[kMaxChannelPairs] = {};
    UInt32 size = sizeof(pairs);
    int pairCount = 0;
    if (m_unit != nullptr && AudioUnitGetProperty(m_unit, kAudioUnitProperty_SupportedNumChannels,
                                                  kAudioUnitScope_Global, 0, pairs, &size) == noErr)
        pairCount = static_cast<int>(std::min<UInt32>(size, sizeof(pairs)) / sizeof(AUChannelInfo));

    if (pairCount == 0)
    {
        // No table: the channels of the present stream formats, bus by bus.
        CConfigurationPlan formats;
        auto readFormats = [this](AudioUnitScope scope, int buses, int* channels)
        {
            for (int b = 0; b < buses && m_unit != nullptr; ++b)
            {
                // A failed read ends the loop for this side; the bus it failed on and those after
                // it keep 0 channels.
                AudioStreamBasicDescription format{};
                UInt32 formatSize = sizeof(format);
                if (AudioUnitGetProperty(m_unit, kAudioUnitProperty_StreamFormat, scope,
                                         static_cast<AudioUnitElement>(b), &format, &formatSize) != noErr)
                    break;
                channels[b] = static_cast<int>(std::min<UInt32>(format.mChannelsPerFrame, kMaxBusChannels));
            }
        };
        readFormats(kAudioUnitScope_Input, m_inputBusCount, formats.inputChannels);
        readFormats(kAudioUnitScope_Output, m_outputBusCount, formats.outputChannels);
        for (int i = 1; i <= m_inputBusCount; ++i)
        {
            for (int j = 1; j <= m_outputBusCount; ++j)
            {
                // All plans share the channel counts just read and differ only in how many of the
                // leading buses they use.
                CConfigurationPlan plan = formats;
                plan.inputBuses = i;
                plan.outputBuses = j;
                add(plan);
            }
        }
    }
    else
    {
        int lowestIn = 0;
        int lowestOut = 0;
        for (int p = 0; p < pairCount; ++p)
        {
            // Both minimums start at 0, so a table of positive counts leaves them at 0 and takes
            // the branch without wildcards. Only negative entries can lower them.
            lowestIn = std::min<int>(lowestIn, pairs[p].inChannels);
            lowestOut = std::min<int>(lowestOut, pairs[p].outChannels);
        }
        const bool anyCounts = (lowestIn == -1 && lowestOut == -1) || (lowestIn == -2 && lowestOut == -1) ||
                               (lowestIn == -1 && lowestOut == -2);
        if (anyCounts)
        {
            for (int i = 1; i <= m_inputBusCount; ++i)
            {
                for (int j = 1; j <= m_outputBusCount; ++j)
                {
                    // The same count k is used for every bus on both sides, so a unit with one bus
                    // each way gets eight plans, from 1 in, 1 out up to 8 in, 8 out.
                    for (int k = 1; k <= kAnyChannelsUpTo; ++k)
                    {
                        CConfigurationPlan plan;
                        plan.inputBuses = i;
                        plan.outputBuses = j;
                        std::fill(plan.inputChannels, plan.inputChannels + i, k);
                        std::fill(plan.outputChannels, plan.outputChannels + j, k);
                        add(plan);
                    }
                }
            }
            for (int p = 0; p < pairCount; ++p)
            {
                const int in = pairs[p].inChannels;
                const int out = pairs[p].outChannels;
                // Adds the fixed pairs the loop above did not cover. A pair of 2 and 2 is already
                // listed, while 1 and 2, or 16 and 16, are new. Pairs with a negative side are
                // left to the wildcard plans.
                if (in >= 0 && out >= 0 && (in != out || in > kAnyChannelsUpTo))
                    addUniform(in, out);
            }
        }
        else
        {
            for (int p = 0; p < pairCount; ++p)
            {
                const int in = pairs[p].inChannels;
                const int out = pairs[p].outChannels;
                if (in >= 0 && out >= 0)
                {
                    addUniform(in, out);
                }
                else if (in <= 0 && out <= 0)
                {
                    // At least one side is negative here, and its magnitude is used as an upper
                    // limit: the pair 0 and -4 gives maxIn 0 and maxOut 4, so addUniform runs for
                    // 0 inputs with 0, 1, 2, 3 and 4 outputs.
                    const int maxIn = std::min(-in, kMaxBusChannels);
                    const int maxOut = std::min(-out, kMaxBusChannels);
                    for (int a = 0; a <= maxIn; ++a)
                        for (int b = 0; b <= maxOut; ++b)
                            addUniform(a, b);
                }
            }
        }
    }

    auto& list = m_processInfo.GetConfigurationList().GetVector();
    list.SetSize(static_cast<int>(plans.size()), true);
    for (int c = 0; c < list.GetCount(); ++c)
        BuildConfiguration(list[c], plans[static_cast<std::size_t>(c)]);
    AdoptWidestConfiguration();
}

// Fills the process info itself with a default layout, which GetIOConfiguration returns while no
// listed configuration is selected. Inputs and outputs are chosen separately, so the default can
// join the inputs of one configuration with the outputs of another.
void CAUAudioProcessor::AdoptWidestConfiguration()
{
    auto& list = m_processInfo.GetConfigurationList().GetVector();
    int widestIn = -1;
    int widestOut = -1;
    for (int c = 0; c < list.GetCount(); ++c)
    {
        DSP::CIOConfiguration& configuration = list[c];
        // More channels win; with equal channels, more buses win; with both equal, the earlier
        // configuration stays.
        if (widestIn < 0 || configuration.GetInputs().GetCount() > list[widestIn].GetInputs().GetCount() ||
            (configuration.GetInputs().GetCount() == list[widestIn].GetInputs().GetCount() &&
             configuration.GetInputBuses().GetCount() > list[widestIn].GetInputBuses().GetCount()))
            widestIn = c;
        if (widestOut < 0 ||
            configuration.GetOutputs().GetCount() > list[widestOut].GetOutputs().GetCount() ||
            (configuration.GetOutputs().GetCount() == list[widestOut].GetOutputs().GetCount() &&
             configuration.GetOutputBuses().GetCount() > list[widestOut].GetOutputBuses().GetCount()))
            widestOut = c;
    }
    if (widestIn < 0)
        return;
    m_processInfo.GetInputBusList() = list[widestIn].GetInputBusList();
    m_processInfo.GetOutputBusList() = list[widestOut].GetOutputBusList();
    m_processInfo.GetInputList().GetVector().SetSize(list[widestIn].GetInputs().GetCount(), true);
    m_processInfo.GetOutputList().GetVector().SetSize(list[widestOut].GetOutputs().GetCount(), true);
}

const DSP::IIOConfiguration& CAUAudioProcessor::GetIOConfiguration() const
{
    // A selection of -1, or one outside the list, falls back to the widest layout from
    // AdoptWidestConfiguration. Buffer sizes, stream formats and channel lookups all come through
    // here, so they agree on one layout.
    if (m_selectedConfiguration >= 0 &&
        m_selectedConfiguration < m_processInfo.GetConfigurations().GetCount())
        return m_processInfo.GetConfigurations().GetAt(m_selectedConfiguration);
    return m_processInfo;
}

int CAUAudioProcessor::GetInputChannelCount() const
{
    return GetIOConfiguration().GetInputs().GetCount();
}

int CAUAudioProcessor::GetOutputChannelCount() const
{
    return GetIOConfiguration().GetOutputs().GetCount();
}

// Replaces the memory that rendering points into, so it must not run at the same time as Process.
// It takes its sizes from the selected configuration and m_sliceFrames, and therefore has to run
// again after Init changes either.
void CAUAudioProcessor::AllocateBuffers()
{
    const DSP::IIOConfiguration& configuration = GetIOConfiguration();
    const int inputs = GetInputChannelCount();
    const int outputs = GetOutputChannelCount();
    if (m_inputBuffers.count != inputs || m_inputBuffers.bytes == nullptr)
        m_inputBuffers.Make(inputs, m_maxFrames);

    const int outputBuses = PluginHost::GetOutputBussesCount(configuration);
    m_outputBuffers.clear();
    m_outputBuffers.resize(static_cast<std::size_t>(outputBuses));
    for (int b = 0; b < outputBuses; ++b)
    {
        // Never more channels than the configuration has, whatever the bus claims.
        const DSP::IBusInfo* bus = PluginHost::GetOutputBus(configuration, b);
        // The bus starts at channel first, which leaves outputs - first channels for it: with 4
        // outputs, a bus that starts at 2 and claims 6 gets 2. A bus left with none keeps an empty
        // list, which RenderSlice skips.
        const int first = bus != nullptr ? bus->GetFirstChannel() : 0;
        const int channels = std::min(PluginHost::GetOutputBusChannels(configuration, b), outputs - first);
        if (channels > 0)
            m_outputBuffers[static_cast<std::size_t>(b)].Make(channels, m_maxFrames);
    }

    // Scratch holds one slice per channel, channel after channel, so channel c starts at c *
    // m_sliceFrames. No slice may be longer than m_sliceFrames, or it would run into the next
    // channel.
    const auto slice = static_cast<std::size_t>(m_sliceFrames);
    m_inputScratch.assign(static_cast<std::size_t>(inputs) * slice, 0.0f);
    m_outputScratch.assign(static_cast<std::size_t>(outputs) * slice, 0.0f);
    m_silence.assign(slice, 0.0f);
    // A bypassed block can carry only channels that exist on both sides, hence the smaller of the
    // two counts.
    m_bypassDelay.Init(GetLatency(), std::min(inputs, outputs));
}

// ---- Set-up ------------------------------------------------------------------------------------

int CAUAudioProcessor::GetTailSize() const
{
    Float64 seconds = 0.0;
    UInt32 size = sizeof(seconds);
    if (m_unit == nullptr || AudioUnitGetProperty(m_unit, kAudioUnitProperty_TailTime, kAudioUnitScope_Global,
                                                  0, &seconds, &size) != noErr)
        seconds = 0.0;
    // A negative tail is passed on as -1, since SecondsToSamples would turn it into 0. Otherwise
    // 2.5 s at 48000 Hz becomes 120000 samples.
    if (seconds < 0.0)
        return -1;
    return SecondsToSamples(seconds, m_sampleRate);
}

int CAUAudioProcessor::GetLatency() const
{
    Float64 seconds = 0.0;
    UInt32 size = sizeof(seconds);
    if (m_unit == nullptr || AudioUnitGetProperty(m_unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global,
                                                  0, &seconds, &size) != noErr)
        return 0;
    const int reported = SecondsToSamples(seconds, m_sampleRate);
    // A bogus latency is refused for this unit alone, and reported once per value.
    if (reported > Plugin::kMaxAlignedLatency)
    {
        // exchange returns the value refused before, so m_refusedLatency is written only when the
        // refused value changes. Process may ask for the latency in every block, and repeating the
        // report each time would flood whoever reads it.
        if (m_lastRefusedLatency.exchange(reported, std::memory_order_acq_rel) != reported)
            m_refusedLatency.store(reported, std::memory_order_release);
    }
    else if (m_lastRefusedLatency.load(std::memory_order_relaxed) != 0)
    {
        // An acceptable latency ends the episode: should the same excessive value come back later,
        // it is reported again.
        m_lastRefusedLatency.store(0, std::memory_order_relaxed);
    }
    return Plugin::AlignedLatency(reported);
}

void CAUAudioProcessor::Init(double sampleRate, const DSP::CProcessSetup& setup)
{
    // An initialised Audio Unit refuses changes to its stream formats and slice size, so it is
    // stopped before anything is set and started again at the end.
    Stop();
    // Set in advance and cleared by any step that fails: a missing unit, a refused stream format
    // here or a failed AudioUnitInitialize in Start. Process gives silence while it is false.
    m_initialized = true;
    m_sampleRate = sampleRate;
    if (m_unit == nullptr)
    {
        m_initialized = false;
        return;
    }

    auto applyRate = [this, sampleRate](AudioUnitScope scope, int buses)
    {
        for (int b = 0; b < buses; ++b)
        {
            Float64 rate = 0.0;
            UInt32 size = sizeof(rate);
            const auto element = static_cast<AudioUnitElement>(b);
            // The rate is written only where it differs or cannot be read, so a bus already at the
            // right rate is left alone.
            if (AudioUnitGetProperty(m_unit, kAudioUnitProperty_SampleRate, scope, element, &rate, &size) !=
                    noErr ||
                rate != sampleRate)
                AudioUnitSetProperty(m_unit, kAudioUnitProperty_SampleRate, scope, element, &sampleRate,
                                     sizeof(sampleRate));
        }
    };
    applyRate(kAudioUnitScope_Input, m_inputBusCount);
    applyRate(kAudioUnitScope_Output, m_outputBusCount);

    m_maxFrames = std::max(0, setup.maxBlockSize);
    // The slice is the block size up to kMaxSliceFrames, or a default when no positive block size
    // is given. A block size of 512 gives slices of 512, one of 40000 gives slices of 16384.
    m_sliceFrames =
        setup.maxBlockSize > 0 ? std::min(setup.maxBlockSize, kMaxSliceFrames) : kDefaultSliceFrames;
    // Audio Units refuse to render more frames than this property allows, so it has to match the
    // largest slice Process will ask for.
    const auto slice = static_cast<UInt32>(m_sliceFrames);
    AudioUnitSetProperty(m_unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &slice,
                         sizeof(slice));

    const int index = setup.ioConfigurationIndex;
    // An index outside the list becomes -1, which selects the widest layout. This comes before the
    // formats are set, because their channel counts are read from the selected configuration.
    m_selectedConfiguration = index >= 0 && index < m_processInfo.GetConfigurations().GetCount() ? index : -1;

    const DSP::IIOConfiguration& configuration = GetIOConfiguration();
    auto applyFormats = [this](AudioUnitScope scope, int buses, auto channelsOf)
    {
        for (int b = 0; b < buses; ++b)
        {
            const int channels = channelsOf(b);
            // A bus without channels has no format to agree on.
            if (channels <= 0)
                continue;
            AudioStreamBasicDescription format{};
            format.mSampleRate = m_sampleRate;
            format.mFormatID = kAudioFormatLinearPCM;
            format.mFormatFlags = kFloatFormatFlags;
            // Sizes are per channel because the format is non-interleaved: a frame is one 32-bit
            // float of 4 bytes, and a stereo bus still has 4 here, not 8.
            format.mBytesPerPacket = 4;
            format.mFramesPerPacket = 1;
            format.mBytesPerFrame = 4;
            format.mChannelsPerFrame = static_cast<UInt32>(channels);
            format.mBitsPerChannel = 32;
            // Only this error marks the set-up as failed; other results of the call leave
            // m_initialized as it is.
            if (AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat, scope,
                                     static_cast<AudioUnitElement>(b), &format,
                                     sizeof(format)) == kAudioUnitErr_FormatNotSupported)
                m_initialized = false;
        }
    };
    applyFormats(kAudioUnitScope_Input, PluginHost::GetInputBussesCount(configuration),
                 [&configuration](int b) { return PluginHost::GetInputBusChannels(configuration, b); });
    applyFormats(kAudioUnitScope_Output, PluginHost::GetOutputBussesCount(configuration),
                 [&configuration](int b) { return PluginHost::GetOutputBusChannels(configuration, b); });

    // The buffers follow the start, so the latency that sizes the bypass delay is read after
    // AudioUnitInitialize has been called with the new rate and formats.
    Start();
    AllocateBuffers();
    if (!m_bypassSupported)
        m_missedReleases.Reserve(kMaxMIDIEvents);
}

void CAUAudioProcessor::Start()
{
    if (m_started || m_unit == nullptr)
        return;
    // Set before the result is known, so that Stop still uninitialises the unit after a failed
    // start. A failure clears m_initialized, and Process then keeps the unit from rendering.
    m_started = true;
    if (AudioUnitInitialize(m_unit) != noErr)
        m_initialized = false;
    // Resets the global scope and then each bus, so that no sound or state from before the set-up
    // reaches the first block.
    AudioUnitReset(m_unit, kAudioUnitScope_Global, 0);
    for (int b = 0; b < m_inputBusCount; ++b)
        AudioUnitReset(m_unit, kAudioUnitScope_Input, static_cast<AudioUnitElement>(b));
    for (int b = 0; b < m_outputBusCount; ++b)
        AudioUnitReset(m_unit, kAudioUnitScope_Output, static_cast<AudioUnitElement>(b));
}

void CAUAudioProcessor::Stop()
{
    if (!m_started)
        return;
    // m_started is set only when there is a unit, so the call below needs no null check, and a
    // second Stop does nothing.
    m_started = false;
    AudioUnitUninitialize(m_unit);
}

void CAUAudioProcessor::SetBypass(bool bypassed)
{
    if (m_bypassSupported)
    {
        const UInt32 value = bypassed ? 1 : 0;
        AudioUnitSetProperty(m_unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &value,
                             sizeof(value));
    }
    // Stored even when the unit has a bypass property, because IsBypassed falls back on this flag
    // if the property cannot be read.
    m_bypassed.store(bypassed, std::memory_order_release);
}

bool CAUAudioProcessor::IsBypassed() const
{
    // The unit's own answer comes first, as its state may differ from what was last set here. A
    // failed or empty read falls through to the stored flag.
    if (m_bypassSupported)
    {
        UInt32 value = 0;
        UInt32 size = sizeof(value);
        if (AudioUnitGetProperty(m_unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &value,
                                 &size) == noErr &&
            size != 0)
            return value != 0;
    }
    return m_bypassed.load(std::memory_order_acquire);
}

void CAUAudioProcessor::SetParameterValue(int index, double value)
{
    // The chain's controls arrive here inside its blocks: the unit's listeners hear of it at the
    // next upkeep.
    m_params.SetValueFromHost(index, value);
}

// ---- Processing --------------------------------------------------------------------------------

void CAUAudioProcessor::CopyTransport(const DSP::ITransportInfo* transport)
{
    // Without transport data the last snapshot stays, and the unit keeps being told the previous
    // tempo and position. playingAtLastQuery is left alone as well, since it belongs to
    // GetTransportState.
    if (transport == nullptr)
        return;
    m_transport.tempo = transport->GetTempo();
    m_transport.beatPosition = transport->GetPPQPosition();
    m_transport.numerator = transport->GetMeterNumerator();
    m_transport.denominator = transport->GetMeterDenominator();
    m_transport.barStartBeat = transport->GetBarStartPPQPosition();
    m_transport.playing = transport->IsPlaying();
    m_transport.samplePosition = static_cast<double>(transport->GetSamplePosition());
    m_transport.looping = transport->IsLooping();
    m_transport.loopStartBeat = transport->GetLoopStartPPQPosition();
    m_transport.loopEndBeat = transport->GetLoopEndPPQPosition();
}

void CAUAudioProcessor::Process(const DSP::CProcessData& data)
{
    if (!m_initialized || m_unit == nullptr)
    {
        // Not set up: the unit must not run, and nothing stale may leave.
        SilenceOutputs(data);
        return;
    }
    m_timeStamp.mHostTime = AudioGetCurrentHostTime();
    CopyTransport(data.transport);

    // Marks this thread as rendering this processor and publishes the block's MIDI target for
    // DeliverUnitMIDI. The destructor undoes both on every way out, including the early return for
    // a bypass. The previous mark is put back, not cleared, so a Process nested inside another one
    // on the same thread leaves the outer one marked.
    struct CProcessingScope
    {
        CProcessingScope(CAUAudioProcessor& processor, MIDI::IMIDITarget* target)
            : m_processor(processor), m_previous(t_processing)
        {
            t_processing = &processor;
            processor.m_blockTarget = target;
        }
        ~CProcessingScope()
        {
            m_processor.m_blockTarget = nullptr;
            t_processing = m_previous;
        }
        CAUAudioProcessor& m_processor;
        const CAUAudioProcessor* m_previous;
    } scope(*this, data.midiOutput);

    // A block without an output drops what waits: kept, it would reach the first block that has
    // one, long after it was played.
    DrainUnitMIDI(data.midiOutput);

    if (!m_bypassSupported)
    {
        const int latency = GetLatency();
        // The unit may change its latency between blocks, so the delay is brought up to date in
        // each one, bypassed or not.
        m_bypassDelay.SetDelay(latency);
        if (m_bypassed.load(std::memory_order_acquire))
        {
            m_bypassDelay.Process(data);
            // The unit does not run during this bypass, so the MIDI input of the block is handed
            // to m_missedReleases; TakeWith brings what was kept to the first block rendered
            // afterwards. The sample time also stands still, because only RenderSlice advances it.
            m_missedReleases.Miss(data.midiInput);
            return;
        }
        // The delay gets the block while the unit is running too, and before any slice is
        // rendered: with in-place streams the render would overwrite the input first.
        if (latency > 0)
            m_bypassDelay.Feed(data);
    }

    // Kept for the whole block, since m_timeStamp moves on with each slice. DeliverUnitMIDI
    // subtracts it to turn the unit's time stamps into offsets within the block.
    m_blockStartSampleTime = m_timeStamp.mSampleTime;
    const int frames = std::max(0, data.sampleCount);
    // The first block after a bypass of ours leads with what the unit missed meanwhile.
    const DSP::IConstMIDIEvents* midiInput = m_missedReleases.TakeWith(data.midiInput);
    for (int start = 0; start < frames;)
    {
        // The last slice takes what is left: 40000 frames with slices of 16384 are rendered as
        // 16384, 16384 and 7232. A block of 0 frames renders nothing.
        const int slice = std::min(frames - start, m_sliceFrames);
        RenderSlice(data, midiInput, start, slice);
        start += slice;
    }
}

// Passes on the events that fall into one slice. Process calls this for consecutive slices that
// cover the block, so each usable event is sent once, in the slice that contains its frame.
// Offsets are counted from the slice: frame 17000 in a slice that starts at 16384 is sent with
// offset 616.
void CAUAudioProcessor::SendMIDI(const DSP::IConstMIDIEvents* midiInput, int blockFrames, int start,
                                 int frames)
{
    if (midiInput == nullptr)
        return;
    const bool lastSlice = start + frames >= blockFrames;
    const int count = midiInput->GetCount();
    for (int e = 0; e < count; ++e)
    {
        const MIDI::IConstMIDIEvent& event = midiInput->GetAt(e);
        const int frame = EventFrame(event.GetTime());
        // Events past the block's end go with the last slice, at its last frame.
        if (frame < start || (!lastSlice && frame >= start + frames))
            continue;
        const std::uint8_t* bytes = event.GetData();
        const int size = event.GetSize();
        if (bytes == nullptr || size <= 0)
            continue;
        // MusicDeviceMIDIEvent takes an offset within the coming render; MusicDeviceSysEx has
        // none, so a longer event goes to the right slice but without its exact frame.
        if (size <= 3)
        {
            const auto offset = static_cast<UInt32>(std::min(frame - start, frames - 1));
            MusicDeviceMIDIEvent(m_unit, bytes[0], bytes[1], bytes[2], offset);
        }
        else if (size <= MIDI::CMIDIEvent::kDataBytes)
        {
            // An event holds at most four bytes: a longer message is not here whole.
            MusicDeviceSysEx(m_unit, bytes, static_cast<UInt32>(size));
        }
    }
}

void CAUAudioProcessor::RenderSlice(const DSP::CProcessData& data, const DSP::IConstMIDIEvents* midiInput,
                                    int start, int frames)
{
    // MIDI goes first, because its offsets refer to the next render call.
    SendMIDI(midiInput, data.sampleCount, start, frames);

    const auto slice = static_cast<std::size_t>(m_sliceFrames);
    const auto byteSize = static_cast<UInt32>(4 * frames);
    // Counts come from the buffers and the configuration for the unit, and from the block for the
    // streams. The two may differ, and the code below has to serve every channel of the unit
    // whatever the block brings.
    const int inputs = m_inputBuffers.count;
    const int outputs = GetOutputChannelCount();
    const int blockInputs = data.inputs != nullptr ? data.inputs->GetCount() : 0;
    const int blockOutputs = data.outputs != nullptr ? data.outputs->GetCount() : 0;
    // Rendering in place: a unit that pulls its input again for a second bus must not find the
    // first bus's output there.
    const bool inPlace = data.inputs != nullptr && data.inputs == data.outputs;

    for (int c = 0; c < inputs; ++c)
    {
        float* scratch = m_inputScratch.data() + static_cast<std::size_t>(c) * slice;
        // A mono source feeds every input of the unit.
        const DSP::IAudioStream* source = c < blockInputs    ? &data.inputs->GetAt(c)
                                          : blockInputs == 1 ? &data.inputs->GetAt(0)
                                                             : nullptr;
        const float* samples =
            source != nullptr && Covers(*source, start, frames) ? source->GetData() : nullptr;
        // Without copying, the unit reads the block's own samples; this needs a contiguous stream,
        // a channel of its own and separate input and output. In the other cases scratch holds a
        // copy or zeros. With a mono block, channel 0 can be read directly while channel 1 gets a
        // copy.
        float* pointer = scratch;
        if (samples != nullptr && c < blockInputs && source->GetStride() == 1 && !inPlace)
        {
            pointer = const_cast<float*>(samples) + start;
        }
        else if (samples != nullptr)
        {
            const int stride = source->GetStride();
            // Frames are a stride apart: frame 512 of a stream with stride 2 lies at sample 1024.
            const float* x = samples + static_cast<std::ptrdiff_t>(start) * stride;
            for (int k = 0; k < frames; ++k, x += stride)
                scratch[k] = *x;
        }
        else
        {
            std::fill(scratch, scratch + frames, 0.0f);
        }
        // RenderInput reads these pointers while the unit renders. They are set anew in every
        // slice, because they depend on start and on the block's streams.
        m_inputBuffers[c].mData = pointer;
        m_inputBuffers[c].mDataByteSize = byteSize;
    }

    // Where output channel c of this slice goes: the block's stream when the unit can write into
    // it directly, else our scratch; null for a channel the configuration does not have.
    auto outputTarget = [&](int c) -> float*
    {
        if (c >= outputs)
            return nullptr;
        if (c < blockOutputs)
        {
            DSP::IAudioStream& stream = data.outputs->GetAt(c);
            // A stream with another stride, one too short for the slice or one without writable
            // data sends the unit to scratch instead. The loop at the end of RenderSlice copies
            // scratch out where the stride was the reason.
            if (stream.GetStride() == 1 && Covers(stream, start, frames))
            {
                if (float* samples = stream.GetWritableData())
                    return samples + start;
            }
        }
        return m_outputScratch.data() + static_cast<std::size_t>(c) * slice;
    };

    const DSP::IIOConfiguration& configuration = GetIOConfiguration();
    // Tells RenderInput how many frames the input buffers hold. It is above 0 only while the buses
    // below render, so a pull at any other time gets silence, not pointers from an old block.
    m_renderFrames = frames;
    for (std::size_t b = 0; b < m_outputBuffers.size(); ++b)
    {
        const CBufferList& list = m_outputBuffers[b];
        // A bus without channels has nothing to render into.
        if (list.bytes == nullptr)
            continue;
        const DSP::IBusInfo* bus = PluginHost::GetOutputBus(configuration, static_cast<int>(b));
        const int first = bus != nullptr ? bus->GetFirstChannel() : 0;
        for (int k = 0; k < list.count; ++k)
        {
            float* target = outputTarget(first + k);
            list[k].mData = target;
            // Set before every render, because the unit may have changed both the pointer and the
            // size in the last one.
            list[k].mDataByteSize = byteSize;
        }
        AudioUnitRenderActionFlags flags = 0;
        // Every bus of the slice is rendered with the same time stamp, which tells the unit that
        // they belong to one stretch of time. The sample time therefore moves on only after the
        // last bus.
        const OSStatus result = AudioUnitRender(m_unit, &flags, &m_timeStamp, static_cast<UInt32>(b),
                                                static_cast<UInt32>(frames), list.Get());
        for (int k = 0; k < list.count; ++k)
        {
            // Worked out again from the channel, because list[k].mData may now point elsewhere and
            // the test below needs the address that was offered.
            float* target = outputTarget(first + k);
            if (target == nullptr)
                continue;
            const AudioBuffer& buffer = list[k];
            if (result != noErr || buffer.mData == nullptr)
            {
                // A failed render leaves nothing worth keeping.
                std::fill(target, target + frames, 0.0f);
            }
            else if (buffer.mData != target)
            {
                // The unit pointed the buffer at its own memory.
                const int given = std::min(frames, static_cast<int>(buffer.mDataByteSize / 4));
                std::memcpy(target, buffer.mData, static_cast<std::size_t>(given) * sizeof(float));
                std::fill(target + given, target + frames, 0.0f);
            }
        }
    }
    m_renderFrames = 0;
    // The next slice, or the next block, carries on exactly where this one ended, so the unit sees
    // a sample time without gaps.
    m_timeStamp.mSampleTime += frames;

    // Spreads scratch over the streams the unit could not write to directly because of their
    // stride. Streams with stride 1 were dealt with above and are skipped.
    const int copied = std::min(blockOutputs, outputs);
    for (int c = 0; c < copied; ++c)
    {
        DSP::IAudioStream& stream = data.outputs->GetAt(c);
        if (stream.GetStride() == 1 || !Covers(stream, start, frames))
            continue;
        float* y = stream.GetWritableData();
        if (y == nullptr)
            continue;
        const int stride = stream.GetStride();
        const float* scratch = m_outputScratch.data() + static_cast<std::size_t>(c) * slice;
        y += static_cast<std::ptrdiff_t>(start) * stride;
        for (int k = 0; k < frames; ++k, y += stride)
            *y = scratch[k];
    }
}

// ---- Callbacks ---------------------------------------------------------------------------------

OSStatus CAUAudioProcessor::RenderInput(void* refCon, AudioUnitRenderActionFlags* flags,
                                        const AudioTimeStamp*, UInt32 bus, UInt32 frames,
                                        AudioBufferList* data)
{
    // The unit calls this from inside AudioUnitRender to pull its input. The context pointer is
    // the processor given in InstallCallbacks, and the samples are those RenderSlice has just laid
    // out in m_inputBuffers.
    auto* self = static_cast<CAUAudioProcessor*>(refCon);
    if (self == nullptr || data == nullptr || self->m_inputBuffers.bytes == nullptr)
        return noErr;
    const DSP::IIOConfiguration& configuration = self->GetIOConfiguration();
    const DSP::IBusInfo* info = PluginHost::GetInputBus(configuration, static_cast<int>(bus));
    // Start values that describe a bus without channels: an unknown bus number keeps them, and all
    // its buffers then get silence.
    int first = self->m_inputBuffers.count;
    int channels = 0;
    if (info != nullptr)
    {
        first = info->GetFirstChannel();
        channels = info->GetChannelCount();
    }
    else if (bus == 0 && configuration.GetInputBuses().GetCount() == 0)
    {
        // A configuration with no input buses at all is treated as one bus 0 that holds every
        // input channel.
        first = 0;
        channels = self->m_inputBuffers.count;
    }
    // The unit may ask for more than this slice holds: it gets what there is, then zeros.
    const UInt32 available = static_cast<UInt32>(std::max(self->m_renderFrames, 0));
    for (UInt32 k = 0; k < data->mNumberBuffers; ++k)
    {
        AudioBuffer& buffer = data->mBuffers[k];
        const int channel = first + static_cast<int>(k);
        // Only while a slice renders does an input buffer point at this block's samples.
        const bool present =
            available > 0 && static_cast<int>(k) < channels && channel < self->m_inputBuffers.count;
        const float* source =
            present ? static_cast<const float*>(self->m_inputBuffers[channel].mData) : nullptr;
        if (buffer.mData == nullptr)
        {
            // The unit asks for our memory: lend the slice's samples, or silence.
            buffer.mData = const_cast<float*>(source != nullptr ? source : self->m_silence.data());
            const UInt32 held = source != nullptr ? available : static_cast<UInt32>(self->m_silence.size());
            // The size is cut to what the lent memory holds: when 512 frames are asked for and the
            // slice has 480, the buffer is given 1920 bytes. Without this the unit would read past
            // the end.
            buffer.mDataByteSize = 4 * std::min(frames, held);
        }
        else
        {
            // The unit brought its own memory, so its byte size limits the writing. With room for
            // 512 frames and 480 available, 480 are copied and the last 32 are set to zero.
            const UInt32 room = std::min(frames, buffer.mDataByteSize / 4);
            const UInt32 copied = source != nullptr ? std::min(room, available) : 0;
            if (copied > 0)
                std::memcpy(buffer.mData, source, copied * sizeof(float));
            std::memset(static_cast<float*>(buffer.mData) + copied, 0, (room - copied) * sizeof(float));
        }
        if (source == nullptr && flags != nullptr)
            *flags |= kAudioUnitRenderAction_OutputIsSilence;
    }
    return noErr;
}

void CAUAudioProcessor::DrainUnitMIDI(MIDI::IMIDITarget* target)
{
    // The audio thread must not wait for a thread that is just adding MIDI. If the lock is taken,
    // the events stay in m_unitMIDI until a later block.
    if (!m_lock.TryLock())
        return;
    if (m_unitMIDI.GetCount() > 0)
    {
        if (target != nullptr)
            target->ReceiveEvents(m_unitMIDI.GetEvents());
        // Cleared under the same lock as the delivery, so an event added meanwhile is neither lost
        // nor sent twice.
        m_unitMIDI.Clear();
    }
    m_lock.Unlock();
}

void CAUAudioProcessor::DeliverUnitMIDI(const AudioTimeStamp* timeStamp, const MIDIPacketList* packets)
{
    MIDI::IMIDITarget* target = m_blockTarget;
    double time = 0.0;
    // True when the unit sends from inside its own render on the processing thread. The block's
    // target can then be used directly; taking the lock is needed only for calls from outside,
    // which share m_unitMIDI with DrainUnitMIDI.
    const bool inBlock = t_processing == this;
    // A block without a MIDI output sends it nowhere.
    if (inBlock && target == nullptr)
        return;
    if (inBlock && timeStamp != nullptr && (timeStamp->mFlags & kAudioTimeStampSampleTimeValid) != 0)
    {
        // The unit stamps its MIDI with the render's sample time: keep its place in the block.
        const double offset = timeStamp->mSampleTime - m_blockStartSampleTime;
        // With a block that starts at sample time 96000, a stamp of 96512 gives offset 512. Stamps
        // before the block, implausibly large ones and NaN all become 0.
        time = offset > 0.0 && offset < 1.0e9 ? offset : 0.0;
    }
    const bool buffered = !inBlock;
    if (buffered)
    {
        // Outside a block the MIDI waits for the next one.
        m_lock.Lock();
        target = &m_unitMIDI;
    }
    const UInt32 count = std::min(packets->numPackets, kMaxPacketsPerCall);
    const MIDIPacket* packet = &packets->packet[0];
    for (UInt32 i = 0; i < count; ++i)
    {
        DeliverPacket(packet->data, packet->length, time, *target);
        // Packets differ in length, so the next one is found from the end of this one and not by
        // indexing the array.
        packet = MIDIPacketNext(packet);
    }
    if (buffered)
        m_lock.Unlock();
}

OSStatus CAUAudioProcessor::ReceiveMIDI(void* userData, const AudioTimeStamp* timeStamp, UInt32,
                                        const MIDIPacketList* packets)
{
    auto* self = static_cast<CAUAudioProcessor*>(userData);
    if (self == nullptr || packets == nullptr || packets->numPackets == 0)
        return noErr;
    self->DeliverUnitMIDI(timeStamp, packets);
    return noErr;
}

OSStatus CAUAudioProcessor::GetBeatAndTempo(void* userData, Float64* beat, Float64* tempo)
{
    const auto* self = static_cast<const CAUAudioProcessor*>(userData);
    if (self == nullptr)
        return noErr;
    // The unit may pass null for a value it does not want, so each output is tested. The values
    // are those CopyTransport took at the start of the last block processed with transport data.
    if (beat != nullptr)
        *beat = self->m_transport.beatPosition;
    if (tempo != nullptr)
        *tempo = self->m_transport.tempo;
    return noErr;
}

OSStatus CAUAudioProcessor::GetMusicalTimeLocation(void* userData, UInt32* samplesToNextBeat,
                                                   Float32* numerator, UInt32* denominator, Float64* downBeat)
{
    const auto* self = static_cast<const CAUAudioProcessor*>(userData);
    if (self == nullptr)
        return noErr;
    const CTransportSnapshot& t = self->m_transport;
    if (samplesToNextBeat != nullptr)
    {
        // The rest of the current beat, converted to samples: at beat 2.25, with tempo 120 and
        // 48000 Hz, it is 0.75 * 60 * 48000 / 120 = 18000. Exactly on a beat, or without a
        // positive tempo, the result is 0. The limits below keep the cast within 32 bits.
        double samples = 0.0;
        if (t.tempo > 0.0)
            samples = (std::ceil(t.beatPosition) - t.beatPosition) * 60.0 * self->m_sampleRate / t.tempo;
        *samplesToNextBeat =
            samples > 0.0 ? (samples < 4294967295.0 ? static_cast<UInt32>(samples) : 4294967295u) : 0;
    }
    if (numerator != nullptr)
        *numerator = static_cast<Float32>(t.numerator);
    if (denominator != nullptr)
        *denominator = static_cast<UInt32>(t.denominator);
    if (downBeat != nullptr)
        *downBeat = t.barStartBeat;
    return noErr;
}

OSStatus CAUAudioProcessor::GetTransportState(void* userData, Boolean* playing, Boolean* changed,
                                              Float64* sample, Boolean* cycling, Float64* cycleStart,
                                              Float64* cycleEnd)
{
    auto* self = static_cast<CAUAudioProcessor*>(userData);
    if (self == nullptr)
        return noErr;
    CTransportSnapshot& t = self->m_transport;
    if (playing != nullptr)
        *playing = t.playing;
    if (changed != nullptr)
    {
        *changed = t.playing != t.playingAtLastQuery;
        // Change is measured from one query to the next, not from block to block, so a start is
        // reported once. A caller that passes null for changed leaves the mark where it was.
        t.playingAtLastQuery = t.playing;
    }
    if (sample != nullptr)
        *sample = t.samplePosition;
    if (cycling != nullptr)
        *cycling = t.looping;
    if (cycleStart != nullptr)
        *cycleStart = t.loopStartBeat;
    if (cycleEnd != nullptr)
        *cycleEnd = t.loopEndBeat;
    return noErr;
}

} // namespace Velto::Audio::AUHost
