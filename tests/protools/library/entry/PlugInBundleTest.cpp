#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixtures/protools_plugin/ProToolsFixtureProbe.h"
#include "platform/carbon/MacEvents.h"
#include "platform/corefoundation/CFString.h"
#include "platform/protools/DsiRecords.h"
#include "platform/protools/ProToolsHost.h"
#include "protools/library/dsp/DSPHostCode.h"

using ProToolsStandIn::CProToolsHost;

namespace
{

const std::string kBundle = std::string(TESSELLAR_FIXTURES_DIR) + "/protools_plugin/ProToolsFixture.dpm";

// The fixture bundle in a host: its steering entries resolved.
class PlugInBundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT that fails in SetUp makes googletest skip the test body, so the tests can use
        // the host and the function pointers without checking them again.
        ASSERT_TRUE(m_host.Load(kBundle));
        m_setMode = Probe<ProToolsFixtureSetModeProc>("ProToolsFixtureSetMode");
        m_setThrow = Probe<ProToolsFixtureSetThrowProc>("ProToolsFixtureSetThrow");
        m_setLockLevel = Probe<ProToolsFixtureSetLockLevelProc>("ProToolsFixtureSetLockLevel");
        m_takeLog = Probe<ProToolsFixtureTakeLogProc>("ProToolsFixtureTakeLog");
        m_liveGroups = Probe<ProToolsFixtureLiveGroupsProc>("ProToolsFixtureLiveGroups");
        m_sendText = Probe<ProToolsFixtureSendTextProc>("ProToolsFixtureSendText");
        ASSERT_TRUE(m_setMode && m_setThrow && m_setLockLevel && m_takeLog && m_liveGroups && m_sendText);
        // Mode and exception are kept inside the bundle, not in this object, so a new fixture
        // object does not reset them by itself.
        m_setMode(kFixtureNormal);
        m_setThrow(kFixtureThrowNothing);
    }

    void TearDown() override
    {
        // Closes before the count is taken. A test that has closed already, like NewPlugInAnswers,
        // closes a second time here, so ClosePlugIn has to work on a closed plug-in too.
        m_host.ClosePlugIn();
        EXPECT_EQ(m_liveGroups(), 0);
    }

    template <typename Proc> Proc Probe(const char* name)
    {
        // CFStringCreateWithCString hands over a reference, so the name is released once the
        // lookup is done. The address found belongs to the bundle and holds only while that stays
        // loaded. A name that is not found gives null, which the callers check; the cast to Proc
        // is not checked at all.
        CFStringRef text = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
        void* address = CFBundleGetFunctionPointerForName(m_host.Bundle(), text);
        CFRelease(text);
        return reinterpret_cast<Proc>(address);
    }

    // Taking the log also empties it: a call just before an action throws older lines away, so the
    // next call returns the lines of that action alone.
    std::string Log() { return m_takeLog(); }

    CProToolsHost m_host;
    ProToolsFixtureSetModeProc m_setMode = nullptr;
    ProToolsFixtureSetThrowProc m_setThrow = nullptr;
    ProToolsFixtureSetLockLevelProc m_setLockLevel = nullptr;
    ProToolsFixtureTakeLogProc m_takeLog = nullptr;
    ProToolsFixtureLiveGroupsProc m_liveGroups = nullptr;
    ProToolsFixtureSendTextProc m_sendText = nullptr;
};

TEST_F(PlugInBundleTest, NewPlugInAnswers)
{
    const struct
    {
        int mode;
        SInt32 result;
        // Groups alive right after the open: 1 for the open that succeeds, 0 for each one that
        // fails.
        int groupsAfter;
    } cases[] = {
        {kFixtureNormal, 0, 1},
        {kFixtureNoGroup, -7003, 0},
        {kFixtureInitializeThrows, -7400, 0},
        {kFixtureInitializeFails, -7075, 0}, // a failed start is reported, and its group destroyed
        {kFixtureInitializeThrowsInt, -7401, 0},
    };
    for (const auto& c : cases)
    {
        m_setMode(c.mode);
        // Every open is paired with a close in the same pass, so the next mode starts with no
        // plug-in open; after a failed open the close has to cope with there being no group.
        EXPECT_EQ(m_host.NewPlugIn(), c.result) << c.mode;
        EXPECT_EQ(m_liveGroups(), c.groupsAfter) << c.mode;
        m_host.ClosePlugIn();
        EXPECT_EQ(m_liveGroups(), 0) << c.mode;
    }
    // The plug-in keeps its own reference to the bundle only while it is open.
    EXPECT_EQ(CFGetRetainCount(m_host.Bundle()), 1);
}

