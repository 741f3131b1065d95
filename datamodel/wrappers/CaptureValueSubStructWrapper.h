#pragma once

// One member of a small value structure (a window's position, a layout cell's offset or size)
// seen as a parameter, for owners that only get and set the structure as a whole:
//
//     TCaptureValueSubStructWrapper<IWindow, IConstParamInfo, CParamInfo, Core::C2DPoint, int, int>
//         x(&window, &IWindow::GetPosition, &IWindow::SetPosition, &Core::C2DPoint::GetX,
//           &Core::C2DPoint::SetX);
//
// Reading asks the owner for the structure and reads the member from that copy. Writing asks the
// owner for the structure afresh, changes the member in the copy and hands the whole structure
// back, so two wrappers on the two members of one structure never undo each other's writes. The
// value is truncated toward zero after clamping to the int range; NaN writes the description's
// default. Everything else (events, gestures, Disconnect) is that of the plain value wrappers.
//
// Threads: the owner's; the read-modify-write is not atomic against other writers of the same
// structure.

#include "datamodel/wrappers/CaptureValueWrapper.h"

namespace Velto::DataModel
{

// GetterOwner is the class that declares the structure's getter (a virtual base of Owner, such as
// the size interface of a layout cell).
template <class Owner, class IConstInfo, class CInfo, class Struct, class Value,
          class EventProvider = Core::CEventProvider, class GetterOwner = Owner>
class TConstCaptureValueSubStructWrapper
    : public TConstCaptureValueWrapper<Owner, IConstInfo, CInfo, Value, EventProvider>
{
    using Base = TConstCaptureValueWrapper<Owner, IConstInfo, CInfo, Value, EventProvider>;

public:
    using StructGetter = Struct (GetterOwner::*)() const;
    using MemberGetter = Value (Struct::*)() const;

    TConstCaptureValueSubStructWrapper(Owner* owner, StructGetter getter, MemberGetter memberGetter,
                                       Core::IEventProvider* ownerValueChanged = nullptr,
                                       Core::IEventProvider* ownerCaptureStarted = nullptr,
                                       Core::IEventProvider* ownerCaptureEnded = nullptr)
        : Base(owner, nullptr, ownerValueChanged, ownerCaptureStarted, ownerCaptureEnded),
          m_structGetter(getter), m_memberGetter(memberGetter)
    {
    }

    double GetValue() const override
    {
        if (this->m_owner == nullptr || m_structGetter == nullptr || m_memberGetter == nullptr)
            return this->m_info.GetDefault();
        const GetterOwner* owner = this->m_owner;
        const Struct copy = (owner->*m_structGetter)();
        return WrapperDetail::ToModel((copy.*m_memberGetter)());
    }

private:
    StructGetter m_structGetter;
    MemberGetter m_memberGetter;
};

template <class Owner, class IConstInfo, class CInfo, class Struct, class Value, class Stored,
          class EventProvider = Core::CEventProvider, class GetterOwner = Owner>
class TCaptureValueSubStructWrapper
    : public TCaptureValueWrapper<Owner, IConstInfo, CInfo, Value, Stored, EventProvider>
{
    using Base = TCaptureValueWrapper<Owner, IConstInfo, CInfo, Value, Stored, EventProvider>;

public:
    using StructGetter = Struct (GetterOwner::*)() const;
    using StructSetter = void (Owner::*)(const Struct&);
    using MemberGetter = Value (Struct::*)() const;
    using MemberSetter = void (Struct::*)(Stored);
    using typename Base::Change;

    TCaptureValueSubStructWrapper(Owner* owner, StructGetter getter, StructSetter setter,
                                  MemberGetter memberGetter, MemberSetter memberSetter,
                                  Change beginChange = nullptr, Change endChange = nullptr,
                                  Core::IEventProvider* ownerValueChanged = nullptr,
                                  Core::IEventProvider* ownerCaptureStarted = nullptr,
                                  Core::IEventProvider* ownerCaptureEnded = nullptr)
        : Base(owner, nullptr, nullptr, beginChange, endChange, ownerValueChanged, ownerCaptureStarted,
               ownerCaptureEnded),
          m_structGetter(getter), m_structSetter(setter), m_memberGetter(memberGetter),
          m_memberSetter(memberSetter)
    {
    }

    VELTO_WRAPPER_NO_VPTR_CHECK double GetValue() const override
    {
        if (this->m_owner == nullptr || m_structGetter == nullptr || m_memberGetter == nullptr)
            return this->m_info.GetDefault();
        const GetterOwner* owner = this->m_owner;
        const Struct copy = (owner->*m_structGetter)();
        return WrapperDetail::ToModel((copy.*m_memberGetter)());
    }

    VELTO_WRAPPER_NO_VPTR_CHECK void SetValue(double value) override
    {
        // The getter is part of every writable binding: the other member goes back as it is now.
        if (this->m_owner != nullptr && m_structGetter != nullptr && m_structSetter != nullptr &&
            m_memberSetter != nullptr)
        {
            const GetterOwner* owner = this->m_owner;
            Struct copy = (owner->*m_structGetter)();
            (copy.*m_memberSetter)(WrapperDetail::FromModel<Stored>(value, this->m_info.GetDefault()));
            (this->m_owner->*m_structSetter)(copy);
        }
        if (!this->HasOwnerValueChanged())
            this->NotifyValueChanged();
    }

private:
    StructGetter m_structGetter;
    StructSetter m_structSetter;
    MemberGetter m_memberGetter;
    MemberSetter m_memberSetter;
};

} // namespace Velto::DataModel
