/*
 * Stores a clamped value and a gesture flag in atomics and notifies listeners only when one of
 * them really changes.
 */
#include "datamodel/MTCaptureParam.h"

#include "datamodel/CaptureParam.h"

namespace Velto::DataModel::Objects
{

CMTCaptureParam::CMTCaptureParam() = default;

// An atomic cannot be copied, so the value is loaded through GetValue.
CMTCaptureParam::CMTCaptureParam(const CMTCaptureParam& other)
    : m_info(other.m_info), m_value(other.GetValue())
{
}

void CMTCaptureParam::SetValue(double value)
{
    const double clamped = ClampParamValue(value, m_info.GetMin(), m_info.GetMax());
    const double current = m_value.load(std::memory_order_relaxed);
    // Both comparisons are false for NaN, so NaN is never stored. With range 0 to 1, writing 3 and
    // then 2 notifies once at most.
    if (clamped < current || clamped > current)
    {
        m_value.store(clamped, std::memory_order_release);
        // Without listeners the event's lock is not taken at all.
        if (m_valueChanged.HasListeners())
            m_valueChanged.Notify();
    }
}

void CMTCaptureParam::StartCapture()
{
    // The exchange returns the old state, so a repeated start stays silent.
    if (!m_capturing.exchange(true, std::memory_order_acq_rel))
        m_captureStarted.Notify();
}

void CMTCaptureParam::StopCapture()
{
    if (m_capturing.exchange(false, std::memory_order_acq_rel))
        m_captureEnded.Notify();
}

} // namespace Velto::DataModel::Objects
