#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/protools/HostMIDI.h"
#include "platform/protools/ProToolsHost.h"
#include "protools/library/HostLibsTestSupport.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/group/EffectGroup.h"
#include "protools/library/hostlibs/StructureService.h"
#include "protools/library/process/AOSInfo.h"
#include "protools/library/process/EffectMIDINode.h"
#include "protools/library/process/EffectMIDINodeClient.h"
#include "protools/library/process/EffectProcessAS.h"
#include "protools/library/process/EffectProcessMIDI.h"
#include "protools/library/process/EffectProcessRTAS.h"
#include "protools/library/process/EffectType.h"
#include "protools/library/shell/AdaptorPlugIn.h"
#include "protools/library/shell/PlugInConnections.h"
#include "support/AllocationHook.h"

namespace EffectProcessRTASTests
{
namespace
{

constexpr OSType kMaker = FourChars("Mkr_");
constexpr OSType kPlugInCode = FourChars("Plug");
constexpr OSType kSideChainType = FourChars("RtSc");   // stereo, side chain, 32-frame blocks
constexpr OSType kVariableType = FourChars("RtVb");    // stereo, blocks of any length
constexpr OSType kOfflineType = FourChars("Offl");     // a real-time type whose instance is offline
constexpr OSType kWideType = FourChars("RtWd");        // four channels: more than the process's 3 ports
constexpr OSType kWideOfflineType = FourChars("OfWd"); // 48 channels and a side chain: port 49
constexpr OSType kVariableQuantum = FourChars("vqta");
constexpr SInt32 kGestaltSideChain = 5;
constexpr SInt32 kGestaltVariableBlocks = 48;
constexpr SInt32 kBufferFrames = 1024;

// The test's effect: every output is its input plus the side chain (when there is one); every MIDI
// packet that arrives goes back out one sample later. Nothing here allocates.
class CTestRTASProcess : public CEffectProcessRTAS, public CEffectProcessMIDI
{
public:
    IProcessView* CreateView() override { return new CBlankProcessView(); }
    // A process made outside the host's types registers no MIDI client.
    explicit CTestRTASProcess(bool midi = true) : m_midi(midi)
    {
        SetPortCount(3);
        SetMIDIClient(std::make_unique<CEffectMIDINodeClient>());
    }
    ~CTestRTASProcess() override
    {
        if (IsMIDIRegistered())
        {
            UnregisterMIDIClient();
        }
    }

    void Initialize() override
    {
        CEffectProcessRTAS::Initialize();
        if (m_midi && RegisterMIDIClient() == 0)
        {
            Client().OpenNodes("Test In", "Test Out");
        }
    }

    void RenderAudio(float** inputs, float** outputs, SInt32 frames) override
    {
        ++blocks;
        lastFrames = frames;
        if (throwNext)
        {
            throwNext = false;
            throw std::runtime_error("block refused");
        }
        const S_RTASP_CustomDataRecord& record = *GetInstanceRecord();
        const SInt32 channels = record.fInputChannelCount;
        const float* side = record.fSideChainPort != 0 ? inputs[channels] : nullptr;
        for (SInt32 c = 0; c < record.fOutputPortCount; ++c)
        {
            for (SInt32 i = 0; i < frames; ++i)
            {
                outputs[c][i] = inputs[c % channels][i] + (side != nullptr ? side[i] : 0.0f);
            }
        }
        Client().BeginBlock(*GetRenderContext(), frames);
        const SFicMIDIPacket* packets = Client().GetInputPackets();
        for (SInt32 k = 0; k < Client().GetInputPacketCount(); ++k)
        {
            lastSend = Client().SendMIDI(packets[k].fTimeStamp + 1.0, packets[k].fBytes, packets[k].fLength);
        }
    }

    CEffectMIDINodeClient& Client() { return *static_cast<CEffectMIDINodeClient*>(GetMIDIClient()); }

