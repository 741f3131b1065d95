#pragma once

// Shared, reference-counted holders of one immutable value. A new item holds one reference; each
// holder that keeps the item adds one and releases it when done; the release that brings the count
// to 0 deletes the item and the value it holds. Counts move by atomic additions with full barriers,
// so an item may be shared between threads without a lock; the value itself is never changed.
//
// Holding policies (TPtr): OwnedPtr<U> holds an object made with new and deletes it with the item;
// CCharString holds a text by value (Get answers "" for an empty text, never null).
//
// Threads: AddRef, Release, GetRefCount and Get from any thread. Whoever may bring the count to 0
// frees the value on its own thread: keep the last reference off the audio thread.

#include "core/CharString.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace Velto::Core
{

template <class T> class IRefCountItem
{
public:
    // Both answer the count after the change.
    virtual std::int32_t AddRef() = 0;
    // Deletes the item when the count reaches 0.
    virtual std::int32_t Release() = 0;
    // A snapshot.
    virtual std::int32_t GetRefCount() const = 0;
    // The shared value; valid while the caller holds a reference.
    virtual T Get() const = 0;
    virtual ~IRefCountItem() = default;
};

// Owns one object made with new.
template <class U> class OwnedPtr
{
public:
    explicit OwnedPtr(U* object = nullptr) : m_object(object) {}
    OwnedPtr(const OwnedPtr&) = delete;
    OwnedPtr& operator=(const OwnedPtr&) = delete;
    ~OwnedPtr() { delete m_object; }

    U* Get() const { return m_object; }

private:
    U* m_object;
};

namespace Detail
{
template <class U> const U& GetHeld(const OwnedPtr<U>& held)
{
    return *held.Get();
}
inline const char* GetHeld(const CCharString& held)
{
    return held.GetString();
}
} // namespace Detail

template <class T, class TPtr> class MTRefCountItem : public virtual IRefCountItem<T>
{
public:
    // Arguments for the holding policy; the count starts at 1.
    template <class... Args> explicit MTRefCountItem(Args&&... args) : m_held(std::forward<Args>(args)...) {}
    MTRefCountItem(const MTRefCountItem&) = delete;
    MTRefCountItem& operator=(const MTRefCountItem&) = delete;
    ~MTRefCountItem() override = default;

    std::int32_t AddRef() override { return m_count.fetch_add(1, std::memory_order_seq_cst) + 1; }

    std::int32_t Release() override
    {
        const std::int32_t count = m_count.fetch_sub(1, std::memory_order_seq_cst) - 1;
        if (count == 0)
            delete this;
        return count;
    }

    std::int32_t GetRefCount() const override { return m_count.load(std::memory_order_acquire); }

    T Get() const override { return Detail::GetHeld(m_held); }

private:
    TPtr m_held;
    std::atomic<std::int32_t> m_count{1};
};

} // namespace Velto::Core
