/*
 * Exercises the small Carbon services: debug messages, keys, clocks, the application name and
 * handles. Their state is global to the process, so the tests clear or restore what they depend
 * on, and compare clocks and call counts with a value read before.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/MessageLog.h"
#include "platform/carbon/CarbonTesting.h"
#include "platform/carbon/MacDebugging.h"
#include "platform/carbon/MacEvents.h"
#include "platform/carbon/MacMemory.h"

using namespace CarbonStandIn;

namespace
{

TEST(CarbonServicesTest, DebugStrGoesToTheInstalledLog)
{
    TakeDebugMessages();
    // A Pascal string: the length byte comes first. The hex escape ends at h because that is no
    // hex digit; a text starting with a to f would be drawn into the escape.
    const unsigned char text[] = "\x05hello";
    DebugStr(text);
    EXPECT_EQ(TakeDebugMessages(), std::vector<std::string>{"hello"});

    Velto::CoreUtilities::CMemMessageLog log;
    SetDebugMessageLog(&log);
    DebugStr(text);
    // The log is a local object, so it is taken out before it goes out of scope.
    SetDebugMessageLog(nullptr);
    ASSERT_EQ(log.GetMessageCount(), 1);
    EXPECT_TRUE(TakeDebugMessages().empty());
}

TEST(CarbonServicesTest, KeysAndClocks)
{
    ReleaseAllKeysForTesting();
    SetKeyDownForTesting(55, true);
    SetKeyDownForTesting(200, true); // outside the map: ignored
    KeyMap keys;
    GetKeys(keys);
    // Key 55 is bit 55 & 7 = 7 of byte 55 >> 3 = 6, so the byte reads 128.
    EXPECT_EQ(keys[55 >> 3], 1u << (55 & 7));
    SetKeyDownForTesting(55, false);
    GetKeys(keys);
    EXPECT_EQ(keys[6], 0);

    UnsignedWide before;
    Microseconds(&before);
    const UInt32 ticks = TickCount();
    // More than 2^32 microseconds, so the advance has to carry into the high word.
    AdvanceClock((UInt64{1} << 32) + 1000000);
    UnsignedWide after;
    Microseconds(&after);
    const UInt64 elapsed = ((UInt64{after.hi} << 32) | after.lo) - ((UInt64{before.hi} << 32) | before.lo);
    EXPECT_EQ(elapsed, (UInt64{1} << 32) + 1000000);
    EXPECT_GE(TickCount() - ticks, 60u);

    const int calls = EventAvailCallsForTesting();
    EventRecord event;
    EXPECT_FALSE(EventAvail(0, &event));
    EXPECT_EQ(event.what, 0);
    EXPECT_EQ(EventAvailCallsForTesting(), calls + 1);
}

TEST(CarbonServicesTest, ApplicationNameIsBoundedToItsBuffer)
{
    unsigned char longName[256];
    longName[0] = 255;
    std::memset(longName + 1, 'x', 255);
    LMSetCurApName(longName);
    // The name buffer is 32 bytes, a length byte and 31 characters, so 255 is cut to 31.
    EXPECT_EQ(LMGetCurApName()[0], 31);
    const unsigned char name[] = "\x04Host";
    LMSetCurApName(name);
    EXPECT_EQ(std::memcmp(LMGetCurApName(), name, 5), 0);
}

TEST(CarbonServicesTest, HandlesKeepTheirContentsWhenResized)
{
    Handle h = NewHandleClear(4);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "abcd", 4);
    SetHandleSize(h, 1000);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 1000);
    // Resizing may move the block, so the handle is dereferenced again here.
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
    MoveHHi(h);
    HLock(h);
    EXPECT_EQ(MemError(), noErr);
    HUnlock(h);
    DisposeHandle(h);
    MoveHHi(nullptr);
    // MemError reports on the latest memory call, so it is read directly after the call in
    // question.
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(NewHandle(-1), nullptr);
    EXPECT_EQ(MemError(), paramErr);
}

} // namespace
