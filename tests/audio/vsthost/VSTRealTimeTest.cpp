// Once set up, the VST 2 processor must neither allocate, free nor wait for a lock per block. The
// program links the shared allocation and lock hooks.

#include "VSTHostTestSupport.h"
#include "support/RealTimeRegion.h"

#include "audio/midi/BufferMIDITarget.h"
#include "audio/vsthost/VSTHostCallback.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

namespace
{

using namespace VSTHostTest;
using Velto::Tests::CRealTimeRegion;

// Everything the processor does per block: pieces, MIDI both ways, time information, copied streams.
TEST(VSTRealTime, TheProcessorNeitherAllocatesNorWaitsAfterTheFirstBlock)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    processor.Init(48000.0, MakeSetup(256));
    loaded.Probe().fetchTimeInfo = true;
    loaded.Probe().echoMIDI = true;

    constexpr int kFrames = 600;
    CBlock block(1, 2, kFrames);
    block.FillRamp();
    std::vector<float> interleaved(2 * kFrames);
    Velto::Audio::DSP::CAudioStream strided(interleaved.data(), 2 * kFrames, 0, 2);
    Velto::Audio::DSP::CAudioStreamToStreams stridedOutputs(&strided);
    CEventList events;
    for (int i = 0; i < 64; ++i)
        events.Add(i * 9.0, 0x90, 60 + i % 12, 100);
    Velto::Audio::MIDI::CBufferMIDITarget target(1 << 16);
    CTransport transport;
    block.data.midiInput = &events;
    block.data.midiOutput = &target;
    block.data.transport = &transport;

    processor.Process(block.data);
    ASSERT_EQ(SendFromEditor(loaded.Effect()), 1);

    CRealTimeRegion region;
    for (int b = 0; b < 20; ++b)
    {
        transport.playing = b % 3 != 0;
        transport.looping = b % 2 == 0;
        block.data.outputs =
            b % 2 == 0 ? static_cast<Velto::Audio::DSP::IAudioStreams*>(&stridedOutputs) : nullptr;
        if (block.data.outputs == nullptr)
            block.data.outputs = block.data.inputs; // in place
        processor.Process(block.data);
        target.Clear();
    }
    region.Close();
    EXPECT_EQ(region.Allocations(), 0);
    if (Velto::Tests::kCountsLocks)
    {
        EXPECT_EQ(region.Locks(), 0);
    }
    EXPECT_EQ(loaded.Probe().processCount, 21 * 3);
    EXPECT_TRUE(loaded.Probe().timeInfoAnswered);
}

