#pragma once

// Timer proxies of curves, surfaces, strings and custom property values: GUI-side stand-ins for
// capture object factories whose value another thread changes (the plug-in core's outputs, and
// the inputs that the GUI writes). The source's events only count a change or store the gesture
// state: no lock, no copy and no notification on the source's thread. A periodic timer on the
// GUI thread (50 ms unless set otherwise) then publishes: a gesture start before the value change
// of the same tick, a gesture end after it, and any number of changes within one period as one
// value-changed notification. The value itself is copied lazily: a publishing tick drops the
// proxy's copy, and the next reader asks the source for a fresh one.
//
// GetValue hands out the proxy's copy, which lives until the next publishing tick; a caller that
// keeps the value longer takes a snapshot (GetSnapshot), whose lifetime it holds.
//
// A paused proxy publishes nothing; changes stay pending. With updates disabled (EnableUpdates)
// the gesture state is still published and value changes stay pending.
//
// Threads: the source may notify on any thread. Construction, the timer, the getters, SetValue
// and the gestures of the writable proxy, the pause switch and destruction run on the timer
// provider's thread. UpdateValue and EnableUpdates take the proxy's lock and may be called from
// any thread. The source and the timer provider must outlive the proxy.

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/EventProvider.h"
#include "core/Lock.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureObjectFactory.h"
#include "datamodel/CaptureObjectProxy.h"
#include "datamodel/ValueKind.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

namespace Velto::DataModel
{

template <class Value, class Info>
class TConstCaptureObjectTimerProxy
    : public virtual TIConstCaptureObjectTimerProxy<TIConstCaptureObject<Value, Info>>
{
public:
    using Kind = TValueKind<Value>;
    using Object = typename Kind::Object;
    // A copy whose lifetime the holder decides; null when the source had no value.
    using Snapshot = std::shared_ptr<const Object>;
    using Source = TIConstCaptureObjectFactory<Value, Info>;

    static constexpr std::int32_t kDefaultRefreshTime = 50;

    // Takes the source's gesture state now; registers with its events and with the timer provider.
    TConstCaptureObjectTimerProxy(const Source& source, System::ITimerProvider& timerProvider)
        : m_source(&source), m_timerProvider(&timerProvider)
    {
        m_source->GetCaptureStartedEvent().AddListener(&m_sourceCaptureStartedListener);
        m_source->GetCaptureEndedEvent().AddListener(&m_sourceCaptureEndedListener);
        m_source->GetValueChangedEvent().AddListener(&m_sourceValueListener);
        m_timerProvider->AddTimer(kDefaultRefreshTime, &m_timerListener);
        const bool capturing = m_source->IsCapturing();
        m_capturing = capturing;
        m_sourceCapturing.store(capturing, std::memory_order_release);
    }

    TConstCaptureObjectTimerProxy(const TConstCaptureObjectTimerProxy&) = delete;
    TConstCaptureObjectTimerProxy& operator=(const TConstCaptureObjectTimerProxy&) = delete;

    // A change still pending is dropped silently. The source's listeners go before the timer: once
    // they are detached no thread reaches the proxy any more.
    ~TConstCaptureObjectTimerProxy() override
    {
        m_source->GetCaptureStartedEvent().DetachListener(&m_sourceCaptureStartedListener);
        m_source->GetCaptureEndedEvent().DetachListener(&m_sourceCaptureEndedListener);
        m_source->GetValueChangedEvent().DetachListener(&m_sourceValueListener);
        m_timerProvider->RemoveTimer(&m_timerListener, false);
    }

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }

    // The proxy's copy, fetched from the source when none is held; valid until the next tick that
    // publishes a change (or the writable proxy's next SetValue). An empty source gives the kind's
    // empty value (strings: null), and is asked again at the next read.
    Value GetValue() const override
    {
        Core::CAutoLock lock(m_lock);
        Fetch();
        if constexpr (Kind::kIsString)
            return m_copy.get();
        else
            return m_copy != nullptr ? *m_copy : Kind::GetEmpty();
    }

    // The same copy, kept alive for as long as the caller holds it.
    Snapshot GetSnapshot() const
    {
        Core::CAutoLock lock(m_lock);
        Fetch();
        return m_copy;
    }

