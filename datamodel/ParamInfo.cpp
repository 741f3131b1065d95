/*
 * Stores a parameter's type, range, default and texts together with a text converter and a
 * position mapper. An embedded mapper follows the type and range, and m_positionMapper points
 * either at it or at another mapper. Since a copy must not point into the original, copies share a
 * heap clone of the embedded mapper, which GetBuiltInCopy makes on first demand and which is
 * dropped when type or range changes. Setters update the state first and notify last.
 */
#include "datamodel/ParamInfo.h"

#include "datamodel/ValueDifference.h"

#include <typeinfo>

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
    // A converter or mapper passed in becomes owned by the description. The embedded mapper is set
    // as not owned, being a member that must not be deleted.
    m_valueToText.Set(valueToText ? valueToText : MakeDefaultValueToText(type), true);
    if (positionMapper)
        m_positionMapper.Set(positionMapper, true);
    else
        m_positionMapper.Set(&m_builtInMapper, false);
}

CParamInfo::CParamInfo(const CParamInfo& other)
    : m_type(other.m_type),
      m_min(other.m_min), m_max(other.m_max), m_default(other.m_default), m_builtInMapper(other.m_builtInMapper)
{
    CopyFrom(other);
}

CParamInfo::CParamInfo(const IConstParamInfo& other)
    : m_type(other.GetType()), m_min(other.GetMin()), m_max(other.GetMax()), m_default(other.GetDefault()),
      m_builtInMapper(m_type, m_min, m_max)
{
    // Tests the exact type: an object of a derived class takes the interface path below, where its
    // own getters answer and its converter and mapper are cloned.
    if (typeid(other) == typeid(CParamInfo))
    {
        CopyFrom(dynamic_cast<const CParamInfo&>(other));
        return;
    }
    m_name.Assign(other.GetName());
    m_unit.Assign(other.GetUnit());
    m_comment.Assign(other.GetComment());
    m_valueToText.SetClone(other.GetValueToText());
    m_positionMapper.SetClone(other.GetPositionMapper());
}

CParamInfo& CParamInfo::operator=(const CParamInfo& other)
{
    // Assignment goes through Set, so it notifies listeners as well, except when assigning to
    // itself.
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
    DropBuiltInCopy();
}

void CParamInfo::CopyFrom(const CParamInfo& other)
{
    m_name = other.m_name;
    m_unit = other.m_unit;
    m_comment = other.m_comment;
    m_valueToText.ShareOrClone(other.m_valueToText);
    // Sharing the pointer itself would tie the copy to a member of other, which changes with
    // other's range and dies with it.
    if (other.UsesBuiltInMapper())
        m_positionMapper.Share(other.GetBuiltInCopy());
    else
        m_positionMapper.ShareOrClone(other.m_positionMapper);
}

const CParamInfo::CMapperShare& CParamInfo::GetBuiltInCopy() const
{
    // Acquire pairs with the release in the exchange below, so a thread that sees the pointer also
    // sees a fully built clone.
    if (const CMapperShare* share = m_builtInCopy.load(std::memory_order_acquire))
        return *share;
    // Readers on other threads may be making one too: the first one stored serves them all.
    const CMapperShare* made = new CMapperShare(m_builtInMapper.Clone());
    const CMapperShare* stored = nullptr;
    // On failure the exchange puts the winner's pointer into stored, and this thread gives up its
    // own clone. The strong form matters: a weak one may fail spuriously, leaving stored null for
    // the dereference below.
    if (m_builtInCopy.compare_exchange_strong(stored, made, std::memory_order_acq_rel))
        return *made;
    made->Release();
    return *stored;
}

void CParamInfo::DropBuiltInCopy()
{
    // Taking the pointer out in one step ensures a single release; the next copy then gets a fresh
    // clone with the current type and range.
    if (const CMapperShare* share = m_builtInCopy.exchange(nullptr, std::memory_order_acq_rel))
        share->Release();
}

void CParamInfo::SetType(std::int32_t type)
{
    if (type == m_type)
        return;
    // The converter stays as it is, including a default one whose format was chosen for the former
    // type.
    m_type = type;
    m_builtInMapper.SetType(type);
    DropBuiltInCopy();
    NotifyChanged();
}

void CParamInfo::SetName(const char* name)
{
    // The text setters notify even when the text is unchanged, unlike the type and numeric
    // setters, which return early.
    m_name.Assign(name);
    NotifyChanged();
}

void CParamInfo::SetUnit(const char* unit)
{
    m_unit.Assign(unit);
    NotifyChanged();
}

void CParamInfo::SetComment(const char* comment)
{
    m_comment.Assign(comment);
    NotifyChanged();
}

void CParamInfo::SetMin(double min)
{
    if (!Differs(min, m_min))
        return;
    m_min = min;
    // The embedded mapper is kept current even while another mapper is in use, so switching back
    // to it needs no further setup.
    m_builtInMapper.SetMin(min);
    DropBuiltInCopy();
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
    DropBuiltInCopy();
    NotifyChanged();
}

void CParamInfo::SetValueToText(IParamValueToText* converter, bool owned)
{
    // A description always has a converter: null installs a fresh default one.
    if (converter)
        m_valueToText.Set(converter, owned);
    else
        m_valueToText.Set(MakeDefaultValueToText(m_type), true);
    NotifyChanged();
}

void CParamInfo::SetPositionMapper(IParamPositionMapper* mapper, bool owned)
{
    if (mapper)
        m_positionMapper.Set(mapper, owned);
    else
        m_positionMapper.Set(&m_builtInMapper, false);
    NotifyChanged();
}

void CParamInfo::UseBuiltInPositionMapper()
{
    // After a copy, m_positionMapper refers to a clone that later SetMin, SetMax and SetType calls
    // do not adjust; this returns to the embedded mapper, which follows them.
    SetPositionMapper(nullptr, false);
}

void CParamInfo::Set(const IConstParamInfo& other)
{
    if (&other == static_cast<const IConstParamInfo*>(this))
        return;
    // A plain CParamInfo leaves its texts, converter and mapper to CopyFrom, which can share them;
    // other implementations are read through the interface and cloned.
    const bool description = typeid(other) == typeid(CParamInfo);
    if (!description)
        m_comment.Assign(other.GetComment());
    // Fields are written directly, not through the setters, so listeners get one notification at
    // the end and do not see a half-copied range.
    m_default = other.GetDefault();
    m_max = other.GetMax();
    m_builtInMapper.SetMax(m_max);
    m_min = other.GetMin();
    m_builtInMapper.SetMin(m_min);
    if (!description)
        m_name.Assign(other.GetName());
    m_type = other.GetType();
    m_builtInMapper.SetType(m_type);
    DropBuiltInCopy();
    if (description)
        CopyFrom(dynamic_cast<const CParamInfo&>(other));
    else
    {
        m_unit.Assign(other.GetUnit());
        m_valueToText.SetClone(other.GetValueToText());
        m_positionMapper.SetClone(other.GetPositionMapper());
    }
    NotifyChanged();
}

} // namespace Velto::DataModel::Objects