    int blocks = 0;
    SInt32 lastFrames = 0;
    bool throwNext = false;
    SInt32 lastSend = 0;

private:
    bool m_midi;
};

// An offline effect whose block step adds 10, or 1 while bypassed.
class CTestASProcess : public CEffectProcessAS
{
public:
    IProcessView* CreateView() override { return new CBlankProcessView(); }
    SInt32 GetAdjustmentA(UInt8 bypassed) override { return bypassed != 0 ? 1 : 10; }
    SInt32 EditKeyFiveString(char* text) override
    {
        std::strcat(text, "!");
        return 0;
    }
};

CTestRTASProcess* g_lastRTAS = nullptr;
CTestASProcess* g_lastAS = nullptr;

CDSPProcess* CreateRTAS(CEffectType&)
{
    g_lastRTAS = new CTestRTASProcess();
    return g_lastRTAS;
}

CDSPProcess* CreateAS(CEffectType&)
{
    g_lastAS = new CTestASProcess();
    return g_lastAS;
}

class CRTASTestGroup : public CEffectGroupMIDI
{
public:
    CRTASTestGroup()
    {
        SetManufacturer("Maker Inc\nMaker", kMaker);
        SetProduct("Prod", 1);
    }
    void CreateEffectTypes() override
    {
        const struct
        {
            OSType id;
            const char* name;
            SInt32 gestalt;
            CEffectType::CreateFunction create;
        } types[] = {
            {kSideChainType, "Side Chain Test\nSC", kGestaltSideChain, &CreateRTAS},
            {kVariableType, "Variable Test\nVB", kGestaltVariableBlocks, &CreateRTAS},
            {kOfflineType, "Offline Test\nOF", kGestaltSideChain, &CreateAS},
            {kWideType, "Wide Test\nWD", kGestaltVariableBlocks, &CreateRTAS},
            {kWideOfflineType, "Wide Offline Test\nOW", kGestaltSideChain, &CreateAS},
        };
        for (const auto& t : types)
        {
            auto* type = new CEffectTypeRTAS(t.id, kPlugInCode, 0x10);
            type->SetName(t.name);
            type->SetGeneralSetting(6);
            type->AddGestalt(t.gestalt);
            type->SetCreateFunction(t.create);
            if (t.id == kWideType)
            {
                type->SetChannelCounts(4, 4);
            }
            else if (t.id == kWideOfflineType)
            {
                type->SetChannelCounts(48, 2);
            }
            else
            {
                type->SetStemFormats(1, 1, 0);
            }
            AddEffectType(type);
        }
    }
};

// The host with the library of this program as its plug-in and the test group opened through it.
class EffectProcessRTASTest : public HostLibsTest
{
protected:
    void SetUp() override
    {
        ForgetStructureService();
        StartHost();
        ASSERT_EQ(BindDAELibAccess(), 0);
        Host().SupplyDataBlocks(true);
        Host().MIDI().SetVersion(7);
        Host().SetGestalt(kVariableQuantum, 0, 1);
        ASSERT_TRUE(
            Host().Attach(m_bundle.Bundle(), &NewMachOPlugIn, &CloseMachOPlugIn, &GetRoutineBySelector));
        NextTestGroup() = new CRTASTestGroup();
        ASSERT_EQ(Host().Start(), 0);
        ASSERT_EQ(Host().Call<SInt32>(91, 3), 0);
        g_lastRTAS = nullptr;
        g_lastAS = nullptr;
    }
    void TearDown() override
    {
        if (m_host != nullptr)
        {
            m_host->ClosePlugIn();
        }
        ForgetStructureService();
        HostLibsTest::TearDown();
    }

    ProToolsStandIn::CProToolsHost& Host() { return *m_host; }
    static CProcessType* TypeOf(OSType type)
    {
        return dynamic_cast<CProcessGroup*>(GetCurrentPlugInGroup())->GetProcessType(type);
    }

    SInt32 Create(OSType type)
    {
        SInt32 id = 0;
        EXPECT_EQ((Host().Call<UInt32, SInt32*>(19, type, &id)), 0);
        return id;
    }
    SInt32 Connect(UInt32 selector, OSType type, SInt32 id, SInt32 port, SPlugInConnection* connection)
    {
        return Host().Call<UInt32, SInt32, SInt32, std::intptr_t>(
            selector, type, id, port, reinterpret_cast<std::intptr_t>(connection));
    }
    // Connects every port of a stereo instance with a side chain, as the host does.
    void ConnectAll(OSType type, SInt32 id)
    {
        for (SInt32 p = 1; p <= 3; ++p)
        {
            ASSERT_EQ(Connect(30, type, id, p, &m_inputs[p - 1]), 0) << p;
        }
        for (SInt32 p = 1; p <= 2; ++p)
        {
            ASSERT_EQ(Connect(31, type, id, p, &m_outputs[p - 1]), 0) << p;
        }
    }

