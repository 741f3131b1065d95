/*
 * A parameter placed in front of a target parameter, which follows it through a time link. Setting
 * a value here notifies the link as its source, and the link moves the target. Changes that others
 * make to the target's value or description are copied back, while the link's own steps are
 * ignored.
 */
#include "datamodel/CaptureParamAnimation.h"

#include "datamodel/ValueDifference.h"

namespace Velto::DataModel::Objects
{

CCaptureParamAnimation::CCaptureParamAnimation(System::ITimerProvider* timerProvider, ICaptureParam* target)
    : m_timeLink(timerProvider)
{
    m_timeLink.SetDuration(m_duration);
    // The link stays enabled from here on; switching the animation off only sets its duration to
    // 0.
    m_timeLink.SetEnabled(true);
    if (target)
        Connect(*target);
}

CCaptureParamAnimation::~CCaptureParamAnimation()
{
    Disconnect();
}

void CCaptureParamAnimation::Connect(ICaptureParam& target)
{
    Disconnect();
    m_info.Set(target.GetInfo());
    m_timeLink.SetTarget(&target);
    SetValue(target.GetValue());
    // Source and target now hold the same value: enabling the link starts no glide.
    m_timeLink.SetSource(this);
    target.GetValueChangedEvent().AddListener(&m_targetValueListener);
    target.GetInfo().GetEventProvider().AddListener(&m_targetInfoListener);
}

void CCaptureParamAnimation::Disconnect()
{
    // The target is known only through the link, so the listeners must go before the link lets go
    // of it.
    if (ICaptureParam* target = m_timeLink.GetTarget())
    {
        target->GetValueChangedEvent().DetachListener(&m_targetValueListener);
        target->GetInfo().GetEventProvider().DetachListener(&m_targetInfoListener);
    }
    m_timeLink.Disconnect();
}

void CCaptureParamAnimation::SetValue(double value)
{
    // A listener may call SetValue again: restoring the former flag, not false, keeps the outer
    // call guarded against the target's echo.
    const bool wasSetting = m_settingValue;
    m_settingValue = true;
    if (Differs(value, m_value))
    {
        m_value = value;
        m_valueChanged.Notify();
    }
    m_settingValue = wasSetting;
}

void CCaptureParamAnimation::StartCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    m_captureStarted.Notify();
}

void CCaptureParamAnimation::StopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_captureEnded.Notify();
}

void CCaptureParamAnimation::SetEnabled(bool animated)
{
    if (animated == m_animated)
        return;
    m_animated = animated;
    // With duration 0 the link's progress is 1 at once: switching off 100 ms into a 250 ms glide
    // finishes it here, unless the link is paused.
    m_timeLink.SetDuration(animated ? m_duration : 0);
    m_enabledChanged.Notify();
}

void CCaptureParamAnimation::SetDuration(std::int32_t milliseconds)
{
    m_duration = milliseconds;
    if (m_animated)
        m_timeLink.SetDuration(milliseconds);
}

void CCaptureParamAnimation::OnTargetValueChanged()
{
    ICaptureParam* target = m_timeLink.GetTarget();
    if (target && !m_settingValue && !m_timeLink.IsStepping())
        SetValue(target->GetValue());
}

void CCaptureParamAnimation::OnTargetInfoChanged()
{
    if (ICaptureParam* target = m_timeLink.GetTarget())
        m_info.Set(target->GetInfo());
}

} // namespace Velto::DataModel::Objects
