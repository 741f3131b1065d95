/*
 * Supplies the host clock from mach_absolute_time or from a process-wide override, with ticks
 * equal to nanoseconds so that conversions return their argument.
 */
#include <atomic>

#include "platform/audiounit/CoreAudioTypes.h"
#include "platform/audiounit/HostTimeOverride.h"
#include "platform/mach/MachTime.h"

extern "C"
{

    UInt64 AudioGetCurrentHostTime(void)
    {
        const std::int64_t fixed = AudioUnitStandIn::GetHostTimeOverride().load(std::memory_order_relaxed);
        // Zero is a valid fixed time; only negative values select the real clock.
        return fixed >= 0 ? static_cast<UInt64>(fixed) : mach_absolute_time();
    }

    // The host clock counts nanoseconds (the Mach time base here is 1/1).
    Float64 AudioGetHostClockFrequency(void)
    {
        return 1e9;
    }

    UInt64 AudioConvertHostTimeToNanos(UInt64 hostTime)
    {
        return hostTime;
    }

    UInt64 AudioConvertNanosToHostTime(UInt64 nanos)
    {
        return nanos;
    }

} // extern "C"

namespace AudioUnitStandIn
{

std::atomic<std::int64_t>& GetHostTimeOverride()
{
    // Starts negative, so the real clock runs until a time is stored.
    static std::atomic<std::int64_t> hostTime{-1};
    return hostTime;
}

} // namespace AudioUnitStandIn
