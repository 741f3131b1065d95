/*
 * Implements small Audio Units with predictable output and registers them as components. Each unit
 * hands CAudioUnitBase a set of traits describing its buses, parameters and MIDI abilities, then
 * overrides only the behaviour that differs, such as the gain of a bus, the rendering or the
 * answer to MIDI. Units that process input in their own RenderBus pull input bus 0 first and
 * return the status of the pull when nothing comes. RegisterFakeAudioUnits pairs each description
 * with a factory, which makes a separate unit for each opened instance, so delay lines and notes
 * are not shared.
 */
#include <array>
#include <cmath>
#include <mutex>

#include "platform/audiounit/FakeUnits.h"

namespace AudioUnitStandIn
{

namespace
{

// Each channel needs its own row in m_lines, so the delay processes at most this many.
constexpr std::size_t kMaxDelayChannels = 8;
constexpr UInt32 kDelayFrames = 64;

// Sets the fields that every parameter here needs; the others keep their defaults until the caller
// changes them.
CAudioUnitParameterTraits Parameter(AudioUnitParameterID id, const char* name, AudioUnitParameterUnit unit, float min,
                                  float max, float def)
{
    CAudioUnitParameterTraits p;
    p.id = id;
    p.name = name;
    p.unit = unit;
    p.minValue = min;
    p.maxValue = max;
    p.defaultValue = def;
    return p;
}

// One stereo bus each way; without a table argument the channel table stays empty.
CAudioUnitTraits Effect(const ComponentDescription& description, std::vector<AUChannelInfo> table = {})
{
    CAudioUnitTraits traits;
    traits.description = description;
    traits.inputBusChannels = {2};
    traits.outputBusChannels = {2};
    traits.channelTable = std::move(table);
    return traits;
}

class CFakeGain : public CAudioUnitBase
{
public:
    CFakeGain() : CAudioUnitBase(MakeTraits()) {}

    static CAudioUnitTraits MakeTraits()
    {
        // The pair {-1, -1} accepts any channel count as long as input and output are equal; {1,
        // 2} adds mono to stereo.
        CAudioUnitTraits traits = Effect(kFakeGainEffect, {{-1, -1}, {1, 2}});
        CAudioUnitParameterTraits gain = Parameter(0, "Gain", kAudioUnitParameterUnit_LinearGain, 0, 2, 1);
        gain.hasValueText = true;
        gain.valueTextSuffix = "x";
        CAudioUnitParameterTraits mode = Parameter(1, "Mode", kAudioUnitParameterUnit_Indexed, 1, 3, 1);
        mode.valueStrings = {"Soft", "Medium", "Hard"};
        CAudioUnitParameterTraits cutoff = Parameter(3, "Cutoff", kAudioUnitParameterUnit_Hertz, 20, 20000, 1000);
        cutoff.cfName = true;
        // Added with OR to keep the flags the parameter already has.
        cutoff.flags |= kAudioUnitParameterFlag_DisplayLogarithmic;
        CAudioUnitParameterTraits distance = Parameter(5, "Distance", kAudioUnitParameterUnit_CustomUnit, 0, 10, 1);
        distance.unitName = "furlongs";
        traits.parameters = {gain,
                           mode,
                           Parameter(2, "Mute", kAudioUnitParameterUnit_Boolean, 0, 1, 0),
                           cutoff,
                           Parameter(4, "Controller", kAudioUnitParameterUnit_MIDIController, 0, 127, 64),
                           distance};
        // Each preset holds a number, a name and pairs of parameter ID and value: "Loud" sets Gain
        // to 2 and Mode to 3. The numbers have gaps, so a preset's number is not its index.
        traits.presets = {{0, "Unity", {{0, 1.0f}}}, {5, "Loud", {{0, 2.0f}, {1, 3.0f}}}, {7, "Quiet", {{0, 0.25f}}}};
        traits.tailSeconds = 0.5;
        traits.canBypass = true;
        return traits;
    }

protected:
    // Bypass is tested before mute, so a bypassed unit passes its input at unity even when muted.
    // Otherwise a Mute value from 0.5 up gives silence.
    AudioUnitParameterValue GetGainForBus(UInt32) const override
    {
        if (IsBypassed())
        {
            return 1.0f;
        }
        return ParameterValue(2) >= 0.5f ? 0.0f : ParameterValue(0);
    }
};

class CFakeDelay : public CAudioUnitBase
{
public:
    CFakeDelay() : CAudioUnitBase(MakeTraits()) {}

    static CAudioUnitTraits MakeTraits()
    {
        CAudioUnitTraits traits = Effect(kFakeDelayEffect);
        traits.parameters = {Parameter(0, "Feedback", kAudioUnitParameterUnit_Percent, 0, 100, 0)};
        traits.tailSeconds = -1;
        return traits;
    }

