#pragma once

// The input side of the plug-in core: one factory per input object of its DSP filter (strings,
// curves, surfaces, custom property values). Writers (the GUI bindings, the state restore) store
// values; the audio side reads them without a lock, a copy or a free.
//
// A stored value is never changed: each store wraps the new value in a new reference-counted item
// (datamodel/RefCountItem.h) and swaps the factory's current-item pointer under the owner's lock.
// The replaced item is not released by the writer but parked in the factory's pending list, which
// keeps one reference on it; a release walk frees pending items that nobody else holds (count
// exactly 1), on the release thread once one is chosen.
//
// The owner's consumption pass (audio side), with the owner's lock held (try-lock; a busy lock
// skips the pass): for each factory with IsChanged, AddRef the GetCurrentItem, Release the item
// handed to the filter before, hand the new one over, ClearChanged. The pass only moves
// references: it never brings a count to 0 because the pending list still holds every replaced
// item, so it never frees.
//
// Stores that equal the current value (same object for functions, IsEqual for property values,
// same text for strings) make no item and no notification.
//
// Threads:
// - SetValue, AdoptValue, CreateValue: any thread, also two writers at once. A store holds the
//   owner's lock only for the pointer swap and the changed flag, never while comparing, copying,
//   allocating or freeing; the release lock guards the pending list and is never taken by the
//   audio side. valueChanged is notified after both locks are released.
// - GetCurrentItem, ClearChanged: the owner, with its lock held. IsChanged, IsCapturing, GetInfo
//   and the event getters: any thread.
// - ReleaseUnusedItems and SetReleaseThread: the owner's housekeeping thread.