TEST_F(PlugInBundleTest, LookupAndTheCallback)
{
    ASSERT_EQ(m_host.Start(), 0);
    // The nine gaps in the numbering, the first number past the last routine, and the largest
    // unsigned value, which a signed range check would take for -1.
    for (const UInt32 selector : {11u, 13u, 21u, 26u, 34u, 60u, 61u, 106u, 107u, 174u, 0xFFFFFFFFu})
    {
        void* routine = reinterpret_cast<void*>(1);
        EXPECT_EQ(m_host.LookUp(selector, &routine), -9007) << selector;
        EXPECT_EQ(routine, nullptr);
    }
    // After Start the plug-in can reach the host's callback, so text sent from inside the bundle
    // arrives in the host's message log.
    EXPECT_EQ(m_sendText("from the plug-in"), 0);
    ASSERT_EQ(m_host.MessageLog().GetMessageCount(), 1);
}

// Each row: how the host calls, what it answers, and what reaches the group (with the lock when
// it is taken).
struct SRoutineCase
{
    const char* name;
    int lockLevel;
    // Makes the host's call when the loop runs the row, not when the table is built, so the lock
    // level and the log can be prepared first.
    std::function<std::intptr_t(CProToolsHost&)> call;
    // Wide enough for a pointer answer; the codes of the other routines are widened to it.
    std::intptr_t result;
    // The exact log text. A pointer reads 1 in it and a null pointer 0, as in
    // DrawView(1417228337,7,0) for a null rectangle.
    const char* reached;
};

