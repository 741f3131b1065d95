#pragma once

// A read-only parameter whose value is a surface evaluated at the values of two other parameters.
// Its description follows the surface description's Z axis. It notifies value-changed when the
// surface or either position reports a change, and is capturing while any of the three is: the
// first start fires capture-started, the last end capture-ended. Detaching an object that is
// capturing ends its part of the gesture.
//
// Threads: no lock; one thread (the model's). The observed objects are borrowed and must outlive
// it or be detached first.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/SurfaceInfo.h"

namespace Velto::DataModel::Objects
{

class CCaptureSurfaceValueParam : public virtual TIConstCaptureObjectWrapper<double, IConstParamInfo>
{
public:
    // Creators pass objects that are not null (placeholders until the real ones are found).
    CCaptureSurfaceValueParam(const IConstCaptureSurface* surface, const IConstCaptureParam* xParam,
                              const IConstCaptureParam* yParam);
    CCaptureSurfaceValueParam(const CCaptureSurfaceValueParam&) = delete;
    CCaptureSurfaceValueParam& operator=(const CCaptureSurfaceValueParam&) = delete;
    ~CCaptureSurfaceValueParam() override;

    void Disconnect() override;
    const IConstParamInfo& GetInfo() const override { return m_info; }
    // The surface at the two positions, not clamped; the description's default without a surface.
    double GetValue() const override;
    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override
    {
        return m_x.capturing || m_y.capturing || m_surfaceObserved.capturing;
    }

    // Any may be null.
    void SetSurface(const IConstCaptureSurface* surface);
    void SetXParam(const IConstCaptureParam* xParam);
    void SetYParam(const IConstCaptureParam* yParam);
    const IConstCaptureSurface* GetSurface() const { return m_surface; }
    const IConstCaptureParam* GetXParam() const { return m_xParam; }
    const IConstCaptureParam* GetYParam() const { return m_yParam; }

private:
    // The listeners of one observed object and its capturing flag.
    class CObserved
    {
    public:
        explicit CObserved(CCaptureSurfaceValueParam* owner) : m_owner(owner) {}
        void Attach(const Core::IConstCapture& capture, Core::IEventProvider& valueChanged);
        void Detach(const Core::IConstCapture& capture, Core::IEventProvider& valueChanged);
        bool capturing = false;

    private:
        void OnChanged() { m_owner->m_valueChanged.Notify(); }
        void OnStarted() { m_owner->CaptureStarted(capturing); }
        void OnEnded() { m_owner->CaptureEnded(capturing); }

        CCaptureSurfaceValueParam* m_owner;
        Core::TCommand<CObserved> m_changed{this, &CObserved::OnChanged};
        Core::TCommand<CObserved> m_started{this, &CObserved::OnStarted};
        Core::TCommand<CObserved> m_ended{this, &CObserved::OnEnded};
    };

    void OnSurfaceInfoChanged();
    void CaptureStarted(bool& flag);
    void CaptureEnded(bool& flag);
    void SetParam(const IConstCaptureParam*& slot, CObserved& observed, const IConstCaptureParam* param);

    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    const IConstCaptureSurface* m_surface = nullptr; // borrowed
    const IConstCaptureParam* m_xParam = nullptr;    // borrowed
    const IConstCaptureParam* m_yParam = nullptr;    // borrowed
    CParamInfo m_info;
    CObserved m_x{this};
    CObserved m_y{this};
    CObserved m_surfaceObserved{this};
    Core::TCommand<CCaptureSurfaceValueParam> m_surfaceInfoCommand{
        this, &CCaptureSurfaceValueParam::OnSurfaceInfoChanged};
};

} // namespace Velto::DataModel::Objects
