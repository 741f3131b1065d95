#pragma once

// The parameter of the plug-in core, written on one thread (typically the audio thread or the
// host's automation thread) and read and watched from others. Its events are CMTEventProviders:
// listeners run on the writing thread with that event's lock held, so GUI-side watchers use timer
// proxies rather than running widget code inside its notifications.
//
// Unlike CCaptureParam it has no value-set event and does not re-clamp when its description
// changes. The description is configured before the parameter is shared between threads and only
// read afterwards.
//
// Threads: GetValue, IsCapturing and the event getters from any thread; SetValue, StartCapture and
// StopCapture from the writing thread (concurrent writers do not corrupt anything, but their
// notifications may then arrive in another order than their stores).

#include "core/Command.h"
#include "core/MTEventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ParamInfo.h"

#include <atomic>

namespace Velto::DataModel::Objects
{

class CMTCaptureParam : public virtual ICaptureParam
{
public:
    CMTCaptureParam();
    // Copies the description and the value; not capturing, no listeners.
    CMTCaptureParam(const CMTCaptureParam& other);
    CMTCaptureParam& operator=(const CMTCaptureParam&) = delete;
    ~CMTCaptureParam() override = default;

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    // Any thread.
    double GetValue() const override { return m_value.load(std::memory_order_acquire); }
    const IConstParamInfo& GetInfo() const override { return m_info; }
    // Writing thread: clamps to the description's range and, when the stored value changes, stores
    // it and notifies value-changed under that event's lock.
    void SetValue(double value) override;
    void StartCapture() override;
    void StopCapture() override;
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    // Any thread.
    bool IsCapturing() const override { return m_capturing.load(std::memory_order_acquire); }

    // Setup only, before the parameter is shared.
    CParamInfo& GetParamInfo() { return m_info; }

private:
    CParamInfo m_info;
    std::atomic<double> m_value{0.0};     // written by the writing thread, read by any
    std::atomic<bool> m_capturing{false}; // written by the writing thread, read by any
    mutable System::CMTEventProvider m_valueChanged;
    mutable System::CMTEventProvider m_captureStarted;
    mutable System::CMTEventProvider m_captureEnded;
};

} // namespace Velto::DataModel::Objects
