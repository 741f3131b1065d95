#include <gtest/gtest.h>

#include <functional>

#include "protools/library/HostLibsTestSupport.h"
#include "protools/library/hostlibs/DAEEntries.h"

using ProToolsStandIn::EFrameworkSet;

namespace
{

constexpr OSType kDAETestSelector = 0x76717461; // 'vqta'

// One wrapper of each result kind, and what it answers in each state of the library.
struct SDAEWrapperCase
{
    const char* name;
    std::function<std::intptr_t()> call;
    std::intptr_t notBound;
    bool inLean;        // the lean engine has the entry
    std::intptr_t lean; // the lean engine's answer
    std::intptr_t whole;
};

TEST_F(HostLibsTest, DAEWrappersAnswerByResultKind)
{
    SInt32 nameID = 0;
    const SDAEWrapperCase cases[] = {
        // code: -2812, -2802, else the entry's code sign-extended (an unknown name answers -1)
        {"FicSDSGetNameId", [&] { return FicSDSGetNameId(0, "unknown", &nameID); }, -2812, true, -1, -1},
        {"FicSetUserVal", [] { return FicSetUserVal(1, 2); }, -2812, false, -2802, 0},
        // value: 0 in place of a handle when the call cannot be made
        {"FicGetMaximumRTASQuantum", [] { return FicGetMaximumRTASQuantum(); }, 0, false, 0, 1024},
        {"FicGetCatalog", [] { return FicGetCatalog(7); }, 0, false, 0, 0},
        // flag: 0 ("false") when the call cannot be made
        {"FicPrepareForConnectionsStatus", [] { return FicPrepareForConnectionsStatus(0); }, 0, false, 0, 0},
        {"FicIsAlive", [] { return FicIsAlive(); }, 0, true, 1, 1},
        {"FicDIHasScrubbing", [] { return FicDIHasScrubbing(3); }, 0, false, 0, 0},
    };
    for (const EFrameworkSet set : {EFrameworkSet::kFull, EFrameworkSet::kLean})
    {
        StartHost(Options(set));
        ReleaseDAELibAccess();
        for (const auto& c : cases)
        {
            EXPECT_EQ(c.call(), c.notBound) << c.name << " without the engine";
        }
        ASSERT_EQ(BindDAELibAccess(), 0);
        const bool whole = set == EFrameworkSet::kFull;
        for (const auto& c : cases)
        {
            m_host->ClearEvents();
            EXPECT_EQ(c.call(), whole ? c.whole : c.lean) << c.name;
            EXPECT_EQ(LibraryCalls("DAE ").size(), whole || c.inLean ? 1u : 0u) << c.name;
        }
    }
}

TEST_F(HostLibsTest, DAEWrappersPassArgumentsAndResultsThrough)
{
    StartHost();
    ASSERT_EQ(BindDAELibAccess(), 0);
    SInt32 value = 0;
    m_host->SetGestalt(kDAETestSelector, 0, 4096);
    EXPECT_EQ(FicGestalt(kDAETestSelector, &value), 0);
    EXPECT_EQ(value, 4096);
    m_host->SetGestalt(kDAETestSelector, -4, 0);
    EXPECT_EQ(FicGestalt(kDAETestSelector, &value), -4);

    SInt32 reserved = 0;
    SInt32 found = 0;
    ASSERT_EQ(FicSDSReserveName(0, "Gain", &reserved), 0);
    EXPECT_EQ(FicSDSGetNameId(0, "Gain", &found), 0);
    EXPECT_EQ(found, reserved);
    EXPECT_EQ(FicSDSFreeName(reserved, nullptr), 0);

    const std::intptr_t section = FicCreateCriticalSection();
    EXPECT_NE(section, 0);
    EXPECT_EQ(FicEnterCriticalSection(section), 0);
    EXPECT_EQ(FicLeaveCriticalSection(section), 0);
    EXPECT_EQ(FicDeleteCriticalSection(section), 0);

    m_host->ClearEvents();
    FicPersonalityDoIdle();
    FicDoIdle(); // a stub of the whole engine
    EXPECT_EQ(LibraryCalls("DAE "), (std::vector<std::string>{"DAE FicPersonalityDoIdle", "DAE FicDoIdle"}));

    // An engine without FicIsAlive is not taken for a living one.
    DropLibraryEntry(GetDAELibAccess(), 489);
    EXPECT_EQ(FicIsAlive(), 0);

    // Without the engine an entry without result does nothing.
    ReleaseDAELibAccess();
    m_host->ClearEvents();
    FicPersonalityDoIdle();
    EXPECT_TRUE(LibraryCalls("DAE ").empty());
}

TEST_F(HostLibsTest, StartFicStartsTheDriverThenTheEngine)
{
    // Not registered, and no DAE.framework where the path search looks.
    StartHost(Options(EFrameworkSet::kFull, false));
    SetFrameworkSearchFolders("/nonexistent-tessellar/Applications/Host.app",
                              "/nonexistent-tessellar/Library/Frameworks/");
    EXPECT_EQ(StartFic(), -9064);
    EXPECT_EQ(LibraryCalls(""), (std::vector<std::string>{"DSI InitSADriver"})) << "FicMain is never called";
    EXPECT_NE(GetDSILibAccess(), nullptr);

    StartHost();
    ReleaseDSILibAccess();
    EXPECT_EQ(StartFic(), 0);
    EXPECT_EQ(LibraryCalls(""), (std::vector<std::string>{"DSI InitSADriver", "DAE FicMain"}));
    EXPECT_NE(GetDAELibAccess(), nullptr);

    // An engine without FicMain.
    DropLibraryEntry(GetDAELibAccess(), 0);
    EXPECT_EQ(StartFic(), -2802);
}

} // namespace
