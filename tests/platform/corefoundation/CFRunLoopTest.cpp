// The run loop's pending work: a timer whose callout takes longer than its period fires once per
// run of what is pending, so the caller (a host running a plug-in's windows between blocks) gets
// its turn back; the posted work runs whole, and a one-shot timer due meanwhile fires with it.
// Work posted in several modes runs once, in the order of posting with the rest.

#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CoreFoundationTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct STimerCount
{
    int fired = 0;
    std::chrono::milliseconds takes{0};
};

void CountAndTakeTime(CFRunLoopTimerRef, void* info)
{
    auto* count = static_cast<STimerCount*>(info);
    ++count->fired;
    std::this_thread::sleep_for(count->takes);
}

TEST(CFRunLoopPending, ATimerSlowerThanItsPeriodFiresOncePerRun)
{
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    STimerCount slow{0, std::chrono::milliseconds(25)};
    CFRunLoopTimerContext context{0, &slow, nullptr, nullptr, nullptr};
    CFRunLoopTimerRef timer =
        CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() - 1.0, 0.010, 0, 0, &CountAndTakeTime, &context);
    CFRunLoopAddTimer(loop, timer, kCFRunLoopDefaultMode);
    int posted = 0;
    CFStandIn::RunLoopPerform(loop, nullptr, [&] {
        ++posted;
        CFStandIn::RunLoopPerform(loop, nullptr, [&] { ++posted; });
    });

    for (int run = 1; run <= 3; ++run)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        CFStandIn::RunLoopRunPending(loop, kCFRunLoopDefaultMode);
        EXPECT_EQ(slow.fired, run) << "each run fires the slow timer once, however late it is";
        EXPECT_EQ(posted, 2) << "the posted work, and what it posted, ran in the first run";
    }
    // The dates the callout ran through are skipped, not fired one after another.
    EXPECT_GT(CFRunLoopTimerGetNextFireDate(timer), CFAbsoluteTimeGetCurrent() - 0.010);
    CFRunLoopTimerInvalidate(timer);
    CFRelease(timer);
}

// Work for one mode, for several, for the common modes: each mode runs what is for it (and for the
// common modes) in the order it was posted, a piece posted in several modes only in the first mode
// that runs, and nothing of it stays waiting in the others. (Posted in two modes, every piece
// stayed queued in the mode that did not run, and each run walked past all of them.)
TEST(CFRunLoopPending, WorkPostedInSeveralModesRunsOnceInItsTurn)
{
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    CFStringRef modal = CFStringCreateWithCString(nullptr, "NSModalPanelRunLoopMode", kCFStringEncodingUTF8);
    std::string ran;
    const auto post = [&](std::vector<CFRunLoopMode> modes, char name)
    { CFStandIn::RunLoopPerform(loop, modes, [&ran, name] { ran += name; }); };
    post({kCFRunLoopDefaultMode, modal}, 'a');
    post({modal}, 'b');
    post({kCFRunLoopDefaultMode}, 'c');
    post({kCFRunLoopCommonModes}, 'd');
    post({modal, kCFRunLoopDefaultMode}, 'e');
    EXPECT_EQ(CFStandIn::RunLoopPendingCount(loop), 5u);

    CFStandIn::RunLoopRunPending(loop, kCFRunLoopDefaultMode);
    EXPECT_EQ(ran, "acde");
    EXPECT_EQ(CFStandIn::RunLoopPendingCount(loop), 1u) << "what waits for the modal mode alone";
    CFStandIn::RunLoopRunPending(loop, modal);
    EXPECT_EQ(ran, "acdeb");
    EXPECT_EQ(CFStandIn::RunLoopPendingCount(loop), 0u);

    // Many pieces in two modes, one of which never runs: none is left behind.
    int count = 0;
    for (int i = 0; i < 100000; ++i)
        CFStandIn::RunLoopPerform(loop, {kCFRunLoopDefaultMode, modal}, [&count] { ++count; });
    CFStandIn::RunLoopRunPending(loop, kCFRunLoopDefaultMode);
    EXPECT_EQ(count, 100000);
    EXPECT_EQ(CFStandIn::RunLoopPendingCount(loop), 0u);
    CFStandIn::RunLoopRunPending(loop, modal);
    EXPECT_EQ(count, 100000);
    CFRelease(modal);
}

