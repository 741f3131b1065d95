#include "AUHostTestSupport.h"

#include "audio/dsp/AudioStream.h"
#include "audio/dsp/ProcessInfo.h"
#include "platform/audiounit/AudioUnitTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{

using namespace AUHostTest;
using namespace Velto::Audio;

// (input channels, input buses, output channels, output buses) of one configuration.
using Shape = std::array<int, 4>;

// A unit of this file's own, registered once per process, opened.
template <class Unit> SOpened OpenTestUnit(const char* name)
{
    static std::once_flag registered;
    std::call_once(registered,
                   [name]
                   {
                       AudioUnitStandIn::RegisterComponent(Unit::kDescription, name, "",
                                                           [] { return std::make_unique<Unit>(); });
                   });
    return Open(Unit::kDescription);
}

std::vector<Shape> ShapesOf(const DSP::IProcessInfo& info)
{
    std::vector<Shape> shapes;
    const auto& list = info.GetConfigurations();
    for (int c = 0; c < list.GetCount(); ++c)
    {
        const DSP::IIOConfiguration& configuration = list.GetAt(c);
        shapes.push_back({configuration.GetInputs().GetCount(), configuration.GetInputBuses().GetCount(),
                          configuration.GetOutputs().GetCount(), configuration.GetOutputBuses().GetCount()});
    }
    return shapes;
}

int FindShape(const DSP::IProcessInfo& info, const Shape& shape)
{
    const std::vector<Shape> shapes = ShapesOf(info);
    for (std::size_t i = 0; i < shapes.size(); ++i)
        if (shapes[i] == shape)
            return static_cast<int>(i);
    return -1;
}

TEST(AUAudioProcessor, ConfigurationsFollowTheChannelTableOrTheStreamFormats)
{
    struct Case
    {
        const char* unit;
        ComponentDescription description;
        std::vector<Shape> expected;
    };
    std::vector<Shape> anyCounts;
    for (int k = 1; k <= 8; ++k)
        anyCounts.push_back({k, 1, k, 1});
    anyCounts.push_back({1, 1, 2, 1}); // the explicit pair that differs from the "any" ones
    const Case cases[] = {
        {"pair", AudioUnitStandIn::kFakePairEffect, {{2, 1, 2, 1}, {1, 1, 2, 1}}},
        {"gain", AudioUnitStandIn::kFakeGainEffect, anyCounts},
        {"delay", AudioUnitStandIn::kFakeDelayEffect, {{2, 1, 2, 1}}},
        {"router",
         AudioUnitStandIn::kFakeRouter,
         {{2, 1, 2, 1},
          {2, 1, 4, 2},
          {4, 2, 2, 1},
          {4, 2, 4, 2},
          {1, 1, 1, 1},
          {1, 1, 2, 2},
          {2, 2, 1, 1},
          {2, 2, 2, 2}}},
        {"synth", AudioUnitStandIn::kFakeSynth, {{0, 0, 2, 1}}},
        {"tone", AudioUnitStandIn::kFakeTone, {{0, 0, 2, 1}, {0, 0, 2, 2}}},
        {"panner", AudioUnitStandIn::kFakePanner, {{1, 1, 2, 1}}},
    };
    for (const Case& c : cases)
    {
        SOpened opened = Open(c.description);
        ASSERT_TRUE(opened) << c.unit;
        const DSP::IProcessInfo& info = opened.Processor().GetProcessInfo();
        EXPECT_EQ(ShapesOf(info), c.expected) << c.unit;
        // The processor's own description is the widest of the list.
        int widestIn = 0;
        int widestOut = 0;
        for (const Shape& shape : c.expected)
        {
            widestIn = std::max(widestIn, shape[0]);
            widestOut = std::max(widestOut, shape[2]);
        }
        EXPECT_EQ(info.GetInputs().GetCount(), widestIn) << c.unit;
        EXPECT_EQ(info.GetOutputs().GetCount(), widestOut) << c.unit;
    }
}

