/*
 * Records a source over time: each timer tick reads the stopwatch, lets TTraits add the source's
 * current value to the history, and notifies listeners. Duration and refresh period together
 * decide how many points the history holds, so a change of either recomputes that number. A second
 * command copies the source's description again whenever the source announces a change.
 */
#include "datamodel/OverTimeCaptureObject.h"

#include "datamodel/CaptureSurfaceFromCurveOverTime.h"
#include "datamodel/CurveFromParamOverTime.h"
#include "datamodel/ParamInfo.h"

#include <cmath>

namespace Velto::DataModel::Objects
{

namespace
{

// The time axis of a history of the given length: real, [-length, 0] in seconds, default 0,
// named "time", unit "s".
CParamInfo MakeTimeAxisInfo(std::int32_t durationMilliseconds)
{
    CParamInfo info(kParamTypeReal);
    info.SetMax(0.0);
    // A duration of 10000 ms gives -10 s; the newest sample sits at 0.
    info.SetMin(durationMilliseconds * -0.001);
    info.SetName("time");
    info.SetDefault(0.0);
    info.SetUnit("s");
    return info;
}

// How many samples a history of the given length holds at the given period (at least 1 ms).
std::int32_t GetHistoryPointsCount(std::int32_t durationMilliseconds, double periodMilliseconds)
{
    // The lower bound keeps the division away from zero. 10000 ms at 33 ms gives trunc(303.03) =
    // 303 points; a duration shorter than one period gives 0.
    const double period = periodMilliseconds > 1.0 ? periodMilliseconds : 1.0;
    return static_cast<std::int32_t>(std::trunc(durationMilliseconds / period));
}

} // namespace

template <class TTraits>
TOverTimeCaptureObject<TTraits>::TOverTimeCaptureObject(const Source& source,
                                                        System::ITimerProvider& timerProvider,
                                                        std::int32_t refreshMilliseconds)
    : m_timerProvider(&timerProvider), m_refreshTime(refreshMilliseconds)
{
    Attach(source);
    // m_durationMs is still 0 here, so this call asks for 0 points; SetDuration below then sizes
    // the history using the period stored here.
    SetRefreshTime(refreshMilliseconds);
    SetDuration(kDefaultDuration);
    m_stopwatch.Start();
}

template <class TTraits> TOverTimeCaptureObject<TTraits>::~TOverTimeCaptureObject()
{
    // Touches the source's event provider, so the source must still exist unless Disconnect has
    // already run.
    Disconnect();
    if (m_timerRegistered)
        m_timerProvider->RemoveTimer(&m_timerCommand, false);
}

template <class TTraits> void TOverTimeCaptureObject<TTraits>::Disconnect()
{
    if (m_source)
        m_source->GetInfo().GetEventProvider().DetachListener(&m_sourceInfoCommand);
    m_source = nullptr;
    TTraits::SetDefault(m_history, 0.0);
    if constexpr (TTraits::kNotifiesResets)
        m_valueChanged.Notify();
}

template <class TTraits> void TOverTimeCaptureObject<TTraits>::Attach(const Source& source)
{
    // Takes the command off the former source first, so it listens to one source at a time. With
    // kNotifiesResets, listeners run during this call and find no source attached.
    Disconnect();
    m_source = &source;
    TTraits::CopySourceInfo(source, m_info, m_history);
    m_source->GetInfo().GetEventProvider().AddListener(&m_sourceInfoCommand);
}

template <class TTraits> void TOverTimeCaptureObject<TTraits>::OnSourceInfoChanged()
{
    if (m_source)
        TTraits::CopySourceInfo(*m_source, m_info, m_history);
}

template <class TTraits> void TOverTimeCaptureObject<TTraits>::SetDuration(std::int32_t milliseconds)
{
    m_durationMs = milliseconds;
    m_history.SetDuration(milliseconds * 0.001);
    m_history.SetPointsCount(GetHistoryPointsCount(milliseconds, m_refreshTime));
    m_info.SetXInfo(MakeTimeAxisInfo(milliseconds));
    if constexpr (TTraits::kNotifiesResets)
        m_valueChanged.Notify();
}

template <class TTraits> void TOverTimeCaptureObject<TTraits>::SetRefreshTime(std::int32_t milliseconds)
{
    m_refreshTime = milliseconds > 1 ? milliseconds : 1;
    // The period changes by registering again; without the removal the command would stay
    // registered at the old rate too.
    if (m_timerRegistered)
        m_timerProvider->RemoveTimer(&m_timerCommand, false);
    m_timerProvider->AddTimer(static_cast<std::int32_t>(m_refreshTime), &m_timerCommand);
    m_timerRegistered = true;
    m_history.SetPointsCount(GetHistoryPointsCount(m_durationMs, m_refreshTime));
}

template <class TTraits> void TOverTimeCaptureObject<TTraits>::OnTimer()
{
    // The timer keeps firing while paused or disconnected; such ticks add no sample and notify
    // nobody.
    if (!m_running || !m_source)
        return;
    // Measured time, not a count of ticks, so a late tick still lands at its true position: 2500
    // ms elapsed gives 2.5.
    const double seconds =
        m_stopwatch.UnitsToMilliseconds(static_cast<std::int64_t>(m_stopwatch.GetElapsed())) * 0.001;
    TTraits::Sample(m_history, seconds, *m_source);
    m_valueChanged.Notify();
}

// The member bodies are in this source file, so a traits class needs its instantiation here to
// link elsewhere.
template class TOverTimeCaptureObject<SParamOverTime>;
template class TOverTimeCaptureObject<SCurveOverTime>;

} // namespace Velto::DataModel::Objects