// A repeating timer by the manual clock: due `dueSince` seconds before the run starts (negative:
// not yet), each callout taking `takes` seconds of the clock.
struct SClockTimer
{
    double dueSince;
    double takes;
    int expectedFirings;
};

struct SPendingRunCase
{
    const char* name;
    double period;
    std::vector<SClockTimer> timers;
};

void PrintTo(const SPendingRunCase& c, std::ostream* out)
{
    *out << c.name;
}

class CFRunLoopPendingByTheClock : public testing::TestWithParam<SPendingRunCase>
{
protected:
    void SetUp() override { CFStandIn::SetManualClock(true, 1000.0); }
    void TearDown() override { CFStandIn::SetManualClock(false); }
};

struct SClockTimerState
{
    double takes = 0.0;
    int fired = 0;
};

void CountAndMoveTheClock(CFRunLoopTimerRef, void* info)
{
    auto* state = static_cast<SClockTimerState*>(info);
    ++state->fired;
    CFStandIn::AdvanceManualClock(state->takes);
}

// However late a timer is and however long its callouts take, one run of what is pending fires
// each timer that was due when it started once, and returns.
TEST_P(CFRunLoopPendingByTheClock, EachTimerDueAtTheStartFiresOnce)
{
    const SPendingRunCase& c = GetParam();
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    std::vector<std::unique_ptr<SClockTimerState>> states;
    std::vector<CFRunLoopTimerRef> timers;
    const CFAbsoluteTime start = CFAbsoluteTimeGetCurrent();
    for (const SClockTimer& t : c.timers)
    {
        states.push_back(std::make_unique<SClockTimerState>(SClockTimerState{t.takes, 0}));
        CFRunLoopTimerContext context{0, states.back().get(), nullptr, nullptr, nullptr};
        timers.push_back(
            CFRunLoopTimerCreate(nullptr, start - t.dueSince, c.period, 0, 0, &CountAndMoveTheClock, &context));
        CFRunLoopAddTimer(loop, timers.back(), kCFRunLoopDefaultMode);
    }
    CFStandIn::RunLoopRunPending(loop, kCFRunLoopDefaultMode);
    for (std::size_t i = 0; i < timers.size(); ++i)
    {
        EXPECT_EQ(states[i]->fired, c.timers[i].expectedFirings) << "timer " << i;
        // The dates it was late for are skipped, not kept to be fired one after another.
        EXPECT_GT(CFRunLoopTimerGetNextFireDate(timers[i]), start) << "timer " << i;
    }
    for (CFRunLoopTimerRef timer : timers)
    {
        CFRunLoopTimerInvalidate(timer);
        CFRelease(timer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Timers, CFRunLoopPendingByTheClock,
    testing::Values(SPendingRunCase{"DueSinceManyPeriods", 0.050, {{0.200, 0.0, 1}}},
                    SPendingRunCase{"DueJustNow", 0.050, {{0.0, 0.0, 1}}},
                    SPendingRunCase{"DueWithinItsFirstPeriod", 0.050, {{0.010, 0.0, 1}}},
                    SPendingRunCase{"NotDueYet", 0.050, {{-0.010, 0.0, 0}}},
                    SPendingRunCase{"TwoSlowerThanTheirPeriod", 0.010, {{0.0, 0.025, 1}, {0.0, 0.025, 1}}},
                    SPendingRunCase{"ThreeLateAndSlow", 0.010, {{0.5, 0.015, 1}, {0.0, 0.030, 1}, {0.005, 0.011, 1}}}),
    [](const testing::TestParamInfo<SPendingRunCase>& info) { return std::string(info.param.name); });

} // namespace
