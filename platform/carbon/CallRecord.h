#pragma once

// What the Carbon stand-in keeps of the calls made to it, internal to the stand-in: the Event and
// Menu Managers write it, and its test library (platform/carbon/testing) reads it back.

#include <atomic>

#include "platform/carbon/QuickDraw.h"

namespace CarbonStandIn
{

struct CallRecord
{
    std::atomic<int> eventAvailCalls{0};
    // The screen-sized port the last pop-up menu drew into (the next one replaces it) and the
    // menu's frame in it.
    CGrafPtr menuPort = nullptr;
    Rect menuFrame{};
    // The ticks Delay has waited in all.
    UInt32 delayedTicks = 0;
};

CallRecord& GetCallRecord();

} // namespace CarbonStandIn
