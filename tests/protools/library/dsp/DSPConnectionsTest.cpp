#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/protools/ProToolsHost.h"
#include "protools/library/TestGroup.h"
#include "protools/library/dsp/DSPConnections.h"
#include "protools/library/entry/ProcessGroupInterface.h"
#include "protools/library/util/DAEError.h"

using ProToolsStandIn::CProToolsHost;

namespace
{

// The engine's connection operations, recorded as "D3" (deactivate listener 3), "t-1" (reactivate
// talker -1) and so on, with failures scripted per call.
class CConnectionsRecorder : public SFicConnectionsAPI
{
public:
    SInt16 ReactivateTalker(SFicPlugInSpec*, SInt32 index) override { return Note("t", index); }
    SInt16 DeactivateTalker(SFicPlugInSpec*, SInt32 index) override { return Note("T", index); }
    SInt16 ReactivateListener(SFicPlugInSpec*, SInt32 index) override { return Note("l", index); }
    SInt16 DeactivateListener(SFicPlugInSpec*, SInt32 index) override { return Note("L", index); }
    SInt16 Gestalt(OSType, SInt32* answer) override
    {
        *answer = gestaltAnswer;
        return gestaltCode;
    }
    SInt16 PrepareForConnections(bool begin) override
    {
        // Goes into the same list as the switch calls, so a test can see whether the switches lie
        // between "prepare" and "end".
        calls.push_back(begin ? "prepare" : "end");
        prepared = begin;
        return 0;
    }
    bool IsPreparedForConnections() override { return prepared; }
    SInt16 CreatePlugInSpec(SFicPlugInSpec*) override { return 0; }

