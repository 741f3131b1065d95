#include "datamodel/CaptureSurfaceValueParam.h"

#include "math/FunctionInterfaces.h"

namespace Velto::DataModel::Objects
{

void CCaptureSurfaceValueParam::CObserved::Attach(const Core::IConstCapture& capture,
                                                  Core::IEventProvider& valueChanged)
{
    valueChanged.AddListener(&m_changed);
    capture.GetCaptureStartedEvent().AddListener(&m_started);
    capture.GetCaptureEndedEvent().AddListener(&m_ended);
}

void CCaptureSurfaceValueParam::CObserved::Detach(const Core::IConstCapture& capture,
                                                  Core::IEventProvider& valueChanged)
{
    valueChanged.DetachListener(&m_changed);
    capture.GetCaptureStartedEvent().DetachListener(&m_started);
    capture.GetCaptureEndedEvent().DetachListener(&m_ended);
    // Its gesture can no longer end here.
    m_owner->CaptureEnded(capturing);
}

CCaptureSurfaceValueParam::CCaptureSurfaceValueParam(const IConstCaptureSurface* surface,
                                                     const IConstCaptureParam* xParam,
                                                     const IConstCaptureParam* yParam)
{
    SetSurface(surface);
    SetXParam(xParam);
    SetYParam(yParam);
}

CCaptureSurfaceValueParam::~CCaptureSurfaceValueParam()
{
    Disconnect();
}

void CCaptureSurfaceValueParam::Disconnect()
{
    SetSurface(nullptr);
    SetXParam(nullptr);
    SetYParam(nullptr);
}

void CCaptureSurfaceValueParam::SetSurface(const IConstCaptureSurface* surface)
{
    if (m_surface)
    {
        m_surface->GetInfo().GetEventProvider().DetachListener(&m_surfaceInfoCommand);
        m_surfaceObserved.Detach(*m_surface, m_surface->GetValueChangedEvent());
    }
    m_surface = surface;
    if (!m_surface)
        return;
    m_info.Set(m_surface->GetInfo().GetZInfo());
    m_surfaceObserved.Attach(*m_surface, m_surface->GetValueChangedEvent());
    m_surface->GetInfo().GetEventProvider().AddListener(&m_surfaceInfoCommand);
}

void CCaptureSurfaceValueParam::SetParam(const IConstCaptureParam*& slot, CObserved& observed,
                                         const IConstCaptureParam* param)
{
    if (slot)
        observed.Detach(*slot, slot->GetValueChangedEvent());
    slot = param;
    if (slot)
        observed.Attach(*slot, slot->GetValueChangedEvent());
}

void CCaptureSurfaceValueParam::SetXParam(const IConstCaptureParam* xParam)
{
    SetParam(m_xParam, m_x, xParam);
}

void CCaptureSurfaceValueParam::SetYParam(const IConstCaptureParam* yParam)
{
    SetParam(m_yParam, m_y, yParam);
}

void CCaptureSurfaceValueParam::OnSurfaceInfoChanged()
{
    if (m_surface)
        m_info.Set(m_surface->GetInfo().GetZInfo());
}

double CCaptureSurfaceValueParam::GetValue() const
{
    if (!m_surface)
        return m_info.GetDefault();
    return m_surface->GetValue().GetValue(m_xParam ? m_xParam->GetValue() : 0.0,
                                          m_yParam ? m_yParam->GetValue() : 0.0);
}

void CCaptureSurfaceValueParam::CaptureStarted(bool& flag)
{
    const bool wasCapturing = IsCapturing();
    flag = true;
    if (!wasCapturing)
        m_captureStarted.Notify();
}

void CCaptureSurfaceValueParam::CaptureEnded(bool& flag)
{
    const bool wasCapturing = IsCapturing();
    flag = false;
    if (wasCapturing && !IsCapturing())
        m_captureEnded.Notify();
}

} // namespace Velto::DataModel::Objects
