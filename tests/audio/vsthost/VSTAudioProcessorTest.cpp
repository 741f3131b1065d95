#include "VSTHostTestSupport.h"

#include "audio/dsp/DSPTestSupport.h"

#include "audio/dsp/InPlaceChannels.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/vsthost/VSTHostCallback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

namespace
{

using namespace VSTHostTest;
using Velto::Audio::DSP::CAudioStream;
using Velto::Audio::DSP::IAudioStream;
using Velto::Audio::VSTHost::VSTHostCallback;

struct SSplitCase
{
    int initBlockSize;
    int frames;
    int announced;
    std::vector<int> pieces;
};

class VSTProcessorSplitting : public testing::TestWithParam<SSplitCase>
{
};

// Pieces never exceed what the effect was told, and each starts where the previous one ended.
TEST_P(VSTProcessorSplitting, HandsTheEffectPiecesOfAtMostTheAnnouncedSize)
{
    const SSplitCase& c = GetParam();
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(c.initBlockSize));
    EXPECT_EQ(loaded.Probe().lastBlockSize, c.announced);

    CBlock block(2, 2, c.frames);
    block.FillRamp();
    loaded.Processor().Process(block.data);

    const SVST2FixtureProbe& probe = loaded.Probe();
    ASSERT_EQ(probe.processCount, static_cast<int>(c.pieces.size()));
    int offset = 0;
    for (int n = 0; n < probe.processCount; ++n)
    {
        EXPECT_EQ(probe.processFrames[n], c.pieces[static_cast<std::size_t>(n)]) << "piece " << n;
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ(probe.processInputs[n][ch], block.In(ch) + offset) << "piece " << n;
            EXPECT_EQ(probe.processOutputs[n][ch], block.Out(ch) + offset) << "piece " << n;
        }
        offset += probe.processFrames[n];
    }
    // The default gain is 1: every sample came through.
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < c.frames; k += 97)
            ASSERT_EQ(block.Out(ch)[k], block.In(ch)[k]) << ch << "/" << k;
}

INSTANTIATE_TEST_SUITE_P(Blocks, VSTProcessorSplitting,
                         testing::Values(SSplitCase{0, 3000, 1024, {1024, 1024, 952}},
                                         SSplitCase{512, 3000, 512, {512, 512, 512, 512, 512, 440}},
                                         SSplitCase{512, 512, 512, {512}}, SSplitCase{-5, 1000, 1024, {1000}},
                                         SSplitCase{4096, 3000, 4096, {3000}}));

TEST(VSTProcessor, IsSilentAndLeavesTheEffectAloneUntilResumed)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    CBlock block(2, 2, 256);
    block.FillRamp();

    auto expectSilence = [&](const char* when)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* out = block.OutStream(ch).GetData();
            for (int k = 0; k < 256; ++k)
                ASSERT_EQ(out[k], 0.0f) << when << " " << ch << "/" << k;
        }
        EXPECT_EQ(loaded.Probe().processCount, 0) << when;
    };
    processor.Process(block.data);
    expectSilence("before Init");

    processor.Init(48000.0, MakeSetup(256));
    processor.Stop();
    EXPECT_FALSE(loaded.Probe().started);
    std::fill(block.Out(0), block.Out(0) + 256, -1.0f);
    processor.Process(block.data);
    expectSilence("after Stop");

    processor.Start();
    EXPECT_TRUE(loaded.Probe().started);
    processor.Process(block.data);
    EXPECT_EQ(loaded.Probe().processCount, 1);
    EXPECT_EQ(block.OutStream(0).GetData()[10], block.In(0)[10]);
}

TEST(VSTProcessor, InitSendsItsSettingsInOrder)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    const SVST2FixtureProbe& probe = loaded.Probe();
    auto opcodesFrom = [&](int first)
    {
        std::vector<VstInt32> opcodes;
        for (int i = first; i < probe.callCount; ++i)
            opcodes.push_back(probe.calls[i].opcode);
        return opcodes;
    };

    int mark = probe.callCount;
    loaded.Processor().Init(48000.0, MakeSetup(256));
    EXPECT_EQ(opcodesFrom(mark), (std::vector<VstInt32>{effSetSampleRate, effSetBlockSize,
                                                        effSetSpeakerArrangement, effMainsChanged}));
    EXPECT_EQ(probe.lastSampleRate, 48000.0f);
    EXPECT_EQ(probe.calls[probe.callCount - 1].value, 1);

    mark = probe.callCount;
    loaded.Processor().Init(44100.0, MakeSetup(0));
    EXPECT_EQ(opcodesFrom(mark), (std::vector<VstInt32>{effMainsChanged, effSetSampleRate, effSetBlockSize,
                                                        effSetSpeakerArrangement, effMainsChanged}));
    EXPECT_EQ(probe.calls[mark].value, 0);
}

// Many effects set their initial delay only once resumed, or inside a block and then announce it;
// the processor must know it at once, for the chain's alignment and for its own bypass delay.
TEST(VSTProcessor, ReadsTheLatencySetOnResumeAndAnnouncedInABlock)
{
    constexpr int kFrames = 128;
    SLoaded loaded = LoadFixture("VST2FixtureLateLatency.so");
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    EXPECT_EQ(processor.GetLatency(), 0);
    const unsigned created = processor.GetLatencyChangeCount();

    loaded.Probe().latencyOnResume = 32;
    processor.Init(48000.0, MakeSetup(kFrames));
    EXPECT_EQ(processor.GetLatency(), 32);
    const unsigned resumed = processor.GetLatencyChangeCount();
    EXPECT_NE(resumed, created);

    CBlock block(2, 2, kFrames);
    block.FillRamp();
    processor.Process(block.data);
    EXPECT_EQ(processor.GetLatencyChangeCount(), resumed) << "nothing announced";

    loaded.Probe().latencyInBlock = 48;
    processor.Process(block.data);
    EXPECT_EQ(loaded.Probe().ioChangedAnswer, 1) << "the announcement is taken";
    EXPECT_EQ(processor.GetLatency(), 48) << "known when the block returns";
    EXPECT_NE(processor.GetLatencyChangeCount(), resumed);

    // Bypassed without soft bypass, the delay matches the latency set after the buffers were sized.
    processor.SetBypass(true);
    for (int b = 0; b < 2; ++b)
    {
        for (int k = 0; k < kFrames; ++k)
            block.In(0)[k] = static_cast<float>(b * kFrames + k + 1);
        processor.Process(block.data);
    }
    for (int k = 48; k < kFrames; ++k)
        ASSERT_EQ(block.Out(0)[k], static_cast<float>(kFrames + k - 48 + 1)) << k;
}

