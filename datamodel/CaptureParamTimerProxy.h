#pragma once

// Timer proxies of parameters: GUI-side copies of a parameter that another thread writes (the
// plug-in core's CMTCaptureParam). The source's events only raise two flags (a value change is
// pending; the source is capturing): no lock, no allocation and no GUI work on the writing
// thread. A periodic timer on the GUI thread then publishes the value and the gesture state
// through the proxy's own events, at most once per period (50 ms unless set otherwise), so
// several source changes within one period give one notification with the latest value, and a
// gesture that starts and ends within one period is not published at all.
//
// In polling mode the proxy reads the source at every tick, also without a notification of the
// source, and notifies only when the value differs from the published one.
//
// Threads: the source may notify on any thread. Everything else (construction, the timer, the
// getters, SetValue and the gestures of the writable proxy, destruction) runs on the timer
// provider's thread. UpdateValue and EnableUpdates take the proxy's lock and may be called from
// any thread. The source and the timer provider must outlive the proxy.

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/EventProvider.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureObjectProxy.h"

#include <atomic>
#include <cstdint>

namespace Velto::DataModel::Objects
{

class CConstCaptureParamTimerProxy : public virtual TIConstCaptureObjectTimerProxy<IConstCaptureParam>
{
public:
    static constexpr std::int32_t kDefaultRefreshTime = 50;

    // Takes the source's value and gesture state now; registers with its events and with the
    // timer provider (50 ms).
    CConstCaptureParamTimerProxy(const IConstCaptureParam& source, System::ITimerProvider& timerProvider);
    CConstCaptureParamTimerProxy(const CConstCaptureParamTimerProxy&) = delete;
    CConstCaptureParamTimerProxy& operator=(const CConstCaptureParamTimerProxy&) = delete;
    ~CConstCaptureParamTimerProxy() override;

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    // The published value.
    double GetValue() const override { return m_value.load(std::memory_order_acquire); }
    const IConstParamInfo& GetInfo() const override { return m_source->GetInfo(); }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    // The published gesture state.
    bool IsCapturing() const override { return m_capturing; }
    // Re-registers the timer, also for an unchanged period; at least 1 ms.
    void SetRefreshTime(std::int32_t milliseconds) override;
    std::int32_t GetRefreshTime() const override { return m_refreshTime; }
    // Any thread, under the lock: when a change is pending (or in polling mode) and updates are
    // enabled, reads the source and publishes it.
    void UpdateValue() override;
    // Any thread, under the lock.
    void EnableUpdates(bool enable) override;

    // A paused proxy publishes nothing; the flags keep being raised.
    void SetPaused(bool paused) { m_active = !paused; }
    bool IsPaused() const { return !m_active; }
    void SetPollSource(bool poll) { m_pollSource.store(poll, std::memory_order_release); }
    bool IsPollSource() const { return m_pollSource.load(std::memory_order_acquire); }

protected:
    // One tick: a gesture start is published before the value of the same tick, an end after it.
    virtual void OnTimer();

    void OnSourceValueChanged() { m_valueChangePending.store(true, std::memory_order_release); }
    // Either gesture event takes the source's state rather than its own meaning: a start that
    // another thread delivers late (it held the event) may reach us after the end.
    void OnSourceCaptureChanged()
    {
        m_sourceCapturing.store(m_source->IsCapturing(), std::memory_order_release);
    }

    // Timer thread only.
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    bool m_capturing = false; // published state; timer thread
    // Written by the source's notifying thread, read and cleared on the timer thread.
    std::atomic<bool> m_sourceCapturing{false};
    std::atomic<bool> m_valueChangePending{false};
    // Written under the lock or by the writable proxy on the timer thread; read on any.
    std::atomic<double> m_value{0.0};
    const IConstCaptureParam* m_source;      // borrowed
    System::ITimerProvider* m_timerProvider; // borrowed

private:
    Core::TCommand<CConstCaptureParamTimerProxy> m_sourceValueListener{
        this, &CConstCaptureParamTimerProxy::OnSourceValueChanged};
    Core::TCommand<CConstCaptureParamTimerProxy> m_timerListener{this,
                                                                 &CConstCaptureParamTimerProxy::OnTimer};
    Core::TCommand<CConstCaptureParamTimerProxy> m_sourceCaptureStartedListener{
        this, &CConstCaptureParamTimerProxy::OnSourceCaptureChanged};
    Core::TCommand<CConstCaptureParamTimerProxy> m_sourceCaptureEndedListener{
        this, &CConstCaptureParamTimerProxy::OnSourceCaptureChanged};
    bool m_active = true; // timer thread
    std::int32_t m_refreshTime = kDefaultRefreshTime;
    System::CCriticalSection m_lock;
    bool m_updatesEnabled = true; // under m_lock
    std::atomic<bool> m_pollSource{false};
};

class CCaptureParamTimerProxy : public CConstCaptureParamTimerProxy,
                                public virtual TICaptureObjectTimerProxy<IConstCaptureParam, ICaptureParam>
{
public:
    CCaptureParamTimerProxy(ICaptureParam& target, System::ITimerProvider& timerProvider);
    ~CCaptureParamTimerProxy() override = default;

    // Timer thread. Writes the target and publishes the value the target then holds (clamped by
    // its range); notifies when that differs from the published value or a change was pending.
    void SetValue(double value) override;
    // Timer thread. Forwarded to the target; the proxy's own event fires on a transition.
    void StartCapture() override;
    void StopCapture() override;

private:
    ICaptureParam* m_target; // borrowed; the same object as the source
};

} // namespace Velto::DataModel::Objects
