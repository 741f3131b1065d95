// Once set up, the VST 3 processor must neither allocate, free nor wait for a lock per block. The
// program links the shared allocation and lock hooks.

#include "VST3HostTestSupport.h"
#include "support/RealTimeRegion.h"

#include "audio/midi/BufferMIDITarget.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace VST3HostTest;
using Velto::Tests::CRealTimeRegion;

// Reads the region's counts, so it is called after Close(). Allocations are checked in every
// build; lock waits are checked only where kCountsLocks says the hooks can count them. The text in
// what tells which scenario failed.
void ExpectRealTime(const CRealTimeRegion& region, const char* what)
{
    EXPECT_EQ(region.Allocations(), 0) << what;
    if (Velto::Tests::kCountsLocks)
    {
        EXPECT_EQ(region.Locks(), 0) << what;
    }
}

// Pieces, MIDI both ways, mapped controllers, parameter changes, transport, copied streams.
TEST(VST3RealTime, TheProcessorNeitherAllocatesNorWaitsAfterSetUp)
{
    // Declared first and so destroyed last: the timers outlive both loaded plug-ins.
    CManualTimers timers;
    SLoaded effect("VST3FixtureEffect", kEffectCid);
    SLoaded instrument("VST3FixtureInstrument", kInstrumentCid);
    ASSERT_TRUE(effect);
    ASSERT_TRUE(instrument);
    effect.Processor().Init(48000.0, MakeSetup(256, -1, -1, 0));
    instrument.Processor().Init(48000.0, MakeSetup(256));

    // More than twice the 256 frames given at Init, so one Process call has to work in pieces,
    // such as 256 + 256 + 188.
    constexpr int kFrames = 700;
    CBlock block(1, 2, kFrames);
    block.FillRamp();
    // The stream starts at index 1 and steps by 2, so frame k lies at 1 + 2k and frame 699 at
    // 1399. Its length of 1400 counts from that offset, which is why the buffer has one float
    // more.
    std::vector<float> interleaved(2 * kFrames + 1);
    Velto::Audio::DSP::CAudioStream strided(interleaved.data(), 2 * kFrames, 1, 2);
    Velto::Audio::DSP::CAudioStreamToStreams stridedOutputs(&strided);
    CEventList events;
    // Three events every 10 frames, in rising time order. The last falls at 63 * 10 + 6 = 636, so
    // they spread over the whole 700-frame block.
    for (int i = 0; i < 64; ++i)
    {
        events.Add(i * 10.0, 0x90, 60 + i % 12, 100);
        events.Add(i * 10.0 + 5.0, 0xB0, 7, i);
        events.Add(i * 10.0 + 6.0, 0xE0, 0, i);
    }
    Velto::Audio::MIDI::CBufferMIDITarget target(1 << 16);
    CTransport transport;
    block.data.midiInput = &events;
    block.data.midiOutput = &target;
    block.data.transport = &transport;
    // One block each before counting starts keeps first-block work out of the measurement.
    effect.Processor().Process(block.data);
    instrument.Processor().Process(block.data);
    target.Clear();

    CRealTimeRegion region;
    for (int b = 0; b < 20; ++b)
    {
        // Counting stops while the test plays the host's part, so what SetValue does on this
        // thread is not charged to the blocks. The value differs in each pass, from 0.5 up to
        // 1.45.
        region.Pause();
        effect.Processor().GetParams().GetAt(0).SetValue(0.5 + b * 0.05);
        // The first four passes already cover all four combinations of playing and looping.
        transport.playing = b % 3 != 0;
        transport.looping = b % 2 == 0;
        region.Resume();
        Velto::Audio::DSP::IAudioStreams* outputs = block.data.outputs;
        // Even passes give the effect the strided output. The usual outputs are put back before
        // the instrument runs.
        if (b % 2 == 0)
            block.data.outputs = &stridedOutputs;
        effect.Processor().Process(block.data);
        block.data.outputs = outputs;
        instrument.Processor().Process(block.data);
        // Emptied in each pass so that events do not pile up over 20 blocks; this call is counted
        // too.
        target.Clear();
    }
    region.Close();
    ExpectRealTime(region, "fixtures");
    // Mapped controllers and bends reached the plug-in (a queue keeps its latest points when full).
    EXPECT_GE(instrument.Log().pointCount, 20 * 2 * 16);
}

