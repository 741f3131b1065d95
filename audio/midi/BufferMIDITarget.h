#pragma once

// Collects a block of MIDI from several sources in a buffer of fixed capacity, sorts it by time on
// demand and shows it as vectors. Use per block:
//   ReceiveEvent / ReceiveEvents (times relative to the block start, any order)
//   Sort and LimitEvents (block length), then read GetEvents
//   Advance (block length): drops what was consumed and carries later events into the next block.
//
// Every slot up to the capacity holds a constructed event, so receiving and clearing copy into
// existing slots and never construct or destroy; a full buffer refuses events instead of growing.
// Views hand out references to the buffered events, valid until the buffer changes.
//
// Threads: one thread at a time, no lock. Everything but construction and Reserve allocates nothing
// and may run on the audio thread. An owner that fills from one thread and drains from another
// guards the buffer with its own lock.

#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDITarget.h"
#include "core/Array.h"
#include "core/VectorAdapter.h"

namespace Velto::Audio::MIDI
{

class CBufferMIDITarget : public virtual IMIDITarget
{
public:
    using EventArray = Velto::Core::Array<CMIDIEvent>;

    explicit CBufferMIDITarget(int capacity = 0);
    ~CBufferMIDITarget() override = default;

    CBufferMIDITarget(const CBufferMIDITarget&) = delete;
    CBufferMIDITarget& operator=(const CBufferMIDITarget&) = delete;

    // Grows to exactly `capacity` slots (new ones hold default events); never shrinks. Allocates.
    void Reserve(int capacity);
    int GetCapacity() const { return m_events.GetCapacity(); }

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
        CMIDIEvent, IConstMIDIEvent, EventArray,
        Velto::Containers::TIdentityConverter<CMIDIEvent, IConstMIDIEvent>>;
    using WriteAdapter =
        Velto::Containers::TVectorAdapter<CMIDIEvent, IMIDIEvent, EventArray,
                                          Velto::Containers::TIdentityConverter<CMIDIEvent, IMIDIEvent>>;

    // A limit set before a Clear or Advance could exceed the events left: never show stale slots.
    class CReadView : public ReadAdapter
    {
    public:
        explicit CReadView(const EventArray* events) : ReadAdapter(events) {}
        int GetCount() const override;
    };

    // The first event not earlier than `time`, or the count when there is none.
    int FindFirstNotBefore(double time) const;

    EventArray m_events;      // every slot up to the capacity is live
    bool m_sorted = true;     // the buffered events are known to be in time order
    CReadView m_readView;     // limit -1 (all) or set by LimitEvents
    WriteAdapter m_writeView; // always all buffered events
};

} // namespace Velto::Audio::MIDI