TEST(AUAudioProcessor, LongBlocksAreRenderedInSlicesTheUnitAccepts)
{
    struct Case
    {
        int blockSize;
        int frames;
        UInt32 slice;
        UInt32 lastSlice;
        int renders;
    };
    const Case cases[] = {
        {0, 2500, 1024, 452, 3}, // no block size given: slices of 1024
        {256, 600, 256, 88, 3},  // blocks longer than announced
        {2048, 2500, 2048, 452, 2},
        {512, 512, 512, 512, 1},
    };
    for (const ComponentDescription& description :
         {AudioUnitStandIn::kFakeGainEffect, AudioUnitStandIn::kFakeDelayEffect})
    {
        for (const Case& c : cases)
        {
            SOpened opened = Open(description);
            ASSERT_TRUE(opened);
            opened.Processor().Init(
                48000.0,
                MakeSetup(c.blockSize, FindShape(opened.Processor().GetProcessInfo(), {2, 1, 2, 1})));
            ASSERT_TRUE(opened.Processor().IsInitialized());
            EXPECT_EQ(opened.Unit().GetMaximumFrames(), c.slice);

            CBlock block(2, 2, c.frames);
            block.FillRamp();
            const int rendersBefore = opened.Unit().GetRenderCount();
            opened.Processor().Process(block.data);
            EXPECT_EQ(opened.Unit().GetRenderCount() - rendersBefore, c.renders)
                << c.blockSize << "/" << c.frames;
            EXPECT_EQ(opened.Unit().GetLargestRenderRequest(), c.slice);
            EXPECT_EQ(opened.Unit().GetLastRenderFrames(), c.lastSlice);

            // The delay shows that every slice got its own part of the input, in order.
            const int delay = description.componentSubType == FourCC("fdly") ? 64 : 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < c.frames; k += 37)
                    ASSERT_EQ(block.Out(ch)[k], k >= delay ? block.In(ch)[k - delay] : 0.0f)
                        << c.blockSize << "/" << c.frames << " channel " << ch << " frame " << k;
        }
    }
}

TEST(AUAudioProcessor, MonoAndStridedStreamsGoThroughCopies)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(opened);
    opened.Processor().Init(44100.0,
                            MakeSetup(128, FindShape(opened.Processor().GetProcessInfo(), {2, 1, 2, 1})));
    constexpr int kFrames = 300;
    CBlock block(1, 0, kFrames);
    block.FillRamp();
    std::vector<float> interleaved(2 * kFrames, -5.0f);
    DSP::CAudioStream left(interleaved.data(), 2 * kFrames, 0, 2);
    DSP::CAudioStream right(interleaved.data(), 2 * kFrames, 1, 2);
    DSP::CAudioStream* streams = new DSP::CAudioStream[2]{DSP::CAudioStream(left), DSP::CAudioStream(right)};
    DSP::CAudioStreams outputs(2, streams, true);
    block.data.outputs = &outputs;
    opened.Processor().Process(block.data);
    for (int k = 0; k < kFrames; ++k)
    {
        ASSERT_EQ(interleaved[2 * k], block.In(0)[k]) << k;
        ASSERT_EQ(interleaved[2 * k + 1], block.In(0)[k]) << k;
    }
}

// A unit that asks its host for twice the frames it renders, into a buffer with room to spare.
class CGreedyUnit : public AudioUnitStandIn::CAudioUnitBase
{
public:
    static constexpr ComponentDescription kDescription{FourCC("aufx"), FourCC("gred"), FourCC("TsTs"), 0, 0};
    static constexpr float kUntouched = 777.0f;
    static constexpr UInt32 kSpare = 16;

    CGreedyUnit() : CAudioUnitBase(MakeTraits()) {}
    static AudioUnitStandIn::CAudioUnitTraits MakeTraits()
    {
        AudioUnitStandIn::CAudioUnitTraits traits;
        traits.description = kDescription;
        traits.inputBusChannels = {1};
        traits.outputBusChannels = {1};
        traits.channelTable = {{1, 1}};
        return traits;
    }

