#include "VST3HostTestSupport.h"

#include "audio/dsp/AudioInit.h"
#include "audio/dsp/AudioStream.h"
#include "audio/midi/MIDIEventAccessors.h"
#include "audio/pluginhost/ProcessorHolder.h"
#include "audio/pluginhost/ReclaimQueue.h"
#include "audio/vst3host/VST3IOConfigurations.h"
#include "audio/vst3host/VST3PluginPropertyValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

namespace
{

using namespace VST3HostTest;
using Velto::Audio::VST3Host::GetArrangementForChannels;

TEST(VST3AudioProcessor, FallbackArrangementsByChannelCount)
{
    struct Case
    {
        int channels;
        std::uint64_t arrangement;
    };
    const Case cases[] = {{0, 0},
                          {1, 0x80000},
                          {2, 0x3},
                          {6, 0x3F},
                          {8, 0xFF},
                          {9, 0x2D037},
                          {14, 0x2FE3F},
                          {24, 0x7307FFFF},
                          {15, 0x7FFF},
                          {30, (1ull << 30) - 1},
                          {40, (1ull << 40) - 1},
                          {64, ~0ull},
                          {100, ~0ull},
                          {-3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetArrangementForChannels(c.channels), c.arrangement) << c.channels;
}

// Every pair of channel counts the eight candidates give, once; each offer made once.
TEST(VST3AudioProcessor, ConfigurationsOfAnAcceptingPluginAreCompleteAndUnique)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    const auto& list = loaded.Processor().GetProcessInfo().GetConfigurations();
    ASSERT_EQ(list.GetCount(), 64);
    EXPECT_EQ(loaded.Processor().GetArrangementCalls(), 64);
    std::set<std::pair<int, int>> pairs;
    for (int i = 0; i < list.GetCount(); ++i)
        pairs.emplace(list.GetAt(i).GetInputs().GetCount(), list.GetAt(i).GetOutputs().GetCount());
    EXPECT_EQ(pairs.size(), 64u);
    // Configuration 0 is the plug-in's own: stereo in, stereo out.
    EXPECT_EQ(list.GetAt(0).GetInputs().GetCount(), 2);
    EXPECT_EQ(list.GetAt(0).GetOutputs().GetCount(), 2);
    EXPECT_EQ(loaded.Processor().GetProcessInfo().GetInputs().GetCount(), 8);
    EXPECT_EQ(loaded.Processor().GetProcessInfo().GetOutputs().GetCount(), 8);
}

TEST(VST3AudioProcessor, MultiBusSearchIsBoundedAndListsNoDuplicates)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureMultiBus", kMultiBusCid);
    ASSERT_TRUE(loaded);
    const auto& processor = loaded.Processor();
    const auto& list = processor.GetProcessInfo().GetConfigurations();
    // Of the 4 x 4096 offers of a plain search, only distinct ones are made.
    EXPECT_LE(processor.GetArrangementCalls(), 64 + 512 + 512 + 4096);
    EXPECT_LE(processor.GetArrangementCalls(), Velto::Audio::VST3Host::kMaxArrangementCalls);
    EXPECT_LT(loaded.Log().setBusArrangementsCalls, 6000);
    std::set<std::vector<int>> layouts;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        std::vector<int> layout;
        for (const auto* buses : {&list.GetAt(i).GetInputBuses(), &list.GetAt(i).GetOutputBuses()})
        {
            layout.push_back(-1);
            for (int b = 0; b < buses->GetCount(); ++b)
                layout.push_back(buses->GetAt(b).GetChannelCount());
        }
        EXPECT_TRUE(layouts.insert(layout).second) << "configuration " << i << " listed twice";
    }
    // Mono and stereo, with and without the side chain and the auxiliary output.
    EXPECT_TRUE(layouts.count({-1, 2, -1, 2}));
    EXPECT_TRUE(layouts.count({-1, 1, -1, 1}));
    EXPECT_TRUE(layouts.count({-1, 2, 2, -1, 2, 2}));
    EXPECT_EQ(processor.GetArrangementSets().size(), static_cast<std::size_t>(list.GetCount()));
    // The plug-in is left with its own arrangements.
    EXPECT_EQ(loaded.Log().lastInputArrangements[0], 0x3u);
    EXPECT_EQ(loaded.Log().lastInputArrangements[1], 0x3u);
}

