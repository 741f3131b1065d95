#pragma once

// Collects a block of MIDI from several sources in a buffer of fixed capacity, sorts it by time on
// demand and shows it as vectors. Use per block:
//   ReceiveEvent / ReceiveEvents (times relative to the block start, any order)
//   Sort and LimitEvents (block length), then read GetEvents
//   Advance (block length): drops what was consumed and carries later events into the next block.
//
// A slot is built the first time an event is written there and stays built: receiving into a
// slot used before copies, and clearing builds and destroys nothing. The room is reserved without
// being touched (a large one is taken from the system page by page), so memory is made resident
// only where events went: a buffer with room for thousands of events that carries a few costs
// a few. An owner that fills the buffer on the audio thread builds the slots an ordinary block
// fills up front (MakeResident), so that the kernel never has to find a page for them there. A
// full buffer refuses events instead of growing. Views hand out references to the buffered
// events, valid until the buffer changes.
//
// Threads: one thread at a time, no lock. Everything but construction and Reserve allocates nothing
// and may run on the audio thread. An owner that fills from one thread and drains from another
// guards the buffer with its own lock.

#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDITarget.h"
#include "core/VectorAdapter.h"

#include <cstddef>

namespace Velto::Audio::MIDI
{

class CBufferMIDITarget : public virtual IMIDITarget
{
public:
    // Room of events, each slot built the first time it is written.
    class CEventStore
    {
    public:
        CEventStore() = default;
        CEventStore(const CEventStore&) = delete;
        CEventStore& operator=(const CEventStore&) = delete;
        ~CEventStore();

        // Room for exactly `capacity` events, the buffered ones kept; never shrinks. False (room
        // unchanged) when memory ran out.
        bool Reserve(int capacity);
        int GetCapacity() const { return m_capacity; }
        int GetCount() const { return m_count; }
        // Slots built so far: what the room has cost.
        int GetBuiltCount() const { return m_built; }
        // Builds the first `count` slots (at most the capacity) that are not built yet.
        void Build(int count);
        // False when full.
        bool Append(const IConstMIDIEvent& event);
        // Only shortens; the slots stay built.
        void Shorten(int count) { m_count = count < m_count ? (count > 0 ? count : 0) : m_count; }

        CMIDIEvent& operator[](int index) { return m_events[index]; }
        const CMIDIEvent& operator[](int index) const { return m_events[index]; }
        CMIDIEvent* GetData() { return m_events; }
        CMIDIEvent* begin() { return m_events; }
        CMIDIEvent* end() { return m_events + m_count; }

    private:
        static CMIDIEvent* Allocate(std::size_t bytes);
        static void Free(CMIDIEvent* events, std::size_t bytes);

        CMIDIEvent* m_events = nullptr;
        int m_count = 0;
        int m_capacity = 0;
        int m_built = 0;
    };

    // The events of a busy block, as owners make them resident up front: most blocks bring a few
    // events or none, and a room kept for the busiest block would cost its whole size.
    static constexpr int kBusyBlockEvents = 128;

    explicit CBufferMIDITarget(int capacity = 0);
    ~CBufferMIDITarget() override = default;

    CBufferMIDITarget(const CBufferMIDITarget&) = delete;
    CBufferMIDITarget& operator=(const CBufferMIDITarget&) = delete;

    // Grows to room for exactly `capacity` events, none of it touched; never shrinks. Allocates.
    void Reserve(int capacity);
    // Off the audio thread, after Reserve: the room's first `events` slots (at most its capacity)
    // are built now, so that a block writing no more than that touches no fresh page. Allocates
    // nothing; the events buffered stay.
    void MakeResident(int events) { m_events.Build(events); }
    int GetCapacity() const { return m_events.GetCapacity(); }
    // The slots built: the most events the buffer has ever held at once, or what MakeResident
    // built if more; the room that has been touched.
    int GetBuiltCount() const { return m_events.GetBuiltCount(); }

    // False when full; a refused event changes nothing.
    bool ReceiveEvent(const IConstMIDIEvent& event) override;
    // Appends what fits, in order; false when some events were dropped.
    bool ReceiveEvents(const Velto::Containers::IConstVector<IConstMIDIEvent>& events) override;

    // The events from the first, as many as LimitEvents last allowed (all when it set no limit),
    // never more than are buffered. Call LimitEvents after changing the buffer, before reading.
    const Velto::Containers::IConstVector<IConstMIDIEvent>& GetEvents() const { return m_readView; }
    // All buffered events. Changing their times leaves the buffer marked sorted.
    Velto::Containers::IVector<IMIDIEvent>& GetWritableEvents() { return m_writeView; }

    // Stable sort by time, only when events were added since the last sort.
    void Sort();
    // Empties the buffer; capacity and read limit stay.
    void Clear();
    // Drops the events earlier than `time` and moves the rest `time` samples earlier (an event at
    // exactly `time` gets time 0). Sorts first when needed; the read limit stays.
    void Advance(double time);
    // Limits GetEvents to the events earlier than `time` (sorting first when needed); a negative
    // time shows every event.
    void LimitEvents(double time);

    bool IsSorted() const { return m_sorted; }
    int GetCount() const { return m_events.GetCount(); }

private:
    using ReadAdapter = Velto::Containers::TConstVectorAdapter<
        CMIDIEvent, IConstMIDIEvent, CEventStore,
        Velto::Containers::TIdentityConverter<CMIDIEvent, IConstMIDIEvent>>;
    using WriteAdapter =
        Velto::Containers::TVectorAdapter<CMIDIEvent, IMIDIEvent, CEventStore,
                                          Velto::Containers::TIdentityConverter<CMIDIEvent, IMIDIEvent>>;

    // A limit set before a Clear or Advance could exceed the events left: never show stale slots.
    class CReadView : public ReadAdapter
    {
    public:
        explicit CReadView(const CEventStore* events) : ReadAdapter(events) {}
        int GetCount() const override;
    };

    // The first event not earlier than `time`, or the count when there is none.
    int FindFirstNotBefore(double time) const;

    CEventStore m_events;
    bool m_sorted = true;     // the buffered events are known to be in time order
    CReadView m_readView;     // limit -1 (all) or set by LimitEvents
    WriteAdapter m_writeView; // always all buffered events
};

} // namespace Velto::Audio::MIDI
