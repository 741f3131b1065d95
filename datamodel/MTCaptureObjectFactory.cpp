/*
 * Instantiates the output factory and its list for custom property values, surfaces, strings and
 * curves, which makes the compiler check every ordinary member here, even one nobody calls.
 */
#include "datamodel/MTCaptureObjectFactory.h"

#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"

namespace Velto::Audio::Plugin
{

using namespace Velto::DataModel::Objects;

// The four kinds the plug-in core publishes.
template class TMTCaptureObjectFactory<const IDynamicPropertyValue&, IConstCustomPropertyInfo,
                                       CCustomPropertyInfo>;
template class TMTCaptureObjectFactory<const Math::IBinaryFunction&, IConstSurfaceInfo, CSurfaceInfo>;
// Strings take the kIsString branch of SetValue, which stores the text under the lock; the other
// three kinds clone before it.
template class TMTCaptureObjectFactory<const char*, IConstStringInfo, CStringInfo>;
template class TMTCaptureObjectFactory<const Math::IFunction&, IConstCurveInfo, CCurveInfo>;

template class TConstMTCaptureObjectFactories<const IDynamicPropertyValue&, IConstCustomPropertyInfo,
                                              CCustomPropertyInfo>;
template class TConstMTCaptureObjectFactories<const Math::IBinaryFunction&, IConstSurfaceInfo, CSurfaceInfo>;
// For strings the constructor passes on what Kind::GetAt returns; the other kinds dereference it
// first.
template class TConstMTCaptureObjectFactories<const char*, IConstStringInfo, CStringInfo>;
template class TConstMTCaptureObjectFactories<const Math::IFunction&, IConstCurveInfo, CCurveInfo>;

} // namespace Velto::Audio::Plugin
