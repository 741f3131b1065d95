#pragma once

// A curve's recent history as a surface: a timer takes snapshots of a curve object into a ring,
// and z(x, y) is the curve's value at y as it was x seconds from the newest snapshot (x normally
// negative), interpolated linearly in time between snapshots; before the oldest snapshot (and
// while there is none, or for x < 0 with only one) it is the default curve: a constant at the
// curve's Y-axis default, 0 once disconnected. Axes: X the time ("time", "s"), Y a copy of the
// curve's X axis, Z a copy of its Y axis.
//
// Snapshot times are seconds since construction on the framework's clock, in double precision.
// Attaching or detaching a curve, changing the duration and destruction notify value-changed as
// well as each tick.
//
// Threads: no lock. The tick runs on the timer provider's thread, which must own the curve object
// and the listeners. The curve and the timer provider must outlive the surface, or the surface
// must be disconnected first.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/PreciseCPUWatch.h"
#include "core/RefreshTime.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/SurfaceInfo.h"
#include "math/formula/SweptFunctions.h"

#include <cstdint>

namespace Velto::DataModel::Objects
{

class CCaptureSurfaceFromCurveOverTime
    : public virtual TIConstCaptureObjectWrapper<const Math::IBinaryFunction&, IConstSurfaceInfo>,
      public virtual Core::IRefreshTime
{
public:
    static constexpr std::int32_t kDefaultRefreshTime = 100;
    static constexpr std::int32_t kDefaultDuration = 10000;

    // The curve must not be null. Snapshots every 100 ms over 10 s (a ring of 128), running.
    CCaptureSurfaceFromCurveOverTime(const IConstCaptureCurve& source, System::ITimerProvider& timerProvider);
    CCaptureSurfaceFromCurveOverTime(const CCaptureSurfaceFromCurveOverTime&) = delete;
    CCaptureSurfaceFromCurveOverTime& operator=(const CCaptureSurfaceFromCurveOverTime&) = delete;
    // Notifies value-changed once more (as Disconnect).
    ~CCaptureSurfaceFromCurveOverTime() override;

    // Stops sampling, the default curve becomes 0, notifies; the snapshots and the timer stay.
    void Disconnect() override;
    // The period is never below 1 ms. Empties the history without notifying.
    void SetRefreshTime(std::int32_t milliseconds) override;
    std::int32_t GetRefreshTime() const override { return static_cast<std::int32_t>(m_refreshTime); }
    const IConstSurfaceInfo& GetInfo() const override { return m_info; }
    const Math::IBinaryFunction& GetValue() const override { return m_history; }
    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    // Never notified.
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return false; }

    // Attaches another curve (not null) and notifies; the snapshots stay.
    void SetCurve(const IConstCaptureCurve& source);
    // Empties the history and notifies.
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

    const IConstCaptureCurve* GetCurve() const { return m_source; }
    const Math::CSweptCurvesFunction& GetHistory() const { return m_history; }

private:
    void OnTimer();
    void OnCurveInfoChanged();
    void CopySourceInfo();
    void Detach();

    const IConstCaptureCurve* m_source = nullptr; // borrowed
    System::ITimerProvider* m_timerProvider;      // borrowed
    Core::TCommand<CCaptureSurfaceFromCurveOverTime> m_timerCommand{
        this, &CCaptureSurfaceFromCurveOverTime::OnTimer};
    bool m_timerRegistered = false;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    Math::CSweptCurvesFunction m_history;
    CSurfaceInfo m_info;
    double m_refreshTime = kDefaultRefreshTime; // milliseconds, at least 1
    std::int32_t m_durationMs = 0;
    bool m_running = true;
    System::CPreciseCPUWatch m_stopwatch;
    Core::TCommand<CCaptureSurfaceFromCurveOverTime> m_sourceInfoCommand{
        this, &CCaptureSurfaceFromCurveOverTime::OnCurveInfoChanged};
};

} // namespace Velto::DataModel::Objects