// An effect that changes one side of its channel counts inside a block, the other staying, and
// announces it: the processor asks for a set-up (Upkeep), which takes the new counts, and the
// blocks after it run with them. Fewer outputs alone need no more room, so only the announcement
// tells of them.
TEST(VSTProcessor, FollowsAnnouncedCountsWhereOnlyOneSideChanges)
{
    struct SCase
    {
        const char* name;
        VstInt32 inputs;
        VstInt32 outputs;
    };
    for (const SCase c : {SCase{"outputs 2 to 1", 2, 1}, SCase{"inputs 2 to 1", 1, 2}})
    {
        SCOPED_TRACE(c.name);
        constexpr int kFrames = 64;
        SLoaded loaded = LoadFixture("VST2FixtureIOChange.so");
        ASSERT_TRUE(loaded);
        auto& processor = loaded.Processor();
        processor.Init(48000.0, MakeSetup(kFrames));
        SVST2FixtureProbe& probe = loaded.Probe();
        probe.ioChangeBlock = 2;
        probe.ioChangeInputs = c.inputs;
        probe.ioChangeOutputs = c.outputs;
        CBlock block(2, 2, kFrames);
        block.FillRamp();
        processor.Process(block.data);
        EXPECT_FALSE(processor.Upkeep()) << "nothing announced yet";
        processor.Process(block.data);
        EXPECT_EQ(probe.ioChangedAnswer, 1);
        EXPECT_TRUE(processor.Upkeep()) << "a set-up is asked for";

        processor.Init(48000.0, MakeSetup(kFrames));
        EXPECT_FALSE(processor.Upkeep());
        EXPECT_EQ(processor.GetProcessInfo().GetInputs().GetCount(), c.inputs);
        EXPECT_EQ(processor.GetProcessInfo().GetOutputs().GetCount(), c.outputs);
        EXPECT_EQ(processor.GetIOConfiguration().GetInputs().GetCount(), c.inputs);
        EXPECT_EQ(processor.GetIOConfiguration().GetOutputs().GetCount(), c.outputs);
        EXPECT_EQ(probe.outputArrangementChannels, c.outputs);
        EXPECT_EQ(probe.inputArrangementChannels, c.inputs);

        CBlock after(2, 2, kFrames);
        after.FillRamp();
        processor.Process(after.data);
        for (int k = 0; k < kFrames; ++k)
        {
            ASSERT_EQ(after.Out(0)[k], after.In(0)[k]) << k;
            if (c.outputs == 2)
            {
                ASSERT_EQ(after.Out(1)[k], 2.0f * after.In(0)[k]) << "its one input on both outputs, " << k;
            }
        }
    }
}

// An effect that is resumed before any Init still hears the rate and block size first.
TEST(VSTProcessor, AResumeIsPrecededByTheRateAndBlockSize)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    const SVST2FixtureProbe& probe = loaded.Probe();
    const int mark = probe.callCount;
    loaded.Processor().Start();
    std::vector<VstInt32> opcodes;
    for (int i = mark; i < probe.callCount; ++i)
        opcodes.push_back(probe.calls[i].opcode);
    EXPECT_EQ(opcodes, (std::vector<VstInt32>{effSetSampleRate, effSetBlockSize, effMainsChanged}));
    EXPECT_EQ(probe.lastSampleRate, static_cast<float>(loaded.Processor().GetSampleRate()));
}

// An effect that builds its filters while it is made must be told the chain's rate then.
TEST(VSTProcessor, IsMadeAtTheChainsRateWhenItIsKnown)
{
    struct SCase
    {
        double chainRate;
        int blockSize;
        float madeAt;
        double processorRate;
    };
    for (const SCase& c : {SCase{48000.0, 256, 48000.0f, 48000.0}, SCase{0.0, 0, 44100.0f, 44100.0}})
    {
        SLoaded loaded;
        {
            const Velto::Audio::VSTHost::CEffectAudioSettingsScope settings(c.chainRate, c.blockSize);
            loaded = LoadFixture("VST2FixtureLateLatency.so");
        }
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded.Probe().rateInUse, c.madeAt) << c.chainRate;
        EXPECT_EQ(loaded.Processor().GetSampleRate(), c.processorRate) << c.chainRate;
        loaded.Processor().Init(48000.0, MakeSetup(256));
        EXPECT_EQ(loaded.Probe().rateInUse, 48000.0f) << c.chainRate;
    }
    EXPECT_EQ(Velto::Audio::VSTHost::CEffectAudioSettingsScope::GetSampleRate(), 0.0) << "the scope ended";
}

// Room for MIDI follows what the effect says it takes and sends: an effect that says nothing still
// gets the host's few events, without thousands of records per slot. Room for the releases it
// would miss while bypassed waits for its owner to hand it MIDI, whatever it says it takes.
TEST(VSTProcessor, SizesItsMIDIRoomByWhatTheEffectTakes)
{
    struct SCase
    {
        const char* file;
        int room;
        int releasesRoom;
    };
    using Velto::Audio::VSTHost::CVSTAudioProcessor;
    for (const SCase& c :
         {SCase{"VST2FixtureEffect.so", CVSTAudioProcessor::kMaxMIDIEvents, 0},
          SCase{"VST2FixtureLateLatency.so", CVSTAudioProcessor::kQuietMIDIEvents, 0}})
    {
        SLoaded loaded = LoadFixture(c.file);
        ASSERT_TRUE(loaded) << c.file;
        auto& processor = loaded.Processor();
        EXPECT_EQ(processor.GetMIDIInputCapacity(), c.room) << c.file;
        EXPECT_EQ(processor.GetMIDIOutputCapacity(), c.room) << c.file;
        processor.Init(48000.0, MakeSetup(256));
        EXPECT_EQ(processor.GetMissedReleasesCapacity(), c.releasesRoom) << c.file;
        CBlock block(2, 2, 256);
        CEventList events;
        for (int i = 0; i < 100; ++i)
            events.Add(static_cast<double>(i), 0x90, 60, 100);
        block.data.midiInput = &events;
        processor.Process(block.data);
        EXPECT_EQ(loaded.Probe().lastEventCount, 100 % c.room) << c.file << ": the last list";
        EXPECT_EQ(loaded.Probe().receivedNotes, 100) << c.file;
    }
}

