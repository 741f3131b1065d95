/*
 * Turns changes of a borrowed curve and of two axis configurations into the viewer's own events,
 * and maps an input position through the curve to an output position. The configuration listeners
 * stay attached from constructor to destructor, while the three curve listeners move with each
 * ConnectCurve. A new curve value fires changed alone; a configuration or orientation change fires
 * layout changed before it.
 */
#include "gui/widgets/CurveViewer.h"

#include "datamodel/CurveInfo.h"
#include "math/FunctionInterfaces.h"

namespace Velto::DataModel::Controls
{

CCurveViewer::CCurveViewer(const IConstCaptureCurve& curve)
    : m_xConfig(curve.GetInfo().GetXInfo()), m_yConfig(curve.GetInfo().GetYInfo())
{
    m_xConfig.GetChangedEvent().AddListener(m_xChangedListener);
    m_yConfig.GetChangedEvent().AddListener(m_yChangedListener);
    m_xConfig.GetZoomChangedEvent().AddListener(m_xZoomListener);
    m_yConfig.GetZoomChangedEvent().AddListener(m_yZoomListener);
    // m_curve is still null here, so the detach inside ConnectCurve returns at once on this first
    // call.
    ConnectCurve(curve);
}

CCurveViewer::~CCurveViewer()
{
    DetachCurveListeners();
    m_xConfig.GetChangedEvent().DetachListener(&m_xChangedListener);
    m_yConfig.GetChangedEvent().DetachListener(&m_yChangedListener);
    m_xConfig.GetZoomChangedEvent().DetachListener(&m_xZoomListener);
    m_yConfig.GetZoomChangedEvent().DetachListener(&m_yZoomListener);
}

void CCurveViewer::AttachCurveListeners()
{
    m_curve->GetValueChangedEvent().AddListener(m_valueListener);
    m_curve->GetCaptureStartedEvent().AddListener(m_captureStartedListener);
    m_curve->GetCaptureEndedEvent().AddListener(m_captureEndedListener);
}

void CCurveViewer::DetachCurveListeners()
{
    if (m_curve == nullptr)
        return;
    m_curve->GetValueChangedEvent().DetachListener(&m_valueListener);
    m_curve->GetCaptureStartedEvent().DetachListener(&m_captureStartedListener);
    m_curve->GetCaptureEndedEvent().DetachListener(&m_captureEndedListener);
}

void CCurveViewer::ConnectCurve(const IConstCaptureCurve& curve)
{
    // Must come before m_curve is replaced, because the old curve is reached through that pointer.
    // Connecting the same curve again therefore leaves each listener attached once.
    DetachCurveListeners();
    m_curve = &curve;
    AttachCurveListeners();
    m_xConfig.SetParamInfo(curve.GetInfo().GetXInfo());
    m_yConfig.SetParamInfo(curve.GetInfo().GetYInfo());
    m_changed.Notify();
}

void CCurveViewer::OnConfigChanged()
{
    m_layoutChanged.Notify();
    m_changed.Notify();
}

void CCurveViewer::SetVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    m_layoutChanged.Notify();
    m_changed.Notify();
}

double CCurveViewer::GetOutputPosition(double inputPosition, bool clip) const
{
    // If both axes were linear over 0..10, position 0.5 would give x = 5, and a curve value of 2
    // there would give position 0.2. The clip flag acts on the output only.
    const double x = m_xConfig.PositionToValue(inputPosition);
    const double y = m_curve->GetValue().GetValue(x);
    return m_yConfig.ValueToPosition(y, clip);
}

void CCurveViewer::ResetPositionsCounts()
{
    m_xConfig.ResetPositionsCount();
    m_yConfig.ResetPositionsCount();
}

} // namespace Velto::DataModel::Controls