    // A block of the instance's worker: inputs 1 to `inputs`, the two outputs.
    ProToolsStandIn::SHostRenderBlock Block(std::size_t inputs, SInt32 frames)
    {
        ProToolsStandIn::SHostRenderBlock block;
        for (std::size_t i = 0; i < inputs; ++i)
        {
            block.inputs.push_back(m_in[i].data());
        }
        block.outputs = {m_out[0].data(), m_out[1].data()};
        block.frames = frames;
        return block;
    }
    void Fill()
    {
        for (std::size_t c = 0; c < 3; ++c)
        {
            for (std::size_t i = 0; i < kBufferFrames; ++i)
            {
                m_in[c][i] = static_cast<float>((c + 1) * 100 + i % 50);
            }
        }
        for (auto& out : m_out)
        {
            std::fill(out.begin(), out.end(), -1.0f);
        }
    }
    // Frames of output `c` written as input c plus `side`; the first frame left alone.
    SInt32 WrittenFrames(std::size_t c, bool side) const
    {
        SInt32 n = 0;
        while (n < kBufferFrames && m_out[c][static_cast<std::size_t>(n)] ==
                                        m_in[c][static_cast<std::size_t>(n)] +
                                            (side ? m_in[2][static_cast<std::size_t>(n)] : 0.0f))
        {
            ++n;
        }
        return n;
    }

    CTestBundleOnDisk m_bundle{{{FourChars("STR "), 128, {1, 'x'}, ""}}};
    SPlugInConnection m_inputs[3] = {};
    SPlugInConnection m_outputs[2] = {};
    std::vector<float> m_in[3] = {std::vector<float>(kBufferFrames), std::vector<float>(kBufferFrames),
                                  std::vector<float>(kBufferFrames)};
    std::vector<float> m_out[2] = {std::vector<float>(kBufferFrames), std::vector<float>(kBufferFrames)};
};

TEST_F(EffectProcessRTASTest, TheHostRendersFixedBlocksWithTheSideChainLast)
{
    const SInt32 id = Create(kSideChainType);
    ASSERT_NE(g_lastRTAS, nullptr);
    CTestRTASProcess& process = *g_lastRTAS;
    ASSERT_NE(process.GetShell(), nullptr);
    EXPECT_EQ(process.GetShell()->GetInputPortCount(), 3);
    ConnectAll(kSideChainType, id);
    EXPECT_EQ(process.IsSpecialInputConnected(), 1);

    Fill();
    process.SetHasRendered(0);
    auto block = Block(3, 500); // the context's count is not asked for fixed blocks
    {
        Velto::Tests::CAllocationScope scope;
        ASSERT_TRUE(Host().RenderWorker(&process.GetShell()->Worker(), block));
        EXPECT_EQ(scope.GetTotal(), 0);
    }
    EXPECT_EQ(process.lastFrames, 32);
    EXPECT_EQ(process.HasRendered(), 1);
    EXPECT_EQ(WrittenFrames(0, true), 32);
    EXPECT_EQ(WrittenFrames(1, true), 32);
    EXPECT_EQ(block.outputs[0], m_out[0].data());

    // The side chain can be taken away and given again; it stays the special input.
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32>(32, kSideChainType, id, 3)), 0);
    EXPECT_EQ(process.IsSpecialInputConnected(), 0);
    EXPECT_EQ(Connect(30, kSideChainType, id, 3, &m_inputs[2]), 0);
    EXPECT_EQ(process.IsSpecialInputConnected(), 1);

    EXPECT_EQ((Host().Call<UInt32, SInt32>(20, kSideChainType, id)), 0);
}

