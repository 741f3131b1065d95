#include <gtest/gtest.h>

#include "audio/plugin/AudioPluginTestSupport.h"
#include "platform/protools/HostMIDI.h"
#include "platform/protools/ProToolsHost.h"
#include "protools/adapter/RTASEffectProcess.h"
#include "protools/adapter/RTASPluginInstance.h"
#include "protools/adapter/RTASProcessGroup.h"
#include "protools/library/HostLibsTestSupport.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/TestGroup.h"
#include "protools/library/entry/HostRoutines.h"
#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/hostlibs/StructureService.h"
#include "protools/library/process/EffectMIDINodeClient.h"
#include "protools/library/process/PluginControl.h"
#include "protools/library/shell/AdaptorPlugIn.h"
#include "protools/library/shell/PlugInConnections.h"
#include "support/AllocationHook.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace RTASEffectProcessTests
{
namespace
{

using namespace Velto::Audio;
using namespace VeltoExt::RTASPlugin;

// Serves as the registered product's maker, as the group's maker code and as the ID in the state
// chunk calls. The saved chunk must carry it back in fChunkID.
constexpr std::uint32_t kMaker = 0x74726E77;      // 'trnw'
constexpr std::uint32_t kProductCode = 0x54737446; // 'TstF'
// The type code passed to the host calls that make or address an instance. The same code serves
// all three test products, because each fixture builds a group of one product.
constexpr OSType kStereoType = 0x30303030;        // '0000'
// Length of the fixture's channel buffers and of the blocks rendered from them. The two must stay
// equal, since a block carries bare sample pointers.
constexpr SInt32 kFrames = 32;

// A stereo effect whose one configuration has three stereo output buses (a main and two extra).
class CMultiOutputFilter : public Plugin::Test::CTestFilter
{
public:
    CMultiOutputFilter()
    {
        const DSP::CBusInfo in[1] = {DSP::CBusInfo("Main", 0, 2)};
        // Each bus gives its name, its first channel counted from 0 and its channel count. Main
        // covers channels 0 and 1, Room 2 and 3, Hall 4 and 5.
        const DSP::CBusInfo out[3] = {DSP::CBusInfo("Main", 0, 2), DSP::CBusInfo("Room", 2, 2),
                                      DSP::CBusInfo("Hall", 4, 2)};
        const DSP::CIOConfiguration configurations[1] = {DSP::CIOConfiguration(1, 3, in, out, "Outs")};
        m_info = DSP::CProcessInfo(1, configurations, -1);
    }
    const DSP::IProcessInfo& GetProcessInfo() const override { return m_info; }

private:
    // GetProcessInfo hands out a reference to this member, so the description lives exactly as
    // long as the filter.
    DSP::CProcessInfo m_info;
};

// Which product the next group and its instances are made of.
enum class EProduct
{
    kStereo,
    kMultiOutput,
    kInstrument,
};

// Returns a reference to one process-wide setting, which starts as the stereo effect. A fixture
// that assigns another product has to put kStereo back, or later tests would build the wrong
// filter.
EProduct& Product()
{
    static EProduct product = EProduct::kStereo;
    return product;
}

// An instrument: no inputs, a stereo main output and seven stereo auxiliary outputs. Output
// channel k plays the constant (k + 1) / 100, so that every channel is told apart.
class CInstrumentFilter : public Plugin::Test::CTestFilter
{
public:
    static constexpr int kOutputBuses = 8;
    // Eight stereo buses make 16 channels, numbered 0 to 15 in the filter and 1 to 16 as host
    // ports.
    static constexpr int kOutputs = 2 * kOutputBuses;

    CInstrumentFilter()
    {
        std::vector<DSP::CBusInfo> out;
        out.emplace_back("Main", 0, 2);
        // Bus b starts at channel 2 * b, directly behind the bus before it: Aux 1 at channel 2,
        // Aux 7 at channel 14.
        for (int b = 1; b < kOutputBuses; ++b)
            out.emplace_back(("Aux " + std::to_string(b)).c_str(), 2 * b, 2);
        const DSP::CIOConfiguration configurations[1] = {
            DSP::CIOConfiguration(0, kOutputBuses, nullptr, out.data(), "Instrument")};
        m_info = DSP::CProcessInfo(1, configurations, -1);
    }
    const DSP::IProcessInfo& GetProcessInfo() const override { return m_info; }
    // Shared by the rendering code and the test's expectation, so both use the identical float.
    // Channel 0 gives 0.01 and channel 15 gives 0.16; no channel gives 0 or the -1 the test fills
    // its buffers with.
    static float ValueOf(int channel) { return static_cast<float>(channel + 1) / 100.0f; }

protected:
    // Ignores the input and writes a constant to each output channel, which makes a misrouted or
    // unwritten channel visible in the host's buffers.
    void ProcessBlock(const DSP::CProcessData& data) override
    {
        if (data.outputs == nullptr)
            return;
        for (int k = 0; k < data.outputs->GetCount(); ++k)
        {
            DSP::IAudioStream& stream = data.outputs->GetAt(k);
            // Sample i lies at i * stride, so the loop must step by the stream's stride rather
            // than assume adjacent samples.
            float* samples = stream.GetWritableData();
            for (int i = 0; i < data.sampleCount; ++i)
                samples[i * stream.GetStride()] = ValueOf(k);
        }
    }

private:
    DSP::CProcessInfo m_info;
};

// Builds a new filter on each call, chosen by the current Product(). SetUp calls it directly for
// the group's description and also registers it as the product's parameter source, so Product()
// must not change between set-up and the creation of an instance.
Plugin::CPluginInternalsParams TestParams()
{
    if (Product() == EProduct::kMultiOutput)
        return Plugin::Test::MakeParams(new CMultiOutputFilter());
    if (Product() == EProduct::kInstrument)
        return Plugin::Test::MakeParams(new CInstrumentFilter());
    // Two input parameters and one output parameter. With the bypass in front they make the four
    // host controls the tests count on.
    Plugin::Test::CTestFilterConfig config;
    config.params = 2;
    config.outputParams = 1;
    return Plugin::Test::MakeParams(new Plugin::Test::CTestFilter(config));
}

// The process created last. A second insertion replaces it, so a test with two instances keeps the
// reference Insert returned for each.
CRTASEffectProcess* g_last = nullptr;

// Passed to the process group as its creation function. It forwards to the real one and records
// the result, which is how tests reach the object behind a host's instance ID.
CDSPProcess* CreateTracked(CEffectType& type)
{
    g_last = dynamic_cast<CRTASEffectProcess*>(CreateRTASProcess(type));
    return g_last;
}

class RTASEffectProcessTest : public HostLibsTest
{
protected:
    // The order matters: the product is registered and the old structure service forgotten before
    // the host exists, the entry points are attached before a group is supplied, and the group is
    // in place before the host starts and opens the plug-in.
    void SetUp() override
    {
        SetRTASProduct(SRTASProduct{&TestParams, kMaker});
        ForgetStructureService();
        StartHost();
        ASSERT_EQ(BindDAELibAccess(), 0);
        Host().SupplyDataBlocks(true);
        Host().MIDI().SetVersion(7);
        ASSERT_TRUE(Host().Attach(m_bundle.Bundle(), &NewMachOPlugIn, &CloseMachOPlugIn, &GetRoutineBySelector));
        const Plugin::CPluginInternalsParams params = TestParams();
        // This filter is made only to describe the group's channel configurations. The parameters
        // hold a bare pointer, so the unique_ptr takes ownership and deletes it when SetUp ends;
        // instances get filters of their own.
        std::unique_ptr<DSP::IFilter> filter(params.filter);
        const DSP::CFilterProductInfo product("Tarnwick Audio", "Test Chain (Stereo)", "1.0");
        NextTestGroup() =
            new CRTASProcessGroup(kProductCode, kMaker, &CreateTracked, product, filter->GetProcessInfo(), 1);
        ASSERT_EQ(Host().Start(), 0);
        ASSERT_EQ(Host().Call<SInt32>(91, 3), 0);
        // Cleared after the opening, so that a process found here later was created by the test's
        // own insertion.
        g_last = nullptr;
    }
    // GoogleTest runs this even when SetUp stopped at a fatal assertion, hence the check for a
    // host. The plug-in is closed while the host and the registered product still exist; only then
    // are the service, the base fixture's state and the product cleared.
    void TearDown() override
    {
        if (m_host != nullptr)
            m_host->ClosePlugIn();
        ForgetStructureService();
        HostLibsTest::TearDown();
        SetRTASProduct(SRTASProduct{});
    }

    ProToolsStandIn::CProToolsHost& Host() { return *m_host; }

    // A new stereo instance with both inputs and outputs connected.
    CRTASEffectProcess& Insert(SInt32& id, std::size_t slot = 0)
    {
        // Call 19 creates the instance and writes its ID, which the later calls need together with
        // the type. During this call CreateTracked sets g_last.
        EXPECT_EQ((Host().Call<UInt32, SInt32*>(19, kStereoType, &id)), 0);
        EXPECT_NE(g_last, nullptr);
        for (SInt32 p = 1; p <= 2; ++p)
        {
            // Calls 30 and 31 connect one input and one output port. Ports count from 1 and the
            // records from 0, so port 2 uses index 1. The record's address travels as an integer.
            EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32, std::intptr_t>(
                          30, kStereoType, id, p, reinterpret_cast<std::intptr_t>(&m_inputs[slot][p - 1]))),
                      0);
            EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32, std::intptr_t>(
                          31, kStereoType, id, p, reinterpret_cast<std::intptr_t>(&m_outputs[slot][p - 1]))),
                      0);
        }
        return *g_last;
    }
    // Builds a fresh block pointing into the fixture's own vectors. The pointers hold only while
    // those vectors are not resized.
    ProToolsStandIn::SHostRenderBlock Block()
    {
        ProToolsStandIn::SHostRenderBlock block;
        block.inputs = {m_in[0].data(), m_in[1].data()};
        block.outputs = {m_out[0].data(), m_out[1].data()};
        block.frames = kFrames;
        return block;
    }

    // A bundle with a single string resource: a length byte of 1 followed by its one character.
    CTestBundleOnDisk m_bundle{{{FourChars("STR "), 128, {1, 'x'}, ""}}};
    // First index is the slot given to Insert, second the port less one. Two slots let two
    // instances in one test keep separate connection records; a slot above 1 is out of range.
    SPlugInConnection m_inputs[2][2] = {};
    SPlugInConnection m_outputs[2][2] = {};
    // Silent until a test fills it. A test that wants to tell the channels apart has to write
    // different samples first.
    std::vector<float> m_in[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    std::vector<float> m_out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
};

