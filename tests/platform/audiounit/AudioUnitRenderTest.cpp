/*
 * Renders the fake units from the host's side and checks samples, stream formats, MIDI and
 * refusals. Prepare connects a Host to a unit and initialises it; AudioUnitRender then makes an
 * effect call back into Host::Pull for its input and write its output into a Buffers list. Limits
 * and callbacks have to be set before initialising, since the frame maximum is locked afterwards.
 * MIDI that a unit sends out arrives in MIDISink during the render call. The last test needs no
 * unit and walks a packet list built by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audiounit/AudioUnit.h"
#include "platform/audiounit/FakeUnits.h"
#include "platform/audiounit/OpenedUnit.h"

using namespace AudioUnitStandIn;

namespace
{

// Capacity of the input and of each output channel. No test prepares a unit for more frames than
// this, which keeps the copy in Pull within bounds.
constexpr UInt32 kMaxFrames = 256;

// Host side of a render: input through the render callback, outputs into our own buffers.
struct Host
{
    // The parentheses matter: they make 256 zeros, whereas braces would make a list holding the
    // single value 256.
    std::vector<float> input = std::vector<float>(kMaxFrames);
    int pulls = 0;
    std::vector<UInt32> pulledFrames;

    // Static so that it fits a C callback; the host comes back through refCon. Each buffer
    // receives the same input from its start, whatever the time stamp, and the request is logged
    // so that tests can tell whether and for how many frames a unit pulled.
    static OSStatus Pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                         AudioBufferList* data)
    {
        auto* host = static_cast<Host*>(refCon);
        ++host->pulls;
        host->pulledFrames.push_back(frames);
        for (UInt32 b = 0; b < data->mNumberBuffers; ++b)
        {
            std::memcpy(data->mBuffers[b].mData, host->input.data(), frames * sizeof(float));
        }
        return noErr;
    }
};

using Unit = AudioUnitTest::OpenedUnit;

// AudioBufferList ends in an array of variable length, so it is laid over raw bytes of the right
// size: for two channels on a 64-bit platform, 8 + 2 * 16 = 40. Its entries point into this
// object's own samples, so a copy would still point at the first object's.
struct Buffers
{
    // Even with no channels there is room for one AudioBuffer, because the struct declares one.
    // The samples start at -9, which makes a frame that was never written easy to tell from
    // silence.
    explicit Buffers(UInt32 channels)
        : memory(offsetof(AudioBufferList, mBuffers) + std::max<UInt32>(channels, 1) * sizeof(AudioBuffer)),
          samples(channels, std::vector<float>(kMaxFrames, -9.0f))
    {
        list()->mNumberBuffers = channels;
        for (UInt32 c = 0; c < channels; ++c)
        {
            list()->mBuffers[c] = {1, kMaxFrames * 4, samples[c].data()};
        }
    }
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(memory.data()); }
    std::vector<std::uint8_t> memory;
    std::vector<std::vector<float>> samples;
};

// Sets everything up before AudioUnitInitialize, as the frame maximum is refused later. Just the
// status of initialising is returned, so a unit that does not accept the input callback can still
// be prepared. The host is passed by address and must live as long as rendering goes on.
OSStatus Prepare(AudioUnit unit, Host& host, UInt32 maxFrames)
{
    const AURenderCallbackStruct callback{&Host::Pull, &host};
    AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                         sizeof callback);
    AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &maxFrames,
                         sizeof maxFrames);
    return AudioUnitInitialize(unit);
}

TEST(AudioUnitRenderTest, EffectPullsItsInputAndRefusesSlicesAboveItsMaximum)
{
    Unit gain(kFakeGainEffect);
    Host host;
    // A ramp makes each frame recognisable: with a gain of 0.5, frame 127 must come out as 63.5.
    for (UInt32 i = 0; i < kMaxFrames; ++i)
    {
        host.input[i] = static_cast<float>(i);
    }
    AudioTimeStamp stamp{};
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    Buffers out(2);
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(AudioUnitRender(gain.unit, &flags, &stamp, 0, 64, out.list()), kAudioUnitErr_Uninitialized);

    ASSERT_EQ(Prepare(gain.unit, host, 128), noErr);
    ASSERT_EQ(AudioUnitSetParameter(gain.unit, 0, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);
    ASSERT_EQ(AudioUnitRender(gain.unit, &flags, &stamp, 0, 128, out.list()), noErr);
    EXPECT_EQ(host.pulledFrames, std::vector<UInt32>{128});
    for (UInt32 c = 0; c < 2; ++c)
    {
        EXPECT_EQ(out.samples[c][127], 63.5f);
        // The list offered 1024 bytes per channel; the render lowers this to the 128 * 4 = 512
        // that it wrote.
        EXPECT_EQ(out.list()->mBuffers[c].mDataByteSize, 128u * 4);
    }

    // One frame more than the maximum: refused, nothing pulled or written, the error is kept.
    out.samples[0][0] = -1.0f;
    EXPECT_EQ(AudioUnitRender(gain.unit, &flags, &stamp, 0, 129, out.list()), kAudioUnitErr_TooManyFramesToProcess);
    // The one pull is that of the successful render; neither refused call has added to it.
    EXPECT_EQ(host.pulls, 1);
    EXPECT_EQ(out.samples[0][0], -1.0f);
    OSStatus last = 0;
    UInt32 size = sizeof last;
    ASSERT_EQ(AudioUnitGetProperty(gain.unit, kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, &last, &size),
              noErr);
    EXPECT_EQ(last, kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(kAudioUnitErr_TooManyFramesToProcess, -10874);

    // Wrong buffer count, unknown bus, and a set-up change while initialised.
    Buffers mono(1);
    EXPECT_EQ(AudioUnitRender(gain.unit, &flags, &stamp, 0, 64, mono.list()), kAudio_ParamError);
    EXPECT_EQ(AudioUnitRender(gain.unit, &flags, &stamp, 1, 64, out.list()), kAudioUnitErr_InvalidElement);
    UInt32 frames = 512;
    EXPECT_EQ(AudioUnitSetProperty(gain.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                   &frames, sizeof frames),
              kAudioUnitErr_Initialized);
}

TEST(AudioUnitRenderTest, StreamFormatsFollowTheChannelTable)
{
    struct Case
    {
        ComponentDescription unit;
        AudioUnitScope scope;
        UInt32 channels;
        OSStatus expected;
    };
    const Case cases[] = {
        {kFakePairEffect, kAudioUnitScope_Input, 1, noErr},
        {kFakePairEffect, kAudioUnitScope_Input, 3, kAudioUnitErr_FormatNotSupported},
        {kFakePairEffect, kAudioUnitScope_Output, 1, kAudioUnitErr_FormatNotSupported},
        {kFakeGainEffect, kAudioUnitScope_Output, 6, noErr}, // {-1, -1}
        {kFakeDelayEffect, kAudioUnitScope_Output, 6, noErr}, // no table
    };
    for (const Case& c : cases)
    {
        // Each row gets a fresh unit, so a format accepted earlier cannot influence the next
        // answer.
        Unit u(c.unit);
        // Flags 41 are 1 + 8 + 32: float, packed, non-interleaved. One buffer then holds one
        // channel, so a frame stays at 4 bytes whatever the number of channels.
        AudioStreamBasicDescription f{48000, kAudioFormatLinearPCM, 41, 4, 1, 4, c.channels, 32, 0};
        EXPECT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_StreamFormat, c.scope, 0, &f, sizeof f), c.expected);
    }
    // Interleaved or integer formats are refused.
    Unit pair(kFakePairEffect);
    // Flags 9 lack the 32 for non-interleaved, so both channels share a frame of 8 bytes.
    AudioStreamBasicDescription interleaved{48000, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0};
    EXPECT_EQ(AudioUnitSetProperty(pair.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &interleaved,
                                   sizeof interleaved),
              kAudioUnitErr_FormatNotSupported);
}

TEST(AudioUnitRenderTest, ZeroChannelBusRendersWithAnEmptyList)
{
    Unit tone(kFakeTone);
    Host host;
    ASSERT_EQ(Prepare(tone.unit, host, kMaxFrames), noErr);
    UInt32 count = 0;
    UInt32 size = sizeof count;
    ASSERT_EQ(AudioUnitGetProperty(tone.unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, &count, &size),
              noErr);
    EXPECT_EQ(count, 2u);
    AudioStreamBasicDescription f{};
    size = sizeof f;
    ASSERT_EQ(AudioUnitGetProperty(tone.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, &f, &size),
              noErr);
    EXPECT_EQ(f.mChannelsPerFrame, 0u);
    AudioTimeStamp stamp{};
    // The second output bus has no channels, so its list has no buffers, and rendering it must
    // still succeed.
    Buffers none(0);
    EXPECT_EQ(AudioUnitRender(tone.unit, nullptr, &stamp, 1, 64, none.list()), noErr);
    Buffers stereo(2);
    EXPECT_EQ(AudioUnitRender(tone.unit, nullptr, &stamp, 0, 64, stereo.list()), noErr);
    EXPECT_EQ(stereo.samples[1][63], 0.25f);
}

// Collects what the unit sends out, as the host's MIDI output callback does.
struct MIDISink
{
    // Both vectors grow together, so the same index means the same packet. The time kept is that
    // of the callback's stamp, not the packet's own.
    std::vector<std::vector<UInt8>> packets;
    std::vector<Float64> sampleTimes;
    static OSStatus Receive(void* userData, const AudioTimeStamp* stamp, UInt32, const MIDIPacketList* list)
    {
        auto* sink = static_cast<MIDISink*>(userData);
        // Packets vary in length, so the next one is found from the current one and not by
        // indexing the array. One without data is stored as an empty vector.
        const MIDIPacket* packet = &list->packet[0];
        for (UInt32 i = 0; i < list->numPackets; ++i)
        {
            sink->packets.emplace_back(packet->data, packet->data + packet->length);
            sink->sampleTimes.push_back(stamp->mSampleTime);
            packet = MIDIPacketNext(packet);
        }
        return noErr;
    }
};

TEST(AudioUnitRenderTest, InstrumentSoundsOnNoteOnAndEchoesItToMIDIOut)
{
    Unit synth(kFakeSynth);
    Host host;
    MIDISink sink;
    const MIDIOutputCallbackStruct out{&MIDISink::Receive, &sink};
    ASSERT_EQ(AudioUnitSetProperty(synth.unit, kAudioUnitProperty_MIDIOutputCallback, kAudioUnitScope_Global, 0, &out,
                                   sizeof out),
              noErr);
    ASSERT_EQ(Prepare(synth.unit, host, kMaxFrames), noErr);
    // Note 60 is to start 10 frames into the slice. Frames 0 to 10 are therefore zero, the last
    // because the sine begins there at 0.
    ASSERT_EQ(MusicDeviceMIDIEvent(synth.unit, 0x90, 60, 127, 10), noErr);
    const UInt8 sysex[] = {0xF0, 0x7D, 0x01, 0xF7};
    ASSERT_EQ(MusicDeviceSysEx(synth.unit, sysex, sizeof sysex), noErr);

    AudioTimeStamp stamp{};
    stamp.mSampleTime = 1000;
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    Buffers buffers(2);
    ASSERT_EQ(AudioUnitRender(synth.unit, nullptr, &stamp, 0, 64, buffers.list()), noErr);
    for (UInt32 i = 0; i <= 10; ++i)
    {
        EXPECT_EQ(buffers.samples[0][i], 0.0f) << i; // silent until the note's offset (sin 0 at 10)
    }
    EXPECT_GT(std::fabs(buffers.samples[0][20]), 0.01f);
    EXPECT_EQ(buffers.samples[0][20], buffers.samples[1][20]);

    ASSERT_EQ(sink.packets.size(), 2u);
    EXPECT_TRUE(sink.packets[0].empty());
    // The echo is 12 semitones higher, 60 + 12 = 72, so it cannot be mistaken for the input passed
    // through. Its stamp is the slice's start plus the note's offset, 1000 + 10.
    EXPECT_EQ(sink.packets[1], (std::vector<UInt8>{0x90, 72, 127}));
    EXPECT_EQ(sink.sampleTimes[1], 1010.0);

    auto* object = dynamic_cast<CFakeSynth*>(GetUnitObject(synth.unit));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetLastSysEx(), std::vector<UInt8>(sysex, sysex + sizeof sysex));
    // The note and the SysEx message each count as one received event.
    ASSERT_EQ(object->GetReceivedMIDI().size(), 2u);
    EXPECT_EQ(object->GetReceivedMIDI()[0].offsetFrames, 10u);

    // Effects take no MIDI.
    Unit gain(kFakeGainEffect);
    EXPECT_NE(MusicDeviceMIDIEvent(gain.unit, 0x90, 60, 100, 0), noErr);
}

TEST(AudioUnitRenderTest, MIDIPacketListsStepOverEachPacketsBytes)
{
    std::vector<std::uint8_t> memory(1024);
    auto* list = reinterpret_cast<MIDIPacketList*>(memory.data());
    MIDIPacket* packet = MIDIPacketListInit(list);
    const Byte one[] = {0x90, 1, 2};
    const Byte sysex[7] = {0xF0, 1, 2, 3, 4, 5, 0xF7};
    // An empty packet and one of 7 bytes come first, so the last is found only if each step
    // follows the actual length.
    packet = MIDIPacketListAdd(list, memory.size(), packet, 5, 0, nullptr);
    packet = MIDIPacketListAdd(list, memory.size(), packet, 6, sizeof sysex, sysex);
    packet = MIDIPacketListAdd(list, memory.size(), packet, 7, sizeof one, one);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(list->numPackets, 3u);
    const MIDIPacket* p = &list->packet[0];
    // The braces copy the field first, because EXPECT_EQ takes references and a packet's fields
    // need not be aligned.
    EXPECT_EQ(UInt16{p->length}, 0);
    p = MIDIPacketNext(p);
    EXPECT_EQ(MIDITimeStamp{p->timeStamp}, 6u);
    EXPECT_EQ(std::vector<Byte>(p->data, p->data + p->length), std::vector<Byte>(sysex, sysex + 7));
    p = MIDIPacketNext(p);
    EXPECT_EQ(MIDITimeStamp{p->timeStamp}, 7u);
    EXPECT_EQ(p->data[0], 0x90);
    // A list too small for the next packet refuses it.
    EXPECT_EQ(MIDIPacketListAdd(list, 40, packet, 8, sizeof one, one), nullptr);
}

} // namespace