TEST(VST3AudioProcessor, InitChoosesTheConfigurationAndActivatesItsBuses)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureMultiBus", kMultiBusCid);
    ASSERT_TRUE(loaded);
    const auto& list = loaded.Processor().GetProcessInfo().GetConfigurations();
    int withSideChain = -1;
    for (int i = 0; i < list.GetCount() && withSideChain < 0; ++i)
    {
        if (list.GetAt(i).GetInputBuses().GetCount() == 2 && list.GetAt(i).GetOutputBuses().GetCount() == 1 &&
            list.GetAt(i).GetInputs().GetCount() == 4)
            withSideChain = i;
    }
    ASSERT_GE(withSideChain, 0);
    loaded.Processor().Init(44100.0, MakeSetup(128, -1, -1, withSideChain));
    EXPECT_EQ(&loaded.Processor().GetIOConfiguration(), &list.GetAt(withSideChain));
    EXPECT_TRUE(loaded.Log().inputBusActive[0]);
    EXPECT_TRUE(loaded.Log().inputBusActive[1]);
    EXPECT_TRUE(loaded.Log().outputBusActive[0]);
    EXPECT_FALSE(loaded.Log().outputBusActive[1]);
    EXPECT_EQ(loaded.Log().lastMaxSamplesPerBlock, 128);
    EXPECT_DOUBLE_EQ(loaded.Log().lastSampleRate, 44100.0);
    EXPECT_EQ(loaded.Log().lastProcessMode, Steinberg::Vst::kRealtime);

    // An input channel count of 2 leaves the side chain off.
    loaded.Processor().Init(44100.0, MakeSetup(128, 2, -1, withSideChain));
    EXPECT_TRUE(loaded.Log().inputBusActive[0]);
    EXPECT_FALSE(loaded.Log().inputBusActive[1]);
}

struct SplitCase
{
    int maxBlockSize;
    int frames;
    std::vector<int> pieces;
};

class VST3SubBlocks : public testing::TestWithParam<SplitCase>
{
};

// A block never reaches the plug-in longer than announced, and each piece takes its own events
// with offsets relative to it.
TEST_P(VST3SubBlocks, BlocksAreSplitAndMIDIFollowsThePieces)
{
    const SplitCase& c = GetParam();
    CManualTimers timers;
    SLoaded loaded("VST3FixtureInstrument", kInstrumentCid);
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(c.maxBlockSize));
    CBlock block(0, 2, c.frames);
    CEventList events;
    const std::vector<double> times = {0.0, 100.0, 1100.5, 1500.0, 2999.0, 5000.0};
    for (double time : times)
        events.Add(time, 0x91, 60, 127);
    block.data.midiInput = &events;
    CRecordingTarget target;
    block.data.midiOutput = &target;
    loaded.Processor().Process(block.data);

    const SVST3FixtureLog& log = loaded.Log();
    ASSERT_EQ(log.processCalls, static_cast<int>(c.pieces.size()));
    int start = 0;
    std::vector<std::pair<int, int>> expected; // (piece, offset)
    std::vector<int> starts;
    for (std::size_t p = 0; p < c.pieces.size(); ++p)
    {
        EXPECT_EQ(log.blockSamples[p], c.pieces[p]) << p;
        EXPECT_LE(log.blockSamples[p], loaded.Processor().GetPieceFrames());
        starts.push_back(start);
        start += c.pieces[p];
    }
    ASSERT_EQ(log.eventCount, static_cast<int>(times.size()));
    std::vector<int> offsets;
    for (double time : times)
    {
        const int frame = std::min(static_cast<int>(time), c.frames - 1);
        std::size_t p = starts.size() - 1;
        while (starts[p] > frame)
            --p;
        offsets.push_back(frame - starts[p]);
    }
    for (int e = 0; e < log.eventCount; ++e)
    {
        EXPECT_EQ(log.events[e].offset, offsets[static_cast<std::size_t>(e)]) << e;
        EXPECT_EQ(log.events[e].channel, 1);
        EXPECT_EQ(log.events[e].pitch, 60);
        EXPECT_FLOAT_EQ(log.events[e].value, 1.0f);
    }
    // The plug-in's echo comes back timed within the whole block.
    ASSERT_EQ(target.events.size(), times.size());
    for (std::size_t e = 0; e < times.size(); ++e)
        EXPECT_DOUBLE_EQ(target.events[e].GetTime(), std::min(std::floor(times[e]), c.frames - 1.0)) << e;
    // A note sounds from its offset on: the output rises at sample 100 (velocity 1 -> 0.5).
    EXPECT_FLOAT_EQ(block.Out(0)[150], 0.5f);
}

