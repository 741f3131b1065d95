#include "core/ListenerList.h"

namespace Velto::Core
{

CListenerList::~CListenerList()
{
    // A listener that destroys the provider it is notified by: every walk still on the stack must
    // return without touching this object again.
    for (CWalkFrame* frame = m_innermost; frame; frame = frame->outer)
        frame->abandoned = true;

    CEntry* entry = m_first;
    while (entry)
    {
        CEntry* next = entry->next;
        delete entry;
        entry = next;
    }
}

void CListenerList::Add(void* listener)
{
    CEntry* entry = new CEntry{m_last, nullptr, listener, false};
    if (m_last)
        m_last->next = entry;
    else
        m_first = entry;
    m_last = entry;
    m_count.fetch_add(1, std::memory_order_relaxed);
}

bool CListenerList::RemoveFirst(const void* listener)
{
    for (CEntry* entry = m_first; entry; entry = entry->next)
    {
        if (entry->listener == listener)
        {
            Unlink(entry);
            return true;
        }
    }
    return false;
}

std::int32_t CListenerList::RemoveAll(const void* listener)
{
    std::int32_t removed = 0;
    CEntry* entry = m_first;
    while (entry)
    {
        CEntry* next = entry->next;
        if (entry->listener == listener)
        {
            Unlink(entry);
            ++removed;
        }
        entry = next;
    }
    return removed;
}

void CListenerList::Unlink(CEntry* entry)
{
    // Every walk in progress, not only the innermost, may be running this entry.
    for (CWalkFrame* frame = m_innermost; frame; frame = frame->outer)
    {
        if (frame->current == entry)
            frame->current = nullptr;
    }
    if (m_walkPosition == entry)
        m_walkPosition = entry->next;

    if (entry->previous)
        entry->previous->next = entry->next;
    else
        m_first = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    else
        m_last = entry->previous;

    delete entry;
    m_count.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace Velto::Core