TEST(VSTProcessor, AnnouncesASpeakerArrangementPerChannelCount)
{
    const struct
    {
        int requested;
        VstInt32 type;
        VstInt32 channels;
    } cases[] = {{2, kSpeakerArrStereo, 2}, {1, kSpeakerArrMono, 1},         {6, kSpeakerArrUserDefined, 6},
                 {0, kSpeakerArrEmpty, 0},  {-1, kSpeakerArrUserDefined, 6}, {9, kSpeakerArrUserDefined, 6}};
    SLoaded loaded = LoadFixture("VST2FixtureSurround.so");
    ASSERT_TRUE(loaded);
    for (const auto& c : cases)
    {
        const unsigned changes = loaded.Processor().GetLatencyChangeCount();
        loaded.Processor().Init(48000.0, MakeSetup(128, c.requested, c.requested));
        // Hosts keep the channel counts they read until the count moves: every set-up moves it.
        EXPECT_NE(loaded.Processor().GetLatencyChangeCount(), changes) << c.requested;
        EXPECT_EQ(loaded.Probe().inputArrangementType, c.type) << c.requested;
        EXPECT_EQ(loaded.Probe().inputArrangementChannels, c.channels) << c.requested;
        EXPECT_EQ(loaded.Probe().outputArrangementType, c.type) << c.requested;
        EXPECT_EQ(loaded.Probe().outputArrangementChannels, c.channels) << c.requested;
        // Accepted: the configuration in use has exactly those channels.
        EXPECT_EQ(loaded.Processor().GetIOConfiguration().GetInputs().GetCount(), c.channels);
        EXPECT_EQ(loaded.Processor().GetIOConfiguration().GetOutputs().GetCount(), c.channels);
    }
    EXPECT_EQ(loaded.Processor().GetProcessInfo().GetInputs().GetCount(), 6);
}

TEST(VSTProcessor, NamesChannelsAfterThePins)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    const auto& info = loaded.Processor().GetProcessInfo();
    EXPECT_STREQ(info.GetInputs().GetAt(0).GetName(), "Fixture In 1");
    // The fixture gives no properties for its last pin: it keeps its default name.
    EXPECT_STREQ(info.GetInputs().GetAt(1).GetName(), "In");
    EXPECT_STREQ(info.GetOutputs().GetAt(0).GetName(), "Fixture Out 1");
    EXPECT_STREQ(info.GetOutputs().GetAt(1).GetName(), "Out");
}

TEST(VSTProcessor, FeedsEveryInputFromAMonoSourceAndSilenceFromNone)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(64));

    CBlock mono(1, 2, 64);
    mono.FillRamp();
    loaded.Processor().Process(mono.data);
    for (int k = 0; k < 64; ++k)
    {
        ASSERT_EQ(mono.Out(0)[k], mono.In(0)[k]) << k;
        ASSERT_EQ(mono.Out(1)[k], mono.In(0)[k]) << k;
    }
    // The second input is a copy: an effect processing in place cannot disturb the source.
    EXPECT_NE(loaded.Probe().processInputs[0][1], mono.In(0));

    CBlock none(0, 2, 64);
    loaded.Processor().Process(none.data);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 64; ++k)
            ASSERT_EQ(none.Out(ch)[k], 0.0f) << ch << "/" << k;
}

// A contiguous stream that counts how often it is asked for its samples.
class CCountingStream : public CAudioStream
{
public:
    using CAudioStream::CAudioStream;
    const float* GetData() const override
    {
        ++asked;
        return CAudioStream::GetData();
    }
    float* GetWritableData() override
    {
        ++asked;
        return CAudioStream::GetWritableData();
    }
    mutable int asked = 0;
};

// In place, as a chain runs its slots: contiguous streams reach the effect as they are, piece by
// piece, and when the chain looked their samples up already no stream is asked again; interleaved
// ones go through the scratch buffers and back.
TEST(VSTProcessor, ProcessesStreamsInPlacePieceByPiece)
{
    constexpr int kFrames = 80;
    constexpr int kPiece = 32;
    enum class EStreams
    {
        kContiguous,
        kLookedUp,
        kInterleaved
    };
    for (const EStreams kind : {EStreams::kContiguous, EStreams::kLookedUp, EStreams::kInterleaved})
    {
        const bool contiguous = kind != EStreams::kInterleaved;
        SCOPED_TRACE(static_cast<int>(kind));
        SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
        ASSERT_TRUE(loaded);
        loaded.Processor().Init(48000.0, MakeSetup(kPiece));
        loaded.adapter->GetProcessor().GetParams().GetAt(0).SetValue(1.0); // gain 2

        std::vector<float> memory(2 * kFrames);
        for (int k = 0; k < 2 * kFrames; ++k)
            memory[static_cast<std::size_t>(k)] = static_cast<float>(k);
        const std::vector<float> input = memory;
        CCountingStream streams[2] = {contiguous ? CCountingStream(memory.data(), kFrames, 0, 1)
                                                 : CCountingStream(memory.data(), 2 * kFrames, 0, 2),
                                      contiguous ? CCountingStream(memory.data() + kFrames, kFrames, 0, 1)
                                                 : CCountingStream(memory.data(), 2 * kFrames - 1, 1, 2)};
        DSPTest::CStreamList both{&streams[0], &streams[1]};
        Velto::Audio::DSP::CInPlaceChannels lookedUp;
        if (kind == EStreams::kLookedUp)
        {
            ASSERT_TRUE(lookedUp.LookUp(both));
        }
        for (CCountingStream& stream : streams)
            stream.asked = 0;
        Velto::Audio::DSP::CProcessData data;
        data.inputs = &both;
        data.outputs = &both;
        data.sampleCount = kFrames;
        data.inPlace = kind == EStreams::kLookedUp ? &lookedUp : nullptr;
        loaded.Processor().Process(data);

        ASSERT_EQ(loaded.Probe().processCount, 3);
        for (int k = 0; k < 2 * kFrames; ++k)
            ASSERT_EQ(memory[static_cast<std::size_t>(k)], 2.0f * input[static_cast<std::size_t>(k)]) << k;
        for (int n = 0; n < 3; ++n)
            for (int c = 0; c < 2; ++c)
            {
                float* own = memory.data() + c * kFrames + n * kPiece;
                EXPECT_EQ(loaded.Probe().processInputs[n][c] == own, contiguous) << n << "/" << c;
                EXPECT_EQ(loaded.Probe().processOutputs[n][c] == own, contiguous) << n << "/" << c;
            }
        if (kind == EStreams::kLookedUp)
        {
            for (const CCountingStream& stream : streams)
                EXPECT_EQ(stream.asked, 0);
        }
    }
}

