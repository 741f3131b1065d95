/*
 * Tests the plug-in instance that sits between a Pro Tools host and the audio plug-in core:
 * control numbering, page tables, audio and side-chain rendering, MIDI in both directions, output
 * delivery and the state chunk. The fixture's Make builds and configures an instance around a test
 * filter, Block describes one host block over the shared buffers, and Render runs it. Make has to
 * come first, since Block takes its channel counts and Render needs the instance. What happened is
 * then read from the output buffers, the filter's counters and the recording host's list of calls.
 */
#include <gtest/gtest.h>

#include "audio/midi/LostMIDI.h"
#include "audio/plugin/AudioPluginTestSupport.h"
#include "platform/protools/HostMIDI.h"
#include "protools/adapter/RTASMIDITarget.h"
#include "protools/adapter/RTASPluginInstance.h"
#include "protools/adapter/RTASTestSupport.h"
#include "protools/library/process/EffectMIDIClient.h"
#include "protools/library/process/EffectMIDINode.h"
#include "serialization/XmlDataObject.h"
#include "support/AllocationHook.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace RTASPluginInstanceTests
{
namespace
{

using namespace Velto::Audio;
using Plugin::Test::CTestFilter;
using Plugin::Test::CTestFilterConfig;
using Plugin::Test::CTestStaticSettings;
using VeltoExt::RTASPlugin::CRTASPluginInstance;

constexpr int kFrames = 32;

// Two configurations: plain stereo, and stereo with a stereo side-chain bus. The side-chain
// configuration writes its side chain to the outputs, so a test can hear it.
class CSideChainFilter : public CTestFilter
{
public:
    CSideChainFilter() : CTestFilter(Config())
    {
        // The numbers are a bus's first channel and its channel count: "Side" covers channels 2
        // and 3, the ones ProcessBlock reads as 2 + c.
        const DSP::CBusInfo in[2] = {DSP::CBusInfo("Main", 0, 2), DSP::CBusInfo("Side", 2, 2)};
        const DSP::CBusInfo out[1] = {DSP::CBusInfo("Main", 0, 2)};
        const DSP::CIOConfiguration configurations[2] = {DSP::CIOConfiguration(2, 2),
                                                         DSP::CIOConfiguration(2, 1, in, out, "Side chain")};
        m_info = DSP::CProcessInfo(2, configurations, -1);
    }
    const DSP::IProcessInfo& GetProcessInfo() const override { return m_info; }

protected:
    void ProcessBlock(const DSP::CProcessData& data) override
    {
        // Fewer than four inputs means the plain stereo configuration is in use, which has no
        // channels 2 and 3 to read.
        if (data.inputs->GetCount() < 4)
        {
            CTestFilter::ProcessBlock(data);
            return;
        }
        for (int c = 0; c < 2; ++c)
        {
            const DSP::IAudioStream& side = data.inputs->GetAt(2 + c);
            float* out = data.outputs->GetAt(c).GetWritableData();
            // The samples are reached through the stream's stride because they need not lie next
            // to each other; with a stride of 0 a single sample would serve the whole block.
            for (int f = 0; f < data.sampleCount; ++f)
                out[f] = side.GetData()[f * side.GetStride()];
        }
    }

private:
    // Static because it runs in the constructor's initializer list, as the argument of the base
    // class, before any member of this class exists.
    static CTestFilterConfig Config()
    {
        CTestFilterConfig config;
        config.params = 2;
        config.outputParams = 1;
        return config;
    }
    DSP::CProcessInfo m_info;
};

// Host-side audio for one block. The first two input channels are the main inputs and the third
// serves as the key signal of the side-chain test. The pointer arrays point into the object's own
// sample arrays, so a copy would still refer to the buffers of its source.
struct SHostBuffers
{
    std::array<std::array<float, kFrames>, 3> in{};
    std::array<std::array<float, kFrames>, 2> out{};
    std::array<const float*, 3> inputs{};
    std::array<float*, 2> outputs{};
    SHostBuffers()
    {
        for (std::size_t c = 0; c < 3; ++c)
            inputs[c] = in[c].data();
        for (std::size_t c = 0; c < 2; ++c)
            outputs[c] = out[c].data();
    }
};

// The host's MIDI with one client and an open output node of `capacity` packets.
struct CHostMIDIOut
{
    // The order of the members matters: the node is built on the record's address and is declared
    // last, so it is destroyed before the record and the host MIDI. The object must stay where it
    // is once Open has handed those addresses out.
    ProToolsStandIn::CHostMIDI midi;
    SEffectMIDIClientRecord record{};
    std::optional<CEffectMIDIRTASBufferedOutputNode> node;

    // Registers the client before the node is built on its record. Each refusal comes back as a
    // failure with its own message, so the caller's ASSERT_TRUE says which step went wrong.
    testing::AssertionResult Open(int capacity)
    {
        if (midi.RegisterClient(7, &record.fInterface, nullptr, &record) != 0)
            return testing::AssertionFailure() << "the client was refused";
        record.fVersion = 7;
        node.emplace(&record, capacity, "Out");
        if (node->Open(0) != 0)
            return testing::AssertionFailure() << "the node did not open";
        return testing::AssertionSuccess();
    }
    // Takes the packets out, so a further call gives only what was sent in between; the output
    // test counts on this between its refreshes.
    std::vector<SFicMIDIPacket> Sent() { return midi.TakeOutputPackets(&record, 0); }
};

class RTASPluginInstanceTest : public ::testing::Test
{
protected:
    // Builds the instance and the core from the same parameters, so both work on the same filter.
    // The tests never delete the filter; m_filter is only kept to look at its counters and applied
    // values. A further call replaces the instance, which gives a test with several cases a fresh
    // start for each.
    void Make(CTestFilter* filter, int hostInputs, int hostOutputs)
    {
        m_filter = filter;
        Plugin::CPluginInternalsParams params = Plugin::Test::MakeParams(filter);
        m_instance = std::make_unique<CRTASPluginInstance>(params, &m_host, kMaker,
                                                           new Plugin::CAudioPluginInternalsBase(params, m_settings));
        m_instance->Configure(48000.0, kFrames, hostInputs, hostOutputs);
        m_hostInputs = hostInputs;
        m_hostOutputs = hostOutputs;
    }

    // Describes a block of kFrames frames over m_buffers. The MIDI fields keep their defaults, and
    // a null side chain stands for a key input that is not connected.
    CRTASPluginInstance::SBlock Block(const float* sideChain = nullptr)
    {
        CRTASPluginInstance::SBlock block;
        block.inputs = m_buffers.inputs.data();
        block.hostInputs = m_hostInputs;
        block.outputs = m_buffers.outputs.data();
        block.hostOutputs = m_hostOutputs;
        block.frames = kFrames;
        block.sideChain = sideChain;
        return block;
    }

    static constexpr std::uint32_t kMaker = 0x74726E77;
    RTASTests::CRecordingHost m_host;
    CTestStaticSettings m_settings;
    CTestFilter* m_filter = nullptr;
    std::unique_ptr<CRTASPluginInstance> m_instance;
    SHostBuffers m_buffers;
    // Copied into each block, so a test can change it after Make and present fewer channels than
    // the instance was configured with.
    int m_hostInputs = 2;
    int m_hostOutputs = 2;
};

TEST_F(RTASPluginInstanceTest, ControlsAreBypassThenInputsThenOutputs)
{
    CTestFilterConfig config;
    config.params = 3;
    config.outputParams = 2;
    Make(new CTestFilter(config), 2, 2);
    // The core puts "Bypass" in front of the filter's three parameters.
    ASSERT_EQ(m_instance->GetInputCount(), 4);
    ASSERT_EQ(m_instance->GetOutputCount(), 2);
    EXPECT_STREQ(m_instance->GetInputAdapters().GetAt(0).GetInfo().GetName(), "Bypass");
    // Numbers start at 1: Bypass has 1, the three parameters 2 to 4 and the two outputs 5 and 6,
    // so the second output is 6.
    EXPECT_EQ(m_instance->GetOutputAdapters().Adapter(1).GetControlIndex(), 6);

    struct SCase
    {
        std::int32_t index;
        std::int32_t value;
        bool applies;
        bool bypassed;
    };
    // Control 1 is Bypass, which is on for a value above 0 and off for 0 or less: 1 turns it on,
    // -5 turns it off. The numbers 0, -3 and 7 lie outside 1 to 6 and are refused without touching
    // the bypass state. Number 6 is an output and is still accepted.
    for (const SCase& c : std::vector<SCase>{{1, 1, true, true},
                                             {1, 0, true, false},
                                             {1, 2147483647, true, true},
                                             {1, -5, true, false},
                                             {0, 1, false, false},
                                             {-3, 1, false, false},
                                             {7, 1, false, false},
                                             {6, 0, true, false},
                                             {3, 2147483647, true, false}})
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(m_instance->ApplyControlValue(c.index, c.value), c.applies);
        EXPECT_EQ(m_instance->IsBypassed(), c.bypassed);
    }
    // Control 3 is the input at index 2, and the largest control value, 2147483647, stands for its
    // maximum of 1.0.
    EXPECT_EQ(m_instance->GetInputAdapters().GetAt(2).GetValue(), 1.0);
    // Values that come from the host are not reported back to it.
    EXPECT_TRUE(m_host.calls.empty());
}

// Each page holds eight controls in sixteen words, so twenty controls need three pages. The table
// is a header of three words (16 words a page, 3 pages, 48 words in all), the pages themselves and
// two closing zeros: 53 words.
TEST(RTASPluginInstance, PageTableOfTwentyControls)
{
    const std::vector<std::int16_t> table = CRTASPluginInstance::BuildPageTable(20);
    ASSERT_EQ(table.size(), 3u + 48u + 2u);
    EXPECT_EQ(table[0], 16);
    EXPECT_EQ(table[1], 3);
    EXPECT_EQ(table[2], 48);
    for (int p = 0; p < 3; ++p)
        for (int w = 0; w < 16; ++w)
        {
            // Slot w of page p holds control p * 8 + w + 1. Page 2 therefore starts at 17, has its
            // last control, 20, in slot 3 and zeros from slot 4 on; the upper eight words of each
            // page are zero.
            const int control = p * 8 + w + 1;
            EXPECT_EQ(table[static_cast<std::size_t>(3 + p * 16 + w)], w < 8 && control <= 20 ? control : 0)
                << p << " " << w;
        }
    EXPECT_EQ(table[51], 0);
    EXPECT_EQ(table[52], 0);
    // Without controls there is no table at all, not even a header.
    EXPECT_TRUE(CRTASPluginInstance::BuildPageTable(0).empty());
    // Eight controls fill one page exactly and must not open an empty second one.
    EXPECT_EQ(CRTASPluginInstance::BuildPageTable(8)[1], 1);
}

TEST_F(RTASPluginInstanceTest, PassThroughAndAMonoInsertOnAStereoConfiguration)
{
    Make(new CTestFilter(), 2, 2);
    for (int f = 0; f < kFrames; ++f)
    {
        // A ramp on one channel and a constant on the other make swapped channels or shifted
        // frames visible in the exact comparison.
        m_buffers.in[0][static_cast<std::size_t>(f)] = 0.25f + 0.01f * f;
        m_buffers.in[1][static_cast<std::size_t>(f)] = -0.5f;
    }
    m_instance->Render(Block());
    EXPECT_EQ(m_buffers.out[0], m_buffers.in[0]);
    EXPECT_EQ(m_buffers.out[1], m_buffers.in[1]);

    // One host input: the filter's second input reads a constant 0.
    m_hostInputs = 1;
    // Only the block says that there is one input now; the instance is still configured for two.
    // The second buffer still holds -0.5, so reading it by mistake would show in the output.
    m_instance->Render(Block());
    EXPECT_EQ(m_buffers.out[0], m_buffers.in[0]);
    for (float sample : m_buffers.out[1])
        EXPECT_EQ(sample, 0.0f);
}

TEST_F(RTASPluginInstanceTest, TheSideChainFeedsEveryChannelOfItsBus)
{
    auto* filter = new CSideChainFilter();
    Make(filter, 2, 2);
    ASSERT_TRUE(m_instance->HasSideChain());
    for (int f = 0; f < kFrames; ++f)
    {
        // The main input stays at 0.1 while the key runs from -0.1 to 0.21, so an output equal to
        // the key cannot have come from the main input. The level also keeps the later blocks with
        // a silent key off the silent path.
        m_buffers.in[0][static_cast<std::size_t>(f)] = 0.1f;
        m_buffers.in[2][static_cast<std::size_t>(f)] = 0.01f * f - 0.1f;
    }
    m_instance->Render(Block(m_buffers.in[2].data()));
    // The host has one key channel and the bus has two, so the same signal is expected on both
    // outputs.
    EXPECT_EQ(m_buffers.out[0], m_buffers.in[2]);
    EXPECT_EQ(m_buffers.out[1], m_buffers.in[2]);
    // Not connected: the side chain reads silence.
    m_instance->Render(Block(nullptr));
    for (float sample : m_buffers.out[0])
        EXPECT_EQ(sample, 0.0f);
    // A key input of zeros reads as the idle input; a quiet one below the silence threshold and
    // one of -0.0 reach the filter as they are.
    for (const float value : {0.0f, -0.0f, 1e-12f})
    {
        SCOPED_TRACE(value);
        std::fill(m_buffers.in[2].begin(), m_buffers.in[2].end(), value);
        // Filling the output with 5 first makes sure the samples checked were written by this
        // block and not left over from the one before.
        std::fill(m_buffers.out[0].begin(), m_buffers.out[0].end(), 5.0f);
        m_instance->Render(Block(m_buffers.in[2].data()));
        // Compared as bits because 0.0f == -0.0f is true, so an ordinary comparison would miss a
        // lost sign.
        for (float sample : m_buffers.out[0])
            ASSERT_EQ(std::bit_cast<std::uint32_t>(sample), std::bit_cast<std::uint32_t>(value));
    }
}

TEST_F(RTASPluginInstanceTest, SilentInputsTakeTheSilentPath)
{
    Make(new CTestFilter(), 2, 2);
    m_instance->Render(Block());
    // The count is taken after one silent block, so the test says nothing about whether that first
    // block reaches the filter, only that the next one does not.
    const int processed = m_filter->processCalls.load();
    m_instance->Render(Block());
    EXPECT_EQ(m_filter->processCalls.load(), processed);
    // One sample at 2e-10, just above the threshold of 1e-10, is enough to bring the filter back
    // for that block.
    m_buffers.in[1][7] = 2e-10f;
    m_instance->Render(Block());
    EXPECT_EQ(m_filter->processCalls.load(), processed + 1);
}

// A block is silent when no sample's magnitude is above the threshold, wherever the sample lies: in
// the first sixteen, a later sixteen or the frames left over after them.
TEST_F(RTASPluginInstanceTest, ASingleLoudSampleAnywhereMakesTheBlockLoud)
{
    Make(new CTestFilter(), 2, 2);
    struct SCase
    {
        int frames;
        int channel;
        int frame;
        float value;
        bool loud;
    };
    // 32 frames: two sixteens; 30: one and fourteen left over.
    const SCase cases[] = {
        {32, 0, 7, 2e-10f, true},
        {32, 1, 17, -2e-10f, true},
        {30, 1, 29, 2e-10f, true},
        {30, 0, 20, -3e-10f, true},
        // At the threshold, not a number, or past the block's end: silent.
        {32, 0, 0, 1e-10f, false},
        {32, 0, 20, std::nanf(""), false},
        {32, 1, 31, -1e-10f, false},
        {30, 1, 30, 1.0f, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.frames << " frames, channel " << c.channel << ", frame " << c.frame);
        // Each case starts from zeros and renders one silent block before the sample is set, so
        // neither an earlier case nor the first block of a new length affects the count.
        for (auto& channel : m_buffers.in)
            channel.fill(0.0f);
        CRTASPluginInstance::SBlock block = Block();
        block.frames = c.frames;
        m_instance->Render(block);
        const int processed = m_filter->processCalls.load();
        m_buffers.in[static_cast<std::size_t>(c.channel)][static_cast<std::size_t>(c.frame)] = c.value;
        m_instance->Render(block);
        // A loud block costs exactly one call of the filter and a silent one none. The sample at
        // frame 30 of a 30-frame block is in the buffer but not in the block, so it must not count
        // even at full level.
        EXPECT_EQ(m_filter->processCalls.load(), processed + (c.loud ? 1 : 0));
    }
}

TEST_F(RTASPluginInstanceTest, HostMIDIInIsBoundedAndReachesTheCore)
{
    CTestFilterConfig config;
    config.params = 2;
    Make(new CTestFilter(config), 2, 2);
    // Index 1 is the filter's first parameter, since Bypass has index 0. It listens to controller
    // 7, the number that the packets below carry.
    Plugin::IMIDICCSetting& setting = m_instance->GetCore().GetMIDIController().GetInputCCSettings().GetAt(1);
    setting.SetMIDIEnabled(true);
    setting.SetNumber(7);
    // A buffer of 1024 packets that the host claims holds more; packets with a length outside 0..4
    // are dropped. The last controller change of the buffer is the one that counts.
    std::vector<SFicMIDIPacket> packets(CRTASPluginInstance::kMaxMIDIPackets);
    // The time stamps wrap at the block length, so each lies within the 32 frames.
    for (std::size_t p = 0; p < packets.size(); ++p)
    {
        packets[p].fTimeStamp = static_cast<SInt32>(p % kFrames);
        packets[p].fLength = 3;
        packets[p].fBytes[0] = 0xB0;
        packets[p].fBytes[1] = 7;
        packets[p].fBytes[2] = 32;
    }
    // Only the very last packet carries 127, so the final value shows that the buffer was read to
    // its end.
    packets.back().fBytes[2] = 127;
    packets[5].fLength = 5;
    packets[5].fBytes[2] = 1;
    packets[6].fLength = -1;
    packets[6].fBytes[2] = 1;
    CRTASPluginInstance::SBlock block = Block();
    block.midiPackets = packets.data();
    // The claimed count is far above the 1024 packets that exist. The block gives no capacity of
    // its own here, so reading has to stop at kMaxMIDIPackets or it would run past the vector.
    block.midiPacketCount = 5000;
    m_instance->Render(block);
    EXPECT_EQ(m_instance->GetCore().GetMIDIController().GetLastCCMessage().GetValue(), 127);
    // Controller value 127 is the top of the 7-bit range and maps to the parameter's maximum.
    EXPECT_DOUBLE_EQ(m_instance->GetInputAdapters().GetAt(1).GetValue(), 1.0);
}

// A filter that counts the MIDI the instance leaves out of its blocks.
class CLostMIDIFilter : public CTestFilter, public MIDI::ILostMIDICounter
{
public:
    using CTestFilter::CTestFilter;
    void CountLostInput(std::int64_t events) override { told.push_back(events); }
    // One entry for each call, not for each event, so an empty list means the filter was not
    // called at all.
    std::vector<std::int64_t> told;
};

// The instance keeps 4,096 of the host's events a block (as many as a MIDI bus of the chain
// carries) out of the host's buffer; what it leaves out is counted for the filter, which tells the
// user, before the block it belonged to. A count the host claims beyond its buffer is not trusted.
TEST_F(RTASPluginInstanceTest, HostMIDIBeyondTheBlocksRoomIsCountedForTheFilter)
{
    // Twice the room of a block, so a full buffer leaves exactly as many events out as are kept.
    constexpr int kBuffer = 8192;
    struct SCase
    {
        const char* what;
        std::int32_t count; // as the host says
        std::vector<std::int64_t> told;
    };
    // With room for 4,096 events, 5,000 leave out 904. A claim of 20,000 is first cut to the 8,192
    // packets of the buffer, which leaves out 4,096 and not 15,904.
    const SCase cases[] = {
        {"as many as the room", CRTASPluginInstance::kMaxBlockEvents, {}},
        {"5,000", 5000, {5000 - CRTASPluginInstance::kMaxBlockEvents}},
        {"20,000 said, the buffer full", 20000, {kBuffer - CRTASPluginInstance::kMaxBlockEvents}},
    };
    std::vector<SFicMIDIPacket> packets(kBuffer);
    for (std::size_t p = 0; p < packets.size(); ++p)
    {
        packets[p].fTimeStamp = static_cast<SInt32>(p % kFrames);
        packets[p].fLength = 3;
        packets[p].fBytes[0] = 0x90;
        packets[p].fBytes[1] = static_cast<std::uint8_t>(p % 128);
        packets[p].fBytes[2] = 1;
    }
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* filter = new CLostMIDIFilter();
        // A new instance for each case, so the lost count starts at zero again.
        Make(filter, 2, 2);
        CRTASPluginInstance::SBlock block = Block();
        block.midiPackets = packets.data();
        block.midiPacketCount = c.count;
        block.midiPacketCapacity = kBuffer;
        m_instance->Render(block);
        EXPECT_EQ(filter->told, c.told);
        EXPECT_EQ(m_instance->GetLostMIDIInput(), c.told.empty() ? 0 : c.told[0]);
        // The next block loses nothing: nothing more is told.
        m_instance->Render(Block());
        EXPECT_EQ(filter->told, c.told);
    }
}

