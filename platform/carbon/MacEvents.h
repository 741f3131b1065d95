#pragma once

// Stand-in for the few Event Manager and clock calls the Pro Tools layer makes: the key map, a
// look at the event queue, and the tick and microsecond clocks. Headless: keys are pressed through
// the test hook, the queue is always empty, and both clocks run from one manual clock in
// microseconds that tests advance.

#include "platform/carbon/MacTypes.h"

extern "C"
{

    struct EventRecord
    {
        UInt16 what;
        std::uintptr_t message;
        UInt32 when;
        Point where;
        UInt16 modifiers;
    };

    typedef UInt16 EventMask;
    // 128 key bits, key code k in bit (k & 7) of byte (k >> 3).
    typedef UInt8 KeyMap[16];

    void GetKeys(KeyMap theKeys);
    // Null events only: answers false and, given a record, fills it with a null event.
    Boolean EventAvail(EventMask eventMask, EventRecord* theEvent);
    // Ticks of 1/60 s since the clock's start.
    UInt32 TickCount(void);
    // Microseconds since the clock's start, as the 64-bit value split into two 32-bit halves.
    struct UnsignedWide
    {
        UInt32 hi;
        UInt32 lo;
    };
    void Microseconds(UnsignedWide* microTickCount);

} // extern "C"

namespace CarbonStandIn
{

// Moves the manual clock forward (Delay waits through it).
void AdvanceClock(UInt64 microseconds);

} // namespace CarbonStandIn
