// The run loop's pending work: a timer whose callout takes longer than its period fires once per
// run of what is pending, so the caller (a host running a plug-in's windows between blocks) gets
// its turn back; the posted work runs whole, and a one-shot timer due meanwhile fires with it.

#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CoreFoundationTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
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
