#pragma once

// Value wrappers: one property of an ordinary object (a link's mode, a description's minimum, an
// action's running state, a collection's count...) seen as a capture object of the model, a
// parameter (model value double, described by an IConstParamInfo) or a string (const char*,
// IConstStringInfo). The property is read, and for the writable form written, through member
// operations of its owner; the owner's change and gesture events, where it has them, are relayed
// as the wrapper's own.
//
//     TConstCaptureValueWrapper<IConstAction, IConstParamInfo, CParamInfo, bool>
//         running(&action, &IConstAction::IsRunning, &action.GetRunningChangedEvent());
//
// Reading converts the owner's value: bool gives 0 or 1, integers and enumerations their value,
// texts are passed through. Writing converts back: bool is true for any value but 0 and NaN;
// integers are truncated toward zero after clamping to the int range, and NaN writes the
// description's default instead. Enumerations are clamped to their description's range first
// (an owner indexing a table with the value must never see one past its end); other integer
// properties can ask for the same (SetClampToRange: MIDI controller numbers 0..127, channels
// 0..16). A float property receives the nearest float, finite values beyond the float range the
// largest float of their sign. A writable wrapper whose owner reports no value change notifies
// its own event after every write.
//
// The owner and its events are borrowed: whoever destroys the owner first disconnects the wrapper.
// A disconnected wrapper reads its description's default and writes nothing.
// Threads: the thread of the owner; no locks.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/IntegerConversion.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>

// GCC 12's vptr sanitizer computes the dynamic type of `this` wrongly inside the writable wrapper's
// own operations (a class with a non-virtual base beside virtual ones) and reports a bad object
// where there is none; the checks stay on everywhere else.
#if defined(__GNUC__) && !defined(__clang__)
#define VELTO_WRAPPER_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))
#else
#define VELTO_WRAPPER_NO_VPTR_CHECK
#endif

namespace Velto::DataModel
{

namespace WrapperDetail
{

// The model value type and the description's default, by description kind.
template <class IConstInfo> struct TModelValue;

template <> struct TModelValue<Objects::IConstParamInfo>
{
    using Type = double;
    static double Default(const Objects::IConstParamInfo& info) { return info.GetDefault(); }
};

template <> struct TModelValue<Objects::IConstStringInfo>
{
    using Type = const char*;
    static const char* Default(const Objects::IConstStringInfo& info) { return info.GetDefaultValue(); }
};

template <class Value> double ToModel(Value value)
{
    if constexpr (std::is_same_v<Value, bool>)
        return value ? 1.0 : 0.0;
    else if constexpr (std::is_enum_v<Value>)
        return static_cast<double>(static_cast<std::uint32_t>(value));
    else
        return static_cast<double>(value);
}

inline const char* ToModel(const char* value)
{
    return value;
}

// An integer that the property can hold: NaN becomes the fallback (0 when that is NaN too).
inline int ToInt(double value, double fallback)
{
    return TruncateToInt(std::isnan(value) ? fallback : value);
}

// A float that the property can hold: a finite value beyond the float range would make the plain
// conversion undefined, so it becomes the largest float of its sign; NaN and infinities pass.
inline float ToFloat(double value)
{
    constexpr double kMax = static_cast<double>(FLT_MAX);
    if (std::isfinite(value) && value > kMax)
        return FLT_MAX;
    if (std::isfinite(value) && value < -kMax)
        return -FLT_MAX;
    return static_cast<float>(value);
}

// Clamps to [min, max] when the description gives a range (a description left at 0..0 gives
// none); NaN becomes the fallback first.
inline double ClampToRange(double value, double min, double max, double fallback)
{
    if (std::isnan(value))
        value = fallback;
    if (!(min < max))
        return value;
    return value < min ? min : (value > max ? max : value);
}

template <class Stored> Stored FromModel(double value, double fallback)
{
    if constexpr (std::is_same_v<Stored, bool>)
        return !std::isnan(value) && value != 0.0;
    else if constexpr (std::is_same_v<Stored, double>)
        return value;
    else if constexpr (std::is_same_v<Stored, float>)
        return ToFloat(value);
    else if constexpr (std::is_enum_v<Stored>)
        return static_cast<Stored>(ToInt(value, fallback));
    else
        return static_cast<Stored>(ToInt(value, fallback));
}

template <class Stored> Stored FromModel(const char* value, const char*)
{
    return value;
}

// What a wrapper does apart from reading and writing its owner: its own three events, the relay of
// the owner's events into them, and the gesture state. It is the same for every owner, description
// and value type, so it is compiled once here rather than again for each kind of wrapper (there are
// dozens, and each copy of the listeners and events is a good deal of code).
class CWrapperEvents
{
public:
    CWrapperEvents(Core::IEventProvider* ownerValueChanged, Core::IEventProvider* ownerCaptureStarted,
                   Core::IEventProvider* ownerCaptureEnded);
    ~CWrapperEvents();