TEST_F(PlugInBundleTest, EverySelectorKindReachesItsTarget)
{
    ASSERT_EQ(m_host.Start(), 0);
    // Static so that lambdas with an empty capture list can name them, and so that the pointers
    // handed to the host stay valid from row to row.
    static SInt16 half;
    static SInt32 word;
    static char text[8];
    static SFicPlugInChunk chunk;
    static SFicPlugInSpec spec;
    static UInt8 byte = 9;
    // The log prints it in decimal, as 1417228337.
    const UInt32 type = 0x54793031; // 'Ty01'
    // Needs 41 bits, so an answer cut to 32 bits would not match: selector 73 has to return
    // 0x123456789A1.
    const std::intptr_t far = 0x123456789A0;
    // The last rows fix where locking starts. Selector 0 takes the lock at 99 but not at 98, and
    // 47 takes it at 99; 75 and 105 still run without it at 99, while 75 and 144 take it at 100.
    // The rows run at level 0 show no lock lines.
    const SRoutineCase cases[] = {
        // Group operations.
        {"6 identity", 99,
         [](CProToolsHost& h)
         {
             // These only give the routine somewhere to write; the log shows the first argument
             // alone.
             UInt32 m, p, t;
             return h.Call<SInt32, UInt32*, UInt32*, UInt32*>(6, 1, &m, &p, &t);
         },
         0, "EnterGroupLock\nGetTypeIdentity(1)\nLeaveGroupLock\n"},
        {"22 count", 0, [](CProToolsHost& h) { return h.Call<SInt16*>(22, &half); }, 0, "CountTypes()\n"},
        {"19 create", 99, [=](CProToolsHost& h) { return h.Call<UInt32, SInt32*>(19, type, &word); }, 0,
         "EnterGroupLock\nCreateInstance(1417228337)\nLeaveGroupLock\n"},
        // Type operations.
        {"5 type name", 0, [=](CProToolsHost& h) { return h.Call<UInt32, SInt32, char*>(5, type, 7, text); },
         0, "GetTypeName(1417228337,7,1)\n"},
        // Instance operations.
        {"45 control value", 0,
         [=](CProToolsHost& h) { return h.Call<UInt32, SInt32, SInt32, SInt32*>(45, type, 7, 3, &word); }, 0,
         "GetControlValue(1417228337,7,3)\n"},
        {"23 port count", 0,
         [=](CProToolsHost& h) { return h.Call<UInt32, SInt32, SInt16>(23, type, 7, -2); }, 0,
         "SetInputPortCount(1417228337,7,-2)\n"},
        {"66 chunk", 0,
         [=](CProToolsHost& h)
         { return h.Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(66, type, 7, 0x656C636B, &chunk); },
         0, "GetChunk(1417228337,7,1701602155,1)\n"},
        {"48 origin by value", 0,
         [=](CProToolsHost& h) {
             // Passed by value as a small structure, so both halves have to arrive, in the order
             // 3, -4.
             return h.Call<UInt32, SInt32, Point>(48, type, 7, Point{3, -4});
         },
         0, "SetViewOrigin(1417228337,7,3,-4)\n"},
        // Every type.
        {"7 sample rate", 0, [](CProToolsHost& h) { return h.Call<SInt32>(7, 48000); }, 0,
         "SetSampleRate(48000)\n"},
        {"69 flag", 0, [](CProToolsHost& h) { return h.Call<UInt8>(69, 1); }, 0, "SetInstanceFlagA(1)\n"},
        {"122 host pointer", 0, [=](CProToolsHost& h) { return h.Call<SInt32, std::intptr_t>(122, 5, far); },
         0, "SetInstanceValue(5,1)\n"},
        // Reordered and packed arguments.
        {"59 reorder", 0,
         [=](CProToolsHost& h)
         { return h.Call<SInt32, UInt32, SInt32, SInt32, SInt16*>(59, 10, type, 20, 30, &half); },
         0, "HostRequest59(1417228337,20,10,30,1)\n"},
        {"90 control specifier", 0,
         [=](CProToolsHost& h)
         { return h.Call<SInt32, SInt32, SInt32, SInt32, char*, SInt32>(90, 1, 2, 3, 4, text, 5); },
         0, "HostRequest90(1,2,3,4,1,5)\n"},
        {"96 parameter specifier", 0,
         [](CProToolsHost& h)
         { return h.Call<SInt32, SInt32, SInt16, SInt16, SInt16, SInt16*>(96, 1, 2, 3, 4, 5, &half); },
         0, "HostRequest96(1,2,3,4,5,1)\n"},
        {"97 parameter specifier", 0,
         [](CProToolsHost& h) {
             return h.Call<SInt32, SInt32, SInt16, SInt16, SInt16, SInt16, char*>(97, 1, 2, 3, 4, 5, 6, text);
         },
         0, "HostRequest97(1,2,3,4,5,6,1)\n"},
        {"121 process specifier", 0,
         [](CProToolsHost& h)
         { return h.Call<SInt32, SInt32, UInt32, SInt16, SInt16, SInt16>(121, 1, 2, 3, 4, 5, 6); },
         0, "HostRequest121(1,2,3,4,5,6)\n"},
        {"131 control specifier", 0,
         [](CProToolsHost& h) {
             return h.Call<SInt32, SInt32, SInt32, char*, SInt32, UInt32, SInt16*>(131, 1, 2, 3, text, 4, 5,
                                                                                   &half);
         },
         0, "HostRequest131(1,2,3,1,4,5,1)\n"},
        {"138 stems in the host's order", 0,
         [](CProToolsHost& h) {
             // The log starts with 1 for the spec pointer, followed by the five numbers in the
             // order given here.
             return h.Call<SFicPlugInSpec*, SInt32, SInt32, SInt32, SInt32, SInt32>(138, &spec, 1, 2, 3, 4,
                                                                                    5);
         },
         0, "MatchPlugInSpecStems(1,1,2,3,4,5)\n"},
        // Pointer answers.
        {"73 pointer", 0, [=](CProToolsHost& h) { return h.CallForPointer(73, type, 7, 1); }, far + 1,
         "HostRequest73(1417228337,7,1)\n"},
        {"74 null pointer", 0, [=](CProToolsHost& h) { return h.CallForPointer(74, type, 7, 1); }, 0,
         "HostRequest74(1417228337,7,1)\n"},
        // Routines that reach nothing.
        {"43", 99, [](CProToolsHost& h) { return h.Call<SInt32>(43, 1); }, 0, ""},
        {"116", 99, [](CProToolsHost& h) { return h.Call<>(116); }, 0, ""},
        {"98", 99,
         [](CProToolsHost& h)
         {
             // Set on each run, since the variable is static and 0 is the value the routine has to
             // write. If the byte stays 9, the lambda answers -1 and the row fails.
             byte = 9;
             SInt32 r = h.Call<SInt32, SInt32, SInt32, UInt8*>(98, 1, 2, 3, &byte);
             return byte == 0 ? r : -1;
         },
         0, ""},
        // Lock levels.
        {"0 at 99", 99, [=](CProToolsHost& h) { return h.Call<UInt32, SInt32, Rect*>(0, type, 7, nullptr); },
         0, "EnterGroupLock\nDrawView(1417228337,7,0)\nLeaveGroupLock\n"},
        {"0 at 98", 98, [=](CProToolsHost& h) { return h.Call<UInt32, SInt32, Rect*>(0, type, 7, nullptr); },
         0, "DrawView(1417228337,7,0)\n"},
        {"47 at 99", 99,
         [=](CProToolsHost& h) { return h.Call<UInt32, SInt32, OpaqueGrafPtr*>(47, type, 7, nullptr); }, 0,
         "EnterGroupLock\nSetViewPort(1417228337,7,0)\nLeaveGroupLock\n"},
        {"75 at 99", 99, [](CProToolsHost& h) { return h.Call<>(75); }, 0, "GetGroupKind()\n"},
        {"75 at 100", 100, [](CProToolsHost& h) { return h.Call<>(75); }, 0,
         "EnterGroupLock\nGetGroupKind()\nLeaveGroupLock\n"},
        {"105 at 99", 99,
         [=](CProToolsHost& h) { return h.Call<UInt32, SInt32, SInt32*>(105, type, 7, &word); }, 0,
         "HostRequest105(1417228337,7)\n"},
        {"144 at 100", 100, [=](CProToolsHost& h) { return h.Call<UInt32, SInt32>(144, type, 7); }, 0,
         "EnterGroupLock\nHostRequest144(1417228337,7)\nLeaveGroupLock\n"},
        // A level changed by the operation itself: the lock is left exactly when it was entered.
        {"150 turning the level off", 99,
         [=](CProToolsHost& h) { return h.Call<UInt32, SInt32>(150, type, 7); }, 0,
         "EnterGroupLock\nHostRequest150(1417228337,7)\nLeaveGroupLock\n"},
        {"150 turning the level on", 0,
         [=](CProToolsHost& h) { return h.Call<UInt32, SInt32>(150, type, 7); }, 0,
         "HostRequest150(1417228337,7)\n"},
        {"144 at 0", 0, [=](CProToolsHost& h) { return h.Call<UInt32, SInt32>(144, type, 7); }, 0,
         "HostRequest144(1417228337,7)\n"},
    };
    for (const auto& c : cases)
    {
        // Set again for each row, because selector 150 changes the level while it runs.
        m_setLockLevel(c.lockLevel);
        Log();
        EXPECT_EQ(c.call(m_host), c.result) << c.name;
        EXPECT_EQ(Log(), c.reached) << c.name;
    }
    // The group's defaults answer what the fixture leaves alone; the lock is taken around them too.
    m_setLockLevel(1);
    // The extra parentheses keep the commas of the template argument list from splitting the
    // macro's arguments.
    EXPECT_EQ((m_host.Call<UInt32, SInt32, EventRecord*>(1, type, 7, nullptr)), 0);
    EXPECT_EQ(Log(), "EnterGroupLock\nLeaveGroupLock\n");
}

