#include "HostingTestSupport.h"

#include "audio/plugin/ProcessorIOMap.h"
#include "audio/pluginhost/ProcessorHolder.h"
#include "audio/pluginhost/ReclaimQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace Velto::Audio::PluginHost::Test
{
namespace
{

// Input channel k of a path holds 10 k + 1, so a scaled, a dry and a spread channel all differ.
void NumberInputs(CSlotPath& path)
{
    for (int k = 0; k < path.inputStreams.GetCount(); ++k)
    {
        float* samples = path.inputStreams.GetStream(k).GetWritableData();
        for (int s = 0; s < path.frames; ++s)
            samples[s] = 10.0f * static_cast<float>(k) + 1.0f;
    }
}

// A holder with its own queue, holding one value at a time.
class HolderFixture : public ::testing::Test
{
protected:
    ~HolderFixture() override
    {
        holder.reset();
        queue.Drain();
    }

    // Gives the holder a new value; the fixture drops its own reference at once.
    void Give(DataModel::Objects::IDynamicPropertyValue* value)
    {
        IPropertyValueItem* item = MakeItem(value);
        ASSERT_TRUE(holder->SetPropertyValue(item));
        item->Release();
    }

    CReclaimQueue queue{64};
    std::unique_ptr<CProcessorHolder> holder = std::make_unique<CProcessorHolder>(&queue);
};

struct CNarrowingCase
{
    const char* name;
    int processorInputs, processorOutputs;
    int pathInputs, pathOutputs;
    bool withInputs;
    int inputLimit, outputLimit, monoLimit;
    int seenInputs, seenOutputs; // -1: no vector handed over
    std::vector<float> expected; // first sample of each output; 0 also means "silenced"
    std::vector<int> silent;     // outputs that must be flagged silent
    bool bypassed = false;
};

class HolderNarrowing : public HolderFixture, public ::testing::WithParamInterface<CNarrowingCase>
{
};

TEST_P(HolderNarrowing, HandsOverTheAllowedStreamsAndFillsTheRest)
{
    const CNarrowingCase& c = GetParam();
    auto* processor = new CFakeProcessor(c.processorInputs, c.processorOutputs);
    processor->SetBypass(c.bypassed);
    Give(MakeValue(processor));
    holder->SetChannelLimits(c.inputLimit, c.outputLimit);
    holder->SetMonoLimit(c.monoLimit);

    CSlotPath path(c.pathInputs, c.pathOutputs, 8, false, c.withInputs);
    NumberInputs(path);
    holder->Process(path.block, &path.scratch);

    EXPECT_EQ(ProcessorOf(*holder).seenInputs, c.seenInputs);
    EXPECT_EQ(ProcessorOf(*holder).seenOutputs, c.seenOutputs);
    ASSERT_EQ(static_cast<int>(c.expected.size()), c.pathOutputs);
    for (int k = 0; k < c.pathOutputs; ++k)
        EXPECT_EQ(path.Out(k), c.expected[static_cast<std::size_t>(k)]) << "output " << k;
    for (int k : c.silent)
        EXPECT_TRUE(path.Silent(k)) << "output " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HolderNarrowing,
    ::testing::Values(
        // 2->2 in a 4/4 slot: the processor sees 2 and 2; outputs 2 and 3 get the dry inputs.
        CNarrowingCase{"TwoOfFour", 2, 2, 4, 4, true, -1, -1, 2, 2, 2, {2, 22, 21, 31}, {}},
        // The same without an input vector: outputs 2 and 3 are cleared.
        CNarrowingCase{"NoInputs", 2, 2, 4, 4, false, -1, -1, 2, -1, 2, {1000, 1001, 0, 0}, {2, 3}},
        // Limits narrow further than the processor.
        CNarrowingCase{"Limits", 4, 4, 4, 4, true, 1, 3, 2, 1, 3, {2, 1001, 1002, 31}, {}},
        // A slot narrower than the processor.
        CNarrowingCase{"NarrowSlot", 4, 4, 1, 2, true, -1, -1, 2, 1, 2, {2, 1001}, {}},
        // One output spread over two channels.
        CNarrowingCase{"MonoSpread", 1, 1, 2, 2, true, -1, -1, 2, 1, 1, {2, 2}, {}},
        // Spread limit 1: channel 1 is filled from the dry input.
        CNarrowingCase{"MonoLimitOne", 1, 1, 2, 2, true, -1, -1, 1, 1, 1, {2, 11}, {}},
        // Spread up to the limit only.
        CNarrowingCase{"MonoSpreadLimit", 1, 1, 3, 3, true, -1, -1, 2, 1, 1, {2, 2, 21}, {}},
        // A bypassed mono plug-in passes the slot's input through: no spread over the right channel.
        CNarrowingCase{"BypassedMono", 1, 1, 2, 2, true, -1, -1, 2, 1, 1, {1, 11}, {}, true},
        // Output limit 1 on a two-output processor: no spread (the processor has two outputs).
        CNarrowingCase{"OutputLimitOne", 2, 2, 2, 2, true, -1, 1, 2, 2, 1, {2, 11}, {}}),
    [](const ::testing::TestParamInfo<CNarrowingCase>& info) { return std::string(info.param.name); });

// The holder keeps a counting processor's channel counts between blocks. What the processor sees
// after its configuration changed, or after the slot took another processor, must be the new
// counts: stale ones hand over streams the processor no longer has, or hide ones it now has. The
// chain's question whether the slot stays within two channels (which decides whether the block
// leaves an idle side chain out) must follow the same counts, asked before the next block too.
struct CRecountCase
{
    const char* name;
    // The first processor's configurations (its main one has the largest counts of them), and the
    // one it is set up with before the first block (-1: none, the main one).
    std::vector<DSP::CIOConfiguration> configurations;
    int startIndex;
    int firstSeenOutputs;
    // Then either a set-up with this configuration index (>= 0), or a new value whose processor
    // has `replacement` channels in and out (and, like the first, has counted no change yet).
    int initIndex;
    int replacement;
    int seenInputs, seenOutputs;
    std::vector<float> expected; // first sample of each of the path's four outputs
    bool withinTwoBefore, withinTwoAfter;
};

class HolderRecount : public HolderFixture, public ::testing::WithParamInterface<CRecountCase>
{
};

TEST_P(HolderRecount, ReadsTheCountsAgainAfterASetUpOrANewValue)
{
    const CRecountCase& c = GetParam();
    const auto setUp = [](CFakeProcessor& processor, int index)
    {
        DSP::CProcessSetup setup;
        setup.ioConfigurationIndex = index;
        processor.Init(48000.0, setup);
    };
    auto* first = new CCountingFakeProcessor(c.configurations);
    if (c.startIndex >= 0)
        setUp(*first, c.startIndex);
    Give(MakeValue(first));
    holder->SetMonoLimit(2);
    CSlotPath path(4, 4);
    NumberInputs(path);
    holder->Process(path.block, &path.scratch);
    ASSERT_EQ(first->seenOutputs, c.firstSeenOutputs);
    EXPECT_EQ(holder->StaysWithin(2), c.withinTwoBefore);

    if (c.initIndex >= 0)
        setUp(*first, c.initIndex);
    else
        Give(MakeValue(new CCountingFakeProcessor(c.replacement, c.replacement)));
    EXPECT_EQ(holder->StaysWithin(2), c.withinTwoAfter);
    CSlotPath next(4, 4);
    NumberInputs(next);
    holder->Process(next.block, &next.scratch);
    EXPECT_EQ(ProcessorOf(*holder).seenInputs, c.seenInputs);
    EXPECT_EQ(ProcessorOf(*holder).seenOutputs, c.seenOutputs);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(next.Out(k), c.expected[static_cast<std::size_t>(k)]) << "output " << k;
}

const std::vector<DSP::CIOConfiguration> kFourOrTwo = {DSP::CIOConfiguration(4, 4),
                                                       DSP::CIOConfiguration(2, 2)};

INSTANTIATE_TEST_SUITE_P(
    Cases, HolderRecount,
    ::testing::Values(
        // Set up for 2 -> 2: outputs 2 and 3 now get the dry inputs.
        CRecountCase{"InitNarrows", kFourOrTwo, -1, 4, 1, 0, 2, 2, {2, 22, 21, 31}, false, true},
        // Set up from 2 -> 2 for 4 -> 4: every output is processed.
        CRecountCase{"InitWidens", kFourOrTwo, 1, 2, 0, 0, 4, 4, {2, 22, 42, 62}, true, false},
        // A new value whose processor has the same change count but more channels.
        CRecountCase{"NewValueWider", {DSP::CIOConfiguration(2, 2)}, -1, 2, -1, 4, 4, 4, {2, 22, 42, 62}, true,
                     false},
        // And one with a single channel: its output is spread over the first two.
        CRecountCase{"NewValueMono", kFourOrTwo, -1, 4, -1, 1, 1, 1, {2, 2, 21, 31}, false, true}),
    [](const ::testing::TestParamInfo<CRecountCase>& info) { return std::string(info.param.name); });

// The answer whether a slot stays within the main channels is kept between blocks: every limit the
// chain sets, and the width it asks about, must still move it.
TEST_F(HolderFixture, StaysWithinFollowsTheLimitsAndTheWidthAskedAbout)
{
    Give(MakeValue(new CCountingFakeProcessor(4, 4)));
    holder->SetMonoLimit(2);
    struct SStep
    {
        const char* name;
        int inputLimit, outputLimit, monoLimit; // -2: left as it is
        int channels;
        bool within;
    };
    for (const SStep& step : {SStep{"four channels", -2, -2, -2, 2, false},
                              SStep{"limited to two", 2, 2, -2, 2, true},
                              SStep{"asked about one", -2, -2, -2, 1, false},
                              SStep{"asked about two again", -2, -2, -2, 2, true},
                              SStep{"spread over three", -2, -2, 3, 2, false},
                              SStep{"spread over two", -2, -2, 2, 2, true},
                              SStep{"outputs unlimited", 2, -1, -2, 2, false},
                              SStep{"asked about four", -2, -2, -2, 4, true}})
    {
        SCOPED_TRACE(step.name);
        if (step.inputLimit != -2)
            holder->SetChannelLimits(step.inputLimit, step.outputLimit);
        if (step.monoLimit != -2)
            holder->SetMonoLimit(step.monoLimit);
        // Asked twice, as before two blocks.
        EXPECT_EQ(holder->StaysWithin(step.channels), step.within);
        EXPECT_EQ(holder->StaysWithin(step.channels), step.within);
    }
}

// A holder on a counting processor of four or two channels, as a chain's slot.
struct CLaneSide
{
    explicit CLaneSide(CReclaimQueue& queue) : holder(&queue)
    {
        IPropertyValueItem* item = MakeItem(MakeValue(processor));
        EXPECT_TRUE(holder.SetPropertyValue(item));
        item->Release();
        holder.SetMonoLimit(2);
    }
    void SetUp(int index)
    {
        DSP::CProcessSetup setup;
        setup.ioConfigurationIndex = index;
        processor->Init(48000.0, setup);
    }
    // A block in place on four streams numbered as NumberInputs numbers them, the short way when
    // the holder says it may.
    bool Run(CSlotPath& path, bool asTheChainDoes)
    {
        NumberInputs(path);
        path.block.inputs = &path.outputStreams;
        holder.UpdateLatency();
        const bool shortWay = asTheChainDoes && holder.IsPlain(path.block, 4);
        if (shortWay)
            holder.ProcessPlain(path.block, &path.scratch);
        else
            holder.Process(path.block, &path.scratch);
        return shortWay;
    }

    CCountingFakeProcessor* processor = new CCountingFakeProcessor(kFourOrTwo);
    CProcessorHolder holder;
};

// A chain runs a slot that was plain in its last block (as many channels in and out as it has
// streams, no map, no latency) the short way, without the holder's per-block questions. Whatever
// changes between blocks (the processor's configuration, the limits, a latency it announces) must
// send it the full way again, and a latency announced inside a block the short way ran is read
// after it: block by block, a holder run as the chain runs it and one always run the full way give
// the same outputs and latency.
TEST(HolderPlainLane, LeavesTheShortWayWheneverTheSlotChanged)
{
    CReclaimQueue queue{64};
    CLaneSide lane(queue);
    CLaneSide full(queue);
    struct SStep
    {
        const char* name;
        std::function<void(CLaneSide&)> change;
        bool shortWay;
    };
    const std::vector<SStep> steps = {
        {"first block", [](CLaneSide&) {}, false},
        {"unchanged", [](CLaneSide&) {}, true},
        {"set up for two channels", [](CLaneSide& side) { side.SetUp(1); }, false},
        {"two of four channels", [](CLaneSide&) {}, false},
        {"set up for four again", [](CLaneSide& side) { side.SetUp(0); }, false},
        {"four of four", [](CLaneSide&) {}, true},
        {"outputs limited to two", [](CLaneSide& side) { side.holder.SetChannelLimits(-1, 2); }, false},
        {"limit lifted", [](CLaneSide& side) { side.holder.SetChannelLimits(-1, -1); }, false},
        {"plain again", [](CLaneSide&) {}, true},
        {"latency announced",
         [](CLaneSide& side)
         {
             side.processor->SetLatency(5);
             side.SetUp(0);
         },
         false},
        {"latent", [](CLaneSide&) {}, false},
        {"latency gone",
         [](CLaneSide& side)
         {
             side.processor->SetLatency(0);
             side.SetUp(0);
         },
         false},
        {"plain once more", [](CLaneSide&) {}, true},
        // Seen after the block, as the full way sees it: the chain aligns this very block.
        {"latency announced inside a plain block", [](CLaneSide& side) { side.processor->latencyInNextBlock = 3; },
         true},
        {"latent from the block before", [](CLaneSide&) {}, false},
    };
    for (const SStep& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change(lane);
        step.change(full);
        CSlotPath lanePath(4, 4, 8, true);
        CSlotPath fullPath(4, 4, 8, true);
        EXPECT_EQ(lane.Run(lanePath, true), step.shortWay);
        full.Run(fullPath, false);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(lanePath.Out(k), fullPath.Out(k)) << "output " << k;
        EXPECT_EQ(lane.holder.GetLatency(), full.holder.GetLatency());
        EXPECT_EQ(lane.processor->seenOutputs, full.processor->seenOutputs);
    }
    queue.Drain();
}

// A set-up on another thread that finishes between the chain's question and the block: the block
// goes the full way, on the counts the set-up left.
TEST(HolderPlainLane, ASetUpFinishedAfterTheQuestionSendsTheBlockTheFullWay)
{
    CReclaimQueue queue{64};
    CLaneSide side(queue);
    for (int b = 0; b < 2; ++b)
    {
        CSlotPath path(4, 4, 8, true);
        side.Run(path, true);
    }
    CSlotPath path(4, 4, 8, true);
    NumberInputs(path);
    path.block.inputs = &path.outputStreams;
    ASSERT_TRUE(side.holder.IsPlain(path.block, 4));
    side.SetUp(1);
    side.holder.ProcessPlain(path.block, &path.scratch);
    EXPECT_EQ(side.processor->seenOutputs, 2);
    const float expected[] = {2, 22, 21, 31};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(path.Out(k), expected[k]) << "output " << k;
    queue.Drain();
}

struct CLatencyCase
{
    const char* name;
    int processorOutputs;
    int outputLimit, monoLimit;
    int mappedOutputs;         // -1: no output routing; else pin i -> channel 2 i
    std::vector<int> expected; // per channel 0..3, in units of the latency
    bool bypassed = false;
};

class HolderChannelLatency : public HolderFixture, public ::testing::WithParamInterface<CLatencyCase>
{
};

TEST_P(HolderChannelLatency, FollowsTheChannelsTheProcessorProduces)
{
    const CLatencyCase& c = GetParam();
    auto* processor = new CFakeProcessor(2, c.processorOutputs, 100);
    processor->SetBypass(c.bypassed);
    CFakePluginValue* value = MakeValue(processor);
    if (c.mappedOutputs >= 0)
    {
        DSP::CProcessorIOMap map;
        ASSERT_TRUE(map.SetOutputsCount(c.mappedOutputs));
        for (int pin = 0; pin < c.mappedOutputs; ++pin)
            ASSERT_TRUE(map.SetOutputMap(pin, 2 * pin));
        value->SetIOMap(map);
    }
    Give(value);
    holder->SetChannelLimits(-1, c.outputLimit);
    holder->SetMonoLimit(c.monoLimit);

    // A new value reports nothing until the latency is updated.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(holder->GetChannelLatency(k), 0);
    holder->UpdateLatency();
    EXPECT_EQ(holder->GetLatency(), 100);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(holder->GetChannelLatency(k), 100 * c.expected[static_cast<std::size_t>(k)])
            << "channel " << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, HolderChannelLatency,
                         ::testing::Values(CLatencyCase{"Stereo", 2, -1, 2, -1, {1, 1, 0, 0}},
                                           CLatencyCase{"MonoSpreadTwo", 1, -1, 2, -1, {1, 1, 0, 0}},
                                           CLatencyCase{"MonoSpreadOne", 1, -1, 1, -1, {1, 0, 0, 0}},
                                           CLatencyCase{"MonoSpreadNone", 1, -1, 0, -1, {1, 0, 0, 0}},
                                           // Bypassed: the other channels carry the dry input.
                                           CLatencyCase{"MonoBypassed", 1, -1, 2, -1, {1, 0, 0, 0}, true},
                                           CLatencyCase{"OutputLimitOneSpreadTwo", 2, 1, 2, -1, {1, 1, 0, 0}},
                                           CLatencyCase{"OutputLimitOneSpreadOne", 2, 1, 1, -1, {1, 0, 0, 0}},
                                           CLatencyCase{"MappedOutputs", 2, -1, 2, 2, {1, 0, 1, 0}}),
                         [](const ::testing::TestParamInfo<CLatencyCase>& info)
                         { return std::string(info.param.name); });

// A stereo slot of a chain that carries a side chain runs in place on the first two of its four
// streams: as on streams of its own, with the samples the caller looked up; its note that it wrote
// through them counts for the whole set, and the side-chain streams keep their input.
TEST_F(HolderFixture, ASlotOnTheFirstOfTheStreamsRunsInPlaceOnTheLookedUpSamples)
{
    for (const bool lookedUp : {true, false})
    {
        auto* processor = new CFakeProcessor(2, 2);
        processor->notesWrittenThrough = true;
        Give(MakeValue(processor));
        holder->SetChannelLimits(2, 2);
        CSlotPath path(4, 4, 8, true);
        NumberInputs(path);
        path.block.inputs = &path.outputStreams;
        DSP::CInPlaceChannels channels;
        ASSERT_TRUE(channels.LookUp(path.outputStreams));
        path.block.inPlace = lookedUp ? channels.Offer(false) : nullptr;
        holder->Process(path.block, &path.scratch);

        const CFakeProcessor& seen = ProcessorOf(*holder);
        EXPECT_EQ(seen.seenInputs, 2);
        EXPECT_EQ(seen.seenOutputs, 2);
        EXPECT_TRUE(seen.sawInPlace);
        EXPECT_EQ(seen.lookedUpChannels, lookedUp ? 2 : -1);
        const float expected[] = {2.0f, 22.0f, 21.0f, 31.0f};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(path.Out(k), expected[k]) << "output " << k << (lookedUp ? ", looked up" : "");
        // A stream made silent would stop the samples from holding for it, but for the note.
        path.outputStreams.GetStream(3).SetSilent(true);
        ASSERT_NE(channels.Offer(true), nullptr);
        EXPECT_EQ(channels.GetHeldCount(), lookedUp ? 4 : 3);
    }
}

TEST_F(HolderFixture, MapRoutesInputsAndTheMonoSpreadStillApplies)
{
    CFakePluginValue* value = MakeValue(new CFakeProcessor(2, 1));
    DSP::CProcessorIOMap map;
    ASSERT_TRUE(map.SetInputsCount(2));
    ASSERT_TRUE(map.SetInputMap(0, 1));
    ASSERT_TRUE(map.SetInputMap(1, 0));
    value->SetIOMap(map);
    Give(value);
    ASSERT_NE(holder->GetIOMap(), nullptr);
    holder->SetMonoLimit(2);

    CSlotPath path(2, 2);
    NumberInputs(path);
    holder->Process(path.block, &path.scratch);
    EXPECT_EQ(path.Out(0), 22.0f); // pin 0 reads channel 1
    EXPECT_EQ(path.Out(1), 22.0f); // spread
}

TEST_F(HolderFixture, MapSwapInPlaceGoesThroughTheScratchStreams)
{
    CFakePluginValue* value = MakeValue(new CFakeProcessor(2, 2));
    DSP::CProcessorIOMap map;
    ASSERT_TRUE(map.SetInputsCount(2));
    ASSERT_TRUE(map.SetInputMap(0, 1));
    ASSERT_TRUE(map.SetInputMap(1, 0));
    ASSERT_TRUE(map.SetOutputsCount(2));
    value->SetIOMap(map);
    Give(value);
    holder->SetMonoLimit(2);

    // Inputs and outputs share their buffers: writing pin 0 into channel 0 would destroy what
    // pin 1 still has to read.
    CSlotPath path(2, 2, 8, true);
    NumberInputs(path);
    holder->Process(path.block, &path.scratch);
    EXPECT_EQ(path.Out(0), 22.0f);
    EXPECT_EQ(path.Out(1), 2.0f);
    EXPECT_EQ(path.out[static_cast<std::size_t>(2 * path.frames - 1)], 2.0f);
}

TEST_F(HolderFixture, MapSinksUnroutedPinsAndFillsUnfedChannels)
{
    CFakePluginValue* value = MakeValue(new CFakeProcessor(2, 2));
    DSP::CProcessorIOMap map;
    ASSERT_TRUE(map.SetOutputsCount(2));
    ASSERT_TRUE(map.SetOutputMap(0, 1));
    ASSERT_TRUE(map.SetOutputMap(1, -1));
    value->SetIOMap(map);
    Give(value);
    holder->SetMonoLimit(2);

    CSlotPath path(2, 3);
    NumberInputs(path);
    holder->Process(path.block, &path.scratch);
    EXPECT_EQ(path.Out(0), 1.0f); // no pin feeds it: dry
    EXPECT_EQ(path.Out(1), 2.0f); // pin 0
    EXPECT_EQ(path.Out(2), 0.0f); // no pin, no input: silence
    EXPECT_TRUE(path.Silent(2));
}

TEST_F(HolderFixture, WithoutPluginEverythingIsNeutral)
{
    Give(new DataModel::Objects::CEmptyDynamicPropertyValue());
    EXPECT_FALSE(holder->HasProcessor());
    EXPECT_EQ(holder->GetProcessor(), nullptr);
    EXPECT_EQ(holder->GetProductInfo(), nullptr);
    EXPECT_FALSE(holder->IsInstrumentKind());

    CSlotPath path(2, 2);
    holder->Process(path.block, &path.scratch);
    EXPECT_EQ(path.Out(0), -1.0f);
    EXPECT_EQ(path.Out(1), -1.0f);
    holder->UpdateLatency();
    EXPECT_EQ(holder->GetLatency(), 0);
    EXPECT_EQ(holder->GetChannelLatency(0), 0);
}

TEST_F(HolderFixture, InstrumentKindsByCategory)
{
    const struct
    {
        int category;
        bool instrument;
    } cases[] = {{DSP::kCategoryInstrument, true},    {DSP::kCategoryGenerator, true},
                 {DSP::kCategoryMIDIProcessor, true}, {DSP::kCategoryEffect, false},
                 {DSP::kCategoryUnclassified, false}, {DSP::kCategoryOther, false}};
    for (const auto& c : cases)
    {
        Give(MakeValue(new CFakeProcessor(2, 2), nullptr, c.category));
        EXPECT_EQ(holder->IsInstrumentKind(), c.instrument) << "category " << c.category;
    }
}

// After the slot took another processor, a latency change is judged by that processor's count (or,
// when it keeps none, read on every update), not by the count of the processor it replaced, which
// stays still.
TEST_F(HolderFixture, ALatencyChangeOfTheNewProcessorIsSeenAfterANewValue)
{
    for (const bool counting : {true, false})
    {
        SCOPED_TRACE(counting ? "counting" : "not counting");
        Give(MakeValue(new CCountingFakeProcessor(2, 2)));
        holder->UpdateLatency();
        CFakeProcessor* next = counting ? new CCountingFakeProcessor(2, 2) : new CFakeProcessor(2, 2);
        Give(MakeValue(next));
        holder->UpdateLatency();
        ASSERT_EQ(holder->GetLatency(), 0);

        // A set-up that reads another latency, as a processor that counts its changes announces it.
        next->SetLatency(32);
        next->Init(48000.0, DSP::CProcessSetup());
        holder->UpdateLatency();
        EXPECT_EQ(holder->GetLatency(), 32);
    }
}

TEST_F(HolderFixture, TheSameValueAgainStaysAliveAndResetsTheLatency)
{
    CDestructionLog log;
    IPropertyValueItem* item = MakeItem(MakeValue(new CFakeProcessor(2, 2, 64), &log));
    ASSERT_TRUE(holder->SetPropertyValue(item));
    holder->UpdateLatency();
    EXPECT_EQ(holder->GetLatency(), 64);
    ASSERT_TRUE(holder->SetPropertyValue(item));
    EXPECT_EQ(holder->GetLatency(), 0);
    EXPECT_EQ(item->GetRefCount(), 2);
    item->Release();
    EXPECT_EQ(queue.Drain(), 0);
    EXPECT_EQ(log.count.load(), 0);
    EXPECT_TRUE(holder->HasProcessor());
    holder.reset(); // off the audio thread, the holder's destructor releases directly
    EXPECT_EQ(log.count.load(), 1);
}

TEST_F(HolderFixture, AReplacedValueIsReleasedByTheReclaimQueueNotByTheHolder)
{
    CDestructionLog log;
    Give(MakeValue(new CFakeProcessor(2, 2), &log));
    Give(MakeValue(new CFakeProcessor(2, 2)));
    // The holder held the last reference to the first value: it waits in the queue.
    EXPECT_EQ(log.count.load(), 0);
    EXPECT_EQ(queue.GetQueuedCount(), 1);
    EXPECT_EQ(queue.Drain(), 1);
    EXPECT_EQ(log.count.load(), 1);
    EXPECT_EQ(queue.Drain(), 0);
}

TEST(ProcessorHolder, ParksReferencesWhileTheQueueIsFullAndRefusesWhenItCannot)
{
    CReclaimQueue queue(2);
    CDestructionLog log;
    {
        CProcessorHolder holder(&queue);
        std::vector<IPropertyValueItem*> items;
        for (int i = 0; i < 12; ++i)
            items.push_back(MakeItem(MakeValue(new CFakeProcessor(2, 2), &log)));

        // Two go to the queue, eight are parked, then the holder refuses.
        int accepted = 0;
        for (IPropertyValueItem* item : items)
        {
            if (!holder.SetPropertyValue(item))
                break;
            ++accepted;
        }
        EXPECT_EQ(accepted, 11);
        EXPECT_EQ(queue.GetQueuedCount(), 2);
        EXPECT_EQ(holder.GetParkedCount(), 8);
        EXPECT_EQ(holder.GetPropertyValue(), items[10]);
        for (IPropertyValueItem* item : items)
            item->Release();
        EXPECT_EQ(log.count.load(), 1); // the refused one: only the test held it

        // Each block moves parked references on as room appears.
        CSlotPath path(2, 2);
        for (int round = 0; round < 4; ++round)
        {
            queue.Drain();
            holder.Process(path.block, &path.scratch);
        }
        EXPECT_EQ(holder.GetParkedCount(), 0);
        queue.Drain();
        EXPECT_EQ(log.count.load(), 11);
    }
    EXPECT_EQ(log.count.load(), 12);
}

TEST(ReclaimQueue, ReleasesWhatItWasGivenOnDrainAndRefusesWhenFull)
{
    CReclaimQueue queue(4);
    EXPECT_EQ(queue.GetCapacity(), 4);
    CDestructionLog log;
    std::vector<IPropertyValueItem*> items;
    for (int i = 0; i < 5; ++i)
        items.push_back(MakeItem(MakeValue(new CFakeProcessor(1, 1), &log)));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(queue.Push(items[static_cast<std::size_t>(i)]));
    EXPECT_FALSE(queue.Push(items[4]));
    EXPECT_TRUE(queue.Push<const DataModel::Objects::IDynamicPropertyValue&>(nullptr));
    EXPECT_EQ(queue.GetQueuedCount(), 4);
    EXPECT_EQ(log.count.load(), 0);
    EXPECT_EQ(queue.Drain(), 4);
    EXPECT_EQ(log.count.load(), 4);
    EXPECT_TRUE(queue.Push(items[4]));
    // Whatever is left goes with the queue.
}

} // namespace
} // namespace Velto::Audio::PluginHost::Test