    // Keyed by the full call text, such as "L2". An entry stays in force, so the same call fails
    // again if it is repeated.
    std::map<std::string, SInt16> failures;
    std::vector<std::string> calls;
    SInt32 gestaltAnswer = 1;
    // Together with an answer of 1, a code of 0 lets ChangeConnections go ahead; either one
    // changed makes it throw before it switches anything.
    SInt16 gestaltCode = 0;
    bool prepared = false;

private:
    // Logs the call before looking up its failure, so a failing call still shows in the sequence.
    // The sign comes from to_string: "t" with index -1 is logged as "t-1".
    SInt16 Note(const char* what, SInt32 index)
    {
        const std::string call = what + std::to_string(index);
        calls.push_back(call);
        const auto failure = failures.find(call);
        return failure == failures.end() ? 0 : failure->second;
    }
};

using Calls = std::vector<std::string>;

// Indices count upwards from the first one but pass over 0. From -2, offset 2 would land on 0 and
// gives 1 instead, and offset 3 gives 2. A range starting at 1 needs no shift: 1 plus 2 is 3.
TEST(DSPConnectionsTest, ChannelIndicesSkipZero)
{
    const std::vector<SInt32> fromMinusTwo{ChannelIndex(-2, 0), ChannelIndex(-2, 1), ChannelIndex(-2, 2),
                                           ChannelIndex(-2, 3)};
    EXPECT_EQ(fromMinusTwo, (std::vector<SInt32>{-2, -1, 1, 2}));
    EXPECT_EQ(ChannelIndex(1, 2), 3);
    EXPECT_EQ(ChannelIndex(0, 0), 0);
}

struct SSwitchCase
{
    const char* name;
    bool listeners;
    bool reactivate;
    SInt32 first;
    SInt32 count;
    SInt32 sideChainIndex; // 0: none
    bool skipAll;          // every listener reports itself connected
    std::map<std::string, SInt16> failures;
    SInt32 expected;
    Calls calls;
};

class DSPConnectionsSwitchTest : public ::testing::TestWithParam<SSwitchCase>
{
};

// A skip predicate that answers for every listener, as a connected process does.
class CSkippingRecord : public SConversantInfoFromCDSPProcess
{
public:
    CSkippingRecord(SFicConnectionsAPI* api, bool skipAll) : SConversantInfoFromCDSPProcess(api), m_skipAll(skipAll) {}
    bool IsListenerSkipped(SInt32) override { return m_skipAll; }

private:
    bool m_skipAll;
};

TEST_P(DSPConnectionsSwitchTest, SwitchesTheRangeAndRollsBackOnFailure)
{
    const SSwitchCase& c = GetParam();
    CConnectionsRecorder api;
    api.failures = c.failures;
    CSkippingRecord record(&api, c.skipAll);
    // Listeners and talkers get the same range, so one pair of case fields serves whichever kind
    // the case switches.
    record.firstListener = record.firstTalker = c.first;
    record.listenerCount = record.talkerCount = c.count;
    // The record keeps a side-chain count apart from its index; the count is derived here, so
    // index 3 gives one side chain and index 0 none.
    record.sideChain = c.sideChainIndex > 0 ? 1 : 0;
    record.sideChainIndex = c.sideChainIndex;
    SInt32 result = 0;
    if (c.listeners)
    {
        result = c.reactivate ? record.ReactivateListeners() : record.DeactivateListeners();
    }
    else
    {
        result = c.reactivate ? record.ReactivateTalkers() : record.DeactivateTalkers();
    }
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(api.calls, c.calls);
}

// Rolling back runs forwards from the first index and includes the call that failed: L2 answers
// -5, then l1 and l2 follow. Indices not yet tried stay alone, so when t1 fails as third of four,
// T2 is missing from the log. A failing side chain is not switched back itself; the listeners
// before it are. The code -7103 counts as success. Skipping spares listeners 1 and 2 on
// reactivation but not side chain 3, and a rollback deactivates even the skipped ones.
INSTANTIATE_TEST_SUITE_P(
    Ranges, DSPConnectionsSwitchTest,
    ::testing::Values(
        SSwitchCase{"ListenersOff", true, false, 1, 2, 0, false, {}, 0, {"L1", "L2"}},
        SSwitchCase{"ListenerFailsAndBothGoBack", true, false, 1, 2, 0, false, {{"L2", -5}}, -5,
                    {"L1", "L2", "l1", "l2"}},
        SSwitchCase{"InfoIndexIsNoFailure", true, false, 1, 2, 0, false, {{"L1", -7103}}, 0, {"L1", "L2"}},
        SSwitchCase{"NegativeFirstIndex", false, false, -2, 4, 0, false, {}, 0, {"T-2", "T-1", "T1", "T2"}},
        SSwitchCase{"NegativeFirstIndexRollsBackOnlyWhatWasTried", false, true, -2, 4, 0, false, {{"t1", -9}},
                    -9, {"t-2", "t-1", "t1", "T-2", "T-1", "T1"}},
        SSwitchCase{"SideChainFollowsTheListeners", true, false, 1, 2, 3, false, {}, 0, {"L1", "L2", "L3"}},
        SSwitchCase{"SideChainFailureTakesBackEveryListener", true, false, 1, 2, 3, false, {{"L3", -4}}, -4,
                    {"L1", "L2", "L3", "l1", "l2"}},
        SSwitchCase{"ConnectedListenersAreSkippedOnTheWayBack", true, true, 1, 2, 3, true, {}, 0, {"l3"}},
        SSwitchCase{"RollBackOfReactivationIncludesSkippedListeners", true, true, 1, 2, 3, true, {{"l3", -4}},
                    -4, {"l3", "L1", "L2"}}),
    [](const ::testing::TestParamInfo<SSwitchCase>& info) { return std::string(info.param.name); });

// Listeners are switched before talkers, and "end" must follow "prepare" even when the change
// throws, or the engine would stay prepared.
TEST(DSPConnectionsTest, ChangeEndsThePreparationItBeganAlsoOnFailure)
{
    CConnectionsRecorder api;
    SConversantInfoFromCDSPProcess record(&api);
    record.listenerCount = 1;
    record.talkerCount = 2;
    EXPECT_EQ(record.ChangeConnections(false), 0); // the answer of ending the preparation
    EXPECT_EQ(api.calls, (Calls{"prepare", "L1", "T1", "T2", "end"}));

    api.calls.clear();
    // T2 fails after L1 and T1 went through. The talkers take themselves back with t1 and t2,
    // while no l1 appears: listeners switched earlier stay as they are.
    api.failures = {{"T2", -7}};
    try
    {
        record.ChangeConnections(false);
        ADD_FAILURE() << "a failing talker was not reported";
    }
    catch (const CDAEError& error)
    {
        EXPECT_EQ(error.GetCode(), -7);
    }
    EXPECT_EQ(api.calls, (Calls{"prepare", "L1", "T1", "T2", "t1", "t2", "end"}));
    EXPECT_FALSE(api.prepared);

    // Prepared by someone else: left prepared, the answer is the talker count. Without a process
    // every input counts as connected, so no listener is touched.
    api.calls.clear();
    api.failures.clear();
    api.prepared = true;
    EXPECT_EQ(record.ChangeConnections(true), 2);
    // Neither "prepare" nor "end" is logged, because a preparation begun elsewhere is left to
    // whoever began it.
    EXPECT_EQ(api.calls, (Calls{"t1", "t2"}));
}

TEST(DSPConnectionsTest, ChangeNeedsTheEnginesConnectionSupport)
{
    // An error code from the gestalt is passed on unchanged, here -3. A successful gestalt that
    // answers 0 means no support and becomes -1.
    for (const auto& [code, answer, expected] :
         {std::tuple<SInt16, SInt32, SInt32>{-3, 1, -3}, std::tuple<SInt16, SInt32, SInt32>{0, 0, -1}})
    {
        CConnectionsRecorder api;
        api.gestaltCode = code;
        api.gestaltAnswer = answer;
        SConversantInfoFromCDSPProcess record(&api);
        try
        {
            record.ChangeConnections(true);
            ADD_FAILURE();
        }
        catch (const CDAEError& error)
        {
            EXPECT_EQ(error.GetCode(), expected);
        }
        // The support check comes before the preparation, so a refusal leaves nothing to end or to
        // roll back.
        EXPECT_TRUE(api.calls.empty());
    }
}

TEST(DSPConnectionsTest, MixerMarker)
{
    SFicPlugInSpec mixer{};
    mixer.fManufacturerID = 0x44696769;
    mixer.fProductID = 0x4D697872;
    // Compared as unsigned because the marker has its top bit set and would read as negative in a
    // signed 32-bit field.
    EXPECT_EQ(static_cast<UInt32>(ApplyMixerMarker(&mixer)->fInstanceID), 0x87654321u);
    SFicPlugInSpec other{};
    // Only the manufacturer matches here and the product stays 0, which is not enough: the
    // instance ID keeps its 0.
    other.fManufacturerID = 0x44696769;
    EXPECT_EQ(ApplyMixerMarker(&other)->fInstanceID, 0);
}

TEST(DSPConnectionsTest, HostRequestsSendTheirBlocks)
{
    CTestGroup group;
    group.SetHostCallback(nullptr);
    EXPECT_EQ(SendHostRequest13(1, 2, 3), kDAEErrNoHostCallback);
    SInt32 result = 0;
    EXPECT_EQ(SendHostRequest15(4, &result), kDAEErrNoHostCallback);

    CProToolsHost host;
    group.SetHostCallback(CProToolsHost::HostCallback());
    host.SetMessageAnswer(13, 6);
    // Needs more than 32 bits, so on a 64-bit build a record address cut to a 32-bit word would
    // not compare equal below.
    const std::intptr_t record = 0x123456789A;
    EXPECT_EQ(SendHostRequest13(record, 7, -1), 6);
    const auto announced = host.EventsNamed("message 13");
    ASSERT_EQ(announced.size(), 1u);
    std::intptr_t sentRecord = 0;
    // The copy below reads a pointer-sized value from the front of the block, so the size is
    // asserted first.
    ASSERT_GE(announced[0].data.size(), sizeof sentRecord + 4);
    std::memcpy(&sentRecord, announced[0].data.data(), sizeof sentRecord);
    EXPECT_EQ(sentRecord, record);

    EXPECT_EQ(SendHostRequest19(1, 2, 3), 0);
    const auto words = host.EventsNamed("message 19");
    ASSERT_EQ(words.size(), 1u);
    // Four 32-bit words: the three arguments in order and a last word that is sent as 0.
    ASSERT_EQ(words[0].data.size(), 16u);
    SInt32 sent[4] = {};
    std::memcpy(sent, words[0].data.data(), sizeof sent);
    EXPECT_EQ(sent[2], 3);
    EXPECT_EQ(sent[3], 0);

    SDsiCardRecord card{};
    card.fCardType = 21;
    SDsiDSPRecord dsp{};
    dsp.fCard = &card;
    EXPECT_EQ(GetDriverType(&dsp), 0); // the host wrote no answer
    EXPECT_EQ(host.EventsNamed("message 15").size(), 1u);
    host.SetMessageAnswer(15, -12);
    try
    {
        GetDriverType(&dsp);
        ADD_FAILURE() << "the host's refusal was not reported";
    }
    catch (const CDAEError& error)
    {
        EXPECT_EQ(error.GetCode(), -12);
    }
    // The host is declared after the group and is destroyed before it, so its callback is taken
    // out while it still exists.
    group.SetHostCallback(nullptr);
}

} // namespace
