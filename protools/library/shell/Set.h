#pragma once

// The shell's ordered sets of members (ports, controls, workers, data blocks, name records): an
// ordered list of distinct pointers with an index by pointer, so that members are added, tested
// and removed by address without a walk; 1-based positions walk the list. The set never owns its
// elements unless asked to delete them. Allocation failures throw kShellContainerFailure.
//
// Threads: the host's main thread; nothing is locked.

#include <cstdint>
#include <map>

class CSetBase
{
public:
    struct SNode
    {
        void* element;
        SNode* next;
        SNode* previous;
    };

    CSetBase();
    ~CSetBase();
    CSetBase(const CSetBase&) = delete;
    CSetBase& operator=(const CSetBase&) = delete;

    // The element's node; an element already present is not added again.
    SNode* AddElement(void* element);
    void RemoveElement(void* element);
    SNode* FindElement(const void* element) const;
    // 1-based; null for 0 or beyond the count.
    void* ElementAt(std::int32_t position) const;
    std::int32_t GetCount() const { return m_count; }
    void Clear();
    SNode* First() const { return m_first; }

    // Sets alive in the process and the most ever alive at once ("Maximum # of CSet<T>").
    static std::int32_t GetLiveCount();
    static std::int32_t GetHighestCount();
    static const char* StatisticsName();

private:
    SNode* m_first = nullptr;
    SNode* m_last = nullptr;
    std::int32_t m_count = 0;
    std::map<std::uintptr_t, SNode*> m_index;
};

template <typename T> class CSet : public CSetBase
{
public:
    SNode* Add(T element) { return AddElement(const_cast<void*>(static_cast<const void*>(element))); }
    void Remove(T element) { RemoveElement(const_cast<void*>(static_cast<const void*>(element))); }
    SNode* Find(T element) const { return FindElement(static_cast<const void*>(element)); }
    bool Contains(T element) const { return Find(element) != nullptr; }
    T GetAt(std::int32_t position) const { return static_cast<T>(ElementAt(position)); }

    template <typename U> void AddAll(const CSet<U>& other)
    {
        for (SNode* node = other.First(); node != nullptr; node = node->next)
        {
            Add(static_cast<T>(static_cast<U>(node->element)));
        }
    }
    void Assign(const CSet& other)
    {
        Clear();
        AddAll(other);
    }
    // Calls f for each element in order. f must not change this set.
    template <typename F> void ForEach(F f) const
    {
        for (SNode* node = First(); node != nullptr; node = node->next)
        {
            f(static_cast<T>(node->element));
        }
    }
    // Deletes every element through its (virtual) destructor, then empties the set.
    void DeleteAll()
    {
        while (First() != nullptr)
        {
            T element = static_cast<T>(First()->element);
            RemoveElement(First()->element);
            delete element;
        }
    }
};
