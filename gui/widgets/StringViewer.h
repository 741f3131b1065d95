#pragma once

// A model string bound to a widget: string viewers, text edit boxes and string tooltips show its
// text, and the control writes typed text back within a user gesture. The viewer is itself a
// read-only string object that re-exposes the bound one (its value and description are always
// the bound object's; it keeps no copy).
//
// The string is borrowed: it must outlive the viewer or be replaced first with Connect. Rebinding
// fires value changed only when the new text differs (a null text counts as empty).
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ControlInterfaces.h"

namespace Velto::DataModel::Controls
{

class CBaseStringViewer : public virtual IConstCaptureString
{
public:
    explicit CBaseStringViewer(const IConstCaptureString& object);
    ~CBaseStringViewer() override;
    CBaseStringViewer(const CBaseStringViewer&) = delete;
    CBaseStringViewer& operator=(const CBaseStringViewer&) = delete;

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    // The bound object's text (may be null).
    const char* GetValue() const override { return m_object->GetValue(); }
    const Objects::IConstStringInfo& GetInfo() const override { return m_object->GetInfo(); }
    // Gestures through this binding only (a plain viewer never has one).
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_capturing; }

    void SetCapturedObject(const IConstCaptureString& object);

protected:
    bool m_capturing = false;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;

private:
    void OnValueChanged() { m_valueChanged.Notify(); }

    mutable Core::CEventProvider m_valueChanged;
    const IConstCaptureString* m_object = nullptr; // borrowed
    Core::TCommand<CBaseStringViewer> m_listener{this, &CBaseStringViewer::OnValueChanged};
};

class CStringViewer : public CBaseStringViewer, public virtual Core::TIConnect<IConstCaptureString>
{
public:
    explicit CStringViewer(const IConstCaptureString& object) : CBaseStringViewer(object) {}

    void Connect(IConstCaptureString& object) override { SetCapturedObject(object); }
};

class CStringControl : public CBaseStringViewer,
                       public virtual ICaptureString,
                       public virtual Core::TIConnect<ICaptureString>
{
public:
    explicit CStringControl(ICaptureString& object);

    // The string object stores it and notifies (or not, when the text is the same).
    void SetValue(const char* text) override { m_controlled->SetValue(text); }
    void StartCapture() override;
    void StopCapture() override;
    void Connect(ICaptureString& object) override;
    ICaptureString& GetControlledObject() const { return *m_controlled; }

private:
    ICaptureString* m_controlled; // borrowed
};

} // namespace Velto::DataModel::Controls
