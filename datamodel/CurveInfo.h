#pragma once

// The description of a curve (a function of one variable): name, comment, a full parameter
// description of each axis and a default function. Without a default function set, the default
// is a constant at the Y axis's default value, made on demand and remade after any axis change.
// A change of either axis description notifies the curve's own change event.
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

class CCurveInfo : public virtual IConstCurveInfo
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

    const char* GetName() const override { return m_name.GetString(); }
    const char* GetComment() const override { return m_comment.GetString(); }
    Core::IEventProvider& GetEventProvider() const override { return m_changed; }
    const IConstParamInfo& GetXInfo() const override { return m_xInfo; }
    IParamInfo& GetXInfo() override { return m_xInfo; }
    const IConstParamInfo& GetYInfo() const override { return m_yInfo; }
    IParamInfo& GetYInfo() override { return m_yInfo; }
    const Math::IFunction& GetDefaultFunction() const override;

    // Notify always.
    void SetName(const char* name);
    void SetComment(const char* comment);
    // Set of that axis; the curve is notified through the axis.
    void SetXInfo(const IConstParamInfo& info);
    void SetYInfo(const IConstParamInfo& info);
    // Holds a clone of the function, drops the made one, notifies.
    void SetDefaultFunction(const Math::IFunction& function);
    bool HasDefaultFunction() const { return m_defaultFunction != nullptr; }
    // Axes, texts and a clone of the other's default function, with one notification.
    void Set(const IConstCurveInfo& other);

private:
    void AttachRelay();
    void DetachRelay();
    void OnAxisChanged();

    CParamInfo m_xInfo;
    CParamInfo m_yInfo;
    Core::CCharString m_name;
    Core::CCharString m_comment;
    mutable Core::CEventProvider m_changed;
    Core::TCommand<CCurveInfo> m_relay{this, &CCurveInfo::OnAxisChanged};
    std::unique_ptr<Math::IFunction> m_defaultFunction;
    mutable std::unique_ptr<Math::IFunction> m_madeFunction;
};

} // namespace Velto::DataModel::Objects