#include "core/Collection.h"
#include "core/CriticalSection.h"
#include "core/DynamicVector.h"
#include "core/Lock.h"
#include "core/MTEventProvider.h"
#include "core/Thread.h"
#include "datamodel/CaptureObjectFactory.h"
#include "datamodel/RefCountItem.h"
#include "datamodel/ValueKind.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace Velto::Audio::Plugin
{

namespace Detail
{

// The value a new input starts with: its description's default.
template <class IInfo> decltype(auto) GetDefaultValueOf(const IInfo& info)
{
    if constexpr (requires { info.GetDefaultFunction(); })
        return info.GetDefaultFunction();
    else
        return info.GetDefaultValue();
}

} // namespace Detail

template <class T, class IInfo, class CInfo>
class TMTRefCountCaptureObjectFactory : public virtual DataModel::TICaptureObjectFactory<T, IInfo>,
                                        public virtual Core::ILock
{
public:
    using Kind = DataModel::TValueKind<T>;
    using Copy = typename Kind::Copy;
    using Item = Core::IRefCountItem<T>;

    TMTRefCountCaptureObjectFactory() = default;
    TMTRefCountCaptureObjectFactory(const TMTRefCountCaptureObjectFactory&) = delete;

    // Only for a vector that reallocates before the list is shared: copies the description, shares
    // the other's current item, and copies the lock and the changed flag.
    TMTRefCountCaptureObjectFactory& operator=(const TMTRefCountCaptureObjectFactory& other)
    {
        if (this == &other)
            return *this;
        DataModel::CopyDescription(m_info, other.m_info);
        Item* item = other.m_item.load(std::memory_order_acquire);
        if (item != nullptr)
            item->AddRef();
        Item* previous = m_item.exchange(item, std::memory_order_acq_rel);
        if (previous != nullptr)
            previous->Release();
        m_lock = other.m_lock;
        m_storedSignal = other.m_storedSignal;
        m_changed.store(other.m_changed.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    // Releases the current item and every pending item whatever its count; items that the owner
    // still holds live on until it releases them.
    ~TMTRefCountCaptureObjectFactory() override
    {
        if (Item* item = m_item.exchange(nullptr, std::memory_order_acq_rel))
            item->Release();
        Core::CAutoLock lock(m_releaseLock);
        for (Item* pending : m_pending)
            pending->Release();
        m_pending.clear();
    }

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }

    // Any thread: a copy of the current value made under the owner's lock (strings: a new array,
    // "" for an empty text); null before the first store.
    Copy CreateValue() const override
    {
        Core::CAutoLock lock(m_lock);
        Item* item = m_item.load(std::memory_order_acquire);
        if (item == nullptr)
            return nullptr;
        return Kind::MakeCopy(item->Get());
    }

    const IInfo& GetInfo() const override { return m_info; }
    const IInfo& GetInfo() override { return m_info; }

    void Lock() override
    {
        if (m_lock != nullptr)
            m_lock->Lock();
    }
    void Unlock() override
    {
        if (m_lock != nullptr)
            m_lock->Unlock();
    }

    // Stores a copy of the value unless it equals the current one.
    void SetValue(T value) override { Store(value, false); }

    // The same store, taking over the caller's object (made with new) or text (array new) instead
    // of copying it; the factory owns it in every case, also when it equals the current value
    // (it is then freed by a release walk).
    virtual void AdoptValue(T value) { Store(value, true); }

    void StartCapture() override
    {
        if (!m_capturing.exchange(true, std::memory_order_acq_rel))
            m_captureStarted.Notify();
    }
    void StopCapture() override
    {
        if (m_capturing.exchange(false, std::memory_order_acq_rel))
            m_captureEnded.Notify();
    }
    bool IsCapturing() const override { return m_capturing.load(std::memory_order_acquire); }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }

    // Setup: the owner's lock (not owned) and the description.
    void SetLock(Core::ILock* lock) { m_lock = lock; }
    // The owner's flag raised with every changed flag, so that its pass can skip a list in which
    // nothing was stored (set before the factory is shared; may be null).
    void SetStoredSignal(std::atomic<bool>* signal) { m_storedSignal = signal; }
    void SetInfo(const IInfo& info) { DataModel::CopyDescription(m_info, info); }
    CInfo& GetDescription() { return m_info; }

    // Owner, lock held: the current item without a reference added.
    Item* GetCurrentItem() const { return m_item.load(std::memory_order_acquire); }
    bool IsChanged() const { return m_changed.load(std::memory_order_acquire); }
    // Owner, lock held.
    void ClearChanged() { m_changed.store(false, std::memory_order_release); }

    // From now on only the calling thread frees pending items.
    void SetReleaseThread()
    {
        Core::CAutoLock lock(m_releaseLock);
        m_releaseThread = System::GetCurrentThreadId();
        m_releaseThreadSet = true;
    }

    // Frees the pending items that nobody but the list holds, when called on the release thread
    // (or on any thread while none is chosen).
    void ReleaseUnusedItems()
    {
        Core::CAutoLock lock(m_releaseLock);
        ReleaseWalk();
    }

    // A snapshot, for tests and diagnostics.
    int GetPendingCount() const
    {
        Core::CAutoLock lock(m_releaseLock);
        return static_cast<int>(m_pending.size());
    }

private:
    using OwnedItem = Core::MTRefCountItem<
        T, std::conditional_t<Kind::kIsString, Core::CCharString, Core::OwnedPtr<typename Kind::Object>>>;
    using AdoptedItem =
        Core::MTRefCountItem<T, std::conditional_t<Kind::kIsString, Core::CCharString,
                                                   Core::OwnedPtr<const typename Kind::Object>>>;

    static Item* MakeItem(T value, bool adopt)
    {
        if constexpr (Kind::kIsString)
        {
            if (adopt)
                return new AdoptedItem(const_cast<char*>(value), true);
            return new OwnedItem(value);
        }
        else
        {
            if (adopt)
                return new AdoptedItem(&value);
            return new OwnedItem(value.Clone());
        }
    }

    void Store(T value, bool adopt)
    {
        // The item compared against is pinned with a reference taken under the release lock, so
        // that a concurrent writer's release walk cannot free it while it is read.
        Item* current = nullptr;
        {
            Core::CAutoLock lock(m_releaseLock);
            current = m_item.load(std::memory_order_acquire);
            if (current != nullptr)
                current->AddRef();
        }
        const bool equal = current != nullptr && Kind::IsSame(current->Get(), value);

        Item* toRelease = nullptr;
        bool notify = false;
        if (!equal)
        {
            Item* item = MakeItem(value, adopt);
            {
                // The old item is taken in the same exchange that installs the new one, so two
                // writers never both take (and release) the same old item.
                Core::CAutoLock lock(this);
                toRelease = m_item.exchange(item, std::memory_order_acq_rel);
                m_changed.store(true, std::memory_order_release);
                if (m_storedSignal != nullptr)
                    m_storedSignal->store(true, std::memory_order_release);
            }
            notify = true;
        }
        else if (adopt)
        {
            toRelease = MakeItem(value, true);
        }

        {
            Core::CAutoLock lock(m_releaseLock);
            // Never the last reference: the factory, a pending entry or the writer that took the
            // item out still holds it.
            if (current != nullptr)
                current->Release();
            if (toRelease != nullptr)
                m_pending.push_back(toRelease);
            ReleaseWalk();
        }
        if (notify)
            m_valueChanged.Notify();
    }

    // Release lock held.
    void ReleaseWalk()
    {
        if (m_releaseThreadSet && !System::IsSameThread(System::GetCurrentThreadId(), m_releaseThread))
            return;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_pending.size(); ++i)
        {
            Item* item = m_pending[i];
            if (item->GetRefCount() == 1)
                item->Release();
            else
                m_pending[kept++] = item;
        }
        m_pending.resize(kept);
    }

    std::atomic<Item*> m_item{nullptr}; // swapped under the owner's lock; holds one reference
    Core::ILock* m_lock = nullptr;      // set before the factory is shared
    std::atomic<bool>* m_storedSignal = nullptr; // set before the factory is shared
    CInfo m_info;                       // set before the factory is shared
    mutable System::CCriticalSection m_releaseLock;
    std::vector<Item*> m_pending;       // release lock; one reference each
    System::ThreadId m_releaseThread{}; // release lock
    bool m_releaseThreadSet = false;    // release lock
    mutable System::CMTEventProvider m_valueChanged;
    mutable System::CMTEventProvider m_captureStarted;
    mutable System::CMTEventProvider m_captureEnded;
    std::atomic<bool> m_capturing{false}; // any thread
    std::atomic<bool> m_changed{true};    // written under the owner's lock
};

