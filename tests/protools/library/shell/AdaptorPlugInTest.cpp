/*
 * Tests the adaptor that shows a process to the host as a plug-in with ports, a worker and an
 * instance record, and the two render callbacks that run the process for a block. A scripted
 * process and type supply channel counts, gestalts, buses, names and answers; they are set before
 * Make, which builds and publishes the adaptor. The publication tests then compare what the test
 * host recorded. The render tests put the host's copy of the instance record into a block of
 * pointers, call the callback directly and look at the connections, the port entries and the
 * process.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protools/library/ProcessTestSupport.h"
#include "protools/library/shell/AdaptorPlugIn.h"
#include "protools/library/shell/PlugInConnections.h"
#include "protools/library/shell/PlugInPort.h"
#include "protools/library/shell/ShellRender.h"
#include "protools/library/shell/ShellTestSupport.h"
#include "support/AllocationHook.h"

namespace
{

// A process with fixed channel counts whose block step (AdjustValueA) answers what the test says.
class CShellTestProcess : public CProcess
{
public:
    SInt32 GetInputCount(SInt16* count) override
    {
        *count = inputs;
        return 0;
    }
    SInt32 GetOutputCount(SInt16* count) override
    {
        *count = outputs;
        return 0;
    }
    // Counts the block and keeps the word it was given before answering, so a failing answer still
    // counts as a call.
    SInt32 AdjustValueA(SInt32* value) override
    {
        ++blocks;
        lastWord = *value;
        return answer;
    }

    SInt16 inputs = 2;
    SInt16 outputs = 2;
    SInt32 answer = 0;
    int blocks = 0;
    SInt32 lastWord = -1;
};

// A type with a name of the test's choice and extra output buses.
class CShellTestType : public CTestProcessType
{
public:
    // Writes a length byte and the characters, with no zero at the end. With maxLength 63 a name
    // of 64 characters gets length 63 and loses its last one. On failure the buffer is left
    // untouched.
    SInt32 GetTypeName(SInt32 maxLength, char* name) override
    {
        if (nameAnswer != 0)
        {
            return nameAnswer;
        }
        const std::size_t length =
            std::min<std::size_t>(typeName.size(), static_cast<std::size_t>(maxLength));
        name[0] = static_cast<char>(length);
        std::memcpy(name + 1, typeName.data(), length);
        return 0;
    }
    SInt32 HostRequest158(SInt32, SInt32* count) override
    {
        *count = static_cast<SInt32>(buses.size());
        return 0;
    }
    // Bus indexes start at 0. An index outside the list, negative ones included, makes at() throw
    // instead of reading past the end.
    SInt32 HostRequest159(SInt32, SInt32 index, SFicPlugInStemInfo* info) override
    {
        info->fKind = buses.at(static_cast<std::size_t>(index)).first;
        info->fStemFormat = buses.at(static_cast<std::size_t>(index)).second;
        return 0;
    }

    std::string typeName = "Shell Test";
    SInt32 nameAnswer = 0;
    std::vector<std::pair<SInt32, SInt32>> buses; // kind (0: inactive), stem format
};

// Gestalts the tests set on the type: the side chain's answer is its port number, 0 for none; the
// others are 0 or 1.
constexpr SInt32 kGestaltSideChain = 5;
constexpr SInt32 kGestaltLenient = 38;
constexpr SInt32 kGestaltBuses = 41;
constexpr SInt32 kGestaltVariable = 48;
constexpr OSType kVariableQuantum = 0x76717461; // 'vqta'

class AdaptorPlugInTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // HostRecord and the render tests read the instance record from a block supplied by the
        // host, so this must come before Make.
        Host().SupplyDataBlocks(true);
        m_process.SetProcessType(&m_type);
        m_process.SetInstanceID(9);
        m_identity.words[0] = FourChars("Tswk");
        m_identity.words[1] = FourChars("Prod");
        m_identity.words[2] = FourChars("Type");
        m_identity.words[3] = 0x55;
        m_identity.words[4] = 9;
    }

    // Publishes before returning, because the tests go on to read the host's copy of the record.
    // The connection tables are passed by address, so a test can still fill them after this call.
    std::unique_ptr<CAdaptorPlugIn> Make(FicRenderCallbackProc callback = nullptr)
    {
        auto adaptor =
            std::make_unique<CAdaptorPlugIn>(m_identity, &m_process, m_inputTable, m_outputTable, callback);
        adaptor->Publish();
        return adaptor;
    }
    // The instance record as the host holds it.
    const S_RTASP_CustomDataRecord& HostRecord(CAdaptorPlugIn& adaptor)
    {
        return *static_cast<const S_RTASP_CustomDataRecord*>(adaptor.InstanceRecord().GetHostCopy());
    }
    std::vector<SInt32> PortNumbers(CSet<CPlugInPort*>& ports)
    {
        std::vector<SInt32> numbers;
        ports.ForEach([&](CPlugInPort* port) { numbers.push_back(port->GetPortNumber()); });
        return numbers;
    }

    CShellTestType m_type;
    CShellTestProcess m_process;
    SPlugInIdentity m_identity;
    SPlugInConnection* m_inputTable[8] = {};
    SPlugInConnection* m_outputTable[8] = {};
};

TEST_F(AdaptorPlugInTest, PortsAndInstanceRecordFollowTheProcessAndItsType)
{
    // An active bus with stem format 1 adds two outputs, 2 + 2 = 4, and with the bus gestalt on
    // the inputs are padded to match; the inactive bus adds nothing. A side chain keeps the port
    // number its gestalt names: 1 input padded to 2, with the side chain on 4, gives ports 1, 2
    // and 4.
    const struct
    {
        const char* name;
        SInt16 inputs, outputs;
        SInt32 sideChain;
        bool buses;
        std::vector<std::pair<SInt32, SInt32>> busList;
        std::vector<SInt32> inputPorts;
        SInt32 outputPorts;
        // Input ports after padding, without the side chain: ports 1, 2 and 3 with the side chain
        // on 3 count as 2.
        SInt32 channels;
    } cases[] = {
        {"side chain", 2, 2, 3, false, {}, {1, 2, 3}, 2, 2},
        {"one active stereo bus", 2, 2, 0, true, {{1, 1}, {0, 1}}, {1, 2, 3, 4}, 4, 4},
        {"buses asked, none", 2, 2, 0, true, {}, {1, 2}, 2, 2},
        {"outputs beyond inputs are padded", 1, 2, 0, true, {}, {1, 2}, 2, 2},
        {"no padding without buses", 1, 2, 0, false, {}, {1}, 2, 1},
        {"padding and side chain", 1, 2, 4, true, {}, {1, 2, 4}, 2, 2},
    };
    for (const auto& c : cases)
    {
        m_process.inputs = c.inputs;
        m_process.outputs = c.outputs;
        m_type.gestalts = {{kGestaltSideChain, c.sideChain}, {kGestaltBuses, c.buses ? 1 : 0}};
        m_type.buses = c.busList;
        auto adaptor = Make();
        EXPECT_EQ(PortNumbers(adaptor->Inputs()), c.inputPorts) << c.name;
        EXPECT_EQ(PortNumbers(adaptor->Worker().Inputs()), c.inputPorts) << c.name;
        EXPECT_EQ(adaptor->GetOutputCount(), c.outputPorts) << c.name;
        EXPECT_EQ(adaptor->GetInputPortCount(), static_cast<SInt16>(c.inputPorts.size())) << c.name;
        const S_RTASP_CustomDataRecord& record = HostRecord(*adaptor);
        EXPECT_EQ(record.fProcess, static_cast<CProcess*>(&m_process)) << c.name;
        EXPECT_EQ(record.fInputConnections, m_inputTable) << c.name;
        EXPECT_EQ(record.fOutputConnections, m_outputTable) << c.name;
        EXPECT_EQ(record.fInputChannelCount, c.channels) << c.name;
        EXPECT_EQ(record.fOutputPortCount, c.outputPorts) << c.name;
        EXPECT_EQ(record.fSideChainPort, c.sideChain) << c.name;
        EXPECT_EQ(record.fVariableBlocks, 0) << c.name;
    }
}

// The flag needs gestalt 48 from the type and a nonzero quantum from the host: 1 with 1 sets it,
// while 0 with 1 or 1 with 0 leaves it at 0.
TEST_F(AdaptorPlugInTest, VariableBlocksNeedTheHostToo)
{
    const struct
    {
        SInt32 gestalt;
        bool hostAnswers;
        SInt32 quantum;
        SInt32 flag;
    } cases[] = {{0, true, 1, 0}, {1, true, 1, 1}, {1, true, 0, 0}, {1, false, 0, 0}};
    for (const auto& c : cases)
    {
        m_type.gestalts = {{kGestaltVariable, c.gestalt}};
        if (c.hostAnswers)
        {
            Host().SetGestalt(kVariableQuantum, 0, c.quantum);
        }
        auto adaptor = Make();
        EXPECT_EQ(HostRecord(*adaptor).fVariableBlocks, c.flag) << c.gestalt << " " << c.quantum;
    }
}

TEST_F(AdaptorPlugInTest, TheNameIsTheTypesCutToTheBuffer)
{
    // 63 and 64 characters lie on either side of the limit: the first is kept whole, the second
    // loses one. A failed request gives the fixed name instead.
    const struct
    {
        std::string typeName;
        SInt32 answer;
        std::string expected;
    } cases[] = {
        {"Shell Test", 0, "Shell Test"},
        {std::string(63, 'a'), 0, std::string(63, 'a')},
        {std::string(64, 'b'), 0, std::string(63, 'b')},
        {std::string(200, 'c'), 0, std::string(63, 'c')},
        {"Shell Test", -1, "<unknown>"},
    };
    for (const auto& c : cases)
    {
        m_type.typeName = c.typeName;
        m_type.nameAnswer = c.answer;
        auto adaptor = Make();
        EXPECT_EQ(std::string(adaptor->GetName()), c.expected);
        EXPECT_EQ(adaptor->Worker().GetName(), adaptor->GetName());
    }
}

TEST_F(AdaptorPlugInTest, PublicationHandsTheHostEveryMembersWordList)
{
    m_type.gestalts = {{kGestaltSideChain, 3}};
    auto adaptor = Make();
    CAdaptorPlugIn& a = *adaptor;
    CPlugInPort* in1 = a.Inputs().GetAt(1);
    CPlugInPort* in2 = a.Inputs().GetAt(2);
    CPlugInPort* side = a.Inputs().GetAt(3);
    CPlugInPort* out1 = a.Outputs().GetAt(1);
    CPlugInPort* out2 = a.Outputs().GetAt(2);
    CPlugInWorker* worker = &a.Worker();
    CPlugInData* block = &a.InstanceRecord();

    // Each list inside the words follows its own count: the plug-in gives 3 inputs, 2 outputs and
    // 1 worker. Output numbers start again at 1. The record's size is three pointers and 16 bytes,
    // 40 with 8-byte pointers. Its last word is an address known only after publication, so the
    // row takes it from the recorded list, and GetHostCopy is checked further down.
    const struct
    {
        const char* name;
        const void* object;
        SInt32 kind;
        ShellWords words;
    } rows[] = {
        {"plug-in", &a, 3,
         ShellWords{1, FourChars("Tswk"), FourChars("Prod"), FourChars("Type"), 0x55, 9, 3, ShellWord(in1),
                    ShellWord(in2), ShellWord(side), 2, ShellWord(out1), ShellWord(out2), 1,
                    ShellWord(worker)}},
        {"input 1", in1, 4, ShellWords{1, ShellWord(&a), 1}},
        {"input 2", in2, 4, ShellWords{1, ShellWord(&a), 2}},
        {"side chain", side, 4, ShellWords{1, ShellWord(&a), 3}},
        {"output 1", out1, 5, ShellWords{1, ShellWord(&a), 1}},
        {"output 2", out2, 5, ShellWords{1, ShellWord(&a), 2}},
        {"worker", worker, 7,
         ShellWords{6, reinterpret_cast<FicDescriptionWord>(&ShellRenderStrict), 4, 1, ShellWord(block), 3,
                    ShellWord(in1), ShellWord(in2), ShellWord(side), 2, ShellWord(out1), ShellWord(out2), 0,
                    ShellWord(a.GetName()), 0}},
        {"instance record", block, 8,
         ShellWords{1, 0, static_cast<FicDescriptionWord>(3 * sizeof(void*) + 16),
                    Descriptions(block).at(0)[3]}},
    };
    for (const auto& row : rows)
    {
        const auto* structure = Structure(row.object);
        ASSERT_NE(structure, nullptr) << row.name;
        EXPECT_EQ(structure->kind, row.kind) << row.name;
        // The plug-in is described three times, as {2}, its word list and {3}; the others once.
        // The name is compared with a std::string because comparing two char pointers would
        // compare addresses.
        ASSERT_EQ(structure->descriptions.size(), row.name == std::string("plug-in") ? 3u : 1u) << row.name;
        EXPECT_EQ(structure->lastDescription, row.name == std::string("plug-in") ? ShellWords{3} : row.words)
            << row.name;
    }
    // The plug-in's publication is framed by the two notices.
    EXPECT_EQ(Descriptions(&a)[0], ShellWords{2});
    EXPECT_EQ(Descriptions(&a)[1], rows[0].words);
    // The block's last word is where the host's copy is kept: the host put its block there.
    EXPECT_EQ(block->GetHostCopy(), Structure(block)->hostBlock->data());

    // Withdrawn: the ports go, the plug-in is shown once more without them, then everything goes.
    Host().ClearEvents();
    std::vector<ShellWords> before = Descriptions(&a);
    // The pointers gathered above, and those in rows, dangle from here on, so only the host's own
    // records are examined.
    adaptor.reset();
    EXPECT_TRUE(Host().Structures().empty());
    EXPECT_EQ(Host().EventsNamed("unregister").size(), 8u); // five ports, block, worker, plug-in
    EXPECT_EQ(Host().EventsNamed("describe").size(), 1u + 1u + 1u + 1u + 1u); // 2, worker, block, plug-in, 3
}

// The strict callback is the default, gestalt 38 selects the lenient one, and a callback given by
// the caller wins even while that gestalt is set.
TEST_F(AdaptorPlugInTest, WithoutACallbackTheTypeChoosesTheLenientOne)
{
    EXPECT_EQ(Make()->Worker().GetCallback(), &ShellRenderStrict);
    m_type.gestalts = {{kGestaltLenient, 1}};
    EXPECT_EQ(Make()->Worker().GetCallback(), &ShellRenderLenient);
    const FicRenderCallbackProc own = [](void**, SFicRenderContext*) {};
    EXPECT_EQ(Make(own)->Worker().GetCallback(), own);
}

// --- the render callbacks ----------------------------------------------------------------------------

struct SRenderCase
{
    const char* name;
    bool lenient;
    bool variable;
    int missingInput;  // 0: none
    int missingOutput; // 0: none
    SInt32 answer;
    // expected
    bool called;
    bool fallback;
    SInt32 inputLength;  // of the connected inputs
    SInt32 outputLength; // of the connected outputs
};

class ShellRenderTest : public AdaptorPlugInTest
{
protected:
    // Differs from the fixed 32, so a length tells which frame count the callback took.
    static constexpr SInt32 kFrames = 17;

    // Two inputs, a side chain on port 3 and two outputs; every port has its own buffer.
    void Render(const SRenderCase& c)
    {
        m_type.gestalts = {{kGestaltSideChain, 3}, {kGestaltVariable, c.variable ? 1 : 0}};
        Host().SetGestalt(kVariableQuantum, 0, 1);
        auto adaptor = Make(nullptr);
        adaptor->Worker().SetCallback(c.lenient ? ShellRenderLenient : ShellRenderStrict);
        m_process.answer = c.answer;
        m_process.blocks = 0;
        m_process.SetHasRendered(0);

        // Zeroed, so a null fBuffer afterwards means the callback did not reach that connection.
        SPlugInConnection connections[5] = {};
        for (int k = 0; k < 3; ++k)
        {
            // Only the table entry is null; the port still has its buffer entry. A missingInput of
            // 2 clears m_inputTable[1].
            m_inputTable[k] = k + 1 == c.missingInput ? nullptr : &connections[k];
        }
        for (int k = 0; k < 2; ++k)
        {
            m_outputTable[k] = k + 1 == c.missingOutput ? nullptr : &connections[3 + k];
        }
        float buffers[5][kFrames] = {};
        float fallback[kFrames] = {};
        SFicPortBuffer entries[5];
        void* block[3 + 5] = {};
        // The callback gets nothing but the block and the context, so this word is its way to the
        // process and the connection tables. The port entries follow from index 3.
        block[2] = adaptor->InstanceRecord().GetHostCopy();
        for (int k = 0; k < 5; ++k)
        {
            entries[k].fSamples = buffers[k];
            block[3 + k] = &entries[k];
        }
        SFicRenderContext context{};
        context.fFallbackBuffer = fallback;
        context.fProcessWord = 1234;
        context.fVariableFrameCount = kFrames;

        const FicRenderCallbackProc callback = adaptor->Worker().GetCallback();
        {
            // The callback is fetched before the scope opens, so only what it allocates itself is
            // counted, and that must be nothing.
            Velto::Tests::CAllocationScope scope;
            callback(block, &context);
            EXPECT_EQ(scope.GetTotal(), 0) << c.name;
        }

        EXPECT_EQ(m_process.blocks, c.called ? 1 : 0) << c.name;
        if (c.called)
        {
            // The strict callback hands the process 0, the lenient one the context's fProcessWord.
            EXPECT_EQ(m_process.lastWord, c.lenient ? 1234 : 0) << c.name;
            EXPECT_EQ(m_process.HasRendered(), 1) << c.name;
        }
        // Inputs 1 and 2 from entries 3 and 4, the side chain (input table entry 3) from entry 5,
        // the outputs from entries 6 and 7.
        for (int k = 0; k < 3; ++k)
        {
            if (m_inputTable[k] != nullptr && m_inputTable[k]->fBuffer != nullptr)
            {
                EXPECT_EQ(m_inputTable[k]->fBuffer, buffers[k]) << c.name << " input " << k + 1;
                EXPECT_EQ(m_inputTable[k]->fLength, c.inputLength) << c.name << " input " << k + 1;
            }
        }
        for (int k = 0; k < 2; ++k)
        {
            if (m_outputTable[k] != nullptr && m_outputTable[k]->fBuffer != nullptr)
            {
                EXPECT_EQ(m_outputTable[k]->fBuffer, buffers[3 + k]) << c.name << " output " << k + 1;
                EXPECT_EQ(m_outputTable[k]->fLength, c.outputLength) << c.name << " output " << k + 1;
            }
            // Falling back changes the port entry, not the connection: a connection already
            // pointed at its buffer keeps it.
            EXPECT_EQ(entries[3 + k].fSamples, c.fallback ? fallback : buffers[3 + k]) << c.name;
        }
        EXPECT_EQ(entries[0].fSamples, buffers[0]) << c.name; // inputs are never redirected
        m_connectedAfter.clear();
        for (const auto& connection : connections)
        {
            m_connectedAfter.push_back(connection.fBuffer != nullptr);
        }
        // The tables belong to the fixture but the connections are locals. The adaptor was created
        // first and so is destroyed after them; clearing the tables keeps it from finding dead
        // pointers.
        std::fill(std::begin(m_inputTable), std::end(m_inputTable), nullptr);
        std::fill(std::begin(m_outputTable), std::end(m_outputTable), nullptr);
    }

    std::vector<bool> m_connectedAfter;
};

TEST_F(ShellRenderTest, BlocksOfBothCallbacks)
{
    // The strict callback skips the process and falls back when a main input or an output is
    // missing, but not for the side chain. The lenient one still runs without input 1 or output 2,
    // but not without output 1. In both a failing process runs and then falls back. Lengths are
    // 32, or 17 with variable blocks.
    const SRenderCase cases[] = {
        // name, lenient, variable, missing in, missing out, answer, called, fallback, in len, out len
        {"strict, 32 frames", false, false, 0, 0, 0, true, false, 32, 0},
        {"strict, variable", false, true, 0, 0, 0, true, false, kFrames, 0},
        {"strict, process fails", false, false, 0, 0, -5, true, true, 32, 0},
        {"strict, input missing", false, false, 2, 0, 0, false, true, 32, 0},
        {"strict, side chain missing", false, false, 3, 0, 0, true, false, 32, 0},
        {"strict, output missing", false, false, 0, 2, 0, false, true, 32, 0},
        {"lenient, 32 frames", true, false, 0, 0, 0, true, false, 32, 32},
        {"lenient, variable", true, true, 0, 0, 0, true, false, kFrames, kFrames},
        {"lenient, input missing", true, false, 1, 0, 0, true, false, 32, 32},
        {"lenient, output 2 missing", true, false, 0, 2, 0, true, false, 32, 32},
        {"lenient, output 1 missing", true, false, 0, 1, 0, false, true, 32, 32},
        {"lenient, process fails", true, false, 0, 0, 3, true, true, 32, 32},
    };
    for (const auto& c : cases)
    {
        Render(c);
    }
}

TEST_F(ShellRenderTest, TheSideChainArrivesLast)
{
    Render({"side chain", false, false, 0, 0, 0, true, false, 32, 0});
    // All five connections were pointed at their buffers, the side chain's at entry 5.
    EXPECT_EQ(m_connectedAfter, (std::vector<bool>{true, true, true, true, true}));
    // Missing input 1: the strict callback stops before anything else is touched.
    Render({"input 1 missing", false, false, 1, 0, 0, false, true, 32, 0});
    // The first connection is not in the table at all; the other four show that the callback
    // stopped early.
    EXPECT_EQ(m_connectedAfter, (std::vector<bool>{false, false, false, false, false}));
}

// The process is not run without outputs, yet the inputs are still connected: the second gets its
// length of 32.
TEST_F(ShellRenderTest, AnInstanceWithoutOutputsFallsBackInTheLenientCallback)
{
    m_process.outputs = 0;
    m_type.gestalts = {{kGestaltLenient, 1}};
    auto adaptor = Make();
    ASSERT_EQ(adaptor->Worker().GetCallback(), &ShellRenderLenient);
    SPlugInConnection in1{}, in2{};
    m_inputTable[0] = &in1;
    m_inputTable[1] = &in2;
    float samples[32] = {};
    SFicPortBuffer entries[2] = {{samples}, {samples}};
    void* block[5] = {nullptr, nullptr, adaptor->InstanceRecord().GetHostCopy(), &entries[0], &entries[1]};
    SFicRenderContext context{};
    adaptor->Worker().GetCallback()(block, &context);
    EXPECT_EQ(m_process.blocks, 0);
    EXPECT_EQ(in2.fLength, 32);
    // These connections die before the adaptor, so the tables must not keep their addresses.
    m_inputTable[0] = m_inputTable[1] = nullptr;
}

} // namespace
