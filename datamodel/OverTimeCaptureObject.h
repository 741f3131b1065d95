#pragma once

// What the histories over time share (a parameter's as a curve, a curve's as a surface): a timer
// samples a source object at a fixed period into a ring, and the object's value at x (seconds,
// normally negative) is what the source was x seconds from the newest sample, interpolated
// linearly between samples. Before the oldest sample (and while there is no sample, or for x < 0
// with only one) it is the default taken from the source's description, 0 once disconnected.
// The X axis describes the time ("time", "s", [-duration, 0]); the other axes follow the source.
//
// Sample times are seconds since construction on the framework's clock, kept in double precision
// so that they keep advancing however long the plug-in runs. Pausing stops sampling, not the
// clock: after resuming, the history bridges the pause with a straight line.
//
// TTraits names the kinds and does what differs between them:
// - Source: the sampled object's interface; History: the ring, which is the object's value;
//   Info: the description (its Function is the kind of the value).
// - kNotifiesResets: whether attaching or detaching a source and a new duration notify
//   value-changed, as each tick does.
// - Sample (History&, seconds, const Source&): adds the source's current value.
// - SetDefault (History&, value): what the history answers before its oldest sample.
// - CopySourceInfo (const Source&, Info&, History&): the axes and that default from the source.
//
// Threads: no lock. The sampling tick runs on the timer provider's thread, which must be the
// thread that owns the source and the object's listeners. The source and the timer provider must
// outlive the object, or the object must be disconnected first.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/PreciseCPUWatch.h"
#include "core/RefreshTime.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureObject.h"

#include <cstdint>

namespace Velto::DataModel::Objects
{

template <class TTraits>
class TOverTimeCaptureObject
    : public virtual TIConstCaptureObjectWrapper<const typename TTraits::Info::Function&,
                                                 typename TTraits::Info::IConstInfo>,
      public virtual Core::IRefreshTime
{
public:
    using Source = typename TTraits::Source;
    using History = typename TTraits::History;
    using Info = typename TTraits::Info;
    using IConstInfo = typename Info::IConstInfo;
    using Value = typename Info::Function;

    static constexpr std::int32_t kDefaultDuration = 10000;

    TOverTimeCaptureObject(const TOverTimeCaptureObject&) = delete;
    TOverTimeCaptureObject& operator=(const TOverTimeCaptureObject&) = delete;
    // Disconnects (notifying as Disconnect does) and unregisters the timer.
    ~TOverTimeCaptureObject() override;

    // Stops sampling and lets the default become 0; the samples and the timer stay.
    void Disconnect() override;
    // The period is never below 1 ms. Empties the history without notifying.
    void SetRefreshTime(std::int32_t milliseconds) override;
    // The stored period in whole milliseconds.
    std::int32_t GetRefreshTime() const override { return static_cast<std::int32_t>(m_refreshTime); }
    const IConstInfo& GetInfo() const override { return m_info; }
    const Value& GetValue() const override { return m_history; }
    // Notified after each sampling tick (also one whose sample was refused).
    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    // Never notified.
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return false; }

    // The length of the history and of the X axis, in milliseconds. Empties the history.
    void SetDuration(std::int32_t milliseconds);
    std::int32_t GetDuration() const { return m_durationMs; }
    void SetPaused(bool paused) { m_running = !paused; }
    bool IsPaused() const { return !m_running; }
    // The recorded object's own name and comment (null leaves none); the axes follow the source.
    void SetDescription(const char* name, const char* comment)
    {
        m_info.SetComment(comment);
        m_info.SetName(name);
    }

    const History& GetHistory() const { return m_history; }

protected:
    // The source must not be null. Attaches it, samples every refreshMilliseconds over 10 s,
    // running.
    TOverTimeCaptureObject(const Source& source, System::ITimerProvider& timerProvider,
                           std::int32_t refreshMilliseconds);

    // Attaches another source (not null); the samples stay.
    void Attach(const Source& source);
    const Source* GetSource() const { return m_source; }

private:
    void OnTimer();
    void OnSourceInfoChanged();

    const Source* m_source = nullptr;        // borrowed
    System::ITimerProvider* m_timerProvider; // borrowed
    Core::TCommand<TOverTimeCaptureObject> m_timerCommand{this, &TOverTimeCaptureObject::OnTimer};
    bool m_timerRegistered = false;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    History m_history;
    Info m_info;
    double m_refreshTime; // milliseconds, at least 1
    std::int32_t m_durationMs = 0;
    bool m_running = true;
    System::CPreciseCPUWatch m_stopwatch;
    Core::TCommand<TOverTimeCaptureObject> m_sourceInfoCommand{this,
                                                               &TOverTimeCaptureObject::OnSourceInfoChanged};
};

} // namespace Velto::DataModel::Objects
