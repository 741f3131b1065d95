#include "datamodel/ParamInfo.h"

#include "datamodel/ValueDifference.h"

namespace Velto::DataModel::Objects
{

namespace
{

IParamValueToText* MakeDefaultValueToText(std::int32_t type)
{
    return new CParamValueToText(GetDefaultValueFormat(type), false, "{value}");
}

} // namespace

CParamInfo::CParamInfo(std::int32_t type, double min, double max, double defaultValue, const char* name,
                       const char* unit, const char* comment, IParamValueToText* valueToText,
                       IParamPositionMapper* positionMapper)
    : m_type(type), m_name(name), m_unit(unit), m_comment(comment), m_min(min), m_max(max),
      m_default(defaultValue), m_builtInMapper(type, min, max)
{
    m_valueToText.Set(valueToText ? valueToText : MakeDefaultValueToText(type), Core::kOwned);
    if (positionMapper)
        m_positionMapper.Set(positionMapper, Core::kOwned);
    else
        m_positionMapper.Set(&m_builtInMapper, Core::kBorrowed);
}

CParamInfo::CParamInfo(const CParamInfo& other)
    : m_type(other.m_type), m_name(other.m_name), m_unit(other.m_unit), m_comment(other.m_comment),
      m_min(other.m_min), m_max(other.m_max), m_default(other.m_default),
      m_builtInMapper(other.m_builtInMapper)
{
    m_valueToText.Set(other.GetValueToText().Clone(), Core::kOwned);
    m_positionMapper.Set(other.GetPositionMapper().Clone(), Core::kOwned);
}

CParamInfo::CParamInfo(const IConstParamInfo& other)
    : m_type(other.GetType()), m_name(other.GetName()), m_unit(other.GetUnit()),
      m_comment(other.GetComment()), m_min(other.GetMin()), m_max(other.GetMax()),
      m_default(other.GetDefault()), m_builtInMapper(m_type, m_min, m_max)
{
    m_valueToText.Set(other.GetValueToText().Clone(), Core::kOwned);
    m_positionMapper.Set(other.GetPositionMapper().Clone(), Core::kOwned);
}

CParamInfo& CParamInfo::operator=(const CParamInfo& other)
{
    Set(other);
    return *this;
}

CParamInfo& CParamInfo::operator=(const IConstParamInfo& other)
{
    Set(other);
    return *this;
}

CParamInfo::~CParamInfo()
{
    // The mapper may point at m_builtInMapper; release it before the members go.
    m_positionMapper.Reset();
    m_valueToText.Reset();
}

void CParamInfo::SetType(std::int32_t type)
{
    if (type == m_type)
        return;
    m_type = type;
    m_builtInMapper.SetType(type);
    NotifyChanged();
}

void CParamInfo::SetName(const char* name)
{
    m_name.Assign(name, true);
    NotifyChanged();
}

void CParamInfo::SetUnit(const char* unit)
{
    m_unit.Assign(unit, true);
    NotifyChanged();
}

void CParamInfo::SetComment(const char* comment)
{
    m_comment.Assign(comment, true);
    NotifyChanged();
}

void CParamInfo::SetMin(double min)
{
    if (!Differs(min, m_min))
        return;
    m_min = min;
    m_builtInMapper.SetMin(min);
    NotifyChanged();
}

void CParamInfo::SetDefault(double value)
{
    if (!Differs(value, m_default))
        return;
    m_default = value;
    NotifyChanged();
}

void CParamInfo::SetMax(double max)
{
    if (!Differs(max, m_max))
        return;
    m_max = max;
    m_builtInMapper.SetMax(max);
    NotifyChanged();
}

void CParamInfo::SetValueToText(IParamValueToText* converter, bool owned)
{
    // A description always has a converter: null installs a fresh default one.
    if (converter)
        m_valueToText.Set(converter, owned ? Core::kOwned : Core::kBorrowed);
    else
        m_valueToText.Set(MakeDefaultValueToText(m_type), Core::kOwned);
    NotifyChanged();
}

void CParamInfo::SetPositionMapper(IParamPositionMapper* mapper, bool owned)
{
    if (mapper)
        m_positionMapper.Set(mapper, owned ? Core::kOwned : Core::kBorrowed);
    else
        m_positionMapper.Set(&m_builtInMapper, Core::kBorrowed);
    NotifyChanged();
}

void CParamInfo::UseBuiltInPositionMapper()
{
    SetPositionMapper(nullptr, false);
}

void CParamInfo::Set(const IConstParamInfo& other)
{
    if (&other == static_cast<const IConstParamInfo*>(this))
        return;
    m_comment.Assign(other.GetComment(), true);
    m_default = other.GetDefault();
    m_max = other.GetMax();
    m_builtInMapper.SetMax(m_max);
    m_min = other.GetMin();
    m_builtInMapper.SetMin(m_min);
    m_name.Assign(other.GetName(), true);
    m_type = other.GetType();
    m_builtInMapper.SetType(m_type);
    m_unit.Assign(other.GetUnit(), true);
    m_valueToText.Set(other.GetValueToText().Clone(), Core::kOwned);
    m_positionMapper.Set(other.GetPositionMapper().Clone(), Core::kOwned);
    NotifyChanged();
}

} // namespace Velto::DataModel::Objects
