/*
 * Buffers MIDI events in a fixed room and serves them block by block in time order. The store
 * keeps count <= built <= capacity: slots below the built mark hold live objects, and those past
 * the count are leftovers ready for reuse. Receiving clears the sorted flag, and Sort, Advance and
 * LimitEvents restore it before the order is relied on.
 */
#include "audio/midi/BufferMIDITarget.h"

#include "audio/midi/MIDIEventSort.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace Velto::Audio::MIDI
{

namespace
{

// Rooms from this size on come from the system as their own pages, which stay untouched (and so
// cost no memory) until an event is written there; smaller ones share the heap.
constexpr std::size_t kPagedRoom = 64 * 1024;

} // namespace

CBufferMIDITarget::CEventStore::~CEventStore()
{
    // Goes by the built mark rather than the count, since slots past the count still hold objects
    // after Shorten.
    for (int i = m_built - 1; i >= 0; --i)
        m_events[i].~CMIDIEvent();
    Free(m_events, static_cast<std::size_t>(m_capacity) * sizeof(CMIDIEvent));
}

CMIDIEvent* CBufferMIDITarget::CEventStore::Allocate(std::size_t bytes)
{
    if (bytes >= kPagedRoom)
    {
        void* pages =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        return pages != MAP_FAILED ? static_cast<CMIDIEvent*>(pages) : nullptr;
    }
    return static_cast<CMIDIEvent*>(::operator new(bytes, std::nothrow));
}

// The byte size must be the one given to Allocate, because it decides between munmap and operator
// delete.
void CBufferMIDITarget::CEventStore::Free(CMIDIEvent* events, std::size_t bytes)
{
    if (events == nullptr)
        return;
    if (bytes >= kPagedRoom)
        munmap(events, bytes);
    else
        ::operator delete(events);
}

bool CBufferMIDITarget::CEventStore::Reserve(int capacity)
{
    if (capacity <= m_capacity)
        return true;
    CMIDIEvent* events = Allocate(static_cast<std::size_t>(capacity) * sizeof(CMIDIEvent));
    // Nothing has been altered yet, so a failure leaves the old room and its events usable.
    if (events == nullptr)
        return false;
    // Only the slots built so far move (and stay built).
    for (int i = 0; i < m_built; ++i)
    {
        ::new (static_cast<void*>(events + i)) CMIDIEvent(m_events[i]);
        m_events[i].~CMIDIEvent();
    }
    Free(m_events, static_cast<std::size_t>(m_capacity) * sizeof(CMIDIEvent));
    m_events = events;
    m_capacity = capacity;
    return true;
}

void CBufferMIDITarget::CEventStore::Build(int count)
{
    const int built = count < m_capacity ? count : m_capacity;
    for (; m_built < built; ++m_built)
        ::new (static_cast<void*>(m_events + m_built)) CMIDIEvent();
}

bool CBufferMIDITarget::CEventStore::Append(const IConstMIDIEvent& event)
{
    if (m_count >= m_capacity)
        return false;
    // A built slot holds a live object and is assigned; a raw one must be constructed. In the
    // second case count equals built, so raising both keeps them in step.
    if (m_count < m_built)
    {
        m_events[m_count] = CMIDIEvent(event);
    }
    else
    {
        ::new (static_cast<void*>(m_events + m_count)) CMIDIEvent(event);
        ++m_built;
    }
    ++m_count;
    return true;
}

int CBufferMIDITarget::CReadView::GetCount() const
{
    // With a limit of 10 and only 4 events left after Advance, this answers 4.
    return std::min(ReadAdapter::GetCount(), GetSource()->GetCount());
}

CBufferMIDITarget::CBufferMIDITarget(int capacity) : m_readView(&m_events), m_writeView(&m_events)
{
    Reserve(capacity);
}

void CBufferMIDITarget::Reserve(int capacity)
{
    m_events.Reserve(capacity);
}

bool CBufferMIDITarget::ReceiveEvent(const IConstMIDIEvent& event)
{
    if (!m_events.Append(event))
        return false;
    m_sorted = false;
    return true;
}

bool CBufferMIDITarget::ReceiveEvents(const Velto::Containers::IConstVector<IConstMIDIEvent>& events)
{
    const int offered = events.GetCount();
    if (offered <= 0)
        return true;
    // With capacity 8, 6 events buffered and 5 offered, 2 are taken and the result is false.
    const int taken = std::min(m_events.GetCapacity() - m_events.GetCount(), offered);
    if (taken <= 0)
        return false;
    for (int i = 0; i < taken; ++i)
        m_events.Append(events.GetAt(i));
    m_sorted = false;
    return taken == offered;
}

void CBufferMIDITarget::Sort()
{
    const int count = m_events.GetCount();
    if (count > 0 && !m_sorted)
        SortEventsByTime(m_events.GetData(), count);
    m_sorted = true;
}

void CBufferMIDITarget::Clear()
{
    m_events.Shorten(0);
    m_sorted = true;
}

int CBufferMIDITarget::FindFirstNotBefore(double time) const
{
    const int count = m_events.GetCount();
    // The events must already be sorted, as the scan stops at the first match.
    for (int i = 0; i < count; ++i)
        if (!(m_events[i].GetTime() < time))
            return i;
    return count;
}

void CBufferMIDITarget::Advance(double time)
{
    const int count = m_events.GetCount();
    if (count == 0)
    {
        m_sorted = true;
        return;
    }
    Sort();
    const int first = FindFirstNotBefore(time);
    if (first > 0)
    {
        // Moving towards the front in ascending order overwrites only slots already moved or
        // dropped.
        for (int i = first; i < count; ++i)
            m_events[i - first] = m_events[i];
        m_events.Shorten(count - first);
    }
    // With time 512, events at 100, 512 and 700 become two events at 0 and 188. Subtracting the
    // same amount from each keeps the order, so the sorted flag stays true.
    for (CMIDIEvent& event : m_events)
        event.SetTime(event.GetTime() - time);
}

void CBufferMIDITarget::LimitEvents(double time)
{
    Sort();
    // -1 means no limit, and it stays when every event is earlier than the time. Events at 100 and
    // 600 with time 512 give a limit of 1; time 0 with a first event at 0 gives 0, which shows
    // nothing.
    int limit = -1;
    if (time >= 0.0)
    {
        const int first = FindFirstNotBefore(time);
        if (first < m_events.GetCount())
            limit = first;
    }
    m_readView.Set(&m_events, 0, limit);
}

} // namespace Velto::Audio::MIDI