TEST_F(RTASEffectProcessTest, HostControlsAreBypassThenParametersThenOutputs)
{
    SInt32 id = 0;
    CRTASEffectProcess& process = Insert(id);
    // Bypass and the filter's two parameters, then its one output.
    SInt16 count = 0;
    // One bypass, two parameters and one output make 4.
    ASSERT_EQ(process.GetNumControls(&count), 0);
    EXPECT_EQ(count, 4);
    OSType controlID = 0;
    ASSERT_EQ(process.GetControlID(1, &controlID), 0);
    EXPECT_EQ(controlID, CRTASEffectProcess::kBypassID);
    ASSERT_EQ(process.GetControlID(3, &controlID), 0);
    EXPECT_EQ(controlID, 3u);
    char name[32] = {};
    // A length of 31 leaves the last byte of the 32-byte buffer for the terminator. Control 4 is
    // the output, whose name carries the prefix "OUT:".
    ASSERT_EQ(process.GetControlNameOfLength(4, name, 31, 0, nullptr), 0);
    EXPECT_STREQ(name, "OUT:Out0");

    // Control 1 is the bypass; indices that name no control reach nothing.
    for (SInt32 index : {0, -1, 5})
        EXPECT_FALSE(process.GetInstance().ApplyControlValue(index, 1));
    // Call 99 sets a control on the full signed 32-bit scale: the top value switches the bypass
    // on, the bottom one off. The bottom is written as -2147483647 - 1 because 2147483648 does not
    // fit an int.
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32, SInt32>(99, kStereoType, id, 1, 2147483647)), 0);
    EXPECT_TRUE(process.GetInstance().IsBypassed());
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32, SInt32>(99, kStereoType, id, 1, -2147483647 - 1)), 0);
    EXPECT_FALSE(process.GetInstance().IsBypassed());
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32, SInt32>(99, kStereoType, id, 2, 2147483647)), 0);
    // Adapter indices run one below the control numbers, so control 2 is found at index 1. The top
    // of the scale arrives as the parameter's maximum, 1.0.
    EXPECT_EQ(process.GetInstance().GetInputAdapters().GetAt(1).GetValue(), 1.0);
    (Host().Call<UInt32, SInt32, SInt32, SInt32>(99, kStereoType, id, 0, 5));
    (Host().Call<UInt32, SInt32, SInt32, SInt32>(99, kStereoType, id, 9, 5));

    // The page table the host reads: one page of controls 1 to 4.
    EXPECT_EQ(process.GetNumPages(CRTASEffectProcess::kPageTableType, -1), 1);
    // Positions on a page count from 0 while controls count from 1: position 3 holds control 4,
    // and position 4, past the last control, answers 0.
    EXPECT_EQ(process.GetControlForPage(CRTASEffectProcess::kPageTableType, -1, 0, 3), 4);
    EXPECT_EQ(process.GetControlForPage(CRTASEffectProcess::kPageTableType, -1, 0, 4), 0);
}

