// One clock for a window's thread: whatever the thread does for a skin is charged to it, the
// innermost skin's work first, the user's time in a modal run to no one; the skins of a thread are
// bounded together, each to a fair part; a skin beyond its share has its timers wait, and one that
// spends its share window after window is stopped; a load goes no further once its time is spent.
// Time comes from a manual clock, which stands for the thread's processor time as well.

#include "core/ManualTimeSource.h"
#include "core/MessageLog.h"
#include "core/ScriptRun.h"
#include "core/SkinShare.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace SkinShareTest
{

using Velto::Core::CSkinActivity;
using Velto::Core::CSkinShare;
using Velto::Core::CSkinWorkFrame;
using EExcess = CSkinShare::EExcess;

struct CClock
{
    Velto::System::CManualTimeSource source;
    Velto::System::CScopedTimeSource scoped{source};
    CClock() { source.AdvanceMilliseconds(100000); }
    void Pass(std::uint32_t ms) { source.AdvanceMilliseconds(ms); }
    std::int64_t WorkMs() const
    {
        return static_cast<std::int64_t>(Velto::Core::GetWorkTime() / 1'000'000);
    }
};

// A run of the skin's scripts that would take `ms`, looked at every millisecond: how long it ran
// before its skin's share ended it.
std::uint32_t RunScript(CSkinActivity& skin, CClock& clock, std::uint32_t ms, EExcess* excess = nullptr)
{
    skin.BeginScript();
    std::uint32_t ran = 0;
    EExcess seen = EExcess::kNone;
    while (ran < ms && (seen = skin.GetShare().CheckRunning()) == EExcess::kNone)
    {
        clock.Pass(1);
        ++ran;
    }
    skin.EndScript();
    if (excess != nullptr)
        *excess = seen;
    return ran;
}

// Work of the skin that is no script (a tick of its timers), when its timers may tick.
bool Tick(CSkinActivity& skin, CClock& clock, std::uint32_t ms)
{
    if (!skin.MayTick())
        return false;
    const CSkinWorkFrame work(&skin.GetShare());
    clock.Pass(ms);
    return true;
}

// Two skins spinning by turns, a skin beside a light one, and sixteen light skins: together the
// thread's skins take at most half of it over four seconds, the heavy ones stop at their part
// (what leaves each light one what it takes), and the light ones go on.
TEST(SkinShare, TheSkinsOfAThreadAreBoundedTogetherEachToAFairPart)
{
    struct SCase
    {
        const char* name;
        std::vector<std::uint32_t> runMs; // what each skin's run would take, at every turn
        std::vector<bool> stopped;        // whether each is stopped after 4 s
        std::uint32_t mostTogetherMs;     // what they took together, at most
    };
    const SCase cases[] = {
        {"two skins spinning", {100, 100}, {true, true}, 2000},
        // The light one takes its 5 ms at every turn, after the spinning one stopped as well.
        {"a spinning skin beside a light one", {100, 5}, {true, false}, 2150},
        {"sixteen light skins", std::vector<std::uint32_t>(16, 1), std::vector<bool>(16, false), 2000},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CClock clock;
        std::vector<std::unique_ptr<CSkinActivity>> skins;
        for (std::size_t i = 0; i < c.runMs.size(); ++i)
        {
            skins.push_back(std::make_unique<CSkinActivity>());
            skins.back()->MarkFirstFrame();
        }
        std::uint32_t together = 0;
        // Each turn of the loop every skin runs once, then 50 ms pass idle: 4 s in all.
        for (std::uint32_t passed = 0; passed < 4000;)
        {
            for (std::size_t i = 0; i < skins.size(); ++i)
            {
                CSkinActivity& skin = *skins[i];
                if (skin.IsStopped())
                    continue;
                EExcess excess = EExcess::kNone;
                const std::uint32_t ran = RunScript(skin, clock, c.runMs[i], &excess);
                together += ran;
                passed += ran;
                skin.StopFor(excess);
            }
            clock.Pass(50);
            passed += 50;
        }
        EXPECT_LE(together, c.mostTogetherMs + c.runMs.size());
        for (std::size_t i = 0; i < skins.size(); ++i)
            EXPECT_EQ(skins[i]->IsStopped(), c.stopped[i]) << "skin " << i << ": " << skins[i]->GetStopReason();
    }
}

// Both spinning skins stop at their part, with the reason that names it; before, each took its own
// share of two seconds, and together the whole thread.
TEST(SkinShare, ASkinBeyondItsPartOfTheWindowIsToldSo)
{
    CClock clock;
    CSkinActivity first("a.xml");
    CSkinActivity second("b.xml");
    first.MarkFirstFrame();
    second.MarkFirstFrame();
    first.MarkScripted();
    EExcess excess = EExcess::kNone;
    std::uint32_t taken = 0;
    for (int turn = 0; turn < 20 && excess == EExcess::kNone; ++turn)
    {
        taken += RunScript(first, clock, 100, &excess);
        if (excess == EExcess::kNone)
            RunScript(second, clock, 100);
    }
    first.StopFor(excess);
    EXPECT_EQ(excess, EExcess::kWindow);
    EXPECT_NEAR(taken, 1000, 101);
    EXPECT_EQ(first.DescribeStop(), "Error: Script stopped: the window's skins took more than 2000 ms of its time in "
                                    "4000 ms, and this skin more than its part (1000 ms), in a.xml");
}

// Nearly all of its share window after window (here 1.9 s of every 4 s) stops a skin after about
// thirty seconds, and freezes its timers; an animation at a third of the thread goes on.
TEST(SkinShare, ASkinThatSpendsItsShareWindowAfterWindowIsStopped)
{
    struct SCase
    {
        const char* name;
        std::uint32_t workMs; // what each tick takes
        std::uint32_t idleMs; // between ticks
        bool stopped;         // within two minutes
    };
    const SCase cases[] = {
        {"nineteen twentieths of its share", 95, 105, true},
        {"an animation at a third of the thread", 10, 20, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CClock clock;
        CSkinActivity skin("a.xml");
        std::vector<std::string> reports;
        skin.SetReporter([&](int, const std::string& text) { reports.push_back(text); });
        skin.MarkFirstFrame();
        std::uint32_t passed = 0;
        std::uint32_t stoppedAt = 0;
        while (passed < 120000 && stoppedAt == 0)
        {
            if (!Tick(skin, clock, c.workMs))
                stoppedAt = skin.GetShare().IsFrozen() ? passed : 0;
            clock.Pass(c.idleMs);
            passed += c.workMs + c.idleMs;
        }
        EXPECT_EQ(stoppedAt != 0, c.stopped) << stoppedAt;
        EXPECT_EQ(skin.IsStopped(), c.stopped);
        if (!c.stopped)
        {
            EXPECT_TRUE(reports.empty()) << reports.front();
            continue;
        }
        EXPECT_GT(stoppedAt, 27000u);
        EXPECT_LT(stoppedAt, 32000u);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], "Error: Skin stopped: the skin took more than 13500 ms of the window's time in 30000 ms "
                              "(its timers no longer run), in a.xml");
        clock.Pass(60000);
        EXPECT_FALSE(skin.MayTick()) << "frozen for good";
    }
}

