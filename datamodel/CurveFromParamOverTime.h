#pragma once

// A parameter's recent history as a curve: a timer samples the parameter at a fixed period into a
// ring, and the curve's value at x (seconds, normally negative) is what the parameter was x
// seconds from the newest sample, interpolated linearly between samples. Before the oldest sample
// (and while there is no sample, or for x < 0 with only one) it is the source description's
// default, 0 once disconnected. The X axis describes the time ("time", "s", [-duration, 0]), the
// Y axis is a copy of the source's description.
//
// Sample times are seconds since construction on the framework's clock, kept in double precision
// so that they keep advancing however long the plug-in runs. Pausing stops sampling, not the
// clock: after resuming, the history bridges the pause with a straight line.
//
// Threads: no lock. The sampling tick runs on the timer provider's thread, which must be the
// thread that owns the source parameter and the curve's listeners. The source and the timer
// provider must outlive the curve, or the curve must be disconnected first.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/PreciseCPUWatch.h"
#include "core/RefreshTime.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/ParamInfo.h"
#include "math/formula/SweptFunctions.h"

#include <cstdint>

namespace Velto::DataModel::Objects
{

// The time axis of a history of the given length: real, [-length, 0] in seconds, default 0,
// named "time", unit "s".
CParamInfo MakeTimeAxisInfo(std::int32_t durationMilliseconds);
// How many samples a history of the given length holds at the given period (at least 1 ms).
std::int32_t GetHistoryPointsCount(std::int32_t durationMilliseconds, double periodMilliseconds);
// (Re)registers a history's sampling timer at the period (at least 1 ms) and answers that period.
double RegisterHistoryTimer(System::ITimerProvider& provider, Core::ICommand& command, bool& registered,
                            std::int32_t milliseconds);
// Seconds since the watch started: the time stamp of a history sample.
double GetHistorySeconds(const System::CPreciseCPUWatch& watch);

class CCurveFromParamOverTime
    : public virtual TIConstCaptureObjectWrapper<const Math::IFunction&, IConstCurveInfo>,
      public virtual Core::IRefreshTime
{
public:
    static constexpr std::int32_t kDefaultRefreshTime = 50;
    static constexpr std::int32_t kDefaultDuration = 10000;

    // The source must not be null. Samples every 50 ms over 10 s (a ring of 256), running.
    CCurveFromParamOverTime(const IConstCaptureParam& source, System::ITimerProvider& timerProvider);
    CCurveFromParamOverTime(const CCurveFromParamOverTime&) = delete;
    CCurveFromParamOverTime& operator=(const CCurveFromParamOverTime&) = delete;
    ~CCurveFromParamOverTime() override;

    // Stops sampling and lets the default become 0; the samples and the timer stay.
    void Disconnect() override;
    // The period is never below 1 ms. Empties the history.
    void SetRefreshTime(std::int32_t milliseconds) override;
    // The stored period in whole milliseconds.
    std::int32_t GetRefreshTime() const override { return static_cast<std::int32_t>(m_refreshTime); }
    const IConstCurveInfo& GetInfo() const override { return m_info; }
    const Math::IFunction& GetValue() const override { return m_history; }
    // Notified after each sampling tick (also one whose sample was refused) and nowhere else.
    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    // Never notified.
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return false; }

    // Attaches another source (not null); the samples stay.
    void SetParam(const IConstCaptureParam& source);
    // The length of the history and of the X axis, in milliseconds. Empties the history.
    void SetDuration(std::int32_t milliseconds);
    std::int32_t GetDuration() const { return m_durationMs; }
    void SetPaused(bool paused) { m_running = !paused; }
    // The recorded object's own name and comment (null leaves none); the axes follow the source.
    void SetDescription(const char* name, const char* comment)
    {
        m_info.SetComment(comment);
        m_info.SetName(name);
    }
    bool IsPaused() const { return !m_running; }

    const IConstCaptureParam* GetParam() const { return m_source; }
    const Math::CSweptValues& GetHistory() const { return m_history; }

private:
    void OnTimer();
    void OnParamInfoChanged();
    void CopySourceInfo();
    std::int32_t GetPointsCount() const;

    const IConstCaptureParam* m_source = nullptr; // borrowed
    System::ITimerProvider* m_timerProvider;      // borrowed
    Core::TCommand<CCurveFromParamOverTime> m_timerCommand{this, &CCurveFromParamOverTime::OnTimer};
    bool m_timerRegistered = false;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    Math::CSweptValues m_history;
    CCurveInfo m_info;
    double m_refreshTime = kDefaultRefreshTime; // milliseconds, at least 1
    std::int32_t m_durationMs = 0;
    bool m_running = true;
    System::CPreciseCPUWatch m_stopwatch;
    Core::TCommand<CCurveFromParamOverTime> m_sourceInfoCommand{this,
                                                                &CCurveFromParamOverTime::OnParamInfoChanged};
};

} // namespace Velto::DataModel::Objects
