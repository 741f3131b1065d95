#pragma once

// A time link moves its target toward its source's value smoothly: when the source changes, the
// target glides from its current value to the new one over a duration, one step per timer tick,
// instead of jumping. Progress is measured by elapsed time (the framework's clock), not by ticks,
// so the target reaches the end value at the first tick at or after the duration. A new source
// value during a glide starts a new glide from wherever the target is.
//
// A gesture on the source is forwarded at once; its end waits for the end of the glide. The
// timer is registered from construction to destruction and ticks also while nothing moves.
// Derived links supply the interpolation (BeginTransition, Step).
//
// Threads: no lock. The source, the target and the timer provider's commands belong to one thread
// (the GUI thread). The source, the target, the timer provider and the target's description must
// outlive the link or be detached first.

#include "core/Command.h"
#include "core/PreciseCPUWatch.h"
#include "core/RefreshTime.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureObjectLink.h"

#include <cstdint>

namespace Velto::DataModel
{

template <class TSource, class TTarget>
class TCaptureObjectTimeLink : public TBaseCaptureObjectLink<TSource, TTarget>,
                               public virtual Core::IRefreshTime
{
    using Base = TBaseCaptureObjectLink<TSource, TTarget>;

public:
    static constexpr std::int32_t kDefaultRefreshTime = 50;
    static constexpr double kDefaultDuration = 250.0;

    // The ends are bound by the derived link's constructor, so that its hooks run.
    explicit TCaptureObjectTimeLink(System::ITimerProvider* timerProvider)
        : Base(nullptr, nullptr), m_timerProvider(timerProvider)
    {
        SetRefreshTime(kDefaultRefreshTime);
    }

    ~TCaptureObjectTimeLink() override
    {
        if (m_timerProvider)
            m_timerProvider->RemoveTimer(&m_timerListener, false);
    }

    // Restarts the timer at the new period when it differs.
    void SetRefreshTime(std::int32_t milliseconds) override
    {
        if (milliseconds == m_refreshTime)
            return;
        m_refreshTime = milliseconds;
        if (m_timerProvider)
        {
            m_timerProvider->RemoveTimer(&m_timerListener, false);
            m_timerProvider->AddTimer(milliseconds, &m_timerListener);
        }
    }
    std::int32_t GetRefreshTime() const override { return m_refreshTime; }

    // Milliseconds. Dropping it below 1 during a glide finishes the glide at once (unless paused).
    virtual void SetDuration(std::int32_t milliseconds)
    {
        const double duration = static_cast<double>(milliseconds);
        if (!(duration < m_duration || duration > m_duration))
            return;
        const double previous = m_duration;
        m_duration = duration;
        if (duration < 1.0 && previous > 0.0 && !this->IsPaused() && m_transitioning)
            Tick();
    }
    double GetDuration() const { return m_duration; }

    bool IsTransitioning() const { return m_transitioning; }
    // True only while Step runs: owners recognise the target changes that the link itself makes.
    bool IsStepping() const { return m_stepping; }
    bool IsCaptureEndPending() const { return m_captureEndPending; }

protected:
    // Prepares a glide from the target's current value to the source's; false when there is
    // nothing to do.
    virtual bool BeginTransition() = 0;
    // Writes the target at progress t in [0, 1]; false once the target holds the end value.
    virtual bool Step(double t) = 0;

    void Update() override
    {
        m_stopwatch.Start();
        m_transitioning = BeginTransition();
        if (!m_transitioning)
            EndPendingCapture();
        if (m_duration > 0.0)
            return;
        Tick();
    }

    void OnSourceCaptureStarted() override
    {
        if (!this->IsTargetCaptureForwarded())
            Base::OnSourceCaptureStarted();
        // The source captures again: a pending end no longer applies.
        m_captureEndPending = false;
    }

    void OnSourceCaptureEnded() override
    {
        if (!this->IsTargetCaptureForwarded())
            return;
        if (m_transitioning)
            m_captureEndPending = true;
        else
            Base::OnSourceCaptureEnded();
    }

    void OnDisabled() override
    {
        // Disabling ended the forwarded gesture.
        m_captureEndPending = false;
    }

private:
    void OnTimer() { Tick(); }

    void Tick()
    {
        if (!m_transitioning)
            return;
        const double elapsed =
            m_stopwatch.UnitsToMilliseconds(static_cast<std::int64_t>(m_stopwatch.GetElapsed()));
        double t = m_duration > 0.0 ? elapsed / m_duration : 1.0;
        if (!(t > 0.0))
            t = 0.0;
        if (t > 1.0)
            t = 1.0;
        if (t == 1.0)
            m_transitioning = false;
        m_stepping = true;
        const bool more = Step(t);
        m_stepping = false;
        if (!more)
            m_transitioning = false;
        // Also when the last step could not reach the end value (a clamping target): the glide
        // is over either way and the target's gesture must not stay open.
        if (!m_transitioning)
            EndPendingCapture();
    }

    void EndPendingCapture()
    {
        if (!m_captureEndPending)
            return;
        m_captureEndPending = false;
        if (this->IsTargetCaptureForwarded())
            Base::OnSourceCaptureEnded();
    }

    System::CPreciseCPUWatch m_stopwatch;
    bool m_transitioning = false;
    bool m_stepping = false;
    bool m_captureEndPending = false;
    System::ITimerProvider* m_timerProvider; // borrowed
    double m_duration = kDefaultDuration;    // milliseconds
    std::int32_t m_refreshTime = 0;
    Core::TCommand<TCaptureObjectTimeLink> m_timerListener{this, &TCaptureObjectTimeLink::OnTimer};
};

} // namespace Velto::DataModel