// The host reads a control's name as a terminated text whatever length it asks for: a name of no
// length is the empty text, for the library's bypass control as for the parameters and outputs.
TEST_F(RTASEffectProcessTest, ANameOfNoLengthIsTheEmptyText)
{
    SInt32 id = 0;
    Insert(id);
    // One control of each kind: the bypass, a parameter and the output.
    for (SInt32 control : {1, 2, 4})
    {
        for (SInt32 length : {0, -1})
        {
            SCOPED_TRACE("control " + std::to_string(control) + " at " + std::to_string(length));
            // Filled with old text, so a call that returns success without touching the buffer is
            // caught. The status likewise starts at -1, a value the call must replace.
            char name[8] = {'s', 't', 'a', 'l', 'e', '\0', '\0', '\0'};
            SInt16 status = -1;
            ASSERT_EQ((Host().Call<SInt32, SInt32, SInt32, char*, SInt32, UInt32, SInt16*>(
                          131, kStereoType, id, control, name, length, 0, &status)),
                      0);
            EXPECT_STREQ(name, "");
            EXPECT_EQ(status, 0);
        }
    }
}

TEST_F(RTASEffectProcessTest, SampleRateChangesReachTheCoreOnce)
{
    SInt32 id = 0;
    CRTASEffectProcess& process = Insert(id);
    const double before = process.GetInstance().GetCore().GetSampleRate().GetValue();
    EXPECT_EQ(before, static_cast<double>(process.GetSampleRate()));
    // Set away from the value the instance started with before the rate changes, so that a core
    // rebuilt with defaults would show.
    process.GetInstance().GetInputAdapters().Adapter(2).SetValue(0.75);
    // Call 7 announces the new rate to the plug-in as a whole; it takes no type or instance ID.
    ASSERT_EQ(Host().Call<SInt32>(7, 96000), 0);
    EXPECT_EQ(process.GetSampleRate(), 96000);
    EXPECT_EQ(process.GetInstance().GetCore().GetSampleRate().GetValue(), 96000.0);
    // The user's settings survive the change.
    EXPECT_EQ(process.GetInstance().GetInputAdapters().GetAt(2).GetValue(), 0.75);
    // The block size and channels stay as configured.
    EXPECT_EQ(process.GetInstance().GetCore().GetMaxBlockSize().GetValue(),
              static_cast<double>(CEffectProcessRTAS::GetMaximumBlockFrames()));
    // Starts at -1 so that the 0 read afterwards must come from the process.
    SInt32 latency = -1;
    EXPECT_EQ(process.GetDelaySamplesLong(&latency), 0);
    EXPECT_EQ(latency, 0);
    // The core keeps rendering at the new rate.
    auto block = Block();
    ASSERT_TRUE(Host().RenderWorker(&process.GetShell()->Worker(), block));
    EXPECT_EQ(m_out[0], m_in[0]);
}