TEST(VSTProcessor, CopiesInterleavedStreamsThroughScratchBuffers)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(32));
    loaded.adapter->GetProcessor().GetParams().GetAt(0).SetValue(1.0); // gain 2

    // 80 frames in three pieces, read from and written to interleaved buffers.
    constexpr int kFrames = 80;
    std::vector<float> in(2 * kFrames), out(2 * kFrames, -1.0f);
    for (int k = 0; k < 2 * kFrames; ++k)
        in[static_cast<std::size_t>(k)] = static_cast<float>(k);
    CAudioStream inStreams[2] = {CAudioStream(in.data(), 2 * kFrames, 0, 2),
                                 CAudioStream(in.data(), 2 * kFrames - 1, 1, 2)};
    CAudioStream outStreams[2] = {CAudioStream(out.data(), 2 * kFrames, 0, 2),
                                  CAudioStream(out.data(), 2 * kFrames - 1, 1, 2)};
    Velto::Audio::DSP::CAudioStreams inputs(2, inStreams, false), outputs(2, outStreams, false);
    Velto::Audio::DSP::CProcessData data;
    data.inputs = &inputs;
    data.outputs = &outputs;
    data.sampleCount = kFrames;
    loaded.Processor().Process(data);

    EXPECT_EQ(loaded.Probe().processCount, 3);
    for (int k = 0; k < 2 * kFrames; ++k)
        ASSERT_EQ(out[static_cast<std::size_t>(k)], 2.0f * in[static_cast<std::size_t>(k)]) << k;
}

// The delay is fed while the effect runs, so switching to bypass continues from the last input, for
// blocks longer and shorter than the latency alike.
TEST(VSTProcessor, BypassesThroughADelayMatchingTheLatency)
{
    for (int frames : {256, 64})
    {
        SLoaded loaded = LoadFixture("VST2FixtureLatent.so");
        ASSERT_TRUE(loaded);
        auto& processor = loaded.Processor();
        EXPECT_EQ(processor.GetLatency(), kFixtureLatency);
        EXPECT_FALSE(processor.HasSoftBypass());
        processor.Init(48000.0, MakeSetup(frames));

        // Sample n of the stream (counted over all blocks) is n + 1 on channel 0, -(n + 1) on channel 1.
        CBlock block(2, 2, frames);
        int position = 0;
        auto fill = [&]
        {
            for (int k = 0; k < frames; ++k)
            {
                block.In(0)[k] = static_cast<float>(position + k + 1);
                block.In(1)[k] = -static_cast<float>(position + k + 1);
            }
        };
        for (int b = 0; b < 3; ++b, position += frames)
        {
            fill();
            processor.Process(block.data);
        }
        EXPECT_EQ(loaded.Probe().processCount, 3);

        processor.SetBypass(true);
        EXPECT_TRUE(processor.IsBypassed());
        EXPECT_EQ(CountFixtureCalls(loaded.Probe(), effSetBypass), 0);
        CEventList events;
        events.Add(3.0, 0x90, 60, 100);
        block.data.midiInput = &events;
        fill();
        processor.Process(block.data);

        EXPECT_EQ(loaded.Probe().processCount, 3);
        EXPECT_EQ(loaded.Probe().eventCalls, 0);
        for (int k = 0; k < frames; ++k)
        {
            const float expected = static_cast<float>(position + k - kFixtureLatency + 1);
            ASSERT_EQ(block.Out(0)[k], expected) << frames << "/" << k;
            ASSERT_EQ(block.Out(1)[k], -expected) << frames << "/" << k;
        }
    }
}

TEST(VSTProcessor, LetsAnEffectThatCanBypassDoItItself)
{
    SLoaded loaded = LoadFixture("VST2FixtureChunk.so");
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    ASSERT_TRUE(processor.HasSoftBypass());
    processor.Init(48000.0, MakeSetup(64));
    processor.SetBypass(true);
    const SVST2FixtureCall* call = FindLastFixtureCall(loaded.Probe(), effSetBypass);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->value, 1);
    EXPECT_TRUE(loaded.Probe().bypassed);

    CBlock block(2, 2, 64);
    processor.Process(block.data);
    EXPECT_EQ(loaded.Probe().processCount, 1);
    processor.SetBypass(false);
    EXPECT_EQ(FindLastFixtureCall(loaded.Probe(), effSetBypass)->value, 0);
}

