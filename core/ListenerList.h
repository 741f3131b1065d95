#pragma once

// The listener list behind every event provider, with the one walk they all share.
//
// Entries form a doubly linked list in insertion order, allocated one by one as listeners are added,
// so that a notification never allocates and removal never moves another entry. The walk keeps its
// position in the list object itself, which lets removal from inside a listener repair it; see
// CEventProvider (core/EventProvider.h) for the observer rules this walk gives.
//
// A list that grows long (one action shared by the items of a menu of thousands) also chains the
// entries of each listener together behind an index by listener, so that removing a listener costs
// what its own entries cost, not a walk over the whole list: tearing down a menu of n items that
// each detach from the same action is then linear, not quadratic. Short lists keep no index.
//
// Threads: not thread-safe. All operations on one list come from one thread at a time (the
// multi-thread provider serialises them with its lock); only `IsEmpty` may be read from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Velto::Core
{

class CListenerList
{
public:
    CListenerList() = default;
    ~CListenerList();

    CListenerList(const CListenerList&) = delete;
    CListenerList& operator=(const CListenerList&) = delete;

    // Appends an entry at the end; duplicates are kept, each runs once per notification.
    void Add(void* listener);
    // Removes the first entry holding the listener; false when none does.
    bool RemoveFirst(const void* listener);
    // Removes every entry holding the listener; answers how many went.
    std::int32_t RemoveAll(const void* listener);

    // Any thread: a relaxed snapshot.
    bool IsEmpty() const { return m_count.load(std::memory_order_relaxed) == 0; }
    std::int32_t GetCount() const { return m_count.load(std::memory_order_relaxed); }

    // Calls `call(listener)` for every entry, in order, skipping entries whose listener is already
    // running further up the call stack. A nested walk (a listener notifying the same list again)
    // walks from the start and leaves the shared position at the end, so the outer walk stops when
    // that listener returns. Returns at once, touching nothing, when a listener destroys the list.
    template <class F> void Walk(F&& call) const;

private:
    struct CEntry
    {
        CEntry* previous;
        CEntry* next;
        void* listener; // not owned
        bool running;   // its listener runs under a walk of this list
        // The entries of the same listener, in list order; used only while the index exists.
        CEntry* previousSame = nullptr;
        CEntry* nextSame = nullptr;
    };

    // The first and last entry of one listener.
    struct CChain
    {
        CEntry* first = nullptr;
        CEntry* last = nullptr;
    };
    using CIndex = std::unordered_map<const void*, CChain>;

    // From this many entries on the list keeps its index.
    static constexpr std::int32_t kIndexedFrom = 32;

    // One per walk in progress, on the walking thread's stack, innermost first.
    struct CWalkFrame
    {
        CWalkFrame* outer;
        CEntry* current; // entry whose listener this walk runs; cleared when it is removed
        bool abandoned;  // the list was destroyed by a listener
    };

    // Pushes a frame for the life of a walk. Kept apart from the frame, whose address escapes, so
    // that the pop needs no reload.
    class CWalkScope
    {
    public:
        CWalkScope(const CListenerList& list, CWalkFrame& frame)
            : m_list(list), m_frame(frame), m_outer(list.m_innermost)
        {
            frame.outer = m_outer;
            list.m_innermost = &frame;
        }
        ~CWalkScope()
        {
            if (!m_frame.abandoned)
                m_list.m_innermost = m_outer;
        }
        CWalkScope(const CWalkScope&) = delete;
        CWalkScope& operator=(const CWalkScope&) = delete;

    private:
        const CListenerList& m_list;
        CWalkFrame& m_frame;
        CWalkFrame* m_outer;
    };

    void Unlink(CEntry* entry);
    void BuildIndex();
    void AddToIndex(CEntry* entry);
    void RemoveFromIndex(CEntry* entry);

    CEntry* m_first = nullptr;
    CEntry* m_last = nullptr;
    mutable CEntry* m_walkPosition = nullptr; // next entry of the walk in progress
    mutable CWalkFrame* m_innermost = nullptr;
    std::atomic<std::int32_t> m_count{0};
    std::unique_ptr<CIndex> m_index; // null while the list is short
};

template <class F> void CListenerList::Walk(F&& call) const
{
    CWalkFrame frame{nullptr, nullptr, false};
    CWalkScope scope(*this, frame);
    m_walkPosition = m_first;
    while (CEntry* entry = m_walkPosition)
    {
        // Both are set before the listener runs so that removals can repair them.
        frame.current = entry;
        m_walkPosition = entry->next;
        if (entry->running)
            continue;
        entry->running = true;
        call(entry->listener);
        if (frame.abandoned)
            return;
        if (frame.current)
            frame.current->running = false;
    }
}

// The same list typed by its listener interface.
template <class Listener> class TListenerList
{
public:
    void Add(Listener* listener) { m_list.Add(listener); }
    bool RemoveFirst(const Listener* listener) { return m_list.RemoveFirst(listener); }
    std::int32_t RemoveAll(const Listener* listener) { return m_list.RemoveAll(listener); }
    bool IsEmpty() const { return m_list.IsEmpty(); }
    std::int32_t GetCount() const { return m_list.GetCount(); }

    template <class F> void Walk(F&& call) const
    {
        m_list.Walk([&call](void* listener) { call(static_cast<Listener*>(listener)); });
    }

private:
    CListenerList m_list;
};

} // namespace Velto::Core