// Note messages reach a VST 3 plug-in as its note events. A note-on of velocity 0 is MIDI's other
// note-off (Standard MIDI Files use it throughout, with running status): passed on as a note-on,
// an instrument would start a note that nothing ends.
TEST(VST3AudioProcessor, NoteMessagesBecomeTheirNoteEvents)
{
    using Steinberg::Vst::Event;
    struct SCase
    {
        std::uint8_t status;
        std::uint8_t data1;
        std::uint8_t data2;
        int type;
        float value;
    };
    const SCase cases[] = {
        {0x92, 60, 100, Event::kNoteOnEvent, 100.0f / 127.0f},
        {0x92, 61, 0, Event::kNoteOffEvent, 0.0f},
        {0x82, 62, 64, Event::kNoteOffEvent, 64.0f / 127.0f},
        {0xA2, 63, 32, Event::kPolyPressureEvent, 32.0f / 127.0f},
    };
    CManualTimers timers;
    SLoaded loaded("VST3FixtureInstrument", kInstrumentCid);
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(256));
    CBlock block(0, 2, 256);
    CEventList events;
    for (const SCase& c : cases)
        events.Add(0.0, c.status, c.data1, c.data2);
    block.data.midiInput = &events;
    loaded.Processor().Process(block.data);

    const SVST3FixtureLog& log = loaded.Log();
    ASSERT_EQ(log.eventCount, static_cast<int>(std::size(cases)));
    for (int e = 0; e < log.eventCount; ++e)
    {
        const SCase& c = cases[e];
        EXPECT_EQ(log.events[e].type, c.type) << e;
        EXPECT_EQ(log.events[e].channel, 2) << e;
        EXPECT_EQ(log.events[e].pitch, c.data1) << e;
        EXPECT_FLOAT_EQ(log.events[e].value, c.value) << e;
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, VST3SubBlocks,
                         testing::Values(SplitCase{0, 3000, {1024, 1024, 952}},
                                         SplitCase{512, 3000, {512, 512, 512, 512, 512, 440}},
                                         SplitCase{4096, 3000, {3000}}));

TEST(VST3AudioProcessor, ControllersGoToTheirMappedParameters)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureInstrument", kInstrumentCid);
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(256));
    CBlock block(0, 2, 600);
    CEventList events;
    events.Add(10.0, 0xB2, 7, 127);      // volume, channel 3
    events.Add(300.0, 0xE0, 0x00, 0x60); // pitch bend
    events.Add(400.0, 0xD0, 64, 0, 2);   // channel pressure
    events.Add(500.0, 0xB0, 1, 64);      // mod wheel: not mapped, dropped
    events.Add(550.0, 0xA0, 60, 127);    // poly pressure: an event
    block.data.midiInput = &events;
    CRecordingTarget target;
    block.data.midiOutput = &target;
    loaded.Processor().Process(block.data);

    const SVST3FixtureLog& log = loaded.Log();
    struct Expected
    {
        unsigned id;
        int offset;
        double value;
    };
    const Expected expected[] = {
        {kFixtureInstrumentVolumeId, 10, 1.0},
        {kFixtureInstrumentBendId, 300 - 256, (0x60 * 128 + 0) / 16384.0},
        {kFixtureInstrumentPressureId, 400 - 256, 64 / 127.0},
    };
    ASSERT_EQ(log.pointCount, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(log.points[i].id, expected[i].id) << i;
        EXPECT_EQ(log.points[i].offset, expected[i].offset) << i;
        EXPECT_NEAR(log.points[i].value, expected[i].value, 1e-9) << i;
    }
    ASSERT_EQ(log.eventCount, 1);
    EXPECT_EQ(log.events[0].type, Steinberg::Vst::Event::kPolyPressureEvent);
    EXPECT_EQ(log.events[0].offset, 550 - 512);
    // Poly pressure comes back as status 0xA0 on the plug-in's channel.
    ASSERT_EQ(target.events.size(), 1u);
    EXPECT_EQ(target.events[0].GetData()[0], 0xA0);
    EXPECT_EQ(target.events[0].GetData()[2], 127);
    EXPECT_DOUBLE_EQ(target.events[0].GetTime(), 550.0);

    // A program change goes to the program-change parameter: program / step count.
    events.Clear();
    events.Add(5.0, 0xC0, 3, 0, 2);
    events.Add(6.0, 0xC0, 9, 0, 2); // past the 7 steps: dropped
    loaded.Log().pointCount = 0;
    loaded.Processor().Process(block.data);
    ASSERT_EQ(log.pointCount, 1);
    EXPECT_EQ(log.points[0].id, kFixtureInstrumentProgramId);
    EXPECT_DOUBLE_EQ(log.points[0].value, 3.0 / 7.0);
}

