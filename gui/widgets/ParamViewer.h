#pragma once

// The read side of a parameter widget: follows a model parameter and turns its value into a
// normalised position through its own configuration (a viewer is its own CParamViewerConfig),
// telling the widget when the position changes. It also mirrors the parameter's gesture state, so
// a widget can show that somebody (another control, a link, a script) is moving the parameter.
//
// The parameter is borrowed: it must outlive the viewer or be replaced first with Connect, which
// moves every listener to the new parameter and fires the configuration's description-changed
// event.
//
// Threads: GUI thread only. Parameters of the audio side reach it through the thread-crossing
// proxies of the data model.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Update.h"
#include "datamodel/Capture.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ControlInterfaces.h"
#include "gui/widgets/ParamViewerConfig.h"

namespace Velto::DataModel::Controls
{

class IParamViewer : public virtual Core::IConstCapture, public virtual IParamViewerConfig
{
public:
    virtual const IConstCaptureParam& GetCapturedObject() const = 0;
    // The last computed position, 0..1.
    virtual double GetPosition() const = 0;
    // Follows the parameter's own gesture state, whoever captures it.
    virtual Core::IConstCapture& GetCapture() const = 0;
    virtual Core::IEventProvider& GetPositionChangedEvent() const = 0;
};

class CBaseParamViewer : public virtual IParamViewer,
                         public virtual Core::IUpdate,
                         public virtual CParamViewerConfig
{
public:
    // A derived class initialises the configuration base with the parameter's description.
    explicit CBaseParamViewer(const IConstCaptureParam& object);
    ~CBaseParamViewer() override;

    // Gestures through this binding (only a control starts them).
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_capturing; }

    const IConstCaptureParam& GetCapturedObject() const override { return *m_object; }
    double GetPosition() const override { return m_position; }
    Core::IConstCapture& GetCapture() const override { return m_mirrorCapture; }
    Core::IEventProvider& GetPositionChangedEvent() const override { return m_positionChanged; }

    // The value changed: recompute the position.
    void Update() override { UpdatePosition(); }
    // Position of the current value (clamped); fires position changed when it differs.
    virtual void UpdatePosition();

    // Moves the listeners to another parameter, describes the configuration by it and updates.
    void SetCapturedObject(const IConstCaptureParam& object);

protected:
    void StartMirror() { m_mirrorCapture.StartCapture(); }
    void StopMirror() { m_mirrorCapture.StopCapture(); }

    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    bool m_capturing = false;

private:
    void AttachObjectListeners();
    void DetachObjectListeners();

    double m_position = 0.0;
    mutable Core::CCapture m_mirrorCapture;
    const IConstCaptureParam* m_object = nullptr; // borrowed
    mutable Core::CEventProvider m_positionChanged;
    Core::TCommand<CBaseParamViewer> m_valueListener{this, &CBaseParamViewer::Update};
    Core::TCommand<CBaseParamViewer> m_captureStartedListener{this, &CBaseParamViewer::StartMirror};
    Core::TCommand<CBaseParamViewer> m_captureEndedListener{this, &CBaseParamViewer::StopMirror};
    Core::TCommand<CBaseParamViewer> m_configListener{this, &CBaseParamViewer::UpdatePosition};
};

class CParamViewer : public CBaseParamViewer, public virtual Core::TIConnect<IConstCaptureParam>
{
public:
    explicit CParamViewer(const IConstCaptureParam& object);

    void Connect(IConstCaptureParam& object) override { SetCapturedObject(object); }
};

} // namespace Velto::DataModel::Controls