// Blocks in which no input moved compare no values, and a block compares only the values stored
// since the last; every way an input value is stored must still reach the filter in the next
// block, however many unchanged blocks came before, whichever of the parameters it is (the first
// sixty-four and those after them are named apart).
TEST_F(RTASPluginInstanceTest, EveryInputChangeReachesTheFilterInTheNextBlock)
{
    CTestFilterConfig config;
    // With Bypass in front, the host sees 71 inputs, enough to go past the first sixty-four.
    config.params = 70;
    Make(new CTestFilter(config), 2, 2);
    // A level of 0.5 keeps the blocks off the silent path, on which the filter is not called.
    for (auto& channel : m_buffers.in)
        channel.fill(0.5f);
    // Counted from 0, 63 is the last of the first sixty-four and 64 the first after them; 2 and 66
    // lie further inside each group.
    for (const int host : {2, 63, 64, 66})
    {
        SCOPED_TRACE(testing::Message() << "host parameter " << host);
        auto& adapter = m_instance->GetInputAdapters().Adapter(host);
        struct SCase
        {
            const char* name;
            double value;
            std::function<void(double)> store;
        };
        // Each value differs from the one stored before it, so a store that does not arrive leaves
        // a visibly wrong value. The thread is joined within its case: the store is complete
        // before the next block, and only the thread it came from is different.
        const SCase cases[] = {
            {"host control", 0.25, [&](double v) { adapter.SetFromControlValue(adapter.ValueToControl(v)); }},
            {"plug-in edit", 0.75, [&](double v) { adapter.SetValue(v); }},
            {"edit on another thread", 0.5, [&](double v) { std::thread([&] { adapter.SetValue(v); }).join(); }},
            {"output of the core", 0.125, [&](double v) { adapter.SetFromCoreValue(v); }},
        };
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            // These blocks use up earlier changes, so the store that follows meets an instance
            // with nothing left to compare.
            for (int i = 0; i < 3; ++i)
                m_instance->Render(Block());
            c.store(c.value);
            m_instance->Render(Block());
            // Bypass shifts the numbers by one: host parameter 2 is the filter's parameter 1. The
            // tolerance covers the rounding of the 32-bit control value.
            EXPECT_NEAR(m_filter->GetAppliedParam(host - 1), c.value, 1e-6);
            // A second block without a change must keep the value and not fall back to an older
            // one.
            m_instance->Render(Block());
            EXPECT_NEAR(m_filter->GetAppliedParam(host - 1), c.value, 1e-6);
        }
    }
}