    // The write position need not be rewound: with all lines zeroed, the next 64 frames out are
    // silent from any position.
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override
    {
        for (auto& line : m_lines)
        {
            line.fill(0.0f);
        }
        return CAudioUnitBase::Reset(scope, element);
    }

protected:
    // Follows the sample rate: 64 frames at 48000 Hz are about 1.33 ms.
    Float64 LatencySeconds() const override { return kDelayFrames / GetSampleRate(); }

    OSStatus RenderBus(AudioUnitRenderActionFlags*, const AudioTimeStamp* timeStamp, UInt32, UInt32 frames,
                       AudioBufferList* ioData) override
    {
        OSStatus status = noErr;
        const AudioBufferList* input = PullInput(0, timeStamp, frames, status);
        if (input == nullptr)
        {
            return status;
        }
        std::size_t position = 0;
        for (UInt32 c = 0; c < ioData->mNumberBuffers && c < kMaxDelayChannels; ++c)
        {
            // When there are fewer input than output buffers, the last input serves the remaining
            // channels, so mono input feeds both sides of a stereo output.
            const auto* in = static_cast<const float*>(input->mBuffers[std::min(c, input->mNumberBuffers - 1)].mData);
            auto* out = static_cast<float*>(ioData->mBuffers[c].mData);
            auto& line = m_lines[c];
            // Every channel starts the block at the same position; m_position is stored only after
            // the loop, which keeps the channels in step.
            position = m_position;
            for (UInt32 i = 0; i < frames; ++i)
            {
                // The input is read before the output is written, so a channel may be processed in
                // place. The old slot value goes out before the new one goes in, which makes the
                // delay exactly one trip round the ring, 64 frames.
                const float x = in[i];
                out[i] = line[position];
                line[position] = x;
                // A block of 100 frames begun at position 0 ends at 36, where the next block
                // continues.
                position = (position + 1) % kDelayFrames;
            }
        }
        m_position = position;
        return noErr;
    }

private:
    std::array<std::array<float, kDelayFrames>, kMaxDelayChannels> m_lines{};
    std::size_t m_position = 0;
};

class CFakeRouter : public CAudioUnitBase
{
public:
    CFakeRouter() : CAudioUnitBase(MakeTraits()) {}

    static CAudioUnitTraits MakeTraits()
    {
        CAudioUnitTraits traits;
        traits.description = kFakeRouter;
        traits.inputBusChannels = {2, 2};
        traits.outputBusChannels = {2, 2};
        traits.channelTable = {{2, 2}, {1, 1}};
        return traits;
    }

protected:
    // Bus 0 gets 0.5 and bus 1 gets 1.0, so the level of the output tells which bus it came from.
    AudioUnitParameterValue GetGainForBus(UInt32 outputBus) const override { return 0.5f * static_cast<float>(outputBus + 1); }
};

class CFakeMIDIEcho : public CAudioUnitBase
{
public:
    CFakeMIDIEcho() : CAudioUnitBase(MakeTraits()) {}

    static CAudioUnitTraits MakeTraits()
    {
        CAudioUnitTraits traits;
        traits.description = kFakeMIDIEcho;
        traits.takesMIDI = true;
        traits.sendsMIDI = true;
        return traits;
    }

    // A MIDI processor renders no audio: it answers each message at once.
    OSStatus MIDIEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetFrames) override
    {
        // The base call comes first so that the message is pending and can be taken straight back
        // out, without waiting for a render.
        const OSStatus result = CAudioUnitBase::MIDIEvent(status, data1, data2, offsetFrames);
        CReceivedMIDI message;
        TakePendingMIDI(&message, 1);
        const UInt8 kind = static_cast<UInt8>(status & 0xF0);
        UInt8 bytes[1][3] = {{message.bytes[0], message.bytes[1], message.bytes[2]}};
        // The mask drops the channel, so 0x93 counts as 0x90. Only note-off, note-on and key
        // pressure carry a note in the second byte; other kinds pass unchanged.
        if (kind == 0x80 || kind == 0x90 || kind == 0xA0)
        {
            // Clamped to the highest MIDI note: 60 becomes 72, but 120 becomes 127.
            bytes[0][1] = static_cast<UInt8>(std::min(127, bytes[0][1] + 12));
        }
        const UInt32 length = message.length;
        AudioTimeStamp stamp{};
        // The time is the offset alone, as there is no render time stamp to add it to here.
        stamp.mSampleTime = offsetFrames;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        EmitPackets(bytes, &length, 1, &stamp);
        return result;
    }
};

class CFakeTone : public CAudioUnitBase
{
public:
    CFakeTone() : CAudioUnitBase(MakeTraits()) {}

