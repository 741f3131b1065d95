#pragma once

// The string object: the model's observable text with a description (name, comment, default
// text). The value is copied into a string owned by the object, and a new value is announced only
// when its text differs from the current one (byte for byte, null counting as empty).
//
// Threads: not locked; one thread at a time. Cross-thread strings go through the multi-thread
// capture factories.

#include "core/CharString.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CaptureObjectLink.h"
#include "datamodel/StringInfo.h"

namespace Velto::DataModel::Objects
{

class CConstCaptureString : public virtual IConstCaptureString
{
public:
    // The text is copied; null gives "".
    explicit CConstCaptureString(const char* text = nullptr);
    CConstCaptureString(const CConstCaptureString&) = delete;
    CConstCaptureString& operator=(const CConstCaptureString&) = delete;
    ~CConstCaptureString() override = default;

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    // Never null; valid until the next change.
    const char* GetValue() const override { return m_value.GetString(); }
    const IConstStringInfo& GetInfo() const override { return m_info; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_capturing; }

    // The description, to configure in place.
    CStringInfo& GetStringInfo() { return m_info; }

protected:
    CStringInfo m_info;
    Core::CCharString m_value;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    bool m_capturing = false;
};

class CCaptureString : public CConstCaptureString, public virtual ICaptureString
{
public:
    CCaptureString();
    ~CCaptureString() override = default;

    // Stores (StoreValue) and notifies only when the text differs from the current one.
    void SetValue(const char* text) override;
    void StartCapture() override;
    void StopCapture() override;

    // Stores a new text without notifying; subclasses extend it.
    virtual void StoreValue(const char* text);
};

class CCaptureStringLink : public TCaptureObjectLink<IConstCaptureString, ICaptureString>
{
public:
    explicit CCaptureStringLink(IConstCaptureString* source = nullptr, ICaptureString* target = nullptr)
        : TCaptureObjectLink<IConstCaptureString, ICaptureString>(source, target)
    {
    }
};

} // namespace Velto::DataModel::Objects