TEST_F(RTASPluginInstanceTest, RenderAllocatesNothingAfterTheFirstBlock)
{
    CTestFilterConfig config;
    config.params = 2;
    config.outputParams = 1;
    Make(new CTestFilter(config), 2, 2);
    std::vector<SFicMIDIPacket> packets(4);
    for (auto& packet : packets)
    {
        packet.fLength = 3;
        packet.fBytes[0] = 0x90;
        packet.fBytes[1] = 60;
        packet.fBytes[2] = 100;
    }
    for (auto& channel : m_buffers.in)
        channel.fill(0.5f);
    CRTASPluginInstance::SBlock block = Block();
    block.midiPackets = packets.data();
    block.midiPacketCount = 4;
    // The first block may still allocate, so it runs before the scope begins to count.
    m_instance->Render(block);
    Velto::Tests::CAllocationScope scope;
    for (int i = 0; i < 200; ++i)
    {
        // A new output value before each block, from 0 to 0.199, puts changing outputs into the
        // measured blocks beside the audio and the MIDI input.
        m_filter->nextOutput.store(0.001 * i);
        m_instance->Render(block);
    }
    EXPECT_EQ(scope.GetAllocations(), 0);
    EXPECT_EQ(scope.GetFrees(), 0);
}

TEST_F(RTASPluginInstanceTest, MIDIOutGoesToTheHostsOutputNode)
{
    Make(new CTestFilter(), 2, 2);
    CHostMIDIOut host;
    // Room for two packets only, so that the third accepted event would be one too many.
    ASSERT_TRUE(host.Open(2));

    CRTASMIDITarget target(&*host.node);
    CRTASMIDITarget none(nullptr);
    MIDI::CMIDIEvent note;
    note.SetSize(3);
    note.GetWritableData()[0] = 0x90;
    note.GetWritableData()[1] = 64;
    note.GetWritableData()[2] = 90;
    note.SetTime(12.7);
    MIDI::CMIDIEvent empty;
    empty.SetSize(0);
    MIDI::CMIDIEvent tooLong;
    tooLong.SetSize(5);
    EXPECT_FALSE(none.ReceiveEvent(note));
    // Five bytes are more than the four a packet can hold. The refusal must not use up a place,
    // because the two events after it still have to fit.
    EXPECT_FALSE(target.ReceiveEvent(tooLong));
    EXPECT_TRUE(target.ReceiveEvent(note));
    EXPECT_TRUE(target.ReceiveEvent(empty));
    EXPECT_FALSE(target.ReceiveEvent(note)); // the host's buffer of two is full
    const std::vector<SFicMIDIPacket> sent = host.Sent();
    ASSERT_EQ(sent.size(), 2u);
    // The fraction of a frame is cut off, not rounded: 12.7 becomes 12.
    EXPECT_EQ(sent[0].fTimeStamp, 12);
    EXPECT_EQ(sent[0].fLength, 3);
    EXPECT_EQ(sent[0].fBytes[1], 64);
    EXPECT_EQ(sent[1].fLength, 0);
    EXPECT_EQ(sent[1].fBytes[0], 0);
}