    static CAudioUnitTraits MakeTraits()
    {
        CAudioUnitTraits traits;
        traits.description = kFakeTone;
        traits.outputBusChannels = {2, 0};
        return traits;
    }

protected:
    // Fills whatever buffers the list holds, so a list without buffers is left as it is.
    OSStatus RenderBus(AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                       AudioBufferList* ioData) override
    {
        for (UInt32 c = 0; c < ioData->mNumberBuffers; ++c)
        {
            auto* out = static_cast<float*>(ioData->mBuffers[c].mData);
            std::fill(out, out + frames, 0.25f);
        }
        return noErr;
    }
};

class CFakePanner : public CAudioUnitBase
{
public:
    CFakePanner() : CAudioUnitBase(MakeTraits()) {}

    static CAudioUnitTraits MakeTraits()
    {
        CAudioUnitTraits traits;
        traits.description = kFakePanner;
        traits.inputBusChannels = {1};
        traits.outputBusChannels = {2};
        traits.channelTable = {{1, 2}};
        traits.parameters = {Parameter(0, "Pan", kAudioUnitParameterUnit_Pan, -1, 1, 0)};
        return traits;
    }

protected:
    OSStatus RenderBus(AudioUnitRenderActionFlags*, const AudioTimeStamp* timeStamp, UInt32, UInt32 frames,
                       AudioBufferList* ioData) override
    {
        OSStatus status = noErr;
        const AudioBufferList* input = PullInput(0, timeStamp, frames, status);
        if (input == nullptr)
        {
            return status;
        }
        const float pan = ParameterValue(0);
        const auto* in = static_cast<const float*>(input->mBuffers[0].mData);
        for (UInt32 c = 0; c < ioData->mNumberBuffers; ++c)
        {
            // The two gains add up to 1: centre gives 0.5 and 0.5, pan 0.5 gives 0.25 and 0.75,
            // and pan -1 sends everything left.
            const float g = c == 0 ? (1.0f - pan) / 2.0f : (1.0f + pan) / 2.0f;
            auto* out = static_cast<float*>(ioData->mBuffers[c].mData);
            for (UInt32 i = 0; i < frames; ++i)
            {
                out[i] = in[i] * g;
            }
        }
        return noErr;
    }
};

// T must derive from CAudioUnitObject and have a default constructor. Every call of the factory
// makes a new unit, which the caller owns.
template <typename T>
UnitFactory FactoryOf()
{
    return []() -> std::unique_ptr<CAudioUnitObject> { return std::make_unique<T>(); };
}

// For units that need no behaviour beyond the base class. The traits are captured by value, so the
// factory can outlive the argument.
UnitFactory PlainFactory(CAudioUnitTraits traits)
{
    return [traits]() -> std::unique_ptr<CAudioUnitObject> { return std::make_unique<CAudioUnitBase>(traits); };
}

} // namespace

// The lambda is called on the spot, because the base constructor needs the finished traits before
// any member of this class exists.
CFakeSynth::CFakeSynth() : CAudioUnitBase([] {
    CAudioUnitTraits traits;
    traits.description = kFakeSynth;
    traits.outputBusChannels = {2};
    traits.channelTable = {{0, 2}};
    traits.parameters = {Parameter(0, "Volume", kAudioUnitParameterUnit_Decibels, -60, 6, 0)};
    traits.takesMIDI = true;
    traits.sendsMIDI = true;
    return traits;
}())
{
}

