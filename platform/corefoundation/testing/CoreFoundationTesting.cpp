/*
 * Switches and moves the shared manual clock under its lock, so that a thread taking the same lock
 * sees the switch and the reading change together.
 */
#include "platform/corefoundation/CoreFoundationTesting.h"

#include "platform/corefoundation/ManualClock.h"

namespace CFStandIn
{

void SetManualClock(bool on, CFAbsoluteTime start)
{
    ManualClock& clock = GetManualClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    clock.on = on;
    clock.now = start;
}

void AdvanceManualClock(CFTimeInterval seconds)
{
    ManualClock& clock = GetManualClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    clock.now += seconds;
}

} // namespace CFStandIn