TEST(VSTRealTime, BypassingNeitherAllocatesNorWaits)
{
    SLoaded loaded = LoadFixture("VST2FixtureLatent.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(512));
    // Handed MIDI, as a chain's routing hands it.
    loaded.Processor().MakeMissedReleasesRoom();
    CBlock block(2, 2, 512);
    // Releases missed while bypassed lead the next block.
    CEventList events;
    events.Add(0.0, 0x90, 60, 100);
    events.Add(10.0, 0x80, 60, 0);
    events.Add(20.0, 0xB0, 64, 0);
    block.data.midiInput = &events;
    loaded.Processor().Process(block.data);

    CRealTimeRegion region;
    for (int b = 0; b < 10; ++b)
    {
        region.Pause();
        loaded.Processor().SetBypass(b % 2 == 0);
        region.Resume();
        loaded.Processor().Process(block.data);
    }
    region.Close();
    EXPECT_EQ(region.Allocations(), 0);
    if (Velto::Tests::kCountsLocks)
    {
        EXPECT_EQ(region.Locks(), 0);
    }
    EXPECT_EQ(loaded.Probe().lastEventCount, 5);
}

// Every event of a block reaches the effect, in order, without an allocation: all a chain's bus
// carries (4,096) in one list, more (a full bus and the releases a slot is owed) in as many lists
// as it takes, and an effect that does not say it takes MIDI gets each of a host's few events too.
// The block comes in pieces, each with its own events.
TEST(VSTRealTime, EveryEventOfABlockReachesTheEffectInOrder)
{
    struct SCase
    {
        const char* file;
        int events;
        int first; // in the first piece
        int lists; // effProcessEvents calls
    };
    const SCase cases[] = {
        {"VST2FixtureEffect.so", 4096, 4096, 1},
        {"VST2FixtureEffect.so", 6000, 5000, 3},
        {"VST2FixtureLateLatency.so", 100, 100, 2},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + ", " + std::to_string(c.events) + " events");
        SLoaded loaded = LoadFixture(c.file);
        ASSERT_TRUE(loaded);
        auto& processor = loaded.Processor();
        processor.Init(48000.0, MakeSetup(256));
        CBlock block(2, 2, 512);
        block.data.midiInput = nullptr;
        processor.Process(block.data);
        // Event i is note i % 128 at velocity 1 + i / 128.
        CEventList events;
        for (int i = 0; i < c.events; ++i)
            events.Add(i < c.first ? 100.0 : 300.0, 0x90, i % 128, 1 + i / 128);
        block.data.midiInput = &events;
        {
            CRealTimeRegion region;
            processor.Process(block.data);
            region.Close();
            EXPECT_EQ(region.Allocations(), 0);
        }
        const SVST2FixtureProbe& probe = loaded.Probe();
        EXPECT_EQ(probe.eventCalls, c.lists);
        ASSERT_EQ(probe.receivedNotes, c.events);
        for (int i = 0; i < c.events && i < SVST2FixtureProbe::kMaxReceived; ++i)
        {
            ASSERT_EQ(probe.receivedData[i][1], i % 128) << "event " << i;
            ASSERT_EQ(probe.receivedData[i][2], 1 + i / 128) << "event " << i;
        }
    }
}

// The first busy block of a fresh slot finds its event room's pages in place: the kernel is never
// asked for one on the audio thread for a block of up to 128 events. (An instance of the same
// effect runs the block first, so that only the fresh instance's own memory can fault.)
TEST(VSTRealTime, AFreshSlotsFirstBusyBlockTakesNoPageFault)
{
    const auto busyBlock = [](Velto::Audio::VSTHost::CVSTAudioProcessor& processor, CEventList& events)
    {
        processor.Init(48000.0, MakeSetup(256));
        CBlock block(2, 2, 256);
        block.data.midiInput = nullptr;
        processor.Process(block.data);
        block.data.midiInput = &events;
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        processor.Process(block.data);
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        return after.ru_minflt - before.ru_minflt;
    };
    CEventList events;
    for (int i = 0; i < 128; ++i)
        events.Add(i * 2.0, 0x90, i % 128, 100);
    SLoaded warm = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(warm);
    busyBlock(warm.Processor(), events);
    SLoaded fresh = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(busyBlock(fresh.Processor(), events), 0);
    EXPECT_EQ(fresh.Probe().receivedNotes, 128);
}

// Real plug-ins through the adapter: what allocates here is ours or theirs, and neither may.
TEST(VSTRealTime, RealPluginsRunWithoutAllocating)
{
    for (const char* file : {"3BandEQ-vst.so", "Kars-vst.so"})
    {
        const std::string path = RealPluginPath(file);
        SKIP_WITHOUT_REAL_PLUGIN(path);
        SLoaded loaded = Load(path);
        ASSERT_TRUE(loaded);
        loaded.Processor().Init(48000.0, MakeSetup(512));
        CBlock block(2, 2, 512);
        block.FillRamp();
        CEventList events;
        for (int i = 0; i < 64; ++i)
            events.Add(i * 8.0, i % 2 == 0 ? 0x90 : 0x80, 48 + i / 2, 100);
        block.data.midiInput = &events;
        loaded.Processor().Process(block.data);

        CRealTimeRegion region;
        for (int b = 0; b < 20; ++b)
            loaded.Processor().Process(block.data);
        region.Close();
        EXPECT_EQ(region.Allocations(), 0) << file;
        if (Velto::Tests::kCountsLocks)
        {
            EXPECT_EQ(region.Locks(), 0) << file;
        }
    }
}

} // namespace
