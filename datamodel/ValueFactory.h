#pragma once

// Value factories: a value that is never handed out by reference. Every reader asks for its own
// copy (CreateValue; the reader owns and frees it) when the value-changed event tells it the value
// changed. TValueFactory is the plain, unlocked factory; the multi-thread factories of the plug-in
// core (datamodel/MTCaptureObjectFactory.h, datamodel/MTRefCountCaptureObjectFactory.h) add the
// locking, the description and the gesture state.
//
// Threads: TValueFactory is not locked; its owner serialises every use.

#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/Value.h"
#include "datamodel/ValueKind.h"

namespace Velto::Core
{

template <class T> class TIConstValueFactory : public virtual IValueChangedEventProvider
{
public:
    using ValueType = T;
    using Copy = typename DataModel::TValueKind<T>::Copy;

    // A new copy of the current value that the caller frees (delete for objects, delete[] for
    // texts); null when there is no value.
    virtual Copy CreateValue() const = 0;
};

template <class T> class TIValueFactory : public virtual TIConstValueFactory<T>
{
public:
    virtual void SetValue(T value) = 0;
};

template <class T, class TEventProvider = CEventProvider>
class TValueFactory : public virtual TIValueFactory<T>
{
public:
    using Kind = DataModel::TValueKind<T>;
    using Copy = typename Kind::Copy;

    TValueFactory() = default;
    TValueFactory(const TValueFactory&) = delete;
    TValueFactory& operator=(const TValueFactory&) = delete;
    ~TValueFactory() override = default;

    IEventProvider& GetValueChangedEvent() const override { return m_value.GetEventProvider(); }

    Copy CreateValue() const override { return Kind::MakeCopy(m_value.GetPointer()); }

    void SetValue(T value) override { m_value.Set(value); }

    // The storage, for the owner (references, resets, notifications).
    TValue<T, TEventProvider>& GetStorage() { return m_value; }
    const TValue<T, TEventProvider>& GetStorage() const { return m_value; }

private:
    TValue<T, TEventProvider> m_value;
};

} // namespace Velto::Core