    CWrapperEvents(const CWrapperEvents&) = delete;
    CWrapperEvents& operator=(const CWrapperEvents&) = delete;

    // Stops relaying and forgets the owner's events; the gesture is over.
    void Disconnect();

    Core::IEventProvider& GetValueChangedEvent() const { return m_valueChanged; }
    Core::IEventProvider& GetCaptureStartedEvent() const { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const { return m_captureEnded; }
    bool IsCapturing() const { return m_capturing; }

    void NotifyValueChanged() const;
    void SetCapturing(bool capturing);
    bool HasOwnerValueChanged() const { return m_ownerValueChanged != nullptr; }
    bool HasOwnerCaptureStarted() const { return m_ownerCaptureStarted != nullptr; }
    bool HasOwnerCaptureEnded() const { return m_ownerCaptureEnded != nullptr; }

private:
    void DetachFromOwner();
    void OnOwnerValueChanged();
    void OnOwnerCaptureStarted();
    void OnOwnerCaptureEnded();

    Core::IEventProvider* m_ownerCaptureStarted;
    Core::IEventProvider* m_ownerCaptureEnded;
    Core::IEventProvider* m_ownerValueChanged;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    Core::TCommand<CWrapperEvents> m_valueChangedListener{this, &CWrapperEvents::OnOwnerValueChanged};
    Core::TCommand<CWrapperEvents> m_captureStartedListener{this, &CWrapperEvents::OnOwnerCaptureStarted};
    Core::TCommand<CWrapperEvents> m_captureEndedListener{this, &CWrapperEvents::OnOwnerCaptureEnded};
    bool m_capturing = false;
};

} // namespace WrapperDetail

// GetterOwner is the class that declares the getter (a base of Owner, such as IConstParamInfo for
// an IParamInfo owner).
template <class Owner, class IConstInfo, class CInfo, class Value, class EventProvider = Core::CEventProvider,
          class GetterOwner = Owner>
class TConstCaptureValueWrapper
    : public virtual TIConstCaptureObjectWrapper<typename WrapperDetail::TModelValue<IConstInfo>::Type,
                                                 IConstInfo>
{
public:
    using ModelValue = typename WrapperDetail::TModelValue<IConstInfo>::Type;
    using InfoInterface = IConstInfo;
    using Getter = Value (GetterOwner::*)() const;

    TConstCaptureValueWrapper(Owner* owner, Getter getter, Core::IEventProvider* ownerValueChanged = nullptr,
                              Core::IEventProvider* ownerCaptureStarted = nullptr,
                              Core::IEventProvider* ownerCaptureEnded = nullptr)
        : m_owner(owner), m_getter(getter), m_events(ownerValueChanged, ownerCaptureStarted, ownerCaptureEnded)
    {
    }

    ~TConstCaptureValueWrapper() override = default;

    TConstCaptureValueWrapper(const TConstCaptureValueWrapper&) = delete;
    TConstCaptureValueWrapper& operator=(const TConstCaptureValueWrapper&) = delete;

    void Disconnect() override
    {
        m_events.Disconnect();
        m_owner = nullptr;
    }

    const IConstInfo& GetInfo() const override { return m_info; }

    ModelValue GetValue() const override
    {
        if (m_owner == nullptr)
            return WrapperDetail::TModelValue<IConstInfo>::Default(m_info);
        const GetterOwner* owner = m_owner;
        return WrapperDetail::ToModel((owner->*m_getter)());
    }

    Core::IEventProvider& GetValueChangedEvent() const override { return m_events.GetValueChangedEvent(); }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_events.GetCaptureStartedEvent(); }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_events.GetCaptureEndedEvent(); }
    bool IsCapturing() const override { return m_events.IsCapturing(); }