TEST_F(RTASEffectProcessTest, TheHostsBlocksRenderThroughTheCoreWithoutAllocating)
{
    SInt32 id = 0;
    CRTASEffectProcess& process = Insert(id);
    // The left channel runs from 0 to 0.31 and the right from -0.5 to -0.19. The ranges do not
    // overlap, so swapped or mixed channels cannot pass.
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < kFrames; ++i)
            m_in[c][i] = 0.01f * static_cast<float>(i) - static_cast<float>(c) * 0.5f;
    auto block = Block();
    ASSERT_TRUE(Host().RenderWorker(&process.GetShell()->Worker(), block));
    EXPECT_EQ(m_out[0], m_in[0]);
    EXPECT_EQ(m_out[1], m_in[1]);
    // Opened after a first block has been rendered, so one-time work in that block is not counted.
    // From here on 100 blocks must render without a single allocation.
    Velto::Tests::CAllocationScope scope;
    for (int i = 0; i < 100; ++i)
    {
        // The output pointers are set again for each block, so every render starts from the test's
        // buffers whatever the previous one left in the block.
        block.outputs[0] = m_out[0].data();
        block.outputs[1] = m_out[1].data();
        ASSERT_TRUE(Host().RenderWorker(&process.GetShell()->Worker(), block));
    }
    EXPECT_EQ(scope.GetAllocations(), 0);
    EXPECT_EQ(m_out[1], m_in[1]);
}

