#pragma once

// The curve object: the model's observable function of one variable, y = f(x), with its
// description (name, comment, X and Y axis descriptions). It holds its own function: SetValue
// keeps a clone of what it is given and notifies on every call, equal or not (functions are not
// compared). The function returned by GetValue stays valid until the next SetValue or the
// object's destruction; users that need it longer clone it.
//
// CConstCaptureCurve is the read side and the base of formula-defined curves, which hand it a
// function they keep (borrowed, flag 0). CCaptureCurve is the writable object (y = x when new).
// CCaptureCurveLink keeps a target curve equal to a source curve (the generic link, nothing added).
//
// Threads: not locked; one thread at a time (the model's thread). Cross-thread curves go through
// the multi-thread capture factories.

#include "core/Ownership.h"
#include "datamodel/CaptureFunction.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CaptureObjectLink.h"
#include "datamodel/CurveInfo.h"
#include "math/FunctionInterfaces.h"

#include <cstdint>

namespace Velto::DataModel::Objects
{

class CConstCaptureCurve : public TConstCaptureFunction<Math::IFunction, IConstCurveInfo, CCurveInfo>
{
public:
    // A null function gives an owned clone of the identity, whatever the flag; otherwise the
    // function is held with the flag (kOwned: deleted by this object; kBorrowed: must outlive it
    // or its next SetValue).
    explicit CConstCaptureCurve(const Math::IFunction* function = nullptr, std::int32_t owned = Core::kOwned);
    ~CConstCaptureCurve() override = default;

    // The description, to configure in place.
    CCurveInfo& GetCurveInfo() { return m_info; }
};

class CCaptureCurve : public TCaptureFunction<CConstCaptureCurve>
{
public:
    // y = x.
    CCaptureCurve();
    ~CCaptureCurve() override = default;
};

class CCaptureCurveLink : public TCaptureObjectLink<IConstCaptureCurve, ICaptureCurve>
{
public:
    explicit CCaptureCurveLink(IConstCaptureCurve* source = nullptr, ICaptureCurve* target = nullptr)
        : TCaptureObjectLink<IConstCaptureCurve, ICaptureCurve>(source, target)
    {
    }
};

} // namespace Velto::DataModel::Objects
