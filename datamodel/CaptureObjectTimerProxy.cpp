/*
 * Instantiates the read-only and the writable timer proxy for curves, strings, surfaces and custom
 * property values. Explicit instantiation generates the members even when nobody calls them, so a
 * value kind or description that does not fit the templates fails to compile here.
 */
#include "datamodel/CaptureObjectTimerProxy.h"

#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"

namespace Velto::DataModel
{

template class TConstCaptureObjectTimerProxy<const Math::IFunction&, Objects::IConstCurveInfo>;
template class TCaptureObjectTimerProxy<const Math::IFunction&, Objects::IConstCurveInfo>;
template class TConstCaptureObjectTimerProxy<const char*, Objects::IConstStringInfo>;
// Setting a string equal to the held copy keeps that copy; the other three kinds replace theirs on
// every write.
template class TCaptureObjectTimerProxy<const char*, Objects::IConstStringInfo>;
template class TConstCaptureObjectTimerProxy<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
template class TCaptureObjectTimerProxy<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
template class TConstCaptureObjectTimerProxy<const Objects::IDynamicPropertyValue&,
                                             Objects::IConstCustomPropertyInfo>;
template class TCaptureObjectTimerProxy<const Objects::IDynamicPropertyValue&,
                                        Objects::IConstCustomPropertyInfo>;

} // namespace Velto::DataModel