// Plays one voice: messages due at a frame are applied before that frame is computed. The note,
// phase and amplitude live in members, so a held note runs on smoothly into the next block.
OSStatus CFakeSynth::RenderBus(AudioUnitRenderActionFlags*, const AudioTimeStamp* timeStamp, UInt32, UInt32 frames,
                               AudioBufferList* ioData)
{
    const HostCallbackInfo& host = GetHostCallbacks();
    // Starts from zeros on every render, so a callback that is missing now leaves no values from
    // an earlier render.
    HostContext context;
    if (host.beatAndTempoProc != nullptr)
    {
        host.beatAndTempoProc(host.hostUserData, &context.beat, &context.tempo);
    }
    if (host.musicalTimeLocationProc != nullptr)
    {
        host.musicalTimeLocationProc(host.hostUserData, &context.samplesToNextBeat, &context.numerator,
                                     &context.denominator, &context.downBeat);
    }
    if (host.transportStateProc != nullptr)
    {
        host.transportStateProc(host.hostUserData, &context.playing, &context.changed, &context.samplePosition,
                                &context.cycling, &context.cycleStart, &context.cycleEnd);
    }
    m_context = context;

    std::array<CReceivedMIDI, 64> events;
    const std::size_t count = TakePendingMIDI(events.data(), events.size());
    // Converts decibels to a linear factor once per block: 0 gives 1, -60 gives 0.001 and 6 gives
    // about 2.
    const float volume = std::pow(10.0f, ParameterValue(0) / 20.0f);
    const Float64 rate = GetSampleRate();
    std::size_t next = 0;
    for (UInt32 i = 0; i < frames; ++i)
    {
        // Several messages may fall on one frame and are applied in list order. Comparing with <=
        // also catches one whose offset lies before the current frame.
        while (next < count && events[next].offsetFrames <= i)
        {
            const CReceivedMIDI& e = events[next++];
            const UInt8 kind = static_cast<UInt8>(e.bytes[0] & 0xF0);
            // A note-on with velocity 0 fails this test and is handled below as a note-off, as
            // MIDI defines it.
            if (kind == 0x90 && e.bytes[2] > 0)
            {
                m_note = e.bytes[1];
                m_amplitude = static_cast<float>(e.bytes[2]) / 127.0f;
                m_phase = 0;
            }
            else if ((kind == 0x80 || kind == 0x90) && e.bytes[1] == m_note)
            {
                m_note = -1;
            }
            if (kind == 0x80 || kind == 0x90)
            {
                // The first row is the empty packet and the second the echo, an octave up and
                // clamped to 127.
                UInt8 bytes[2][3] = {{0, 0, 0}, {e.bytes[0], static_cast<UInt8>(std::min(127, e.bytes[1] + 12)), e.bytes[2]}};
                const UInt32 lengths[2] = {0, 3};
                AudioTimeStamp stamp{};
                // Places the echo on the render's timeline: a block at sample time 1000 with
                // offset 20 gives 1020. Without a time stamp the block counts as starting at 0.
                stamp.mSampleTime = (timeStamp != nullptr ? timeStamp->mSampleTime : 0) + e.offsetFrames;
                stamp.mFlags = kAudioTimeStampSampleTimeValid;
                if (m_leadingEmptyPacket)
                {
                    EmitPackets(bytes, lengths, 2, &stamp);
                }
                else
                {
                    // Steps past the empty row in both arrays, which must stay aligned.
                    EmitPackets(bytes + 1, lengths + 1, 1, &stamp);
                }
            }
        }
        float sample = 0.0f;
        if (m_note >= 0)
        {
            // Equal temperament around note 69 at 440 Hz: note 81 gives 880 Hz and note 60 about
            // 261.6 Hz.
            const Float64 frequency = 440.0 * std::pow(2.0, (m_note - 69) / 12.0);
            sample = static_cast<float>(std::sin(m_phase)) * m_amplitude * volume;
            // Advances the phase by one sample's share of the cycle, after the sample is taken, so
            // a new note starts at zero.
            m_phase += 2.0 * M_PI * frequency / rate;
        }
        for (UInt32 c = 0; c < ioData->mNumberBuffers; ++c)
        {
            static_cast<float*>(ioData->mBuffers[c].mData)[i] = sample;
        }
    }
    return noErr;
}

// Call this before searching for the units. Registration order is also the order in which
// FindNextComponent returns them.
void RegisterFakeAudioUnits()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterComponent(kFakeGainEffect, "Tessellar Fakes: Gain", "A gain for tests", FactoryOf<CFakeGain>());
        RegisterComponent(kFakeDelayEffect, "Tessellar Fakes: Delay", "A 64-frame delay for tests",
                          FactoryOf<CFakeDelay>());
        // The description is given twice, to the registry and to the unit's own traits, and the
        // two must agree.
        RegisterComponent(kFakePairEffect, "Tessellar Fakes: Pair", "Stereo or mono to stereo",
                          PlainFactory(Effect(kFakePairEffect, {{2, 2}, {1, 2}})));
        RegisterComponent(kFakeRouter, "Tessellar Fakes: Router", "Two buses in, two out", FactoryOf<CFakeRouter>());
        RegisterComponent(kFakeSynth, "Tessellar Fakes: Synth", "A sine instrument with MIDI out",
                          FactoryOf<CFakeSynth>());
        RegisterComponent(kFakeMIDIEcho, "Tessellar Fakes:MIDI Echo", "Echoes MIDI an octave up",
                          FactoryOf<CFakeMIDIEcho>());
        RegisterComponent(kFakeTone, "Tessellar Fakes: Tone", "A constant with a silent second bus",
                          FactoryOf<CFakeTone>());
        RegisterComponent(kFakePanner, "Panner Without Maker", "Mono to stereo", FactoryOf<CFakePanner>());
        RegisterComponent(kFakeNameless, "", "No name", PlainFactory(Effect(kFakeNameless)));
        RegisterComponent(kFakeMixer, "Tessellar Fakes: Mixer", "A type that hosts skip",
                          PlainFactory(Effect(kFakeMixer)));
    });
}

} // namespace AudioUnitStandIn