// A skin without scripts whose work goes beyond its share (formulas a fast curve drives) is
// slowed: its timers wait until it is back within its share, said once.
TEST(SkinShare, ASkinBeyondItsShareHasItsTimersWait)
{
    CClock clock;
    CSkinActivity skin("f.xml");
    std::vector<std::string> reports;
    skin.SetReporter([&](int, const std::string& text) { reports.push_back(text); });
    skin.MarkFirstFrame();
    int ticks = 0;
    int waited = 0;
    // A tick of 30 ms every 10 ms it may: it would take three quarters of the thread.
    for (std::uint32_t passed = 0; passed < 12000; passed += 10)
    {
        if (Tick(skin, clock, 30))
        {
            ++ticks;
            passed += 30;
        }
        else
        {
            ++waited;
        }
        clock.Pass(10);
    }
    EXPECT_GT(waited, 0);
    // Half of twelve seconds, in ticks of 30 ms: about two hundred, each going beyond by one.
    EXPECT_GE(ticks, 190);
    EXPECT_LE(ticks, 212);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Warning: Skin slowed: the skin took more than 2000 ms of the window's time in 4000 ms: its "
                          "timers wait for its share, in f.xml");
    EXPECT_FALSE(skin.IsStopped());
}

// Time goes to the innermost work: another skin's work inside one's (a timer that fires inside a
// message box its script opened) is that skin's, the user's time in the box is no one's, and the
// work time a run is bounded by leaves out the holds that began inside it, each counted once.
TEST(SkinShare, TheInnermostWorkIsChargedAndTheUsersTimeIsNoOnes)
{
    CClock clock;
    CSkinActivity a;
    CSkinActivity b;
    a.MarkFirstFrame();
    b.MarkFirstFrame();
    const std::int64_t start = clock.WorkMs();
    std::int64_t innerWork = 0;
    {
        const CSkinWorkFrame aWork(&a.GetShare(), CSkinWorkFrame::EKind::kScript);
        clock.Pass(100);
        {
            const Velto::Core::CUserHoldScope box;
            clock.Pass(1000); // the user reads (within the window of four seconds)
            const std::int64_t innerStart = clock.WorkMs();
            {
                const CSkinWorkFrame bWork(&b.GetShare());
                clock.Pass(300);
                {
                    const Velto::Core::CUserHoldScope nestedBox;
                    clock.Pass(500);
                }
                clock.Pass(200);
            }
            innerWork = clock.WorkMs() - innerStart;
            clock.Pass(1000);
        }
        clock.Pass(100);
    }
    EXPECT_EQ(a.GetShare().GetSpentInWindow(), 200 * 1'000'000);
    EXPECT_EQ(b.GetShare().GetSpentInWindow(), 500 * 1'000'000);
    EXPECT_EQ(innerWork, 500) << "the nested box is left out of the work inside the outer one";
    EXPECT_EQ(clock.WorkMs() - start, 200) << "the whole box is left out of the work around it, once";
    // Work another process did while the thread waited for it is the innermost skin's.
    {
        const CSkinWorkFrame aWork(&a.GetShare());
        Velto::Core::ChargeWaitedWork(250 * 1'000'000);
    }
    EXPECT_EQ(a.GetShare().GetSpentInWindow(), 450 * 1'000'000);
}

