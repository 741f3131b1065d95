/*
 * Routes each hosted parameter event either straight to its handler or into pending atomics that
 * Deliver empties later. The relay's IsModelThread makes that choice per event, and MarkPending
 * tells the relay's owner that a drain is due; Disconnect ends both routes.
 */
#include "audio/pluginhost/gui/ParameterListener.h"

#include "core/ThreadInvoker.h"

namespace Velto::Audio::PluginHost
{

bool CHostedEventRelay::IsModelThread() const
{
    System::IThreadInvoker* invoker = m_invoker.load(std::memory_order_acquire);
    return invoker != nullptr && invoker->IsInvokerThread() && m_rewiring.load(std::memory_order_relaxed) == 0;
}

CParameterListener::CParameterListener(const DataModel::IConstCaptureParam& param, CHostedEventRelay& relay)
    : m_param(&param), m_relay(relay)
{
    param.GetCaptureStartedEvent().AddListener(&m_started);
    param.GetValueChangedEvent().AddListener(&m_changed);
    param.GetCaptureEndedEvent().AddListener(&m_ended);
}

CParameterListener::~CParameterListener()
{
    CParameterListener::Disconnect();
}

void CParameterListener::Disconnect()
{
    if (m_param == nullptr)
        return;
    m_param->GetCaptureStartedEvent().DetachListener(&m_started);
    m_param->GetValueChangedEvent().DetachListener(&m_changed);
    m_param->GetCaptureEndedEvent().DetachListener(&m_ended);
    m_param = nullptr;
    // Cleared after the detaching, since until then another thread could still add to them.
    m_pendingStarts.store(0);
    m_pendingChange.store(false);
    m_pendingEnds.store(0);
}

void CParameterListener::Deliver()
{
    // exchange takes the count in one step, so starts arriving during these handlers wait for the
    // next drain. m_param is tested each round because a handler may call Disconnect.
    for (int starts = m_pendingStarts.exchange(0); starts > 0 && m_param != nullptr; --starts)
        OnCaptureStarted();
    if (m_pendingChange.exchange(false) && m_param != nullptr)
        OnValueChanged();
    for (int ends = m_pendingEnds.exchange(0); ends > 0 && m_param != nullptr; --ends)
        OnCaptureEnded();
}

void CParameterListener::OnStartedEvent()
{
    if (m_relay.IsModelThread())
        return OnCaptureStarted();
    // Counted before the mark is set, so a drain that sees the mark also finds the event.
    m_pendingStarts.fetch_add(1, std::memory_order_acq_rel);
    m_relay.MarkPending();
}

void CParameterListener::OnChangedEvent()
{
    if (m_relay.IsModelThread())
        return OnValueChanged();
    m_pendingChange.store(true, std::memory_order_release);
    m_relay.MarkPending();
}

void CParameterListener::OnEndedEvent()
{
    if (m_relay.IsModelThread())
        return OnCaptureEnded();
    m_pendingEnds.fetch_add(1, std::memory_order_acq_rel);
    m_relay.MarkPending();
}

} // namespace Velto::Audio::PluginHost
