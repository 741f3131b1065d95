/*
 * Turns the activity of a MIDI controller message source into events raised from a timer. If the
 * source offers counters, each tick compares them with the values last seen; otherwise the proxy
 * listens to the source's events and each tick consumes pending flags. Either way, several
 * messages between two ticks lead to one notification of each kind.
 */
#include "audio/midi/ConstMIDICCMessageTimerProxy.h"

#include "core/TimerProvider.h"

namespace Velto::Audio::Plugin
{

// The source must outlive the proxy, which keeps a pointer to its counters or listeners registered
// on it.
CConstMIDICCMessageTimerProxy::CConstMIDICCMessageTimerProxy(const IConstMIDICCMessage& source,
                                                             Velto::System::ITimerProvider& timerProvider)
    : m_source(source), m_counters(dynamic_cast<const IMIDICCMessageCounters*>(&source)),
      m_timerProvider(timerProvider)
{
    if (m_counters != nullptr)
    {
        // What happened before the proxy existed is not reported.
        m_seenReceived = m_counters->GetReceivedCount();
        m_seenChanged = m_counters->GetChangedCount();
    }
    else
    {
        m_source.GetReceivedEvent().AddListener(m_receivedListener);
        m_source.GetChangedEvent().AddListener(m_changedListener);
    }
    // Started last, so that the first tick finds the counter baseline or the listeners in place.
    m_timerProvider.AddTimer(m_refreshTime, &m_timerCommand);
}

CConstMIDICCMessageTimerProxy::~CConstMIDICCMessageTimerProxy()
{
    if (m_counters == nullptr)
    {
        m_source.GetReceivedEvent().DetachListener(&m_receivedListener);
        m_source.GetChangedEvent().DetachListener(&m_changedListener);
    }
    m_timerProvider.RemoveTimer(&m_timerCommand, false);
}

void CConstMIDICCMessageTimerProxy::SetRefreshTime(std::int32_t milliseconds)
{
    // A period of 0 or less (a skin may set it) would keep the user-interface thread busy.
    m_refreshTime = milliseconds < 1 ? 1 : milliseconds;
    // The period is given when a timer is added, so changing it means removing and adding the
    // command again.
    m_timerProvider.RemoveTimer(&m_timerCommand, false);
    m_timerProvider.AddTimer(m_refreshTime, &m_timerCommand);
}

bool CConstMIDICCMessageTimerProxy::TakeReceived()
{
    if (m_counters == nullptr)
        return m_receivedPending.exchange(false, std::memory_order_acq_rel);
    const std::uint32_t count = m_counters->GetReceivedCount();
    // Testing for inequality rather than greater keeps working when the unsigned counter wraps
    // from 4294967295 to 0.
    const bool moved = count != m_seenReceived;
    m_seenReceived = count;
    return moved;
}

bool CConstMIDICCMessageTimerProxy::TakeChanged()
{
    if (m_counters == nullptr)
        return m_changedPending.exchange(false, std::memory_order_acq_rel);
    const std::uint32_t count = m_counters->GetChangedCount();
    const bool moved = count != m_seenChanged;
    m_seenChanged = count;
    return moved;
}

void CConstMIDICCMessageTimerProxy::OnTimer()
{
    // The flag or count is taken before notifying, so a message arriving while listeners run is
    // left for the next tick.
    if (TakeReceived())
        m_receivedEvent.Notify();
    if (TakeChanged())
        m_changedEvent.Notify();
}

} // namespace Velto::Audio::Plugin
