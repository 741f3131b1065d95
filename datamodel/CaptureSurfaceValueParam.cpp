/*
 * Hands the surface and both positions to the shared base. The order matters: index 0 is x and
 * index 1 is y, as the setters assume.
 */
#include "datamodel/CaptureSurfaceValueParam.h"

#include "math/FunctionInterfaces.h"

namespace Velto::DataModel::Objects
{

CCaptureSurfaceValueParam::CCaptureSurfaceValueParam(const IConstCaptureSurface* surface,
                                                     const IConstCaptureParam* xParam,
                                                     const IConstCaptureParam* yParam)
    : TFunctionValueParam(surface, {xParam, yParam})
{
}

CCaptureSurfaceValueParam::~CCaptureSurfaceValueParam() = default;

} // namespace Velto::DataModel::Objects
