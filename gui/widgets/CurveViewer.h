#pragma once

// The read side of every widget that shows a curve (graphs, grids, rulers, plots): the bound curve
// object, one viewer configuration per axis (input X, output Y) through which positions in the
// widget map to values of the curve, an orientation flag, and events that tell the widget when to
// redraw. GetOutputPosition is the heart of curve drawing: input position -> input value -> curve
// -> output position (the drawer multiplies it by its size).
//
// The curve is borrowed: it must outlive the viewer or be replaced first with Connect, which moves
// every curve listener and re-describes both axes.
//
// Threads: GUI thread only; no locks.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Update.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ControlInterfaces.h"
#include "gui/widgets/ParamViewerConfig.h"

namespace Velto::DataModel::Controls
{

class ICurveViewer : public virtual Core::IConstCapture
{
public:
    // Fires layout changed, then changed, when the flag changes.
    virtual void SetVertical(bool vertical) = 0;
    virtual bool IsVertical() const = 0;
    virtual const CParamViewerConfig& GetXConfig() const = 0;
    virtual CParamViewerConfig& GetXConfig() = 0;
    virtual const CParamViewerConfig& GetYConfig() const = 0;
    virtual CParamViewerConfig& GetYConfig() = 0;
    virtual const IConstCaptureCurve& GetCurve() const = 0;
    // The output position of the curve at an input position; clamped to 0..1 with clip.
    virtual double GetOutputPosition(double inputPosition, bool clip) const = 0;
    virtual void ResetPositionsCounts() = 0;
    // The curve's value, either configuration, the orientation or the curve itself changed.
    virtual Core::IEventProvider& GetChangedEvent() const = 0;
    // Either configuration or the orientation changed (fired before changed).
    virtual Core::IEventProvider& GetLayoutChangedEvent() const = 0;
    // The zoom of either configuration changed.
    virtual Core::IEventProvider& GetZoomChangedEvent() const = 0;

    // The same operations under the names the input/output widgets use.
    const CParamViewerConfig& GetInputConfig() const { return GetXConfig(); }
    CParamViewerConfig& GetInputConfig() { return GetXConfig(); }
    const CParamViewerConfig& GetOutputConfig() const { return GetYConfig(); }
    CParamViewerConfig& GetOutputConfig() { return GetYConfig(); }
    double GetCurvePosition(double inputPosition, bool clamp) const
    {
        return GetOutputPosition(inputPosition, clamp);
    }
};

class CCurveViewer : public virtual ICurveViewer,
                     public virtual Core::IUpdate,
                     public virtual Core::TIConnect<IConstCaptureCurve>
{
public:
    explicit CCurveViewer(const IConstCaptureCurve& curve);
    ~CCurveViewer() override;
    CCurveViewer(const CCurveViewer&) = delete;
    CCurveViewer& operator=(const CCurveViewer&) = delete;

    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_curve->IsCapturing(); }

    void SetVertical(bool vertical) override;
    bool IsVertical() const override { return m_vertical; }
    const CParamViewerConfig& GetXConfig() const override { return m_xConfig; }
    CParamViewerConfig& GetXConfig() override { return m_xConfig; }
    const CParamViewerConfig& GetYConfig() const override { return m_yConfig; }
    CParamViewerConfig& GetYConfig() override { return m_yConfig; }
    const IConstCaptureCurve& GetCurve() const override { return *m_curve; }
    double GetOutputPosition(double inputPosition, bool clip) const override;
    void ResetPositionsCounts() override;
    Core::IEventProvider& GetChangedEvent() const override { return m_changed; }
    Core::IEventProvider& GetLayoutChangedEvent() const override { return m_layoutChanged; }
    Core::IEventProvider& GetZoomChangedEvent() const override { return m_zoomChanged; }

    // Moves the curve listeners to another curve, describes both axes by it and fires changed.
    void Connect(IConstCaptureCurve& curve) override { ConnectCurve(curve); }
    void ConnectCurve(const IConstCaptureCurve& curve);
    void NotifyChanged() { m_changed.Notify(); }
    // The curve's value changed.
    void Update() override { m_changed.Notify(); }

private:
    void AttachCurveListeners();
    void DetachCurveListeners();
    void OnConfigChanged();
    void OnZoomChanged() { m_zoomChanged.Notify(); }
    void OnCaptureStarted() { m_captureStarted.Notify(); }
    void OnCaptureEnded() { m_captureEnded.Notify(); }

    const IConstCaptureCurve* m_curve = nullptr; // borrowed
    CParamViewerConfig m_xConfig;
    CParamViewerConfig m_yConfig;
    mutable Core::CEventProvider m_changed;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    mutable Core::CEventProvider m_layoutChanged;
    mutable Core::CEventProvider m_zoomChanged;
    Core::TCommand<CCurveViewer> m_valueListener{this, &CCurveViewer::Update};
    Core::TCommand<CCurveViewer> m_captureStartedListener{this, &CCurveViewer::OnCaptureStarted};
    Core::TCommand<CCurveViewer> m_captureEndedListener{this, &CCurveViewer::OnCaptureEnded};
    Core::TCommand<CCurveViewer> m_xChangedListener{this, &CCurveViewer::OnConfigChanged};
    Core::TCommand<CCurveViewer> m_yChangedListener{this, &CCurveViewer::OnConfigChanged};
    Core::TCommand<CCurveViewer> m_xZoomListener{this, &CCurveViewer::OnZoomChanged};
    Core::TCommand<CCurveViewer> m_yZoomListener{this, &CCurveViewer::OnZoomChanged};
    bool m_vertical = false;
};

} // namespace Velto::DataModel::Controls
