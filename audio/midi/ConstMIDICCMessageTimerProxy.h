#pragma once

// The user interface's view of a last-CC message written on the audio thread: it answers the
// source's current values and repeats the source's notifications on the timer provider's thread,
// at most one of each event per refresh period (50 ms unless changed), received before changed.
//
// A source that offers IMIDICCMessageCounters (CMIDICCMessage) is polled on each tick and is never
// listened to, so its writer does nothing on the proxy's behalf. Any other source is listened to:
// its notifications only raise atomic pending flags, whatever thread they come on.
//
// The source and the timer provider must outlive the proxy.
//
// Threads: construction, destruction, the refresh time, the proxy's events and OnTimer belong to
// the timer provider's thread (the user-interface thread); the getters read the source from any
// thread.

#include "audio/midi/MIDICCMessage.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/RefreshTime.h"

#include <atomic>
#include <cstdint>

namespace Velto::System
{
class ITimerProvider;
}

namespace Velto::Audio::Plugin
{

class CConstMIDICCMessageTimerProxy : public virtual IConstMIDICCMessage,
                                      public virtual Velto::Core::IRefreshTime
{
public:
    static constexpr std::int32_t kDefaultRefreshTime = 50;

    CConstMIDICCMessageTimerProxy(const IConstMIDICCMessage& source,
                                  Velto::System::ITimerProvider& timerProvider);
    // Stops the timer and leaves the source; the proxy's own events go without notifying.
    ~CConstMIDICCMessageTimerProxy() override;

    CConstMIDICCMessageTimerProxy(const CConstMIDICCMessageTimerProxy&) = delete;
    CConstMIDICCMessageTimerProxy& operator=(const CConstMIDICCMessageTimerProxy&) = delete;

    // The source's values now, also before the tick that reports them.
    int GetChannel() const override { return m_source.GetChannel(); }
    int GetControllerNumber() const override { return m_source.GetControllerNumber(); }
    int GetValue() const override { return m_source.GetValue(); }
    Velto::Core::IEventProvider& GetChangedEvent() const override { return m_changedEvent; }
    Velto::Core::IEventProvider& GetReceivedEvent() const override { return m_receivedEvent; }

    // Restarts the timer at the new period; periods below 1 ms count as 1 ms.
    void SetRefreshTime(std::int32_t milliseconds) override;
    std::int32_t GetRefreshTime() const override { return m_refreshTime; }

    // Run by the timer: notifies the received event, then the changed event, for what happened
    // since the last tick.
    void OnTimer();

private:
    void OnSourceReceived() { m_receivedPending.store(true, std::memory_order_release); }
    void OnSourceChanged() { m_changedPending.store(true, std::memory_order_release); }
    bool TakeReceived();
    bool TakeChanged();

    mutable Velto::Core::CEventProvider m_changedEvent;
    mutable Velto::Core::CEventProvider m_receivedEvent;
    // Set on the source's notifying thread, cleared by OnTimer.
    std::atomic<bool> m_receivedPending{false};
    std::atomic<bool> m_changedPending{false};

    const IConstMIDICCMessage& m_source;
    const IMIDICCMessageCounters* m_counters; // the source's counters when it has them, else null
    // The counts seen at the last tick (timer thread only).
    std::uint32_t m_seenReceived = 0;
    std::uint32_t m_seenChanged = 0;

    Velto::System::ITimerProvider& m_timerProvider;
    Velto::Core::TCommand<CConstMIDICCMessageTimerProxy> m_receivedListener{
        this, &CConstMIDICCMessageTimerProxy::OnSourceReceived};
    Velto::Core::TCommand<CConstMIDICCMessageTimerProxy> m_changedListener{
        this, &CConstMIDICCMessageTimerProxy::OnSourceChanged};
    Velto::Core::TCommand<CConstMIDICCMessageTimerProxy> m_timerCommand{
        this, &CConstMIDICCMessageTimerProxy::OnTimer};
    std::int32_t m_refreshTime = kDefaultRefreshTime;
};

} // namespace Velto::Audio::Plugin