TEST(VST3AudioProcessor, StreamsMissingOrStridedAreCopied)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(64, -1, -1, 0));
    // One mono host input feeds both plug-in inputs; the second output is interleaved.
    CBlock block(1, 1, 100);
    block.FillRamp();
    std::vector<float> interleaved(201, -7.0f);
    Velto::Audio::DSP::CAudioStream strided(interleaved.data(), 200, 1, 2);
    struct STwoOutputs final : Velto::Audio::DSP::IAudioStreams
    {
        int GetCount() const override { return 3; }
        const Velto::Audio::DSP::IAudioStream& GetAt(int i) const override { return *streams[i]; }
        Velto::Audio::DSP::IAudioStream& GetAt(int i) override { return *streams[i]; }
        Velto::Audio::DSP::IAudioStream* streams[3];
    } outputs;
    std::vector<float> third(100, -5.0f);
    Velto::Audio::DSP::CAudioStream thirdStream(third.data(), 100);
    outputs.streams[0] = &block.data.outputs->GetAt(0);
    outputs.streams[1] = &strided;
    outputs.streams[2] = &thirdStream;
    block.data.outputs = &outputs;
    loaded.Processor().Process(block.data);
    for (int k = 0; k < 100; ++k)
    {
        ASSERT_FLOAT_EQ(block.Out(0)[k], k + 1.0f) << k;
        ASSERT_FLOAT_EQ(interleaved[1 + 2 * k], k + 1.0f) << k;
    }
    // Past the plug-in's two outputs: silence.
    EXPECT_TRUE(thirdStream.IsSilent());
    EXPECT_FLOAT_EQ(third[50], 0.0f);
}

TEST(VST3AudioProcessor, HostSideBypassDelaysByTheLatency)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureLatent", kLatentCid);
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    processor.Init(48000.0, MakeSetup(512));
    ASSERT_EQ(processor.GetLatency(), 100);
    EXPECT_EQ(processor.GetBypassParamIndex(), -1);
    processor.SetBypass(true);
    EXPECT_TRUE(processor.IsBypassed());
    CBlock block(2, 2, 256);
    block.FillRamp();
    processor.Process(block.data);
    EXPECT_FLOAT_EQ(block.Out(0)[99], 0.0f);
    EXPECT_FLOAT_EQ(block.Out(0)[100], 1.0f);
    EXPECT_FLOAT_EQ(block.Out(1)[255], 1000.0f + 156.0f);
    const int processCalls = loaded.Log().processCalls;
    EXPECT_EQ(processCalls, 0);

    // A parameter change still reaches the plug-in while bypassed, in a call of no samples.
    processor.GetParams().GetAt(0).SetValue(200.0);
    processor.Process(block.data);
    EXPECT_GE(loaded.Log().zeroSampleCalls, 1);
    EXPECT_EQ(loaded.Log().processCalls, loaded.Log().zeroSampleCalls);
    EXPECT_EQ(loaded.Log().latency, 200u);
}

