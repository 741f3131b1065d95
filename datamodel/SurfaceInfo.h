#pragma once

// The description of a surface (a function of two variables): name, comment, a parameter
// description of each of the X, Y and Z axes and a default function. Without a default function
// set, the default is a constant at the Y axis's default value, made on demand and remade after
// any axis change. Set copies axes and texts but keeps the held default functions.
//
// Threads: not locked; one thread at a time.

#include "core/ObjectInfo.h"
#include "datamodel/FunctionInfo.h"
#include "datamodel/ParamInfo.h"
#include "math/Constant.h"
#include "math/FunctionInterfaces.h"

namespace Velto::DataModel::Objects
{

class IConstSurfaceInfo : public virtual IConstObjectInfo
{
public:
    // Both forms return the same embedded description.
    virtual const IConstParamInfo& GetXInfo() const = 0;
    virtual IParamInfo& GetXInfo() = 0;
    virtual const IConstParamInfo& GetYInfo() const = 0;
    virtual IParamInfo& GetYInfo() = 0;
    virtual const IConstParamInfo& GetZInfo() const = 0;
    virtual IParamInfo& GetZInfo() = 0;
    virtual const Math::IBinaryFunction& GetDefaultFunction() const = 0;
};

class CSurfaceInfo
    : public TFunctionInfo<IConstSurfaceInfo, Math::IBinaryFunction, Math::CConstantBinaryFunction, 3>
{
public:
    CSurfaceInfo(const char* name = "", const char* comment = "");
    CSurfaceInfo(const char* name, const char* comment, const IConstParamInfo& xInfo,
                 const IConstParamInfo& yInfo, const IConstParamInfo& zInfo);
    // The other's default function is cloned only when one was set.
    CSurfaceInfo(const CSurfaceInfo& other);
    // Clones the other's GetDefaultFunction, whatever it is.
    explicit CSurfaceInfo(const IConstSurfaceInfo& other);
    CSurfaceInfo& operator=(const CSurfaceInfo& other);
    CSurfaceInfo& operator=(const IConstSurfaceInfo& other);
    ~CSurfaceInfo() override;

    const IConstParamInfo& GetZInfo() const override { return m_axes[kZ]; }
    IParamInfo& GetZInfo() override { return m_axes[kZ]; }
    void SetZInfo(const IConstParamInfo& info) { m_axes[kZ].Set(info); }
    // Axes and texts of the other, with one notification; no default function is copied.
    void Set(const IConstSurfaceInfo& other);

private:
    static constexpr std::size_t kZ = 2;

    static Axes AxesOf(const IConstSurfaceInfo& info)
    {
        return {&info.GetXInfo(), &info.GetYInfo(), &info.GetZInfo()};
    }
};

} // namespace Velto::DataModel::Objects
