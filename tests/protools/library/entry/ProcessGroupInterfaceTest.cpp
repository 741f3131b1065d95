/*
 * Checks the group interface directly, on a CTestGroup made in the test, and pins the codes and
 * output values of its default operations. The first tests cover settings and defaults, the later
 * ones the messages that a group sends to the host. Such a message goes through the callback into
 * CProToolsHost, which keeps it as an event whose raw bytes are compared with the expected record.
 * The callback, the lock level and the current group are shared by the whole process, so the tests
 * set, clear or check them before relying on them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/carbon/CarbonTesting.h"
#include "platform/carbon/MacEvents.h"
#include "platform/protools/ProToolsHost.h"
#include "protools/library/TestGroup.h"
#include "protools/library/hostlibs/LibAccess.h"

using ProToolsStandIn::CProToolsHost;

namespace
{

TEST(ProcessGroupInterfaceTest, SelectorSupport)
{
    CTestGroup group;
    // The answers fit a selector that is cut to its low 16 bits, read as signed and allowed from
    // -6 to 173: 0xFFFA is -6 and passes, 0xFFF9 is -7 and fails, and 0x10005 becomes 5.
    const struct
    {
        SInt32 selector;
        bool supported;
    } cases[] = {{0, true},      {173, true},    {174, false},    {0xFFF9, false},
                 {0xFFFA, true}, {0xFFFF, true}, {0x10005, true}, {-1, true}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(group.IsSelectorSupported(c.selector), c.supported) << c.selector;
    }
}

TEST(ProcessGroupInterfaceTest, SettingsAndTheirDefaults)
{
    // Moved away from 99 first, so that the 99 read below must come from the group's constructor.
    SetHostCallLockLevel(0);
    CTestGroup group;
    EXPECT_EQ(GetHostCallLockLevel(), 99);
    EXPECT_EQ(group.GetVersion(), 1);
    EXPECT_EQ(group.GetSampleRate(), 44100);
    EXPECT_EQ(group.GetHostFormatKind(), 5);
    EXPECT_EQ(group.GetHostFormatValue(), 0);
    EXPECT_EQ(group.SetSampleRate(96000), 0);
    EXPECT_EQ(group.GetSampleRate(), 96000);

    // Byte 0 is the kind, byte 1 is skipped, and bytes 2 to 5 hold the value, which therefore does
    // not start on a four-byte boundary of the record.
    const unsigned char record[6] = {7, 0xEE, 1, 2, 3, 4};
    EXPECT_EQ(
        group.SetHostFormatRecord(reinterpret_cast<SFicTimeCodeInfo*>(const_cast<unsigned char*>(record))),
        0);
    EXPECT_EQ(group.GetHostFormatKind(), 7);
    SInt32 expected;
    // Copied in the machine's own byte order, so the expected number is right on either kind of
    // machine.
    std::memcpy(&expected, record + 2, 4);
    EXPECT_EQ(group.GetHostFormatValue(), expected);
    const unsigned char negative[6] = {0xFE, 0, 0, 0, 0, 0};
    group.SetHostFormatRecord(reinterpret_cast<SFicTimeCodeInfo*>(const_cast<unsigned char*>(negative)));
    EXPECT_EQ(group.GetHostFormatKind(), -2); // widened with its sign

    // Answers the level it was given and changes the process-wide one that GetHostCallLockLevel()
    // reads.
    EXPECT_EQ(group.SetHostCallLockLevel(17), 17);
    EXPECT_EQ(GetHostCallLockLevel(), 17);
}

TEST(ProcessGroupInterfaceTest, DefaultAnswers)
{
    CTestGroup group;
    // Unsigned, so that the length byte in name[0] cannot read as negative. The name is a Pascal
    // string, with its text from name[1] on.
    unsigned char name[256];
    std::memset(name, 'z', sizeof name);
    // The limit counts characters without the length byte: 3 gives "Oth", and 255 leaves room for
    // all five letters of "Other".
    EXPECT_EQ(group.GetManufacturerName(3, reinterpret_cast<char*>(name)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Oth");
    EXPECT_EQ(group.GetManufacturerName(255, reinterpret_cast<char*>(name)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Other");

    SInt32 a = 5;
    UInt32 b = 5;
    EXPECT_EQ(group.HostRequest136(21, &a, 1, &b), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 27u);
    // Set back to 5 to show that a third argument of 0 leaves the second output alone, while the
    // first is still set to 0.
    b = 5;
    EXPECT_EQ(group.HostRequest136(21, &a, 0, &b), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 5u);
    a = 5;
    EXPECT_EQ(group.HostRequest136(22, &a, 1, &b), 0);
    EXPECT_EQ(a, 0);

    // Starts with other values, because the call answers an error and yet fills all three entries
    // with -100.
    SFicPlugInStemFormats formats{{1, 2, 3}};
    EXPECT_EQ(group.GetStemFormats(0, 0, &formats), -7110);
    EXPECT_EQ(formats.fFormats[0], -100);
    EXPECT_EQ(formats.fFormats[1], -100);
    EXPECT_EQ(formats.fFormats[2], -100);

    // Out arguments and codes of a sample of the defaults.
    SInt32 word = 9;
    // The cases share these variables and run in order: QueryInputPort leaves byte at 1, so
    // IsInputConnected has something to clear. Where the value left over would not reveal a write,
    // the call first sets the variable to something else.
    SInt16 half = 9;
    UInt8 byte = 9;
    const struct
    {
        const char* name;
        std::function<SInt32()> call;
        SInt32 result;
        // Looks at the outputs after the call has run; a case with no output to check answers
        // true.
        std::function<bool()> outputs;
    } cases[] = {
        {"QueryInputPort", [&] { return group.QueryInputPort(1, 1, 1, &byte); }, 0,
         [&] { return byte == 1; }},
        {"IsInputConnected", [&] { return group.IsInputConnected(1, 1, 1, &byte); }, 0,
         [&] { return byte == 0; }},
        {"GetControlOrientation", [&] { return group.GetControlOrientation(1, 1, 1, &word); }, 0,
         [&] { return word == 1; }},
        {"GetControlValue", [&] { return group.GetControlValue(1, 1, 1, &word); }, 0,
         [&] { return word == 0; }},
        {"CountTypes",
         [&]
         {
             half = 9;
             return group.CountTypes(&half);
         },
         0, [&] { return half == 0; }},
        {"CompareChunk",
         [&]
         {
             byte = 9;
             return group.CompareChunk(1, 1, nullptr, &byte);
         },
         -9007, [&] { return byte == 0; }},
        {"GroupQueryD",
         [&]
         {
             byte = 9;
             return group.GroupQueryD(0, 0, 0, 0, 0, 0, &byte);
         },
         0, [&] { return byte == 0; }},
        {"MatchPlugInSpec", [&] { return group.MatchPlugInSpec(nullptr, 0, 0); }, -7055, [] { return true; }},
        {"GroupQueryE", [&] { return group.GroupQueryE(); }, -7102, [] { return true; }},
        {"GetGestalt", [&] { return group.GetGestalt(1, 2, &word); }, -7000, [] { return true; }},
        {"HostRequest156", [&] { return group.HostRequest156(1, 1, 0, 0, 0, &word); }, -7304,
         [] { return true; }},
        {"GetGroupInfo", [&] { return group.GetGroupInfo(nullptr, 0, 0); }, -7000, [] { return true; }},
        {"HostRequest126",
         [&]
         {
             // Local to the lambda and out of reach of the outputs check, so it is folded into the
             // result: -1 if it was not cleared.
             SInt16 x = 3;
             half = 3;
             SInt32 r = group.HostRequest126(1, 1, 0, &x, &half);
             return x == 0 ? r : -1;
         },
         0, [&] { return half == 0; }},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_TRUE(c.outputs()) << c.name;
    }
}

TEST(ProcessGroupInterfaceTest, GroupInfoOnlyWithAGroup)
{
    ASSERT_EQ(GetCurrentPlugInGroup(), nullptr);
    // With no group open the function answers by itself. The -7000 below is the default answer of
    // the group's GetGroupInfo, which shows that the call was passed on.
    EXPECT_EQ(CallGroupGetInfo(nullptr, 1, 2), -7026);
    NextTestGroup() = new CTestGroup();
    ASSERT_EQ(NewMachOPlugIn(nullptr), 0);
    EXPECT_EQ(CallGroupGetInfo(nullptr, 1, 2), -7000);
    CloseMachOPlugIn();
}

TEST(ProcessGroupInterfaceTest, YieldingTheLockLooksAtTheEventQueue)
{
    CTestGroup group;
    // The counter is not reset for this test, so only its growth by one is checked.
    const int before = CarbonStandIn::EventAvailCallsForTesting();
    EXPECT_EQ(group.YieldGroupLock(), 0);
    EXPECT_EQ(CarbonStandIn::EventAvailCallsForTesting(), before + 1);
}

// Clears the callback around each test. It is kept outside the group, so one set by a test would
// otherwise still be there for the next group.
class HostMessageTest : public ::testing::Test
{
protected:
    void SetUp() override { m_group.SetHostCallback(nullptr); }
    void TearDown() override { m_group.SetHostCallback(nullptr); }

    CTestGroup m_group;
};

TEST_F(HostMessageTest, WithoutACallbackNothingIsSent)
{
    std::intptr_t out1 = 3;
    SInt32 out2 = 3;
    EXPECT_EQ(m_group.HostMessage10(&out1, &out2, 1, 2, 3, 4), -7175);
    EXPECT_EQ(out1, 0); // cleared before the check
    EXPECT_EQ(out2, 0);
    EXPECT_EQ(m_group.HostMessage11(1, 2), -7175);
    EXPECT_EQ(m_group.HostMessage15(1, nullptr), -7175);
}

TEST_F(HostMessageTest, RecordsReachTheHost)
{
    CProToolsHost host;
    EXPECT_EQ(m_group.SetHostCallback(CProToolsHost::HostCallback()),
              reinterpret_cast<std::intptr_t>(CProToolsHost::HostCallback()));
    EXPECT_EQ(GetHostCallback(), CProToolsHost::HostCallback());
    int context = 0;
    EXPECT_EQ(m_group.SetHostContext(&context), 0);
    // Message 12 gets an answer of its own, which HostMessage12 has to return unchanged; the other
    // messages answer 0.
    host.SetMessageAnswer(12, -33);

    // Lays the words out as they sit in memory. Messages with fewer numbers are filled up with
    // zeros to four words, so 5 and 6 arrive as the 16 bytes of {5, 6, 0, 0}.
    const auto words = [](std::vector<SInt32> w)
    {
        std::vector<std::uint8_t> bytes(w.size() * 4);
        std::memcpy(bytes.data(), w.data(), bytes.size());
        return bytes;
    };
    EXPECT_EQ(m_group.HostMessage12(1, 2, 3, 4), -33);
    EXPECT_EQ(m_group.HostMessage14(5, 6), 0);
    EXPECT_EQ(m_group.HostMessage19(7, 8, 9), 0);
    EXPECT_EQ(m_group.HostMessage20(10, 11), 0);
    EXPECT_EQ(m_group.HostMessage11(12, 13), 0);
    EXPECT_EQ(m_group.HostMessage15(14, &context), 0);
    ASSERT_EQ(host.EventsNamed("message 12").size(), 1u);
    EXPECT_EQ(host.EventsNamed("message 12")[0].data, words({1, 2, 3, 4}));
    EXPECT_EQ(host.EventsNamed("message 14")[0].data, words({5, 6, 0, 0}));
    EXPECT_EQ(host.EventsNamed("message 19")[0].data, words({7, 8, 9, 0}));
    EXPECT_EQ(host.EventsNamed("message 20")[0].data, words({10, 11, 0, 0}));

    SFicMessage11Record eleven;
    // The size has to match before the copy, so that memcpy stays within the event's bytes.
    ASSERT_EQ(host.EventsNamed("message 11")[0].data.size(), sizeof eleven);
    std::memcpy(&eleven, host.EventsNamed("message 11")[0].data.data(), sizeof eleven);
    EXPECT_EQ(eleven.fA, 12);
    EXPECT_EQ(eleven.fB, 13);
    EXPECT_EQ(eleven.fHostContext, &context); // the whole pointer
    SFicMessage15Record fifteen;
    ASSERT_EQ(host.EventsNamed("message 15")[0].data.size(), sizeof fifteen);
    std::memcpy(&fifteen, host.EventsNamed("message 15")[0].data.data(), sizeof fifteen);
    EXPECT_EQ(fifteen.fA, 14);
    EXPECT_EQ(fifteen.fPointer, &context);
}

TEST_F(HostMessageTest, ExtendedMessageOnlyWhenTheEngineSaysSo)
{
    CProToolsHost host;
    // The group's initialisation binds the engine library; this group is not initialised.
    ASSERT_EQ(BindDAELibAccess(), 0);
    m_group.SetHostCallback(CProToolsHost::HostCallback());
    std::intptr_t out1 = 0;
    SInt32 out2 = 0;
    // The order matters: the first case needs a host that was never given the selector, and a
    // setting stays in place for the cases after it. Code 0 with value 1 switches to message 17;
    // the case with -1 and 1 shows that the value of a failed query is not used.
    const struct
    {
        bool setGestalt;
        SInt16 code;
        SInt32 value;
        const char* message;
    } cases[] = {
        {false, 0, 0, "message 10"}, // the engine does not know the selector
        {true, 0, 0, "message 10"},
        {true, -1, 1, "message 10"},
        {true, 0, 1, "message 17"},
    };
    for (const auto& c : cases)
    {
        if (c.setGestalt)
        {
            host.SetGestalt(FourCC("whsf"), c.code, c.value);
        }
        // Drops the events of the case before, since message 10 comes up three times and exactly
        // one is expected each time. The gestalt setting survives this.
        host.ClearEvents();
        EXPECT_EQ(m_group.HostMessage10(&out1, &out2, 1, 2, 3, 4), 0);
        ASSERT_EQ(host.EventsNamed(c.message).size(), 1u) << c.message;
        SFicMessage10Record record;
        ASSERT_EQ(host.EventsNamed(c.message)[0].data.size(), sizeof record);
        std::memcpy(&record, host.EventsNamed(c.message)[0].data.data(), sizeof record);
        // The record holds the addresses of the caller's outputs, not copies of their values.
        EXPECT_EQ(record.fOut1, &out1);
        EXPECT_EQ(record.fOut2, &out2);
        const bool extended = std::string(c.message) == "message 17";
        // Message 10 uses a record of the same size, with its four numbers left at 0.
        EXPECT_EQ(record.fD, extended ? 4 : 0);
        EXPECT_EQ(record.fC, extended ? 3 : 0);
        EXPECT_EQ(record.fB, extended ? 2 : 0);
        EXPECT_EQ(record.fA, extended ? 1 : 0);
    }
    // Pairs with the bind at the start of the test.
    ReleaseDAELibAccess();
}

} // namespace
