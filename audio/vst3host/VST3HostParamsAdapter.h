#pragma once

// The parameters of a hosted VST 3 plug-in as the framework's observable parameters, and the
// normalized value of every VST 3 parameter that the audio processor sends to the component.
//
// Element i of the list stands for VST 3 parameter index i; the list ends with the last parameter
// the plug-in lets the host automate (parameters before it are listed too, automatable or not).
// Values shown to the framework are plain values, converted by the controller; values sent to the
// plug-in are normalized. Descriptions are read once, when the list is made.
//
// A change is notified once whoever makes it: SetValue notifies itself, and an edit that the
// controller reports back from inside SetValue's setParamNormalized is not notified again (the
// element's reentrance count tells them apart).
//
// Threads: SetValue and OnParamEdited come from framework threads and from the plug-in's controller
// thread; SetValueFromHost comes from the audio thread, where the controller must not be called:
// the value goes to the component at once and to the controller at the next ApplyPending, off the
// audio thread. The audio processor reads the values on the audio thread and on its timer thread.
// Each value is one std::atomic<double>, and a "changed" flag set after every store lets the
// reader skip the scan when nothing changed. Events are multi-thread providers notified on the
// thread that made the change. Detach runs on the control thread; afterwards every element
// answers 0, null or false and ignores SetValue.

#include "core/CharString.h"
#include "core/Collection.h"
#include "core/MTEventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamPositionMapper.h"
#include "datamodel/ParamValueToText.h"
#include "platform/vst3/IEditController.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Velto::Audio::VST3Host
{

class CVST3HostParamAdapter;

// Upper bound on the parameters of a plug-in; a controller that declares more shows this many.
inline constexpr int kMaxVST3Params = 65536;

class CVST3PositionMapper : public virtual DataModel::Objects::IParamPositionMapper
{
public:
    explicit CVST3PositionMapper(const CVST3HostParamAdapter& owner) : m_owner(owner) {}
    // The controller's plainParamToNormalized / normalizedParamToPlain; 0 once detached.
    double ValueToPosition(double value) const override;
    double PositionToValue(double position) const override;
    // Same owner; it must not outlive the parameter.
    IParamPositionMapper* Clone() const override { return new CVST3PositionMapper(m_owner); }

private:
    const CVST3HostParamAdapter& m_owner;
};

class CVST3ParamInfoAdapter : public virtual DataModel::Objects::IConstParamInfo,
                              public virtual DataModel::Objects::IParamValueToText
{
public:
    explicit CVST3ParamInfoAdapter(const CVST3HostParamAdapter& owner) : m_owner(owner), m_mapper(owner) {}
    CVST3ParamInfoAdapter(const CVST3ParamInfoAdapter&) = delete;
    CVST3ParamInfoAdapter& operator=(const CVST3ParamInfoAdapter&) = delete;
    ~CVST3ParamInfoAdapter() override = default;

    const char* GetName() const override { return m_name.GetString(); }
    const char* GetComment() const override { return m_comment.GetString(); }
    // Never notified: descriptions are read once.
    Core::IEventProvider& GetEventProvider() const override { return m_changed; }
    // Step count 1: on/off (0); 2 or more: stepped (1); otherwise continuous (2).
    std::int32_t GetType() const override;
    const char* GetUnit() const override { return m_unit.GetString(); }
    const DataModel::Objects::IParamValueToText& GetValueToText() const override { return *this; }
    const DataModel::Objects::IParamPositionMapper& GetPositionMapper() const override { return m_mapper; }
    double GetMin() const override;
    double GetDefault() const override;
    double GetMax() const override;

    // The controller's text for the value; "%.2f" / "%.0f" when it gives none; null once detached.
    void ValueToText(double value, char*& text) const override;
    // The controller's reading of the text, as a plain value.
    bool TextToValue(const char* text, double& value) const override;
    // A new description of the same parameter; it must not outlive the parameter.
    IParamValueToText* Clone() const override;

    // Name from the title, unit from the units; the comment repeats the name.
    void ReadTexts(const Steinberg::Vst::ParameterInfo& info);

private:
    const CVST3HostParamAdapter& m_owner;
    Core::CCharString m_unit;
    Core::CCharString m_name;
    Core::CCharString m_comment;
    mutable Core::CEventProvider m_changed;
    CVST3PositionMapper m_mapper;
};

class CVST3HostParamAdapter : public virtual DataModel::ICaptureParam
{
public:
    CVST3HostParamAdapter() : m_info(*this) {}
    CVST3HostParamAdapter(const CVST3HostParamAdapter&) = delete;
    CVST3HostParamAdapter& operator=(const CVST3HostParamAdapter&) = delete;
    ~CVST3HostParamAdapter() override = default;

    // Control thread, once: binds the element to its VST 3 parameter and reads its description.
    void Attach(Steinberg::Vst::IEditController* controller, int index, std::atomic<double>* value,
                std::atomic<bool>* changed);
    // Control thread: forgets the controller and the value slot.
    void Detach();

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    double GetValue() const override;
    const DataModel::Objects::IConstParamInfo& GetInfo() const override { return m_info; }
    // A value whose normalized form differs from the controller's is stored for the component,
    // set on the controller and notified once. An unchanged value does nothing.
    void SetValue(double value) override;
    // The processor's SetParameterValue, on the audio thread: stored for the component and left
    // for ApplyPending to set on the controller; not notified. Until then GetValue answers it.
    // For both: a NaN is ignored and other values are clamped to the parameter's range; a
    // read-only parameter takes neither. True when stored.
    bool SetValueFromHost(double value);
    // Off the audio thread, one caller at a time: the controller takes the value SetValueFromHost
    // left, once.
    void ApplyPending();
    // A value SetValueFromHost left waits for ApplyPending.
    bool IsHostSetPending() const
    {
        return m_hostSets.load(std::memory_order_acquire) !=
               m_hostSetsApplied.load(std::memory_order_acquire);
    }

    // Notified only on a change of state.
    void StartCapture() override;
    void StopCapture() override;
    bool IsCapturing() const override { return m_capturing.load(std::memory_order_acquire); }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }

    // The controller reported an edit of this parameter: notify unless it comes from our own
    // SetValue.
    void NotifyEdited();

    int GetIndex() const { return m_index; }
    Steinberg::Vst::ParamID GetID() const { return m_parameterInfo.id; }
    const Steinberg::Vst::ParameterInfo& GetParameterInfo() const { return m_parameterInfo; }
    // A parameter the plug-in marks read-only (a meter, a display) refuses every write of ours.
    bool IsReadOnly() const;
    // Null once detached.
    Steinberg::Vst::IEditController* GetController() const
    {
        return m_controller.load(std::memory_order_acquire);
    }

private:
    void Store(double normalized);
    // The normalized value as it stands: the host's while the controller has not taken it yet.
    double CurrentNormalized(Steinberg::Vst::IEditController& controller) const;

    int m_index = -1;
    Steinberg::Vst::ParameterInfo m_parameterInfo{};
    std::atomic<Steinberg::Vst::IEditController*> m_controller{nullptr};
    mutable System::CMTEventProvider m_valueChanged;
    mutable System::CMTEventProvider m_captureStarted;
    mutable System::CMTEventProvider m_captureEnded;
    std::atomic<bool> m_capturing{false};
    std::atomic<int> m_reentrance{0};
    CVST3ParamInfoAdapter m_info;
    std::atomic<std::atomic<double>*> m_value{nullptr};
    std::atomic<bool>* m_changed = nullptr;
    // Counted by SetValueFromHost; the count ApplyPending last gave the controller. They differ
    // while the controller lags behind the component.
    std::atomic<unsigned> m_hostSets{0};
    std::atomic<unsigned> m_hostSetsApplied{0};
};