// The core's outputs reach the host at each refresh: every changed one as its control (an edit when
// its setting is automated, so that automation records it), and a MIDI-enabled one also as a
// controller change, sent only when its 7-bit value moves. Outputs that hold their value tell the
// host nothing.
TEST_F(RTASPluginInstanceTest, OutputsReachTheirControlsAndMappedOnesTheHostsMIDI)
{
    CTestFilterConfig config;
    config.outputParams = 3;
    Make(new CTestFilter(config), 2, 2);
    auto& settings = m_instance->GetCore().GetMIDIController().GetOutputCCSettings();
    // The three outputs cover the cases: the first is automated, the second sends controller 20 on
    // channel 3, and the third does neither.
    settings.GetAt(0).SetAutomationEnabled(true);
    settings.GetAt(0).SetMIDIEnabled(false);
    settings.GetAt(1).SetAutomationEnabled(false);
    settings.GetAt(1).SetMIDIEnabled(true);
    settings.GetAt(1).SetChannel(3);
    settings.GetAt(1).SetNumber(20);
    settings.GetAt(2).SetAutomationEnabled(false);
    settings.GetAt(2).SetMIDIEnabled(false);
    CHostMIDIOut host;
    ASSERT_TRUE(host.Open(16));
    CRTASPluginInstance::SBlock block = Block();
    block.midiOutput = &*host.node;
    // Stores the outputs' next value and renders until the filter has updated them once, since not
    // every block does so. The limit of 10,000 blocks turns a missing refresh into a failure
    // instead of an endless loop. The host's calls are cleared first, so each step sees only its
    // own, and DeliverPending hands over what the blocks left waiting.
    const auto refresh = [&](double value)
    {
        m_filter->nextOutput = value;
        m_host.calls.clear();
        const int updates = m_filter->outputUpdates.load();
        for (int b = 0; b < 10000 && m_filter->outputUpdates.load() == updates; ++b)
            m_instance->Render(block);
        EXPECT_EQ(m_filter->outputUpdates.load(), updates + 1);
        m_instance->DeliverPending();
    };
    // Builds the text the recording host is expected to note after the verb: the control number, a
    // space and the 32-bit control value.
    const auto& adapters = m_instance->GetOutputAdapters();
    const auto control = [&](int j, double value)
    { return std::to_string(adapters.Adapter(j).GetControlIndex()) + " " + std::to_string(adapters.Adapter(j).ValueToControl(value)); };

    refresh(0.5);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(adapters.Adapter(j).GetValue(), 0.5) << j;
    // The automated output asks for an edit with "request", the other two are simply "set", and
    // they arrive in the order of the outputs.
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"request " + control(0, 0.5), "set " + control(1, 0.5),
                                                      "set " + control(2, 0.5)}));
    std::vector<SFicMIDIPacket> sent = host.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fLength, 3);
    // Controller changes have status 0xB0 plus the channel counted from 0, so channel 3 gives
    // 0xB2.
    EXPECT_EQ(sent[0].fBytes[0], 0xB2);
    EXPECT_EQ(sent[0].fBytes[1], 20);
    // 0.5 * 127 is 63.5, which rounds up to 64.
    EXPECT_EQ(sent[0].fBytes[2], 64);

    refresh(0.5);
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_TRUE(host.Sent().empty());

    // A move within one 7-bit step reaches the controls but sends no controller change.
    refresh(0.501);
    // 0.501 * 127 is about 63.6 and still rounds to 64, so the three controls move while the
    // controller value stays.
    EXPECT_EQ(m_host.calls.size(), 3u);
    EXPECT_TRUE(host.Sent().empty());

    refresh(1.0);
    EXPECT_EQ(m_host.calls.size(), 3u);
    sent = host.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fBytes[2], 127);
}

