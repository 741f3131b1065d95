#pragma once

// A read-only parameter whose value is a curve evaluated at the value of another parameter (the
// position parameter). Its description follows the curve description's Y axis. It notifies
// value-changed when the curve or the position reports a change, and is capturing while either
// of them is: the first start fires capture-started, the last end capture-ended. Detaching an
// object that is capturing ends its part of the gesture, so that nobody is left capturing.
//
// Threads: no lock; one thread (the model's). The observed objects are borrowed and must outlive
// it or be detached first.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/ParamInfo.h"

namespace Velto::DataModel::Objects
{

class CCaptureCurveValueParam : public virtual TIConstCaptureObjectWrapper<double, IConstParamInfo>
{
public:
    // Creators pass objects that are not null (placeholders until the real ones are found).
    CCaptureCurveValueParam(const IConstCaptureCurve* curve, const IConstCaptureParam* xParam);
    CCaptureCurveValueParam(const CCaptureCurveValueParam&) = delete;
    CCaptureCurveValueParam& operator=(const CCaptureCurveValueParam&) = delete;
    ~CCaptureCurveValueParam() override;

    void Disconnect() override;
    const IConstParamInfo& GetInfo() const override { return m_info; }
    // The curve at the position's value, not clamped; the description's default without a curve.
    // Needs a position parameter whenever a curve is attached.
    double GetValue() const override;
    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_positionCapturing || m_curveCapturing; }

    // Either may be null.
    void SetCurve(const IConstCaptureCurve* curve);
    void SetXParam(const IConstCaptureParam* xParam);
    const IConstCaptureCurve* GetCurve() const { return m_curve; }
    const IConstCaptureParam* GetXParam() const { return m_xParam; }

private:
    void OnChanged() { m_valueChanged.Notify(); }
    void OnCurveInfoChanged();
    void OnPositionCaptureStarted() { CaptureStarted(m_positionCapturing); }
    void OnPositionCaptureEnded() { CaptureEnded(m_positionCapturing); }
    void OnCurveCaptureStarted() { CaptureStarted(m_curveCapturing); }
    void OnCurveCaptureEnded() { CaptureEnded(m_curveCapturing); }
    void CaptureStarted(bool& flag);
    void CaptureEnded(bool& flag);

    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    const IConstCaptureCurve* m_curve = nullptr;  // borrowed
    const IConstCaptureParam* m_xParam = nullptr; // borrowed
    CParamInfo m_info;
    bool m_positionCapturing = false;
    bool m_curveCapturing = false;
    Core::TCommand<CCaptureCurveValueParam> m_changeCommand{this, &CCaptureCurveValueParam::OnChanged};
    Core::TCommand<CCaptureCurveValueParam> m_curveInfoCommand{this,
                                                               &CCaptureCurveValueParam::OnCurveInfoChanged};
    Core::TCommand<CCaptureCurveValueParam> m_positionStartedCommand{
        this, &CCaptureCurveValueParam::OnPositionCaptureStarted};
    Core::TCommand<CCaptureCurveValueParam> m_positionEndedCommand{
        this, &CCaptureCurveValueParam::OnPositionCaptureEnded};
    Core::TCommand<CCaptureCurveValueParam> m_curveStartedCommand{
        this, &CCaptureCurveValueParam::OnCurveCaptureStarted};
    Core::TCommand<CCaptureCurveValueParam> m_curveEndedCommand{
        this, &CCaptureCurveValueParam::OnCurveCaptureEnded};
};

} // namespace Velto::DataModel::Objects
