/*
 * Checks a bounded event buffer and a mux that passes events on to several targets. Most buffer
 * tests follow the cycle of one audio block: fill, Sort, LimitEvents, read through GetEvents, then
 * Advance to drop what was read and shift the rest. Shown turns the visible events into pairs, and
 * the note number in each pair identifies the event even after its time has moved. The mux tests
 * look at the combined answer and at what each target received.
 */
#include "audio/midi/BufferMIDITarget.h"
#include "MIDITestSupport.h"
#include "audio/midi/MIDIEventAccessors.h"
#include "audio/midi/MIDITargetMux.h"

#include <gtest/gtest.h>

#include <vector>

namespace MIDI = Velto::Audio::MIDI;
using MIDI::CBufferMIDITarget;
using MIDI::CMIDIEvent;
using TessellarTest::CEventList;
using TessellarTest::MakeEvent;

namespace
{

// Note-on events whose note number tells them apart.
CMIDIEvent Note(int note, double time)
{
    return MakeEvent(0x90, static_cast<std::uint8_t>(note), 100, time);
}

CEventList Notes(const std::vector<std::pair<int, double>>& notes)
{
    // The list keeps the order given, so a test can hand over a batch that is out of time order.
    CEventList list;
    for (const auto& [note, time] : notes)
        list.m_events.push_back(Note(note, time));
    return list;
}

// What GetEvents shows, as (note, time) pairs.
std::vector<std::pair<int, double>> Shown(const CBufferMIDITarget& buffer)
{
    // GetEvents stops at the limit set last, so tests call LimitEvents(-1) first when they want to
    // see the whole buffer.
    std::vector<std::pair<int, double>> shown;
    const auto& events = buffer.GetEvents();
    for (int i = 0; i < events.GetCount(); ++i)
        shown.emplace_back(MIDI::GetNoteNumber(events.GetAt(i)), events.GetAt(i).GetTime());
    return shown;
}

// Sends the events one by one, in the order given. A failed ASSERT_TRUE leaves only this helper,
// so the calling test still runs on.
void Fill(CBufferMIDITarget& buffer, const std::vector<std::pair<int, double>>& notes)
{
    for (const auto& [note, time] : notes)
        ASSERT_TRUE(buffer.ReceiveEvent(Note(note, time)));
}

TEST(BufferMIDITarget, CapacityZeroRefusesEverythingButNothing)
{
    CBufferMIDITarget buffer(0);
    EXPECT_FALSE(buffer.ReceiveEvent(Note(1, 0)));
    // An empty batch is accepted even without room, since no event in it had to be refused.
    EXPECT_TRUE(buffer.ReceiveEvents(CEventList()));
    EXPECT_FALSE(buffer.ReceiveEvents(Notes({{1, 0}})));
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_TRUE(buffer.IsSorted());
}

TEST(BufferMIDITarget, AFullBufferKeepsWhatFitsAndRefusesTheRest)
{
    CBufferMIDITarget buffer(4);
    Fill(buffer, {{1, 0}});
    buffer.Sort();
    // One of four slots is taken, so notes 2, 3 and 4 get in and 5 and 6 do not. Arrival decides
    // this, not time: the refused ones are the earlier of the batch.
    EXPECT_FALSE(buffer.ReceiveEvents(Notes({{2, 9}, {3, 8}, {4, 7}, {5, 6}, {6, 5}})));
    EXPECT_EQ(buffer.GetCount(), 4);
    // The call answered false, yet it stored three events, so the sorted flag has to fall.
    EXPECT_FALSE(buffer.IsSorted());
    // A negative limit shows everything. No Sort comes before it, so LimitEvents must put the
    // events in order itself.
    buffer.LimitEvents(-1);
    EXPECT_EQ(Shown(buffer), (std::vector<std::pair<int, double>>{{1, 0}, {4, 7}, {3, 8}, {2, 9}}));

    // Refusing changes nothing, the sorted flag neither.
    EXPECT_TRUE(buffer.IsSorted());
    EXPECT_FALSE(buffer.ReceiveEvent(Note(7, 0)));
    EXPECT_FALSE(buffer.ReceiveEvents(Notes({{7, 0}})));
    EXPECT_TRUE(buffer.IsSorted());
    EXPECT_EQ(buffer.GetCount(), 4);
}

TEST(BufferMIDITarget, SortKeepsTheOrderOfArrivalForEqualTimes)
{
    CBufferMIDITarget buffer(8);
    // Notes 50 and 51 share time 5; a sort that is not stable could swap them.
    Fill(buffer, {{50, 5}, {20, 2}, {51, 5}, {10, 1}});
    EXPECT_FALSE(buffer.IsSorted());
    buffer.Sort();
    EXPECT_TRUE(buffer.IsSorted());
    buffer.LimitEvents(-1);
    EXPECT_EQ(Shown(buffer), (std::vector<std::pair<int, double>>{{10, 1}, {20, 2}, {50, 5}, {51, 5}}));
}

TEST(BufferMIDITarget, AdvanceDropsEarlierEventsAndShiftsTheRest)
{
    CBufferMIDITarget buffer(8);
    Fill(buffer, {{70, 70}, {10, 10}, {64, 64}});
    // Advance also works on unsorted events. Time 10 is dropped, 64 becomes 0 and 70 becomes 6, so
    // an event exactly at the boundary belongs to the next block.
    buffer.Advance(64);
    EXPECT_TRUE(buffer.IsSorted());
    buffer.LimitEvents(-1);
    EXPECT_EQ(Shown(buffer), (std::vector<std::pair<int, double>>{{64, 0}, {70, 6}}));

    buffer.Advance(100);
    EXPECT_EQ(buffer.GetCount(), 0);
    // Advancing an empty buffer is allowed and leaves it sorted.
    buffer.Advance(10);
    EXPECT_TRUE(buffer.IsSorted());
}

TEST(BufferMIDITarget, LimitEventsShowsOnlyEarlierEvents)
{
    struct
    {
        double limit;
        int shown;
    } const cases[] = {{64, 1}, {100, 3}, {-1, 3}, {10, 0}, {10.5, 1}, {70, 2}, {0, 0}};
    for (const auto& c : cases)
    {
        CBufferMIDITarget buffer(4);
        Fill(buffer, {{3, 70}, {1, 10}, {2, 64}});
        buffer.LimitEvents(c.limit);
        EXPECT_TRUE(buffer.IsSorted());
        EXPECT_EQ(buffer.GetEvents().GetCount(), c.shown) << "limit " << c.limit;
        if (c.shown > 0)
        {
            EXPECT_EQ(MIDI::GetNoteNumber(buffer.GetEvents().GetAt(0)), 1);
        }
    }
}

TEST(BufferMIDITarget, TheLimitOutlivesClearUntilSetAgain)
{
    CBufferMIDITarget buffer(4);
    Fill(buffer, {{1, 10}, {2, 64}, {3, 70}});
    buffer.LimitEvents(64);
    buffer.Clear();
    EXPECT_TRUE(buffer.IsSorted());
    EXPECT_EQ(buffer.GetCount(), 0);
    // A stale limit never shows slots past the buffered events.
    EXPECT_EQ(buffer.GetEvents().GetCount(), 0);
    Fill(buffer, {{4, 1}, {5, 2}});
    // Both new events lie before 64, yet one shows: the limit acts as the number of events found
    // by the last LimitEvents call, here the single one at 10.
    EXPECT_EQ(buffer.GetEvents().GetCount(), 1);
    buffer.Clear();
    // Limiting an empty buffer leaves no bound behind, so the event at 100 added below is visible
    // although it lies past 64.
    buffer.LimitEvents(64);
    EXPECT_EQ(buffer.GetEvents().GetCount(), 0);
    Fill(buffer, {{6, 100}});
    EXPECT_EQ(buffer.GetEvents().GetCount(), 1);
}

TEST(BufferMIDITarget, BlocksAreReadInTimeOrderAndCarriedOver)
{
    // Three 64-sample blocks; events arrive from two sources, out of order, some for later blocks.
    CBufferMIDITarget buffer(16);
    MIDI::CMIDITargetMux mux;
    // SetCount puts the buffer into the slot it adds, so direct and muxed events end up together.
    mux.GetTargets().SetCount(1, &buffer);

    Fill(buffer, {{3, 130}, {1, 20}, {2, 63.5}});
    EXPECT_TRUE(mux.ReceiveEvents(Notes({{4, 64}, {5, 0}, {6, 150}})));

    // Times are relative to each block: 64 becomes 0 in the second, and 130 and 150 become 2 and
    // 22 in the third, after two shifts of 64.
    const std::vector<std::vector<std::pair<int, double>>> blocks = {
        {{5, 0}, {1, 20}, {2, 63.5}}, {{4, 0}}, {{3, 2}, {6, 22}}};
    for (const auto& expected : blocks)
    {
        buffer.Sort();
        buffer.LimitEvents(64);
        EXPECT_EQ(Shown(buffer), expected);
        // Must come after the reading, as it removes the events just shown.
        buffer.Advance(64);
    }
    EXPECT_EQ(buffer.GetCount(), 0);
}

TEST(BufferMIDITarget, WritableViewAndReserve)
{
    CBufferMIDITarget buffer(2);
    Fill(buffer, {{1, 5}, {2, 1}});
    buffer.Sort();
    auto& writable = buffer.GetWritableEvents();
    ASSERT_EQ(writable.GetCount(), 2);
    // Index 0 is note 2, at time 1 after the sort. Time 50 puts it behind note 1, but the buffer
    // cannot notice a write through this view.
    writable.GetAt(0).SetTime(50);
    EXPECT_TRUE(buffer.IsSorted()); // the caller's business

    buffer.Reserve(5);
    EXPECT_EQ(buffer.GetCapacity(), 5);
    // A request below the present capacity does not shrink the buffer.
    buffer.Reserve(3);
    EXPECT_EQ(buffer.GetCapacity(), 5);
    // Three events fill the capacity of five. Their arrival also clears the sorted flag, which is
    // why LimitEvents below moves note 2 to the end.
    Fill(buffer, {{3, 2}, {4, 3}, {5, 4}});
    EXPECT_FALSE(buffer.ReceiveEvent(Note(6, 0)));
    buffer.LimitEvents(-1);
    EXPECT_EQ(Shown(buffer), (std::vector<std::pair<int, double>>{{3, 2}, {4, 3}, {5, 4}, {1, 5}, {2, 50}}));
}

TEST(BufferMIDITarget, EventsAreCopiedWhole)
{
    CBufferMIDITarget buffer(1);
    // Size 7 is more than a three-byte channel message has, so a copy that assumed three bytes
    // would fail here.
    const CMIDIEvent sysex = MakeEvent(0xF0, 1, 2, 3.25, 7);
    ASSERT_TRUE(buffer.ReceiveEvent(sysex));
    buffer.LimitEvents(-1);
    const auto& event = buffer.GetEvents().GetAt(0);
    EXPECT_EQ(event.GetSize(), 7);
    EXPECT_EQ(event.GetTime(), 3.25);
    EXPECT_EQ(event.GetData()[0], 0xF0);
    EXPECT_EQ(event.GetData()[2], 2);
}

// A target that takes what it is told to and counts calls.
class CCountingTarget : public MIDI::IMIDITarget
{
public:
    explicit CCountingTarget(bool accept) : m_accept(accept) {}
    bool ReceiveEvent(const MIDI::IConstMIDIEvent&) override
    {
        ++m_events;
        return m_accept;
    }
    bool ReceiveEvents(const Velto::Containers::IConstVector<MIDI::IConstMIDIEvent>& events) override
    {
        // Counts events rather than calls, and counts them whether or not they are accepted.
        m_events += events.GetCount();
        return m_accept;
    }
    int m_events = 0;

private:
    bool m_accept;
};

TEST(MIDITargetMux, EveryTargetIsCalledAndAllMustAccept)
{
    MIDI::CMIDITargetMux empty;
    // With no target there is nobody to refuse, so the answer is true.
    EXPECT_TRUE(empty.ReceiveEvent(Note(1, 0)));
    EXPECT_TRUE(empty.ReceiveEvents(Notes({{1, 0}})));

    CCountingTarget refusing(false);
    CCountingTarget accepting(true);
    MIDI::CMIDITargetMux mux;
    mux.GetTargets().Reserve(3);
    EXPECT_EQ(mux.GetTargets().GetCount(), 0);
    mux.GetTargets().SetCount(3);
    EXPECT_EQ(mux.GetTargets()[1], nullptr); // reserved slots hold null
    // The refusing target stands first, so the accepting one is reached only if the mux goes on
    // after a refusal and skips the null between them.
    mux.GetTargets()[0] = &refusing;
    mux.GetTargets()[2] = &accepting;

    EXPECT_FALSE(mux.ReceiveEvent(Note(1, 0)));
    EXPECT_FALSE(mux.ReceiveEvents(Notes({{1, 0}, {2, 0}})));
    // One single event and a batch of two make three for each target.
    EXPECT_EQ(refusing.m_events, 3);
    EXPECT_EQ(accepting.m_events, 3);

    // Setting a slot to null takes its target out without resizing the list.
    mux.GetTargets()[0] = nullptr;
    EXPECT_TRUE(mux.ReceiveEvent(Note(1, 0)));
    EXPECT_EQ(accepting.m_events, 4);
}

TEST(MIDITargetMux, FansOutToBuffersThatFillAtTheirOwnPace)
{
    CBufferMIDITarget small(1);
    CBufferMIDITarget large(4);
    MIDI::CMIDITargetMux mux;
    mux.GetTargets().SetCount(1, &small);
    // Only the added slot receives the new value; the first still points to the small buffer.
    mux.GetTargets().SetCount(2, &large);

    EXPECT_FALSE(mux.ReceiveEvents(Notes({{1, 3}, {2, 1}})));
    EXPECT_EQ(small.GetCount(), 1);
    EXPECT_EQ(large.GetCount(), 2);
    large.LimitEvents(-1);
    EXPECT_EQ(Shown(large), (std::vector<std::pair<int, double>>{{2, 1}, {1, 3}}));
}

} // namespace