// Before its first frame a skin's work (its model read ahead, its load with its nested skins and
// scripts) has four seconds; after it, a load goes no further once the skin is beyond its share.
TEST(SkinShare, ALoadGoesNoFurtherOnceItsTimeIsSpent)
{
    CClock clock;
    CSkinActivity skin;
    EXPECT_FALSE(CSkinShare::IsLoadBeyond()) << "outside a skin's work";
    {
        const CSkinWorkFrame preload(&skin.GetShare());
        clock.Pass(1500);
    }
    {
        const CSkinWorkFrame load(&skin.GetShare());
        clock.Pass(2000);
        {
            const CSkinWorkFrame script(&skin.GetShare(), CSkinWorkFrame::EKind::kScript);
            clock.Pass(400);
        }
        EXPECT_FALSE(CSkinShare::IsLoadBeyond());
        {
            const Velto::Core::CUserHoldScope box;
            clock.Pass(60000);
            EXPECT_FALSE(CSkinShare::IsLoadBeyond()) << "the user's time is no part of it";
        }
        clock.Pass(101);
        EXPECT_TRUE(CSkinShare::IsLoadBeyond());
    }
    EXPECT_EQ(skin.GetShare().Check(), EExcess::kNone) << "the scripts' own budget is not spent";
    skin.MarkFirstFrame();
    const CSkinWorkFrame later(&skin.GetShare());
    clock.Pass(1000);
    EXPECT_FALSE(CSkinShare::IsLoadBeyond());
    clock.Pass(1000);
    EXPECT_TRUE(CSkinShare::IsLoadBeyond());
}

} // namespace SkinShareTest
