#pragma once

// The description of a curve (a function of one variable): name, comment, a full parameter
// description of each axis and a default function. Without a default function set, the default
// is a constant at the Y axis's default value, made on demand and remade after any axis change.
// A change of either axis description notifies the curve's own change event.
//
// Threads: not locked; one thread at a time.

#include "core/ObjectInfo.h"
#include "datamodel/FunctionInfo.h"
#include "datamodel/ParamInfo.h"
#include "math/Constant.h"
#include "math/FunctionInterfaces.h"

namespace Velto::DataModel::Objects
{

class IConstCurveInfo : public virtual IConstObjectInfo
{
public:
    // Both forms return the same embedded description.
    virtual const IConstParamInfo& GetXInfo() const = 0;
    virtual IParamInfo& GetXInfo() = 0;
    virtual const IConstParamInfo& GetYInfo() const = 0;
    virtual IParamInfo& GetYInfo() = 0;
    virtual const Math::IFunction& GetDefaultFunction() const = 0;
};

class CCurveInfo : public TFunctionInfo<IConstCurveInfo, Math::IFunction, Math::CConstantFunction, 2>
{
public:
    CCurveInfo(const char* name = "", const char* comment = "");
    // The default function is cloned when not null.
    CCurveInfo(const char* name, const char* comment, const IConstParamInfo& xInfo,
               const IConstParamInfo& yInfo, const Math::IFunction* defaultFunction);
    // The other's default function is cloned only when one was set (a made constant is not).
    CCurveInfo(const CCurveInfo& other);
    // Clones the other's GetDefaultFunction, whatever it is.
    explicit CCurveInfo(const IConstCurveInfo& other);
    CCurveInfo& operator=(const CCurveInfo& other);
    CCurveInfo& operator=(const IConstCurveInfo& other);
    ~CCurveInfo() override;

    // Axes, texts and a clone of the other's default function, with one notification.
    void Set(const IConstCurveInfo& other);

private:
    static Axes AxesOf(const IConstCurveInfo& info) { return {&info.GetXInfo(), &info.GetYInfo()}; }
};

} // namespace Velto::DataModel::Objects
