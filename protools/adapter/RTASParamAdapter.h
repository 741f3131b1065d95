#pragma once

// The host side of one framework parameter of an effect instance: the capture object the plug-in
// core binds to (input parameters writable, output parameters read-only to the core), standing for
// one host control. It holds the value in parameter units, converts it to and from the host's
// 32-bit control values through the parameter's host mapping settings (curve, minimum, maximum),
// tells the host about changes made on the plug-in side and tells the core about changes the host
// made.
//
// Two host paths: SetValue is an edit of the plug-in (the host records it like a user edit, so
// automation can follow), SetFromCoreValue sets the control directly (outputs the host does not
// automate). Host calls belong to the host's main thread: output values from the render call, and
// changes the plug-in side makes on another thread (MIDI-driven inputs), are stored at once while
// the host call and the value-changed notification wait for DeliverPending, which the instance
// runs on the main thread.
//
// Threads, per member: m_value and m_capturing any thread; m_pending written by any thread, taken
// by the main thread; m_hostTouched main thread; the rest is set by Fill on the main thread before
// the core is connected.
// Every value stored also raises the change count shared by the adapters of one direction (after
// the value, so that whoever sees the count move sees the value): the core reads it once per block
// and compares the values only when it moved.

#include "audio/plugin/InputChanges.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ParamInfo.h"
#include "core/Collection.h"
#include "core/MTEventProvider.h"
#include "core/VectorInterfaces.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace Velto::Audio::Plugin
{
class IMIDICCSetting;
}

namespace VeltoExt::RTASPlugin
{

// What an adapter asks of the instance's host controls (1-based indices). Main thread only.
class IRTASControlHost
{
public:
    // A change made by the plug-in, passed to the host as a user edit; the host's status.
    virtual std::int32_t RequestHostControlValue(std::int32_t index, std::int32_t value) = 0;
    // Sets the control's value without an edit; the host's status.
    virtual std::int32_t SetHostControlValue(std::int32_t index, std::int32_t value) = 0;
    virtual void TouchHostControl(std::int32_t index) = 0;
    virtual void ReleaseHostControl(std::int32_t index) = 0;
    virtual ~IRTASControlHost() = default;
};

class CRTASParamAdapter : public virtual Velto::DataModel::ICaptureParam
{
public:
    CRTASParamAdapter();
    CRTASParamAdapter(const CRTASParamAdapter&) = delete;
    CRTASParamAdapter& operator=(const CRTASParamAdapter&) = delete;
    ~CRTASParamAdapter() override = default;

    // Main thread, once: the description is copied, the value set to its default. `changes` notes
    // every value stored from then on.
    void Fill(IRTASControlHost* host, const Velto::DataModel::Objects::IConstParamInfo& info,
              const Velto::Audio::Plugin::IMIDICCSetting* mapping, std::int32_t controlIndex,
              Velto::Audio::Plugin::CInputChangeMark changes = {});

    Velto::Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    double GetValue() const override { return m_value.load(std::memory_order_acquire); }
    const Velto::DataModel::Objects::IConstParamInfo& GetInfo() const override { return m_info; }
    // The plug-in side changes the value: an edit for the host. The value is cut to the parameter's
    // range; equal values (and NaN) change nothing.
    void SetValue(double value) override;
    // The plug-in side begins and ends a gesture; repeated calls do nothing.
    void StartCapture() override;
    void StopCapture() override;
    bool IsCapturing() const override { return m_capturing.load(std::memory_order_acquire); }
    Velto::Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Velto::Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }

    // Main thread: the host changed the control. The host is not called back; a control value that
    // converts to no number changes nothing.
    void SetFromControlValue(std::int32_t controlValue);
    // Audio thread: the core's output value. It is stored at once; the host control is set (an
    // edit when asEdit, so automation records it) and listeners are told at DeliverPending.
    void SetFromCoreValue(double value, bool asEdit = false);
    // Any thread: whether the stored value is `value` already (SetFromCoreValue would do nothing).
    bool Holds(double value) const
    {
        const double current = m_value.load(std::memory_order_acquire);
        return !(value < current || value > current);
    }
    // Main thread: the host calls and notifications queued by other threads, in order.
    void DeliverPending();
    bool HasPending() const { return m_pending.load(std::memory_order_acquire) != 0; }

