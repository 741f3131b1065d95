#pragma once

// What the curve and surface objects share: an observable function with its description. The
// object holds its own function: SetValue keeps a clone of what it is given and notifies on every
// call, equal or not (functions are not compared). The function returned by GetValue stays valid
// until the next SetValue or the object's destruction; users that need it longer clone it.
//
// TConstCaptureFunction is the read side (formula-defined objects build on it with a function
// they keep); TCaptureFunction makes one writable. The curve and surface classes give them their
// default function and name their description.
//
// Threads: not locked; one thread at a time (the model's thread).

#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "datamodel/CaptureObject.h"

#include <cstdint>

namespace Velto::DataModel::Objects
{

template <class TFunction, class TIConstInfo, class TInfo>
class TConstCaptureFunction : public virtual TIConstCaptureObject<const TFunction&, TIConstInfo>
{
public:
    using Function = TFunction;
    using IConstInfo = TIConstInfo;

    TConstCaptureFunction(const TConstCaptureFunction&) = delete;
    TConstCaptureFunction& operator=(const TConstCaptureFunction&) = delete;
    ~TConstCaptureFunction() override = default;

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    const TFunction& GetValue() const override { return *m_function; }
    const TIConstInfo& GetInfo() const override { return m_info; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_capturing; }

    bool IsFunctionOwned() const { return m_function.IsOwned(); }

protected:
    // A null function gives an owned clone of the fallback, whatever the flag; otherwise the
    // function is held with the flag (kOwned: deleted by this object; kBorrowed: must outlive it
    // or its next SetValue).
    TConstCaptureFunction(const TFunction* function, std::int32_t owned, const TFunction& fallback)
    {
        if (function)
            m_function.Set(function, owned);
        else
            m_function.Set(fallback.Clone(), Core::kOwned);
    }

    // Members are destroyed in reverse: the events, then the function, then the description.
    TInfo m_info;
    Core::TOwnershipWithClone<const TFunction> m_function;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    bool m_capturing = false;
};

// TConstBase: the read side, a TConstCaptureFunction whose (function, owned) constructor is
// reachable.
template <class TConstBase>
class TCaptureFunction
    : public TConstBase,
      public virtual TICaptureObject<const typename TConstBase::Function&, typename TConstBase::IConstInfo>
{
public:
    using Function = typename TConstBase::Function;

    // The read side's default function, owned.
    TCaptureFunction() : TConstBase(nullptr, Core::kOwned) {}
    ~TCaptureFunction() override = default;

    // Holds a clone (taken first, so the object's own function may be passed) and notifies,
    // always.
    void SetValue(const Function& function) override
    {
        this->m_function.Set(function.Clone(), Core::kOwned);
        this->m_valueChanged.Notify();
    }
    void StartCapture() override
    {
        if (this->m_capturing)
            return;
        this->m_capturing = true;
        this->m_captureStarted.Notify();
    }
    void StopCapture() override
    {
        if (!this->m_capturing)
            return;
        this->m_capturing = false;
        this->m_captureEnded.Notify();
    }
};

} // namespace Velto::DataModel::Objects
