#pragma once

// Links keep a target capture object following a source capture object: when the source's value
// changes the link writes it into the target, and a gesture on the source is repeated on the
// target, so that the target knows a user is manipulating it. Links are one-way: they listen only
// to their source's events (and, for parameters, to their target's description).
//
// States: disabled (after construction), enabled, enabled and paused. While disabled or paused,
// value changes and gestures of the source are ignored. Enabling writes the target once (unless
// triggerOnModify) and starts a gesture on the target when the source is already capturing;
// disabling ends the gesture the link started; resuming behaves as disabling then enabling.
// Disconnecting, retargeting or destroying a link also ends the gesture it started on its target,
// so that a host never sees a touch that nobody will release.
//
// The source, the target and the target's description must outlive the link or be detached first
// (SetSource (null), SetTarget (null) or Disconnect).
//
// Threads: a link runs on the thread on which its source notifies and takes no lock.

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ControlInterfaces.h"

namespace Velto::DataModel
{

template <class TSource, class TTarget>
class TBaseCaptureObjectLink : public virtual Core::IEnable, public virtual IDisconnectAndPause
{
public:
    using Source = TSource;
    using Target = TTarget;

    // Either end may be null. The link starts disabled. Hooks do not reach a derived class from
    // here: a derived link that overrides them passes no ends and binds them in its own constructor.
    explicit TBaseCaptureObjectLink(TSource* source = nullptr, TTarget* target = nullptr)
    {
        SetSource(source);
        SetTarget(target);
    }

    TBaseCaptureObjectLink(const TBaseCaptureObjectLink&) = delete;
    TBaseCaptureObjectLink& operator=(const TBaseCaptureObjectLink&) = delete;

    ~TBaseCaptureObjectLink() override
    {
        Disconnect();
        m_enabled = false;
    }

    bool IsEnabled() const override { return m_enabled; }
    Core::IEventProvider& GetEventProvider() override { return m_enabledChanged; }

    void SetEnabled(bool enabled) override
    {
        if (enabled == m_enabled)
            return;
        if (m_source)
        {
            if (!enabled)
                RunDisabling();
            else
                RunEnabling();
        }
        m_enabled = enabled;
        m_enabledChanged.Notify();
    }

    // Pausing only sets the flag; resuming an enabled link runs the disabling and enabling
    // sequences without notifying the enabled-changed event.
    void Pause(bool pause) override
    {
        if (pause == m_paused)
            return;
        m_paused = pause;
        if (pause || !m_enabled)
            return;
        if (m_source)
        {
            RunDisabling();
            RunEnabling();
        }
        m_enabled = true;
    }

    bool IsPaused() const { return m_paused; }

    // Ends a gesture forwarded to the target, then detaches the target and the source.
    void Disconnect() override
    {
        EndForwardedCapture();
        DetachTarget();
        m_target = nullptr;
        AttachTarget();
        SetSource(nullptr);
    }

    void SetSource(TSource* source)
    {
        const bool wasEnabled = m_enabled;
        SetEnabled(false);
        if (m_source)
        {
            m_source->GetValueChangedEvent().DetachListener(&m_valueChangedListener);
            m_source->GetCaptureStartedEvent().DetachListener(&m_captureStartedListener);
            m_source->GetCaptureEndedEvent().DetachListener(&m_captureEndedListener);
        }
        BeforeSourceChange();
        m_source = source;
        if (m_source)
        {
            m_source->GetValueChangedEvent().AddListener(&m_valueChangedListener);
            m_source->GetCaptureStartedEvent().AddListener(&m_captureStartedListener);
            m_source->GetCaptureEndedEvent().AddListener(&m_captureEndedListener);
        }
        AfterSourceChange();
        SetEnabled(wasEnabled);
    }

    // A gesture forwarded to the old target ends there; when the source is capturing, the new
    // target receives one (while enabled and not paused).
    void SetTarget(TTarget* target)
    {
        if (target != m_target)
            EndForwardedCapture();
        DetachTarget();
        m_target = target;
        AttachTarget();
        if (m_target && !m_targetCaptureForwarded && m_source && m_source->IsCapturing())
            OnSourceCaptureStarted();
        if (!m_triggerOnModify && m_target)
            OnSourceValueChanged();
    }

    TSource* GetSource() const { return m_source; }
    TTarget* GetTarget() const { return m_target; }
    bool IsTargetCaptureForwarded() const { return m_targetCaptureForwarded; }

    // Set by the owner before enabling: the link then writes its target only because the source's
    // value changed (enabling, resuming, reconfiguring or retargeting write nothing).
    bool m_triggerOnModify = false;

protected:
    // Transfers the source's value into the target.
    virtual void Update() = 0;
    virtual void OnEnabled() {}
    virtual void OnDisabled() {}
    virtual void BeforeSourceChange() {}
    virtual void AfterSourceChange() {}
    virtual void DetachTarget() {}
    virtual void AttachTarget() {}

    virtual void OnSourceCaptureStarted()
    {
        if (m_paused || !m_enabled || !m_target)
            return;
        m_targetCaptureForwarded = true;
        m_target->StartCapture();
    }

    virtual void OnSourceValueChanged()
    {
        if (!m_paused && m_enabled)
            Update();
    }

    virtual void OnSourceCaptureEnded()
    {
        if (m_paused || !m_enabled || !m_target)
            return;
        m_targetCaptureForwarded = false;
        m_target->StopCapture();
    }

    TSource* m_source = nullptr; // borrowed
    TTarget* m_target = nullptr; // borrowed

private:
    void EndForwardedCapture()
    {
        if (!m_targetCaptureForwarded)
            return;
        m_targetCaptureForwarded = false;
        if (m_target)
            m_target->StopCapture();
    }

    void RunDisabling()
    {
        m_enabled = false;
        EndForwardedCapture();
        OnDisabled();
    }

    void RunEnabling()
    {
        m_enabled = true;
        if (m_source->IsCapturing())
            OnSourceCaptureStarted();
        OnEnabled();
        if (!m_triggerOnModify)
            OnSourceValueChanged();
    }

    bool m_targetCaptureForwarded = false;
    Core::TCommand<TBaseCaptureObjectLink> m_valueChangedListener{
        this, &TBaseCaptureObjectLink::OnSourceValueChanged};
    Core::TCommand<TBaseCaptureObjectLink> m_captureStartedListener{
        this, &TBaseCaptureObjectLink::OnSourceCaptureStarted};
    Core::TCommand<TBaseCaptureObjectLink> m_captureEndedListener{
        this, &TBaseCaptureObjectLink::OnSourceCaptureEnded};
    bool m_enabled = false;
    bool m_paused = false;
    Core::CEventProvider m_enabledChanged;
};

// Same kind on both ends: Update copies the source's value into the target.
template <class TSource, class TTarget>
class TCaptureObjectLink : public TBaseCaptureObjectLink<TSource, TTarget>
{
public:
    explicit TCaptureObjectLink(TSource* source = nullptr, TTarget* target = nullptr)
        : TBaseCaptureObjectLink<TSource, TTarget>(source, target)
    {
    }

protected:
    void Update() override
    {
        if (this->m_source && this->m_target)
            this->m_target->SetValue(this->m_source->GetValue());
    }
};

} // namespace Velto::DataModel
