#include "appengine/model/SkinObjectProxies.h"

#include "core/TypeInfo.h"

namespace Velto::AppEngine
{

namespace
{

template <class I> I* Ask(Runtime::IDynamicObject& entry)
{
    return static_cast<I*>(entry.GetInterface(Runtime::TTypeInfo<I>::TypeId));
}

// The writable form of a kind first, then the read-only one. 1 added, 0 refused, -1 not this kind.
template <class Forms, class WritableAdd, class ConstAdd>
int TryKind(Runtime::IDynamicObject& entry, const char* name, ISkinModel& target, ISkinModel& source,
            const ISkinModelExposure* filter, WritableAdd addWritable, ConstAdd addConst)
{
    using IK = typename Forms::Writable;
    using IConstK = typename Forms::ReadOnly;
    if (IK* writable = Ask<IK>(entry))
    {
        auto* proxy =
            new TMTCaptureProxy<IConstK, IK>(*writable, target.GetThreadInvoker(), source.GetThreadInvoker());
        return (target.*addWritable)(name, proxy, filter, Core::kOwned) ? 1 : 0;
    }
    if (IConstK* readOnly = Ask<IConstK>(entry))
    {
        auto* proxy = new TConstMTCaptureProxy<IConstK>(*readOnly, target.GetThreadInvoker(),
                                                        source.GetThreadInvoker());
        return (target.*addConst)(name, proxy, filter, Core::kOwned) ? 1 : 0;
    }
    return -1;
}

template <class IConstK, class IK> struct TKind
{
    using ReadOnly = IConstK;
    using Writable = IK;
};

} // namespace

int AddProxyOf(Runtime::IDynamicObject& entry, const char* name, ISkinModel& target, ISkinModel& source,
               const ISkinModelExposure* filter)
{
    using namespace DataModel;
    int outcome = TryKind<TKind<IConstCaptureSurface, ICaptureSurface>>(entry, name, target, source, filter,
                                                                        &ISkinModel::AddMTProxySurface,
                                                                        &ISkinModel::AddMTProxyConstSurface);
    if (outcome < 0)
        outcome = TryKind<TKind<IConstCaptureCurve, ICaptureCurve>>(entry, name, target, source, filter,
                                                                    &ISkinModel::AddMTProxyCurve,
                                                                    &ISkinModel::AddMTProxyConstCurve);
    if (outcome < 0)
        outcome = TryKind<TKind<IConstCaptureCustomProperty, ICaptureCustomProperty>>(
            entry, name, target, source, filter, &ISkinModel::AddMTProxyCustomProperty,
            &ISkinModel::AddMTProxyConstCustomProperty);
    if (outcome < 0)
        outcome = TryKind<TKind<IConstCaptureParam, ICaptureParam>>(entry, name, target, source, filter,
                                                                    &ISkinModel::AddMTProxyParam,
                                                                    &ISkinModel::AddMTProxyConstParam);
    if (outcome < 0)
        outcome = TryKind<TKind<IConstCaptureString, ICaptureString>>(entry, name, target, source, filter,
                                                                      &ISkinModel::AddMTProxyString,
                                                                      &ISkinModel::AddMTProxyConstString);
    return outcome;
}

} // namespace Velto::AppEngine
