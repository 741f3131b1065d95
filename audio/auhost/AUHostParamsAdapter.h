#pragma once

// The global parameters of a hosted Audio Unit as the framework's observable parameters. Values go
// through AudioUnitGetParameter / AudioUnitSetParameter; changes and gestures from any source (the
// unit's view, automation, the unit itself, and our own SetValue) are announced through the
// platform's parameter events and heard back by one event listener per parameter, on the main run
// loop, which fires the framework's value-changed and capture events.
//
// Descriptions (name, unit text, range, type, value names) are read once, when a parameter is
// attached to its unit.
//
// Threads: GetValue and SetValue call the unit on the caller's thread; the three events fire on
// the main thread, from the main run loop.

#include "core/CharString.h"
#include "core/Collection.h"
#include "core/MTEventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ParamInfo.h"
#include "platform/audiounit/AudioUnitUtilities.h"

#include <atomic>
#include <memory>

namespace Velto::Audio::AUHost
{

class CAUHostParamAdapter : public virtual DataModel::ICaptureParam
{
public:
    // The description of one parameter, and its value-text conversion: through the unit where the
    // unit can, else the framework's numeric text for the type.
    class CAUParamInfoAdapter : public virtual DataModel::Objects::IConstParamInfo,
                                public virtual DataModel::Objects::IParamValueToText
    {
    public:
        explicit CAUParamInfoAdapter(const CAUHostParamAdapter& owner);
        CAUParamInfoAdapter(const CAUParamInfoAdapter& other);
        CAUParamInfoAdapter& operator=(const CAUParamInfoAdapter&) = delete;
        ~CAUParamInfoAdapter() override;

        const char* GetName() const override { return m_name.GetString(); }
        const char* GetComment() const override { return m_comment.GetString(); }
        Core::IEventProvider& GetEventProvider() const override { return m_changed; }
        std::int32_t GetType() const override { return m_type; }
        const char* GetUnit() const override { return m_unit.GetString(); }
        const DataModel::Objects::IParamValueToText& GetValueToText() const override { return *this; }
        const DataModel::Objects::IParamPositionMapper& GetPositionMapper() const override
        {
            return *m_mapper;
        }
        double GetMin() const override { return m_min; }
        double GetDefault() const override { return m_default; }
        double GetMax() const override { return m_max; }

        // The value's name for an indexed parameter, else the unit's text, else the number. Null
        // without a unit.
        void ValueToText(double value, char*& text) const override;
        // Through the unit, else the framework's parsing for the type. False without a unit.
        bool TextToValue(const char* text, double& value) const override;
        // A new description of the same parameter; it must not outlive the parameter.
        IParamValueToText* Clone() const override;

        // Reads the description from the unit; nothing changes when the unit gives none.
        void Read();
        CFArrayRef GetValueNames() const { return m_valueNames; }

    private:
        void SetUnitText(std::uint32_t unitCode, std::uint32_t flags, CFStringRef unitName);

        const CAUHostParamAdapter& m_owner;
        Core::CCharString m_name;
        Core::CCharString m_unit;
        Core::CCharString m_comment;
        double m_min = 0.0;
        double m_max = 0.0;
        double m_default = 0.0;
        mutable Core::CEventProvider m_changed;
        std::unique_ptr<DataModel::Objects::IParamPositionMapper> m_mapper;
        std::int32_t m_type = DataModel::Objects::kParamTypeReal;
        CFArrayRef m_valueNames = nullptr; // one reference
    };

    CAUHostParamAdapter();
    CAUHostParamAdapter(const CAUHostParamAdapter&) = delete;
    CAUHostParamAdapter& operator=(const CAUHostParamAdapter&) = delete;
    // Disposes of the listener.
    ~CAUHostParamAdapter() override;

    // Control thread: binds the parameter (null unit: detaches), listens to its events on the main
    // run loop and reads its description.
    void SetUnit(AudioUnit unit, AudioUnitParameterID id);

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    // 0 without a unit.
    double GetValue() const override;
    const DataModel::Objects::IConstParamInfo& GetInfo() const override { return m_info; }
    // Sets the unit's value and announces the change, unless the value is the present one (or
    // either is not a number). The value-changed event comes from the listener.
    void SetValue(double value) override;
    // Audio thread (the processor's SetParameterValue): sets the unit's value like SetValue, but
    // an announcement locks and allocates, so it waits for AnnouncePending. True when the value
    // changed.
    bool SetValueFromHost(double value);
    // Off the audio thread: announces a change SetValueFromHost left, once.
    void AnnouncePending();
    // Announce a gesture; a repeated start or a stop without a start sends nothing.
    void StartCapture() override;
    void StopCapture() override;
    bool IsCapturing() const override { return m_capturing.load(std::memory_order_acquire); }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }

    AudioUnit GetAudioUnit() const { return m_audioUnit; }
    AudioUnitParameterID GetParameterID() const { return m_parameterID; }
    bool IsListening() const { return m_listener != nullptr; }

private:
    static void OnEvent(void* refCon, void* object, const AudioUnitEvent* event, UInt64 hostTime,
                        AudioUnitParameterValue value);
    void Announce(AudioUnitEventType type) const;
    void DisposeListener();
    // The clamped value to set, or NaN when nothing is to be set.
    double ValueToSet(double value) const;

    AudioUnitParameterID m_parameterID = 0;
    AudioUnit m_audioUnit = nullptr;
    AUEventListenerRef m_listener = nullptr;
    mutable System::CMTEventProvider m_valueChanged;
    mutable System::CMTEventProvider m_captureStarted;
    mutable System::CMTEventProvider m_captureEnded;
    // Written by gestures from the GUI and by the listener on the main thread.
    std::atomic<bool> m_capturing{false};
    // Set by SetValueFromHost, taken by AnnouncePending.
    std::atomic<bool> m_announcePending{false};
    CAUParamInfoAdapter m_info;
};

// One parameter object per global parameter of the unit, in the unit's order.
class CAUHostParamsAdapter : public CoreUtilities::TCollection<CAUHostParamAdapter, DataModel::ICaptureParam,
                                                               Containers::IVector<DataModel::ICaptureParam>>
{
public:
    // The most parameters listed for one unit.
    static constexpr int kMaxParams = 65536;

    // No unit: an empty list.
    explicit CAUHostParamsAdapter(AudioUnit unit);
    ~CAUHostParamsAdapter() override = default;

    // Detaches every parameter from the unit (before the unit is closed).
    void Detach();
    // Audio thread: parameter `index` set through SetValueFromHost; out of range does nothing.
    void SetValueFromHost(int index, double value);
    // Off the audio thread: the announcements SetValueFromHost left.
    void AnnouncePending();

private:
    std::atomic<bool> m_anyPending{false};
};

} // namespace Velto::Audio::AUHost
