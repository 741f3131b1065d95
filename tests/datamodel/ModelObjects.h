/*
 * Puts a capture object or group behind a new dynamic object, so that tests can pass it to code
 * that finds its way by interface. Each Wrap overload picks the matching pair of interfaces from
 * the argument's static type and leaves the work to WrapObject. The wrapper only borrows the
 * object, which must therefore outlive it, while the caller owns the wrapper.
 */
#pragma once

// Model objects as a skin model registers them: a capture object (or group) behind a dynamic
// object that answers its read-only and writable interfaces and its value-changed events.

#include "core/DynamicObject.h"
#include "core/Ownership.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ObjectsGroup.h"

#include <memory>

namespace Velto::Tests
{

// The two interfaces cannot be deduced and are named by the caller; T is deduced. The object must
// convert to both of them and to Core::IValueChangedEventProvider, because the same address is
// registered under all three.
template <class IConst, class IWritable, class T>
std::unique_ptr<Runtime::CDynamicObject> WrapObject(T& object)
{
    auto wrapper = std::make_unique<Runtime::CDynamicObject>();
    wrapper->AddMember<IWritable>(&object, Core::kBorrowed);
    wrapper->AddMember<IConst>(&object, Core::kBorrowed);
    wrapper->AddMember<Core::IValueChangedEventProvider>(&object, Core::kBorrowed);
    return wrapper;
}

inline std::unique_ptr<Runtime::CDynamicObject> Wrap(DataModel::ICaptureParam& object)
{
    return WrapObject<DataModel::IConstCaptureParam, DataModel::ICaptureParam>(object);
}
inline std::unique_ptr<Runtime::CDynamicObject> Wrap(DataModel::ICaptureString& object)
{
    return WrapObject<DataModel::IConstCaptureString, DataModel::ICaptureString>(object);
}
inline std::unique_ptr<Runtime::CDynamicObject> Wrap(DataModel::ICaptureCurve& object)
{
    return WrapObject<DataModel::IConstCaptureCurve, DataModel::ICaptureCurve>(object);
}
inline std::unique_ptr<Runtime::CDynamicObject> Wrap(DataModel::ICaptureSurface& object)
{
    return WrapObject<DataModel::IConstCaptureSurface, DataModel::ICaptureSurface>(object);
}
inline std::unique_ptr<Runtime::CDynamicObject> Wrap(DataModel::ICaptureCustomProperty& object)
{
    return WrapObject<DataModel::IConstCaptureCustomProperty, DataModel::ICaptureCustomProperty>(object);
}
inline std::unique_ptr<Runtime::CDynamicObject> Wrap(DataModel::IObjectsGroup& object)
{
    return WrapObject<DataModel::IConstObjectsGroup, DataModel::IObjectsGroup>(object);
}

} // namespace Velto::Tests