TEST_F(RTASPluginInstanceTest, StateChunkRoundTripBetweenInstances)
{
    CTestFilterConfig config;
    config.params = 2;
    Make(new CTestFilter(config), 2, 2);
    m_instance->GetInputAdapters().Adapter(2).SetValue(0.75);
    auto& chunk = m_instance->GetStateChunk();
    // The size is asked first because the caller supplies the memory that GetChunk writes into.
    std::int32_t size = 0;
    ASSERT_EQ(chunk.GetChunkSize(&size), 0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    ASSERT_EQ(chunk.GetChunk(reinterpret_cast<SFicPlugInChunk*>(bytes.data())), 0);

    // The host and the settings are declared before the second instance, so they outlive it. That
    // instance is never configured: taking over a state does not depend on the audio set-up.
    RTASTests::CRecordingHost secondHost;
    CTestStaticSettings secondSettings;
    auto* secondFilter = new CTestFilter(config);
    Plugin::CPluginInternalsParams params = Plugin::Test::MakeParams(secondFilter);
    CRTASPluginInstance second(params, &secondHost, kMaker, new Plugin::CAudioPluginInternalsBase(params, secondSettings));
    // Starts at 1, so the 0 expected below has to be written by CompareChunk: the second instance
    // still has its defaults, not the 0.75 of the chunk.
    std::uint8_t equal = 1;
    second.GetStateChunk().CompareChunk(reinterpret_cast<SFicPlugInChunk*>(bytes.data()), &equal);
    EXPECT_EQ(equal, 0);
    ASSERT_EQ(second.GetStateChunk().SetChunk(reinterpret_cast<SFicPlugInChunk*>(bytes.data())), 0);
    EXPECT_EQ(second.GetInputAdapters().GetAt(2).GetValue(), 0.75);
    equal = 1;
    second.GetStateChunk().CompareChunk(reinterpret_cast<SFicPlugInChunk*>(bytes.data()), &equal);
    EXPECT_EQ(equal, 1);
}

} // namespace
} // namespace RTASPluginInstanceTests