TEST_F(RTASEffectProcessTest, HostMIDIReachesTheCoreThroughTheInstancesNode)
{
    SInt32 id = 0;
    CRTASEffectProcess& process = Insert(id);
    ASSERT_TRUE(process.IsMIDISetUp());
    CEffectMIDINodeClient* client = process.GetMIDINodeClient();
    ASSERT_NE(client->InputNode(), nullptr);
    // The controller settings are indexed like the input adapters: index 2 here is the parameter
    // read from adapter 2 at the end.
    Plugin::IMIDICCSetting& setting = process.GetInstance().GetCore().GetMIDIController().GetInputCCSettings().GetAt(2);
    setting.SetMIDIEnabled(true);
    setting.SetNumber(7);
    SFicMIDIPacket packet{};
    packet.fLength = 3;
    // A three-byte control change on the first MIDI channel, for controller 7 as set above, with
    // 127, the top of the 7-bit range. The parameter is therefore expected at its maximum, 1.0.
    packet.fBytes[0] = 0xB0;
    packet.fBytes[1] = 7;
    packet.fBytes[2] = 127;
    // The packet has to be in the node's buffer before the block is rendered, because the render
    // is what carries it to the core.
    ASSERT_EQ(Host().MIDI().FillNodeBuffer(&client->Record(), 0, {packet}), 0);
    auto block = Block();
    block.midiNodeValue = 1024;
    ASSERT_TRUE(Host().RenderWorker(&process.GetShell()->Worker(), block));
    EXPECT_EQ(process.GetInstance().GetCore().GetMIDIController().GetLastCCMessage().GetValue(), 127);
    EXPECT_EQ(process.GetInstance().GetInputAdapters().GetAt(2).GetValue(), 1.0);
}

// A parameter's host mapping may run beyond the parameter's range (a state chunk or the global
// settings file says so, and nothing bounds it there): what the host's automation and a mapped
// controller set still ends inside the range, and a mapping that gives no number at all (endless
// bounds) changes nothing. The mapping of P1 (0 to 1) ran to 10 and the filter was handed 10; with
// endless bounds it was handed NaN, which no later edit of the plug-in's could replace.
TEST_F(RTASEffectProcessTest, HostAndControllerValuesStayInsideTheParametersRange)
{
    SInt32 id = 0;
    CRTASEffectProcess& process = Insert(id);
    ASSERT_TRUE(process.IsMIDISetUp());
    CEffectMIDINodeClient* client = process.GetMIDINodeClient();
    // The test filter records the values applied to it, which lets the test compare what the
    // adapter shows with what the filter received.
    auto* filter = dynamic_cast<Plugin::Test::CTestFilter*>(process.GetInstance().GetCore().GetFilter());
    ASSERT_NE(filter, nullptr);
    CRTASParamAdapter& p1 = process.GetInstance().GetInputAdapters().Adapter(2);
    Plugin::IMIDICCSetting& setting =
        process.GetInstance().GetCore().GetMIDIController().GetInputCCSettings().GetAt(2);
    setting.SetMIDIEnabled(true);
    setting.SetNumber(7);
    const double endless = std::numeric_limits<double>::infinity();
    struct SCase
    {
        double min;
        double max;
        bool controller; // a controller change, else the host's control value
        SInt32 value;    // the control value, or the controller's 7-bit value
        double before;
        double expected;
    };
    // Over -10 to 10 the top of the scale maps to 10 and ends at 1, the bottom to -10 and ends at
    // 0. The value -1073741824 lies a quarter of the way up, about -5, and also ends at 0. Over
    // 0.5 to 10 only the upper end leaves the range. Infinite bounds of opposite sign yield no
    // number, so those two rows expect the old value.
    const SCase cases[] = {
        {-10.0, 10.0, false, 2147483647, 0.25, 1.0},
        {-10.0, 10.0, false, -2147483647 - 1, 0.75, 0.0},
        {-10.0, 10.0, false, -1073741824, 0.75, 0.0},
        {-10.0, 10.0, true, 127, 0.25, 1.0},
        {-10.0, 10.0, true, 0, 0.75, 0.0},
        {0.5, 10.0, false, 2147483647, 0.25, 1.0},
        {-endless, endless, false, 1000000, 0.75, 0.75},
        {-endless, endless, true, 90, 0.25, 0.25},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE((c.controller ? "controller " : "control ") + std::to_string(c.value) + " over " +
                     std::to_string(c.min) + " to " + std::to_string(c.max));
        setting.SetMin(c.min);
        setting.SetMax(c.max);
        // In the finite cases the start differs from the expected result, so a change that was
        // dropped would fail. In the endless cases the two are equal, since nothing may change.
        p1.SetValue(c.before);
        auto block = Block();
        if (c.controller)
        {
            SFicMIDIPacket packet{};
            packet.fLength = 3;
            packet.fBytes[0] = 0xB0;
            packet.fBytes[1] = 7;
            packet.fBytes[2] = static_cast<UInt8>(c.value);
            ASSERT_EQ(Host().MIDI().FillNodeBuffer(&client->Record(), 0, {packet}), 0);
            block.midiNodeValue = 1024;
        }
        else
        {
            // Control 3 is the same parameter as adapter 2 and the filter's parameter 1; the three
            // count from different starts.
            ASSERT_EQ((Host().Call<UInt32, SInt32, SInt32, SInt32>(99, kStereoType, id, 3, c.value)), 0);
        }
        // Both paths render a block before the results are read: the controller's packet is
        // delivered by it, and the filter's value is checked after it.
        ASSERT_TRUE(Host().RenderWorker(&process.GetShell()->Worker(), block));
        EXPECT_EQ(p1.GetValue(), c.expected);
        EXPECT_EQ(filter->GetAppliedParam(1), c.expected);
        // Empties the node's buffer, so that this case's packet is not played again in the next
        // one.
        ASSERT_EQ(Host().MIDI().FillNodeBuffer(&client->Record(), 0, {}), 0);
    }
}

