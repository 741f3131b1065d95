#pragma once

// A plain observable text with the gesture state and no description: the model of widgets that
// show or edit a text (text edit box, tooltip, text light widget) and of the settings dialogs.
// Unlike the string object it announces every assignment, changed or not.
//
// Threads: not locked; used on the thread that owns the widget (the main thread).

#include "core/CharString.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"

namespace Velto::DataModel
{

class CCaptureText : public virtual TICaptureValue<const char*>
{
public:
    // The text is copied; null gives "".
    explicit CCaptureText(const char* text = nullptr);
    CCaptureText(const CCaptureText&) = delete;
    CCaptureText& operator=(const CCaptureText&) = delete;
    ~CCaptureText() override = default;

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    // Never null; valid until the next SetValue.
    const char* GetValue() const override { return m_text.GetString(); }
    // Stores a copy (null gives "") and notifies, always.
    void SetValue(const char* text) override;
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_capturing; }
    void StartCapture() override;
    void StopCapture() override;

private:
    Core::CCharString m_text;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    bool m_capturing = false;
};

} // namespace Velto::DataModel
