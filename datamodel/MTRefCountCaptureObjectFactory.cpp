/*
 * Instantiates the input-side factory template and its list template for custom property values,
 * surfaces, strings and curves, so that their ordinary members are compiled in this one place.
 */
#include "datamodel/MTRefCountCaptureObjectFactory.h"

#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"

namespace Velto::Audio::Plugin
{

using namespace Velto::DataModel::Objects;

// The four kinds the plug-in core reads from its inputs.
template class TMTRefCountCaptureObjectFactory<const IDynamicPropertyValue&, IConstCustomPropertyInfo,
                                               CCustomPropertyInfo>;
template class TMTRefCountCaptureObjectFactory<const Math::IBinaryFunction&, IConstSurfaceInfo, CSurfaceInfo>;
// Strings are the one kind passed as a pointer; the other three are passed as const references to
// an interface.
template class TMTRefCountCaptureObjectFactory<const char*, IConstStringInfo, CStringInfo>;
template class TMTRefCountCaptureObjectFactory<const Math::IFunction&, IConstCurveInfo, CCurveInfo>;

// The lists use the same four argument triples as the single factories above, so a kind changed in
// one group has to change in the other to keep them matched.
template class TMTRefCountCaptureObjectFactories<const IDynamicPropertyValue&, IConstCustomPropertyInfo,
                                                 CCustomPropertyInfo>;
template class TMTRefCountCaptureObjectFactories<const Math::IBinaryFunction&, IConstSurfaceInfo,
                                                 CSurfaceInfo>;
template class TMTRefCountCaptureObjectFactories<const char*, IConstStringInfo, CStringInfo>;
template class TMTRefCountCaptureObjectFactories<const Math::IFunction&, IConstCurveInfo, CCurveInfo>;

} // namespace Velto::Audio::Plugin
