#include "datamodel/CaptureParamTimerProxy.h"

#include "core/Lock.h"
#include "datamodel/ValueDifference.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace Velto::DataModel::Objects
{

CConstCaptureParamTimerProxy::CConstCaptureParamTimerProxy(const IConstCaptureParam& source,
                                                           System::ITimerProvider& timerProvider)
    : m_value(source.GetValue()), m_source(&source), m_timerProvider(&timerProvider)
{
    m_source->GetCaptureStartedEvent().AddListener(&m_sourceCaptureStartedListener);
    m_source->GetCaptureEndedEvent().AddListener(&m_sourceCaptureEndedListener);
    m_source->GetValueChangedEvent().AddListener(&m_sourceValueListener);
    m_timerProvider->AddTimer(kDefaultRefreshTime, &m_timerListener);
    const bool capturing = m_source->IsCapturing();
    m_capturing = capturing;
    m_sourceCapturing.store(capturing, std::memory_order_release);
}

CConstCaptureParamTimerProxy::~CConstCaptureParamTimerProxy()
{
    // Once these return, the source's thread no longer reaches the proxy (a multi-thread event
    // waits for a running notification).
    m_source->GetCaptureStartedEvent().DetachListener(&m_sourceCaptureStartedListener);
    m_source->GetCaptureEndedEvent().DetachListener(&m_sourceCaptureEndedListener);
    m_source->GetValueChangedEvent().DetachListener(&m_sourceValueListener);
    m_timerProvider->RemoveTimer(&m_timerListener, false);
}

void CConstCaptureParamTimerProxy::SetRefreshTime(std::int32_t milliseconds)
{
    // A period below 1 ms would have the timer run without pause on the GUI thread.
    milliseconds = std::max<std::int32_t>(milliseconds, 1);
    m_timerProvider->RemoveTimer(&m_timerListener, false);
    m_timerProvider->AddTimer(milliseconds, &m_timerListener);
    m_refreshTime = milliseconds;
}

void CConstCaptureParamTimerProxy::UpdateValue()
{
    // A window polls every copy of every value at each tick, and almost all are unchanged: those
    // return before the lock, as the locked path would publish nothing for them either. Only the
    // very same bits count as unchanged, so that the locked path still takes a NaN in.
    const bool poll = m_pollSource.load(std::memory_order_acquire);
    if (!m_valueChangePending.load(std::memory_order_acquire) &&
        (!poll || std::bit_cast<std::uint64_t>(m_source->GetValue()) ==
                      std::bit_cast<std::uint64_t>(m_value.load(std::memory_order_acquire))))
        return;
    Core::CAutoLock lock(m_lock);
    if (!m_updatesEnabled)
        return;
    // Clear the flag before reading, so that a write after the read raises it again.
    const bool pending = m_valueChangePending.exchange(false, std::memory_order_acq_rel);
    if (!pending && !poll)
        return;
    const double value = m_source->GetValue();
    const double previous = m_value.exchange(value, std::memory_order_acq_rel);
    if (Differs(value, previous) || !poll)
        m_valueChanged.Notify();
}

void CConstCaptureParamTimerProxy::EnableUpdates(bool enable)
{
    Core::CAutoLock lock(m_lock);
    m_updatesEnabled = enable;
}

void CConstCaptureParamTimerProxy::OnTimer()
{
    if (!m_active)
        return;
    const bool previous = m_capturing;
    m_capturing = m_sourceCapturing.load(std::memory_order_acquire);
    if (m_capturing && !previous)
        m_captureStarted.Notify();
    UpdateValue();
    if (!m_capturing && previous)
        m_captureEnded.Notify();
}

CCaptureParamTimerProxy::CCaptureParamTimerProxy(ICaptureParam& target, System::ITimerProvider& timerProvider)
    : CConstCaptureParamTimerProxy(target, timerProvider), m_target(&target)
{
}

void CCaptureParamTimerProxy::SetValue(double value)
{
    const double previous = m_value.load(std::memory_order_acquire);
    const bool wasPending = m_valueChangePending.load(std::memory_order_acquire);
    m_target->SetValue(value);
    // Our own write raised the flag; clear it, then read what the target holds (clamped, or a
    // newer write of another thread, whose flag would be raised again after this read).
    m_valueChangePending.store(false, std::memory_order_release);
    const double published = m_target->GetValue();
    m_value.store(published, std::memory_order_release);
    if (Differs(published, previous) || wasPending)
        m_valueChanged.Notify();
}

void CCaptureParamTimerProxy::StartCapture()
{
    const bool previous = m_capturing;
    m_capturing = true;
    m_target->StartCapture();
    if (!previous)
        m_captureStarted.Notify();
}

void CCaptureParamTimerProxy::StopCapture()
{
    const bool previous = m_capturing;
    m_capturing = false;
    m_target->StopCapture();
    if (previous)
        m_captureEnded.Notify();
}

} // namespace Velto::DataModel::Objects