TEST_F(PlugInBundleTest, AThrowingRoutineAnswersItsCodeAndTheHostStaysUp)
{
    ASSERT_EQ(m_host.Start(), 0);
    const struct
    {
        int what;
        int lockLevel;
        std::intptr_t result;
    } cases[] = {
        {kFixtureThrowDAEError, 0, -7125},
        {kFixtureThrowBadAlloc, 99, -9006},
        {kFixtureThrowInt, 99, -7401},
    };
    SInt16 count = 0;
    for (const auto& c : cases)
    {
        m_setLockLevel(c.lockLevel);
        Log();
        // Armed just before the call it is meant for. The exception goes off once, which is why
        // the last call of this test works again without anything being disarmed.
        m_setThrow(c.what);
        // The operation logs itself before it throws, and it does so inside the lock, so the
        // exception has to pass the code that leaves the lock before it is turned into a result
        // code.
        EXPECT_EQ(m_host.Call<SInt16*>(22, &count), c.result) << c.what;
        // The lock taken is left again.
        EXPECT_EQ(Log(),
                  c.lockLevel != 0 ? "EnterGroupLock\nCountTypes()\nLeaveGroupLock\n" : "CountTypes()\n");
    }
    // Pointer routines answer null on any failure.
    m_setThrow(kFixtureThrowDAEError);
    EXPECT_EQ(m_host.CallForPointer(73, 1, 7, 1), 0);
    // And the plug-in goes on working.
    EXPECT_EQ(m_host.Call<SInt16*>(22, &count), 0);
    // 2 is the fixture's own count, where the default operation gives 0, so this call did reach
    // the fixture's group.
    EXPECT_EQ(count, 2);
}

