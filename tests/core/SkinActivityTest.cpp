// What a skin's runs are allowed on the GUI thread: the share of the thread its scripts take over a
// window of time and before its first frame, the work that waits while the skin (or any skin's
// script or action) is on the stack, and what a fault's report finds there. Time comes from a
// manual clock, which stands for the thread's processor time as well.

#include "core/ManualTimeSource.h"
#include "core/ScriptRun.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace SkinActivityTest
{

using Velto::Core::CSkinActivity;
using Velto::Core::CSkinWorkScope;

struct CClock
{
    Velto::System::CManualTimeSource source;
    Velto::System::CScopedTimeSource scoped{source};
    void Pass(std::uint32_t ms) { source.AdvanceMilliseconds(ms); }
};

// A run of the skin's scripts that takes `ms`, checked for its share at every millisecond of it:
// answers how long it ran before the share ended it (all of it when it did not).
std::uint32_t RunScript(CSkinActivity& skin, CClock& clock, std::uint32_t ms)
{
    skin.BeginScript();
    std::uint32_t ran = 0;
    while (ran < ms && skin.GetShare().CheckRunning() == Velto::Core::CSkinShare::EExcess::kNone)
    {
        clock.Pass(1);
        ++ran;
    }
    skin.EndScript();
    return ran;
}

TEST(SkinActivity, ItsScriptsTogetherTakeTheirShareOfTheThread)
{
    struct SStep
    {
        std::uint32_t idleMs; // before the run
        std::uint32_t runMs;  // what the run would take
        std::uint32_t ranMs;  // what it may take
    };
    struct SCase
    {
        const char* name;
        bool firstFrameShown;
        std::vector<SStep> steps;
    };
    const SCase cases[] = {
        {"before the first frame, two seconds in all", false, {{0, 900, 900}, {5000, 900, 900}, {5000, 900, 200}}},
        {"after it, half of any four seconds", true, {{0, 1500, 1500}, {1000, 900, 500}, {4000, 900, 900}}},
        {"many short runs add up", true, {{0, 400, 400}, {10, 400, 400}, {10, 400, 400}, {10, 400, 400}, {10, 400, 400}, {10, 400, 0}}},
        {"a run counts, whole, where it ends", true, {{0, 1999, 1999}, {3900, 10, 1}, {200, 10, 10}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CClock clock;
        clock.Pass(100000);
        CSkinActivity skin;
        if (c.firstFrameShown)
            skin.MarkFirstFrame();
        int n = 0;
        for (const SStep& step : c.steps)
        {
            clock.Pass(step.idleMs);
            EXPECT_EQ(RunScript(skin, clock, step.runMs), step.ranMs) << "run " << n++;
        }
    }
}

TEST(SkinActivity, ARunNestedInAnotherOfTheSkinCountsOnce)
{
    CClock clock;
    CSkinActivity skin;
    skin.MarkFirstFrame();
    skin.BeginScript();
    clock.Pass(600);
    EXPECT_EQ(RunScript(skin, clock, 600), 600u) << "inside the outer run";
    EXPECT_TRUE(skin.IsRunningScript());
    clock.Pass(600);
    skin.EndScript();
    EXPECT_FALSE(skin.IsRunningScript());
    EXPECT_DOUBLE_EQ(skin.GetShare().GetLeftMs(), 200.0);
}

TEST(SkinActivity, AStopKeepsItsFirstReasonAndIsReportedOnce)
{
    CSkinActivity skin("skins/a.xml");
    EXPECT_FALSE(skin.TakeStopReport());
    skin.Stop("first");
    skin.Stop("second");
    EXPECT_TRUE(skin.IsStopped());
    EXPECT_EQ(skin.GetStopReason(), "first");
    EXPECT_TRUE(skin.TakeStopReport());
    EXPECT_FALSE(skin.TakeStopReport());
}

// What waits for a skin waits for its outermost script or action; what waits for any run waits for
// the thread's outermost run of any skin (after what those runs retired is deleted). A teardown is
// no run: nothing waits for it.
TEST(SkinActivity, WorkWaitsForTheRunsItWouldPullFromUnder)
{
    struct CRetired : Velto::Core::IDestroy
    {
        explicit CRetired(std::string& noted) : noted(noted) {}
        ~CRetired() override { noted += "deleted "; }
        std::string& noted;
    };
    const auto skin = std::make_shared<CSkinActivity>();
    const auto other = std::make_shared<CSkinActivity>();
    std::string noted;
    skin->WhenIdle([&] { noted += "idle "; });
    Velto::Core::AfterSkinWork([&] { noted += "after "; });
    EXPECT_EQ(noted, "idle after ") << "at once outside any run";
    noted.clear();
    {
        const CSkinWorkScope action(skin, CSkinWorkScope::EKind::kAction, "the skin's action a");
        skin->BeginScript();
        {
            const Velto::Core::CScriptRunScope script("a.as", 3);
            const CSkinWorkScope nested(other, CSkinWorkScope::EKind::kAction, "another skin's action b");
            EXPECT_TRUE(skin->IsBusy());
            EXPECT_TRUE(other->IsBusy());
            skin->WhenIdle([&] { noted += "idle "; });
            other->WhenIdle([&] { noted += "other "; });
            Velto::Core::AfterSkinWork([&] { noted += "after "; });
            Velto::Core::DeleteAfterScriptRuns(new CRetired(noted));
        }
        EXPECT_EQ(noted, "other ");
        skin->EndScript();
        EXPECT_EQ(noted, "other ") << "the action is still on the stack";
    }
    EXPECT_EQ(noted, "other idle deleted after ");
    EXPECT_FALSE(skin->IsBusy());
    noted.clear();
    {
        const CSkinWorkScope closing(skin, CSkinWorkScope::EKind::kTeardown, "the skin a.xml was closed");
        EXPECT_FALSE(skin->IsBusy());
        EXPECT_FALSE(Velto::Core::IsScriptRunning());
        Velto::Core::AfterSkinWork([&] { noted += "after "; });
        EXPECT_EQ(noted, "after ");
    }
}

// A fault's report finds the innermost script's place, else the innermost action or teardown of a
// skin as a phrase.
TEST(SkinActivity, WhatASkinDoesIsNamedForAFaultsReport)
{
    const auto skin = std::make_shared<CSkinActivity>();
    char text[Velto::Core::CScriptRunScope::kPlaceRoom];
    EXPECT_EQ(Velto::Core::DescribeSkinWork(text, sizeof(text)), 0u);
    {
        const CSkinWorkScope closing(skin, CSkinWorkScope::EKind::kTeardown, "the skin a.xml was closed");
        Velto::Core::DescribeSkinWork(text, sizeof(text));
        EXPECT_STREQ(text, "the skin a.xml was closed");
        {
            const CSkinWorkScope action(skin, CSkinWorkScope::EKind::kAction, "the skin's action box of a.xml(4) ran");
            Velto::Core::DescribeSkinWork(text, sizeof(text));
            EXPECT_STREQ(text, "the skin's action box of a.xml(4) ran");
            const Velto::Core::CScriptRunScope script("a.as", 7);
            EXPECT_GT(Velto::Core::DescribeRunningScript(text, sizeof(text)), 0u);
            EXPECT_STREQ(text, "a.as(7)");
        }
        Velto::Core::DescribeSkinWork(text, sizeof(text));
        EXPECT_STREQ(text, "the skin a.xml was closed");
    }
    EXPECT_EQ(Velto::Core::DescribeSkinWork(text, sizeof(text)), 0u);
}

} // namespace SkinActivityTest