    std::vector<float> pulled;
    UInt32 asked = 0;

protected:
    OSStatus RenderBus(AudioUnitRenderActionFlags*, const AudioTimeStamp* timeStamp, UInt32, UInt32 frames,
                       AudioBufferList* ioData) override
    {
        asked = 2 * frames;
        pulled.assign(asked + kSpare, kUntouched);
        AudioBufferList list{};
        list.mNumberBuffers = 1;
        list.mBuffers[0] = AudioBuffer{1, asked * 4, pulled.data()};
        AudioUnitRenderActionFlags flags = 0;
        const AURenderCallbackStruct& input = GetRenderCallback(0);
        input.inputProc(input.inputProcRefCon, &flags, timeStamp, 0, asked, &list);
        for (UInt32 b = 0; b < ioData->mNumberBuffers; ++b)
            std::fill_n(static_cast<float*>(ioData->mBuffers[b].mData), frames, 0.5f);
        return noErr;
    }
};

TEST(AUAudioProcessor, TheInputCallbackNeverHandsOutMoreThanTheSliceOrTheBufferHolds)
{
    SOpened opened = OpenTestUnit<CGreedyUnit>("Tests: Greedy");
    ASSERT_TRUE(opened);
    opened.Processor().Init(48000.0, MakeSetup(64, 0));
    ASSERT_TRUE(opened.Processor().IsInitialized());
    CBlock block(1, 1, 100);
    block.FillRamp();
    opened.Processor().Process(block.data);
    auto& unit = dynamic_cast<CGreedyUnit&>(opened.Unit());
    // The last slice has 36 frames; the unit asked for 72 of them.
    ASSERT_EQ(unit.asked, 72u);
    for (UInt32 k = 0; k < unit.asked; ++k)
        ASSERT_EQ(unit.pulled[k], k < 36 ? block.In(0)[64 + k] : 0.0f) << k;
    for (UInt32 k = unit.asked; k < unit.pulled.size(); ++k)
        ASSERT_EQ(unit.pulled[k], CGreedyUnit::kUntouched) << k;

    // Called outside a render, or asked for more than the unit's buffer holds, or for a bus the
    // configuration lacks: zeros, within the buffer, flagged as silence.
    const AURenderCallbackStruct& input = unit.GetRenderCallback(0);
    for (UInt32 bus : {0u, 3u})
    {
        std::vector<float> memory(32, CGreedyUnit::kUntouched);
        AudioBufferList list{};
        list.mNumberBuffers = 1;
        list.mBuffers[0] = AudioBuffer{1, 16 * 4, memory.data()};
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp stamp{};
        EXPECT_EQ(input.inputProc(input.inputProcRefCon, &flags, &stamp, bus, 100000, &list), noErr);
        EXPECT_NE(flags & kAudioUnitRenderAction_OutputIsSilence, 0u);
        for (int k = 0; k < 32; ++k)
            ASSERT_EQ(memory[static_cast<std::size_t>(k)], k < 16 ? 0.0f : CGreedyUnit::kUntouched) << k;
    }
}

TEST(AUAudioProcessor, AnOutputBusWithoutChannelsIsNotRendered)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeTone);
    ASSERT_TRUE(opened);
    const int twoBuses = FindShape(opened.Processor().GetProcessInfo(), {0, 0, 2, 2});
    ASSERT_GE(twoBuses, 0);
    opened.Processor().Init(48000.0, MakeSetup(256, twoBuses));
    ASSERT_TRUE(opened.Processor().IsInitialized());
    CBlock block(0, 2, 256);
    opened.Processor().Process(block.data);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ(block.Out(ch)[k], 0.25f) << ch << " " << k;
}

