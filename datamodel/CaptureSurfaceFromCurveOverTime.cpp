#include "datamodel/CaptureSurfaceFromCurveOverTime.h"

#include "datamodel/CurveFromParamOverTime.h"
#include "datamodel/CurveInfo.h"
#include "math/Constant.h"

namespace Velto::DataModel::Objects
{

CCaptureSurfaceFromCurveOverTime::CCaptureSurfaceFromCurveOverTime(const IConstCaptureCurve& source,
                                                                   System::ITimerProvider& timerProvider)
    : m_timerProvider(&timerProvider)
{
    SetCurve(source);
    SetRefreshTime(kDefaultRefreshTime);
    SetDuration(kDefaultDuration);
    m_stopwatch.Start();
}

CCaptureSurfaceFromCurveOverTime::~CCaptureSurfaceFromCurveOverTime()
{
    Disconnect();
    if (m_timerRegistered)
        m_timerProvider->RemoveTimer(&m_timerCommand, false);
}

void CCaptureSurfaceFromCurveOverTime::Detach()
{
    if (m_source)
        m_source->GetInfo().GetEventProvider().DetachListener(&m_sourceInfoCommand);
    m_source = nullptr;
    m_history.SetDefaultFunction(Math::CConstantFunction(0.0));
}

void CCaptureSurfaceFromCurveOverTime::Disconnect()
{
    Detach();
    m_valueChanged.Notify();
}

void CCaptureSurfaceFromCurveOverTime::SetCurve(const IConstCaptureCurve& source)
{
    Detach();
    m_valueChanged.Notify();
    m_source = &source;
    CopySourceInfo();
    m_source->GetInfo().GetEventProvider().AddListener(&m_sourceInfoCommand);
}

void CCaptureSurfaceFromCurveOverTime::CopySourceInfo()
{
    const IConstCurveInfo& curveInfo = m_source->GetInfo();
    m_history.SetDefaultFunction(Math::CConstantFunction(curveInfo.GetYInfo().GetDefault()));
    m_info.SetYInfo(curveInfo.GetXInfo());
    m_info.SetZInfo(curveInfo.GetYInfo());
}

void CCaptureSurfaceFromCurveOverTime::OnCurveInfoChanged()
{
    if (m_source)
        CopySourceInfo();
}

void CCaptureSurfaceFromCurveOverTime::SetDuration(std::int32_t milliseconds)
{
    m_durationMs = milliseconds;
    m_history.SetDuration(milliseconds * 0.001);
    m_history.SetPointsCount(GetHistoryPointsCount(milliseconds, m_refreshTime));
    m_info.SetXInfo(MakeTimeAxisInfo(milliseconds));
    m_valueChanged.Notify();
}

void CCaptureSurfaceFromCurveOverTime::SetRefreshTime(std::int32_t milliseconds)
{
    m_refreshTime = RegisterHistoryTimer(*m_timerProvider, m_timerCommand, m_timerRegistered, milliseconds);
    m_history.SetPointsCount(GetHistoryPointsCount(m_durationMs, m_refreshTime));
}

void CCaptureSurfaceFromCurveOverTime::OnTimer()
{
    if (!m_running || !m_source)
        return;
    const double seconds = GetHistorySeconds(m_stopwatch);
    m_history.AddCurve(seconds, m_source->GetValue());
    m_valueChanged.Notify();
}

} // namespace Velto::DataModel::Objects