TEST_F(RTASEffectProcessTest, TheStateChunkTravelsThroughTheHostsRoutines)
{
    SInt32 first = 0;
    CRTASEffectProcess& a = Insert(first, 0);
    a.GetInstance().GetInputAdapters().Adapter(2).SetValue(0.25);
    SInt32 size = 0;
    // Saving takes two steps: call 65 gives the size in bytes, then call 66 fills a buffer of that
    // size. The buffer's fSize is set before the second call.
    ASSERT_EQ((Host().Call<UInt32, SInt32, UInt32, SInt32*>(65, kStereoType, first, kMaker, &size)), 0);
    ASSERT_GT(size, 57);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(bytes.data());
    chunk->fSize = size;
    ASSERT_EQ((Host().Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(66, kStereoType, first, kMaker, chunk)), 0);
    EXPECT_EQ(chunk->fSize, size);
    // The chunk's data ends with a zero byte. The damage made further down overwrites exactly this
    // byte.
    EXPECT_EQ(bytes.back(), 0);
    EXPECT_EQ(chunk->fChunkID, kMaker);

    SInt32 second = 0;
    CRTASEffectProcess& b = Insert(second, 1);
    ASSERT_NE(&a, &b);
    // Each comparison starts from the answer it does not expect, so a call that leaves the result
    // alone fails. The first instance saved 0.25 and the second still has its default, so the two
    // differ until call 67 restores the chunk.
    UInt8 equal = 1;
    ASSERT_EQ((Host().Call<UInt32, SInt32, SFicPlugInChunk*, UInt8*>(128, kStereoType, second, chunk, &equal)), 0);
    EXPECT_EQ(equal, 0);
    ASSERT_EQ((Host().Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(67, kStereoType, second, kMaker, chunk)), 0);
    EXPECT_EQ(b.GetInstance().GetInputAdapters().GetAt(2).GetValue(), 0.25);
    equal = 1;
    ASSERT_EQ((Host().Call<UInt32, SInt32, SFicPlugInChunk*, UInt8*>(128, kStereoType, second, chunk, &equal)), 0);
    EXPECT_EQ(equal, 1);

    // A damaged chunk is refused and changes nothing.
    b.GetInstance().GetInputAdapters().Adapter(2).SetValue(0.5);
    // The parameter was just moved to 0.5, while the chunk holds 0.25. If the refused chunk were
    // applied even in part, the value would fall back to 0.25.
    bytes.back() = 'x';
    EXPECT_NE((Host().Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(67, kStereoType, second, kMaker, chunk)), 0);
    EXPECT_EQ(b.GetInstance().GetInputAdapters().GetAt(2).GetValue(), 0.5);
}