TEST(AUAudioProcessor, AFailedRenderGivesSilenceNotStaleSamples)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(opened);
    opened.Processor().Init(48000.0,
                            MakeSetup(256, FindShape(opened.Processor().GetProcessInfo(), {2, 1, 2, 1})));
    // The unit loses its initialisation behind the host's back: every render now fails.
    AudioUnitUninitialize(opened.adapter->GetUnit());
    CBlock block(2, 2, 300);
    block.FillRamp();
    opened.Processor().Process(block.data);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 300; ++k)
            ASSERT_EQ(block.Out(ch)[k], 0.0f) << ch << " " << k;

    // A processor that was never set up leaves nothing stale either.
    SOpened fresh = Open(AudioUnitStandIn::kFakeGainEffect);
    CBlock other(2, 2, 64);
    fresh.Processor().Process(other.data);
    EXPECT_EQ(fresh.Unit().GetRenderCount(), 0);
    EXPECT_EQ(other.Out(1)[63], 0.0f);
}

TEST(AUAudioProcessor, MIDIReachesTheInstrumentInItsSlice)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeSynth);
    ASSERT_TRUE(opened);
    opened.Processor().Init(48000.0, MakeSetup(0, 0));
    CEventList events;
    events.Add(10.0, {0xF0, 0x7D, 0x01, 0xF7});              // a System Exclusive message that fits an event
    events.Add(100.0, {0x90, 60, 127});                      // note-on
    events.Add(200.0, {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7}); // longer than an event holds: not sent
    events.Add(300.0, {});                                   // empty: skipped
    events.Add(1500.0, {0x80, 60, 0});                       // note-off, in the second slice
    CRecordingTarget target;
    CBlock block(0, 2, 2500);
    block.data.midiInput = &events;
    block.data.midiOutput = &target;
    opened.Processor().Process(block.data);

    const auto& received = opened.Unit().GetReceivedMIDI();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_TRUE(received[0].sysEx);
    EXPECT_EQ(received[0].length, 4u);
    EXPECT_FALSE(received[1].sysEx);
    EXPECT_EQ(received[1].bytes[0], 0x90);
    EXPECT_EQ(received[1].offsetFrames, 100u);
    EXPECT_EQ(received[2].bytes[0], 0x80);
    EXPECT_EQ(received[2].offsetFrames, 1500u - 1024u);

    // Sound from the note-on to the note-off.
    auto rms = [&block](int from, int to)
    {
        double sum = 0.0;
        for (int k = from; k < to; ++k)
            sum += block.Out(0)[k] * block.Out(0)[k];
        return std::sqrt(sum / (to - from));
    };
    EXPECT_EQ(rms(0, 100), 0.0);
    EXPECT_GT(rms(100, 1500), 0.1);
    EXPECT_EQ(rms(1510, 2500), 0.0);

    // The unit echoes both an octave up, each packet list led by an empty packet; the echoes keep
    // their places in the block.
    ASSERT_EQ(target.events.size(), 2u);
    EXPECT_EQ(target.events[0].GetData()[0], 0x90);
    EXPECT_EQ(target.events[0].GetData()[1], 72);
    EXPECT_EQ(target.events[0].GetTime(), 100.0);
    EXPECT_EQ(target.events[1].GetData()[0], 0x80);
    EXPECT_EQ(target.events[1].GetTime(), 1500.0);
}

TEST(AUAudioProcessor, MIDISentBetweenBlocksWaitsForTheNextBlockAtItsStart)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeSynth);
    ASSERT_TRUE(opened);
    opened.Processor().Init(48000.0, MakeSetup(256, 0));
    AudioUnitStandIn::SetHostTimeForTesting(123456789);
    opened.Unit().SendMIDIOut({{0xB0, 7, 100}, {}}, -1.0); // no sample time: the packet holds host time
    opened.Unit().SendMIDIOut({{0xB0, 7, 90}}, 5000.0);
    AudioUnitStandIn::SetHostTimeForTesting(-1);

    CRecordingTarget target;
    CBlock block(0, 2, 256);
    block.data.midiOutput = &target;
    opened.Processor().Process(block.data);
    ASSERT_EQ(target.events.size(), 2u);
    for (const auto& event : target.events)
    {
        EXPECT_EQ(event.GetData()[0], 0xB0);
        EXPECT_EQ(event.GetTime(), 0.0);
    }
    // Delivered once.
    target.events.clear();
    opened.Processor().Process(block.data);
    EXPECT_TRUE(target.events.empty());
}