TEST(VST3AudioProcessor, PluginBypassGoesThroughItsParameter)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureSingle", kSingleCid);
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    EXPECT_EQ(processor.GetBypassParamIndex(), 1);
    processor.Init(48000.0, MakeSetup(64));
    processor.GetParams().GetAt(0).SetValue(0.25); // Volume
    processor.SetBypass(true);
    EXPECT_TRUE(processor.IsBypassed());
    CBlock block(2, 2, 64);
    block.FillRamp();
    processor.Process(block.data);
    // Processed by the plug-in, which passes its input when bypassed.
    EXPECT_EQ(loaded.Log().processCalls, 1);
    EXPECT_FLOAT_EQ(block.Out(0)[10], 11.0f);
    processor.SetBypass(false);
    processor.Process(block.data);
    EXPECT_FLOAT_EQ(block.Out(0)[10], 11.0f * 0.25f);
}

// A plug-in bypassed here hears no MIDI meanwhile: an instrument would hold the notes released then
// for good. The first block it runs leads with their note-offs at offset 0, ahead of its own
// events; a bypass without releases adds nothing. A plug-in with a bypass parameter keeps hearing
// its MIDI.
TEST(VST3AudioProcessor, GivesAPluginTheReleasesItMissedWhileBypassedHere)
{
    using Steinberg::Vst::Event;
    struct SCase
    {
        const char* what;
        std::uint8_t missed[2][3];
        std::vector<int> owedPitches;
    };
    const SCase cases[] = {
        {"note-off and pedal up", {{0x80, 60, 0}, {0xB0, 64, 0}}, {60}},
        {"note-on of velocity 0", {{0x90, 60, 0}, {0x80, 62, 0}}, {60, 62}},
        {"no release", {{0x90, 62, 100}, {0xB0, 64, 127}}, {}},
    };
    for (const SCase& c : cases)
    {
        CManualTimers timers;
        SLoaded loaded("VST3FixtureInstrument", kInstrumentCid);
        ASSERT_TRUE(loaded);
        auto& processor = loaded.Processor();
        ASSERT_EQ(processor.GetBypassParamIndex(), -1);
        processor.Init(48000.0, MakeSetup(256));
        CBlock block(0, 2, 256);
        CEventList events;
        events.Add(0.0, 0x90, 60, 127);
        events.Add(0.0, 0xB0, 64, 127);
        block.data.midiInput = &events;
        processor.Process(block.data);

        processor.SetBypass(true);
        events.Clear();
        for (const auto& m : c.missed)
            events.Add(10.0, m[0], m[1], m[2]);
        processor.Process(block.data);
        const SVST3FixtureLog& log = loaded.Log();
        const int heard = log.eventCount;
        EXPECT_EQ(heard, 1) << c.what;

        processor.SetBypass(false);
        events.Clear();
        events.Add(5.0, 0x91, 64, 127);
        processor.Process(block.data);
        const int owed = static_cast<int>(c.owedPitches.size());
        ASSERT_EQ(log.eventCount, heard + owed + 1) << c.what;
        for (int e = 0; e < owed; ++e)
        {
            const SVST3FixtureEvent& got = log.events[heard + e];
            EXPECT_EQ(got.type, Event::kNoteOffEvent) << c.what;
            EXPECT_EQ(got.offset, 0) << c.what;
            EXPECT_EQ(got.channel, 0) << c.what;
            EXPECT_EQ(got.pitch, c.owedPitches[static_cast<std::size_t>(e)]) << c.what;
        }
        EXPECT_EQ(log.events[heard + owed].type, Event::kNoteOnEvent) << c.what;
        EXPECT_EQ(log.events[heard + owed].offset, 5) << c.what;
        // The note held from before the bypass was released at the block's start; the new one sounds
        // from its offset.
        if (owed > 0)
        {
            EXPECT_FLOAT_EQ(block.Out(0)[2], 0.0f) << c.what;
        }
        EXPECT_FLOAT_EQ(block.Out(0)[10], 0.5f) << c.what;

        // Given once: the next block has only its own events.
        events.Clear();
        processor.Process(block.data);
        EXPECT_EQ(log.eventCount, heard + owed + 1) << c.what;
    }

    // A plug-in that bypasses itself through its parameter is called, and hears its MIDI.
    CManualTimers timers;
    SLoaded own("VST3FixtureSingle", kSingleCid);
    ASSERT_TRUE(own);
    own.Processor().Init(48000.0, MakeSetup(64));
    own.Processor().SetBypass(true);
    CBlock block(2, 2, 64);
    CEventList events;
    events.Add(3.0, 0x80, 60, 0);
    block.data.midiInput = &events;
    own.Processor().Process(block.data);
    ASSERT_EQ(own.Log().eventCount, 1);
    EXPECT_EQ(own.Log().events[0].offset, 3);
    own.Processor().SetBypass(false);
    events.Clear();
    own.Processor().Process(block.data);
    EXPECT_EQ(own.Log().eventCount, 1);
}

