#pragma once

// The single-thread parameter of skins, widgets and links: a number kept inside its description's
// range, observable, with the gesture state. Besides value-changed (only on a change) it has a
// value-set event fired on every SetValue, and it re-clamps its value when its description changes.
//
// The owner configures the description in place (GetParamInfo) and then sets the default value:
// a new parameter holds 0 whatever its default.
//
// Threads: not locked; it belongs to one thread (the GUI thread for skin objects). Listeners and
// links must detach before it is destroyed.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ParamInfo.h"

namespace Velto::DataModel::Objects
{

// Clamping shared by the parameter objects: below min gives min, above max or NaN gives max, so
// with min above max every value becomes max.
double ClampParamValue(double value, double min, double max);

class CCaptureParam : public virtual ICaptureParam
{
public:
    CCaptureParam();
    // Copies the description and the value; not capturing, no listeners.
    CCaptureParam(const CCaptureParam& other);
    CCaptureParam& operator=(const CCaptureParam&) = delete;
    ~CCaptureParam() override;

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    double GetValue() const override { return m_value; }
    const IConstParamInfo& GetInfo() const override { return m_info; }
    // Clamps to the description's current range; notifies value-changed when the stored value
    // changes, then value-set in every case.
    void SetValue(double value) override;
    void StartCapture() override;
    void StopCapture() override;
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_capturing; }

    // Notified on every SetValue, changed or not.
    Core::IEventProvider& GetValueSetEvent() const { return m_valueSet; }
    // The description, to configure in place.
    CParamInfo& GetParamInfo() { return m_info; }

private:
    void OnInfoChanged();

    CParamInfo m_info;
    Core::TCommand<CCaptureParam> m_infoListener{this, &CCaptureParam::OnInfoChanged};
    double m_value = 0.0;
    bool m_capturing = false;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    mutable Core::CEventProvider m_valueSet;
};

} // namespace Velto::DataModel::Objects