// An effect bypassed here hears no MIDI meanwhile: the note-offs and pedal releases played then
// would never reach it, and the notes it held would sound for good once it ran again. The first
// block it runs leads with them at frame 0, ahead of its own events, in the one event list of the
// block; the next block has only its own. A release is kept though the key is struck again (the
// effect still holds the note from before), and what is not a release stays missed.
TEST(VSTProcessor, GivesAnEffectTheReleasesItMissedWhileBypassedHere)
{
    using SMessage = std::vector<std::uint8_t>;
    struct SCase
    {
        const char* what;
        std::vector<SMessage> missed;
        std::vector<SMessage> owed;
    };
    const SCase cases[] = {
        {"note-off and pedal up", {{0x80, 60, 40}, {0xB0, 64, 0}}, {{0x80, 60, 0}, {0xB0, 64, 0}}},
        {"note-on of velocity 0", {{0x93, 61, 0}}, {{0x83, 61, 0}}},
        {"key struck again",
         {{0x80, 60, 0}, {0x90, 60, 100}, {0x80, 100, 0}},
         {{0x80, 60, 0}, {0x80, 100, 0}}},
        {"all notes off, all sound off", {{0xB2, 120, 0}, {0xB1, 123, 0}}, {{0xB1, 123, 0}, {0xB2, 120, 0}}},
        {"controllers reset", {{0xB4, 121, 0}}, {{0xB4, 64, 0}}},
        {"no release", {{0x90, 62, 100}, {0xB0, 64, 127}, {0xB0, 7, 20}, {0xE0, 0, 0}}, {}},
        {"no MIDI", {}, {}},
    };
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    ASSERT_FALSE(processor.HasSoftBypass());
    processor.Init(48000.0, MakeSetup(256));
    // As a chain does for a slot its routing hands MIDI.
    processor.MakeMissedReleasesRoom();
    const SVST2FixtureProbe& probe = loaded.Probe();
    CBlock block(2, 2, 256);
    CEventList events;
    auto play = [&](const std::vector<SMessage>& messages, double time)
    {
        events.Clear();
        for (const SMessage& m : messages)
            events.Add(time, m[0], m[1], m[2]);
        block.data.midiInput = &events;
        processor.Process(block.data);
    };
    // What the effect got in the last block's one event call, with each event's frame.
    auto received = [&]
    {
        std::vector<std::vector<int>> got;
        for (int i = 0; i < probe.lastEventCount; ++i)
        {
            const VstMidiEvent& e = probe.lastEvents[i];
            got.push_back(
                {e.deltaFrames, static_cast<unsigned char>(e.midiData[0]), e.midiData[1], e.midiData[2]});
        }
        return got;
    };
    for (const SCase& c : cases)
    {
        play({{0x90, 60, 100}, {0xB0, 64, 127}}, 0.0);
        processor.SetBypass(true);
        const int calls = probe.eventCalls;
        play(c.missed, 10.0);
        EXPECT_EQ(probe.eventCalls, calls) << c.what;

        processor.SetBypass(false);
        play({{0x90, 64, 90}}, 5.0);
        EXPECT_EQ(probe.eventCalls, calls + 1) << c.what;
        std::vector<std::vector<int>> expected;
        for (const SMessage& m : c.owed)
            expected.push_back({0, m[0], m[1], m[2]});
        expected.push_back({5, 0x90, 64, 90});
        EXPECT_EQ(received(), expected) << c.what;

        play({{0x90, 65, 90}}, 7.0);
        EXPECT_EQ(received(), (std::vector<std::vector<int>>{{7, 0x90, 65, 90}})) << c.what;
        // Without events of its own, the first block after the bypass still hands them on.
        processor.SetBypass(true);
        play(c.missed, 10.0);
        processor.SetBypass(false);
        block.data.midiInput = nullptr;
        const int before = probe.eventCalls;
        processor.Process(block.data);
        EXPECT_EQ(probe.eventCalls, before + (c.owed.empty() ? 0 : 1)) << c.what;
        if (!c.owed.empty())
        {
            EXPECT_EQ(static_cast<int>(received().size()), static_cast<int>(c.owed.size())) << c.what;
        }
    }

    // An effect that bypasses itself keeps hearing its MIDI, and gets nothing twice.
    SLoaded own = LoadFixture("VST2FixtureChunk.so");
    ASSERT_TRUE(own);
    ASSERT_TRUE(own.Processor().HasSoftBypass());
    own.Processor().Init(48000.0, MakeSetup(256));
    own.Processor().SetBypass(true);
    events.Clear();
    events.Add(10.0, 0x80, 60, 0);
    block.data.midiInput = &events;
    own.Processor().Process(block.data);
    EXPECT_EQ(own.Probe().eventCalls, 1);
    EXPECT_EQ(own.Probe().lastEventCount, 1);
    own.Processor().SetBypass(false);
    events.Clear();
    events.Add(5.0, 0x90, 64, 90);
    own.Processor().Process(block.data);
    ASSERT_EQ(own.Probe().lastEventCount, 1);
    EXPECT_EQ(static_cast<unsigned char>(own.Probe().lastEvents[0].midiData[0]), 0x90);
}

// A stereo effect whose answer to whether it takes MIDI the test chooses, and may change; it keeps
// each event it is sent (frame, status, first data byte) and passes its input through.
struct CMIDIAnsweringEffect
{
    AEffect effect{};
    bool takesMIDI = false;
    std::vector<std::vector<int>> received;