// A new latency asked for by the plug-in is taken at once and announced; values it changed are
// read again, and the parameter is notified once.
TEST(VST3AudioProcessor, RestartWithANewLatencyIsHonoured)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureLatent", kLatentCid);
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    processor.Init(48000.0, MakeSetup(256));
    CCounter latencyChanged;
    processor.GetLatencyChangedEvent().AddListener(&latencyChanged);
    CCounter valueChanged;
    processor.GetParams().GetAt(0).GetValueChangedEvent().AddListener(&valueChanged);
    const int activations = loaded.Log().setActiveTrue;

    processor.GetParams().GetAt(0).SetValue(300.0);
    EXPECT_EQ(loaded.Log().restartCalls, 1);
    EXPECT_EQ(loaded.Log().restartAnswer, Steinberg::kResultOk);
    EXPECT_EQ(processor.GetLatency(), 300);
    EXPECT_EQ(latencyChanged.count, 1);
    EXPECT_EQ(valueChanged.count, 1);
    EXPECT_EQ(loaded.Log().setActiveTrue, activations + 1);
    EXPECT_TRUE(processor.IsStarted());

    // The plug-in keeps running with the new latency; the bypass delay follows it.
    CBlock block(2, 2, 256);
    block.FillRamp();
    processor.Process(block.data);
    processor.SetBypass(true);
    processor.Process(block.data);
    // The delay was grown (and cleared) for 300 samples: the first block fed it from sample 0 on.
    EXPECT_FLOAT_EQ(block.Out(0)[43], 0.0f);
    EXPECT_FLOAT_EQ(block.Out(0)[44], 1.0f);
    processor.GetLatencyChangedEvent().DetachListener(&latencyChanged);
    processor.GetParams().GetAt(0).GetValueChangedEvent().DetachListener(&valueChanged);
}

// Values the controller changed behind the host's back are read again and announced, without
// being sent back to the component that set them.
TEST(VST3AudioProcessor, RestartWithChangedValuesRereadsThem)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    processor.Init(48000.0, MakeSetup(64));
    CCounter changed;
    processor.GetParams().GetAt(0).GetValueChangedEvent().AddListener(&changed);
    loaded.adapter->GetController()->setParamNormalized(kFixtureGainId, 0.3);
    EXPECT_EQ(loaded.adapter->GetComponentHandler()->restartComponent(Steinberg::Vst::kParamValuesChanged),
              Steinberg::kResultOk);
    EXPECT_EQ(changed.count, 1);
    EXPECT_DOUBLE_EQ(processor.GetParamsAdapter().GetNormalizedValue(0), 0.3);
    EXPECT_EQ(loaded.Log().setActiveTrue, 1);
    CBlock block(2, 2, 64);
    processor.Process(block.data);
    EXPECT_EQ(loaded.Log().pointCount, 0);
    processor.GetParams().GetAt(0).GetValueChangedEvent().DetachListener(&changed);
}

