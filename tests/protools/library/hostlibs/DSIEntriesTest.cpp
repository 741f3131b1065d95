/*
 * Exercises the DSI wrappers against a fake host and compares the host's log of library calls with
 * what each wrapper should have caused. InitSADriver and DsiRegisterStatusFeedbackProc bind the
 * library themselves; ResetDSP and DsiCreateListener answer from whatever is bound. The combined
 * host-port command takes one of three paths: entry 224 does the whole job, or single sends and
 * reads surround entry 223, or a wait and a plain command stand in for 223 too. A binding outlives
 * a single call, so the tests release it before they check a fresh one.
 */
#include <gtest/gtest.h>

#include "protools/library/HostLibsTestSupport.h"
#include "protools/library/hostlibs/DSIEntries.h"

using ProToolsStandIn::EFrameworkSet;

namespace
{

TEST_F(HostLibsTest, InitSADriverBindsTheInterfaceOtherWrappersDoNot)
{
    // The third option withholds the DSI library, so a wrapper that binds reports the failed
    // search as -9065, while a plain one reports -2812 for nothing bound.
    StartHost(Options(EFrameworkSet::kFull, true, false));
    EXPECT_EQ(ResetDSP(nullptr), -2812);
    EXPECT_EQ(InitSADriver(), -9065);
    EXPECT_EQ(GetDSILibAccess(), nullptr);
    EXPECT_EQ(DsiRegisterStatusFeedbackProc(nullptr), -9065);

    StartHost();
    EXPECT_EQ(ResetDSP(nullptr), -2812) << "a plain wrapper never binds";
    EXPECT_EQ(DsiCreateListener(1, 2), 0) << "a value entry answers 0, not a code that looks like a handle";
    EXPECT_EQ(GetDSILibAccess(), nullptr);
    EXPECT_EQ(InitSADriver(), 0);
    EXPECT_NE(GetDSILibAccess(), nullptr);
    EXPECT_EQ(ResetDSP(nullptr), 0);
    EXPECT_EQ(DsiCreateListener(1, 2), 0); // a value entry, stubbed by the whole interface
    EXPECT_EQ(LibraryCalls("DSI "),
              (std::vector<std::string>{"DSI InitSADriver", "DSI ResetDSP", "DSI DsiCreateListener"}));

    // Entry 18 serves ResetDSP. The library stays bound without it, so the answer changes from
    // -2812 to -2802.
    DropLibraryEntry(GetDSILibAccess(), 18);
    EXPECT_EQ(ResetDSP(nullptr), -2802);

    ReleaseDSILibAccess();
    EXPECT_EQ(DsiRegisterStatusFeedbackProc(nullptr), 0);
    EXPECT_NE(GetDSILibAccess(), nullptr);
}

// The combined host-port commands, served by the driver or made of single steps.
struct SHostPortCase
{
    const char* what;
    EFrameworkSet set;
    bool dropDataList; // the whole interface without entry 224
    // Nonzero sends the words before the command, zero after it; the reads come last either way.
    UInt8 sendFirst;
    SInt32 sendCount;
    SInt32 readCount;
    std::vector<std::string> calls;
};

TEST_F(HostLibsTest, HostPortCommandsAreEmulatedInOrder)
{
    const SHostPortCase cases[] = {
        {"served", EFrameworkSet::kFull, false, 1, 2, 1, {"DSI DsiDoHostCommandWithDataList"}},
        {"without 224",
         EFrameworkSet::kFull,
         true,
         1,
         2,
         1,
         {"DSI DsiSendLo24of32", "DSI DsiSendLo24of32", "DSI DsiDoHostCommandOnEmptyHostPort",
          "DSI DsiGetLo24ofS32"}},
        {"without 223 and 224",
         EFrameworkSet::kLean,
         false,
         1,
         2,
         1,
         {"DSI DsiSendLo24of32", "DSI DsiSendLo24of32", "DSI DsiWaitHostBit", "DSI DsiDoHostCommand",
          "DSI DsiGetLo24ofS32"}},
        {"words after the command",
         EFrameworkSet::kLean,
         false,
         0,
         1,
         2,
         {"DSI DsiWaitHostBit", "DSI DsiDoHostCommand", "DSI DsiSendLo24of32", "DSI DsiGetLo24ofS32",
          "DSI DsiGetLo24ofS32"}},
        {"no words", EFrameworkSet::kLean, false, 1, 0, 0, {"DSI DsiWaitHostBit", "DSI DsiDoHostCommand"}},
    };
    for (const auto& c : cases)
    {
        StartHost(Options(c.set));
        // The checks below read what the single steps recorded, so each case starts from an empty
        // script.
        m_script = {};
        m_script.readWords[0] = 0x123456;
        // A negative word shows that the sign survives the read.
        m_script.readWords[1] = -5;
        ASSERT_EQ(InitSADriver(), 0);
        if (c.dropDataList)
        {
            DropLibraryEntry(GetDSILibAccess(), 224);
        }
        // Removes InitSADriver from the log, which would otherwise head each expected list.
        m_host->ClearEvents();
        const SInt32 send[] = {11, 22};
        SInt32 read[2] = {};
        EXPECT_EQ(
            DsiDoHostCommandWithDataList(nullptr, 0x8F, c.sendFirst, c.readCount, read, c.sendCount, send), 0)
            << c.what;
        EXPECT_EQ(LibraryCalls("DSI "), c.calls) << c.what;
        // One logged call means entry 224 took the whole command, so no single step has filled the
        // script.
        if (c.calls.size() > 1)
        {
            EXPECT_EQ(m_script.lastCommand, 0x8F) << c.what;
            EXPECT_EQ(m_script.sentCount, c.sendCount) << c.what;
            EXPECT_EQ(m_script.sent[0], c.sendCount > 0 ? 11 : 0) << c.what;
            EXPECT_EQ(read[0], c.readCount > 0 ? 0x123456 : 0) << c.what;
            EXPECT_EQ(read[1], c.readCount > 1 ? -5 : 0) << c.what;
        }
        if (c.set == EFrameworkSet::kLean)
        {
            EXPECT_EQ(m_script.waitedBit, 2) << c.what << ": the command waits for an empty host port";
        }
        ReleaseDSILibAccess();
    }
}

TEST_F(HostLibsTest, HostPortEmulationStopsAtTheFirstFailure)
{
    StartHost(Options(EFrameworkSet::kLean));
    SInt32 read[1] = {};
    const SInt32 send[] = {1, 2};
    EXPECT_EQ(DsiDoHostCommandWithDataList(nullptr, 1, 1, 1, read, 2, send), -2812);
    EXPECT_EQ(DsiDoHostCommandOnEmptyHostPort(nullptr, 1, 10), -2812);

    ASSERT_EQ(InitSADriver(), 0);
    // The first of two sends fails: the second send, the wait, the command and the read are not
    // made, and -33 comes back unchanged.
    m_script.sendAnswer = -33;
    m_host->ClearEvents();
    EXPECT_EQ(DsiDoHostCommandWithDataList(nullptr, 1, 1, 1, read, 2, send), -33);
    EXPECT_EQ(LibraryCalls("DSI "), (std::vector<std::string>{"DSI DsiSendLo24of32"}));

    // Without the single steps the emulation cannot be made.
    DropLibraryEntry(GetDSILibAccess(), 165);
    // A send would still answer -33, so -2802 shows that the missing entry is noticed before a
    // send is made.
    EXPECT_EQ(DsiDoHostCommandWithDataList(nullptr, 1, 1, 1, read, 2, send), -2802);
    DropLibraryEntry(GetDSILibAccess(), 178);
    // Entry 178 is DsiWaitHostBit, which the lean library needs because it has no entry 223.
    EXPECT_EQ(DsiDoHostCommandOnEmptyHostPort(nullptr, 1, 10), -2802);
}

} // namespace
