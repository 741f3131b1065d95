#include "audio/midi/BufferMIDITarget.h"

#include "audio/midi/MIDIEventSort.h"

#include <algorithm>

namespace Velto::Audio::MIDI
{

int CBufferMIDITarget::CReadView::GetCount() const
{
    return std::min(ReadAdapter::GetCount(), GetSource()->GetCount());
}

CBufferMIDITarget::CBufferMIDITarget(int capacity)
    : m_events(0, false), m_readView(&m_events), m_writeView(&m_events)
{
    Reserve(capacity);
}

void CBufferMIDITarget::Reserve(int capacity)
{
    m_events.Reserve(capacity);
}

bool CBufferMIDITarget::ReceiveEvent(const IConstMIDIEvent& event)
{
    const int count = m_events.GetCount();
    if (count >= m_events.GetCapacity())
        return false;
    m_events[count] = CMIDIEvent(event);
    m_events.SetCount(count + 1);
    m_sorted = false;
    return true;
}

bool CBufferMIDITarget::ReceiveEvents(const Velto::Containers::IConstVector<IConstMIDIEvent>& events)
{
    const int count = m_events.GetCount();
    const int capacity = m_events.GetCapacity();
    const int offered = events.GetCount();
    if (offered <= 0)
        return true;
    const int room = capacity - count;
    const int taken = std::min(room, offered);
    if (taken <= 0)
        return false;
    for (int i = 0; i < taken; ++i)
        m_events[count + i] = CMIDIEvent(events.GetAt(i));
    m_events.SetCount(count + taken);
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
    m_events.SetCount(0);
    m_sorted = true;
}

int CBufferMIDITarget::FindFirstNotBefore(double time) const
{
    const int count = m_events.GetCount();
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
        for (int i = first; i < count; ++i)
            m_events[i - first] = m_events[i];
        m_events.SetCount(count - first);
    }
    for (CMIDIEvent& event : m_events)
        event.SetTime(event.GetTime() - time);
}

void CBufferMIDITarget::LimitEvents(double time)
{
    Sort();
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
