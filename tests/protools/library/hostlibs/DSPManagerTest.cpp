/*
 * Checks how GetDSPManager obtains the manager interface and how long it is kept. The first
 * successful call binds the library, asks its entry for the object, queries that for the interface
 * and keeps the result; later calls return the same pointer. Failures are not remembered, so the
 * next call tries again. Releasing the library also drops the kept interface, which the fake
 * library's count of live objects makes visible.
 */
#include <gtest/gtest.h>

#include "protools/library/HostLibsTestSupport.h"
#include "protools/library/hostlibs/DSPManager.h"

using ProToolsStandIn::EFrameworkSet;

namespace
{

// Answers -1 when the fake library's counting entry cannot be found, so that a failed lookup is
// not mistaken for zero live objects.
SInt32 LiveDSPManagers()
{
    auto live = FakeLibraryEntry<FakeDSPManagerLiveObjectsProc>(kFicDSPManagerIdentifier,
                                                                kFakeDSPManagerLiveObjectsEntry);
    return live == nullptr ? -1 : live();
}

void AnswerDSPManagerQuery(SInt32 answer)
{
    if (auto set = FakeLibraryEntry<FakeDSPManagerQueryAnswerProc>(kFicDSPManagerIdentifier,
                                                                   kFakeDSPManagerQueryAnswerEntry))
    {
        set(answer);
    }
}

TEST_F(HostLibsTest, WithoutTheLibraryEveryCallTriesAgain)
{
    StartHost(Options(EFrameworkSet::kFull, true, true, false));
    EXPECT_EQ(GetDSPManager(), nullptr);
    EXPECT_EQ(GetDSPManager(), nullptr);
    EXPECT_EQ(GetDSPMgrLibAccess(), nullptr);

    // The library without its entry binds, and answers nothing.
    StartHost(Options(EFrameworkSet::kLean));
    EXPECT_EQ(GetDSPManagerObject(), nullptr);
    EXPECT_EQ(GetDSPManager(), nullptr);
    // The lean library did bind, so it is released here to let the next host's library be bound in
    // its place.
    ReleaseDSPMgrLibAccess();

    StartHost();
    EXPECT_NE(GetDSPManager(), nullptr);
}

TEST_F(HostLibsTest, TheInterfaceIsKeptWithAReferenceUntilTheLibraryGoes)
{
    StartHost();
    IFicDSPManager* manager = GetDSPManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetDSPManager(), manager);
    EXPECT_EQ(m_host->EventsNamed("DSPManager GetDSPManager").size(), 1u) << "asked once";
    // The object lives on in the kept interface alone.
    EXPECT_EQ(LiveDSPManagers(), 1);
    std::intptr_t record = 0;
    EXPECT_EQ(manager->RequestRecord(nullptr, &record), 0);
    EXPECT_EQ(record, 1);

    // Releasing the library gives the interface up first; the next group asks afresh.
    EXPECT_EQ(ReleaseDSPMgrLibAccess(), 0);
    // Zero shows that the kept reference was the last one.
    EXPECT_EQ(LiveDSPManagers(), 0);
    EXPECT_NE(GetDSPManager(), nullptr);
    EXPECT_EQ(m_host->EventsNamed("DSPManager GetDSPManager").size(), 2u);
    ReleaseDSPMgrLibAccess();
}

TEST_F(HostLibsTest, ARefusedQueryKeepsNothing)
{
    StartHost();
    AnswerDSPManagerQuery(-5);
    EXPECT_EQ(GetDSPManager(), nullptr);
    EXPECT_EQ(LiveDSPManagers(), 0) << "only the object's own reference was held, and it is released";
    EXPECT_EQ(GetDSPManager(), nullptr);
    EXPECT_EQ(m_host->EventsNamed("DSPManager GetDSPManager").size(), 2u) << "a refusal is asked again";
    // The refusal lasts until it is reset here; the same library then hands out its interface.
    AnswerDSPManagerQuery(0);
    EXPECT_NE(GetDSPManager(), nullptr);
}

} // namespace
