/*
 * Passes the function and its flag to the shared base, with the identity function as the fallback
 * for null.
 */
#include "datamodel/CaptureCurve.h"

#include "math/LibraryFunction.h"

namespace Velto::DataModel::Objects
{

CConstCaptureCurve::CConstCaptureCurve(const Math::IFunction* function, std::int32_t owned)
    : TConstCaptureFunction(function, owned, *Math::GetIdentityFunction())
{
}

CCaptureCurve::CCaptureCurve() = default;

} // namespace Velto::DataModel::Objects