// The token the plug-in posted last of that type and subtype to that name; null when none.
const ProToolsStandIn::SHostToken* LastToken(const std::vector<ProToolsStandIn::SHostToken>& tokens, SInt32 nameID,
                                             OSType type, OSType subType)
{
    // The result points into the vector passed in, so it is good only while that list is
    // unchanged. Callers read the payload or look the token up again before going on.
    const ProToolsStandIn::SHostToken* last = nullptr;
    for (const auto& token : tokens)
        if (token.NameID() == nameID && token.Type() == type && token.SubType() == subType)
            last = &token;
    return last;
}

TEST_F(RTASEffectProcessTest, AHostThatServesNamesAutomatesTheControlsUnderThePlugInsFolder)
{
    // Set before the instance is inserted, so that the names are served when its controls are
    // created.
    Host().SetGestalt(FourChars("hsds"), 0, 1);
    SInt32 id = 0;
    CRTASEffectProcess& process = Insert(id);

    // The instance's name lies under the group's folder, its controls' names under the instance's.
    SInt32 instanceNameID = 0;
    ASSERT_EQ(process.GetInstanceNameID(&instanceNameID), 0);
    SInt32 reserved = 0;
    // Looks the full path up from the root, 0, and must get the ID the instance already holds. The
    // product name appears in the path without its "(Stereo)" suffix.
    ASSERT_EQ(FicSDSGetNameId(0, "Plug-Ins/Tarnwick Audio/Test Chain/1/Inst0", &reserved), 0);
    EXPECT_EQ(reserved, instanceNameID);
    char controlName[32] = {};
    ASSERT_EQ(process.GetControlHostName(2, controlName), 0);
    SInt32 nameID = 0;
    ASSERT_EQ(process.GetControlNameID(2, &nameID), 0);
    // The same check one level down: the control's name is looked up relative to the instance's
    // ID, not from the root.
    ASSERT_EQ(FicSDSGetNameId(instanceNameID, controlName, &reserved), 0);
    EXPECT_EQ(reserved, nameID);

    // The user's change of a parameter asks the host: touch, set request, release; the control
    // takes the value when the host sets it.
    Host().ClearSentTokens();
    const SInt32 before = process.GetControl(2)->GetValue();
    process.GetInstance().GetInputAdapters().Adapter(1).SetValue(1.0);
    EXPECT_EQ(Host().TouchTokens(nameID, 1), 1);
    EXPECT_EQ(Host().TouchTokens(nameID, 0), 1);
    const auto* request = LastToken(Host().SentTokens(), nameID, FicToken::kSetValue, FicToken::kControlValue);
    ASSERT_NE(request, nullptr);
    // Copied out at once, because the token belongs to the host's list and the calls below add to
    // that list.
    const SInt32 requested = request->Int32At(FicToken::kPayload);
    EXPECT_NE(requested, before);
    EXPECT_EQ(process.GetControl(2)->GetValue(), before);
    // The host grants the request by sending the requested value back through call 99. Only then
    // do the control and the parameter agree, and the plug-in posts the current value.
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32, SInt32>(99, kStereoType, id, 2, requested)), 0);
    EXPECT_EQ(process.GetControl(2)->GetValue(), requested);
    EXPECT_EQ(process.GetInstance().GetInputAdapters().GetAt(1).GetValue(), 1.0);
    const auto* current = LastToken(Host().SentTokens(), nameID, FicToken::kCurrentValue, FicToken::kControlValue);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Int32At(FicToken::kPayload), requested);

    // The host asks for the value; the instance answers at its next idle time.
    Host().ClearSentTokens();
    ASSERT_TRUE(Host().SendToken(nameID, FicToken::kGetValue, FicToken::kControlValue, {}));
    // Call 3 gives the instance its idle time. The earlier current-value token was cleared above,
    // so the one found next must be the answer to this request.
    EXPECT_EQ((Host().Call<UInt32, SInt32, EventRecord*>(3, kStereoType, id, nullptr)), 0);
    current = LastToken(Host().SentTokens(), nameID, FicToken::kCurrentValue, FicToken::kControlValue);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Int32At(FicToken::kPayload), requested);
    EXPECT_EQ(Host().TokensHandedBack(), 1);
}

// The group of another product than the stereo effect.
template <EProduct kProduct> class TProductTest : public RTASEffectProcessTest
{
protected:
    void SetUp() override
    {
        // Must come before the base set-up, which calls TestParams to describe the group.
        Product() = kProduct;
        RTASEffectProcessTest::SetUp();
    }
    void TearDown() override
    {
        // The base tear-down closes the plug-in first, so the product stays as it was for as long
        // as instances may exist.
        RTASEffectProcessTest::TearDown();
        Product() = EProduct::kStereo;
    }
};