// A block without a MIDI output (a slot whose output is routed nowhere) has nowhere to send what
// the unit sends from inside it, nor what it sent before it: it goes. Kept, it would all reach the
// first block that has an output, long after it was played.
TEST(AUAudioProcessor, DropsUnitMIDIThatABlockHasNowhereToSend)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeSynth);
    ASSERT_TRUE(opened);
    opened.Processor().Init(48000.0, MakeSetup(64, 0));
    CBlock block(0, 2, 64);
    CEventList notes;
    notes.Add(5.0, {0x90, 60, 100});
    notes.Add(9.0, {0x80, 60, 0});
    block.data.midiInput = &notes;
    for (int b = 0; b < 3; ++b)
        opened.Processor().Process(block.data);
    ASSERT_EQ(opened.Unit().GetReceivedMIDI().size(), 6u) << "the unit played, and echoed, every block";

    opened.Unit().SendMIDIOut({{0xB0, 7, 100}}, -1.0); // between blocks
    block.data.midiInput = nullptr;
    opened.Processor().Process(block.data);

    CRecordingTarget target;
    block.data.midiOutput = &target;
    opened.Processor().Process(block.data);
    EXPECT_TRUE(target.events.empty()) << target.events.size() << " events from blocks without an output";
    block.data.midiInput = &notes;
    opened.Processor().Process(block.data);
    ASSERT_EQ(target.events.size(), 2u) << "the notes of this block, echoed";
    EXPECT_EQ(target.events[0].GetTime(), 5.0);
    EXPECT_EQ(target.events[1].GetTime(), 9.0);
}

// A stereo instrument of this file's own that keeps the host's MIDI output callback, for the test
// to send through, and renders silence.
class CMIDISendingUnit : public AudioUnitStandIn::CAudioUnitBase
{
public:
    explicit CMIDISendingUnit(const ComponentDescription& description)
        : CAudioUnitBase(MakeTraits(description))
    {
    }
    static AudioUnitStandIn::CAudioUnitTraits MakeTraits(const ComponentDescription& description)
    {
        AudioUnitStandIn::CAudioUnitTraits traits;
        traits.description = description;
        traits.outputBusChannels = {2};
        traits.channelTable = {{0, 2}};
        traits.takesMIDI = true;
        traits.sendsMIDI = true;
        return traits;
    }
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* data, UInt32 size) override
    {
        if (id == kAudioUnitProperty_MIDIOutputCallback && data != nullptr && size == sizeof(output))
            std::memcpy(&output, data, sizeof(output));
        return CAudioUnitBase::SetProperty(id, scope, element, data, size);
    }

    MIDIOutputCallbackStruct output{};

protected:
    OSStatus RenderBus(AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                       AudioBufferList* ioData) override
    {
        for (UInt32 b = 0; b < ioData->mNumberBuffers; ++b)
            std::fill_n(static_cast<float*>(ioData->mBuffers[b].mData), frames, 0.0f);
        return noErr;
    }
};

// A unit that stamps its MIDI with host time only, as units driven by a clock of their own do.
class CHostTimeUnit : public CMIDISendingUnit
{
public:
    static constexpr ComponentDescription kDescription{FourCC("aumu"), FourCC("hstt"), FourCC("TsTs"), 0, 0};
    static constexpr MIDITimeStamp kHostTime = 987654321;