    CMIDIAnsweringEffect()
    {
        effect.magic = kEffectMagic;
        effect.flags = effFlagsCanReplacing;
        effect.numInputs = 2;
        effect.numOutputs = 2;
        effect.dispatcher = &Dispatcher;
        effect.processReplacing = &ProcessReplacing;
        effect.user = this;
    }
    static VstIntPtr Dispatcher(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
    {
        auto& self = *static_cast<CMIDIAnsweringEffect*>(effect->user);
        if (opcode == effCanDo && ptr != nullptr)
        {
            const std::string question = static_cast<const char*>(ptr);
            return (question == "receiveVstEvents" || question == "receiveVstMidiEvent") && self.takesMIDI ? 1 : 0;
        }
        if (opcode == effProcessEvents && ptr != nullptr)
        {
            const auto* list = static_cast<const VstEvents*>(ptr);
            const auto* events = reinterpret_cast<VstEvent* const*>(reinterpret_cast<const unsigned char*>(list) +
                                                                    offsetof(VstEvents, events));
            for (VstInt32 i = 0; i < list->numEvents; ++i)
            {
                const auto* midi = reinterpret_cast<const VstMidiEvent*>(events[i]);
                self.received.push_back({midi->deltaFrames, static_cast<unsigned char>(midi->midiData[0]),
                                         static_cast<unsigned char>(midi->midiData[1])});
            }
            return 1;
        }
        return 0;
    }
    static void ProcessReplacing(AEffect*, float** inputs, float** outputs, VstInt32 frames)
    {
        for (int c = 0; c < 2; ++c)
            std::copy(inputs[c], inputs[c] + frames, outputs[c]);
    }
};

// The releases an effect missed while bypassed here are followed once its owner says it hands it
// MIDI (as a chain does for the slots its routing feeds), whatever the effect says it takes: until
// then it holds no room for them, and the first block it runs after a bypass reaches it as it
// comes, every event of its own included. A set-up, before or after, changes neither.
TEST(VSTProcessor, FollowsTheReleasesItMissesWhenItTakesOrIsHandedMIDI)
{
    using Velto::Audio::VSTHost::CVSTAudioProcessor;
    CBlock block(2, 2, 256);
    CEventList events;
    const auto play = [&](CVSTAudioProcessor& processor, const std::vector<std::vector<int>>& messages, double time)
    {
        events.Clear();
        for (const std::vector<int>& m : messages)
            events.Add(time, static_cast<std::uint8_t>(m[0]), static_cast<std::uint8_t>(m[1]),
                       static_cast<std::uint8_t>(m[2]));
        block.data.midiInput = &events;
        processor.Process(block.data);
    };
    struct SStep
    {
        const char* what;
        bool takesMIDI;
        bool handedMIDI; // its owner says it hands it MIDI, after the set-up
        int releasesRoom;
        std::vector<std::vector<int>> heard; // by the first block after the bypass
    };
    const std::vector<std::vector<int>> released = {{0, 0x80, 60}, {0, 0xB0, 64}, {5, 0x90, 64}};
    // Each run of steps goes to one effect, in order.
    const std::vector<std::vector<SStep>> runs = {
        {{"takes no MIDI, handed none", false, false, 0, {{5, 0x90, 64}}},
         {"took MIDI by its next set-up, handed none", true, false, 0, {{5, 0x90, 64}}},
         {"then handed MIDI", true, true, CVSTAudioProcessor::kMaxMIDIEvents, released},
         {"set up again", true, false, CVSTAudioProcessor::kMaxMIDIEvents, released}},
        {{"says it takes none and is handed MIDI", false, true, CVSTAudioProcessor::kMaxMIDIEvents, released}},
    };
    for (const std::vector<SStep>& run : runs)
    {
        CMIDIAnsweringEffect fake;
        CVSTAudioProcessor processor(&fake.effect, VSTHostCallback);
        ASSERT_FALSE(processor.HasSoftBypass());
        for (const SStep& step : run)
        {
            SCOPED_TRACE(step.what);
            fake.takesMIDI = step.takesMIDI;
            processor.Init(48000.0, MakeSetup(256));
            if (step.handedMIDI)
                processor.MakeMissedReleasesRoom();
            EXPECT_EQ(processor.GetMissedReleasesCapacity(), step.releasesRoom);
            play(processor, {{0x90, 60, 100}, {0xB0, 64, 127}}, 0.0);
            processor.SetBypass(true);
            play(processor, {{0x80, 60, 0}, {0xB0, 64, 0}}, 10.0);
            processor.SetBypass(false);
            fake.received.clear();
            play(processor, {{0x90, 64, 90}}, 5.0);
            EXPECT_EQ(fake.received, step.heard);
        }
    }
}

TEST(VSTProcessor, TranslatesTheTailAnswer)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    const struct
    {
        VstIntPtr answer;
        int tail;
    } cases[] = {{0, -1}, {1, 0}, {4410, 4410}, {-7, -1}};
    for (const auto& c : cases)
    {
        loaded.Probe().tailSize = c.answer;
        EXPECT_EQ(loaded.Processor().GetTailSize(), c.tail) << c.answer;
    }
}

TEST(VSTProcessor, SetsParameterValuesWithoutNotifying)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    CCounter changed;
    loaded.Processor().GetParams().GetAt(1).GetValueChangedEvent().AddListener(changed);
    loaded.Processor().SetParameterValue(1, 0.75);
    loaded.Processor().SetParameterValue(1, 0.75);
    loaded.Processor().SetParameterValue(-1, 0.5);
    loaded.Processor().SetParameterValue(kFixtureParams, 0.5);
    EXPECT_EQ(loaded.Probe().params[1], 0.75f);
    EXPECT_EQ(changed.count, 0);
    loaded.Processor().GetParams().GetAt(1).GetValueChangedEvent().DetachListener(&changed);
}

TEST(VSTProcessor, SendsTheBlocksMIDIWithEachPiece)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(512));
    const SVST2FixtureProbe& probe = loaded.Probe();

    CBlock block(2, 2, 512);
    CEventList events;
    events.Add(12.7, 0x90, 60, 100);
    block.data.midiInput = &events;
    loaded.Processor().Process(block.data);
    ASSERT_EQ(probe.eventCalls, 1);
    ASSERT_EQ(probe.lastEventCount, 1);
    const VstMidiEvent& sent = probe.lastEvents[0];
    EXPECT_EQ(sent.type, kVstMidiType);
    EXPECT_EQ(sent.byteSize, 32);
    EXPECT_EQ(sent.deltaFrames, 12);
    EXPECT_EQ(static_cast<unsigned char>(sent.midiData[0]), 0x90);
    EXPECT_EQ(sent.midiData[1], 60);
    EXPECT_EQ(sent.midiData[2], 100);
    EXPECT_EQ(sent.flags, 0);

    // Thousands in one list.
    CEventList many;
    for (int i = 0; i < 3000; ++i)
        many.Add(i % 512, 0x90, 60, 1);
    block.data.midiInput = &many;
    loaded.Processor().Process(block.data);
    EXPECT_EQ(probe.eventCalls, 2);
    EXPECT_EQ(probe.lastEventCount, 3000);

    // No events: nothing is sent.
    block.data.midiInput = nullptr;
    loaded.Processor().Process(block.data);
    EXPECT_EQ(probe.eventCalls, 2);
}

TEST(VSTProcessor, GivesEachPieceTheEventsThatFallInIt)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(256));
    loaded.Probe().echoMIDI = true;
    CRecordingTarget target;

    CBlock block(2, 2, 600);
    CEventList events;
    events.Add(-3.0, 0x90, 1, 1);  // before the block: its first frame
    events.Add(255.9, 0x90, 2, 1); // end of the first piece
    events.Add(300.0, 0x90, 3, 1);
    events.Add(900.0, 0x90, 4, 1); // past the block: the last frame of the last piece
    block.data.midiInput = &events;
    block.data.midiOutput = &target;
    loaded.Processor().Process(block.data);

    EXPECT_EQ(loaded.Probe().processCount, 3);
    EXPECT_EQ(loaded.Probe().eventCalls, 3);
    // The effect sent each piece's events back: they arrive block-relative, in order.
    ASSERT_EQ(target.events.size(), 4u);
    const double times[] = {0.0, 255.0, 300.0, 599.0};
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(target.events[i].GetTime(), times[i]) << i;
        EXPECT_EQ(target.events[i].GetData()[1], i + 1) << i;
        EXPECT_EQ(target.events[i].GetSize(), 3);
    }
    EXPECT_EQ(loaded.Probe().echoAnswer, 1);
}

