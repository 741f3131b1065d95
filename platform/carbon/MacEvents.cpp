#include <atomic>
#include <cstring>

#include "platform/carbon/MacEvents.h"

namespace
{

std::atomic<std::uint8_t> g_keys[16];
std::atomic<UInt64> g_microseconds{0};
std::atomic<void (*)()> g_clockHook{nullptr};
std::atomic<int> g_eventAvailCalls{0};

} // namespace

extern "C"
{

    void GetKeys(KeyMap theKeys)
    {
        for (std::size_t i = 0; i < 16; ++i)
        {
            theKeys[i] = g_keys[i].load();
        }
    }

    Boolean EventAvail(EventMask, EventRecord* theEvent)
    {
        ++g_eventAvailCalls;
        if (theEvent != nullptr)
        {
            std::memset(theEvent, 0, sizeof *theEvent);
            theEvent->when = TickCount();
        }
        return false;
    }

    UInt32 TickCount(void)
    {
        return static_cast<UInt32>(g_microseconds.load() * 60 / 1000000);
    }

    void Microseconds(UnsignedWide* microTickCount)
    {
        if (auto hook = g_clockHook.load())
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

void SetKeyDownForTesting(UInt16 keyCode, bool down)
{
    if (keyCode >= 128)
    {
        return;
    }
    const auto bit = static_cast<std::uint8_t>(1u << (keyCode & 7));
    if (down)
    {
        g_keys[keyCode >> 3].fetch_or(bit);
    }
    else
    {
        g_keys[keyCode >> 3].fetch_and(static_cast<std::uint8_t>(~bit));
    }
}

void ReleaseAllKeysForTesting()
{
    for (auto& k : g_keys)
    {
        k = 0;
    }
}

void AdvanceClock(UInt64 microseconds)
{
    g_microseconds += microseconds;
}

void SetClockReadHookForTesting(void (*hook)())
{
    g_clockHook = hook;
}

int EventAvailCallsForTesting()
{
    return g_eventAvailCalls.load();
}

} // namespace CarbonStandIn
