/*
 * Hands the curve and a one-element position list to TFunctionValueParam; index 0 is the position
 * that SetXParam replaces.
 */
#include "datamodel/CaptureCurveValueParam.h"

#include "math/FunctionInterfaces.h"

namespace Velto::DataModel::Objects
{

CCaptureCurveValueParam::CCaptureCurveValueParam(const IConstCaptureCurve* curve,
                                                 const IConstCaptureParam* xParam)
    : TFunctionValueParam(curve, {xParam})
{
}

CCaptureCurveValueParam::~CCaptureCurveValueParam() = default;

} // namespace Velto::DataModel::Objects