// A VST 2 event carries no length: what the effect sends is as long as its status byte says. A
// program change taken for three bytes reaches the host as the program change and a stray data
// byte, which a MIDI line reads, by running status, as a second program change to program 0.
TEST(VSTProcessor, EffectMIDIIsAsLongAsItsStatusSays)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(64));
    loaded.Probe().echoMIDI = true;
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        int size;
    };
    const Case cases[] = {
        {{0x90, 60, 100}, 3}, // note-on
        {{0x81, 60, 0}, 3},   // note-off
        {{0xA2, 60, 10}, 3},  // polyphonic pressure
        {{0xB3, 7, 90}, 3},   // control change
        {{0xC4, 5}, 2},       // program change
        {{0xD5, 40}, 2},      // channel pressure
        {{0xE6, 0, 64}, 3},   // pitch bend
        {{0xF1, 0x21}, 2},    // time code quarter frame
        {{0xF2, 1, 2}, 3},    // song position
        {{0xF3, 4}, 2},       // song select
        {{0xF6}, 1},          // tune request
        {{0xF8}, 1},          // clock
        {{0xFA}, 1},          // start
        {{0xFF}, 1},          // reset
    };
    for (const Case& c : cases)
    {
        CEventList events;
        events.Add(7.0, c.bytes);
        CRecordingTarget target;
        CBlock block(2, 2, 64);
        block.data.midiInput = &events;
        block.data.midiOutput = &target;
        loaded.Processor().Process(block.data);
        ASSERT_EQ(target.events.size(), 1u) << std::hex << int{c.bytes[0]};
        EXPECT_EQ(target.events[0].GetSize(), c.size) << std::hex << int{c.bytes[0]};
        for (int b = 0; b < c.size; ++b)
            EXPECT_EQ(target.events[0].GetData()[b], c.bytes[static_cast<std::size_t>(b)])
                << std::hex << int{c.bytes[0]};
        EXPECT_EQ(target.events[0].GetTime(), 7.0);
    }
}

TEST(VSTProcessor, HandsEffectMIDIFromOutsideABlockToTheNextBlock)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(64));

    // The effect's editor sends MIDI while no block runs.
    auto sendFromEditor = [&](int count)
    {
        std::vector<VstMidiEvent> records(static_cast<std::size_t>(count));
        std::vector<unsigned char> list(offsetof(VstEvents, events) +
                                        sizeof(VstEvent*) * static_cast<std::size_t>(count));
        auto* events = reinterpret_cast<VstEvents*>(list.data());
        events->numEvents = count;
        auto** slots = reinterpret_cast<VstEvent**>(list.data() + offsetof(VstEvents, events));
        for (int i = 0; i < count; ++i)
        {
            VstMidiEvent& e = records[static_cast<std::size_t>(i)];
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            e.deltaFrames = i % 64;
            e.midiData[0] = static_cast<char>(0xB0);
            e.midiData[1] = 7;
            e.midiData[2] = static_cast<char>(i % 128);
            slots[i] = reinterpret_cast<VstEvent*>(&e);
        }
        return VSTHostCallback(loaded.Effect(), audioMasterProcessEvents, 0, 0, events, 0.0f);
    };
    EXPECT_EQ(sendFromEditor(3), 1);
    EXPECT_EQ(VSTHostCallback(loaded.Effect(), audioMasterProcessEvents, 0, 0, nullptr, 0.0f), 0);

    // Delivered before the block's audio, in one batch.
    class CBeforeAudio : public CRecordingTarget
    {
    public:
        explicit CBeforeAudio(const SVST2FixtureProbe& probe) : m_probe(probe) {}
        bool ReceiveEvents(
            const Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>& list) override
        {
            processCallsSeen = m_probe.processCount;
            return CRecordingTarget::ReceiveEvents(list);
        }
        int processCallsSeen = -1;

    private:
        const SVST2FixtureProbe& m_probe;
    } target(loaded.Probe());
    CBlock block(2, 2, 64);
    block.data.midiOutput = &target;
    loaded.Processor().Process(block.data);
    EXPECT_EQ(target.batches, 1);
    EXPECT_EQ(target.processCallsSeen, 0);
    ASSERT_EQ(target.events.size(), 3u);
    EXPECT_EQ(target.events[2].GetData()[0], 0xB0);
    EXPECT_EQ(target.events[2].GetData()[2], 2);
    EXPECT_EQ(target.events[2].GetTime(), 2.0);

    // Handed over once only.
    loaded.Processor().Process(block.data);
    EXPECT_EQ(target.events.size(), 3u);

    // The buffer holds what a bus carries in a block between two blocks; more are refused.
    EXPECT_EQ(sendFromEditor(5000), 0);
    loaded.Processor().Process(block.data);
    EXPECT_EQ(target.events.size(), 3u + Velto::Audio::VSTHost::CVSTAudioProcessor::kMaxMIDIEvents);
}

// A block without a MIDI output (a slot whose output is routed nowhere) has nowhere to send what
// the effect sends from inside it, nor what its editor sent before it: it goes. Kept, it would all
// reach the first block that has an output, long after it was played.
TEST(VSTProcessor, DropsEffectMIDIThatABlockHasNowhereToSend)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(64));
    loaded.Probe().echoMIDI = true;
    CBlock block(2, 2, 64);
    CEventList notes;
    notes.Add(5.0, 0x90, 60, 100);
    block.data.midiInput = &notes;
    for (int b = 0; b < 3; ++b)
        loaded.Processor().Process(block.data);
    EXPECT_EQ(loaded.Probe().echoAnswer, 1) << "taken, to go nowhere";

    EXPECT_EQ(SendFromEditor(loaded.Effect()), 1);
    block.data.midiInput = nullptr;
    loaded.Processor().Process(block.data);

    CRecordingTarget target;
    block.data.midiOutput = &target;
    loaded.Processor().Process(block.data);
    EXPECT_TRUE(target.events.empty()) << target.events.size() << " events from blocks without an output";
    block.data.midiInput = &notes;
    loaded.Processor().Process(block.data);
    ASSERT_EQ(target.events.size(), 1u);
    EXPECT_EQ(target.events[0].GetTime(), 5.0);
}

} // namespace

