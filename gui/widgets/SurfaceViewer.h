#pragma once

// The read side of widgets that draw a surface (colour maps, 3D surfaces): the bound surface
// object and one viewer configuration per axis (X, Y and the value Z), each with its own range
// mapping, response curve, reverse, positions and zoom. GetPosition gives the Z position of the
// surface at a pair of X and Y positions; widgets call it for each cell or vertex they draw.
//
// The surface (and its description, which the configurations borrow) must outlive the viewer or
// be replaced first with Connect.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Update.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ControlInterfaces.h"
#include "gui/widgets/ParamViewerConfig.h"

namespace Velto::DataModel::Controls
{

class ISurfaceViewer : public virtual Core::IConstCapture
{
public:
    virtual const CParamViewerConfig& GetXConfig() const = 0;
    virtual CParamViewerConfig& GetXConfig() = 0;
    virtual const CParamViewerConfig& GetYConfig() const = 0;
    virtual CParamViewerConfig& GetYConfig() = 0;
    virtual const CParamViewerConfig& GetZConfig() const = 0;
    virtual CParamViewerConfig& GetZConfig() = 0;
    // The Z position at the X and Y positions; outside 0..1 without clamp when the surface leaves
    // the Z range.
    virtual double GetPosition(double x, double y, bool clamp) const = 0;
    virtual void ResetPositionsCounts() = 0;
    // The drawing must be refreshed: the value or any configuration changed.
    virtual Core::IEventProvider& GetChangedEvent() const = 0;
    virtual Core::IEventProvider& GetConfigChangedEvent() const = 0;
    virtual Core::IEventProvider& GetZoomChangedEvent() const = 0;
    virtual const IConstCaptureSurface& GetSurface() const = 0;
};

class CSurfaceViewer : public virtual ISurfaceViewer,
                       public virtual Core::IUpdate,
                       public virtual Core::TIConnect<IConstCaptureSurface>
{
public:
    explicit CSurfaceViewer(const IConstCaptureSurface& surface);
    ~CSurfaceViewer() override;
    CSurfaceViewer(const CSurfaceViewer&) = delete;
    CSurfaceViewer& operator=(const CSurfaceViewer&) = delete;

    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_surface->IsCapturing(); }

    const CParamViewerConfig& GetXConfig() const override { return m_xConfig; }
    CParamViewerConfig& GetXConfig() override { return m_xConfig; }
    const CParamViewerConfig& GetYConfig() const override { return m_yConfig; }
    CParamViewerConfig& GetYConfig() override { return m_yConfig; }
    const CParamViewerConfig& GetZConfig() const override { return m_zConfig; }
    CParamViewerConfig& GetZConfig() override { return m_zConfig; }
    double GetPosition(double x, double y, bool clamp) const override;
    void ResetPositionsCounts() override;
    Core::IEventProvider& GetChangedEvent() const override { return m_changed; }
    Core::IEventProvider& GetConfigChangedEvent() const override { return m_configChanged; }
    Core::IEventProvider& GetZoomChangedEvent() const override { return m_zoomChanged; }
    const IConstCaptureSurface& GetSurface() const override { return *m_surface; }

    void Connect(IConstCaptureSurface& surface) override { SetSurface(surface); }
    // The surface's value changed: fires changed only.
    void Update() override { m_changed.Notify(); }
    // Moves the surface listeners and describes the three axes by the new surface.
    void SetSurface(const IConstCaptureSurface& surface);

private:
    void AttachSurfaceListeners();
    void DetachSurfaceListeners();
    void OnConfigChanged();
    void OnZoomChanged() { m_zoomChanged.Notify(); }
    void OnCaptureStarted() { m_captureStarted.Notify(); }
    void OnCaptureEnded() { m_captureEnded.Notify(); }

    const IConstCaptureSurface* m_surface = nullptr; // borrowed
    CParamViewerConfig m_xConfig;
    CParamViewerConfig m_yConfig;
    CParamViewerConfig m_zConfig;
    mutable Core::CEventProvider m_changed;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    mutable Core::CEventProvider m_configChanged;
    mutable Core::CEventProvider m_zoomChanged;
    Core::TCommand<CSurfaceViewer> m_valueListener{this, &CSurfaceViewer::Update};
    Core::TCommand<CSurfaceViewer> m_captureStartedListener{this, &CSurfaceViewer::OnCaptureStarted};
    Core::TCommand<CSurfaceViewer> m_captureEndedListener{this, &CSurfaceViewer::OnCaptureEnded};
    Core::TCommand<CSurfaceViewer> m_configListeners[3] = {{this, &CSurfaceViewer::OnConfigChanged},
                                                           {this, &CSurfaceViewer::OnConfigChanged},
                                                           {this, &CSurfaceViewer::OnConfigChanged}};
    Core::TCommand<CSurfaceViewer> m_zoomListeners[3] = {{this, &CSurfaceViewer::OnZoomChanged},
                                                         {this, &CSurfaceViewer::OnZoomChanged},
                                                         {this, &CSurfaceViewer::OnZoomChanged}};
};

} // namespace Velto::DataModel::Controls
