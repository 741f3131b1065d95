#pragma once

// A parameter shown as text and, for the control, typed back. The viewer keeps the text of the
// parameter's current value, built by a converter from a pattern ("{text_value} {unit}" unless the
// skin sets another), and is itself an observable text, so any text drawer or native text field
// can show it. The control parses a typed text (the parameter's own conversion first, then a plain
// number by the parameter's type), clamps it to the range and writes it; whatever was typed, the
// text then shows the parameter's actual value again.
//
// The parameter is borrowed: it must outlive the viewer or be replaced first with Connect.
//
// Threads: GUI thread only.

#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Update.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ControlInterfaces.h"
#include "datamodel/ParamDataToText.h"

namespace Velto::DataModel::Controls
{

class IParamTextViewer : public virtual TIConstCaptureValue<const char*>
{
public:
    virtual const IConstCaptureParam& GetCapturedObject() const = 0;
};

class IParamTextControl : public virtual IParamTextViewer, public virtual TICaptureValue<const char*>
{
public:
    virtual ICaptureParam& GetControlledObject() const = 0;
};

class CBaseParamTextViewer : public virtual IParamTextViewer, public virtual Core::IUpdate
{
public:
    explicit CBaseParamTextViewer(const IConstCaptureParam& object);
    ~CBaseParamTextViewer() override;
    CBaseParamTextViewer(const CBaseParamTextViewer&) = delete;
    CBaseParamTextViewer& operator=(const CBaseParamTextViewer&) = delete;

    // Fired when the text changes.
    Core::IEventProvider& GetValueChangedEvent() const override { return m_textChanged; }
    // Owned by the viewer; valid until the next change.
    const char* GetValue() const override { return m_text.GetString(); }
    const IConstCaptureParam& GetCapturedObject() const override { return *m_object; }
    // The parameter's gestures, whoever makes them.
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_object->IsCapturing(); }

    // Recomputes the text; fires text changed when it differs.
    void Update() override;
    virtual void SetCapturedObject(const IConstCaptureParam& object);

    // The skin's value format, content pattern and suffix are applied here; a change updates the
    // text.
    Objects::CParamDataToText& GetConverter() { return m_converter; }
    const Objects::CParamDataToText& GetConverter() const { return m_converter; }

protected:
    Core::CCharString m_text;
    mutable Core::CEventProvider m_textChanged;

private:
    void AttachObjectListeners();
    void DetachObjectListeners();
    void OnCaptureStarted() { m_captureStarted.Notify(); }
    void OnCaptureEnded() { m_captureEnded.Notify(); }
    void OnDescriptionChanged();

    Objects::CParamDataToText m_converter;
    const IConstCaptureParam* m_object = nullptr; // borrowed
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    Core::TCommand<CBaseParamTextViewer> m_valueListener{this, &CBaseParamTextViewer::Update};
    Core::TCommand<CBaseParamTextViewer> m_captureStartedListener{this,
                                                                  &CBaseParamTextViewer::OnCaptureStarted};
    Core::TCommand<CBaseParamTextViewer> m_captureEndedListener{this, &CBaseParamTextViewer::OnCaptureEnded};
    Core::TCommand<CBaseParamTextViewer> m_descriptionListener{this,
                                                               &CBaseParamTextViewer::OnDescriptionChanged};
    Core::TCommand<CBaseParamTextViewer> m_converterListener{this, &CBaseParamTextViewer::Update};
};

class CParamTextViewer : public CBaseParamTextViewer, public virtual Core::TIConnect<IConstCaptureParam>
{
public:
    explicit CParamTextViewer(const IConstCaptureParam& object) : CBaseParamTextViewer(object) {}

    void Connect(IConstCaptureParam& object) override { SetCapturedObject(object); }
};

class CParamTextControl : public CBaseParamTextViewer,
                          public virtual IParamTextControl,
                          public virtual Core::TIConnect<ICaptureParam>
{
public:
    explicit CParamTextControl(ICaptureParam& object);

    void Connect(ICaptureParam& object) override;
    // Starts and ends the parameter's own gesture.
    void StartCapture() override { m_controlled->StartCapture(); }
    void StopCapture() override { m_controlled->StopCapture(); }
    // Shows the typed text, writes its value when it reads as one (clamped to the range), then
    // shows the parameter's value again. A text that reads as nothing (or as NaN) changes nothing.
    void SetValue(const char* text) override;
    ICaptureParam& GetControlledObject() const override { return *m_controlled; }

private:
    ICaptureParam* m_controlled; // borrowed
};

} // namespace Velto::DataModel::Controls
