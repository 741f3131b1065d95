/*
 * Interpolates between two values fixed when a transition begins; both methods return whether the
 * target still differs from the end value.
 */
#include "datamodel/CaptureParamTimeLink.h"

#include "datamodel/ValueDifference.h"

namespace Velto::DataModel::Objects
{

CCaptureParamTimeLink::CCaptureParamTimeLink(System::ITimerProvider* timerProvider,
                                             IConstCaptureParam* source, ICaptureParam* target)
    : TCaptureObjectTimeLink<IConstCaptureParam, ICaptureParam>(timerProvider)
{
    SetSource(source);
    SetTarget(target);
}

bool CCaptureParamTimeLink::BeginTransition()
{
    if (!m_source || !m_target)
        return false;
    // Starting from where the target is now lets a transition that interrupts another continue
    // without a jump.
    m_startValue = m_target->GetValue();
    m_endValue = m_source->GetValue();
    return Differs(m_startValue, m_endValue);
}

bool CCaptureParamTimeLink::Step(double t)
{
    if (!m_target)
        return true;
    // A target already at the end is not written again. Otherwise, from 10 to 20, t = 0.25 writes
    // 12.5.
    if (!Differs(m_target->GetValue(), m_endValue))
        return false;
    // At the end write the end value itself: start + (end - start) may miss it by a rounding.
    m_target->SetValue(t >= 1.0 ? m_endValue : m_startValue + (m_endValue - m_startValue) * t);
    return Differs(m_target->GetValue(), m_endValue);
}

} // namespace Velto::DataModel::Objects
