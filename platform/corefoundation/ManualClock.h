#pragma once

// The clock as tests may stop it (platform/corefoundation/testing): the bundles link no setter, so
// there it is never on and CFAbsoluteTimeGetCurrent reads the system's clock. The run loops read
// it too, which is why it lives with them.

#include <mutex>

#include "platform/corefoundation/CFRunLoop.h"

namespace CFStandIn
{

struct ManualClock
{
    std::mutex lock;
    bool on = false;
    CFAbsoluteTime now = 0.0;
};

ManualClock& GetManualClock();

} // namespace CFStandIn
