/*
 * Supplies the average function as the fallback that the base uses when no function is given.
 */
#include "datamodel/CaptureSurface.h"

#include "math/LibraryFunction.h"

namespace Velto::DataModel::Objects
{

CConstCaptureSurface::CConstCaptureSurface(const Math::IBinaryFunction* function, std::int32_t owned)
    : TConstCaptureFunction(function, owned, *Math::GetAverageBinaryFunction())
{
}

CCaptureSurface::CCaptureSurface() = default;

} // namespace Velto::DataModel::Objects
