#pragma once

// The capture vocabulary: every value that a skin, a widget, a script, a link or the audio side can
// bind to is a capture object, a value of one of five kinds with its description, an event that
// reports changes of the value, and a gesture state ("capturing": a user is manipulating a control
// bound to the value, from mouse-down to mouse-up) with its own pair of events.
//
//   kind             value type T                         description Info
//   parameter        double                               IConstParamInfo
//   string           const char*                          IConstStringInfo
//   curve            const Velto::Math::IFunction&        IConstCurveInfo
//   surface          const Velto::Math::IBinaryFunction&  IConstSurfaceInfo
//   custom property  const IDynamicPropertyValue&         IConstCustomPropertyInfo
//
// Contract of every capture object: GetValue returns the current value; SetValue stores and
// notifies value-changed (parameters and strings only when the value changes, the other kinds on
// every call); StartCapture / StopCapture notify only on a transition and never nest. Listeners
// run synchronously on the thread that changed the value.
//
// Every interface derives from its bases publicly and virtually, so one object holds a single copy
// of each interface however many paths lead to it. Event getters are const and hand out the
// provider itself, so read-only holders can listen.

#include "core/EventProvider.h"
#include "core/TypeInfo.h"
#include "datamodel/ControlInterfaces.h"

namespace Velto::Math
{
class IFunction;
class IBinaryFunction;
} // namespace Velto::Math

namespace Velto::Core
{

class IValueChangedEventProvider
{
public:
    virtual IEventProvider& GetValueChangedEvent() const = 0;
    virtual ~IValueChangedEventProvider() = default;
};

template <class T> class TIConstValue : public virtual IValueChangedEventProvider
{
public:
    virtual T GetValue() const = 0;
};

template <class T> class TIValue : public virtual TIConstValue<T>
{
public:
    virtual void SetValue(T value) = 0;
};

class IConstCapture
{
public:
    virtual IEventProvider& GetCaptureStartedEvent() const = 0;
    virtual IEventProvider& GetCaptureEndedEvent() const = 0;
    virtual bool IsCapturing() const = 0;
    virtual ~IConstCapture() = default;
};

class ICapture : public virtual IConstCapture
{
public:
    // Notifies capture-started only when not capturing yet.
    virtual void StartCapture() = 0;
    // Notifies capture-ended only when capturing.
    virtual void StopCapture() = 0;
};

} // namespace Velto::Core

namespace Velto::DataModel
{

template <class T>
class TIConstCaptureValue : public virtual Core::TIConstValue<T>, public virtual Core::IConstCapture
{
};

template <class T>
class TICaptureValue : public virtual Core::TIValue<T>,
                       public virtual TIConstCaptureValue<T>,
                       public virtual Core::ICapture
{
};

template <class T, class Info> class TIConstCaptureObject : public virtual TIConstCaptureValue<T>
{
public:
    using ValueType = T;
    using InfoType = Info;

    virtual const Info& GetInfo() const = 0;
};

template <class T, class Info>
class TICaptureObject : public virtual TIConstCaptureObject<T, Info>, public virtual TICaptureValue<T>
{
};

} // namespace Velto::DataModel

namespace Velto::DataModel
{

// A read-only object computed from other objects; Disconnect detaches it from them.
template <class T, class Info>
class TIConstCaptureObjectWrapper : public virtual Core::IDisconnect,
                                    public virtual TIConstCaptureObject<T, Info>
{
};

template <class T, class Info>
class TICaptureObjectWrapper : public virtual TIConstCaptureObjectWrapper<T, Info>,
                               public virtual TICaptureObject<T, Info>
{
};

namespace Objects
{
class IConstParamInfo;
class IConstStringInfo;
class IConstCurveInfo;
class IConstSurfaceInfo;
class IConstCustomPropertyInfo;
class IDynamicPropertyValue;
} // namespace Objects

using IConstCaptureParam = TIConstCaptureObject<double, Objects::IConstParamInfo>;
using ICaptureParam = TICaptureObject<double, Objects::IConstParamInfo>;
using IConstCaptureString = TIConstCaptureObject<const char*, Objects::IConstStringInfo>;
using ICaptureString = TICaptureObject<const char*, Objects::IConstStringInfo>;
using IConstCaptureCurve = TIConstCaptureObject<const Math::IFunction&, Objects::IConstCurveInfo>;
using ICaptureCurve = TICaptureObject<const Math::IFunction&, Objects::IConstCurveInfo>;
using IConstCaptureSurface = TIConstCaptureObject<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
using ICaptureSurface = TICaptureObject<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
using IConstCaptureCustomProperty =
    TIConstCaptureObject<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>;
using ICaptureCustomProperty =
    TICaptureObject<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>;

} // namespace Velto::DataModel

VELTO_TYPE_INFO(Velto::Core::IValueChangedEventProvider, "IValueChangedEventProvider",
                "{DC3A7CEB-F679-4717-9E05-43AA308C0208}")
VELTO_TYPE_INFO(Velto::DataModel::ICaptureParam, "ICaptureParam", "{0EDF723E-2CF6-4a83-A57A-8BEA35A7C866}")
VELTO_TYPE_INFO(Velto::DataModel::ICaptureCurve, "ICaptureCurve", "{AED469E0-03FF-49c1-B1C6-EE8EFB1A691B}")
VELTO_TYPE_INFO(Velto::DataModel::ICaptureSurface, "ICaptureSurface",
                "{98B642F9-935C-4f63-94FD-66A23E6E11B2}")
VELTO_TYPE_INFO(Velto::DataModel::ICaptureString, "ICaptureString", "{1D41C51D-D802-4836-BFC9-14D33EDE6974}")
VELTO_TYPE_INFO(Velto::DataModel::ICaptureCustomProperty, "ICaptureCustomProperty",
                "{D6F430BF-27F2-4412-95D9-BFCACAB3FDDD}")
VELTO_TYPE_INFO(Velto::DataModel::IConstCaptureParam, "IConstCaptureParam",
                "{99671D9A-E4F3-4fd8-BCCD-6F28E23A6B3F}")
VELTO_TYPE_INFO(Velto::DataModel::IConstCaptureCurve, "IConstCaptureCurve",
                "{AAFF14E1-90D5-4e7b-96A5-FB6FE8A42F04}")
VELTO_TYPE_INFO(Velto::DataModel::IConstCaptureSurface, "IConstCaptureSurface",
                "{72BCFC64-1048-4321-BA13-3A56808BD2F3}")
VELTO_TYPE_INFO(Velto::DataModel::IConstCaptureString, "IConstCaptureString",
                "{30196F3F-B5D5-4571-930A-83D3F0E32D16}")
VELTO_TYPE_INFO(Velto::DataModel::IConstCaptureCustomProperty, "IConstCaptureCustomProperty",
                "{3DBC9638-F75F-40c4-866D-74377031ECC8}")
