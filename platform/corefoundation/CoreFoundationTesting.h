#pragma once

// Test hooks of the CoreFoundation stand-in, in the test-only library
// platform_corefoundation_testing.

#include "platform/corefoundation/CFRunLoop.h"

namespace CFStandIn
{

// A clock that moves only when told to. While it is on, CFAbsoluteTimeGetCurrent answers its
// reading and timers fire by it; loops never wait for it (IsManualClock).
void SetManualClock(bool on, CFAbsoluteTime start = 0.0);
void AdvanceManualClock(CFTimeInterval seconds);

} // namespace CFStandIn