    std::int32_t GetControlIndex() const { return m_controlIndex; }
    const Velto::Audio::Plugin::IMIDICCSetting* GetMapping() const { return m_mapping; }

    // Conversions between parameter units and host control values; allocate nothing. A control
    // value becomes a value inside the parameter's range, whatever the mapping's bounds (NaN when
    // they give no number).
    std::int32_t ValueToControl(double value) const;
    double ControlToValue(std::int32_t controlValue) const;

private:
    enum EPending : std::uint32_t
    {
        kEdit = 1,
        kDirectSet = 2,
        kNotify = 4,
        kCaptureStarted = 8,
        kCaptureEnded = 16,
    };

    bool OnMainThread() const { return std::this_thread::get_id() == m_mainThread; }
    // Main thread: tell the host a gesture begins or ends, once each, and the listeners with it.
    void TouchHost();
    void ReleaseHost();
    void Store(double value);
    // The value cut to the parameter's range; NaN stays NaN.
    double Inside(double value) const;
    void Queue(std::uint32_t what) { m_pending.fetch_or(what, std::memory_order_acq_rel); }

    std::int32_t m_controlIndex = 0;
    IRTASControlHost* m_host = nullptr;
    Velto::DataModel::Objects::CParamInfo m_info;
    const Velto::Audio::Plugin::IMIDICCSetting* m_mapping = nullptr;
    mutable Velto::System::CMTEventProvider m_valueChanged;
    mutable Velto::System::CMTEventProvider m_captureStarted;
    mutable Velto::System::CMTEventProvider m_captureEnded;
    std::atomic<bool> m_capturing{false};
    // Main thread: the host holds a touch of ours. A gesture's start and end reach the main thread
    // as flags that do not tell their order, so a turn decides from this what the host was told.
    bool m_hostTouched = false;
    std::atomic<double> m_value{0.0};
    std::atomic<std::uint32_t> m_pending{0};
    Velto::Audio::Plugin::CInputChangeMark m_changes;
    std::thread::id m_mainThread;
};

// The adapters of one direction, owned, in parameter order.
template <class IItem>
class TRTASParamsAdapter
    : public Velto::CoreUtilities::TCollection<CRTASParamAdapter, IItem, Velto::Containers::IVector<IItem>>
{
public:
    // Main thread, once: one adapter per description, host control indices firstIndex, firstIndex + 1, ...
    // mappings may be null or shorter (those adapters map linearly over the parameter's range).
    void Fill(IRTASControlHost* host, const Velto::Containers::IConstVector<Velto::DataModel::Objects::IConstParamInfo>& infos,
              const Velto::Containers::IConstVector<Velto::Audio::Plugin::IMIDICCSetting>* mappings,
              std::int32_t firstIndex)
    {
        const int count = infos.GetCount();
        this->Reset(count);
        m_changes.Reset(count);
        for (int i = 0; i < count; ++i)
        {
            auto* adapter = new CRTASParamAdapter();
            const bool mapped = mappings != nullptr && i < mappings->GetCount();
            adapter->Fill(host, infos.GetAt(i), mapped ? &mappings->GetAt(i) : nullptr, firstIndex + i,
                          m_changes.MarkFor(i));
            this->SetItem(i, adapter);
        }
        m_changes.RaiseCount();
    }
    CRTASParamAdapter& Adapter(int index) const { return *this->GetItem(index); }
    // Any thread: every value any of the adapters stores, for the core.
    const Velto::Audio::Plugin::CInputChanges& GetChanges() const { return m_changes; }
    // Main thread.
    void DeliverPending()
    {
        for (int i = 0; i < this->GetCount(); ++i)
            this->GetItem(i)->DeliverPending();
    }

private:
    Velto::Audio::Plugin::CInputChanges m_changes;
};

using CRTASParamsAdapter = TRTASParamsAdapter<Velto::DataModel::ICaptureParam>;
using CConstRTASParamsAdapter = TRTASParamsAdapter<Velto::DataModel::IConstCaptureParam>;

} // namespace VeltoExt::RTASPlugin
