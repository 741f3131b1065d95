/*
 * Keeps each element in a doubly linked list for order and in a map by address for lookup; every
 * change must update both and the count. Two process-wide counters follow how many sets are alive.
 */
#include "protools/library/shell/Set.h"

#include <new>

#include "protools/library/shell/ShellErrors.h"

namespace
{

// Plain integers without a lock; the highest count never goes down.
std::int32_t g_liveSets = 0;
std::int32_t g_highestSets = 0;

} // namespace

CSetBase::CSetBase()
{
    ++g_liveSets;
    if (g_liveSets > g_highestSets)
    {
        g_highestSets = g_liveSets;
    }
}

CSetBase::~CSetBase()
{
    // Frees the nodes only, not the elements.
    Clear();
    --g_liveSets;
}

CSetBase::SNode* CSetBase::AddElement(void* element)
{
    if (SNode* found = FindElement(element))
    {
        return found;
    }
    // The back link is set here, so only the forward link remains to be patched.
    auto* node = new (std::nothrow) SNode{element, nullptr, m_last};
    if (node == nullptr)
    {
        ThrowShellStatus(kShellContainerFailure);
    }
    try
    {
        // Indexed before it is linked: if this fails, the node is deleted and the list is
        // unchanged.
        m_index.emplace(reinterpret_cast<std::uintptr_t>(element), node);
    }
    catch (const std::bad_alloc&)
    {
        delete node;
        ThrowShellStatus(kShellContainerFailure);
    }
    if (m_last != nullptr)
    {
        m_last->next = node;
    }
    else
    {
        m_first = node;
    }
    m_last = node;
    ++m_count;
    return node;
}

void CSetBase::RemoveElement(void* element)
{
    const auto found = m_index.find(reinterpret_cast<std::uintptr_t>(element));
    if (found == m_index.end())
    {
        return;
    }
    // At either end m_first or m_last takes the neighbour's place. Removing A from A, B, C makes B
    // the first node, with no previous one.
    SNode* node = found->second;
    m_index.erase(found);
    (node->previous != nullptr ? node->previous->next : m_first) = node->next;
    (node->next != nullptr ? node->next->previous : m_last) = node->previous;
    delete node;
    --m_count;
}

CSetBase::SNode* CSetBase::FindElement(const void* element) const
{
    const auto found = m_index.find(reinterpret_cast<std::uintptr_t>(element));
    return found == m_index.end() ? nullptr : found->second;
}

// Walks from the front, so position 3 takes two steps.
void* CSetBase::ElementAt(std::int32_t position) const
{
    if (position < 1 || position > m_count)
    {
        return nullptr;
    }
    SNode* node = m_first;
    for (std::int32_t k = 1; k < position; ++k)
    {
        node = node->next;
    }
    return node->element;
}

void CSetBase::Clear()
{
    for (SNode* node = m_first; node != nullptr;)
    {
        // Read before the delete, which ends the node's life.
        SNode* next = node->next;
        delete node;
        node = next;
    }
    m_first = m_last = nullptr;
    m_count = 0;
    m_index.clear();
}

std::int32_t CSetBase::GetLiveCount()
{
    return g_liveSets;
}

std::int32_t CSetBase::GetHighestCount()
{
    return g_highestSets;
}

const char* CSetBase::StatisticsName()
{
    return "Maximum # of CSet<T>";
}