// The multi-output effect: its instances announce the extra output buses.
using RTASMultiOutputTest = TProductTest<EProduct::kMultiOutput>;

TEST_F(RTASMultiOutputTest, ExtraOutputBusesBecomeAuxiliaryStems)
{
    SInt32 id = 0;
    ASSERT_EQ((Host().Call<UInt32, SInt32*>(19, kStereoType, &id)), 0);
    ASSERT_NE(g_last, nullptr);
    SInt32 count = 0;
    ASSERT_EQ(g_last->GetNumAOSInfos(&count), 0);
    // Three buses less the main one.
    ASSERT_EQ(count, 2);
    const struct
    {
        // Counted from 1 as the host does, while the filter's buses count from 0: Room at channel
        // 2 is announced as 3, Hall at 4 as 5.
        SInt32 firstChannel;
        const char* name;
    } expected[] = {{3, "Room"}, {5, "Hall"}};
    for (SInt32 i = 0; i < 2; ++i)
    {
        SFicPlugInStemInfo info{};
        ASSERT_EQ(g_last->GetAOSInfo(i, &info), 0) << i;
        EXPECT_EQ(info.fFirstChannel, expected[i].firstChannel) << i;
        EXPECT_EQ(info.fStemFormat, 1) << i; // stereo, as the type's output
        EXPECT_STREQ(info.fName, expected[i].name) << i;
    }
}

// The instrument: one type whose instances have seven auxiliary output stems.
using RTASInstrumentTest = TProductTest<EProduct::kInstrument>;

TEST_F(RTASInstrumentTest, EveryAuxiliaryOutputIsWrittenToItsOwnHostBuffer)
{
    constexpr int kChannels = CInstrumentFilter::kOutputs;
    SInt32 id = 0;
    ASSERT_EQ((Host().Call<UInt32, SInt32*>(19, kStereoType, &id)), 0);
    CRTASEffectProcess& process = *g_last;
    SInt32 stems = 0;
    ASSERT_EQ(process.GetNumAOSInfos(&stems), 0);
    // The main bus is not a stem, so eight buses give seven.
    ASSERT_EQ(stems, CInstrumentFilter::kOutputBuses - 1);
    ASSERT_NE(process.GetShell(), nullptr);
    const CPlugInWorker& worker = process.GetShell()->Worker();

    // The host connects every port the shell publishes and renders one block into its buffers.
    std::vector<SPlugInConnection> inputs(static_cast<std::size_t>(kChannels));
    std::vector<SPlugInConnection> outputs(static_cast<std::size_t>(kChannels));
    for (SInt32 p = 1; p <= kChannels; ++p)
    {
        EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32, std::intptr_t>(
                      30, kStereoType, id, p, reinterpret_cast<std::intptr_t>(&inputs[p - 1]))),
                  0)
            << p;
        EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32, std::intptr_t>(
                      31, kStereoType, id, p, reinterpret_cast<std::intptr_t>(&outputs[p - 1]))),
                  0)
            << p;
    }
    std::vector<std::vector<float>> in(kChannels, std::vector<float>(kFrames, 0.0f));
    // Filled with -1, which the instrument never plays, so a buffer that was not written stands
    // out.
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(kFrames, -1.0f));
    ProToolsStandIn::SHostRenderBlock block;
    for (int c = 0; c < kChannels; ++c)
    {
        block.inputs.push_back(in[static_cast<std::size_t>(c)].data());
        block.outputs.push_back(out[static_cast<std::size_t>(c)].data());
    }
    block.frames = kFrames;
    ASSERT_TRUE(Host().RenderWorker(&worker, block));
    for (int c = 0; c < kChannels; ++c)
    {
        SCOPED_TRACE("output " + std::to_string(c + 1));
        // The block must still point at the host's own buffer. Together with the next check this
        // shows the samples were written there and not handed over in another buffer.
        EXPECT_EQ(block.outputs[static_cast<std::size_t>(c)], out[static_cast<std::size_t>(c)].data());
        EXPECT_EQ(out[static_cast<std::size_t>(c)],
                  std::vector<float>(kFrames, CInstrumentFilter::ValueOf(c)));
    }
}

} // namespace
} // namespace RTASEffectProcessTests
