#pragma once

// What a persistent sub-skin keeps with the enclosing skin's state: which source it shows (a file
// path or inline markup) and the values of its own model. CSubSkinPersistentData is the value;
// CSubSkinPersistentWrapper is the custom property that VUIML_WIDGET publishes as
// "<id>.persistent_data" and marks persistent in the enclosing model, so that saving the enclosing
// skin saves it and restoring reloads the sub-skin with that source and those values.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/TypeInfo.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/ModelState.h"

#include <string>

namespace Velto::AppEngine
{

class CGUISubSkinLightWidget;

class CSubSkinPersistentData final : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    CSubSkinPersistentData() = default;
    CSubSkinPersistentData(const CSubSkinPersistentData& other) = default;
    CSubSkinPersistentData& operator=(const CSubSkinPersistentData& other) = default;
    ~CSubSkinPersistentData() override = default;

    // Itself for its own class id, null for any other id.
    const void* GetInterface(const char* id) const override;
    void* GetInterface(const char* id) override;
    IDynamicPropertyValue* Clone() const override { return new CSubSkinPersistentData(*this); }
    // Never equal: the nested values are not compared, so every restore reaches the sub-skin.
    bool IsEqual(const IDynamicPropertyValue&) const override { return false; }
    const char* GetTypeId() const override;
    // "srcType" ("file" or "string"), "src" and the object "state"; false for another source type.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // An unknown "srcType" keeps the type; true when "src" and "state" were read, else whether the
    // stream is incremental (what it did not name stays).
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    int GetSourceType() const { return m_sourceType; }
    void SetSourceType(int type) { m_sourceType = type; }
    const std::string& GetSource() const { return m_source; }
    void SetSource(const std::string& source) { m_source = source; }
    const CModelState& GetState() const { return m_state; }
    CModelState& GetState() { return m_state; }

private:
    int m_sourceType = 0;
    std::string m_source;
    CModelState m_state;
};

class CSubSkinPersistentWrapper final : public virtual DataModel::ICaptureCustomProperty,
                                        public virtual Core::IDisconnect
{
public:
    // The sub-skin is borrowed and outlives the wrapper's connection (Disconnect).
    explicit CSubSkinPersistentWrapper(CGUISubSkinLightWidget& subSkin);
    ~CSubSkinPersistentWrapper() override;

    CSubSkinPersistentWrapper(const CSubSkinPersistentWrapper&) = delete;
    CSubSkinPersistentWrapper& operator=(const CSubSkinPersistentWrapper&) = delete;

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    // The sub-skin's current source, and its model's values as of the last change.
    const DataModel::Objects::IDynamicPropertyValue& GetValue() const override;
    const DataModel::Objects::IConstCustomPropertyInfo& GetInfo() const override { return m_info; }
    // Reloads the sub-skin with the value's source and state; a value of another type brings back
    // the skin-declared source with empty state.
    void SetValue(const DataModel::Objects::IDynamicPropertyValue& value) override;

    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureBegin; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnd; }
    bool IsCapturing() const override { return m_capturing; }
    void StartCapture() override;
    void StopCapture() override;

    // Stops following the sub-skin.
    void Disconnect() override;

private:
    void OnSourceChanged() { m_valueChanged.Notify(); }
    void OnModelChanged();

    DataModel::Objects::CCustomPropertyInfo m_info;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureBegin;
    mutable Core::CEventProvider m_captureEnd;
    bool m_capturing = false;
    CGUISubSkinLightWidget* m_subSkin;
    Core::TCommand<CSubSkinPersistentWrapper> m_fileRelay{this, &CSubSkinPersistentWrapper::OnSourceChanged};
    Core::TCommand<CSubSkinPersistentWrapper> m_textRelay{this, &CSubSkinPersistentWrapper::OnSourceChanged};
    Core::TCommand<CSubSkinPersistentWrapper> m_modelMarker{this, &CSubSkinPersistentWrapper::OnModelChanged};
    mutable CSubSkinPersistentData m_value;
    mutable bool m_modified = true;
    bool m_restoring = false;
};

} // namespace Velto::AppEngine

VELTO_TYPE_INFO(Velto::AppEngine::CSubSkinPersistentData, "CSubSkinPersistentData",
                "{C01F507E-1AD7-494C-819F-CD269B04257B}")
