#pragma once

// A parameter that stands in front of another one (its target) and animates it: a value written
// into the animation makes the target glide from its current value to the new one over a
// duration (linear in time, one step per timer tick) instead of jumping, while the animation
// itself holds the destination at once. A change of the target made by anyone else is taken
// over at once, without a glide. Not animated (SetEnabled (false)), the target jumps.
//
// The glide is an embedded time link whose source is the animation and whose target is the
// animated parameter. Guards against feedback: the animation ignores its target's changes while
// it is in SetValue itself and while the link is stepping, and the link never listens to its
// target's value.
//
// Threads: none of its own: the animation, its target and the timer provider's commands run on
// one thread (the GUI thread). The target and the timer provider must outlive the animation or
// the animation must be disconnected first.

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "core/RefreshTime.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CaptureParamTimeLink.h"
#include "datamodel/ControlInterfaces.h"
#include "datamodel/ParamInfo.h"

#include <cstdint>

namespace Velto::DataModel::Objects
{

class CCaptureParamAnimation : public virtual TICaptureObjectWrapper<double, IConstParamInfo>,
                               public virtual Core::TIConnect<ICaptureParam>,
                               public virtual Core::IEnable,
                               public virtual IDisconnectAndPause,
                               public virtual Core::IRefreshTime
{
public:
    static constexpr std::int32_t kDefaultDuration = 250;

    // The target may be null (connect later).
    explicit CCaptureParamAnimation(System::ITimerProvider* timerProvider, ICaptureParam* target = nullptr);
    CCaptureParamAnimation(const CCaptureParamAnimation&) = delete;
    CCaptureParamAnimation& operator=(const CCaptureParamAnimation&) = delete;
    ~CCaptureParamAnimation() override;

    // Releases the previous target, copies the target's description and value; nothing glides.
    void Connect(ICaptureParam& target) override;
    void Disconnect() override;

    const IConstParamInfo& GetInfo() const override { return m_info; }
    // The destination: already the new value while the target glides.
    double GetValue() const override { return m_value; }
    // Not clamped here (the target clamps what it receives); notifies on a change, which starts a
    // glide of the target.
    void SetValue(double value) override;
    // Forwarded to the target by the link; the end of a gesture waits for the end of the glide.
    void StartCapture() override;
    void StopCapture() override;
    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_capturing; }

    // Animated or not (the link's duration becomes 0).
    void SetEnabled(bool animated) override;
    bool IsEnabled() const override { return m_animated; }
    Core::IEventProvider& GetEventProvider() override { return m_enabledChanged; }
    void SetRefreshTime(std::int32_t milliseconds) override { m_timeLink.SetRefreshTime(milliseconds); }
    std::int32_t GetRefreshTime() const override { return m_timeLink.GetRefreshTime(); }
    void Pause(bool pause) override { m_timeLink.Pause(pause); }

    // Stored; applied to the link only while animated.
    void SetDuration(std::int32_t milliseconds);
    std::int32_t GetDuration() const { return m_duration; }
    ICaptureParam* GetTarget() const { return m_timeLink.GetTarget(); }
    const CCaptureParamTimeLink& GetTimeLink() const { return m_timeLink; }

private:
    void OnTargetValueChanged();
    void OnTargetInfoChanged();

    double m_value = 0.0;
    bool m_capturing = false;
    bool m_animated = true;
    std::int32_t m_duration = kDefaultDuration;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    Core::CEventProvider m_enabledChanged;
    // Its target is the animated parameter; the animation keeps no other pointer to it.
    CCaptureParamTimeLink m_timeLink;
    CParamInfo m_info;
    Core::TCommand<CCaptureParamAnimation> m_targetValueListener{
        this, &CCaptureParamAnimation::OnTargetValueChanged};
    Core::TCommand<CCaptureParamAnimation> m_targetInfoListener{this,
                                                                &CCaptureParamAnimation::OnTargetInfoChanged};
    bool m_settingValue = false;
};

} // namespace Velto::DataModel::Objects