    CHostTimeUnit() : CMIDISendingUnit(kDescription) {}
    // One note-on packet stamped with host time; the time stamp carries host time only.
    void Send()
    {
        alignas(8) unsigned char memory[64] = {};
        auto* list = reinterpret_cast<MIDIPacketList*>(memory);
        MIDIPacket* packet = MIDIPacketListInit(list);
        const Byte note[3] = {0x90, 64, 100};
        MIDIPacketListAdd(list, sizeof(memory), packet, kHostTime, 3, note);
        AudioTimeStamp stamp{};
        stamp.mHostTime = kHostTime;
        stamp.mFlags = kAudioTimeStampHostTimeValid;
        output.midiOutputCallback(output.userData, &stamp, 0, list);
    }

protected:
    OSStatus RenderBus(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, UInt32 bus,
                       UInt32 frames, AudioBufferList* ioData) override
    {
        Send();
        return CMIDISendingUnit::RenderBus(flags, timeStamp, bus, frames, ioData);
    }
};

TEST(AUAudioProcessor, HostTimeIsNeverTakenForAPlaceInTheBlock)
{
    SOpened opened = OpenTestUnit<CHostTimeUnit>("Tests: Host Time");
    ASSERT_TRUE(opened);
    opened.Processor().Init(48000.0, MakeSetup(256, 0));
    auto& unit = dynamic_cast<CHostTimeUnit&>(opened.Unit());
    ASSERT_NE(unit.output.midiOutputCallback, nullptr);
    unit.Send(); // between blocks

    CRecordingTarget target;
    CBlock block(0, 2, 256);
    block.data.midiOutput = &target;
    opened.Processor().Process(block.data);
    ASSERT_EQ(target.events.size(), 2u); // the one sent before, then the one sent while rendering
    for (const auto& event : target.events)
    {
        EXPECT_EQ(event.GetData()[1], 64);
        EXPECT_EQ(event.GetTime(), 0.0);
    }
}

// A unit that sends packets of several messages, as CoreMIDI packs messages of one time stamp
// into one packet: running status, real-time bytes among them, System Exclusive.
class CPackingUnit : public CMIDISendingUnit
{
public:
    static constexpr ComponentDescription kDescription{FourCC("aumu"), FourCC("pack"), FourCC("TsTs"), 0, 0};

    CPackingUnit() : CMIDISendingUnit(kDescription) {}
    void Send(const std::vector<std::vector<Byte>>& packets)
    {
        alignas(8) unsigned char memory[1024] = {};
        auto* list = reinterpret_cast<MIDIPacketList*>(memory);
        MIDIPacket* packet = MIDIPacketListInit(list);
        for (const auto& bytes : packets)
            packet = MIDIPacketListAdd(list, sizeof(memory), packet, 0, bytes.size(), bytes.data());
        AudioTimeStamp stamp{};
        output.midiOutputCallback(output.userData, &stamp, 0, list);
    }
};

TEST(AUAudioProcessor, EveryMessageOfAPacketArrivesOnItsOwn)
{
    SOpened opened = OpenTestUnit<CPackingUnit>("Tests: Packing");
    ASSERT_TRUE(opened);
    opened.Processor().Init(48000.0, MakeSetup(256, 0));
    auto& unit = dynamic_cast<CPackingUnit&>(opened.Unit());
    ASSERT_NE(unit.output.midiOutputCallback, nullptr);
    unit.Send({
        {0x90, 60, 100, 64, 100, 0xF8, 67, 100},  // a chord by running status, a clock among it
        {0xC0, 5, 0xD0, 40},                      // two messages of two bytes
        {0xF0, 0x7D, 1, 2, 3, 0xF7, 0x80, 60, 0}, // System Exclusive longer than an event holds
        {0xF0, 0x7D, 1, 0xF7, 0xB1, 7, 90, 0xFE}, // one that fits, a controller, active sensing
        {0x40, 0x90},                             // a stray data byte, a message cut off
    });

    CRecordingTarget target;
    CBlock block(0, 2, 256);
    block.data.midiOutput = &target;
    opened.Processor().Process(block.data);
    const std::vector<std::vector<std::uint8_t>> expected = {
        {0x90, 60, 100}, {0x90, 64, 100},       {0xF8},        {0x90, 67, 100}, {0xC0, 5}, {0xD0, 40},
        {0x80, 60, 0},   {0xF0, 0x7D, 1, 0xF7}, {0xB1, 7, 90}, {0xFE}};
    std::vector<std::vector<std::uint8_t>> received;
    for (const auto& event : target.events)
    {
        received.emplace_back(event.GetData(), event.GetData() + std::clamp(event.GetSize(), 0, 4));
        EXPECT_EQ(event.GetTime(), 0.0);
    }
    EXPECT_EQ(received, expected);
}

