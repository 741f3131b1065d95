/*
 * Keeps a custom property's default value and optional metadata factory as clones of its own. The
 * single setters replace one clone and notify, while both assignments go through Set, which
 * replaces everything and notifies at the end.
 */
#include "datamodel/CustomPropertyInfo.h"

namespace Velto::DataModel::Objects
{

namespace
{

Runtime::IClonableNamedObjectsFactory* CloneOf(const Runtime::IClonableNamedObjectsFactory* factory)
{
    return factory ? factory->Clone() : nullptr;
}

} // namespace

CCustomPropertyInfo::CCustomPropertyInfo(const Runtime::IClonableNamedObjectsFactory* metadataFactory)
    : m_defaultValue(new CEmptyDynamicPropertyValue()), m_metadataFactory(CloneOf(metadataFactory))
{
}

// The base is built without the other's texts, so a copy differs here from an assignment, which
// takes them over through Set.
CCustomPropertyInfo::CCustomPropertyInfo(const CCustomPropertyInfo& other)
    : CObjectInfo(), m_defaultValue(other.GetDefaultValue().Clone()),
      m_metadataFactory(CloneOf(other.GetMetadataFactory()))
{
}

CCustomPropertyInfo::CCustomPropertyInfo(const IConstCustomPropertyInfo& other)
    : m_defaultValue(other.GetDefaultValue().Clone()), m_metadataFactory(CloneOf(other.GetMetadataFactory()))
{
}

CCustomPropertyInfo& CCustomPropertyInfo::operator=(const CCustomPropertyInfo& other)
{
    Set(other);
    return *this;
}

CCustomPropertyInfo& CCustomPropertyInfo::operator=(const IConstCustomPropertyInfo& other)
{
    Set(other);
    return *this;
}

void CCustomPropertyInfo::SetDefaultValue(const IDynamicPropertyValue& value)
{
    // The clone is made before reset deletes the held value, so the current default may itself be
    // the argument.
    m_defaultValue.reset(value.Clone());
    NotifyChanged();
}

void CCustomPropertyInfo::SetMetadataFactory(const Runtime::IClonableNamedObjectsFactory* factory)
{
    m_metadataFactory.reset(CloneOf(factory));
    NotifyChanged();
}

void CCustomPropertyInfo::Set(const IConstCustomPropertyInfo& other)
{
    // Setting from itself ends here without a notification.
    if (&other == static_cast<const IConstCustomPropertyInfo*>(this))
        return;
    CopyTextsFrom(other);
    m_defaultValue.reset(other.GetDefaultValue().Clone());
    m_metadataFactory.reset(CloneOf(other.GetMetadataFactory()));
    NotifyChanged();
}

} // namespace Velto::DataModel::Objects
