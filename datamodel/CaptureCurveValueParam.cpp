#include "datamodel/CaptureCurveValueParam.h"

#include "math/FunctionInterfaces.h"

namespace Velto::DataModel::Objects
{

CCaptureCurveValueParam::CCaptureCurveValueParam(const IConstCaptureCurve* curve,
                                                 const IConstCaptureParam* xParam)
{
    SetCurve(curve);
    SetXParam(xParam);
}

CCaptureCurveValueParam::~CCaptureCurveValueParam()
{
    Disconnect();
}

void CCaptureCurveValueParam::Disconnect()
{
    SetCurve(nullptr);
    SetXParam(nullptr);
}

void CCaptureCurveValueParam::SetCurve(const IConstCaptureCurve* curve)
{
    if (m_curve)
    {
        m_curve->GetValueChangedEvent().DetachListener(&m_changeCommand);
        m_curve->GetCaptureStartedEvent().DetachListener(&m_curveStartedCommand);
        m_curve->GetCaptureEndedEvent().DetachListener(&m_curveEndedCommand);
        m_curve->GetInfo().GetEventProvider().DetachListener(&m_curveInfoCommand);
        // Its gesture can no longer end here.
        CaptureEnded(m_curveCapturing);
    }
    m_curve = curve;
    if (!m_curve)
        return;
    m_info.Set(m_curve->GetInfo().GetYInfo());
    m_curve->GetValueChangedEvent().AddListener(&m_changeCommand);
    m_curve->GetCaptureStartedEvent().AddListener(&m_curveStartedCommand);
    m_curve->GetCaptureEndedEvent().AddListener(&m_curveEndedCommand);
    m_curve->GetInfo().GetEventProvider().AddListener(&m_curveInfoCommand);
}

void CCaptureCurveValueParam::SetXParam(const IConstCaptureParam* xParam)
{
    if (m_xParam)
    {
        m_xParam->GetValueChangedEvent().DetachListener(&m_changeCommand);
        m_xParam->GetCaptureStartedEvent().DetachListener(&m_positionStartedCommand);
        m_xParam->GetCaptureEndedEvent().DetachListener(&m_positionEndedCommand);
        CaptureEnded(m_positionCapturing);
    }
    m_xParam = xParam;
    if (!m_xParam)
        return;
    m_xParam->GetValueChangedEvent().AddListener(&m_changeCommand);
    m_xParam->GetCaptureStartedEvent().AddListener(&m_positionStartedCommand);
    m_xParam->GetCaptureEndedEvent().AddListener(&m_positionEndedCommand);
}

void CCaptureCurveValueParam::OnCurveInfoChanged()
{
    if (m_curve)
        m_info.Set(m_curve->GetInfo().GetYInfo());
}

double CCaptureCurveValueParam::GetValue() const
{
    if (!m_curve)
        return m_info.GetDefault();
    return m_curve->GetValue().GetValue(m_xParam ? m_xParam->GetValue() : 0.0);
}

void CCaptureCurveValueParam::CaptureStarted(bool& flag)
{
    const bool wasCapturing = IsCapturing();
    flag = true;
    if (!wasCapturing)
        m_captureStarted.Notify();
}

void CCaptureCurveValueParam::CaptureEnded(bool& flag)
{
    const bool wasCapturing = IsCapturing();
    flag = false;
    if (wasCapturing && !IsCapturing())
        m_captureEnded.Notify();
}

} // namespace Velto::DataModel::Objects