TEST(AUAudioProcessor, TheUnitLearnsTheTransportFromTheHostCallbacks)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeSynth);
    ASSERT_TRUE(opened);
    opened.Processor().Init(48000.0, MakeSetup(256, 0));
    CTransport transport;
    CBlock block(0, 2, 256);
    block.data.transport = &transport;
    opened.Processor().Process(block.data);
    auto& synth = dynamic_cast<AudioUnitStandIn::CFakeSynth&>(opened.Unit());
    const auto& context = synth.GetLastHostContext();
    EXPECT_EQ(context.beat, 2.25);
    EXPECT_EQ(context.tempo, 120.0);
    EXPECT_EQ(context.samplesToNextBeat, 18000u); // 0.75 beats at 120 BPM and 48 kHz
    EXPECT_EQ(context.numerator, 3.0f);
    EXPECT_EQ(context.denominator, 4u);
    EXPECT_TRUE(context.playing);
    EXPECT_TRUE(context.changed);
    EXPECT_TRUE(context.cycling);
    EXPECT_EQ(context.cycleStart, 1.0);
    EXPECT_EQ(context.cycleEnd, 5.0);
    EXPECT_EQ(context.samplePosition, 48000.0);

    // The change is told once.
    opened.Processor().Process(block.data);
    EXPECT_FALSE(synth.GetLastHostContext().changed);
    transport.tempo = 0.0;
    opened.Processor().Process(block.data);
    EXPECT_EQ(synth.GetLastHostContext().samplesToNextBeat, 0u);
}

TEST(AUAudioProcessor, BypassThroughTheUnitOrThroughALatencyDelay)
{
    // The gain bypasses itself: the unit keeps rendering.
    SOpened gain = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(gain);
    EXPECT_TRUE(gain.Processor().HasSoftBypass());
    gain.Processor().Init(48000.0,
                          MakeSetup(256, FindShape(gain.Processor().GetProcessInfo(), {2, 1, 2, 1})));
    gain.Processor().SetBypass(true);
    EXPECT_TRUE(gain.Unit().IsBypassed());
    EXPECT_TRUE(gain.Processor().IsBypassed());
    CBlock block(2, 2, 256);
    block.FillRamp();
    const int renders = gain.Unit().GetRenderCount();
    gain.Processor().Process(block.data);
    EXPECT_GT(gain.Unit().GetRenderCount(), renders);

    // The delay cannot: it is not rendered, and the input comes out after its latency, continuing
    // from what it heard before the switch.
    SOpened delay = Open(AudioUnitStandIn::kFakeDelayEffect);
    ASSERT_TRUE(delay);
    EXPECT_FALSE(delay.Processor().HasSoftBypass());
    delay.Processor().Init(48000.0, MakeSetup(256, 0));
    ASSERT_EQ(delay.Processor().GetLatency(), 64);
    CBlock first(2, 2, 256);
    first.FillRamp();
    delay.Processor().Process(first.data);
    delay.Processor().SetBypass(true);
    EXPECT_TRUE(delay.Processor().IsBypassed());
    const int delayRenders = delay.Unit().GetRenderCount();
    CBlock second(2, 2, 256);
    for (int k = 0; k < 256; ++k)
        second.In(0)[k] = second.In(1)[k] = static_cast<float>(5000 + k);
    delay.Processor().Process(second.data);
    EXPECT_EQ(delay.Unit().GetRenderCount(), delayRenders);
    EXPECT_EQ(second.Out(0)[0], first.In(0)[256 - 64]);
    EXPECT_EQ(second.Out(0)[64], 5000.0f);
}

