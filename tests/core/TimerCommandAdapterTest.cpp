/*
 * Checks an adapter that turns any number of Execute calls into at most one run of its command per
 * timer tick. Execute only marks a request, and the provider's tick runs the command and clears
 * the mark. The adapter registers itself when constructed and unregisters when destroyed. The fake
 * provider ticks on demand, so the counts are exact.
 */
#include "core/TimerCommandAdapter.h"

#include "FakeTimerProvider.h"
#include "TimingTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using TessellarTest::CCountingCommand;
using TessellarTest::CFakeTimerProvider;
using Velto::System::CTimerCommandAdapter;

TEST(CTimerCommandAdapter, CoalescesRequestsIntoOneRunPerTick)
{
    CFakeTimerProvider provider;
    CCountingCommand command;
    CTimerCommandAdapter adapter(&provider, &command, Velto::Core::kBorrowed);
    // Construction alone makes the one registration, with a default period of 50.
    ASSERT_EQ(provider.GetCount(), 1u);
    EXPECT_EQ(provider.GetPeriod(provider.GetOnly()), 50);

    provider.TickAll();
    EXPECT_EQ(command.GetCount(), 0) << "nothing was requested";
    // Ten requests before a tick produce one run. The tick after that adds none, because the
    // request was used up.
    for (int i = 0; i < 10; ++i)
        adapter.Execute();
    provider.TickAll();
    EXPECT_EQ(command.GetCount(), 1);
    provider.TickAll();
    EXPECT_EQ(command.GetCount(), 1);
}

TEST(CTimerCommandAdapter, PausedKeepsRequestPending)
{
    CFakeTimerProvider provider;
    CCountingCommand command;
    CTimerCommandAdapter adapter(&provider, &command, Velto::Core::kBorrowed);
    adapter.SetPaused(true);
    adapter.Execute();
    provider.TickAll();
    EXPECT_EQ(command.GetCount(), 0);
    // A tick during the pause must not consume the request, so the first tick after the pause runs
    // the command without another Execute.
    EXPECT_TRUE(adapter.IsPending());
    adapter.SetPaused(false);
    provider.TickAll();
    EXPECT_EQ(command.GetCount(), 1);
}

TEST(CTimerCommandAdapter, RefreshTimeReplacesTheRegistration)
{
    CFakeTimerProvider provider;
    CCountingCommand command;
    CTimerCommandAdapter adapter(&provider, &command, Velto::Core::kBorrowed);
    adapter.SetRefreshTime(100);
    EXPECT_EQ(adapter.GetRefreshTime(), 100);
    // The count is still 1, so the old registration was removed and not left beside the new one,
    // which would tick the adapter twice.
    ASSERT_EQ(provider.GetCount(), 1u);
    EXPECT_EQ(provider.GetPeriod(provider.GetOnly()), 100);
    adapter.Execute();
    provider.TickAll();
    EXPECT_EQ(command.GetCount(), 1);
}

TEST(CTimerCommandAdapter, DestructionUnregistersAndReleasesOwnedCommand)
{
    CFakeTimerProvider provider;
    std::atomic<int> destroyed{0};
    CCountingCommand borrowed(&destroyed);
    {
        CTimerCommandAdapter owning(&provider, new CCountingCommand(&destroyed), Velto::Core::kOwned);
        CTimerCommandAdapter borrowing(&provider, &borrowed, Velto::Core::kBorrowed);
        EXPECT_EQ(provider.GetCount(), 2u);
    }
    EXPECT_EQ(provider.GetCount(), 0u);
    // The borrowed command uses the same counter and is destroyed at the end of the test, so a
    // count of 1 here stands for the owned command alone.
    EXPECT_EQ(destroyed.load(), 1) << "only the owned command goes with its adapter";
}

} // namespace