TEST(VST3AudioProcessor, IdleProcessorGetsItsValuesFromTheTimer)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    processor.Init(48000.0, MakeSetup(64));
    CBlock block(2, 2, 64);
    processor.Process(block.data);

    processor.GetParams().GetAt(0).SetValue(0.4);
    // Audio was active a moment ago: the timer waits 1.5 s of silence first.
    timers.Tick(10);
    EXPECT_EQ(loaded.Log().zeroSampleCalls, 0);
    timers.Tick(1);
    EXPECT_EQ(loaded.Log().zeroSampleCalls, 1);
    ASSERT_EQ(loaded.Log().pointCount, 1);
    EXPECT_DOUBLE_EQ(loaded.Log().points[0].value, 0.2);
    timers.Tick(5);
    EXPECT_EQ(loaded.Log().zeroSampleCalls, 1);

    // While blocks come, values go with them and the timer stays out.
    processor.Process(block.data);
    processor.GetParams().GetAt(0).SetValue(0.8);
    timers.Tick(1);
    processor.Process(block.data);
    EXPECT_EQ(loaded.Log().zeroSampleCalls, 1);
    EXPECT_EQ(loaded.Log().pointCount, 2);
    EXPECT_DOUBLE_EQ(loaded.Log().gain, 0.4);
}

TEST(VST3AudioProcessor, ProcessContextFollowsTheTransportAcrossPieces)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(480));
    CBlock block(2, 2, 960);
    CTransport transport;
    block.data.transport = &transport;
    loaded.Processor().Process(block.data);
    ASSERT_EQ(loaded.Log().processCalls, 2);
    using Steinberg::Vst::ProcessContext;
    const unsigned expected = ProcessContext::kProjectTimeMusicValid | ProcessContext::kTempoValid |
                              ProcessContext::kBarPositionValid | ProcessContext::kTimeSigValid |
                              ProcessContext::kSystemTimeValid | ProcessContext::kPlaying;
    EXPECT_EQ(loaded.Log().blockContextState[0], expected);
    EXPECT_EQ(loaded.Log().blockProjectTime[0], 48000);
    EXPECT_EQ(loaded.Log().blockProjectTime[1], 48480);
    EXPECT_DOUBLE_EQ(loaded.Log().blockTempo[1], 120.0);
}

// The hosting layer's path: a reference value loads the plug-in, the holder runs it.
TEST(VST3AudioProcessor, AFixtureProcessesThroughTheHostingLayer)
{
    CManualTimers timers;
    CProbe probe("VST3FixtureEffect");
    auto* value = new Velto::Audio::VST3Host::CVST3PluginPropertyValue();
    value->Init(StereoInitInfo(128));
    ASSERT_TRUE(value->LoadPlugin(ModulePath("VST3FixtureEffect").c_str(), kEffectCid));
    EXPECT_EQ(probe.Log().setupProcessingCalls, 1);
    EXPECT_EQ(probe.Log().lastMaxSamplesPerBlock, 128);

    struct SItem final : Velto::Audio::PluginHost::IPropertyValueItem
    {
        explicit SItem(Velto::DataModel::Objects::IDynamicPropertyValue* v) : value(v) {}
        std::int32_t AddRef() override { return ++count; }
        std::int32_t Release() override
        {
            const int left = --count;
            if (left == 0)
            {
                delete value;
                delete this;
            }
            return left;
        }
        std::int32_t GetRefCount() const override { return count; }
        const Velto::DataModel::Objects::IDynamicPropertyValue& Get() const override { return *value; }
        Velto::DataModel::Objects::IDynamicPropertyValue* value;
        int count = 1;
    };
    auto* item = new SItem(value);
    {
        Velto::Audio::PluginHost::CReclaimQueue queue;
        Velto::Audio::PluginHost::CProcessorHolder holder(&queue);
        ASSERT_TRUE(holder.SetPropertyValue(item));
        item->Release();
        ASSERT_TRUE(holder.HasProcessor());
        holder.GetProcessor()->GetParams().GetAt(0).SetValue(1.5); // Gain: x 1.5
        CBlock block(2, 2, 300);
        block.FillRamp();
        holder.Process(block.data, nullptr);
        EXPECT_FLOAT_EQ(block.Out(0)[0], 1.5f);
        EXPECT_FLOAT_EQ(block.Out(1)[299], 1.5f * 1300.0f);
        EXPECT_EQ(probe.Log().processCalls, 3);
    }
    EXPECT_EQ(probe.LiveObjects(), 0);
}

} // namespace