// The owner's list of input factories of one kind, handed out writable. Sized once by the
// constructor and never resized, so the factories never move.
template <class T, class IInfo, class CInfo>
class TMTRefCountCaptureObjectFactories
    : public CoreUtilities::TDynamicCollection<
          TMTRefCountCaptureObjectFactory<T, IInfo, CInfo>, DataModel::TICaptureObjectFactory<T, IInfo>,
          Containers::IVector<DataModel::TICaptureObjectFactory<T, IInfo>>>
{
public:
    using Factory = TMTRefCountCaptureObjectFactory<T, IInfo, CInfo>;

    // One factory per description, each with a copy of its description, holding a copy of the
    // description's default value and using the owner's lock; each store raises `stored` too.
    TMTRefCountCaptureObjectFactories(const Containers::IConstVector<IInfo>& infos, Core::ILock* lock,
                                      std::atomic<bool>* stored = nullptr)
    {
        const int count = infos.GetCount();
        this->GetVector().SetSize(count, true);
        for (int i = 0; i < count; ++i)
        {
            Factory& factory = this->GetVector()[i];
            factory.SetInfo(infos.GetAt(i));
            factory.SetStoredSignal(stored);
            factory.SetValue(Detail::GetDefaultValueOf(factory.GetInfo()));
            factory.SetLock(lock);
        }
    }
    TMTRefCountCaptureObjectFactories(const TMTRefCountCaptureObjectFactories&) = delete;
    TMTRefCountCaptureObjectFactories& operator=(const TMTRefCountCaptureObjectFactories&) = delete;

    // The owner's access to a factory.
    Factory& GetFactory(int index) { return this->GetVector()[index]; }
};

} // namespace Velto::Audio::Plugin
