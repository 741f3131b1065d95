// The audio path of the MIDI classes must not allocate once its buffers are set up. This program
// links the allocation hook, which counts the calls made on the calling thread inside a scope.

#include "MIDITestSupport.h"
#include "audio/midi/BufferMIDITarget.h"
#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDIEventAccessors.h"
#include "audio/midi/MIDIEventSort.h"
#include "audio/midi/MIDITargetMux.h"
#include "support/AllocationHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace
{

namespace MIDI = Velto::Audio::MIDI;
using MIDI::CMIDIEvent;
using TessellarTest::MakeEvent;
using Velto::Tests::CAllocationScope;

// Proves that the counter works. If the hook were not active, the zero counts expected by the
// other tests would pass without meaning anything.
TEST(MIDIRealTime, TheHookSeesAllocations)
{
    CAllocationScope counter;
    auto probe = std::make_unique<int>(3);
    // Compilers may remove a new and delete pair whose result is unused; exposing the pointer
    // keeps both calls in place.
    Velto::Tests::KeepObservable(probe.get());
    probe.reset();
    EXPECT_EQ(counter.GetAllocations(), 1);
    EXPECT_EQ(counter.GetFrees(), 1);
}

TEST(MIDIRealTime, SortingAllocatesNothing)
{
    std::mt19937 random(5);
    for (int count : {2, 3, 7, 8, 63, 64, 255, 256, 2048, 5000})
    {
        std::vector<CMIDIEvent> events;
        // The note number serves as a tag that repeats every 128 events, and 97 possible times
        // produce many ties.
        for (int i = 0; i < count; ++i)
            events.push_back(MakeEvent(0x90, static_cast<std::uint8_t>(i & 0x7F), 1, double(random() % 97)));
        std::vector<CMIDIEvent> reference = events;
        // std::stable_sort may allocate a buffer of its own, so the reference is made before the
        // counting scope opens.
        std::stable_sort(reference.begin(), reference.end(), MIDI::IsEarlierEvent);
        {
            CAllocationScope counter;
            MIDI::SortEventsByTime(events.data(), count);
            EXPECT_EQ(counter.GetAllocations(), 0) << count << " events";
            EXPECT_EQ(counter.GetFrees(), 0);
        }
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(MIDI::GetNoteNumber(events[i]), MIDI::GetNoteNumber(reference[i]));
    }
}

TEST(MIDIRealTime, RoutingBlocksThroughAMuxToBuffersAllocatesNothing)
{
    constexpr int kTargets = 8;
    constexpr int kBlock = 256;
    std::vector<std::unique_ptr<MIDI::CBufferMIDITarget>> buffers;
    MIDI::CMIDITargetMux mux;
    // Reserving the target list and each buffer up front moves their allocations ahead of the
    // counter.
    mux.GetTargets().Reserve(kTargets);
    for (int i = 0; i < kTargets; ++i)
    {
        buffers.push_back(std::make_unique<MIDI::CBufferMIDITarget>(0));
        // Each round sends 512 events to a buffer, so even if nothing were removed four rounds
        // would need 2048 places.
        buffers.back()->Reserve(4096);
        // The mux gets raw pointers. Ownership stays with the vector, which is declared first and
        // therefore outlives the mux.
        mux.GetTargets().SetCount(i + 1, buffers.back().get());
    }
    TessellarTest::CEventList block;
    std::mt19937 random(9);
    for (int i = 0; i < kBlock; ++i)
        block.m_events.push_back(
            MakeEvent(0xB0, 1, static_cast<std::uint8_t>(i & 0x7F), double(random() % 512)));

    // Starts only after buffers, mux and block are complete.
    CAllocationScope counter;
    for (int round = 0; round < 4; ++round)
    {
        for (const CMIDIEvent& event : block.m_events)
            mux.ReceiveEvent(event);
        // Sends the same events again as one block, covering the second way in and giving every
        // time a duplicate.
        mux.ReceiveEvents(block);
        for (auto& buffer : buffers)
        {
            buffer->Sort();
            buffer->LimitEvents(256);
            const auto& shown = buffer->GetEvents();
            for (int i = 1; i < shown.GetCount(); ++i)
                ASSERT_LE(shown.GetAt(i - 1).GetTime(), shown.GetAt(i).GetTime());
            buffer->Advance(256);
        }
    }
    // Clearing happens inside the scope too, so releasing storage here would break the expected
    // zero frees.
    for (auto& buffer : buffers)
        buffer->Clear();
    EXPECT_EQ(counter.GetAllocations(), 0);
    EXPECT_EQ(counter.GetFrees(), 0);
}

TEST(MIDIRealTime, WritingTheLastCCMessageAllocatesNothing)
{
    Velto::Audio::Plugin::CMIDICCMessage message;
    Velto::Audio::Plugin::CMIDICCMessage local;
    CAllocationScope counter;
    for (int i = 0; i < 100; ++i)
    {
        // Channels run through 1 to 16 and controllers through 0 to 99, and successive messages
        // always differ, so no write repeats the one before.
        local.SetChannel(1 + i % 16);
        local.SetControllerNumber(i % 128);
        local.SetValue(i % 3);
        message.Set(local, true);
    }
    EXPECT_EQ(counter.GetAllocations(), 0);
}

} // namespace
