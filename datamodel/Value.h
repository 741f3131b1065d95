#pragma once

// TValue<T, TEventProvider>: the storage of a value of one of the factory kinds (datamodel/
// ValueKind.h) with an event notified when it is set. It holds either its own copy of the value
// (owned) or a reference to an object that stays its owner's (borrowed, SetReference).
//
//   object kinds: Set notifies on every call, without comparing values.
//   strings:      Set and SetReference stay silent when the text does not change.
//
// An empty object holder answers the kind's shared empty value from Get (a flat function at 0, the
// empty property value); IsEmpty tells the two cases apart. A string holder answers its text,
// which may be null.
//
// TValue<T> over a plain number or flag (bool, int, double) is a setting held by value, such as
// the plug-in's "use global skin" option: SetValue notifies only when the value differs.
//
// Threads: not locked; the code that owns a TValue serialises its use (the multi-thread factories
// hold their owner's lock around it).

#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ValueKind.h"

#include <cstdint>

namespace Velto::Core
{

template <class T, class TEventProvider = CEventProvider> class TValue : public virtual TIValue<T>
{
public:
    explicit TValue(T value = T()) : m_value(value) {}

    IEventProvider& GetValueChangedEvent() const override { return m_provider; }
    T GetValue() const override { return m_value; }
    void SetValue(T value) override
    {
        if (m_value == value)
            return;
        m_value = value;
        m_provider.Notify();
    }

private:
    T m_value;
    mutable TEventProvider m_provider;
};

template <class U, class TEventProvider> class TValue<const U&, TEventProvider>
{
public:
    using Kind = DataModel::TValueKind<const U&>;

    TValue() = default;
    TValue(const TValue&) = delete;
    TValue& operator=(const TValue&) = delete;
    // The provider goes first, then the holder, which deletes an owned object.
    virtual ~TValue() = default;

    virtual IEventProvider& GetEventProvider() const { return m_provider; }

    // The held object, or the kind's shared empty value when none is held.
    virtual const U& Get() const
    {
        const U* object = m_held.GetObject();
        return object != nullptr ? *object : Kind::GetEmpty();
    }

    // Holds a clone of the object (made before the previous object is deleted, so the argument
    // may be the held object itself) and notifies.
    virtual void Set(const U& object)
    {
        m_held.Set(object.Clone(), kOwned);
        m_provider.Notify();
    }

    // Refers to an object that stays the caller's; an owned previous object is deleted unless it
    // is the same one. Notifies.
    void SetReference(const U* object)
    {
        m_held.Set(object, kBorrowed);
        m_provider.Notify();
    }

    // Holds the object with the flag without deleting the previous one and without notifying;
    // answers the previous object when it was owned (the caller deletes it), else null.
    const U* Exchange(const U* object, std::int32_t owned)
    {
        const bool wasOwned = m_held.IsOwned();
        const U* previous = m_held.Release();
        m_held.Set(object, owned);
        return wasOwned && previous != object ? previous : nullptr;
    }

    // Drops the object (deleted when owned) without notifying.
    void Reset() { m_held.Reset(); }

    bool IsEmpty() const { return m_held.GetObject() == nullptr; }
    const U* GetPointer() const { return m_held.GetObject(); }
    bool IsOwned() const { return m_held.IsOwned(); }
    void Notify() const { m_provider.Notify(); }

private:
    TOwnership<const U> m_held;
    mutable TEventProvider m_provider;
};

template <class TEventProvider> class TValue<const char*, TEventProvider>
{
public:
    using Kind = DataModel::TValueKind<const char*>;

    TValue() = default;
    TValue(const TValue&) = delete;
    TValue& operator=(const TValue&) = delete;
    virtual ~TValue()
    {
        if (m_owned == kOwned)
            Kind::Free(m_text);
    }

    virtual IEventProvider& GetEventProvider() const { return m_provider; }

    // May be null.
    virtual const char* Get() const { return m_text; }

    // When the text differs, holds a copy of it (null stays null) and notifies; otherwise nothing.
    virtual void Set(const char* text)
    {
        if (!Kind::Differ(m_text, text))
            return;
        char* copy = Kind::MakeCopy(text);
        if (m_owned == kOwned)
            Kind::Free(m_text);
        m_text = copy;
        m_owned = kOwned;
        m_provider.Notify();
    }

    // Refers to a text that stays the caller's. An owned previous text is freed (unless it is the
    // same pointer); the event is notified when the texts differ or the previous text was
    // borrowed (a borrowed text may have changed in place).
    void SetReference(const char* text)
    {
        bool notify = true;
        if (m_owned == kOwned)
        {
            notify = Kind::Differ(m_text, text);
            if (m_text != text)
                Kind::Free(m_text);
        }
        m_text = text;
        m_owned = kBorrowed;
        if (notify)
            m_provider.Notify();
    }

    void Reset()
    {
        if (m_owned == kOwned)
            Kind::Free(m_text);
        m_text = nullptr;
        m_owned = kOwned;
    }

    bool IsEmpty() const { return m_text == nullptr; }
    const char* GetPointer() const { return m_text; }
    bool IsOwned() const { return m_owned == kOwned; }
    void Notify() const { m_provider.Notify(); }

private:
    const char* m_text = nullptr;
    std::int32_t m_owned = kOwned;
    mutable TEventProvider m_provider;
};

} // namespace Velto::Core