namespace
{

// The record the effect fetched during the last block.
const VstTimeInfo& ProcessAndFetchTime(SLoaded& loaded, CBlock& block, const CTransport* transport)
{
    block.data.transport = transport;
    loaded.Processor().Process(block.data);
    EXPECT_TRUE(loaded.Probe().timeInfoAnswered);
    return loaded.Probe().lastTimeInfo;
}

TEST(VSTProcessorTime, WithoutATransportHoldsTheDefaults)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(44100.0, MakeSetup(128));
    loaded.Probe().fetchTimeInfo = true;
    CBlock block(2, 2, 128);
    for (int b = 0; b < 2; ++b)
    {
        const VstTimeInfo& info = ProcessAndFetchTime(loaded, block, nullptr);
        EXPECT_EQ(info.tempo, 100.0);
        EXPECT_EQ(info.timeSigNumerator, 4);
        EXPECT_EQ(info.timeSigDenominator, 4);
        EXPECT_EQ(info.sampleRate, 44100.0);
        EXPECT_EQ(info.samplePos, 0.0);
        EXPECT_EQ(info.flags, kVstNanosValid | kVstPpqPosValid | kVstBarsValid);
    }
}

TEST(VSTProcessorTime, ReportsTheTransportAndItsChanges)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(128));
    loaded.Probe().fetchTimeInfo = true;
    CBlock block(2, 2, 128);
    CTransport transport;
    transport.tempo = 90.0;
    transport.numerator = 7;
    transport.denominator = 8;
    transport.ppq = 12.5;
    transport.barStart = 10.5;
    transport.samplePosition = 96000;

    // The effect asks for the time during its first block without having announced it: the
    // record is filled for that block already, not handed over at its defaults (a position of 0
    // flagged valid).
    {
        const VstTimeInfo& first = ProcessAndFetchTime(loaded, block, &transport);
        EXPECT_EQ(first.tempo, 90.0);
        EXPECT_EQ(first.timeSigNumerator, 7);
        EXPECT_EQ(first.ppqPos, 12.5);
        EXPECT_EQ(first.samplePos, 96000.0);
        EXPECT_NE(first.flags & kVstTempoValid, 0);
        EXPECT_EQ(first.flags & (kVstTransportPlaying | kVstTransportChanged),
                  kVstTransportPlaying | kVstTransportChanged);
    }
    const struct
    {
        bool playing;
        bool recording;
        bool looping;
        VstInt32 state; // transport bits expected
    } steps[] = {
        {true, false, false, kVstTransportPlaying},
        {true, false, false, kVstTransportPlaying},
        {false, false, false, kVstTransportChanged},
        {false, false, false, 0},
        {true, true, true,
         kVstTransportPlaying | kVstTransportRecording | kVstTransportChanged | kVstTransportCycleActive},
        {true, true, false, kVstTransportPlaying | kVstTransportRecording}};
    for (const auto& step : steps)
    {
        transport.playing = step.playing;
        transport.recording = step.recording;
        transport.looping = step.looping;
        transport.loopStart = 4.0;
        transport.loopEnd = 8.0;
        const VstTimeInfo& info = ProcessAndFetchTime(loaded, block, &transport);
        const VstInt32 transportBits =
            kVstTransportPlaying | kVstTransportRecording | kVstTransportChanged | kVstTransportCycleActive;
        EXPECT_EQ(info.flags & transportBits, step.state) << step.playing << step.recording << step.looping;
        EXPECT_EQ((info.flags & kVstCyclePosValid) != 0, step.looping);
        if (step.looping)
        {
            EXPECT_EQ(info.cycleStartPos, 4.0);
            EXPECT_EQ(info.cycleEndPos, 8.0);
        }
        EXPECT_EQ(info.tempo, 90.0);
        EXPECT_EQ(info.timeSigNumerator, 7);
        EXPECT_EQ(info.timeSigDenominator, 8);
        EXPECT_EQ(info.ppqPos, 12.5);
        EXPECT_EQ(info.barStartPos, 10.5);
        EXPECT_EQ(info.samplePos, 96000.0);
        EXPECT_EQ(info.sampleRate, 48000.0);
        EXPECT_EQ(info.flags &
                      (kVstTempoValid | kVstTimeSigValid | kVstNanosValid | kVstPpqPosValid | kVstBarsValid),
                  kVstTempoValid | kVstTimeSigValid | kVstNanosValid | kVstPpqPosValid | kVstBarsValid);
    }

    // A later piece of a split block sees its own position.
    CBlock longBlock(2, 2, 300);
    transport.tempo = 120.0;
    ProcessAndFetchTime(loaded, longBlock, &transport);
    const VstTimeInfo& last = loaded.Probe().lastTimeInfo;
    EXPECT_EQ(last.samplePos, 96000.0 + 256.0);
    EXPECT_DOUBLE_EQ(last.ppqPos, 12.5 + 256.0 / 48000.0 * 2.0);
}

TEST(VSTProcessorTime, MapsTheSMPTEFrameRates)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(64));
    loaded.Probe().fetchTimeInfo = true;
    CBlock block(2, 2, 64);
    CTransport transport;
    transport.smpteOffset = 2.5;
    ProcessAndFetchTime(loaded, block, &transport);
    const struct
    {
        int code;
        VstInt32 rate;
        bool valid;
    } cases[] = {{0, 0, false},
                 {1, kVstSmpte24fps, true},
                 {2, kVstSmpte25fps, true},
                 {3, kVstSmpte2997fps, true},
                 {4, kVstSmpte2997dfps, true},
                 {5, kVstSmpte30fps, true},
                 {6, kVstSmpte30dfps, true},
                 {7, kVstSmpte239fps, true},
                 {8, kVstSmpte249fps, true},
                 {9, kVstSmpte599fps, true},
                 {10, kVstSmpte60fps, true},
                 {11, 0, false},
                 {-1, 0, false}};
    for (const auto& c : cases)
    {
        transport.smpteRate = c.code;
        const VstTimeInfo& info = ProcessAndFetchTime(loaded, block, &transport);
        EXPECT_EQ(info.smpteFrameRate, c.rate) << c.code;
        EXPECT_EQ((info.flags & kVstSmpteValid) != 0, c.valid) << c.code;
        EXPECT_EQ(info.smpteOffset, 200);
    }
}

} // namespace
