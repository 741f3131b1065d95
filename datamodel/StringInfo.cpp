/*
 * Carries a default text alongside the name and comment kept by the base class, with both
 * assignment operators routed through Set.
 */
#include "datamodel/StringInfo.h"

namespace Velto::DataModel::Objects
{

CStringInfo::CStringInfo() = default;

CStringInfo::CStringInfo(const CStringInfo& other) : CObjectInfo(other), m_defaultValue(other.m_defaultValue)
{
}

CStringInfo::CStringInfo(const IConstStringInfo& other) : m_defaultValue(other.GetDefaultValue())
{
    CopyTextsFrom(other);
}

CStringInfo& CStringInfo::operator=(const CStringInfo& other)
{
    Set(other);
    return *this;
}

CStringInfo& CStringInfo::operator=(const IConstStringInfo& other)
{
    Set(other);
    return *this;
}

void CStringInfo::SetDefaultValue(const char* value)
{
    m_defaultValue.Assign(value, true);
    NotifyChanged();
}

void CStringInfo::Set(const IConstStringInfo& other)
{
    // Self-assignment ends here, without a notification.
    if (&other == static_cast<const IConstStringInfo*>(this))
        return;
    CopyTextsFrom(other);
    m_defaultValue.Assign(other.GetDefaultValue(), true);
    // Notifying last lets a listener that reads back find the new texts and the new default
    // together.
    NotifyChanged();
}

} // namespace Velto::DataModel::Objects
