#pragma once

// The read and write binding of a parameter widget: a viewer that also sets the parameter from a
// position, resets it to its default, brackets the user's gestures (StartCapture before the first
// write, StopCapture after the last) and offers a fine mode that multiplies the positions count
// by the fine ratio. Knobs, sliders, buttons, pads and native check boxes hold one.
//
// A gesture open when the control is destroyed ends there; one open when it connects to another
// parameter ends on the old one and goes on on the new one.
//
// While disabled, SetPosition and ResetToDefault do nothing; gestures still start and end.
// Integer (enumeration) values are clamped to the description's range before they are written,
// so a value outside the list never reaches a parameter that does not clamp itself.
//
// Threads: GUI thread only.

#include "gui/widgets/ParamViewer.h"

#include "core/Enable.h"
#include "core/TypeInfo.h"

#include <cstdint>

namespace Velto::DataModel::Controls
{

class IParamControl : public virtual IParamViewer, public virtual Core::ICapture, public virtual Core::IEnable
{
public:
    // Clamps to 0..1 and writes the value of that position.
    virtual void SetPosition(double position) = 0;
    // Writes the description's default.
    virtual void ResetToDefault() = 0;
    // The mirror capture, for gestures made through the control's published position.
    virtual void StartMirrorCapture() = 0;
    virtual void StopMirrorCapture() = 0;
    virtual void SetFineMode(bool fine) = 0;
    virtual bool IsFineMode() const = 0;
    // At least 1.
    virtual void SetFineRatio(int ratio) = 0;
    virtual int GetFineRatio() const = 0;
    virtual ICaptureParam& GetControlledObject() const = 0;
    // One keyboard step in positions (5).
    virtual double GetStepSize() const = 0;
};

class CParamControl : public CBaseParamViewer,
                      public virtual IParamControl,
                      public virtual Core::TIConnect<ICaptureParam>
{
public:
    explicit CParamControl(ICaptureParam& object);
    // A gesture still open ends on the parameter.
    ~CParamControl() override;

    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override { return m_enabled; }
    Core::IEventProvider& GetEventProvider() override { return m_enabledChanged; }
    Core::IEventProvider& GetEnabledChangedEvent() { return m_enabledChanged; }

    void Connect(ICaptureParam& object) override;
    void StartCapture() override;
    void StopCapture() override;
    void SetPosition(double position) override;
    void ResetToDefault() override;
    ICaptureParam& GetControlledObject() const override { return *m_controlled; }
    double GetStepSize() const override { return m_stepSize; }
    void SetFineMode(bool fine) override;
    bool IsFineMode() const override { return m_fineMode; }
    void SetFineRatio(int ratio) override;
    int GetFineRatio() const override { return m_fineRatio; }
    void StartMirrorCapture() override { StartMirror(); }
    void StopMirrorCapture() override { StopMirror(); }

private:
    // The value as the parameter should receive it: enumerations inside their range.
    double ConformForWrite(double value) const;

    bool m_enabled = true;
    Core::CEventProvider m_enabledChanged;
    ICaptureParam* m_controlled; // borrowed
    const double m_stepSize = 5.0;
    std::int32_t m_fineRatio = 10;
    bool m_fineMode = false;
};

} // namespace Velto::DataModel::Controls

// Its record, beside the identifiers of the skin model's entries, though no entry answers it.
VELTO_TYPE_INFO(Velto::DataModel::Controls::IParamControl, "IParamControl", "{CFD9D9EA-536D-46e0-A7C0-5064F1699180}")