TEST_F(EffectProcessRTASTest, BlocksOfVaryingLengthFollowTheContextOnlyWhenTheHostAllowsThem)
{
    // With the host's gestalt: the context's count.
    SInt32 id = Create(kVariableType);
    CTestRTASProcess* process = g_lastRTAS;
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->GetShell()->GetInputPortCount(), 2);
    for (SInt32 p = 1; p <= 2; ++p)
    {
        ASSERT_EQ(Connect(30, kVariableType, id, p, &m_inputs[p - 1]), 0);
        ASSERT_EQ(Connect(31, kVariableType, id, p, &m_outputs[p - 1]), 0);
    }
    for (SInt32 frames : {17, 1024, 1, 32})
    {
        Fill();
        auto block = Block(2, frames);
        ASSERT_TRUE(Host().RenderWorker(&process->GetShell()->Worker(), block));
        EXPECT_EQ(process->lastFrames, frames);
        EXPECT_EQ(WrittenFrames(0, false), frames) << frames;
    }
    EXPECT_EQ(CEffectProcessRTAS::GetMaximumBlockFrames(), 1024);

    // Without it every block is 32 frames, whatever the context says.
    Host().SetGestalt(kVariableQuantum, 0, 0);
    id = Create(kVariableType);
    process = g_lastRTAS;
    for (SInt32 p = 1; p <= 2; ++p)
    {
        ASSERT_EQ(Connect(30, kVariableType, id, p, &m_inputs[p - 1]), 0);
        ASSERT_EQ(Connect(31, kVariableType, id, p, &m_outputs[p - 1]), 0);
    }
    Fill();
    auto block = Block(2, 700);
    ASSERT_TRUE(Host().RenderWorker(&process->GetShell()->Worker(), block));
    EXPECT_EQ(process->lastFrames, 32);
    EXPECT_EQ(CEffectProcessRTAS::GetMaximumBlockFrames(), 32);
}

TEST_F(EffectProcessRTASTest, AThrowingBlockPlaysTheHostsFallbackAndTheNextOneRenders)
{
    const SInt32 id = Create(kSideChainType);
    CTestRTASProcess& process = *g_lastRTAS;
    ConnectAll(kSideChainType, id);

    Fill();
    process.SetHasRendered(0);
    process.throwNext = true;
    auto block = Block(3, 32);
    ASSERT_TRUE(Host().RenderWorker(&process.GetShell()->Worker(), block));
    EXPECT_EQ(block.outputs[0], Host().FallbackBuffer());
    EXPECT_EQ(block.outputs[1], Host().FallbackBuffer());
    EXPECT_EQ(process.HasRendered(), 0);

    // The host goes on: its routines answer and the next block renders.
    SInt16 count = 0;
    EXPECT_EQ((Host().Call<SInt16*>(22, &count)), 0);
    block = Block(3, 32);
    ASSERT_TRUE(Host().RenderWorker(&process.GetShell()->Worker(), block));
    EXPECT_EQ(block.outputs[0], m_out[0].data());
    EXPECT_EQ(WrittenFrames(0, true), 32);
    EXPECT_EQ(process.HasRendered(), 1);
    EXPECT_EQ(process.blocks, 2);
}

TEST_F(EffectProcessRTASTest, ConnectionsAreCheckedAndBoundedByThePortCount)
{
    const SInt32 id = Create(kSideChainType);
    CTestRTASProcess& process = *g_lastRTAS;
    SPlugInConnection other{};
    const struct
    {
        const char* name;
        UInt32 selector;
        SInt32 port;
        SPlugInConnection* connection;
        SInt32 expected;
    } steps[] = {
        {"input 1", 30, 1, &m_inputs[0], 0},
        {"input 1 again", 30, 1, &other, kConnInputInUse},
        {"input 1 cleared with null", 30, 1, nullptr, 0},
        {"input 1 anew", 30, 1, &other, 0},
        {"input 0", 30, 0, &other, kConnBadPort},
        {"input 4", 30, 4, &other, kConnBadPort},
        {"output 2", 31, 2, &m_outputs[1], 0},
        {"output 2 again", 31, 2, &other, kConnOutputInUse},
        {"output -1", 31, -1, &other, kConnBadPort},
    };
    for (const auto& s : steps)
    {
        EXPECT_EQ(Connect(s.selector, kSideChainType, id, s.port, s.connection), s.expected) << s.name;
    }
    EXPECT_EQ(process.GetInputConnection(0), &other);
    EXPECT_EQ(process.GetOutputConnection(1), &m_outputs[1]);
    EXPECT_EQ(process.GetInputConnection(3), nullptr);
    EXPECT_EQ(process.GetInputConnection(-1), nullptr);

    UInt8 flag = 9;
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32, UInt8*>(27, kSideChainType, id, 1, &flag)), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32, UInt8*>(27, kSideChainType, id, 2, &flag)), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32>(33, kSideChainType, id, 1)), kConnNotConnected);
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32>(33, kSideChainType, id, 2)), 0);
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32>(33, kSideChainType, id, 9)), kConnBadPort);

    // The port count is fixed once initialised.
    process.SetPortCount(40);
    EXPECT_EQ(process.GetPortCount(), 3);

    // Standard port format only.
    char format[12] = {};
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt16, SInt16, char*>(94, kSideChainType, id, 1, 1, format)), 0);
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt16, SInt16, char*>(95, kSideChainType, id, 1, 1, format)), 0);
    format[2] = 7;
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt16, SInt16, char*>(95, kSideChainType, id, 1, 1, format)),
              kConnBadFormat);
}