    const Info& GetInfo() const override { return m_source->GetInfo(); }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    // The published gesture state.
    bool IsCapturing() const override { return m_capturing; }

    // Re-registers the timer, also for an unchanged period. A period below 1 ms would have the
    // timer run without pause on the GUI thread: it becomes 1 ms.
    void SetRefreshTime(std::int32_t milliseconds) override
    {
        milliseconds = std::max<std::int32_t>(milliseconds, 1);
        m_timerProvider->RemoveTimer(&m_timerListener, false);
        m_timerProvider->AddTimer(milliseconds, &m_timerListener);
        m_refreshTime = milliseconds;
    }
    std::int32_t GetRefreshTime() const override { return m_refreshTime; }

    // Any thread: publishes a pending change when updates are enabled. An idle proxy returns
    // before taking the lock.
    void UpdateValue() override
    {
        if (!HasPendingChange())
            return;
        Core::CAutoLock lock(m_lock);
        if (!m_updatesEnabled)
            return;
        const std::uint32_t changes = m_changes.load(std::memory_order_acquire);
        if (changes == m_published.load(std::memory_order_relaxed))
            return;
        // Mark the change published before the copy goes: a change counted after this load stays
        // pending for the next tick, and readers fetch at least the value counted here.
        m_published.store(changes, std::memory_order_relaxed);
        m_copy.reset();
        m_valueChanged.Notify();
    }

    // Any thread, under the lock.
    void EnableUpdates(bool enable) override
    {
        Core::CAutoLock lock(m_lock);
        m_updatesEnabled = enable;
    }

    // The pause switch, published as the "paused" parameter of the proxy.
    void SetPaused(bool paused) { m_running.store(!paused, std::memory_order_relaxed); }
    bool IsPaused() const { return !m_running.load(std::memory_order_relaxed); }

    bool HasPendingChange() const
    {
        return m_changes.load(std::memory_order_acquire) != m_published.load(std::memory_order_relaxed);
    }

    // One tick; public so that a test or a host without timers can drive the proxy by hand.
    virtual void OnTimer()
    {
        if (!m_running.load(std::memory_order_relaxed))
            return;
        const bool previous = m_capturing;
        const bool capturing = m_sourceCapturing.load(std::memory_order_acquire);
        m_capturing = capturing;
        if (capturing && !previous)
            m_captureStarted.Notify();
        if (HasPendingChange())
            UpdateValue();
        if (!capturing && previous)
            m_captureEnded.Notify();
    }

protected:
    static Snapshot MakeSnapshot(typename Kind::Copy copy)
    {
        if (copy == nullptr)
            return nullptr;
        return Snapshot(copy, [](const Object* held) { Kind::Free(held); });
    }

    // Under m_lock.
    void Fetch() const
    {
        if (m_copy == nullptr)
            m_copy = MakeSnapshot(m_source->CreateValue());
    }

    // The source's thread: one counter step, nothing else.
    void OnSourceValueChanged() { m_changes.fetch_add(1, std::memory_order_acq_rel); }
    // Either gesture event takes the source's state rather than its own meaning: a start that
    // another thread delivers late (it held the event) may reach us after the end.
    void OnSourceCaptureChanged()
    {
        m_sourceCapturing.store(m_source->IsCapturing(), std::memory_order_release);
    }

    // What an idle tick reads, side by side: changes counted by the source's thread and the count
    // the GUI side last published (written under m_lock; pending while they differ), the source's
    // gesture state, the published one and the pause switch.
    std::atomic<std::uint32_t> m_changes{0};
    std::atomic<std::uint32_t> m_published{0};
    std::atomic<bool> m_sourceCapturing{false}; // written by the source's thread
    bool m_capturing = false;                   // published state; timer thread
    std::atomic<bool> m_running{true};
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    mutable Snapshot m_copy;                 // under m_lock
    const Source* m_source;                  // borrowed
    System::ITimerProvider* m_timerProvider; // borrowed
    mutable System::CCriticalSection m_lock;
    bool m_updatesEnabled = true; // under m_lock

private:
    Core::TCommand<TConstCaptureObjectTimerProxy> m_timerListener{this,
                                                                  &TConstCaptureObjectTimerProxy::OnTimer};
    Core::TCommand<TConstCaptureObjectTimerProxy> m_sourceValueListener{
        this, &TConstCaptureObjectTimerProxy::OnSourceValueChanged};
    Core::TCommand<TConstCaptureObjectTimerProxy> m_sourceCaptureStartedListener{
        this, &TConstCaptureObjectTimerProxy::OnSourceCaptureChanged};
    Core::TCommand<TConstCaptureObjectTimerProxy> m_sourceCaptureEndedListener{
        this, &TConstCaptureObjectTimerProxy::OnSourceCaptureChanged};
    std::int32_t m_refreshTime = kDefaultRefreshTime;
};