    // The wrapper's own description, which its creator fills in.
    CInfo& GetDescription() { return m_info; }
    Owner* GetOwner() const { return m_owner; }

protected:
    void NotifyValueChanged() const { m_events.NotifyValueChanged(); }
    void SetCapturing(bool capturing) { m_events.SetCapturing(capturing); }
    bool HasOwnerValueChanged() const { return m_events.HasOwnerValueChanged(); }
    bool HasOwnerCaptureStarted() const { return m_events.HasOwnerCaptureStarted(); }
    bool HasOwnerCaptureEnded() const { return m_events.HasOwnerCaptureEnded(); }

    CInfo m_info;
    Owner* m_owner;

private:
    Getter m_getter;
    WrapperDetail::CWrapperEvents m_events;
};

template <class Owner, class IConstInfo, class CInfo, class Value, class Stored,
          class EventProvider = Core::CEventProvider, class GetterOwner = Owner>
class TCaptureValueWrapper
    : public TConstCaptureValueWrapper<Owner, IConstInfo, CInfo, Value, EventProvider, GetterOwner>,
      public virtual TICaptureObjectWrapper<typename WrapperDetail::TModelValue<IConstInfo>::Type, IConstInfo>
{
    using Base = TConstCaptureValueWrapper<Owner, IConstInfo, CInfo, Value, EventProvider, GetterOwner>;

public:
    using typename Base::Getter;
    using typename Base::ModelValue;
    using Setter = void (Owner::*)(Stored);
    using Change = void (Owner::*)();

    TCaptureValueWrapper(Owner* owner, Getter getter, Setter setter, Change beginChange = nullptr,
                         Change endChange = nullptr, Core::IEventProvider* ownerValueChanged = nullptr,
                         Core::IEventProvider* ownerCaptureStarted = nullptr,
                         Core::IEventProvider* ownerCaptureEnded = nullptr)
        : Base(owner, getter, ownerValueChanged, ownerCaptureStarted, ownerCaptureEnded), m_setter(setter),
          m_beginChange(beginChange), m_endChange(endChange)
    {
    }

    VELTO_WRAPPER_NO_VPTR_CHECK void SetValue(ModelValue value) override
    {
        if (this->m_owner != nullptr && m_setter != nullptr)
            (this->m_owner->*m_setter)(WrapperDetail::FromModel<Stored>(
                Limit(value), WrapperDetail::TModelValue<IConstInfo>::Default(this->m_info)));
        if (!this->HasOwnerValueChanged())
            this->NotifyValueChanged();
    }

    // Integer properties whose owner relies on the description's range (on for enumerations).
    void SetClampToRange(bool clamp) { m_clampToRange = clamp; }
    bool IsClampToRange() const { return m_clampToRange; }

    VELTO_WRAPPER_NO_VPTR_CHECK void StartCapture() override
    {
        if (m_beginChange != nullptr && this->m_owner != nullptr)
            (this->m_owner->*m_beginChange)();
        if (m_beginChange != nullptr && this->HasOwnerCaptureStarted())
            return;
        this->SetCapturing(true);
    }

    VELTO_WRAPPER_NO_VPTR_CHECK void StopCapture() override
    {
        if (m_endChange != nullptr && this->m_owner != nullptr)
            (this->m_owner->*m_endChange)();
        if (m_endChange != nullptr && this->HasOwnerCaptureEnded())
            return;
        this->SetCapturing(false);
    }

private:
    ModelValue Limit(ModelValue value) const
    {
        if constexpr (std::is_same_v<ModelValue, double>)
        {
            if (m_clampToRange)
                return WrapperDetail::ClampToRange(value, this->m_info.GetMin(), this->m_info.GetMax(),
                                                   this->m_info.GetDefault());
        }
        return value;
    }

    Setter m_setter;
    Change m_beginChange;
    Change m_endChange;
    bool m_clampToRange = std::is_enum_v<Value>;
};

} // namespace Velto::DataModel