// A process made outside the host with extra output buses: ports inside a bus are its own and skip
// the in-use checks, but never reach beyond the lists.
TEST_F(EffectProcessRTASTest, OwnPortsSkipTheInUseCheckButStayWithinThePortCount)
{
    CTestRTASProcess process(false);
    process.SetProcessType(TypeOf(kSideChainType));
    process.AddAOSInfo(new CAOSInfo(1, 2, "Aux", 1)); // channels 2 and 3: own ports, 3 is the last listed
    process.AddAOSInfo(new CAOSInfo(1, 7, "Far", 1)); // channels 7 and 8: beyond the port count
    process.Initialize();
    SPlugInConnection a{};
    SPlugInConnection b{};
    EXPECT_EQ(process.ConnectOutput(2, reinterpret_cast<std::intptr_t>(&a)), 0);
    EXPECT_EQ(process.ConnectOutput(2, reinterpret_cast<std::intptr_t>(&b)), 0);
    EXPECT_EQ(process.GetOutputConnection(1), &b);
    UInt8 flag = 0;
    EXPECT_EQ(process.IsOutputAvailable(2, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(process.DisconnectOutput(3), 0) << "an own port clears even when empty";
    for (SInt32 port : {7, 8})
    {
        EXPECT_EQ(process.ConnectInput(port, reinterpret_cast<std::intptr_t>(&a)), kConnBadPort) << port;
        EXPECT_EQ(process.ConnectOutput(port, reinterpret_cast<std::intptr_t>(&a)), kConnBadPort) << port;
        EXPECT_EQ(process.DisconnectOutput(port), kConnBadPort) << port;
        EXPECT_EQ(process.IsOutputAvailable(port, &flag), 0);
        EXPECT_EQ(flag, 0) << port;
    }
    process.Shutdown();
}

template <typename Process> void AddBypassAndOther(Process& process, CProcessType* type)
{
    process.SetProcessType(type);
    process.AddControl(new CPluginControl_OnOff(FourChars("bypa"), "Bypass", 0, 1, nullptr, nullptr));
    ASSERT_TRUE(process.SetBypassControl(1));
    process.AddControl(new CPluginControl_OnOff(FourChars("othr"), "Other", 0, 1, nullptr, nullptr));
    process.Initialize();
}

TEST_F(EffectProcessRTASTest, BypassFollowsItsControlOnly)
{
    CTestRTASProcess rtas(false);
    AddBypassAndOther(rtas, TypeOf(kSideChainType));
    CTestASProcess offline;
    AddBypassAndOther(offline, TypeOf(kOfflineType));
    const struct
    {
        SInt32 index;
        SInt32 value;
        bool bypassed;
    } steps[] = {{1, 1, true},  {2, 0, true},          {1, 0, false},
                 {2, 5, false}, {1, 0x7FFFFFFF, true}, {1, -3, false}};
    for (const auto& s : steps)
    {
        rtas.SetControlValue(s.index, s.value);
        offline.SetControlValue(s.index, s.value);
        EXPECT_EQ(rtas.IsBypassOn(), s.bypassed) << s.index << " " << s.value;
        EXPECT_EQ(offline.IsBypassOn(), s.bypassed) << s.index << " " << s.value;
        // The offline block step is asked with the bypass state of the moment.
        SInt32 word = 100;
        EXPECT_EQ(offline.AdjustValueA(&word), 0);
        EXPECT_EQ(word, s.bypassed ? 101 : 110);
    }
    SInt16 delay = 9;
    EXPECT_EQ(rtas.GetDelaySamples(&delay), 0);
    EXPECT_EQ(delay, 0);
    rtas.Shutdown();
}

TEST_F(EffectProcessRTASTest, MIDIGoesInAndOutThroughTheHostsNodes)
{
    const SInt32 id = Create(kSideChainType);
    CTestRTASProcess& process = *g_lastRTAS;
    ConnectAll(kSideChainType, id);
    ASSERT_TRUE(process.IsMIDIRegistered());
    CEffectMIDINodeClient& client = process.Client();
    const void* record = &client.Record();
    ASSERT_NE(client.InputNode(), nullptr);
    EXPECT_EQ(client.InputNode()->GetNodeIndex(), 0);
    EXPECT_EQ(client.OutputNode()->GetNodeIndex(), 0);

    auto packet = [](SInt32 time, UInt8 status, UInt8 note)
    {
        SFicMIDIPacket p{};
        p.fTimeStamp = time;
        p.fLength = 3;
        p.fBytes[0] = status;
        p.fBytes[1] = note;
        p.fBytes[2] = 100;
        return p;
    };
    ASSERT_EQ(Host().MIDI().FillNodeBuffer(record, 0,
                                           {packet(0, 0x90, 60), packet(5, 0x90, 64), packet(31, 0x80, 60)}),
              0);
    Fill();
    auto block = Block(3, 32);
    block.midiNodeValue = 4096;
    {
        Velto::Tests::CAllocationScope scope;
        ASSERT_TRUE(Host().RenderWorker(&process.GetShell()->Worker(), block));
        EXPECT_EQ(scope.GetTotal(), 0);
    }
    EXPECT_EQ(Host().MIDI().NodeValue(record, 0), 4096);
    const std::vector<SFicMIDIPacket> sent = Host().MIDI().TakeOutputPackets(record, 0);
    ASSERT_EQ(sent.size(), 3u);
    const SInt32 times[] = {1, 6, 32};
    const UInt8 notes[] = {60, 64, 60};
    for (std::size_t k = 0; k < sent.size(); ++k)
    {
        EXPECT_EQ(sent[k].fTimeStamp, times[k]) << k;
        EXPECT_EQ(sent[k].fBytes[1], notes[k]) << k;
    }

    // The host's wish for the node's value never goes beyond our buffer.
    block = Block(3, 32);
    block.midiNodeValue = 100000;
    ASSERT_TRUE(Host().RenderWorker(&process.GetShell()->Worker(), block));
    EXPECT_EQ(Host().MIDI().NodeValue(record, 0), CEffectMIDINodeClient::kBufferPackets);

    // A full output node is reported, not overrun.
    const SInt32 capacity = Host().MIDI().OutputCapacity(record, 0);
    ASSERT_GT(capacity, 0);
    Host().MIDI().SetOutputCount(record, 0, capacity);
    ASSERT_EQ(Host().MIDI().FillNodeBuffer(record, 0, {packet(2, 0x90, 70)}), 0);
    block = Block(3, 32);
    ASSERT_TRUE(Host().RenderWorker(&process.GetShell()->Worker(), block));
    EXPECT_EQ(process.lastSend, kMIDIRefused);

    // A session restored from another instance's chunk: the ID is taken anew from the group and
    // both nodes show it.
    const SInt32 second = Create(kSideChainType);
    CTestRTASProcess& other = *g_lastRTAS;
    ASSERT_NE(&other, &process);
    EXPECT_EQ(process.GetMIDIInstanceID(), 1);
    EXPECT_EQ(other.GetMIDIInstanceID(), 2);
    SInt32 size = 0;
    ASSERT_EQ(other.GetChunkSize(CEffectProcess::kMIDIChunkID, &size), 0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 64, 0);
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(bytes.data());
    ASSERT_EQ(other.GetChunk(CEffectProcess::kMIDIChunkID, chunk), 0);
    ASSERT_EQ(process.SetChunk(CEffectProcess::kMIDIChunkID, chunk), 0);
    EXPECT_EQ(process.GetMIDIInstanceID(), 3);
    const auto renamed = [&](SInt32 entry)
    {
        const auto calls = Host().MIDI().CallsOf(record, entry);
        return calls.empty() ? std::string() : calls.back().text;
    };
    EXPECT_EQ(renamed(9), "Test In 3");
    EXPECT_EQ(renamed(26), "Test Out 3");
    EXPECT_EQ((Host().Call<UInt32, SInt32>(20, kSideChainType, second)), 0);

    // Deleting the instance unregisters it before its nodes go.
    EXPECT_EQ((Host().Call<UInt32, SInt32>(20, kSideChainType, id)), 0);
    EXPECT_EQ(Host().MIDI().ClientCount(), 0u);
}

// The host shows an instance's MIDI ID in its nodes' names, so no two live instances may hold one.
// An instance gives an ID back to the group only when it holds it: not one it stored while the
// host refused it as a client, and not twice when the host refused to let it go and it is deleted
// later. An instance that never became a client gives its ID back when it is deleted.
TEST_F(EffectProcessRTASTest, MIDIInstanceIDsStayUniqueThroughRefusalsAndRestores)
{
    const auto instance = [&](SInt32& id)
    {
        id = Create(kSideChainType);
        return g_lastRTAS;
    };
    const auto save = [&](SInt32 id)
    {
        SInt32 size = 0;
        EXPECT_EQ((Host().Call<UInt32, SInt32, UInt32, SInt32*>(65, kSideChainType, id,
                                                                CEffectProcess::kMIDIChunkID, &size)),
                  0);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0);
        EXPECT_EQ((Host().Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(
                      66, kSideChainType, id, CEffectProcess::kMIDIChunkID,
                      reinterpret_cast<SFicPlugInChunk*>(bytes.data()))),
                  0);
        return bytes;
    };
    const auto restore = [&](SInt32 id, std::vector<std::uint8_t> bytes)
    {
        return Host().Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(
            67, kSideChainType, id, CEffectProcess::kMIDIChunkID,
            reinterpret_cast<SFicPlugInChunk*>(bytes.data()));
    };

    // A host that refuses the client: the instance holds 1 and is no client.
    Host().MIDI().SetVersion(0);
    SInt32 refusedID = 0;
    CTestRTASProcess* refused = instance(refusedID);
    EXPECT_FALSE(refused->IsMIDIRegistered());
    EXPECT_EQ(refused->GetMIDIInstanceID(), 1);
    Host().MIDI().SetVersion(7);
    SInt32 holderID = 0;
    CTestRTASProcess* holder = instance(holderID);
    ASSERT_TRUE(holder->IsMIDIRegistered());
    ASSERT_EQ(holder->GetMIDIInstanceID(), 2);
    const std::vector<std::uint8_t> two = save(holderID);

    // The refused instance stores 2 from the session, twice, without taking it from the holder.
    EXPECT_EQ(restore(refusedID, two), CEffectProcessMIDI::kErrNoMIDIClient);
    EXPECT_EQ(restore(refusedID, two), CEffectProcessMIDI::kErrNoMIDIClient);
    EXPECT_EQ(refused->GetMIDIInstanceID(), 2);
    SInt32 thirdID = 0;
    CTestRTASProcess* third = instance(thirdID);
    EXPECT_EQ(third->GetMIDIInstanceID(), 1);
    EXPECT_EQ(restore(thirdID, two), 0);
    EXPECT_EQ(third->GetMIDIInstanceID(), 3);

    // The host refuses to let the holder go: its 2 goes back and another instance restores it.
    Host().MIDI().SetRefuseUnregistration(true);
    EXPECT_EQ((Host().Call<UInt32, SInt32>(144, kSideChainType, holderID)),
              ProToolsStandIn::CHostMIDI::kClientRefused);
    Host().MIDI().SetRefuseUnregistration(false);
    EXPECT_TRUE(holder->IsMIDIRegistered());
    SInt32 fourthID = 0;
    CTestRTASProcess* fourth = instance(fourthID);
    EXPECT_EQ(restore(fourthID, two), 0);
    EXPECT_EQ(fourth->GetMIDIInstanceID(), 2);
    // Deleting the holder unregisters it, and the 2 it gave back already stays the fourth's.
    EXPECT_EQ((Host().Call<UInt32, SInt32>(20, kSideChainType, holderID)), 0);
    SInt32 fifthID = 0;
    CTestRTASProcess* fifth = instance(fifthID);
    EXPECT_EQ(restore(fifthID, two), 0);
    EXPECT_EQ(fifth->GetMIDIInstanceID(), 4);

    // An instance the host refused gives its ID back when it goes.
    Host().MIDI().SetVersion(0);
    SInt32 refusedAgainID = 0;
    EXPECT_EQ(instance(refusedAgainID)->GetMIDIInstanceID(), 1);
    EXPECT_EQ((Host().Call<UInt32, SInt32>(20, kSideChainType, refusedAgainID)), 0);
    Host().MIDI().SetVersion(7);
    SInt32 lastID = 0;
    EXPECT_EQ(instance(lastID)->GetMIDIInstanceID(), 1);
}

// The offline process of a real-time type: its shell renders with the shell's own callbacks and
// reaches the process's block step; the host's AudioSuite requests reach it too.
TEST_F(EffectProcessRTASTest, TheAudioSuiteProcessAnswersThroughTheHost)
{
    const SInt32 id = Create(kOfflineType);
    ASSERT_NE(g_lastAS, nullptr);
    CTestASProcess& process = *g_lastAS;
    ASSERT_NE(process.GetShell(), nullptr);
    ConnectAll(kOfflineType, id);

    // Its tables hold 48 ports: 48 is the last one.
    SPlugInConnection far{};
    EXPECT_EQ(Connect(30, kOfflineType, id, 48, &far), 0);
    EXPECT_EQ(Connect(30, kOfflineType, id, 49, &far), kConnBadPort);
    EXPECT_EQ(Connect(31, kOfflineType, id, 49, &far), kConnBadPort);
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32>(32, kOfflineType, id, 48)), 0);
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32>(32, kOfflineType, id, 48)), kConnNotConnected);

    // A block through the shell's strict callback: connections pointed at the buffers, then the
    // block step with a word of 0.
    Fill();
    auto block = Block(3, 32);
    ASSERT_TRUE(Host().RenderWorker(&process.GetShell()->Worker(), block));
    EXPECT_EQ(m_inputs[2].fBuffer, m_in[2].data()) << "the side chain arrives last";
    EXPECT_EQ(m_outputs[1].fBuffer, m_out[1].data());
    EXPECT_EQ(block.outputs[0], m_out[0].data());
    EXPECT_EQ(process.HasRendered(), 1);

    // The block steps through the host: 100 + 10, or + 1 while bypassed; B adds nothing.
    SInt32 value = 100;
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32*>(105, kOfflineType, id, &value)), 0);
    EXPECT_EQ(value, 110);
    value = 100;
    EXPECT_EQ((Host().Call<UInt32, SInt32, SInt32*>(104, kOfflineType, id, &value)), 0);
    EXPECT_EQ(value, 100);

    // The input's stream format goes to the connected outputs.
    m_inputs[0].fStreamWords[0] = 7;
    m_inputs[0].fStreamWords[1] = 8;
    EXPECT_EQ((Host().Call<UInt32, SInt32>(101, kOfflineType, id)), 0);
    EXPECT_EQ(m_outputs[0].fStreamWords[1], 8);
    EXPECT_EQ(m_outputs[1].fStreamWords[0], 7);

    // Extra name 5 goes through the process's hook.
    UInt8 name[32] = {3, 'A', 'u', 'x'};
    EXPECT_EQ(process.GetExtraName(5, name), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Aux!");

    EXPECT_EQ((Host().Call<UInt32, SInt32>(20, kOfflineType, id)), 0);
}

