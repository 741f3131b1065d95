#include "datamodel/CurveInfo.h"

#include "math/Constant.h"

namespace Velto::DataModel::Objects
{

CCurveInfo::CCurveInfo(const char* name, const char* comment) : m_name(name), m_comment(comment)
{
    AttachRelay();
}

CCurveInfo::CCurveInfo(const char* name, const char* comment, const IConstParamInfo& xInfo,
                       const IConstParamInfo& yInfo, const Math::IFunction* defaultFunction)
    : m_xInfo(xInfo), m_yInfo(yInfo), m_name(name), m_comment(comment),
      m_defaultFunction(defaultFunction ? defaultFunction->Clone() : nullptr)
{
    AttachRelay();
}

CCurveInfo::CCurveInfo(const CCurveInfo& other)
    : m_xInfo(other.m_xInfo), m_yInfo(other.m_yInfo), m_name(other.m_name), m_comment(other.m_comment),
      m_defaultFunction(other.m_defaultFunction ? other.m_defaultFunction->Clone() : nullptr)
{
    AttachRelay();
}

CCurveInfo::CCurveInfo(const IConstCurveInfo& other)
    : m_name(other.GetName()), m_comment(other.GetComment()),
      m_defaultFunction(other.GetDefaultFunction().Clone())
{
    m_xInfo.Set(other.GetXInfo());
    m_yInfo.Set(other.GetYInfo());
    AttachRelay();
}

CCurveInfo& CCurveInfo::operator=(const CCurveInfo& other)
{
    Set(other);
    return *this;
}

CCurveInfo& CCurveInfo::operator=(const IConstCurveInfo& other)
{
    Set(other);
    return *this;
}

CCurveInfo::~CCurveInfo()
{
    DetachRelay();
}

void CCurveInfo::AttachRelay()
{
    m_xInfo.GetEventProvider().AddListener(&m_relay);
    m_yInfo.GetEventProvider().AddListener(&m_relay);
}

void CCurveInfo::DetachRelay()
{
    m_xInfo.GetEventProvider().DetachListener(&m_relay);
    m_yInfo.GetEventProvider().DetachListener(&m_relay);
}

void CCurveInfo::OnAxisChanged()
{
    m_madeFunction.reset();
    m_changed.Notify();
}

const Math::IFunction& CCurveInfo::GetDefaultFunction() const
{
    if (m_defaultFunction)
        return *m_defaultFunction;
    if (!m_madeFunction)
        m_madeFunction = std::make_unique<Math::CConstantFunction>(m_yInfo.GetDefault());
    return *m_madeFunction;
}

void CCurveInfo::SetName(const char* name)
{
    m_name.Assign(name, true);
    m_changed.Notify();
}

void CCurveInfo::SetComment(const char* comment)
{
    m_comment.Assign(comment, true);
    m_changed.Notify();
}

void CCurveInfo::SetXInfo(const IConstParamInfo& info)
{
    m_xInfo.Set(info);
}

void CCurveInfo::SetYInfo(const IConstParamInfo& info)
{
    m_yInfo.Set(info);
}

void CCurveInfo::SetDefaultFunction(const Math::IFunction& function)
{
    // Clone first: the argument may be the function held here.
    std::unique_ptr<Math::IFunction> clone(function.Clone());
    m_madeFunction.reset();
    m_defaultFunction = std::move(clone);
    m_changed.Notify();
}

void CCurveInfo::Set(const IConstCurveInfo& other)
{
    if (&other == static_cast<const IConstCurveInfo*>(this))
        return;
    DetachRelay();
    m_xInfo.Set(other.GetXInfo());
    m_yInfo.Set(other.GetYInfo());
    m_comment.Assign(other.GetComment(), true);
    m_name.Assign(other.GetName(), true);
    std::unique_ptr<Math::IFunction> clone(other.GetDefaultFunction().Clone());
    m_madeFunction.reset();
    m_defaultFunction = std::move(clone);
    AttachRelay();
    m_changed.Notify();
}

} // namespace Velto::DataModel::Objects
