#pragma once

// The custom property object: the model's observable value of an open-ended kind (a hosted
// plug-in reference, a mapping table...), any IDynamicPropertyValue, with its description. Built
// as the curve object: SetValue keeps a clone and notifies on every call (the value's own
// comparison is not used); a new writable object holds an empty value.
// CCaptureCustomPropertyLink keeps a target custom property equal to a source one.
//
// Threads: not locked; one thread at a time. Values shared with the audio side go through the
// multi-thread capture factories.

#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CaptureObjectLink.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/DynamicPropertyValue.h"

#include <cstdint>

namespace Velto::DataModel::Objects
{

class CConstCaptureCustomProperty : public virtual IConstCaptureCustomProperty
{
public:
    // A null value gives an owned new empty value, whatever the flag; otherwise the value is held
    // with the flag.
    explicit CConstCaptureCustomProperty(const IDynamicPropertyValue* value = nullptr,
                                         std::int32_t owned = Core::kOwned);
    CConstCaptureCustomProperty(const CConstCaptureCustomProperty&) = delete;
    CConstCaptureCustomProperty& operator=(const CConstCaptureCustomProperty&) = delete;
    ~CConstCaptureCustomProperty() override = default;

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    // Valid until the next SetValue or destruction.
    const IDynamicPropertyValue& GetValue() const override { return *m_value; }
    const IConstCustomPropertyInfo& GetInfo() const override { return m_info; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_capturing; }

    // The description, to configure in place.
    CCustomPropertyInfo& GetCustomPropertyInfo() { return m_info; }
    bool IsValueOwned() const { return m_value.IsOwned(); }

protected:
    CCustomPropertyInfo m_info;
    Core::TOwnershipWithClone<const IDynamicPropertyValue> m_value;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    bool m_capturing = false;
};

class CCaptureCustomProperty : public CConstCaptureCustomProperty, public virtual ICaptureCustomProperty
{
public:
    // An empty value.
    CCaptureCustomProperty();
    ~CCaptureCustomProperty() override = default;

    // Holds a clone (taken first, so the object's own value may be passed) and notifies, always.
    void SetValue(const IDynamicPropertyValue& value) override;
    void StartCapture() override;
    void StopCapture() override;
};

class CCaptureCustomPropertyLink
    : public TCaptureObjectLink<IConstCaptureCustomProperty, ICaptureCustomProperty>
{
public:
    explicit CCaptureCustomPropertyLink(IConstCaptureCustomProperty* source = nullptr,
                                        ICaptureCustomProperty* target = nullptr)
        : TCaptureObjectLink<IConstCaptureCustomProperty, ICaptureCustomProperty>(source, target)
    {
    }
};

} // namespace Velto::DataModel::Objects
