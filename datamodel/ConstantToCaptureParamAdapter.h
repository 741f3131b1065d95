#pragma once

// A read-only parameter whose value is a math constant, evaluated at every GetValue (no caching,
// no clamping to the description). The skin's formula parameters derive from it. The adapter
// itself never notifies its events and is never capturing.
//
// Threads: one thread at a time.

#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ParamInfo.h"
#include "math/FunctionInterfaces.h"

namespace Velto::DataModel::Objects
{

class CConstantToCaptureParamAdapter : public virtual IConstCaptureParam
{
public:
    // A null constant gives an owned constant 0.
    explicit CConstantToCaptureParamAdapter(const Math::IConstant* constant = nullptr, bool owned = true);
    CConstantToCaptureParamAdapter(const CConstantToCaptureParamAdapter&) = delete;
    CConstantToCaptureParamAdapter& operator=(const CConstantToCaptureParamAdapter&) = delete;
    ~CConstantToCaptureParamAdapter() override = default;

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    double GetValue() const override { return m_constant->GetValue(); }
    const IConstParamInfo& GetInfo() const override { return m_info; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return false; }

    CParamInfo& GetParamInfo() { return m_info; }

protected:
    CParamInfo m_info;
    Core::TOwnershipWithClone<const Math::IConstant> m_constant;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
};

} // namespace Velto::DataModel::Objects
