#pragma once

// The output side of the plug-in core: one factory per output object of its DSP filter (strings,
// curves, surfaces, custom property values), kept in one list per kind. The filter's objects are
// published by reference: after processing, the owner takes its output lock, points each changed
// factory at the filter's object (SetValueReference: a pointer swap, no copy, no allocation) and
// releases the lock; then it notifies valueChanged of every factory whose changed flag is set,
// clearing the flag under the lock. Readers copy the value under the same lock (CreateValue).
//
// A new factory counts as changed, so the owner's first pass publishes every output; later passes
// only the factories stored into since. The changed flag coalesces any number of stores between
// two passes into one notification.
//
// Threads:
// - Lock/Unlock forward to the owner's lock (a CCriticalSection shared by all output factories of
//   one plug-in instance; none set: they do nothing, for single-thread use). It guards the held
//   value and the inner event. The filter's object that a factory refers to may only change while
//   that lock is held.
// - CreateValue, SetValue: any thread; they take the lock. SetValueReference, ClearChanged: the
//   owner, with the lock held. IsChanged, IsCapturing, GetInfo and the event getters: any thread.
// - The three events are CMTEventProviders notified after the lock is released; their listeners
//   run on the notifying thread (the publishing one), so they should only raise flags.

#include "core/Collection.h"
#include "core/DynamicVector.h"
#include "core/Lock.h"
#include "core/MTEventProvider.h"
#include "datamodel/CaptureObjectFactory.h"
#include "datamodel/ValueFactory.h"

#include <atomic>

namespace Velto::Audio::Plugin
{

template <class T, class IInfo, class CInfo>
class TMTCaptureObjectFactory : public virtual DataModel::TICaptureObjectFactory<T, IInfo>,
                                public virtual Core::ILock
{
public:
    using Kind = DataModel::TValueKind<T>;
    using Copy = typename Kind::Copy;
    using Held = typename Kind::Held;

    TMTCaptureObjectFactory() = default;
    TMTCaptureObjectFactory(const TMTCaptureObjectFactory&) = delete;
    // Only for a vector that reallocates before the list is shared: copies the description, a
    // fresh copy of the value, the lock and the changed flag; listeners and the gesture state are
    // not copied.
    TMTCaptureObjectFactory& operator=(const TMTCaptureObjectFactory& other)
    {
        if (this == &other)
            return *this;
        DataModel::CopyDescription(m_info, other.m_info);
        if (other.m_value.GetStorage().IsEmpty())
            m_value.GetStorage().Reset();
        else
            m_value.GetStorage().Set(other.m_value.GetStorage().Get());
        m_lock = other.m_lock;
        m_changed.store(other.m_changed.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }
    // Never touches the lock; deletes an owned value.
    ~TMTCaptureObjectFactory() override = default;

    // The cross-thread event, not the inner one.
    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }

    // Any thread: a copy made under the lock; null when the factory holds nothing.
    Copy CreateValue() const override
    {
        Core::CAutoLock lock(m_lock);
        return m_value.CreateValue();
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

    // Any thread: stores a copy (objects: always announced; strings: the inner event only when the
    // text differs), sets changed and, after the lock, notifies valueChanged.
    void SetValue(T value) override
    {
        if constexpr (Kind::kIsString)
        {
            Core::CAutoLock lock(this);
            m_value.GetStorage().Set(value);
            m_changed.store(true, std::memory_order_relaxed);
        }
        else
        {
            // The copy is made before the lock; the replaced object is deleted after it.
            Held copy = value.Clone();
            Held previous = nullptr;
            {
                Core::CAutoLock lock(this);
                previous = m_value.GetStorage().Exchange(copy, Core::kOwned);
                m_value.GetStorage().Notify();
                m_changed.store(true, std::memory_order_relaxed);
            }
            Kind::Free(previous);
        }
        m_valueChanged.Notify();
    }

    // No lock; notify only on a transition.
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
    void SetInfo(const IInfo& info) { DataModel::CopyDescription(m_info, info); }
    CInfo& GetDescription() { return m_info; }

    // Owner only, lock held: refers to the owner's object without copying, notifies the inner
    // event and sets changed. Never allocates; it frees only a value that SetValue stored.
    void SetValueReference(T value)
    {
        m_value.GetStorage().SetReference(Kind::AddressOf(value));
        m_changed.store(true, std::memory_order_relaxed);
    }

    bool IsChanged() const { return m_changed.load(std::memory_order_acquire); }
    // Owner only, lock held.
    void ClearChanged() { m_changed.store(false, std::memory_order_release); }
    // Owner only, after its publishing pass released the lock.
    void NotifyValueChanged() const { m_valueChanged.Notify(); }

    // The inner event: synchronous, fired on the storing thread with the lock held.
    Core::IEventProvider& GetInnerValueEvent() const { return m_value.GetValueChangedEvent(); }

private:
    Core::TValueFactory<T, Core::CEventProvider> m_value; // guarded by the lock
    Core::ILock* m_lock = nullptr;                        // set before the factory is shared
    CInfo m_info;                                         // set before the factory is shared
    mutable System::CMTEventProvider m_valueChanged;
    mutable System::CMTEventProvider m_captureStarted;
    mutable System::CMTEventProvider m_captureEnded;
    std::atomic<bool> m_capturing{false}; // any thread
    std::atomic<bool> m_changed{true};    // written under the lock, read by the owner
};

// The owner's list of output factories of one kind, handed out read-only. Sized once by the
// constructor and never resized, so the factories never move.
template <class T, class IInfo, class CInfo>
class TConstMTCaptureObjectFactories
    : public CoreUtilities::TDynamicCollection<TMTCaptureObjectFactory<T, IInfo, CInfo>,
                                               DataModel::TIConstCaptureObjectFactory<T, IInfo>>
{
public:
    using Factory = TMTCaptureObjectFactory<T, IInfo, CInfo>;
    using Kind = DataModel::TValueKind<T>;

    // One factory per description, each with a copy of its description, referring to the
    // filter's object of the same index (values may be shorter: the factories past its end hold
    // nothing) and using the owner's lock.
    TConstMTCaptureObjectFactories(const Containers::IConstVector<IInfo>& infos,
                                   const typename Kind::ConstVector& values, Core::ILock* lock)
    {
        const int count = infos.GetCount();
        this->GetVector().SetSize(count, true);
        for (int i = 0; i < count; ++i)
        {
            Factory& factory = this->GetVector()[i];
            factory.SetInfo(infos.GetAt(i));
            if (i < values.GetCount())
            {
                if constexpr (Kind::kIsString)
                    factory.SetValueReference(Kind::GetAt(values, i));
                else
                    factory.SetValueReference(*Kind::GetAt(values, i));
            }
            factory.SetLock(lock);
        }
    }
    TConstMTCaptureObjectFactories(const TConstMTCaptureObjectFactories&) = delete;
    TConstMTCaptureObjectFactories& operator=(const TConstMTCaptureObjectFactories&) = delete;

    // The owner's access to a factory.
    Factory& GetFactory(int index) { return this->GetVector()[index]; }
};

} // namespace Velto::Audio::Plugin
