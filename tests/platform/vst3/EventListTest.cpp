/*
 * Checks an event list whose capacity is fixed when it is built: adding, reading, shortening and
 * clearing. A full list refuses an event and keeps what it holds, and filling it allocates
 * nothing, as an audio thread needs.
 */
#include "platform/vst3/EventList.h"

#include "support/AllocationHook.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

Event NoteOn(int32 offset, int16 pitch)
{
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = offset;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = 0.5f;
    return e;
}

TEST(EventListTest, HoldsUpToItsCapacityWithoutAllocating)
{
    EventList list(4);
    ASSERT_EQ(list.getMaxSize(), 4);
    {
        // Opened after the list is built, so the constructor's own allocation is not counted;
        // everything up to the check of the total is.
        Velto::Tests::CAllocationScope scope;
        for (int16 i = 0; i < 4; ++i)
        {
            Event e = NoteOn(i * 10, static_cast<int16>(60 + i));
            EXPECT_EQ(list.addEvent(e), kResultOk);
        }
        Event extra = NoteOn(99, 99);
        EXPECT_EQ(list.addEvent(extra), kResultFalse);
        EXPECT_EQ(list.getEventCount(), 4);
        list.clear();
        EXPECT_EQ(list.getEventCount(), 0);
        Event again = NoteOn(5, 70);
        EXPECT_EQ(list.addEvent(again), kResultOk);
        EXPECT_EQ(scope.GetTotal(), 0);
    }
    Event read{};
    ASSERT_EQ(list.getEvent(0, read), kResultOk);
    EXPECT_EQ(read.sampleOffset, 5);
    EXPECT_EQ(read.noteOn.pitch, 70);
}

TEST(EventListTest, IndexAccessAndCount)
{
    EventList list(8);
    for (int16 i = 0; i < 5; ++i)
    {
        Event e = NoteOn(i, static_cast<int16>(i));
        list.addEvent(e);
    }
    Event read{};
    // With five events the valid indices are 0 to 4, so 5 is the first one past the end.
    for (int32 index : {-1, 5, 100})
    {
        EXPECT_EQ(list.getEvent(index, read), kInvalidArgument) << index;
        EXPECT_EQ(list.getEventByIndex(index), nullptr) << index;
    }
    ASSERT_NE(list.getEventByIndex(4), nullptr);
    EXPECT_EQ(list.getEventByIndex(4)->noteOn.pitch, 4);

    // setCount only shortens.
    list.setCount(7);
    EXPECT_EQ(list.getEventCount(), 5);
    list.setCount(2);
    EXPECT_EQ(list.getEventCount(), 2);
    EXPECT_EQ(list.getEventByIndex(2), nullptr);
    // A negative count empties the list.
    list.setCount(-3);
    EXPECT_EQ(list.getEventCount(), 0);

    // A capacity of zero is allowed; such a list refuses even the first event.
    EventList none(0);
    Event e = NoteOn(0, 1);
    EXPECT_EQ(none.addEvent(e), kResultFalse);
}

} // namespace
