#pragma once

// A read-only parameter whose value is a curve evaluated at the value of another parameter (the
// position parameter). Its description follows the curve description's Y axis. It notifies
// value-changed when the curve or the position reports a change, and is capturing while either
// of them is: the first start fires capture-started, the last end capture-ended. Detaching an
// object that is capturing ends its part of the gesture, so that nobody is left capturing.
//
// Threads: no lock; one thread (the model's). The observed objects are borrowed and must outlive
// it or be detached first.

#include "datamodel/CaptureObject.h"
#include "datamodel/FunctionValueParam.h"

namespace Velto::DataModel::Objects
{

class CCaptureCurveValueParam : public TFunctionValueParam<IConstCaptureCurve, 1>
{
public:
    // Creators pass objects that are not null (placeholders until the real ones are found).
    CCaptureCurveValueParam(const IConstCaptureCurve* curve, const IConstCaptureParam* xParam);
    ~CCaptureCurveValueParam() override;

    // Either may be null.
    void SetCurve(const IConstCaptureCurve* curve) { SetFunctionObject(curve); }
    void SetXParam(const IConstCaptureParam* xParam) { SetPositionParam(0, xParam); }
    const IConstCaptureCurve* GetCurve() const { return GetFunctionObject(); }
    const IConstCaptureParam* GetXParam() const { return GetPositionParam(0); }
};

} // namespace Velto::DataModel::Objects
