/*
 * Checks that Mach time counts nanoseconds, with a 1/1 time base, on the same clock as
 * CLOCK_MONOTONIC.
 */
#include "platform/mach/MachTime.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{

TEST(MachTime, TimeBaseIsNanoseconds)
{
    mach_timebase_info_data_t info{0, 0};
    ASSERT_EQ(mach_timebase_info(&info), KERN_SUCCESS);
    EXPECT_EQ(info.numer, 1u);
    EXPECT_EQ(info.denom, 1u);
    EXPECT_EQ(mach_timebase_info(nullptr), KERN_INVALID_ARGUMENT);
}

TEST(MachTime, FollowsTheMonotonicClock)
{
    timespec before{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    const std::uint64_t first = mach_absolute_time();
    const std::uint64_t second = mach_absolute_time();
    timespec after{};
    clock_gettime(CLOCK_MONOTONIC, &after);

    auto ns = [](const timespec& t) {
        return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
    };
    // The two Mach readings must lie between the outer ones, which a clock with another origin or
    // unit would fail. Equal readings are allowed.
    EXPECT_LE(ns(before), first);
    EXPECT_LE(first, second);
    EXPECT_LE(second, ns(after));
}

} // namespace
