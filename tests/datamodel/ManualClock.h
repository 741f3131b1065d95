#pragma once

// A fixture base for timed data model objects: a manual clock installed as the framework's time
// source (make the objects under test after it) and a timer provider ticked by hand.

#include "core/FakeTimerProvider.h"
#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Velto::Tests
{

class CManualClockTest : public testing::Test
{
protected:
    // Moves the clock, then runs every registered timer once.
    void Tick(std::uint32_t milliseconds)
    {
        clock.AdvanceMilliseconds(milliseconds);
        timers.TickAll();
    }

    System::CManualTimeSource clock;
    System::CScopedTimeSource scopedClock{clock};
    TessellarTest::CFakeTimerProvider timers;
};

} // namespace Velto::Tests