// The host finds the bundle's DSP commands by name; before it has given the plug-in a DSP, no chip
// has the plug-in as its client and they answer nothing.
TEST_F(PlugInBundleTest, TheDSPCommandsAreExportedAndFindNoClientBeforeTheHostAsks)
{
    ASSERT_EQ(m_host.NewPlugIn(), 0);
    using GetLoLongProc = SInt32 (*)(SDsiDSPRecord*);
    using SendLoLongProc = void (*)(SDsiDSPRecord*, SInt32);
    using DoHostCommandProc = void (*)(SDsiDSPRecord*, SInt16);
    // The types given to Probe must match the exported functions exactly, as nothing checks them
    // when the address is cast.
    const auto getLoLong = Probe<GetLoLongProc>("CDSPGetLoLong");
    const auto sendLoLong = Probe<SendLoLongProc>("CDSPSendLoLong");
    const auto doHostCommand = Probe<DoHostCommandProc>("CDSPDoHostCommand");
    const auto dispatcher = Probe<DSPDispatcherProc>("Dispatcher");
    ASSERT_TRUE(getLoLong && sendLoLong && doHostCommand && dispatcher);

    // Both records start zeroed; the chip gets a card so that following fCard does not meet a null
    // pointer.
    SDsiCardRecord card{};
    card.fCardType = 21;
    SDsiDSPRecord chip{};
    chip.fCard = &card;
    EXPECT_EQ(getLoLong(nullptr), 0);
    EXPECT_EQ(getLoLong(&chip), 0);
    // These commands return nothing, so all that is shown is that they come back, for a chip
    // without a client and, in the last call, for a null chip.
    sendLoLong(&chip, 5);
    doHostCommand(&chip, 5);
    doHostCommand(nullptr, 5);

    // Only its address matters: the dispatcher has to return fRoutine unchanged, as a number.
    int routine = 0;
    SDispatcherRecord record{};
    record.fCommand = 1;
    record.fRequest = kDispatcherChooseRoutine;
    record.fChoose.fSelector = 256;
    record.fChoose.fRoutine = &routine;
    EXPECT_EQ(dispatcher(&record), reinterpret_cast<std::intptr_t>(&routine))
        << "the plug-in's choice stands";
    // The same record with another request: fChoose is still filled in but must not be answered.
    record.fRequest = kDispatcherAfterPauseShell;
    EXPECT_EQ(dispatcher(&record), 0);
    EXPECT_EQ(dispatcher(nullptr), 0);
}

} // namespace
