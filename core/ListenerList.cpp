/*
 * Keeps the entries of a listener list linked in insertion order and, for long lists, indexed by
 * listener. Adding and removing may happen while Walk is calling a listener, so Unlink, the one
 * way a single entry leaves, repairs the walk frames and the shared position before freeing it.
 * The destructor instead marks the frames abandoned and frees the entries directly.
 */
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

// An entry added during a walk is still reached by it, unless the walk was already on the last
// entry: its saved position is then null and the walk ends.
void CListenerList::Add(void* listener)
{
    CEntry* entry = new CEntry{m_last, nullptr, listener, false};
    if (m_last)
        m_last->next = entry;
    else
        m_first = entry;
    m_last = entry;
    // fetch_add answers the old count, hence the + 1: the 32nd entry builds the index. That entry
    // is already linked, so BuildIndex picks it up and it must not be added twice.
    const std::int32_t count = m_count.fetch_add(1, std::memory_order_relaxed) + 1;
    if (m_index)
        AddToIndex(entry);
    else if (count >= kIndexedFrom)
        BuildIndex();
}

bool CListenerList::RemoveFirst(const void* listener)
{
    if (m_index)
    {
        const auto found = m_index->find(listener);
        if (found == m_index->end())
            return false;
        // Chains keep list order, so their first entry is the one the plain scan below would find.
        Unlink(found->second.first);
        return true;
    }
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
    if (m_index)
    {
        const auto found = m_index->find(listener);
        if (found == m_index->end())
            return 0;
        CEntry* entry = found->second.first;
        while (entry)
        {
            // Unlinking the last one of the chain forgets the chain itself.
            CEntry* next = entry->nextSame;
            Unlink(entry);
            ++removed;
            entry = next;
        }
        return removed;
    }
    CEntry* entry = m_first;
    while (entry)
    {
        // Read before Unlink, which frees the entry.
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

void CListenerList::BuildIndex()
{
    m_index = std::make_unique<CIndex>();
    // Going from first to last gives each chain the order of the list.
    for (CEntry* entry = m_first; entry; entry = entry->next)
        AddToIndex(entry);
}

void CListenerList::AddToIndex(CEntry* entry)
{
    CChain& chain = (*m_index)[entry->listener];
    entry->previousSame = chain.last;
    entry->nextSame = nullptr;
    if (chain.last)
        chain.last->nextSame = entry;
    else
        chain.first = entry;
    chain.last = entry;
}

void CListenerList::RemoveFromIndex(CEntry* entry)
{
    // A lone entry takes its chain with it, so the index never holds an empty chain.
    if (entry->previousSame == nullptr && entry->nextSame == nullptr)
    {
        m_index->erase(entry->listener);
        return;
    }
    CChain& chain = m_index->find(entry->listener)->second;
    if (entry->previousSame)
        entry->previousSame->nextSame = entry->nextSame;
    else
        chain.first = entry->nextSame;
    if (entry->nextSame)
        entry->nextSame->previousSame = entry->previousSame;
    else
        chain.last = entry->previousSame;
}

void CListenerList::Unlink(CEntry* entry)
{
    // Every walk in progress, not only the innermost, may be running this entry.
    for (CWalkFrame* frame = m_innermost; frame; frame = frame->outer)
    {
        // Clearing it tells Walk not to reset the running flag of a freed entry when the listener
        // returns.
        if (frame->current == entry)
            frame->current = nullptr;
    }
    // The walk goes on with the entry after the removed one; without this it would step onto freed
    // memory.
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

    // Must come before the delete, as it reads the entry's listener and its chain links.
    if (m_index)
        RemoveFromIndex(entry);
    delete entry;
    // An emptied list gives its index back; it is built again if the list grows long again.
    if (m_count.fetch_sub(1, std::memory_order_relaxed) == 1)
        m_index.reset();
}

} // namespace Velto::Core
