/*
 * Answers key, event and clock calls from state set by hand. Both clocks are worked out from one
 * microsecond counter that moves only through AdvanceClock. The input overrides and the call
 * record are function statics, made on first use and shared by all callers.
 */
#include <atomic>
#include <cstring>

#include "platform/carbon/CallRecord.h"
#include "platform/carbon/InputOverrides.h"
#include "platform/carbon/MacEvents.h"

namespace
{

std::atomic<UInt64> g_microseconds{0};

} // namespace

extern "C"
{

    void GetKeys(KeyMap theKeys)
    {
        for (std::size_t i = 0; i < 16; ++i)
        {
            theKeys[i] = CarbonStandIn::GetInputOverrides().keys[i].load();
        }
    }

    Boolean EventAvail(EventMask, EventRecord* theEvent)
    {
        ++CarbonStandIn::GetCallRecord().eventAvailCalls;
        if (theEvent != nullptr)
        {
            std::memset(theEvent, 0, sizeof *theEvent);
            theEvent->when = TickCount();
        }
        return false;
    }

    UInt32 TickCount(void)
    {
        // Half a second, 500000 microseconds, gives 30 ticks.
        return static_cast<UInt32>(g_microseconds.load() * 60 / 1000000);
    }

    void Microseconds(UnsignedWide* microTickCount)
    {
        // Runs before the clock is read, so time the hook adds shows in this very answer.
        if (auto hook = CarbonStandIn::GetInputOverrides().clockHook.load())
        {
            hook();
        }
        const UInt64 now = g_microseconds.load();
        microTickCount->hi = static_cast<UInt32>(now >> 32);
        microTickCount->lo = static_cast<UInt32>(now);
    }

} // extern "C"

namespace CarbonStandIn
{

InputOverrides& GetInputOverrides()
{
    static InputOverrides overrides;
    return overrides;
}

void AdvanceClock(UInt64 microseconds)
{
    g_microseconds += microseconds;
}

CallRecord& GetCallRecord()
{
    static CallRecord record;
    return record;
}

} // namespace CarbonStandIn
