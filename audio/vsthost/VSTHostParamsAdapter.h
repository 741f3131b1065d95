#pragma once

// The parameters of a hosted VST 2 effect as the framework's observable parameters. Values go
// straight through the effect's getParameter / setParameter (0..1); the effect reports changes,
// gestures and automation through the host callback, which reaches NotifyValueChanged, OnBeginEdit
// and OnEndEdit here. A value set from the framework is reported back through the same callback,
// so every listener hears of a change by one path whoever made it.
//
// Names and units are read once, when the list is made; later renames by the effect are not seen.
//
// Threads: GetValue and SetValue call the effect on the caller's thread. The three events are
// multi-thread providers and fire on the thread on which the effect called the host: its editor
// (GUI thread) or, for automation sent while processing, the audio thread.

#include "core/CharString.h"
#include "core/Collection.h"
#include "core/MTEventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ParamInfo.h"
#include "platform/vst2/VST2.h"

#include <atomic>

namespace Velto::Audio::VSTHost
{

class CVSTHostParamAdapter;

// The description of one effect parameter: name and unit from the effect, range 0..1 (real), and
// the effect's own display text for its current value.
class CVSTParamInfoAdapter : public virtual DataModel::Objects::IConstParamInfo,
                             public virtual DataModel::Objects::IParamValueToText
{
public:
    explicit CVSTParamInfoAdapter(const CVSTHostParamAdapter& owner);
    CVSTParamInfoAdapter(const CVSTParamInfoAdapter&) = delete;
    CVSTParamInfoAdapter& operator=(const CVSTParamInfoAdapter&) = delete;
    ~CVSTParamInfoAdapter() override = default;

    const char* GetName() const override { return m_name.GetString(); }
    const char* GetComment() const override { return m_description.GetString(); }
    Core::IEventProvider& GetEventProvider() const override { return m_changed; }
    std::int32_t GetType() const override { return DataModel::Objects::kParamTypeReal; }
    const char* GetUnit() const override { return m_unit.GetString(); }
    const DataModel::Objects::IParamValueToText& GetValueToText() const override { return *this; }
    const DataModel::Objects::IParamPositionMapper& GetPositionMapper() const override { return m_mapper; }
    double GetMin() const override { return 0.0; }
    double GetDefault() const override { return 0.0; }
    double GetMax() const override { return 1.0; }

    // The effect's display text when the value is the parameter's current one and the effect gives
    // a text; otherwise the value with two decimals. Null without an effect.
    void ValueToText(double value, char*& text) const override;
    // A real number; the effect is not asked.
    bool TextToValue(const char* text, double& value) const override;
    // A new description of the same parameter; it must not outlive the parameter.
    IParamValueToText* Clone() const override;

    // Reads name and unit from the effect.
    void ReadTexts();

private:
    const CVSTHostParamAdapter& m_owner;
    Core::CCharString m_unit;
    Core::CCharString m_name;
    Core::CCharString m_description;
    mutable Core::CEventProvider m_changed;
    DataModel::Objects::CLinearPositionMapper m_mapper;
};

class CVSTHostParamAdapter : public virtual DataModel::ICaptureParam
{
public:
    CVSTHostParamAdapter();
    CVSTHostParamAdapter(const CVSTHostParamAdapter&) = delete;
    CVSTHostParamAdapter& operator=(const CVSTHostParamAdapter&) = delete;
    ~CVSTHostParamAdapter() override = default;

    // Control thread, once: binds the parameter and reads its texts.
    void Init(AEffect* effect, audioMasterCallback hostCallback, VstInt32 index);

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    double GetValue() const override;
    const DataModel::Objects::IConstParamInfo& GetInfo() const override { return m_info; }
    // Only a value that differs in single precision reaches the effect, then the host callback
    // reports it (which fires the value-changed event while the adapter is ready).
    void SetValue(double value) override;
    // A stored value reaches the effect even when the effect already reports it: what an effect
    // reports need not be what it runs with (one answers its parameters' values after a program
    // change while its filters still use other frequencies). The host callback hears of it only
    // when the reported value changes, as with SetValue.
    void Restore(double value);

    // Report the gesture to the host callback (which fires the events); a repeated start or a stop
    // without a start sends nothing.
    void StartCapture() override;
    void StopCapture() override;
    bool IsCapturing() const override { return m_capturing.load(std::memory_order_acquire); }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }

    // Host callback side: audioMasterAutomate, audioMasterBeginEdit, audioMasterEndEdit.
    void NotifyValueChanged();
    void OnBeginEdit();
    void OnEndEdit();

    AEffect* GetEffect() const { return m_effect; }
    VstInt32 GetIndex() const { return m_index; }

private:
    // Sets the effect's value unless it already reports it (always with `evenIfReported`); the
    // host callback hears of changes only.
    void Send(double value, bool evenIfReported);

    VstInt32 m_index = 0;
    AEffect* m_effect = nullptr;
    mutable System::CMTEventProvider m_valueChanged;
    mutable System::CMTEventProvider m_captureStarted;
    mutable System::CMTEventProvider m_captureEnded;
    // Written by gestures from the GUI and by the effect's callbacks from its own threads.
    std::atomic<bool> m_capturing{false};
    audioMasterCallback m_hostCallback = nullptr;
    CVSTParamInfoAdapter m_info;
};

// One parameter object per effect parameter, index for index; the count is fixed when made.
class CVSTHostParamsAdapter
    : public CoreUtilities::TCollection<CVSTHostParamAdapter, DataModel::ICaptureParam,
                                        Containers::IVector<DataModel::ICaptureParam>>
{
public:
    CVSTHostParamsAdapter(AEffect* effect, audioMasterCallback hostCallback);
    ~CVSTHostParamsAdapter() override = default;

    // Null for an index outside the list.
    CVSTHostParamAdapter* FindParam(VstInt32 index) const
    {
        return index >= 0 && index < GetCount() ? GetItem(index) : nullptr;
    }
};

} // namespace Velto::Audio::VSTHost