// A unit bypassed here is not rendered and hears no MIDI meanwhile: an instrument would hold the
// notes released then for good. The first block it renders leads with the releases at frame 0,
// ahead of its own events, once; a bypass without releases adds nothing.
TEST(AUAudioProcessor, GivesAUnitTheReleasesItMissedWhileBypassedHere)
{
    using SMessage = std::array<UInt8, 3>;
    struct SCase
    {
        const char* what;
        std::vector<SMessage> missed;
        std::vector<SMessage> owed;
        bool silenced; // the fake synth follows note-offs alone
    };
    const SCase cases[] = {
        {"note-off and pedal up", {{0x80, 60, 0}, {0xB0, 64, 0}}, {{0x80, 60, 0}, {0xB0, 64, 0}}, true},
        {"all notes off", {{0xB0, 123, 0}}, {{0xB0, 123, 0}}, false},
        {"no release", {{0x90, 62, 0x7F}, {0xB0, 64, 0x7F}}, {}, false},
    };
    for (const SCase& c : cases)
    {
        SOpened opened = Open(AudioUnitStandIn::kFakeSynth);
        ASSERT_TRUE(opened);
        ASSERT_FALSE(opened.Processor().HasSoftBypass());
        opened.Processor().Init(48000.0, MakeSetup(256, 0));
        CBlock block(0, 2, 256);
        CEventList events;
        events.Add(0.0, {0x90, 60, 127});
        events.Add(0.0, {0xB0, 64, 127});
        block.data.midiInput = &events;
        opened.Processor().Process(block.data);

        opened.Processor().SetBypass(true);
        events.Clear();
        for (const SMessage& m : c.missed)
            events.Add(10.0, {m[0], m[1], m[2]});
        opened.Processor().Process(block.data);
        const auto& received = opened.Unit().GetReceivedMIDI();
        const std::size_t heard = received.size();
        EXPECT_EQ(heard, 2u) << c.what;

        opened.Processor().SetBypass(false);
        events.Clear();
        events.Add(5.0, {0xB0, 7, 100});
        opened.Processor().Process(block.data);
        ASSERT_EQ(received.size(), heard + c.owed.size() + 1) << c.what;
        for (std::size_t e = 0; e < c.owed.size(); ++e)
        {
            EXPECT_EQ(received[heard + e].bytes, c.owed[e]) << c.what << " " << e;
            EXPECT_EQ(received[heard + e].offsetFrames, 0u) << c.what << " " << e;
        }
        EXPECT_EQ(received.back().bytes, (SMessage{0xB0, 7, 100})) << c.what;
        EXPECT_EQ(received.back().offsetFrames, 5u) << c.what;
        // Released at the block's start, the note held from before the bypass is silent.
        double sum = 0.0;
        for (int k = 0; k < 256; ++k)
            sum += std::fabs(block.Out(0)[k]);
        EXPECT_EQ(sum == 0.0, c.silenced) << c.what;

        events.Clear();
        opened.Processor().Process(block.data);
        EXPECT_EQ(received.size(), heard + c.owed.size() + 1) << c.what;
    }
}

TEST(AUAudioProcessor, TailAndLatencyInSamples)
{
    SOpened gain = Open(AudioUnitStandIn::kFakeGainEffect);
    SOpened delay = Open(AudioUnitStandIn::kFakeDelayEffect);
    ASSERT_TRUE(gain && delay);
    gain.Processor().Init(48000.0, MakeSetup(256));
    delay.Processor().Init(48000.0, MakeSetup(256));
    EXPECT_EQ(gain.Processor().GetTailSize(), 24000);
    EXPECT_EQ(gain.Processor().GetLatency(), 0);
    EXPECT_EQ(delay.Processor().GetTailSize(), -1);
    EXPECT_EQ(delay.Processor().GetLatency(), 64);
}

} // namespace
