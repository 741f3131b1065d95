/*
 * Joins a borrowed surface and three axis configurations into one source of change events for
 * drawing code. Surface events and configuration events arrive through separate listeners and are
 * sent on as the viewer's own, so a drawer need not know which surface is bound. SetSurface moves
 * the surface listeners, while those on the configurations stay for the viewer's lifetime.
 */
#include "gui/widgets/SurfaceViewer.h"

#include "datamodel/SurfaceInfo.h"
#include "math/FunctionInterfaces.h"

namespace Velto::DataModel::Controls
{

CSurfaceViewer::CSurfaceViewer(const IConstCaptureSurface& surface)
    : m_xConfig(surface.GetInfo().GetXInfo()), m_yConfig(surface.GetInfo().GetYInfo()),
      m_zConfig(surface.GetInfo().GetZInfo())
{
    // The configurations are members that survive a rebinding, so they are hooked up once here and
    // not in SetSurface.
    CParamViewerConfig* configs[3] = {&m_xConfig, &m_yConfig, &m_zConfig};
    for (int i = 0; i < 3; ++i)
    {
        configs[i]->GetChangedEvent().AddListener(m_configListeners[i]);
        configs[i]->GetZoomChangedEvent().AddListener(m_zoomListeners[i]);
    }
    SetSurface(surface);
}

CSurfaceViewer::~CSurfaceViewer()
{
    // Reaches into the bound surface, which must therefore still exist.
    DetachSurfaceListeners();
    CParamViewerConfig* configs[3] = {&m_xConfig, &m_yConfig, &m_zConfig};
    for (int i = 0; i < 3; ++i)
    {
        configs[i]->GetChangedEvent().DetachListener(&m_configListeners[i]);
        configs[i]->GetZoomChangedEvent().DetachListener(&m_zoomListeners[i]);
    }
}

void CSurfaceViewer::AttachSurfaceListeners()
{
    m_surface->GetValueChangedEvent().AddListener(m_valueListener);
    m_surface->GetCaptureStartedEvent().AddListener(m_captureStartedListener);
    m_surface->GetCaptureEndedEvent().AddListener(m_captureEndedListener);
}

void CSurfaceViewer::DetachSurfaceListeners()
{
    // Nothing is bound yet on the constructor's call to SetSurface.
    if (m_surface == nullptr)
        return;
    m_surface->GetValueChangedEvent().DetachListener(&m_valueListener);
    m_surface->GetCaptureStartedEvent().DetachListener(&m_captureStartedListener);
    m_surface->GetCaptureEndedEvent().DetachListener(&m_captureEndedListener);
}

void CSurfaceViewer::SetSurface(const IConstCaptureSurface& surface)
{
    DetachSurfaceListeners();
    m_surface = &surface;
    AttachSurfaceListeners();
    m_xConfig.SetParamInfo(surface.GetInfo().GetXInfo());
    m_yConfig.SetParamInfo(surface.GetInfo().GetYInfo());
    m_zConfig.SetParamInfo(surface.GetInfo().GetZInfo());
}

void CSurfaceViewer::OnConfigChanged()
{
    // A configuration change fires both events, the specific one first; a new surface value fires
    // only m_changed.
    m_configChanged.Notify();
    m_changed.Notify();
}

double CSurfaceViewer::GetPosition(double x, double y, bool clamp) const
{
    // The surface works in axis values, not positions, so x and y are converted on the way in and
    // z on the way out.
    const double xValue = m_xConfig.PositionToValue(x);
    const double yValue = m_yConfig.PositionToValue(y);
    const double z = m_surface->GetValue().GetValue(xValue, yValue);
    return m_zConfig.ValueToPosition(z, clamp);
}

void CSurfaceViewer::ResetPositionsCounts()
{
    m_xConfig.ResetPositionsCount();
    m_yConfig.ResetPositionsCount();
    m_zConfig.ResetPositionsCount();
}

} // namespace Velto::DataModel::Controls
