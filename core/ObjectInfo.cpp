/*
 * Keeps the two texts of a described object and reports changes to them. Setters and CopyFrom
 * store first and notify afterwards, so listeners read the new values; assignment goes through
 * CopyFrom. CopyTextsFrom stays silent, which leaves the moment of notifying to its caller.
 */
#include "core/ObjectInfo.h"

#include <utility>

namespace Velto::DataModel
{

CObjectInfo::CObjectInfo(const char* name, const char* comment) : m_name(name), m_comment(comment) {}

CObjectInfo::CObjectInfo(const CObjectInfo& other)
    : IConstObjectInfo(), IObjectInfo(), m_name(other.m_name), m_comment(other.m_comment)
{
}

void CObjectInfo::SetName(const char* name)
{
    m_name = name;
    NotifyChanged();
}

void CObjectInfo::SetComment(const char* comment)
{
    m_comment = comment;
    NotifyChanged();
}

void CObjectInfo::CopyFrom(const IConstObjectInfo& other)
{
    CopyTextsFrom(other);
    NotifyChanged();
}

CObjectInfo& CObjectInfo::operator=(const CObjectInfo& other)
{
    CopyFrom(other);
    return *this;
}

bool CObjectInfo::IsEqual(const IConstObjectInfo& other) const
{
    return Core::CStringEquals(GetName(), other.GetName()) &&
           Core::CStringEquals(GetComment(), other.GetComment());
}

void CObjectInfo::CopyTextsFrom(const IConstObjectInfo& other)
{
    // Copying from itself leaves the texts alone, yet CopyFrom still notifies.
    if (&other == this)
        return;
    // Read both before writing either: `other` may be a view whose texts live in this object.
    Core::CCharString name(other.GetName());
    Core::CCharString comment(other.GetComment());
    m_name = std::move(name);
    m_comment = std::move(comment);
}

} // namespace Velto::DataModel