// Blocks and shells that would reach beyond the connection lists are refused, not written past.
TEST_F(EffectProcessRTASTest, PortsBeyondTheListsAreRefused)
{
    // A real-time instance of four channels whose process lists hold three ports: its blocks play
    // the fallback and RenderAudio is never reached.
    SInt32 id = Create(kWideType);
    CTestRTASProcess& process = *g_lastRTAS;
    ASSERT_EQ(process.GetShell()->GetInputPortCount(), 4);
    std::vector<float> extra(kBufferFrames);
    ProToolsStandIn::SHostRenderBlock block;
    block.inputs = {m_in[0].data(), m_in[1].data(), m_in[2].data(), extra.data()};
    block.outputs = {m_out[0].data(), m_out[1].data(), extra.data(), extra.data()};
    ASSERT_TRUE(Host().RenderWorker(&process.GetShell()->Worker(), block));
    EXPECT_EQ(process.blocks, 0);
    for (float* output : block.outputs)
    {
        EXPECT_EQ(output, Host().FallbackBuffer());
    }
    EXPECT_EQ((Host().Call<UInt32, SInt32>(20, kWideType, id)), 0);

    // An offline instance whose side chain would be port 49 of its 48-port tables gets no shell,
    // and the type takes it back.
    id = 0;
    EXPECT_EQ((Host().Call<UInt32, SInt32*>(19, kWideOfflineType, &id)), kConnBadPort);
    UInt8 flag = 0;
    EXPECT_NE((Host().Call<UInt32, SInt32, SInt32, UInt8*>(27, kWideOfflineType, id, 1, &flag)), 0);
}

} // namespace
} // namespace EffectProcessRTASTests
