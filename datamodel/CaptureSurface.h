#pragma once

// The surface object: the model's observable function of two variables, z = f(x, y), with its
// description (name, comment, X, Y and Z axis descriptions; Z is the value axis). Built as the
// curve object: SetValue keeps a clone and notifies on every call; a new writable surface is
// z = (x + y) / 2. CCaptureSurfaceLink keeps a target surface equal to a source surface.
//
// Threads: not locked; one thread at a time (the model's thread).

#include "core/Ownership.h"
#include "datamodel/CaptureFunction.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CaptureObjectLink.h"
#include "datamodel/SurfaceInfo.h"
#include "math/FunctionInterfaces.h"

#include <cstdint>

namespace Velto::DataModel::Objects
{

class CConstCaptureSurface
    : public TConstCaptureFunction<Math::IBinaryFunction, IConstSurfaceInfo, CSurfaceInfo>
{
public:
    // A null function gives an owned clone of the average, whatever the flag; otherwise the
    // function is held with the flag.
    explicit CConstCaptureSurface(const Math::IBinaryFunction* function = nullptr,
                                  std::int32_t owned = Core::kOwned);
    ~CConstCaptureSurface() override = default;

    // The description, to configure in place.
    CSurfaceInfo& GetSurfaceInfo() { return m_info; }
};

class CCaptureSurface : public TCaptureFunction<CConstCaptureSurface>
{
public:
    // z = (x + y) / 2.
    CCaptureSurface();
    ~CCaptureSurface() override = default;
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
