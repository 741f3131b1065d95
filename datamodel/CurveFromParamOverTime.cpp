#include "datamodel/CurveFromParamOverTime.h"

#include <cmath>

namespace Velto::DataModel::Objects
{

CParamInfo MakeTimeAxisInfo(std::int32_t durationMilliseconds)
{
    CParamInfo info(kParamTypeReal);
    info.SetMax(0.0);
    info.SetMin(durationMilliseconds * -0.001);
    info.SetName("time");
    info.SetDefault(0.0);
    info.SetUnit("s");
    return info;
}

std::int32_t GetHistoryPointsCount(std::int32_t durationMilliseconds, double periodMilliseconds)
{
    const double period = periodMilliseconds > 1.0 ? periodMilliseconds : 1.0;
    return static_cast<std::int32_t>(std::trunc(durationMilliseconds / period));
}

double RegisterHistoryTimer(System::ITimerProvider& provider, Core::ICommand& command, bool& registered,
                            std::int32_t milliseconds)
{
    const double period = milliseconds > 1 ? milliseconds : 1;
    if (registered)
        provider.RemoveTimer(&command, false);
    provider.AddTimer(static_cast<std::int32_t>(period), &command);
    registered = true;
    return period;
}

double GetHistorySeconds(const System::CPreciseCPUWatch& watch)
{
    return watch.UnitsToMilliseconds(static_cast<std::int64_t>(watch.GetElapsed())) * 0.001;
}

CCurveFromParamOverTime::CCurveFromParamOverTime(const IConstCaptureParam& source,
                                                 System::ITimerProvider& timerProvider)
    : m_timerProvider(&timerProvider)
{
    SetParam(source);
    SetRefreshTime(kDefaultRefreshTime);
    SetDuration(kDefaultDuration);
    m_stopwatch.Start();
}

CCurveFromParamOverTime::~CCurveFromParamOverTime()
{
    Disconnect();
    if (m_timerRegistered)
        m_timerProvider->RemoveTimer(&m_timerCommand, false);
}

void CCurveFromParamOverTime::Disconnect()
{
    if (m_source)
        m_source->GetInfo().GetEventProvider().DetachListener(&m_sourceInfoCommand);
    m_source = nullptr;
    m_history.SetDefaultValue(0.0);
}

void CCurveFromParamOverTime::SetParam(const IConstCaptureParam& source)
{
    Disconnect();
    m_source = &source;
    CopySourceInfo();
    m_source->GetInfo().GetEventProvider().AddListener(&m_sourceInfoCommand);
}

void CCurveFromParamOverTime::CopySourceInfo()
{
    m_info.SetYInfo(m_source->GetInfo());
    m_history.SetDefaultValue(m_source->GetInfo().GetDefault());
}

void CCurveFromParamOverTime::OnParamInfoChanged()
{
    if (m_source)
        CopySourceInfo();
}

void CCurveFromParamOverTime::SetDuration(std::int32_t milliseconds)
{
    m_durationMs = milliseconds;
    m_history.SetDuration(milliseconds * 0.001);
    m_history.SetPointsCount(GetHistoryPointsCount(milliseconds, m_refreshTime));
    m_info.SetXInfo(MakeTimeAxisInfo(milliseconds));
}

void CCurveFromParamOverTime::SetRefreshTime(std::int32_t milliseconds)
{
    m_refreshTime = RegisterHistoryTimer(*m_timerProvider, m_timerCommand, m_timerRegistered, milliseconds);
    m_history.SetPointsCount(GetHistoryPointsCount(m_durationMs, m_refreshTime));
}

void CCurveFromParamOverTime::OnTimer()
{
    if (!m_running || !m_source)
        return;
    const double seconds = GetHistorySeconds(m_stopwatch);
    m_history.AddPoint(seconds, m_source->GetValue());
    m_valueChanged.Notify();
}

} // namespace Velto::DataModel::Objects