TEST(VST3RealTime, BypassAndBusyLockNeitherAllocateNorWait)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureLatent", kLatentCid);
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(512));
    CBlock block(2, 2, 512);
    // Releases missed while bypassed lead the next block.
    CEventList events;
    events.Add(0.0, 0x90, 60, 100);
    events.Add(10.0, 0x80, 60, 0);
    block.data.midiInput = &events;
    loaded.Processor().Process(block.data);

    CRealTimeRegion region;
    for (int b = 0; b < 10; ++b)
    {
        // Bypass is on in even passes and off in odd ones, so a block that misses the note-off is
        // followed by one that runs. The switch itself is not counted.
        region.Pause();
        loaded.Processor().SetBypass(b % 2 == 0);
        region.Resume();
        loaded.Processor().Process(block.data);
    }
    region.Close();
    ExpectRealTime(region, "bypass");
}

// The chain's mapped controls move parameters inside its blocks. The Latent plug-in restarts with a
// new latency whenever its controller's value changes: that happens at the upkeep, not here.
TEST(VST3RealTime, MappedControlsMovingParametersNeitherAllocateNorWait)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureLatent", kLatentCid);
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    processor.Init(48000.0, MakeSetup(512));
    CBlock block(2, 2, 512);
    processor.Process(block.data);
    // Taken after set-up and a first block, so only later restarts show up against it.
    const int restarts = loaded.Log().restartCalls;

    CRealTimeRegion region;
    for (int b = 1; b <= 10; ++b)
    {
        // Not paused, unlike the other tests: here setting the value is part of the measured work.
        // The last pass sets 50 * 10 = 500, the latency expected below.
        processor.SetParameterValue(0, 50.0 * b);
        processor.Process(block.data);
    }
    region.Close();
    ExpectRealTime(region, "mapped controls");
    EXPECT_EQ(loaded.Log().restartCalls, restarts);
    EXPECT_EQ(loaded.Log().latency, 500u) << "the component took the values";

    // Ten changes lead to a single restart, and only after it is the processor's own latency
    // checked.
    processor.Upkeep();
    EXPECT_EQ(loaded.Log().restartCalls, restarts + 1);
    EXPECT_EQ(processor.GetLatency(), 500);
}

TEST(VST3RealTime, TheThirdPartyModuleRunsWithoutAllocating)
{
    SKIP_WITHOUT_DPF_MODULE();
    CManualTimers timers;
    const auto list = Velto::Audio::VST3Host::ListVST3AudioModuleClasses(DPFModulePath().c_str());
    ASSERT_EQ(list.GetCount(), 1);
    std::unique_ptr<CVST3PluginAdapter> adapter(
        Velto::Audio::VST3Host::CreateVST3PluginAdapter(DPFModulePath().c_str(), list[0].classId));
    ASSERT_NE(adapter, nullptr);
    auto& processor = adapter->GetProcessor();
    processor.Init(48000.0, MakeSetup(512, 2, 2, 0));
    CBlock block(2, 2, 512);
    block.FillRamp();
    processor.Process(block.data);

    CRealTimeRegion region;
    for (int b = 0; b < 20; ++b)
    {
        region.Pause();
        // Alternating values make each pass bring a real change.
        processor.GetParams().GetAt(0).SetValue(b % 2 == 0 ? 1.0 : 0.5);
        region.Resume();
        processor.Process(block.data);
    }
    region.Close();
    ExpectRealTime(region, "dpf");
}

} // namespace
