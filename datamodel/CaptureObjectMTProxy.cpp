/*
 * Instantiates the read-only and writable thread proxies for the five kinds of capture object, so
 * every member is compiled here even when no caller uses it, and a holder that does not fit its
 * kind fails this build.
 */
#include "datamodel/CaptureObjectMTProxy.h"

#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"

namespace Velto::DataModel
{

template class TConstMTProxy<IConstCaptureString, Objects::CStringValueHolder>;
// The base has its own line because instantiating a derived class does not instantiate all of its
// base's members.
template class TMTProxy<ICaptureString, IConstCaptureString, Objects::CStringValueHolder>;
template class TConstMTProxy<IConstCaptureParam, Objects::CParamFloatValueHolder>;
template class TMTProxy<ICaptureParam, IConstCaptureParam, Objects::CParamFloatValueHolder>;
// Object holders take the bare type: the curve's ValueType is const Math::IFunction&, its holder
// argument Math::IFunction.
template class TConstMTProxy<IConstCaptureCurve, Objects::TObjectValueHolder<Math::IFunction>>;
template class TMTProxy<ICaptureCurve, IConstCaptureCurve, Objects::TObjectValueHolder<Math::IFunction>>;
template class TConstMTProxy<IConstCaptureSurface, Objects::TObjectValueHolder<Math::IBinaryFunction>>;
template class TMTProxy<ICaptureSurface, IConstCaptureSurface,
                        Objects::TObjectValueHolder<Math::IBinaryFunction>>;
template class TConstMTProxy<IConstCaptureCustomProperty,
                             Objects::TObjectValueHolder<Objects::IDynamicPropertyValue>>;
template class TMTProxy<ICaptureCustomProperty, IConstCaptureCustomProperty,
                        Objects::TObjectValueHolder<Objects::IDynamicPropertyValue>>;

} // namespace Velto::DataModel
