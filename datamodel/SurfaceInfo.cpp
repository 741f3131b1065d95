#include "datamodel/SurfaceInfo.h"

#include "math/Constant.h"

namespace Velto::DataModel::Objects
{

CSurfaceInfo::CSurfaceInfo(const char* name, const char* comment) : m_name(name), m_comment(comment)
{
    AttachRelay();
}

CSurfaceInfo::CSurfaceInfo(const char* name, const char* comment, const IConstParamInfo& xInfo,
                           const IConstParamInfo& yInfo, const IConstParamInfo& zInfo)
    : m_xInfo(xInfo), m_yInfo(yInfo), m_zInfo(zInfo), m_name(name), m_comment(comment)
{
    AttachRelay();
}

CSurfaceInfo::CSurfaceInfo(const CSurfaceInfo& other)
    : m_xInfo(other.m_xInfo), m_yInfo(other.m_yInfo), m_zInfo(other.m_zInfo), m_name(other.m_name),
      m_comment(other.m_comment),
      m_defaultFunction(other.m_defaultFunction ? other.m_defaultFunction->Clone() : nullptr)
{
    AttachRelay();
}

CSurfaceInfo::CSurfaceInfo(const IConstSurfaceInfo& other)
    : m_name(other.GetName()), m_comment(other.GetComment()),
      m_defaultFunction(other.GetDefaultFunction().Clone())
{
    m_xInfo.Set(other.GetXInfo());
    m_yInfo.Set(other.GetYInfo());
    m_zInfo.Set(other.GetZInfo());
    AttachRelay();
}

CSurfaceInfo& CSurfaceInfo::operator=(const CSurfaceInfo& other)
{
    Set(other);
    return *this;
}

CSurfaceInfo& CSurfaceInfo::operator=(const IConstSurfaceInfo& other)
{
    Set(other);
    return *this;
}

CSurfaceInfo::~CSurfaceInfo()
{
    DetachRelay();
}

void CSurfaceInfo::AttachRelay()
{
    m_xInfo.GetEventProvider().AddListener(&m_relay);
    m_yInfo.GetEventProvider().AddListener(&m_relay);
    m_zInfo.GetEventProvider().AddListener(&m_relay);
}

void CSurfaceInfo::DetachRelay()
{
    m_xInfo.GetEventProvider().DetachListener(&m_relay);
    m_yInfo.GetEventProvider().DetachListener(&m_relay);
    m_zInfo.GetEventProvider().DetachListener(&m_relay);
}

void CSurfaceInfo::OnAxisChanged()
{
    m_madeFunction.reset();
    m_changed.Notify();
}

const Math::IBinaryFunction& CSurfaceInfo::GetDefaultFunction() const
{
    if (m_defaultFunction)
        return *m_defaultFunction;
    if (!m_madeFunction)
        m_madeFunction = std::make_unique<Math::CConstantBinaryFunction>(m_yInfo.GetDefault());
    return *m_madeFunction;
}

void CSurfaceInfo::SetName(const char* name)
{
    m_name.Assign(name, true);
    m_changed.Notify();
}

void CSurfaceInfo::SetComment(const char* comment)
{
    m_comment.Assign(comment, true);
    m_changed.Notify();
}

void CSurfaceInfo::SetXInfo(const IConstParamInfo& info)
{
    m_xInfo.Set(info);
}

void CSurfaceInfo::SetYInfo(const IConstParamInfo& info)
{
    m_yInfo.Set(info);
}

void CSurfaceInfo::SetZInfo(const IConstParamInfo& info)
{
    m_zInfo.Set(info);
}

void CSurfaceInfo::SetDefaultFunction(const Math::IBinaryFunction& function)
{
    std::unique_ptr<Math::IBinaryFunction> clone(function.Clone());
    m_madeFunction.reset();
    m_defaultFunction = std::move(clone);
    m_changed.Notify();
}

void CSurfaceInfo::Set(const IConstSurfaceInfo& other)
{
    if (&other == static_cast<const IConstSurfaceInfo*>(this))
        return;
    DetachRelay();
    m_xInfo.Set(other.GetXInfo());
    m_yInfo.Set(other.GetYInfo());
    m_zInfo.Set(other.GetZInfo());
    m_comment.Assign(other.GetComment(), true);
    m_name.Assign(other.GetName(), true);
    AttachRelay();
    m_changed.Notify();
}

} // namespace Velto::DataModel::Objects
