#pragma once

// The description of a surface (a function of two variables): name, comment, a parameter
// description of each of the X, Y and Z axes and a default function. Without a default function
// set, the default is a constant at the Y axis's default value, made on demand and remade after
// any axis change. Set copies axes and texts but keeps the held default functions.
//
// Threads: not locked; one thread at a time.

#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/ObjectInfo.h"
#include "datamodel/ParamInfo.h"
#include "math/FunctionInterfaces.h"

#include <memory>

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

class CSurfaceInfo : public virtual IConstSurfaceInfo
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

    const char* GetName() const override { return m_name.GetString(); }
    const char* GetComment() const override { return m_comment.GetString(); }
    Core::IEventProvider& GetEventProvider() const override { return m_changed; }
    const IConstParamInfo& GetXInfo() const override { return m_xInfo; }
    IParamInfo& GetXInfo() override { return m_xInfo; }
    const IConstParamInfo& GetYInfo() const override { return m_yInfo; }
    IParamInfo& GetYInfo() override { return m_yInfo; }
    const IConstParamInfo& GetZInfo() const override { return m_zInfo; }
    IParamInfo& GetZInfo() override { return m_zInfo; }
    const Math::IBinaryFunction& GetDefaultFunction() const override;

    void SetName(const char* name);
    void SetComment(const char* comment);
    void SetXInfo(const IConstParamInfo& info);
    void SetYInfo(const IConstParamInfo& info);
    void SetZInfo(const IConstParamInfo& info);
    void SetDefaultFunction(const Math::IBinaryFunction& function);
    bool HasDefaultFunction() const { return m_defaultFunction != nullptr; }
    // Axes and texts of the other, with one notification; no default function is copied.
    void Set(const IConstSurfaceInfo& other);

private:
    void AttachRelay();
    void DetachRelay();
    void OnAxisChanged();

    CParamInfo m_xInfo;
    CParamInfo m_yInfo;
    CParamInfo m_zInfo;
    Core::CCharString m_name;
    Core::CCharString m_comment;
    mutable Core::CEventProvider m_changed;
    Core::TCommand<CSurfaceInfo> m_relay{this, &CSurfaceInfo::OnAxisChanged};
    std::unique_ptr<Math::IBinaryFunction> m_defaultFunction;
    mutable std::unique_ptr<Math::IBinaryFunction> m_madeFunction;
};

} // namespace Velto::DataModel::Objects
