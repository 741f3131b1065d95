/*
 * Finds out which kind of shareable object a model entry holds and registers a proxy for it in the
 * target model. AddProxyOf goes through the kinds in a fixed order and hands TryKind the
 * interfaces, proxy classes and Add methods of one kind at a time. The first answer other than -1
 * ends the search, so a refusal by the target is final.
 */
#include "appengine/model/SkinObjectProxies.h"

#include "appengine/model/SkinModel.h"
#include "core/TypeInfo.h"
#include "datamodel/CaptureObjectMTProxy.h"

namespace Velto::AppEngine
{

namespace
{

template <class I> I* Ask(Runtime::IDynamicObject& entry)
{
    // The type id and the cast must name the same I, since static_cast checks nothing at run time.
    return static_cast<I*>(entry.GetInterface(Runtime::TTypeInfo<I>::TypeId));
}

// The writable form of a kind first, then the read-only one. 1 added, 0 refused, -1 not this kind.
template <class IConstK, class IK, class Proxy, class ConstProxy, class WritableAdd, class ConstAdd>
int TryKind(Runtime::IDynamicObject& entry, const char* name, ISkinModel& target, ISkinModel& source,
            const ISkinModelExposure* filter, WritableAdd addWritable, ConstAdd addConst)
{
    // Asked first because an object offering both interfaces would otherwise reach the target as
    // read-only.
    if (IK* writable = Ask<IK>(entry))
    {
        // Both invokers have the same type, so swapping them would still compile: the target's
        // comes first, the source's second.
        auto* proxy = new Proxy(writable, target.GetThreadInvoker(), source.GetThreadInvoker());
        return (target.*addWritable)(name, proxy, filter, Core::kOwned) ? 1 : 0;
    }
    if (IConstK* readOnly = Ask<IConstK>(entry))
    {
        auto* proxy = new ConstProxy(readOnly, target.GetThreadInvoker(), source.GetThreadInvoker());
        return (target.*addConst)(name, proxy, filter, Core::kOwned) ? 1 : 0;
    }
    return -1;
}

} // namespace

int AddProxyOf(Runtime::IDynamicObject& entry, const char* name, ISkinModel& target, ISkinModel& source,
               const ISkinModelExposure* filter)
{
    using namespace DataModel;
    int outcome = TryKind<IConstCaptureSurface, ICaptureSurface, CSurfaceMTProxy, CConstSurfaceMTProxy>(
        entry, name, target, source, filter, &ISkinModel::AddMTProxySurface,
        &ISkinModel::AddMTProxyConstSurface);
    // Only -1 leads on to the next kind. For a surface the target refused, outcome is 0, the
    // remaining tests fail and 0 is returned.
    if (outcome < 0)
        outcome = TryKind<IConstCaptureCurve, ICaptureCurve, CCurveMTProxy, CConstCurveMTProxy>(
            entry, name, target, source, filter, &ISkinModel::AddMTProxyCurve,
            &ISkinModel::AddMTProxyConstCurve);
    if (outcome < 0)
        outcome = TryKind<IConstCaptureCustomProperty, ICaptureCustomProperty, CCustomPropertyMTProxy,
                          CConstCustomPropertyMTProxy>(entry, name, target, source, filter,
                                                       &ISkinModel::AddMTProxyCustomProperty,
                                                       &ISkinModel::AddMTProxyConstCustomProperty);
    if (outcome < 0)
        outcome = TryKind<IConstCaptureParam, ICaptureParam, CParamMTProxy, CConstParamMTProxy>(
            entry, name, target, source, filter, &ISkinModel::AddMTProxyParam,
            &ISkinModel::AddMTProxyConstParam);
    if (outcome < 0)
        outcome = TryKind<IConstCaptureString, ICaptureString, CStringMTProxy, CConstStringMTProxy>(
            entry, name, target, source, filter, &ISkinModel::AddMTProxyString,
            &ISkinModel::AddMTProxyConstString);
    return outcome;
}

} // namespace Velto::AppEngine
