#pragma once

// An array that constructs and destroys its elements in place in raw storage (MIDI buffers, I/O
// maps, delay lines).
//
// Bounded (the default): exactly the first `count` slots hold live elements; raising the count
// constructs, lowering it destroys. Unbounded: every allocated slot holds a live element; changing the
// count within the capacity only moves the count, and slots past it keep their last contents (so a
// buffer can be refilled without constructing anything). Reallocations are to exactly the size
// asked for. Not thread-safe.

#include <cstddef>
#include <new>
#include <utility>

namespace Velto::Core
{

template <typename T> class Array
{
public:
    using value_type = T;

    explicit Array(int count = 0, bool bounded = true) : m_bBounded(bounded)
    {
        if (count > 0)
        {
            m_pData = AllocateRaw(count);
            m_nCapacity = m_nCount = count;
            ConstructRange(0, count);
        }
    }

    Array(const Array& other) : m_bBounded(other.m_bBounded)
    {
        if (other.m_nCount > 0)
        {
            m_pData = AllocateRaw(other.m_nCount);
            for (int i = 0; i < other.m_nCount; ++i)
                ::new (static_cast<void*>(Slot(i))) T(other[i]);
            m_nCapacity = m_nCount = other.m_nCount;
        }
    }

    Array(Array&& other) noexcept { Swap(other); }

    Array& operator=(const Array& other)
    {
        if (this != &other)
        {
            Array copy(other);
            Swap(copy);
        }
        return *this;
    }

    Array& operator=(Array&& other) noexcept
    {
        if (this != &other)
        {
            Array taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }

    ~Array() { Free(); }

    int GetCount() const noexcept { return m_nCount; }
    int GetCapacity() const noexcept { return m_nCapacity; }
    bool IsBounded() const noexcept { return m_bBounded; }

    // The number of constructed elements.
    int GetLiveCount() const noexcept { return m_bBounded ? m_nCount : m_nCapacity; }

    T* GetData() noexcept { return Slot(0); }
    const T* GetData() const noexcept { return Slot(0); }
    T& operator[](int index) noexcept { return *Slot(index); }
    const T& operator[](int index) const noexcept { return *Slot(index); }
    T* begin() noexcept { return Slot(0); }
    T* end() noexcept { return Slot(m_nCount); }
    const T* begin() const noexcept { return Slot(0); }
    const T* end() const noexcept { return Slot(m_nCount); }

    // Switching to unbounded constructs the slots between the count and the capacity; switching to
    // bounded destroys them.
    void SetBounded(bool bounded)
    {
        if (bounded == m_bBounded)
            return;
        if (bounded)
            DestroyRange(m_nCount, m_nCapacity);
        else
            ConstructRange(m_nCount, m_nCapacity);
        m_bBounded = bounded;
    }

    // New elements are default-constructed (value-initialised: 0 for numbers, null for pointers).
    void SetCount(int count) { SetCountImpl(count, nullptr); }

    // New elements, from the old count up to the new one, take the fill value.
    void SetCount(int count, const T& fill) { SetCountImpl(count, &fill); }
    void Resize(int count, const T& fill) { SetCountImpl(count, &fill); }
    void Resize(int count) { SetCountImpl(count, nullptr); }

    // Makes room for `capacity` slots without changing the count; never shrinks.
    void Reserve(int capacity)
    {
        if (capacity <= m_nCapacity)
            return;
        const int live = GetLiveCount();
        Reallocate(capacity);
        if (!m_bBounded)
            ConstructRange(live, capacity);
    }

    // Storage of exactly `capacity` slots holding the first min(capacity, live) elements; the
    // capacity is taken and the count clamped to it, so the array stays consistent. In an unbounded
    // array the caller constructs the slots past the copied ones (Reserve and SetCount do).
    void Reallocate(int capacity)
    {
        if (capacity < 0)
            capacity = 0;
        if (capacity == m_nCapacity)
            return;
        const int live = GetLiveCount();
        const int kept = capacity < live ? capacity : live;
        unsigned char* storage = AllocateRaw(capacity);
        for (int i = 0; i < kept; ++i)
            ::new (static_cast<void*>(reinterpret_cast<T*>(storage) + i)) T(std::move(*Slot(i)));
        DestroyRange(0, live);
        delete[] m_pData;
        m_pData = storage;
        m_nCapacity = capacity;
        if (m_nCount > capacity)
            m_nCount = capacity;
    }

    // Raw storage: capacity, count, bounded flag, bytes. Read directly by the vector adapters.
    int m_nCapacity = 0;
    int m_nCount = 0;
    bool m_bBounded = true;
    unsigned char* m_pData = nullptr;

private:
    static unsigned char* AllocateRaw(int count)
    {
        if (count <= 0)
            return nullptr;
        // Array new of bytes is aligned for any fundamental type; over-aligned elements need more.
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned element type");
        return new unsigned char[sizeof(T) * static_cast<std::size_t>(count)];
    }

    T* Slot(int index) noexcept { return reinterpret_cast<T*>(m_pData) + index; }
    const T* Slot(int index) const noexcept { return reinterpret_cast<const T*>(m_pData) + index; }

    void ConstructRange(int first, int last, const T* fill = nullptr)
    {
        for (int i = first; i < last; ++i)
        {
            if (fill != nullptr)
                ::new (static_cast<void*>(Slot(i))) T(*fill);
            else
                ::new (static_cast<void*>(Slot(i))) T();
        }
    }

    void DestroyRange(int first, int last) noexcept
    {
        for (int i = last - 1; i >= first; --i)
            Slot(i)->~T();
    }

    void Free() noexcept
    {
        DestroyRange(0, GetLiveCount());
        delete[] m_pData;
        m_pData = nullptr;
        m_nCapacity = m_nCount = 0;
    }

    void Swap(Array& other) noexcept
    {
        std::swap(m_nCapacity, other.m_nCapacity);
        std::swap(m_nCount, other.m_nCount);
        std::swap(m_bBounded, other.m_bBounded);
        std::swap(m_pData, other.m_pData);
    }

    void SetCountImpl(int count, const T* fill)
    {
        if (count < 0)
            count = 0;
        if (count == m_nCount)
            return;
        const int oldCount = m_nCount;
        if (count > m_nCapacity)
        {
            // Reallocate keeps every live element; the new slots are built below.
            const int live = GetLiveCount();
            Reallocate(count);
            m_nCount = oldCount;
            if (m_bBounded)
                ConstructRange(oldCount, count, fill);
            else
            {
                ConstructRange(live, count, fill);
                if (fill != nullptr)
                    AssignRange(oldCount, live, *fill);
            }
        }
        else if (m_bBounded)
        {
            if (count < oldCount)
                DestroyRange(count, oldCount);
            else
                ConstructRange(oldCount, count, fill);
        }
        else if (fill != nullptr && count > oldCount)
        {
            AssignRange(oldCount, count, *fill);
        }
        m_nCount = count;
    }

    void AssignRange(int first, int last, const T& value)
    {
        for (int i = first; i < last; ++i)
            *Slot(i) = value;
    }
};

} // namespace Velto::Core