class CVST3HostParamsAdapter
    : public CoreUtilities::TCollection<CVST3HostParamAdapter, DataModel::ICaptureParam,
                                        Containers::IVector<DataModel::ICaptureParam>>
{
public:
    // Control thread: reads every parameter of the controller (null: none).
    explicit CVST3HostParamsAdapter(Steinberg::Vst::IEditController* controller);
    CVST3HostParamsAdapter(const CVST3HostParamsAdapter&) = delete;
    CVST3HostParamsAdapter& operator=(const CVST3HostParamsAdapter&) = delete;
    // Detaches first.
    ~CVST3HostParamsAdapter() override;

    // Identifier of VST 3 parameter `index` (kNoParamId when unknown or outside).
    Steinberg::Vst::ParamID GetParamID(int index) const;
    // All VST 3 parameters: may exceed GetCount.
    int GetParamCount() const { return m_paramCount; }
    // The element of an automatable parameter, else -1.
    int FindAutomatableIndex(Steinberg::Vst::ParamID id) const;
    // The VST 3 parameter index of any parameter, else -1.
    int FindParamIndex(Steinberg::Vst::ParamID id) const;

    // Audio thread: element `index` set from the host (SetValueFromHost); outside the list nothing.
    void SetValueFromHost(int index, double value);
    // Off the audio thread: the controller takes the values the host set since the last call.
    void ApplyPending();

    // Any thread: the controller's edit of a value (the component handler's performEdit).
    void OnParamEdited(Steinberg::Vst::ParamID id, double normalizedValue);

    // Any thread: the value to send to the component for VST 3 parameter `index`.
    double GetNormalizedValue(int index) const { return m_values[index].load(std::memory_order_acquire); }
    // Any thread: stores a value to send (raises the changed flag).
    void SetNormalizedValue(int index, double value);
    // Reader side: true when a value was stored since the last call (and clears the flag).
    bool TakeChanged() { return m_changed.exchange(false, std::memory_order_acq_rel); }
    // Reader side: values remain to be sent (the reader could not take them all).
    void MarkChanged() { m_changed.store(true, std::memory_order_release); }

    // Control thread: each element forgets the controller and its value; the list releases the
    // controller (after an ApplyPending in progress).
    void Detach();
    Steinberg::Vst::IEditController* GetController() const { return m_controller; }

private:
    std::unique_ptr<std::atomic<double>[]> m_values;
    std::unique_ptr<Steinberg::Vst::ParamID[]> m_ids;
    int m_paramCount = 0;
    Steinberg::Vst::IEditController* m_controller = nullptr; // one reference until Detach
    std::unordered_map<Steinberg::Vst::ParamID, int> m_automatable;
    std::unordered_map<Steinberg::Vst::ParamID, int> m_all;
    std::atomic<bool> m_changed{false};
    // Raised by SetValueFromHost, taken by ApplyPending.
    std::atomic<bool> m_anyPending{false};
    // Keeps ApplyPending callers (the upkeep, the timer, a flush) and Detach apart, so that an
    // older value never lands on the controller after a newer one. Never taken on the audio thread.
    std::mutex m_applying;
};

} // namespace Velto::Audio::VST3Host
