#pragma once

// Stand-in for the Mach absolute clock: the processor's monotonic time in clock units and the
// time base that turns units into nanoseconds (ns = units * numer / denom). Here the units are
// nanoseconds of CLOCK_MONOTONIC, so the time base is 1/1.
//
// The framework reads this clock only through its time source (core/TimeSource.h); tests
// substitute that, never this.
//
// Threads: both functions may be called from any thread.

#include <cstdint>

using kern_return_t = int;
inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr kern_return_t KERN_INVALID_ARGUMENT = 4;

struct mach_timebase_info_data_t
{
    std::uint32_t numer;
    std::uint32_t denom;
};
using mach_timebase_info_t = mach_timebase_info_data_t*;

// Monotonic time since an arbitrary origin, in clock units.
std::uint64_t mach_absolute_time();
// Fills the time base; KERN_INVALID_ARGUMENT for a null pointer.
kern_return_t mach_timebase_info(mach_timebase_info_t info);
