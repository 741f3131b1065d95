// The run loop's pending work: a timer whose callout takes longer than its period fires once per
// run of what is pending, so the caller (a host running a plug-in's windows between blocks) gets
// its turn back; the posted work runs whole, and a one-shot timer due meanwhile fires with it.

#include "platform/corefoundation/CFRunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

} // namespace
