#pragma once

// The surface object: the model's observable function of two variables, z = f(x, y), with its
// description (name, comment, X, Y and Z axis descriptions; Z is the value axis). Built as the
// curve object: SetValue keeps a clone and notifies on every call; a new writable surface is
// z = (x + y) / 2. CCaptureSurfaceLink keeps a target surface equal to a source surface.
//
// Threads: not locked; one thread at a time (the model's thread).

#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CaptureObjectLink.h"
#include "datamodel/SurfaceInfo.h"
#include "math/FunctionInterfaces.h"

#include <cstdint>

namespace Velto::DataModel::Objects
{

class CConstCaptureSurface : public virtual IConstCaptureSurface
{
public:
    // A null function gives an owned clone of the average, whatever the flag; otherwise the
    // function is held with the flag.
    explicit CConstCaptureSurface(const Math::IBinaryFunction* function = nullptr,
                                  std::int32_t owned = Core::kOwned);
    CConstCaptureSurface(const CConstCaptureSurface&) = delete;
    CConstCaptureSurface& operator=(const CConstCaptureSurface&) = delete;
    ~CConstCaptureSurface() override = default;

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    const Math::IBinaryFunction& GetValue() const override { return *m_function; }
    const IConstSurfaceInfo& GetInfo() const override { return m_info; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_capturing; }

    // The description, to configure in place.
    CSurfaceInfo& GetSurfaceInfo() { return m_info; }
    bool IsFunctionOwned() const { return m_function.IsOwned(); }

protected:
    CSurfaceInfo m_info;
    Core::TOwnershipWithClone<const Math::IBinaryFunction> m_function;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    bool m_capturing = false;
};

class CCaptureSurface : public CConstCaptureSurface, public virtual ICaptureSurface
{
public:
    // z = (x + y) / 2.
    CCaptureSurface();
    ~CCaptureSurface() override = default;

    // Holds a clone and notifies, always.
    void SetValue(const Math::IBinaryFunction& function) override;
    void StartCapture() override;
    void StopCapture() override;
};

class CCaptureSurfaceLink : public TCaptureObjectLink<IConstCaptureSurface, ICaptureSurface>
{
public:
    explicit CCaptureSurfaceLink(IConstCaptureSurface* source = nullptr, ICaptureSurface* target = nullptr)
        : TCaptureObjectLink<IConstCaptureSurface, ICaptureSurface>(source, target)
    {
    }
};

} // namespace Velto::DataModel::Objects
