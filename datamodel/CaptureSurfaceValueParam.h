#pragma once

// A read-only parameter whose value is a surface evaluated at the values of two other parameters.
// Its description follows the surface description's Z axis. It notifies value-changed when the
// surface or either position reports a change, and is capturing while any of the three is: the
// first start fires capture-started, the last end capture-ended. Detaching an object that is
// capturing ends its part of the gesture.
//
// Threads: no lock; one thread (the model's). The observed objects are borrowed and must outlive
// it or be detached first.

#include "datamodel/CaptureObject.h"
#include "datamodel/FunctionValueParam.h"

namespace Velto::DataModel::Objects
{

class CCaptureSurfaceValueParam : public TFunctionValueParam<IConstCaptureSurface, 2>
{
public:
    // Creators pass objects that are not null (placeholders until the real ones are found).
    CCaptureSurfaceValueParam(const IConstCaptureSurface* surface, const IConstCaptureParam* xParam,
                              const IConstCaptureParam* yParam);
    ~CCaptureSurfaceValueParam() override;

    // Any may be null.
    void SetSurface(const IConstCaptureSurface* surface) { SetFunctionObject(surface); }
    void SetXParam(const IConstCaptureParam* xParam) { SetPositionParam(0, xParam); }
    void SetYParam(const IConstCaptureParam* yParam) { SetPositionParam(1, yParam); }
    const IConstCaptureSurface* GetSurface() const { return GetFunctionObject(); }
    const IConstCaptureParam* GetXParam() const { return GetPositionParam(0); }
    const IConstCaptureParam* GetYParam() const { return GetPositionParam(1); }
};

} // namespace Velto::DataModel::Objects