template <class Value, class Info>
class TCaptureObjectTimerProxy : public TConstCaptureObjectTimerProxy<Value, Info>,
                                 public virtual TICaptureObjectTimerProxy<TIConstCaptureObject<Value, Info>,
                                                                          TICaptureObject<Value, Info>>
{
    using Base = TConstCaptureObjectTimerProxy<Value, Info>;

public:
    using typename Base::Kind;
    using WritableSource = TICaptureObjectFactory<Value, Info>;

    TCaptureObjectTimerProxy(WritableSource& source, System::ITimerProvider& timerProvider)
        : Base(source, timerProvider), m_target(&source)
    {
    }

    // Timer thread: writes the source at once, holds a copy of the value and notifies once, even
    // when the value did not change. The source's echo of this write is not published again; a
    // change of another thread counted meanwhile stays pending, so the next tick brings the proxy
    // to the source's newest value.
    void SetValue(Value value) override
    {
        const std::uint32_t before = this->m_changes.load(std::memory_order_acquire);
        m_target->SetValue(value);
        const std::uint32_t after = this->m_changes.load(std::memory_order_acquire);
        {
            Core::CAutoLock lock(this->m_lock);
            // At most one of the changes counted during the write is its echo.
            const std::uint32_t consumed = after != before ? before + 1 : before;
            const std::uint32_t published = this->m_published.load(std::memory_order_relaxed);
            if (static_cast<std::int32_t>(consumed - published) > 0)
                this->m_published.store(consumed, std::memory_order_relaxed);
            if constexpr (Kind::kIsString)
            {
                if (this->m_copy == nullptr || Kind::Differ(this->m_copy.get(), value))
                    this->m_copy = Base::MakeSnapshot(Kind::MakeCopy(value));
            }
            else
            {
                this->m_copy = Base::MakeSnapshot(Kind::MakeCopy(value));
            }
        }
        this->m_valueChanged.Notify();
    }

    // The source is called every time; the proxy's events fire on a transition.
    void StartCapture() override
    {
        const bool previous = this->m_capturing;
        this->m_capturing = true;
        m_target->StartCapture();
        if (!previous)
            this->m_captureStarted.Notify();
    }

    void StopCapture() override
    {
        const bool previous = this->m_capturing;
        this->m_capturing = false;
        m_target->StopCapture();
        if (previous)
            this->m_captureEnded.Notify();
    }

private:
    WritableSource* m_target; // borrowed; the same object as the source
};

using CConstCurveTimerProxy = TConstCaptureObjectTimerProxy<const Math::IFunction&, Objects::IConstCurveInfo>;
using CCurveTimerProxy = TCaptureObjectTimerProxy<const Math::IFunction&, Objects::IConstCurveInfo>;
using CConstStringTimerProxy = TConstCaptureObjectTimerProxy<const char*, Objects::IConstStringInfo>;
using CStringTimerProxy = TCaptureObjectTimerProxy<const char*, Objects::IConstStringInfo>;
using CConstSurfaceTimerProxy =
    TConstCaptureObjectTimerProxy<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
using CSurfaceTimerProxy = TCaptureObjectTimerProxy<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
using CConstCustomPropertyTimerProxy =
    TConstCaptureObjectTimerProxy<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>;
using CCustomPropertyTimerProxy =
    TCaptureObjectTimerProxy<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>;

} // namespace Velto::DataModel
